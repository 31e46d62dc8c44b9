// The table of pragmas as data, one row per pragma: its name, its flags
// and its action. The rows are sorted by name for the search; the names
// and the entries are two columns of the same rows.
#include "input/pragma_internal.h"
#include "include/tablecheck.h"

#define PRAGMA_ROWS(X) \
    X("STDC",             PF_own_first,               pragma_ignored) \
    X("alias",            PF_parens,                  pragma_alias) \
    X("align",            0,                          pragma_act_pack) \
    X("auto_inline",      0,                          pragma_ignored) \
    X("cfm_export",       PF_ident_first,             pragma_unrecognized) \
    X("code_seg",         PF_parens,                  pragma_code_seg) \
    X("comment",          PF_parens | PF_ident_first, pragma_comment) \
    X("cseg",             PF_ident_first,             pragma_cseg) \
    X("dbcs",             PF_parens,                  pragma_act_dbcs) \
    X("dosseg",           0,                          pragma_dosseg) \
    X("function",         0,                          pragma_ignored) \
    X("hdrstop",          PF_own_first,               pragma_ignored) \
    X("include_alias",    PF_parens | PF_own_first,   pragma_include_alias) \
    X("includelib",       PF_own_first,               pragma_includelib) \
    X("init_seg",         PF_parens | PF_ident_first, pragma_init_seg) \
    X("inline_depth",     0,                          pragma_ignored) \
    X("inline_recursion", 0,                          pragma_ignored) \
    X("intrinsic",        0,                          pragma_ignored) \
    X("linkage",          PF_parens | PF_ident_first, pragma_linkage) \
    X("message",          0,                          pragma_act_message) \
    X("mfc",              0,                          pragma_mfc) \
    X("noreturn",         PF_parens | PF_ident_first, pragma_noreturn) \
    X("once",             0,                          pragma_once) \
    X("optimize",         0,                          pragma_ignored) \
    X("options",          PF_ident_first,             pragma_unrecognized) \
    X("pack",             PF_parens,                  pragma_act_pack) \
    X("parameter",        PF_ident_first,             pragma_unrecognized) \
    X("pascal_object",    0,                          pragma_unrecognized) \
    X("segment",          0,                          pragma_unrecognized) \
    X("setlocale",        0,                          pragma_act_setlocale) \
    X("startaddress",     PF_parens | PF_ident_first, pragma_startaddress) \
    X("template",         PF_own_first,               pragma_unrecognized) \
    X("template_access",  PF_ident_first,             pragma_unrecognized) \
    X("trace",            PF_ident_first,             pragma_unrecognized) \
    X("warning",          0,                          pragma_ignored) \
    /* end of the rows */

#define PRAGMA_NAME(name, flags, action) name,
// Being constexpr lets the two assertions below read the names at compile time.
constexpr const char *const pragma_names[PRAGMA_COUNT] = {PRAGMA_ROWS(PRAGMA_NAME)};
#undef PRAGMA_NAME

// Too many rows already fail as excess initializers, but too few would compile and leave null
// names at the end of the array; this check catches those.
static_assert(table_names_present(pragma_names), "one row for each of the PRAGMA_COUNT pragmas");
// The order is by character code, not dictionary order: "STDC" comes first because capitals
// precede small letters, and "include_alias" precedes "includelib" because '_' (0x5F) is below 'l'
// (0x6C).
static_assert(table_names_sorted(pragma_names), "the pragma rows are sorted by name");

#define PRAGMA_ENTRY(name, flags, action) {flags, action},
const PragmaEntry pragma_entries[PRAGMA_COUNT] = {PRAGMA_ROWS(PRAGMA_ENTRY)};
#undef PRAGMA_ENTRY
