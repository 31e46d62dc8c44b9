// Declarations shared by the files of the preprocessor module: its limits,
// internal-error numbers, the macro table's buckets and the helpers its sections
// use.
#pragma once
#include "input/pragma.h"
#include <cctype>
#include <cstdio>
#include <cstring>

#include "dwriter/out.h"
#include "dwriter/hooks.h"
#include "dwriter/quillan.h"
#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/bytebuf.h"
#include "include/macrodef.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/srcpos.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "input/blklst.h"
#include "input/file.h"
#include "input/filename.h"
#include "input/token.h"
#include "parser/cpp.h"
#include "parser/msc.h"
#include "parser/nwc.h"
#include "platform/locale.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

enum : int {
    MACRO_BUCKETS = 2003,
    ARG_LIMIT = 16000,       // an argument may not reach this many bytes
    ARG_GROWTH = 50,
    BODY_CAPACITY = 80,      // first capacity of the #define body buffer
};

extern MacroDef **&pragma_macro_buckets;
// Entries in each bucket's tree, kept by macro_store; the depth a tree may
// reach before part of it is rebuilt balanced is measured against it.
extern uint32_t *&pragma_bucket_sizes;
void macro_store(MacroDef *m);

// Numbers of the preprocessor's internal errors, one set for all of its
// files: fixed, so that a report names its check whatever edits the files see.
enum : int {
    PRAGMA_IE_directive_index = 219,
    PRAGMA_IE_no_file_table = 241,
    PRAGMA_IE_body_no_storage = 580,
    PRAGMA_IE_redefine_no_text = 613,
    PRAGMA_IE_alias_no_target = 718,
    PRAGMA_IE_skip_outside_conditional = 891,
    PRAGMA_IE_skip_endif_depth = 972,
    PRAGMA_IE_skip_index = 1007,
    PRAGMA_IE_no_macro_table = 35,
    PRAGMA_IE_define_has_params = 70,
    PRAGMA_IE_dynamic_has_text = 130,
    PRAGMA_IE_dynamic_unknown = 150,
    PRAGMA_IE_args_not_function_like = 230,
    PRAGMA_IE_args_no_rpar = 344,
    PRAGMA_IE_listing_not_ident = 436,
    PRAGMA_IE_listing_suspend = 438,
    PRAGMA_IE_balance_no_table = 95,
    PRAGMA_IE_balance_count = 115,
    PRAGMA_IE_swap_no_table = 300,
    PRAGMA_IE_message_selector = 201,
    PRAGMA_IE_alias_name_length = 455,
    PRAGMA_IE_pragma_result = 596,
};

[[noreturn]] void pragma_assert(int line);

static inline bool strict()
{
    return settings.ansi != 0;
}

// After an operand that was not what the directive wanted: the rest of the
// line goes, unless the operand was the line end itself.
static inline void skip_rest_unless_eol(int code)
{
    if (code != tok_eol && code != tok_eof)
        pragma_skip_line();
}

// Order within a bucket: the difference of the first characters as a
// signed byte, then the rest of the names as unsigned bytes. Lookup and
// insertion walk the same path, which is all the tree needs.
static inline int name_order(const char *a, const char *b)
{
    int d = (int8_t)(uint8_t)((unsigned char)a[0] - (unsigned char)b[0]);
    if (d != 0 || a[0] == 0)
        return d;
    return strcmp(a + 1, b + 1);
}

static inline bool target_16bit()
{
    return ty_size_table[ty_int] == 2;
}

// Defined with #define, used by the image code too.
MacroDef *entry_replacing(MacroDef *old, const char *name);

// Flags of a pragma table entry.
enum : uint8_t {
    PF_parens = 1,       // "(" follows the name; the operands end at ")"
    PF_own_first = 2,    // the action reads its own first token
    PF_ident_first = 4,  // the first token must be an identifier
};

typedef int (*PragmaAction)();

struct PragmaEntry {
    uint8_t flags;
    PragmaAction action;
};

enum : int { PRAGMA_COUNT = 35 };

extern const char *const pragma_names[PRAGMA_COUNT];
extern const PragmaEntry pragma_entries[PRAGMA_COUNT];

// The actions of the pragma table (pragma_comment is public).
int pragma_act_dbcs();
int pragma_act_message();
int pragma_act_pack();
int pragma_act_setlocale();
int pragma_alias();
int pragma_code_seg();
int pragma_cseg();
int pragma_dosseg();
int pragma_ignored();
int pragma_include_alias();
int pragma_includelib();
int pragma_init_seg();
int pragma_linkage();
int pragma_mfc();
int pragma_noreturn();
int pragma_once();
int pragma_startaddress();
int pragma_unrecognized();

// The module's state, over the files of the preprocessor.
struct PragmaState {
    int init_seg_level = 1;                  // static-initialization level of init_seg
    int cond_depth = 0;                      // conditionals open; 0 outside any
    uint8_t *cond_states = nullptr;          // indexed by depth; grows, freed by the reset
    int cond_capacity = 0;
    int dispatch_depth = 0;
    ListCell *include_aliases[2] = {nullptr, nullptr};
    MacroDef **macro_buckets = nullptr;
    uint32_t *bucket_sizes = nullptr;
    unsigned char *body_buf = nullptr;       // buffer of the #define body scanner
    size_t body_capacity = 0;
    PragmaImageRange ph_range = {0, 0, 0};
    MacroDef **balance_work = nullptr;       // work array of the rebalancing; it only grows
    size_t balance_capacity = 0;
    ListCell *pack_stack = nullptr;          // saved packing values, newest first
    ListCell *codepage_stack = nullptr;      // saved code pages, newest first
    int codepage_in_force = -1;              // -1: the command line's, settings.dbcs
};
extern PragmaState pragma_state;
