// The operator levels of the expression parser. Each level parses its
// operands with the next higher level, builds the node and has the
// conversion routines check and type it, so every tree leaves fully typed.
#include "parser/exp.h"

#include <cstring>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/token.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "input/pragma.h"
#include "input/token.h"
#include "parser/exp2.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/scope.h"
#include "repr/type.h"

int32_t exp_assign_depth;
unsigned char exp_in_const_expr;
unsigned char exp_in_template_args;
unsigned char exp_address_operand;
unsigned char exp_in_sizeof;

enum : MessageId {
    MSG_rpar_expected = 17,
    MSG_undefined_ident = 38,
    MSG_colon_expected = 44,
    MSG_expr_expected = 45,
    MSG_cast_in_directive = 75,
    MSG_comma_in_const = 81,
    MSG_sizeof_bit_field = 138,
    MSG_undefined_struct_use = 142,
    MSG_void_no_value = 166,
    MSG_pointer_required = 179,
    MSG_illegal_ptr_arith = 190,
    MSG_complex_operands = 197,
};

// Nested sub-expressions are bounded so that hostile input cannot exhaust
// the stack.
enum : int { EXP_MAX_NESTING = 2000 };
static int exp_nesting;

[[noreturn]] static void exp_assert(int line)
{
    fatal_internal_error("exp", line);
}

static uint32_t attr(TypeNode *t) { return t ? ty_attr_table[tybasic(t->ty)] : 0; }
static bool is_pointer(TypeNode *t) { return attr(t) & TYA_pointer; }
static bool is_floating(TypeNode *t) { return attr(t) & (TYA_real | TYA_imaginary | TYA_complex); }
static bool is_struct(TypeNode *t) { return t && tybasic(t->ty) == ty_struct; }
static bool cplusplus() { return settings.flags3 & CFG3_cplusplus; }

// Advances: the replay list when one is active, else the lexer with macro
// expansion.
static void advance()
{
    token_next();
}

static ExprNode *binary(unsigned op, TypeNode *type, ExprNode *l, ExprNode *r)
{
    return expr_make_binary(op, type, l, r);
}

// ---------------------------------------------------------------------------
// Comma and assignment

ExprNode *exp_comma()
{
    ExprNode *e = exp_assign();
    while (token_cur.code == tok_comma) {
        if (!cplusplus() && settings.ansi && exp_in_const_expr)
            err_error(MSG_comma_in_const);
        advance();
        ExprNode *r = exp_assign();
        e = binary(op_comma, r->type, e, r);
        if (e->type && tybasic(e->type->ty) == ty_array) {
            e->right = exp_decay(e->right);
            expr_replace_type(e, e->right->type);
        }
    }
    return e;
}

static ExprNode *assign_checked(ExprNode *e)
{
    unsigned op = e->op;
    if (op < op_eq || op > op_orass)
        exp_assert(__LINE__);
    switch (op) {
    case op_eq:
        e->right = exp_decay(e->right);
        if (is_struct(e->left->type) && is_struct(e->right->type))
            e->op = op_streq;
        e->right = exp_convert(e->right, e->left->type);
        break;
    case op_addass:
    case op_minass:
        exp_arith_conversions(e);
        if (is_pointer(e->left->type)) {
            e = exp_scale_pointer_op(e);
        } else {
            exp_check_arith(e);
            if (attr(e->left->type) & (TYA_real | TYA_imaginary))
                e->right = exp_implicit_cast(e->left->type, e->right);
        }
        expr_replace_type(e, e->left->type);
        break;
    case op_mulass:
    case op_divass:
        exp_arith_conversions(e);
        exp_check_arith(e);
        expr_replace_type(e, e->left->type);
        break;
    case op_modass:
    case op_andass:
    case op_xorass:
    case op_orass:
        exp_arith_conversions(e);
        exp_check_integral(e);
        break;
    case op_shrass:
    case op_shlass:
        exp_check_integral(e);
        e->left = exp_check_not_void(e->left);
        e->right = exp_implicit_cast(typenode_basic_types[ty_int], e->right);
        break;   // the node keeps the type it was built with
    }
    return e;
}

ExprNode *exp_assign()
{
    exp_assign_depth++;
    ExprNode *e = exp_conditional();
    int code = token_cur.code;
    if (code >= tok_assign && code <= tok_orass) {
        advance();
        ExprNode *r = exp_assign();
        e = assign_checked(binary((unsigned)(code - 93), e->type, e, r));
    }
    exp_assign_depth--;
    return e;
}

ExprNode *exp_const_assign()
{
    unsigned char saved = exp_in_const_expr;
    exp_in_const_expr = 1;
    ExprNode *e = exp_assign();
    exp_in_const_expr = saved;
    return e;
}

// ---------------------------------------------------------------------------
// Conditional and logical

ExprNode *exp_conditional()
{
    ExprNode *cond = exp_logical(op_oror);
    if (token_cur.code != tok_question)
        return cond;
    cond = exp_decay(cond);
    advance();
    ExprNode *m = exp_comma();
    token_expect(tok_colon, MSG_colon_expected);
    ExprNode *t = cplusplus() ? exp_assign() : exp_conditional();
    ExprNode *colon = binary(op_colon, nullptr, m, t);
    TypeNode *mt = m->type, *tt = t->type;
    if (mt && tybasic(mt->ty) == ty_void && !is_struct(tt)) {
        colon->right = exp_implicit_cast(mt, colon->right);
    } else if (tt && tybasic(tt->ty) == ty_void && !is_struct(mt)) {
        colon->left = exp_implicit_cast(tt, colon->left);
    } else if (is_struct(mt) && is_struct(tt) && mt->tag == tt->tag) {
        // Same class: nothing to balance.
    } else {
        exp_composite_pointer(colon);
        TypeNode *ct = colon->type;
        if (attr(ct) & TYA_complex) {
            if (!(attr(colon->left->type) & TYA_complex))
                colon->left = exp_implicit_cast(ct, colon->left);
            if (!(attr(colon->right->type) & TYA_complex))
                colon->right = exp_implicit_cast(ct, colon->right);
        }
    }
    expr_replace_type(colon, colon->right->type);
    return binary(op_cond, colon->type, cond, colon);
}

ExprNode *exp_logical(unsigned op)
{
    if (op != op_oror && op != op_andand)
        exp_assert(__LINE__);
    int tok = op == op_oror ? tok_oror : tok_andand;
    ExprNode *e = op == op_oror ? exp_logical(op_andand) : exp_or();
    while (token_cur.code == tok) {
        advance();
        ExprNode *r = op == op_oror ? exp_logical(op_andand) : exp_or();
        e = binary(op, typenode_truth_type, exp_decay(e), exp_decay(r));
        TypeNode *rt = e->right->type;
        if (rt && tybasic(rt->ty) == ty_void) {
            if (settings.ansi)
                err_error(MSG_void_no_value);
            expr_replace_type(e, rt);
        } else if (is_struct(rt)) {
            err_error(MSG_undefined_struct_use);
        }
    }
    return e;
}

// ---------------------------------------------------------------------------
// Bitwise, equality and relational

static ExprNode *bitwise_level(ExprNode *(*operand)(), int tok, unsigned op)
{
    ExprNode *e = operand();
    while (token_cur.code == tok) {
        advance();
        ExprNode *r = operand();
        e = binary(op, nullptr, e, r);
        exp_arith_conversions(e);
        exp_check_integral(e);
    }
    return e;
}

ExprNode *exp_or() { return bitwise_level(exp_xor, tok_or, op_or); }
ExprNode *exp_xor() { return bitwise_level(exp_and, tok_xor, op_xor); }
ExprNode *exp_and() { return bitwise_level(exp_equality, tok_and, op_and); }

ExprNode *exp_equality()
{
    ExprNode *e = exp_relational();
    while (token_cur.code == tok_eqeq || token_cur.code == tok_ne) {
        unsigned op = token_cur.code == tok_eqeq ? op_eqeq : op_ne;
        advance();
        ExprNode *r = exp_relational();
        e = binary(op, typenode_truth_type, e, r);
        exp_composite_pointer(e);
        uint32_t kinds = attr(e->left->type) | attr(e->right->type);
        if ((kinds & TYA_real) && (kinds & TYA_imaginary)) {
            TypeNode *c = typenode_basic_types[ty_cldouble];
            e->left = exp_implicit_cast(c, e->left);
            e->right = exp_implicit_cast(c, e->right);
        }
        expr_replace_type(e, typenode_truth_type);
    }
    return e;
}

// Integer form of a relational operator: the operator, or -1 / -2 for the
// constant false / true.
static int relational_integer_form(unsigned op)
{
    switch (op) {
    case op_unord: return -1;
    case op_lg: return op_ne;
    case op_leg: return -2;
    case op_ule: return op_le;
    case op_ul: return op_lt;
    case op_uge: return op_ge;
    case op_ug: return op_gt;
    case op_ue: return op_eqeq;
    default: return (int)op;
    }
}

ExprNode *exp_relational()
{
    ExprNode *e = exp_shift();
    for (;;) {
        int code = token_cur.code;
        if (code < tok_le || code > tok_ue || code == tok_eqeq || code == tok_ne)
            break;
        if (code == tok_gt && exp_in_template_args)
            break;
        advance();
        ExprNode *r = exp_shift();
        e = binary((unsigned)(code - 95), typenode_truth_type, e, r);
        exp_composite_pointer(e);
        e->left = exp_pointer_normalize(e->left);
        e->right = exp_pointer_normalize(e->right);
        expr_replace_type(e, typenode_truth_type);
        TypeNode *lt = e->left->type, *rt = e->right->type;
        uint32_t kinds = attr(lt) | attr(rt);
        if ((kinds & TYA_complex) || ((kinds & TYA_real) && (kinds & TYA_imaginary)))
            err_error(MSG_complex_operands);
        if (!is_floating(lt)) {
            int form = relational_integer_form(e->op);
            if (form >= 0) {
                e->op = (uint8_t)form;
            } else {
                e->op = op_comma;
                TypeNode *it = typenode_basic_types[ty_int];
                expr_replace_type(e, it);
                e = binary(op_comma, it, e, expr_make_int_const(it, form == -2 ? 1 : 0));
            }
        }
    }
    return e;
}

// ---------------------------------------------------------------------------
// Shift, additive and multiplicative

ExprNode *exp_shift()
{
    ExprNode *e = exp_additive();
    while (token_cur.code == tok_shl || token_cur.code == tok_shr) {
        unsigned op = token_cur.code == tok_shl ? op_shl : op_shr;
        advance();
        ExprNode *r = exp_additive();
        e = binary(op, nullptr, e, r);
        exp_check_integral(e);
        e->left = exp_check_not_void(e->left);
        e->right = exp_implicit_cast(typenode_basic_types[ty_int], e->right);
        expr_replace_type(e, e->left->type);
    }
    return e;
}

ExprNode *exp_additive()
{
    ExprNode *e = exp_multiplicative();
    while (token_cur.code == tok_plus || token_cur.code == tok_minus) {
        unsigned op = token_cur.code == tok_plus ? op_add : op_sub;
        advance();
        ExprNode *r = exp_multiplicative();
        e = binary(op, nullptr, exp_decay(e), exp_decay(r));
        if (is_pointer(e->left->type)) {
            expr_replace_type(e, e->left->type);
            e = op == op_add ? exp_scale_pointer_op(e) : exp_pointer_arith(e);
        } else if (is_pointer(e->right->type)) {
            expr_replace_type(e, e->right->type);
            if (op == op_add)
                e = exp_scale_pointer_op(e);
            else
                err_error(MSG_illegal_ptr_arith);
        } else {
            exp_arith_conversions(e);
        }
    }
    return e;
}

ExprNode *exp_multiplicative()
{
    ExprNode *e = exp_unary();
    for (;;) {
        unsigned op;
        switch (token_cur.code) {
        case tok_star: op = op_mul; break;
        case tok_div: op = op_div; break;
        case tok_mod: op = op_mod; break;
        default: return e;
        }
        advance();
        ExprNode *r = exp_unary();
        e = binary(op, nullptr, e, r);
        exp_arith_conversions(e);
        if (op == op_mod)
            exp_check_integral(e);
        else
            exp_check_arith(e);
    }
}

// ---------------------------------------------------------------------------
// Unary operators

ExprNode *exp_unary()
{
    // Every nested sub-expression passes through here: past the bound the
    // operand is reported and replaced by 0 without reading further.
    if (exp_nesting >= EXP_MAX_NESTING) {
        err_error(MSG_expr_expected);
        return expr_make_int_const(typenode_basic_types[ty_int], 0);
    }
    exp_nesting++;
    ExprNode *e;
    int code = token_cur.code;
    switch (code) {
    case tok_plpl:
    case tok_minmin: {
        advance();
        ExprNode *operand = exp_unary();
        if (code == tok_minmin)
            operand = exp_decay(operand);
        // Rewritten as "+= 1" / "-= 1" on the operand itself, which stays
        // an lvalue of its own type.
        e = expr_make_binary(code == tok_plpl ? op_addass : op_minass, operand->type, operand, nullptr);
        exp_incdec(e);
        exp_arith_conversions(e);
        break;
    }
    case tok_plus:
    case tok_minus:
    case tok_not:
    case tok_tilde:
    case tok_star: {
        advance();
        ExprNode *operand = exp_decay(exp_unary());
        operand = exp_check_not_void(operand);
        TypeNode *ot = operand->type;
        if (code == tok_plus) {
            if (!cplusplus()) {
                // Checked as a node, then dropped.
                e = expr_make_unary(op_uplus, ot, operand);
                exp_check_arith(e);
                e = evalu8_strip_unary(e, e->type);
            } else {
                e = operand;
            }
        } else if (code == tok_minus) {
            e = expr_make_unary(op_neg, ot, operand);
            exp_check_arith(e);
        } else if (code == tok_tilde) {
            e = expr_make_unary(op_com, ot, operand);
            exp_check_integral(e);
        } else if (code == tok_not) {
            e = expr_make_unary(op_not, typenode_truth_type, operand);
        } else {
            if (!is_pointer(ot)) {
                err_error(MSG_pointer_required);
                e = expr_make_unary(op_ind, ot, operand);
            } else {
                e = expr_make_unary(op_ind, ot->next, operand);
                exp_fix_pointer_kind(e);
            }
        }
        break;
    }
    case tok_sizeof:
        if (settings.ansi && (lexer_mode & LEX_directive))
            err_error(MSG_cast_in_directive);
        e = exp_sizeof(code);
        break;
    default:
        e = exp_primary();
        break;
    }
    exp_nesting--;
    return e;
}

ExprNode *exp_sizeof(int keyword)
{
    (void)keyword;
    unsigned char saved_sizeof = exp_in_sizeof, saved_targs = exp_in_template_args;
    exp_in_template_args = 0;
    advance();
    exp_in_sizeof = 1;
    ExprNode *operand = exp_unary();
    exp_in_sizeof = saved_sizeof;
    exp_in_template_args = saved_targs;
    ExprNode *e;
    if (operand->op == op_bit)
        err_error(MSG_sizeof_bit_field);   // the declared type's size follows
    if (operand->op == op_string)
        e = expr_make_int_const(typenode_basic_types[ty_int], operand->length);
    else
        e = expr_sizeof_type(operand->type);
    expr_free_tree(operand);
    return e;
}
