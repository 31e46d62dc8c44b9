// The table of pragmas as data: the names, sorted for the search, and for
// each its flags and action.
#include "input/pragma_internal.h"

const char *const pragma_names[PRAGMA_COUNT] = {
    "STDC",          "alias",        "align",           "auto_inline",  "cfm_export",
    "code_seg",      "comment",      "cseg",            "dbcs",         "dosseg",
    "function",      "hdrstop",      "include_alias",   "includelib",   "init_seg",
    "inline_depth",  "inline_recursion", "intrinsic",   "linkage",      "message",
    "mfc",           "noreturn",     "once",            "optimize",     "options",
    "pack",          "parameter",    "pascal_object",   "segment",      "setlocale",
    "startaddress",  "template",     "template_access", "trace",        "warning",
};

const PragmaEntry pragma_entries[PRAGMA_COUNT] = {
    {PF_own_first, pragma_ignored},                      // STDC
    {PF_parens, pragma_alias},                           // alias
    {0, pragma_act_pack},                                // align
    {0, pragma_ignored},                                 // auto_inline
    {PF_ident_first, pragma_unrecognized},               // cfm_export
    {PF_parens, pragma_code_seg},                        // code_seg
    {PF_parens | PF_ident_first, pragma_comment},        // comment
    {PF_ident_first, pragma_cseg},                       // cseg
    {PF_parens, pragma_act_dbcs},                        // dbcs
    {0, pragma_dosseg},                                  // dosseg
    {0, pragma_ignored},                                 // function
    {PF_own_first, pragma_ignored},                      // hdrstop
    {PF_parens | PF_own_first, pragma_include_alias},    // include_alias
    {PF_own_first, pragma_includelib},                   // includelib
    {PF_parens | PF_ident_first, pragma_init_seg},       // init_seg
    {0, pragma_ignored},                                 // inline_depth
    {0, pragma_ignored},                                 // inline_recursion
    {0, pragma_ignored},                                 // intrinsic
    {PF_parens | PF_ident_first, pragma_linkage},        // linkage
    {0, pragma_act_message},                             // message
    {0, pragma_mfc},                                     // mfc
    {PF_parens | PF_ident_first, pragma_noreturn},       // noreturn
    {0, pragma_once},                                    // once
    {0, pragma_ignored},                                 // optimize
    {PF_ident_first, pragma_unrecognized},               // options
    {PF_parens, pragma_act_pack},                        // pack
    {PF_ident_first, pragma_unrecognized},               // parameter
    {0, pragma_unrecognized},                            // pascal_object
    {0, pragma_unrecognized},                            // segment
    {0, pragma_act_setlocale},                           // setlocale
    {PF_parens | PF_ident_first, pragma_startaddress},   // startaddress
    {PF_own_first, pragma_unrecognized},                 // template
    {PF_ident_first, pragma_unrecognized},               // template_access
    {PF_ident_first, pragma_unrecognized},               // trace
    {0, pragma_ignored},                                 // warning
};
