// The operator levels of the expression parser. Each level parses its
// operands with the next higher level, builds the node and has the
// conversion routines check and type it, so every tree leaves fully typed.
#include "parser/exp.h"

#include <cstring>
#include <vector>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/list.h"
#include "include/el.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/token.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "input/pragma.h"
#include "input/token.h"
#include "parser/cpp.h"
#include "parser/eh.h"
#include "parser/exp2.h"
#include "parser/func.h"
#include "parser/msc.h"
#include "parser/nwc.h"
#include "parser/rtti.h"
#include "parser/struct.h"
#include "parser/template.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

// The module's state: the parse's depths and context flags, and the nesting
// of sub-expressions, which is bounded so that hostile input cannot exhaust
// the stack.
struct ExpState {
    int32_t assign_depth = 0;
    unsigned char in_const_expr = 0;
    unsigned char in_template_args = 0;
    unsigned char address_operand = 0;
    unsigned char in_sizeof = 0;
    int nesting = 0;
};
static ExpState exp_state;

int32_t &exp_assign_depth = exp_state.assign_depth;
unsigned char &exp_in_const_expr = exp_state.in_const_expr;
unsigned char &exp_in_template_args = exp_state.in_template_args;
unsigned char &exp_address_operand = exp_state.address_operand;
unsigned char &exp_in_sizeof = exp_state.in_sizeof;
static int &exp_nesting = exp_state.nesting;

void exp_reset()
{
    exp_state = ExpState{};
}

// Nested sub-expressions are bounded so that hostile input cannot exhaust
// the stack.
enum : int { EXP_MAX_NESTING = 2000 };

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    EXP_IE_precision_code = 130,
    EXP_IE_assign_checked = 189,
    EXP_IE_branch_objects = 357,
    EXP_IE_exp_logical = 399,
    EXP_IE_exp_token_list_replay = 730,
    EXP_IE_exp_type_traits_mask = 1260,
    EXP_IE_exp_simple_type_cast = 1281,
    EXP_IE_array_element_count = 1368,
    EXP_IE_exp_new = 1439,
    EXP_IE_exp_address_of = 1588,
    EXP_IE_exp_make_temporary = 1609,
};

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
// Helpers shared by the levels

// C++: the call of a user-defined operator that replaces the node, or null
// when the node keeps its built-in meaning.
static ExprNode *overloaded(ExprNode *e)
{
    return cplusplus() ? cpp_operator_overload(e) : nullptr;
}

// C++: a class operand converted to a built-in type (mode 1: a truth value
// is wanted); any other operand, and every operand in C, is unchanged.
static ExprNode *to_builtin(ExprNode *e, int mode)
{
    return cplusplus() ? cpp_class_to_builtin(e, mode) : e;
}

static bool is_void(TypeNode *t) { return t && tybasic(t->ty) == ty_void; }
static bool is_arith(TypeNode *t)
{
    return attr(t) & (TYA_integral | TYA_real | TYA_imaginary | TYA_complex);
}

// The floating kind of a type: TYA_real, TYA_imaginary, TYA_complex or 0.
static uint32_t kind(TypeNode *t) { return attr(t) & (TYA_real | TYA_imaginary | TYA_complex); }

// Precision of a floating type of the three families: 0 float, 1 double,
// 2 long double.
static int precision(TypeNode *t)
{
    switch (tybasic(t->ty)) {
    case ty_float: case ty_ifloat: case ty_cfloat: return 0;
    case ty_double: case ty_idouble: case ty_cdouble: return 1;
    case ty_ldouble: case ty_ildouble: case ty_cldouble: return 2;
    default: exp_assert(EXP_IE_precision_code);
    }
}

// The real type of a floating type's precision (a real type is its own).
static TypeNode *real_type_of(TypeNode *t)
{
    static const uint32_t real[3] = {ty_float, ty_double, ty_ldouble};
    if (kind(t) == TYA_real)
        return typenode_basic_types[tybasic(t->ty)];
    return typenode_basic_types[real[precision(t)]];
}

static TypeNode *complex_type_of(TypeNode *t)
{
    static const uint32_t cplx[3] = {ty_cfloat, ty_cdouble, ty_cldouble};
    return typenode_basic_types[cplx[precision(t)]];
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
        e = func_line_of(e);
        ExprNode *r = exp_assign();
        e = binary(op_comma, r->type, e, r);
        if (ExprNode *call = overloaded(e)) {
            e = call;
            continue;
        }
        if (e->type && tybasic(e->type->ty) == ty_array) {
            e->right = exp_decay(e->right);
            expr_replace_type(e, e->right->type);
        }
    }
    return e;
}

// Whether "*=" (mul) or "/=" converts a floating right operand of kind rk
// to the real type of the left operand of kind lk.
static bool mixed_pair(bool mul, uint32_t lk, uint32_t rk)
{
    if (lk == TYA_real && rk == TYA_imaginary)
        return true;
    if (lk == TYA_imaginary && rk == TYA_imaginary)
        return true;
    return mul && (lk == TYA_imaginary || lk == TYA_real) && rk == TYA_complex;
}

static ExprNode *assign_checked(ExprNode *e)
{
    unsigned op = e->op;
    if (op < op_eq || op > op_orass)
        exp_assert(EXP_IE_assign_checked);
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
    case op_divass: {
        exp_arith_conversions(e);
        exp_check_arith(e);
        TypeNode *lt = e->left->type;
        if (is_floating(e->right->type) && mixed_pair(op == op_mulass, kind(lt), kind(e->right->type))) {
            e->right = exp_implicit_cast(real_type_of(lt), e->right);
            // A real or imaginary left operand divided by an imaginary one
            // stores the converted right operand.
            if (op == op_divass)
                e->op = op_eq;
        }
        expr_replace_type(e, lt);
        break;
    }
    case op_modass:
    case op_andass:
    case op_xorass:
    case op_orass:
        exp_arith_conversions(e);
        exp_check_integral(e);
        break;
    case op_shrass:
    case op_shlass:
        e->left = to_builtin(e->left, 0);
        e->right = to_builtin(e->right, 0);
        exp_check_integral(e);
        e->left = exp_check_not_void(e->left);
        e->right = exp_implicit_cast(typenode_basic_types[ty_int], e->right);
        break;   // the node keeps the type it was built with
    }
    return e;
}

// An assignment node built with the left operand's type: C++ class
// assignment and operator functions first, then the built-in checks.
static ExprNode *assignment(ExprNode *e)
{
    if (cplusplus()) {
        if (e->op == op_eq && is_struct(e->left->type)) {
            e = cpp_class_assign(e);
            if (e->op != op_eq)
                return e;
        } else if (ExprNode *call = cpp_operator_overload(e)) {
            return call;
        }
        if (e->op != op_eq && (is_struct(e->left->type) || is_struct(e->right->type))) {
            e->left = cpp_class_to_builtin(e->left, 0);
            e->right = cpp_class_to_builtin(e->right, 0);
            if (!(attr(e->type) & TYA_integral))
                expr_replace_type(e, e->left->type);
        }
    }
    msc_check_modifiable(e);
    return assign_checked(e);
}

static bool is_assign_token(int code) { return code >= tok_assign && code <= tok_orass; }

// One link of a chain of right-associative operators: its left operand and
// its operator token (an assignment) or its condition, middle operand and
// local-object counts (a conditional).
struct ChainLink {
    ExprNode *left;
    int code;
    ExprNode *middle;
    int m0, m1, t0;
};

// Long chains (a = b = c ..., a ? b : c ? d : ...) are read in a loop and
// built from the right, so that their length does not become the depth of
// the parser's recursion. Each link counts as one level of nesting: past
// the bound the chain is reported once and the rest of it is read and
// dropped, so the tree stays no deeper than the bound.
struct ChainBound {
    int links = 0;
    bool dropping = false;

    // Whether one more link may join the chain.
    bool admit()
    {
        if (dropping)
            return false;
        // The link's operand must still pass the bound of exp_unary.
        if (exp_nesting + 1 >= EXP_MAX_NESTING) {
            err_error(MSG_expr_expected);
            dropping = true;
            return false;
        }
        exp_nesting++;
        links++;
        return true;
    }

    // A dropped link's operands are read at the nesting of the chain's
    // start: they are freed at once, so they add nothing to the tree.
    template <typename Fn>
    ExprNode *read_dropped(Fn read)
    {
        exp_nesting -= links;
        ExprNode *e = read();
        exp_nesting += links;
        return e;
    }

    ~ChainBound() { exp_nesting -= links; }
};

// The right end of an assignment chain whose first operand `e` has been
// read: the links are gathered, then joined from the right.
static ExprNode *assignment_chain(ExprNode *e)
{
    if (!is_assign_token(token_cur.code))
        return e;
    ChainBound bound;
    std::vector<ChainLink> links;
    while (is_assign_token(token_cur.code)) {
        int code = token_cur.code;
        advance();
        auto read = [] { return token_cur.code == tok_throw ? eh_throw() : exp_conditional(); };
        if (!bound.admit()) {
            expr_free_tree(bound.read_dropped(read));
            continue;
        }
        ExprNode *r = read();
        links.push_back({e, code, nullptr, 0, 0, 0});
        e = r;
    }
    for (size_t i = links.size(); i-- > 0;) {
        ExprNode *l = links[i].left;
        e = assignment(binary((unsigned)(links[i].code - 93), l->type, l, e));
    }
    return e;
}

ExprNode *exp_assign()
{
    exp_assign_depth++;
    ExprNode *e;
    if (token_cur.code == tok_throw)
        e = eh_throw();
    else
        e = assignment_chain(exp_conditional());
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

// Brings the two branches of the colon node to one type.
static void balance_branches(ExprNode *colon)
{
    TypeNode *mt = colon->left->type, *tt = colon->right->type;
    // In C++ a throw-expression may stand for either branch: it yields no
    // value, and the conditional has the other branch's type.
    if (cplusplus()) {
        bool mthrow = eh_is_throw(colon->left), tthrow = eh_is_throw(colon->right);
        if (mthrow && !tthrow) {
            expr_replace_type(colon->left, tt);
            return;
        }
        if (tthrow && !mthrow) {
            expr_replace_type(colon->right, mt);
            return;
        }
    }
    bool ms = is_struct(mt), ts = is_struct(tt);
    if (is_void(mt) && !ts) {
        colon->right = exp_implicit_cast(mt, colon->right);
        return;
    }
    if (is_void(tt) && !ms) {
        colon->left = exp_implicit_cast(tt, colon->left);
        return;
    }
    if (ms && ts) {
        if (mt->tag == tt->tag)
            return;
        if (exp_class_derived(mt, tt)) {
            colon->right = exp_convert(colon->right, mt);
            return;
        }
        if (exp_class_derived(tt, mt)) {
            colon->left = exp_convert(colon->left, tt);
            return;
        }
    }
    if (ms || ts) {
        // User-defined conversions exist in C++ only.
        int to_t = 0, to_m = 0;
        if (cplusplus()) {
            to_t = cpp_user_convert(&colon->left, tt, 0);
            to_m = cpp_user_convert(&colon->right, mt, 0);
        }
        if (to_t && !to_m)
            cpp_user_convert(&colon->left, tt, 1);
        else if (to_m && !to_t)
            cpp_user_convert(&colon->right, mt, 1);
        else
            err_type_mismatch(MSG_illegal_operands, mt, tt);
        return;
    }
    if (cplusplus() && is_arith(mt) && is_arith(tt) && exp_type_match(mt, tt, TM_exact))
        return;
    exp_composite_pointer(colon);
    TypeNode *ct = colon->type;
    if (attr(ct) & TYA_complex) {
        if (!(attr(colon->left->type) & TYA_complex))
            colon->left = exp_implicit_cast(ct, colon->left);
        if (!(attr(colon->right->type) & TYA_complex))
            colon->right = exp_implicit_cast(ct, colon->right);
    }
}

// C++: the local objects the branches created, [m0, m1) in the middle and
// [t0, t1) in the third. When both start with an automatic object of the
// same flags and type, one object serves both; the objects that remain are
// destroyed only when their branch ran.
static void branch_objects(ExprNode *colon, int m0, int m1, int t0, int t1)
{
    LocalObjects &lo = func_local_objects;
    if (m0 > m1 || m1 > t0 || t0 > t1 || t1 > lo.count)
        exp_assert(EXP_IE_branch_objects);
    if (m1 > m0 && t1 > t0) {
        Symbol *a = lo.items[m0], *b = lo.items[t0];
        if (a->sclass == sc_auto && b->sclass == sc_auto && a->flags == b->flags &&
            exp_type_match(a->type, b->type, TM_exact)) {
            b->flags |= SFL_no_dtor;
            expr_replace_symbol_fe(colon->right, b, a);
            m0++;
            t0++;
        }
    }
    func_make_dtor_flags(&colon->left, m0, m1);
    func_make_dtor_flags(&colon->right, t0, t1);
}

ExprNode *exp_conditional()
{
    ExprNode *cond = exp_logical(op_oror);
    if (token_cur.code != tok_question)
        return cond;
    // The third operand of each link is read here: its first part, when a
    // "?" follows it, is the condition of the next link. In C++ the third
    // operand is an assignment expression.
    ChainBound bound;
    std::vector<ChainLink> links;
    ExprNode *t = nullptr;
    bool cpp = cplusplus();
    if (cpp)
        exp_assign_depth++;
    for (;;) {
        cond = to_builtin(exp_decay(cond), 1);
        msc_require_value_type(cond);
        msc_warn_assignment(cond);
        advance();
        bool keep = bound.admit();
        int m0 = func_local_objects.count;
        ExprNode *m = keep ? exp_comma() : bound.read_dropped(exp_comma);
        int m1 = func_local_objects.count;
        token_expect(tok_colon, MSG_colon_expected);
        int t0 = func_local_objects.count;
        if (keep)
            links.push_back({cond, 0, m, m0, m1, t0});
        else {
            expr_free_tree(cond);
            expr_free_tree(m);
        }
        if (cpp && token_cur.code == tok_throw) {
            t = eh_throw();
            break;
        }
        auto read_or = [] { return exp_logical(op_oror); };
        ExprNode *next = keep ? read_or() : bound.read_dropped(read_or);
        if (token_cur.code == tok_question) {
            cond = next;
            continue;
        }
        t = cpp ? assignment_chain(next) : next;
        break;
    }
    if (cpp)
        exp_assign_depth--;
    for (size_t i = links.size(); i-- > 0;) {
        const ChainLink &k = links[i];
        int t1 = func_local_objects.count;
        ExprNode *colon = binary(op_colon, nullptr, k.middle, t);
        balance_branches(colon);
        expr_replace_type(colon, colon->right->type);
        if (cplusplus())
            branch_objects(colon, k.m0, k.m1, k.t0, t1);
        t = binary(op_cond, colon->type, k.left, colon);
    }
    return t;
}

ExprNode *exp_logical(unsigned op)
{
    if (op != op_oror && op != op_andand)
        exp_assert(EXP_IE_exp_logical);
    int tok = op == op_oror ? tok_oror : tok_andand;
    ExprNode *(*operand)() = exp_or;
    if (op == op_oror)
        operand = [] { return exp_logical(op_andand); };
    ExprNode *e = operand();
    while (token_cur.code == tok) {
        e = func_line_of(e);
        ExprNode *r;
        if (cplusplus()) {
            advance();
            int first = func_local_objects.count;
            r = operand();
            // Objects made while evaluating the right operand are destroyed
            // with it, since it is evaluated only sometimes.
            func_add_dtor_calls(&r, first, func_local_objects.count, 1, 1);
        } else {
            msc_require_value_type(e);
            msc_warn_assignment(e);
            advance();
            r = operand();
        }
        e = binary(op, typenode_truth_type, exp_decay(e), exp_decay(r));
        if (cplusplus()) {
            if (ExprNode *call = cpp_operator_overload(e)) {
                e = call;
                continue;
            }
            e->left = cpp_class_to_builtin(e->left, 1);
            e->right = cpp_class_to_builtin(e->right, 1);
            msc_require_value_type(e->left);
            msc_warn_assignment(e->left);
        }
        TypeNode *rt = e->right->type;
        if (is_void(rt)) {
            if (settings.ansi)
                err_error(MSG_void_no_value);
            expr_replace_type(e, rt);
        } else if (is_struct(rt)) {
            err_error(MSG_undefined_struct_use);
        }
        msc_warn_assignment(e->right);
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
        if (ExprNode *call = overloaded(e)) {
            e = call;
            continue;
        }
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
        if (ExprNode *call = overloaded(e)) {
            e = call;
            continue;
        }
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
        if (ExprNode *call = overloaded(e)) {
            e = call;
            continue;
        }
        exp_composite_pointer(e);
        e->left = exp_pointer_normalize(e->left);
        e->right = exp_pointer_normalize(e->right);
        expr_replace_type(e, typenode_truth_type);
        TypeNode *lt = e->left->type, *rt = e->right->type;
        uint32_t kinds = attr(lt) | attr(rt);
        if ((kinds & TYA_complex) || ((kinds & TYA_real) && (kinds & TYA_imaginary)))
            err_type_mismatch(MSG_complex_operands, lt, rt);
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
// Shift, additive, multiplicative and pointer-to-member

ExprNode *exp_shift()
{
    ExprNode *e = exp_additive();
    while (token_cur.code == tok_shl || token_cur.code == tok_shr) {
        unsigned op = token_cur.code == tok_shl ? op_shl : op_shr;
        advance();
        ExprNode *r = exp_additive();
        if (cplusplus()) {
            e = binary(op, nullptr, exp_decay(e), exp_decay(r));
            if (ExprNode *call = cpp_operator_overload(e)) {
                e = call;
                continue;
            }
            e->left = cpp_class_to_builtin(e->left, 0);
            e->right = cpp_class_to_builtin(e->right, 0);
        } else {
            e = binary(op, nullptr, e, r);
        }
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
        if (ExprNode *call = overloaded(e)) {
            e = call;
            continue;
        }
        e->left = to_builtin(e->left, 0);
        e->right = to_builtin(e->right, 0);
        if (is_pointer(e->left->type)) {
            expr_replace_type(e, e->left->type);
            e = op == op_add ? exp_scale_pointer_op(e) : exp_pointer_arith(e);
        } else if (is_pointer(e->right->type)) {
            expr_replace_type(e, e->right->type);
            if (op == op_add)
                e = exp_scale_pointer_op(e);
            else
                err_error(MSG_pointer_arith);
        } else {
            exp_arith_conversions(e);
            // A member pointer is no operand of a sum or difference.
            if (tybasic(e->left->type->ty) == ty_memptr || tybasic(e->right->type->ty) == ty_memptr)
                exp_check_arith(e);
            // Real plus imaginary is complex of the result's precision.
            uint32_t differ = kind(e->left->type) ^ kind(e->right->type);
            if (is_floating(e->type) && differ == (TYA_real | TYA_imaginary))
                expr_replace_type(e, complex_type_of(e->type));
        }
    }
    return e;
}

// "*" or "/" with a floating result: an imaginary value is held as its real
// coefficient, so the node's type records the imaginary kind and a product
// or quotient that changes sign is negated.
static ExprNode *imaginary_product(ExprNode *e)
{
    TypeNode *lt = e->left->type, *rt = e->right->type;
    uint32_t lk = kind(lt), rk = kind(rt);
    if (lk == TYA_real) {
        expr_replace_type(e, rt);
        if (e->op == op_div && rk == TYA_imaginary) {
            // x / (i*y) = -i * (x/y)
            expr_replace_type(e->right, lt);
            return expr_make_unary(op_neg, rt, e);
        }
    } else if (rk == TYA_real) {
        expr_replace_type(e, lt);
    } else if (lk == TYA_imaginary && rk == TYA_imaginary) {
        TypeNode *real = real_type_of(lt);
        expr_replace_type(e, real);
        if (e->op == op_mul)
            return expr_make_unary(op_neg, real, e);   // (i*x)(i*y) = -xy
    } else if (lk == TYA_imaginary && rk == TYA_complex) {
        expr_replace_type(e, rt);
    } else if (lk == TYA_complex && rk == TYA_imaginary) {
        expr_replace_type(e, lt);
    }
    return e;
}

// The operands of the multiplicative level: pointer-to-member expressions
// in C++, unary expressions in C.
static ExprNode *multiplicative_operand()
{
    return cplusplus() ? exp_member_pointer() : exp_unary();
}

ExprNode *exp_multiplicative()
{
    ExprNode *e = multiplicative_operand();
    for (;;) {
        unsigned op;
        switch (token_cur.code) {
        case tok_star: op = op_mul; break;
        case tok_div: op = op_div; break;
        case tok_mod: op = op_mod; break;
        default: return e;
        }
        advance();
        ExprNode *r = multiplicative_operand();
        e = binary(op, nullptr, e, r);
        if (ExprNode *call = overloaded(e)) {
            e = call;
            continue;
        }
        exp_arith_conversions(e);
        if (op == op_mod) {
            exp_check_integral(e);
        } else {
            exp_check_arith(e);
            if (is_floating(e->type))
                e = imaginary_product(e);
        }
    }
}

ExprNode *exp_member_pointer()
{
    ExprNode *e = exp_unary();
    for (;;) {
        if (token_cur.code == tok_dotstar) {
            advance();
            ExprNode *pm = exp_unary();
            e = exp_member_pointer_apply(e, pm);
        } else if (token_cur.code == tok_arrowstar) {
            advance();
            ExprNode *pm = exp_unary();
            ExprNode *n = binary(op_arrow_star, nullptr, exp_decay(e), pm);
            if (ExprNode *call = cpp_operator_overload(n)) {
                e = call;
                continue;
            }
            n->right = nullptr;
            ExprNode *object = evalu8_strip_unary(n, n->left->type);
            TypeNode *ot = object->type;
            if (!is_pointer(ot) || !ot->next) {
                // Nothing to apply the member pointer to: the operand stays.
                err_type_mismatch(MSG_pointer_required, ot, nullptr);
                expr_free_tree(pm);
                e = object;
                continue;
            }
            ExprNode *ind = expr_make_unary(op_ind, ot->next, object);
            exp_fix_pointer_kind(ind);
            e = exp_member_pointer_apply(ind, pm);
        } else {
            return e;
        }
    }
}

// ---------------------------------------------------------------------------
// Unary operators

// The operand of a unary node, the node itself released.
static ExprNode *take_operand(ExprNode *e)
{
    ExprNode *l = e->left;
    e->left = nullptr;
    expr_free_tree(e);
    return l;
}

static bool strict_directive() { return settings.ansi && (lexer_mode & LEX_directive); }
static TypeNode *basic_type(uint32_t code) { return typenode_basic_types[code]; }

void exp_token_list_replay(ExpTokenList *list)
{
    if (!list)
        exp_assert(EXP_IE_exp_token_list_replay);
    list->count--;
    if (list->first) {
        token_push_back();
        token_replay_begin(list->first);
        token_next();
    }
}

// Reads the parenthesised type name of a cast, sizeof or new after the
// specifiers have named `base`: the abstract declarator, checked.
static TypeNode *type_name_after(TypeNode *base)
{
    TypeNode *t = nwc_type_id(base);
    typenode_release(base);
    nwc_type_check(t);
    return t;
}

// Tries the declaration specifiers at the current token; the type name
// (one reference held) or null when they name no type.
static TypeNode *try_type_name()
{
    TypeNode *base = nullptr;
    if (!nwc_decl_specifiers(&base) || !base) {
        if (base)
            typenode_release(base);
        return nullptr;
    }
    return type_name_after(base);
}

// Whether the declaration look-ahead answers "declaration".
static bool lookahead_declaration()
{
    int la = nwc_lookahead_is_decl();
    return la == 0 || la == 1;
}

// Whether the declaration look-ahead answers anything but "expression".
static bool lookahead_not_expression()
{
    return nwc_lookahead_is_decl() != 2;
}

// The operand of unary "&" once parsed: the diagnostics and the address.
static ExprNode *address_operand(ExprNode *operand)
{
    if (operand->op == op_string || operand->op == op_bit || operand->op == op_const) {
        err_error(MSG_no_address);
        return operand;
    }
    TypeNode *ot = operand->type;
    if (ot && (attr(ot) & TYA_function))
        return exp_decay(operand);
    if (operand->op == op_var && operand->sym) {
        Symbol *s = operand->sym;
        if (s->sclass == sc_pseudo || (!cplusplus() && (s->sclass == sc_register || s->sclass == sc_regpar)))
            err_error(MSG_no_address);
        if (cplusplus() && s->sclass == sc_struct) {
            // A non-static data member named with its class: the member
            // pointer constant, offset + 1 so that the null member pointer
            // stays 0.
            TypeNode *mp = typenode_new_member_ptr(s, ot);
            ExprNode *c = expr_make_int_const(mp, (int64_t)operand->offset + 1);
            expr_free_tree(operand);
            return c;
        }
    }
    if (cplusplus() && operand->op == op_addr && operand->left && operand->left->type &&
        (attr(operand->left->type) & TYA_function) && operand->left->op == op_var && operand->left->sym &&
        operand->left->sym->finfo && (operand->left->sym->finfo->fflags & FF_member))
        return operand;   // the address of a member function, already formed
    ExprNode *e = exp_address_of(operand);
    if (e->op == op_addr)
        msc_check_lvalue(e);
    return e;
}

static ExprNode *unary_address()
{
    advance();
    bool paren = false;
    if (cplusplus()) {
        if (token_cur.code == tok_ident || token_cur.code == tok_colcol) {
            // The run of a qualified name is read ahead to see what follows
            // it, then read again.
            ExpTokenList run = {0, nullptr};
            Token **tail = &run.first;
            while (token_cur.code == tok_ident || token_cur.code == tok_colcol) {
                Token *t = token_duplicate();
                t->tflags |= TKF_free_after_replay;
                *tail = t;
                tail = &t->next;
                run.count++;
                advance();
            }
            if (token_cur.code != tok_lpar && token_cur.code != tok_lbracket)
                exp_address_operand = 1;
            run.count++;
            exp_token_list_replay(&run);
        } else if (token_cur.code == tok_lpar) {
            exp_address_operand = 1;
            paren = true;
        }
    }
    ExprNode *operand = exp_unary();
    if (paren)
        operand->eflags |= EF_parenthesised;
    exp_address_operand = 0;
    return address_operand(operand);
}

static ExprNode *unary_incdec(int code)
{
    advance();
    ExprNode *operand = exp_unary();
    if (code == tok_minmin)
        operand = exp_decay(operand);
    if (cplusplus()) {
        ExprNode *pre = expr_make_unary(code == tok_plpl ? op_preinc : op_predec, operand->type, operand);
        if (ExprNode *call = cpp_operator_overload(pre))
            return call;
        operand = take_operand(pre);
    }
    msc_require_value_type(operand);
    // Rewritten as "+= 1" / "-= 1" on the operand itself, which stays an
    // lvalue of its own type.
    ExprNode *e = binary(code == tok_plpl ? op_addass : op_minass, operand->type, operand, nullptr);
    exp_incdec(e);
    msc_check_modifiable(e);
    exp_arith_conversions(e);
    return e;
}

static ExprNode *unary_prefix(int code)
{
    advance();
    ExprNode *operand = exp_decay(exp_unary());
    unsigned op;
    switch (code) {
    case tok_plus: op = op_uplus; break;
    case tok_minus: op = op_neg; break;
    case tok_not: op = op_not; break;
    case tok_tilde: op = op_com; break;
    default: op = op_ind; break;
    }
    if (cplusplus()) {
        ExprNode *node = expr_make_unary(op, operand->type, operand);
        if (ExprNode *call = cpp_operator_overload(node))
            return call;
        operand = take_operand(node);
        if (code == tok_plus)
            return operand;
        operand = code == tok_star ? cpp_class_to_pointer(operand) : cpp_class_to_builtin(operand, 0);
    }
    operand = exp_check_not_void(operand);
    msc_require_value_type(operand);
    TypeNode *ot = operand->type;
    ExprNode *e;
    switch (code) {
    case tok_not:
        msc_warn_assignment(operand);
        return expr_make_unary(op_not, typenode_truth_type, operand);
    case tok_star:
        if (tybasic(ot->ty) == ty_handle_ptr) {
            operand = exp_implicit_cast(typenode_new_with_next(ty_far_ptr, ot->next), operand);
            ot = operand->type;
        }
        if (!is_pointer(ot)) {
            err_type_mismatch(MSG_pointer_required, ot, nullptr);
            return expr_make_unary(op_ind, ot, operand);
        }
        e = expr_make_unary(op_ind, ot->next, operand);
        if (cplusplus() && (attr(e->type) & TYA_reference))
            e = exp_deref_reference(e);
        if (e->op == op_ind)
            exp_fix_pointer_kind(e);
        return e;
    case tok_tilde:
        e = expr_make_unary(op_com, ot, operand);
        exp_check_integral(e);
        return e;
    case tok_minus:
        e = expr_make_unary(op_neg, ot, operand);
        exp_check_arith(e);
        return e;
    default:
        // C's unary plus: checked as a node, then dropped.
        e = expr_make_unary(op_uplus, ot, operand);
        exp_check_arith(e);
        return evalu8_strip_unary(e, e->type);
    }
}

// The four named casts of C++.
static ExprNode *named_cast(int keyword)
{
    advance();
    if (token_cur.code == tok_lt)
        advance();
    else
        err_error(MSG_lt_after_cast);
    TypeNode *t = try_type_name();
    if (!t) {
        t = basic_type(ty_int);   // the specifier parser has reported what it met
        t->refcount++;
    }
    if (token_cur.code == tok_gt) {
        advance();
    } else {
        err_error(MSG_gt_expected);
        while (token_cur.code != tok_gt && token_cur.code != tok_eof)
            advance();
        if (token_cur.code == tok_gt)
            advance();
    }
    ExprNode *operand;
    if (token_cur.code == tok_lpar) {
        advance();
        unsigned char saved = exp_in_template_args;
        exp_in_template_args = 0;
        operand = exp_comma();
        exp_in_template_args = saved;
        token_expect(tok_rpar, MSG_rpar_expected);
    } else {
        err_error(MSG_lpar_expected_after, "cast<>");
        operand = exp_unary();
    }
    ExprNode *e = rtti_dynamic_cast(keyword, operand, t);
    typenode_release(t);
    if (strict_directive())
        err_error(MSG_cast_in_directive);
    return exp_postfix(e);
}

// "(": a C-style cast or a parenthesised expression.
static ExprNode *unary_paren()
{
    advance();
    if (!cplusplus() || lookahead_not_expression()) {
        exp_address_operand = 0;
        if (TypeNode *t = try_type_name()) {
            token_expect(tok_rpar, MSG_rpar_expected);
            ExprNode *e = exp_implicit_cast(t, exp_unary());
            typenode_release(t);
            if (strict_directive())
                err_error(MSG_cast_in_directive);
            else if ((settings.flags4 & CFG4_warn_c_cast) && !(lexer_mode & LEX_directive))
                err_warning(WARN_c_style_cast);
            return e;   // nothing postfix applies to a cast
        }
    }
    unsigned char saved = exp_in_template_args;
    if (cplusplus())
        exp_in_template_args = 0;
    ExprNode *e = exp_comma();
    exp_in_template_args = saved;
    token_expect(tok_rpar, MSG_rpar_expected);
    return exp_postfix(e);
}

// Keywords that start a functional cast in C++.
static bool simple_type_keyword(int code)
{
    switch (code) {
    case tok_char: case tok_double: case tok_float: case tok_int: case tok_long: case tok_short:
    case tok_unsigned: case tok_void: case tok_bool: case tok_wchar_t: case tok_char16_t:
    case tok_char32_t: case tok_decltype:
        return true;
    default:
        return false;
    }
}

// A C++ identifier that may name a type: the functional cast, or null to
// have the primary level read it.
static ExprNode *identifier_type_cast()
{
    if (!lookahead_declaration())
        return nullptr;
    TypeNode *base = nullptr;
    if (!nwc_decl_specifiers(&base) || !base) {
        if (base)
            typenode_release(base);
        return nullptr;
    }
    ExprNode *e = exp_simple_type_cast(base);
    typenode_release(base);
    return e;
}

ExprNode *exp_unary()
{
    // Every nested sub-expression passes through here: past the bound the
    // operand is reported and replaced by 0 without reading further.
    if (exp_nesting >= EXP_MAX_NESTING) {
        err_error(MSG_expr_expected);
        return expr_make_int_const(basic_type(ty_int), 0);
    }
    exp_nesting++;
    ExprNode *e = nullptr;
    int code = token_cur.code;
    switch (code) {
    case tok_and:
        e = unary_address();
        break;
    case tok_plpl:
    case tok_minmin:
        e = unary_incdec(code);
        break;
    case tok_plus:
    case tok_minus:
    case tok_not:
    case tok_tilde:
    case tok_star:
        e = unary_prefix(code);
        break;
    case tok_sizeof:
    case tok_typeinfo:
    case tok_typemask:
        if (strict_directive())
            err_error(MSG_cast_in_directive);
        e = exp_sizeof(code);
        break;
    case tok_typeid:
        e = exp_postfix(exp_sizeof(code));
        break;
    case tok_colcol:
        advance();
        if (token_cur.code == tok_new) {
            e = exp_postfix(exp_new(1));
        } else if (token_cur.code == tok_delete) {
            e = exp_postfix(exp_delete(1));
        } else {
            token_push_back();
            token_cur.code = tok_colcol;
            e = exp_primary();
        }
        break;
    case tok_new:
        e = exp_postfix(exp_new(0));
        break;
    case tok_delete:
        e = exp_postfix(exp_delete(0));
        break;
    case tok_const_cast:
    case tok_dynamic_cast:
    case tok_reinterpret_cast:
    case tok_static_cast:
        if (cplusplus())
            e = named_cast(code);
        break;
    case tok_lpar:
        e = unary_paren();
        break;
    case tok_ident:
        if (cplusplus())
            e = identifier_type_cast();
        break;
    default:
        if (cplusplus() && simple_type_keyword(code)) {
            TypeNode *base = nullptr;
            nwc_decl_specifiers(&base);
            if (!base) {
                base = basic_type(ty_int);
                base->refcount++;
            }
            e = exp_simple_type_cast(base);
            typenode_release(base);
        }
        break;
    }
    if (!e)
        e = exp_primary();
    exp_nesting--;
    return e;
}

// ---------------------------------------------------------------------------
// sizeof and the type queries

static TypeNode *strip_references(TypeNode *t)
{
    while (t && (attr(t) & TYA_reference) && t->next)
        t = t->next;
    return t;
}

// A class-template instance whose size is asked for is completed first.
static TypeNode *complete_instance(TypeNode *t)
{
    if (t && tybasic(t->ty) == ty_struct && t->tag)
        template_complete_class(t->tag);
    return t;
}

ExprNode *exp_sizeof(int keyword)
{
    unsigned char saved_sizeof = exp_in_sizeof, saved_targs = exp_in_template_args;
    exp_in_template_args = 0;
    advance();
    TypeNode *type = nullptr;
    ExprNode *operand = nullptr;
    if (token_cur.code == tok_lpar) {
        advance();
        if (!cplusplus() || lookahead_not_expression())
            type = try_type_name();
        if (type) {
            token_expect(tok_rpar, MSG_rpar_expected);
        } else {
            exp_in_sizeof = 1;
            operand = exp_comma();
            exp_in_sizeof = saved_sizeof;
            token_expect(tok_rpar, MSG_rpar_expected);
            operand = exp_postfix(operand);
        }
    } else {
        exp_in_sizeof = 1;
        operand = exp_unary();
        exp_in_sizeof = saved_sizeof;
    }
    exp_in_template_args = saved_targs;

    uint32_t mask = 0;
    ExprNode *e;
    if (type) {
        if (keyword == tok_typeinfo && cplusplus())
            mask = exp_type_traits_mask(type);
        TypeNode *stripped = strip_references(type);
        if (keyword == tok_typeid)
            e = rtti_typeid_expr(stripped, nullptr);
        else
            e = expr_sizeof_type(complete_instance(stripped));
    } else {
        if (keyword == tok_typeinfo && cplusplus())
            mask = exp_type_traits_mask(operand->type);
        if (keyword == tok_typeid)
            return rtti_typeid_expr(nullptr, operand);
        if (operand->op == op_bit)
            err_error(MSG_sizeof_bit_field);   // the declared type's size follows
        if (operand->op == op_string)
            e = expr_make_int_const(basic_type(ty_int), operand->length);
        else
            e = expr_sizeof_type(complete_instance(strip_references(operand->type)));
    }
    TypeNode *queried = type ? type : operand->type;
    if (keyword == tok_typeinfo || keyword == tok_typemask) {
        ExprNode *value;
        if (keyword == tok_typeinfo)
            value = expr_make_int_const(basic_type(ty_int), mask);
        else
            value = expr_make_int_const(basic_type(ty_ulong), tybasic(strip_references(queried)->ty));
        expr_free_tree(e);
        e = value;
    }
    if (operand)
        expr_free_tree(operand);
    if (type)
        typenode_release(type);
    return e;
}

static uint32_t exp_class_traits(Symbol *tag, int depth);

// The plain-data test of one member of a class.
static bool member_is_plain(Symbol *m, int depth)
{
    if ((m->flags & SFL_access) == SFL_private || (m->flags & SFL_access) == SFL_protected)
        return false;
    TypeNode *t = msc_strip_arrays(m->type);
    if (!t)
        return true;
    uint32_t code = tybasic(t->ty);
    if ((attr(t) & TYA_reference) || code == ty_memptr)
        return false;
    if (code == ty_struct && t->tag && t->tag->sinfo) {
        if (depth > 100)
            return false;
        return exp_class_traits(t->tag, depth + 1) & 0x800;
    }
    return true;
}

static bool has_exception_spec(Symbol *f)
{
    return f && f->type && (f->type->except_list || (f->type->tflags & TF_nothrow));
}

// A special member that copies bit by bit: one generated for a class whose
// copies are bitwise.
static bool bitwise_member(Symbol *f, StructInfo *si)
{
    return f && f->finfo && (f->finfo->fflags & FF_generated) && (si->sflags & STR_bitwise_copy);
}

static uint32_t exp_class_traits(Symbol *tag, int depth)
{
    StructInfo *si = tag->sinfo;
    template_complete_class(tag);
    uint32_t mask;
    if (!si->dtor)
        mask = 9;
    else if (si->dtor->finfo && (si->dtor->finfo->fflags & FF_virtual))
        mask = 7;
    else
        mask = 3;
    if (si->sflags & STR_union)
        mask |= 0x400;
    if (si->sflags & STR_empty)
        mask |= 0x1000;
    if (!si->ctor)
        mask |= 0x90;
    if (bitwise_member(si->copy_ctor, si))
        mask |= 0x120;
    if (bitwise_member(si->assign, si))
        mask |= 0x240;
    if (has_exception_spec(si->ctor))
        mask |= 0x80;
    if (has_exception_spec(si->copy_ctor))
        mask |= 0x100;
    if (has_exception_spec(si->assign))
        mask |= 0x200;
    bool plain = !si->bases && !si->ctor && !si->vptr_sym && !si->dtor &&
                 (!si->assign || bitwise_member(si->assign, si));
    for (ListCell *c = si->members; plain && c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        if (m && (m->sclass == sc_member || m->sclass == sc_field))
            plain = member_is_plain(m, depth);
    }
    if (plain)
        mask |= 0x800;
    return mask;
}

uint32_t exp_type_traits_mask(TypeNode *t)
{
    if (!t)
        exp_assert(EXP_IE_exp_type_traits_mask);
    uint32_t mask;
    if (tybasic(t->ty) == ty_struct && t->tag && t->tag->sinfo)
        mask = exp_class_traits(t->tag, 0);
    else if (attr(t) & TYA_reference)
        mask = 8;
    else
        mask = 0xbf8;
    if (t->ty & (mTYconst | mTYvolatile))
        mask &= ~0x240u;
    if (t->ty & mTYvolatile)
        mask &= ~0x120u;
    return mask;
}

// ---------------------------------------------------------------------------
// Functional casts, new and delete

ExprNode *exp_simple_type_cast(TypeNode *t)
{
    if (!t)
        exp_assert(EXP_IE_exp_simple_type_cast);
    if (token_cur.code != tok_lpar) {
        err_error(MSG_lpar_expected_after, "simple type name");
        // Only an arithmetic or pointer type has a constant to stand for
        // it: for a class, a template's type parameter or any other type
        // the expression goes on as an int, so that no operator (and no
        // folding of one) meets an operand of that type.
        if (!is_arith(t) && !is_pointer(t))
            return expr_make_int_const(typenode_basic_types[ty_int], 0);
        return expr_make_typed_const(t);
    }
    advance();
    ExprNode *e;
    if (is_struct(t)) {
        ListCell *args = nullptr;
        exp_arg_list(&args);
        e = cpp_construct_temporary(t, args);
    } else if (token_cur.code == tok_rpar) {
        e = expr_make_typed_const(t);
    } else {
        e = exp_implicit_cast(t, exp_comma());
    }
    token_expect(tok_rpar, MSG_rpar_expected);
    return e;
}

static bool is_integral(TypeNode *t) { return attr(t) & TYA_integral; }
static bool is_const(ExprNode *e) { return e->op == op_const; }

// A parenthesised type name after "(" of new.
static TypeNode *new_paren_type()
{
    TypeNode *t = try_type_name();
    if (!t) {
        t = basic_type(ty_int);   // the specifier parser has reported what it met
        t->refcount++;
    }
    token_expect(tok_rpar, MSG_rpar_expected);
    return t;
}

// Array bounds written after a parenthesised new type; each bound adds an
// array level. Returns the type with the levels (one reference).
static TypeNode *new_bounds(TypeNode *t)
{
    std::vector<ExprNode *> bounds;
    while (token_cur.code == tok_lbracket) {
        advance();
        ExprNode *b = evalu8_fold(exp_comma());
        if (!is_integral(b->type))
            err_error(MSG_integral_expected);
        else if (!bounds.empty() && !is_const(b))
            err_error(MSG_int_const_expected);
        token_expect(tok_rbracket, MSG_rbracket_expected);
        bounds.push_back(b);
    }
    int n = (int)bounds.size();
    uint64_t count = 1;
    bool constant = true;
    for (int i = n - 1; i >= 0; i--) {
        TypeNode *a = typenode_new_with_next(ty_array, t);
        if (is_const(bounds[i]) && is_integral(bounds[i]->type)) {
            a->dim = (uint32_t)expr_const_int_value(bounds[i]);
            count *= a->dim;
            expr_free_tree(bounds[i]);
        } else {
            a->tflags |= TF_vla | TF_size_open;
            a->vla_expr = bounds[i];
            constant = false;
        }
        a->refcount++;
        typenode_release(t);
        t = a;
    }
    if (constant && n) {
        uint64_t elem = typenode_size(msc_strip_arrays(t));
        if (elem && count * elem <= UINT32_MAX)
            msc_check_size_64k((uint32_t)(count * elem));
        else if (elem)
            msc_check_size_64k(UINT32_MAX);
    }
    return t;
}

// The element count of an array type: the product of its dimensions, a
// variable-length one copied.
static ExprNode *array_element_count(TypeNode *t)
{
    ExprNode *count = nullptr;
    for (; t && tybasic(t->ty) == ty_array; t = t->next) {
        ExprNode *d;
        if (t->tflags & TF_vla) {
            if (!t->vla_expr)
                exp_assert(EXP_IE_array_element_count);
            d = exp_implicit_cast(typenode_size_type, expr_copy_tree(t->vla_expr));
        } else {
            d = expr_make_int_const(typenode_size_type, t->dim);
        }
        count = count ? binary(op_mul, typenode_size_type, count, d) : d;
    }
    return count;
}

static bool new_initializer_type_ok(TypeNode *t)
{
    return (attr(t) & (TYA_integral | TYA_real | TYA_complex | TYA_imaginary | TYA_pointer |
                       TYA_member_ptr | TYA_null_ptr)) || is_struct(t);
}

// Under exception handling the storage of a constructed object is released
// when its constructor throws: the operator delete call that frees it is
// attached to the constructor call as its clean-up. A two-parameter
// operator delete is reached through the class's wrapper that supplies the
// constant size.
static ExprNode *new_release_on_throw(ExprNode *ctor, Symbol *tmp, TypeNode *elem, int flags)
{
    ExprNode *size = exp_implicit_cast(typenode_size_type, expr_sizeof_type(elem));
    ExprNode *del = cpp_delete_call(flags & 1, nullptr, expr_make_var(tmp), size);
    Symbol *fn = del && del->op == op_call && del->left && del->left->op == op_var ? del->left->sym : nullptr;
    if (fn && fn->type) {
        uint32_t value = 0;
        ExprNode *a = del->right;
        if (a && a->op == op_param && a->right && a->right->op == op_const)
            value = (uint32_t)expr_value_int(a->right);
        Symbol *release = elem->tag && fn->scope == elem->tag ? struct_fixed_arg_wrapper(elem->tag, fn, value) : fn;
        if (release && release->type)
            ctor = expr_append_info_node(expr_track_dtor(expr_make_var(tmp), nullptr, release), ctor);
    }
    expr_free_tree(del);
    return ctor;
}

ExprNode *exp_new(int global)
{
    advance();
    bool far_data = settings.model & MODEL_vcm;
    if ((token_cur.code == tok_far && far_data) || (token_cur.code == tok_near && !far_data))
        advance();
    ListCell *placement = nullptr;
    bool has_placement = false;
    TypeNode *t = nullptr;
    if (token_cur.code == tok_lpar) {
        advance();
        if (lookahead_declaration()) {
            t = new_paren_type();
        } else {
            exp_arg_list(&placement);
            has_placement = true;
            token_expect(tok_rpar, MSG_rpar_expected);
            if (token_cur.code == tok_lpar) {
                advance();
                t = new_paren_type();
            }
        }
    }
    bool paren_type = t != nullptr;
    if (!t) {
        int saved_level = nwc_level;
        nwc_level = 0;
        TypeNode *base = nullptr;
        nwc_decl_specifiers(&base);
        nwc_level = saved_level;
        if (!base) {
            base = basic_type(ty_int);
            base->refcount++;
        }
        t = nwc_new_type(base);
        typenode_release(base);
        nwc_type_check(t);
    }

    ListCell *init = nullptr;
    bool has_init = false;
    if (token_cur.code == tok_lpar) {
        advance();
        exp_arg_list(&init);
        has_init = true;
        token_expect(tok_rpar, MSG_rpar_expected);
        if (!init && !is_struct(t))
            list_add_last(expr_make_typed_const(msc_strip_arrays(t)), &init);
    } else if (token_cur.code == tok_lbracket && paren_type) {
        t = new_bounds(t);
    }

    bool array = tybasic(t->ty) == ty_array;
    ExprNode *count = array ? array_element_count(t) : nullptr;
    if (array != (count != nullptr))
        exp_assert(EXP_IE_exp_new);
    TypeNode *result = msc_pointer_to(array ? t->next : t);
    TypeNode *elem = msc_strip_arrays(t);
    result->refcount++;
    elem->refcount++;
    msc_check_abstract(elem);

    ExprNode *size = exp_implicit_cast(typenode_size_type, expr_sizeof_type(elem));
    if (count)
        size = binary(op_mul, typenode_size_type, size, expr_copy_tree(count));
    if (is_struct(elem) && elem->tag)
        template_complete_class(elem->tag);
    int flags = (global ? 1 : 0) | (array ? 2 : 0);

    ExprNode *e;
    StructInfo *si = is_struct(elem) && elem->tag ? elem->tag->sinfo : nullptr;
    if (si && (si->ctor || (array && si->dtor))) {
        if (array && !has_placement) {
            e = cpp_ctor_call(nullptr, elem, init, count, nullptr, flags);
            count = nullptr;
            if (Symbol *op_new_member = cpp_find_member(elem->tag, "?2", 0))
                cpp_check_access(op_new_member, nullptr, elem->tag);
            expr_free_tree(size);
        } else {
            if (array)
                size = binary(op_add, typenode_size_type, size,
                              expr_make_int_const(typenode_size_type, ty_size_table[ty_uint]));
            ExprNode *alloc = cpp_new_call(flags, 0, size, placement, result);
            Symbol *tmp = sym_new_auto_temp(result);
            ExprNode *ctor = cpp_ctor_call(expr_make_var(tmp), elem, init, count, nullptr, 0);
            count = nullptr;
            if (ctor && !array && (settings.flags3 & CFG3_eh))
                ctor = new_release_on_throw(ctor, tmp, elem, flags);
            if (!ctor) {
                e = alloc;
            } else {
                ExprNode *store = binary(op_eq, result, expr_make_var(tmp), alloc);
                ExprNode *both = binary(op_andand, typenode_truth_type, store, ctor);
                e = binary(op_comma, result, both, expr_make_var(tmp));
            }
        }
    } else {
        ExprNode *alloc = cpp_new_call(flags, 0, size, placement, result);
        if (has_init && (list_length(init) != 1 || !new_initializer_type_ok(elem))) {
            err_error(MSG_vector_initializer);
            for (ListCell *c = init; c; c = c->next)
                expr_free_tree((ExprNode *)c->data);
            list_release(&init);
        }
        if (init) {
            ExprNode *value = exp_implicit_cast(elem, (ExprNode *)init->data);
            list_release(&init);
            Symbol *tmp = sym_new_auto_temp(result);
            ExprNode *store = binary(op_eq, result, expr_make_var(tmp), alloc);
            ExprNode *target = expr_make_unary(op_ind, elem, expr_make_var(tmp));
            ExprNode *set = binary(is_struct(elem) ? op_streq : op_eq, elem, target, value);
            ExprNode *both = binary(op_andand, typenode_truth_type, store, set);
            e = binary(op_comma, result, both, expr_make_var(tmp));
        } else {
            e = alloc;
        }
    }
    if (count)
        expr_free_tree(count);
    typenode_release(elem);
    typenode_release(result);
    typenode_release(t);
    return e;
}

ExprNode *exp_delete(int global)
{
    advance();
    bool array = false;
    if (token_cur.code == tok_lbracket) {
        advance();
        array = true;
        if (token_cur.code == tok_rbracket) {
            advance();
        } else {
            for (;;) {
                ExprNode *b = exp_comma();
                if (!is_integral(b->type))
                    err_error(MSG_integral_expected);
                expr_free_tree(b);
                token_expect(tok_rbracket, MSG_rbracket_expected);
                if (token_cur.code != tok_lbracket)
                    break;
                advance();
            }
            err_warning(WARN_delete_expr_ignored);
        }
    }
    ExprNode *p = exp_decay(exp_unary());
    if (!p->type || tybasic(p->type->ty) != tybasic(settings.ptr_type) || !p->type->next) {
        err_error(MSG_delete_pointers_only);
        return p;
    }
    TypeNode *pointee = p->type->next;
    int flags = (global ? 1 : 0) | (array ? 2 : 0);
    StructInfo *si = is_struct(pointee) && pointee->tag ? pointee->tag->sinfo : nullptr;
    Symbol *dtor = si ? si->dtor : nullptr;
    bool virtual_dtor = dtor && dtor->finfo && (dtor->finfo->fflags & FF_virtual);
    bool own_array_delete = si && cpp_find_member(pointee->tag, "?_Q", 0);
    if (si && ((dtor && !virtual_dtor && !global && !array) ||
               (array && (dtor || si->ctor) && !own_array_delete))) {
        ExprNode *guard = virtual_dtor ? expr_copy_tree(p) : nullptr;
        ExprNode *e = cpp_dtor_call(pointee, p, nullptr, 3);
        if (guard && e)
            e = binary(op_andand, typenode_truth_type, guard, e);
        else if (guard)
            expr_free_tree(guard);
        if (!array && !global)
            if (Symbol *op_delete_member = cpp_find_member(pointee->tag, "?3", 0))
                cpp_check_access(op_delete_member, nullptr, pointee->tag);
        return e ? e : expr_make_typed_const(basic_type(ty_void));
    }
    if (!array && tybasic(pointee->ty) == ty_array)
        err_error(MSG_delete_array);
    ExprNode *size = tybasic(pointee->ty) == ty_void ? expr_make_int_const(typenode_size_type, 1)
                                                     : expr_sizeof_type(pointee);
    ExprNode *destroy = nullptr;
    if (dtor) {
        ExprNode *tmp = exp_make_temporary(p);
        ExprNode *count = nullptr;
        if (array) {
            // The element count is stored in the int before the array.
            TypeNode *ip = msc_pointer_to(basic_type(ty_int));
            ExprNode *at = exp_implicit_cast(ip, expr_copy_tree(tmp->right));
            at = binary(op_sub, ip, at, expr_make_int_const(basic_type(ty_int), ty_size_table[ty_int]));
            count = expr_make_unary(op_ind, basic_type(ty_int), at);
        }
        destroy = cpp_dtor_call(pointee, expr_copy_tree(tmp->right), count, 3);
        destroy = destroy ? binary(op_comma, destroy->type, tmp, destroy) : tmp;
        p = expr_copy_tree(tmp->right);
    }
    ExprNode *guard = (!virtual_dtor || array) ? expr_copy_tree(p) : nullptr;
    ExprNode *e = cpp_delete_call(flags, nullptr, p, size);
    if (destroy)
        e = binary(op_comma, e->type, destroy, e);
    if (guard)
        e = binary(op_andand, typenode_truth_type, guard, e);
    return e;
}

// ---------------------------------------------------------------------------
// Addresses, temporaries and argument lists

ExprNode *exp_address_of(ExprNode *e)
{
    if (!e || !e->type)
        exp_assert(EXP_IE_exp_address_of);
    if (e->op == op_ind && e->left && (e->left->op == op_handle2far || e->left->op == op_cvt123))
        return take_operand(e);
    if (cplusplus()) {
        ExprNode *last = e;
        while (last->op == op_comma && last->right)
            last = last->right;
        switch (last->op) {
        case op_streq: case op_cond: case op_ind: case op_eq: case op_var:
            break;
        default:
            e = exp_make_temporary(e);
            break;
        }
    }
    return expr_make_unary(op_addr, msc_address_of_type(e->type, e), e);
}

ExprNode *exp_make_temporary(ExprNode *e)
{
    if (!e || !e->type)
        exp_assert(EXP_IE_exp_make_temporary);
    TypeNode *t = e->type;
    Symbol *tmp = sym_new_auto_temp(t);
    ExprNode *init;
    if (is_struct(t) && err_count == 0) {
        ListCell *args = nullptr;
        list_add_last(e, &args);
        ExprNode *v = expr_make_var(tmp);
        init = cpp_ctor_call(expr_make_unary(op_addr, msc_address_of_type(t, v), v), t, args, nullptr, nullptr, 0);
    } else {
        init = binary((attr(t) & TYA_aggregate) || is_struct(t) ? op_streq : op_eq, t, expr_make_var(tmp), e);
    }
    return binary(op_comma, t, init, expr_make_var(tmp));
}

void exp_arg_list(ListCell **head)
{
    if (token_cur.code == tok_rpar)
        return;
    for (;;) {
        ExprNode *a = exp_assign();
        if (a->op != op_const)
            a = evalu8_fold(exp_decay(a));
        list_add_last(a, head);
        if (token_cur.code != tok_comma)
            break;
        advance();
    }
}

