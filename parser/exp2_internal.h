// Declarations shared by the files of the expression module: the
// internal-error numbers and the type and operand helpers its sections use.
#pragma once
#include "parser/exp2.h"

#include <cstring>
#include <initializer_list>

#include "dwriter/out.h"
#include "dwriter/hooks.h"
#include "dwriter/quillan.h"
#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "include/tycodes.h"
#include "input/pragma.h"
#include "input/token.h"
#include "parser/adl.h"
#include "parser/cpp.h"
#include "parser/exp.h"
#include "parser/func.h"
#include "parser/init.h"
#include "parser/msc.h"
#include "parser/nspace.h"
#include "parser/nwc.h"
#include "parser/struct.h"
#include "parser/template.h"
#include "repr/blockopt.h"
#include "repr/dt.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/newman.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

// Numbers of the expression parser's internal errors, one set for all of its
// files: fixed, so that a report names its check whatever edits the files see.
enum : int {
    EXP2_IE_exp_check_not_void = 22,
    EXP2_IE_exp_decay = 49,
    EXP2_IE_exp_deref_reference_type = 75,
    EXP2_IE_exp_fix_pointer_kind = 90,
    EXP2_IE_exp_pointer_normalize = 101,
    EXP2_IE_check_operands_no_left = 111,
    EXP2_IE_check_operands_binary = 114,
    EXP2_IE_cast_no_pointee = 185,
    EXP2_IE_cast_by_matrix_code_of = 207,
    EXP2_IE_cast_enum_no_base = 228,
    EXP2_IE_cast_by_matrix_no_op_is_unary = 235,
    EXP2_IE_exp_cast_engine_no_type = 314,
    EXP2_IE_exp_cast_engine_no_next = 320,
    EXP2_IE_exp_derived_from_no_type = 640,
    EXP2_IE_exp_derived_from_no_step = 663,
    EXP2_IE_exp_vbase_adjust_no_cls = 696,
    EXP2_IE_exp_vbase_adjust_no_via = 734,
    EXP2_IE_bind_reference = 791,
    EXP2_IE_exp_convert_param = 824,
    EXP2_IE_exp_arith_conversions = 899,
    EXP2_IE_exp_scale_pointer_op_no_op_is_binary = 986,
    EXP2_IE_exp_scale_pointer_op_no_pt = 1001,
    EXP2_IE_exp_pointer_arith_no_op = 1032,
    EXP2_IE_exp_pointer_arith_no_lt = 1043,
    EXP2_IE_exp_incdec = 1165,
    EXP2_IE_exp_vararg_value = 10,
    EXP2_IE_exp_return_method = 29,
    EXP2_IE_exp_return_type_copy = 62,
    EXP2_IE_exp_struct_argument = 73,
    EXP2_IE_default_argument = 104,
    EXP2_IE_exp_function_call_no_type = 163,
    EXP2_IE_exp_function_call_no_rt = 243,
    EXP2_IE_function_object_call_no_chosen = 307,
    EXP2_IE_function_object_call_no_conv = 311,
    EXP2_IE_call_no_function_type = 329,
    EXP2_IE_exp_function_call_expr_no_object = 339,
    EXP2_IE_call_member_no_type = 366,
    EXP2_IE_exp_init_target = 435,
    EXP2_IE_exp_intrinsic = 89,
    EXP2_IE_exp_pseudo_destructor = 47,
    EXP2_IE_member_c = 134,
    EXP2_IE_member_cpp_no_cls = 342,
    EXP2_IE_member_cpp_default = 483,
    EXP2_IE_exp_subscript_no_type = 509,
    EXP2_IE_exp_subscript_no_pt = 555,
    EXP2_IE_exp_arrow = 564,
    EXP2_IE_exp_member_pointer_apply_no_object = 591,
    EXP2_IE_exp_member_pointer_apply_no_member = 608,
    EXP2_IE_literal_const = 23,
    EXP2_IE_string_literal = 74,
    EXP2_IE_member_in_scope_no_cls = 285,
    EXP2_IE_member_in_scope = 290,
    EXP2_IE_basic = 84,
};

[[noreturn]] void exp2_assert(int line);

static inline uint32_t attr_of(TypeNode *t) { return t ? ty_attr_table[tybasic(t->ty)] : 0; }
static inline bool is_pointer(TypeNode *t) { return attr_of(t) & TYA_pointer; }
static inline bool is_integral(TypeNode *t) { return attr_of(t) & TYA_integral; }
static inline bool is_arith(TypeNode *t)
{
    return attr_of(t) & (TYA_real | TYA_integral | TYA_complex | TYA_imaginary);
}
static inline bool is_floating(TypeNode *t) { return attr_of(t) & (TYA_real | TYA_complex | TYA_imaginary); }
static inline bool is_memptr(TypeNode *t) { return attr_of(t) & TYA_member_ptr; }
static inline bool is_reference(TypeNode *t) { return attr_of(t) & TYA_reference; }
static inline bool is_function(TypeNode *t) { return attr_of(t) & TYA_function; }
static inline bool is_null_ptr_type(TypeNode *t) { return attr_of(t) & TYA_null_ptr; }
static inline bool cplusplus() { return settings.flags3 & CFG3_cplusplus; }
static inline bool relaxed() { return settings.flags3 & CFG3_relaxed_types; }
static inline uint32_t code_of(TypeNode *t) { return tybasic(t->ty); }

// The permanent type of a basic code.
static inline TypeNode *basic(uint32_t code)
{
    TypeNode *t = typenode_basic_types[code];
    if (!t)
        exp2_assert(EXP2_IE_basic);
    return t;
}

// A new pointer of the given code to `next`.
static inline TypeNode *pointer_of_code(uint32_t code, TypeNode *next)
{
    return typenode_new_with_next(code, next);
}

static inline void retype(ExprNode *e, TypeNode *t)
{
    if (e->type != t)
        expr_replace_type(e, t);
}

// Scope masks of the name lookups.
enum : uint32_t {
    PRIM_mask_c = SCOPE_mask_c | SCOPE_statement | SCOPE_prototype,    // C names (with the levels of __with statements)
    PRIM_mask_cpp = SCOPE_mask_cpp | SCOPE_class | SCOPE_prototype,    // C++ names
    PRIM_mask_qualified = PRIM_mask_cpp | SCOPE_want_tag | SCOPE_types_only,   // a name before "::"
    PRIM_mask_global_ns = SCOPE_global | SCOPE_namespace,              // global and namespace levels
};

static inline void advance()
{
    token_next();
}

static inline ExprNode *int_const(int64_t v)
{
    return expr_make_int_const(typenode_basic_types[ty_int], v);
}

// In C a function type called without a prototype carries this bit (the
// dependent bit of C++, which C never sets).
constexpr uint16_t TF_called = 0x4;
// The calling function's record: it calls inline functions.
constexpr uint32_t FF2_calls_inline = 0x40;
// Expression flags of the call section: a C call result; a member named
// through an object.
constexpr uint32_t EF_c_call = 0x1;
constexpr uint32_t EF_through_object = 0x40;
// Type-word bits of an object that member access keeps.
constexpr uint32_t OBJECT_BITS = 0x7b00;

// Bound of the loops that follow user-defined conversions and chained
// "operator->" results.
constexpr int CALL_CHAIN_LIMIT = 64;

static inline bool is_struct_type(TypeNode *t) { return t && code_of(t) == ty_struct; }
static inline uint32_t plain_pointer_code() { return settings.ptr_type ? settings.ptr_type : (uint32_t)ty_ptr; }

// Advances over the expected token, or reports it missing and stays.
static inline void expect_token(int code, int message)
{
    if (token_cur.code == code)
        advance();
    else
        err_error(message);
}

static inline ExprNode *param_node(ExprNode *left, ExprNode *right, uint32_t code = ty_int)
{
    return expr_make_binary(op_param, basic(code), left, right);
}

// Defined with the primary expressions, used by the calls and members too.
ExprNode *this_object(Symbol *cls);
Symbol *function_template_of(Symbol *s);
ExprNode *istype_test(ExprNode *object);
