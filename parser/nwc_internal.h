// Declarations shared by the files of the declaration parser: the
// internal-error numbers, constants and helpers its sections use.
#pragma once
#include "parser/nwc.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "codegen/cgcod.h"
#include "dwriter/out.h"
#include "dwriter/hooks.h"
#include "dwriter/quillan.h"
#include "foundation/err.h"
#include "foundation/getcmd.h"
#include "foundation/os.h"
#include "foundation/ph.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/token.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "input/blklst.h"
#include "input/file.h"
#include "input/pragma.h"
#include "input/token.h"
#include "parser/cpp.h"
#include "parser/eh.h"
#include "parser/enum.h"
#include "parser/exp.h"
#include "parser/exp2.h"
#include "parser/func.h"
#include "parser/init.h"
#include "parser/msc.h"
#include "parser/nspace.h"
#include "parser/rtlsym.h"
#include "parser/struct.h"
#include "parser/template.h"
#include "repr/blockopt.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/newman.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

// Numbers of the declaration parser's internal errors, one set for all of its
// files: fixed, so that a report names its check whatever edits the files see.
enum : int {
    NWC_IE_thunk_target_no_finfo = 140,
    NWC_IE_anonymous_union_level = 1285,
    NWC_IE_paren_declarator_type = 2898,
    NWC_IE_declarator_no_base = 850,
    NWC_IE_param_list_no_type = 1053,
    NWC_IE_decltype_token = 6312,
    NWC_IE_symbol_after_type = 1180,
    NWC_IE_no_basic_type = 189,
    NWC_IE_thunk_no_finfo = 678,
    NWC_IE_pending_not_function = 714,
    NWC_IE_pending_mark_not_function = 815,
    NWC_IE_pending_add_not_function = 843,
    NWC_IE_locals_already_held = 861,
    NWC_IE_block_mode_in_cpp = 1796,
    NWC_IE_condition_mode_in_c = 1805,
    NWC_IE_declarator_no_type = 3914,
    NWC_IE_function_no_finfo = 4968,
    NWC_IE_static_assert_token = 6224,
};

static inline bool nwc_cplusplus()
{
    return (settings.flags3 & CFG3_cplusplus) != 0;
}

// FuncInfo.fflags bit of a function for which no thunk code is built.
constexpr uint32_t FF_no_thunk = 0x20000;

static inline bool decl_cplusplus()
{
    return settings.flags3 & CFG3_cplusplus;
}

static inline bool decl_ptr16()
{
    return ty_size_table[ty_ptr] == 2;
}

static inline bool decl_far_code()
{
    return settings.model & MODEL_far_code;
}

static inline bool decl_far_data()
{
    return settings.model & MODEL_far_data;
}

// Makes `code` a node above `owned`, taking over the reference to it; the
// new node is held once.
static inline TypeNode *decl_wrap(uint32_t code, TypeNode *owned)
{
    TypeNode *t = typenode_new(code);
    t->next = owned;
    t->refcount = 1;
    return t;
}

// A permanent basic type, held once more.
static inline TypeNode *decl_basic(uint32_t code)
{
    TypeNode *t = typenode_basic_types[code];
    if (!t)
        nwc_assert(NWC_IE_no_basic_type);
    t->refcount++;
    return t;
}

// The module's state, over the files of the declaration parser.
struct NwcState {
    int linkage_given = 0;
    uint32_t decl_modifiers = 0;
    ListCell *pending_list = nullptr;
    int coprocessor = 0;
    int block_depth = 0;                 // linkage blocks nested in linkage blocks
    uint32_t replacement_counter = 0;
    int level = 0;
    Symbol *decl_class = nullptr;
    Symbol *decl_namespace = nullptr;
    int decl_oper = 0;
    uint32_t decl_flags = 0;
    ExprNode *decl_vla_dim = nullptr;
    int prototype_depth = 0;
    Param *kr_params = nullptr;
    bool decl_kr_this = false;           // the declarator has an old-style identifier list
    Symbol *linkage_pragmas = nullptr;
    int decl_depth = 0;                  // declarators and specifiers read inside one another
    bool decl_depth_reported = false;
    int decl_levels = 0;                 // type levels the declarator being read has added
};
extern NwcState nwc_state;

// The declarator state and nesting bounds that the specifier and
// declarator files share.
extern bool &decl_kr_this;
extern bool &decl_depth_reported;
extern int &decl_levels;
bool decl_enter();
void decl_leave();
bool decl_add_level();

// Qualifier set bits are the type word's modifier bits.
static const uint32_t decl_Q_attributes = mTYthread | mTYexport | mTYimport | mTYnaked;

// Passes over a template argument list at "<", brackets counted, with
// `step` moving on by one token.
template <typename Step> static void decl_pass_angle_list(Step step)
{
    int depth = 0;
    do {
        if (token_cur.code == tok_lt)
            depth++;
        else if (token_cur.code == tok_gt)
            depth--;
        else if (token_cur.code == tok_eof || token_cur.code == tok_semi)
            return;
        step();
    } while (depth > 0);
}

// Defined with the specifiers, used by the declarators too.
void decl_skip_angle_list();
bool decl_is_dependent_type(TypeNode *t);
