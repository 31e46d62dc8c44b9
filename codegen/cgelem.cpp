// The expression optimizer's driver: drops what computes nothing that is
// used, folds constants, reassociates constant operands, moves comma
// expressions outward, orders the operands of commutative operators,
// applies the algebraic identities and hands each node to the handler of
// its operator. Also the helpers that the handlers share.
#include "codegen/cgelem_internal.h"

#include <cstring>

#include "codegen/cod3.h"
#include "foundation/util.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "repr/el.h"
#include "repr/evalu8.h"

CgelemState cgelem_state;
uint8_t &cgelem_changed = cgelem_state.changed;

void cgelem_reset()
{
    cgelem_state = CgelemState{};
}

void cgelem_assert(int number)
{
    fatal_internal_error("cgelem", number);
}

bool cgelem_optimising() { return el_optimising != 0; }
bool cgelem_fast_float() { return (settings.flags4 & CFG4_fast_float) != 0; }

uint32_t cgelem_tyattr(uint32_t ty) { return ty_attr_table[cgelem_tybasic(ty)]; }
int cgelem_tysize(uint32_t ty) { return ty_size_table[cgelem_tybasic(ty)]; }
bool cgelem_is_floating(uint32_t ty)
{
    return (cgelem_tyattr(ty) & (TYA_real | TYA_complex | TYA_imaginary)) != 0;
}
bool cgelem_is_integral(uint32_t ty) { return (cgelem_tyattr(ty) & TYA_integral) != 0; }
bool cgelem_is_unsigned_or_ptr(uint32_t ty)
{
    return (cgelem_tyattr(ty) & (TYA_unsigned | TYA_pointer)) != 0;
}
uint32_t cgelem_to_unsigned(uint32_t ty)
{
    return (ty & ~0xFFu) | (ty_unsigned_table[cgelem_tybasic(ty)] & 0xFF);
}
int cgelem_word_size() { return cod_word_size(); }
int cgelem_int_size() { return ty_size_table[ty_int]; }

void cgelem_take_type(ExprNode *dst, const ExprNode *src)
{
    dst->eflags = src->eflags;
    if (cgelem_tybasic(src->eflags) == ty_struct)
        dst->type = src->type;
}

bool cgelem_is_const(const ExprNode *e) { return e && e->op == op_const; }

// ---------------------------------------------------------------------------
// Entry point

ExprNode *cgelem_optimize(ExprNode *e, int flags)
{
    CGELEM_CHECK(!el_frontend_mode, CGELEM_IE_front_end_mode);
    int goal = flags & CGELEM_goal_mask;
    do {
        cgelem_changed = 0;
        e = cgelem_optimize_node(e, goal);
    } while (cgelem_changed && (flags & CGELEM_repeat) && e);
    if ((flags & CGELEM_struct_value) && e && cgelem_tybasic(e->eflags) == ty_struct)
        e = cgelem_struct_value(e, flags);
    return e;
}

// ---------------------------------------------------------------------------
// The driver

static bool op_has(unsigned op, uint8_t bits) { return (op_attr1_table[op] & bits) != 0; }
static bool is_conversion(unsigned op) { return op >= op_cvt95 && op <= op_cvt130; }

// Optimizes the operand in the slot with the goal; a needed operand never
// vanishes, since only a discarded value can be dropped.
static void optimize_operand(ExprNode **slot, int goal)
{
    *slot = cgelem_optimize_node(*slot, goal);
    CGELEM_CHECK(*slot || goal == CGELEM_goal_effect, CGELEM_IE_lost_operand);
}

// The left operand of an assignment: a bit-field target (through the
// conversions around it) and the conversions from unsigned 64-bit to
// double are kept as they are, only the lvalue inside them is optimized.
static void optimize_assign_target(ExprNode *e, int goal)
{
    ExprNode *t = e->left;
    while (is_conversion(t->op) && t->left)
        t = t->left;
    if (t->op == op_bit) {
        optimize_operand(&t->left, goal);
        return;
    }
    t = e->left;
    if (t->op == op_ull2d) {
        optimize_operand(&t->left, goal);
    } else if ((t->op == op_d2ld || t->op == op_d2f) && t->left && t->left->op == op_ull2d) {
        optimize_operand(&t->left->left, goal);
    } else {
        optimize_operand(&e->left, goal);
    }
}

// x op 0 is x on floating operands only under the fast floating-point
// setting, and a real operand against an imaginary one is no identity.
static bool zero_identity_applies(ExprNode *l, ExprNode *c)
{
    if (cgelem_is_floating(l->eflags) && !cgelem_fast_float())
        return false;
    return (cgelem_tyattr(l->eflags) ^ cgelem_tyattr(c->eflags)) != (TYA_real | TYA_imaginary);
}

// Reassociating floating operands changes the rounding of the result, so
// it is done only under the fast floating-point setting.
static bool may_reassociate(uint32_t ty)
{
    return !cgelem_is_floating(ty) || cgelem_fast_float();
}

ExprNode *cgelem_replace_by_left(ExprNode *e)
{
    ExprNode *l = e->left;
    cgelem_take_type(l, e);
    e->left = nullptr;
    expr_free_tree(e);
    return l;
}

ExprNode *cgelem_replace_by_right(ExprNode *e)
{
    ExprNode *r = e->right;
    cgelem_take_type(r, e);
    e->right = nullptr;
    expr_free_tree(e);
    return r;
}

ExprNode *cgelem_take_operand(ExprNode *e)
{
    ExprNode *l = e->left;
    e->left = nullptr;
    expr_free_tree(e);
    return l;
}

// The goal of the first operand of ?:, || and &&: a condition, except
// that a discarded value whose other operand is pure needs only the first
// operand's effects. Kept as a value there, the operand would survive as a
// value that nothing uses, and a constant among such survivors would be
// folded with its parent's operator in the parent's type.
static int left_goal(ExprNode *e, int goal)
{
    if (goal == CGELEM_goal_effect && !expr_has_side_effect(e->right))
        return CGELEM_goal_effect;
    return CGELEM_goal_cond;
}

ExprNode *cgelem_optimize_node(ExprNode *e, int goal)
{
restart:
    file_check_interrupt();
    CGELEM_CHECK(e, CGELEM_IE_null_node);
    CGELEM_CHECK(e->count == 0, CGELEM_IE_shared_node);
    CGELEM_CHECK(e->op < OP_COUNT, CGELEM_IE_no_handler);
    if (cgelem_optimising()) {
        if (goal == CGELEM_goal_effect)
            e->nflags |= EN_value_unused;
        else
            e->nflags &= (uint8_t)~EN_value_unused;
    }
    unsigned op = e->op;

    // Leaves.
    if (!op_has(op, OPA1_unary | OPA1_binary)) {
        if (goal == CGELEM_goal_effect && !op_has(op, OPA1_side_effect) &&
            !(e->eflags & mTYvolatile)) {
            expr_free_tree(e);
            return nullptr;
        }
        return e;
    }

    // Unary operators.
    if (op_has(op, OPA1_unary)) {
        CGELEM_CHECK(!e->right || op == op_dtor_list || op == op_unary158 || op == op_unary166,
                     CGELEM_IE_unary_right);
        // A discarded value: only the operand's effects are left, except
        // for a volatile read, which is an effect itself.
        if (goal == CGELEM_goal_effect && !op_has(op, OPA1_side_effect) &&
            !(e->eflags & mTYvolatile) && !e->right) {
            ExprNode *a = e->left;
            e->left = nullptr;
            expr_free_tree(e);
            return cgelem_optimize_node(a, CGELEM_goal_effect);
        }
        optimize_operand(&e->left, (op == op_not || op == op_bool) ? CGELEM_goal_cond : CGELEM_goal_value);
        if (cgelem_is_const(e->left) && !(op == op_near2far && !evalu8_is_zero_const(e->left)))
            return evalu8_fold_node(e, CGELEM_goal_value);
        return OptimizerHandlerTable[op](e, goal);
    }

    // Binary operators.
    int sub = (goal != CGELEM_goal_effect || op_has(op, OPA1_side_effect)) ? 1 : 0;
    int l = sub, r = sub;
    switch (op) {
    case op_comma: {
        optimize_operand(&e->left, CGELEM_goal_effect);
        optimize_operand(&e->right, r);
        ExprNode *a = e->left, *b = e->right;
        if (!a && !b) {
            expr_free_tree(e);
            return nullptr;
        }
        if (!b) {
            e->left = nullptr;
            expr_free_tree(e);
            return a;
        }
        if (!a) {
            if (goal != CGELEM_goal_effect)
                cgelem_take_type(b, e);
            e->right = nullptr;
            expr_free_tree(e);
            return b;
        }
        if (goal == CGELEM_goal_effect)
            cgelem_take_type(e, b);
        return e;
    }
    case op_cond:
        if (goal == CGELEM_goal_effect) {
            ExprNode *colon = e->right;
            if (!expr_has_side_effect(colon->left)) {
                // c ? a : b with a pure: b runs only when c is false.
                e->op = op_oror;
                e->right = colon->right;
                colon->right = nullptr;
                expr_free_tree(colon);
                e->eflags = ty_int;
                goto restart;
            }
            if (!expr_has_side_effect(colon->right)) {
                e->op = op_andand;
                e->right = colon->left;
                colon->left = nullptr;
                expr_free_tree(colon);
                e->eflags = ty_int;
                goto restart;
            }
        }
        l = left_goal(e, goal);
        break;
    case op_oror:
    case op_andand:
        if (sub)
            r = CGELEM_goal_cond;
        if (cgelem_optimising() && cgelem_compare_chain(&e))
            goto restart;
        l = left_goal(e, goal);
        break;
    case op_colon:
    case op_colon2:
        if (goal == CGELEM_goal_effect && !expr_has_side_effect(e)) {
            expr_free_tree(e);
            return nullptr;
        }
        break;
    case op_memcmp:
        if (goal == CGELEM_goal_effect) {
            CGELEM_CHECK(e->left && e->left->op == op_param, CGELEM_IE_memcmp_args);
            e->left->op = op_comma;
        }
        break;
    default:
        break;
    }

    if (op_attr2_table[op] & OPA2_assign)
        optimize_assign_target(e, l);
    else
        optimize_operand(&e->left, l);
    optimize_operand(&e->right, r);

    // An operand left alone replaces e. Only a discarded value loses an
    // operand, and then the survivor is computed for its effects in its
    // own type: e's type would change what it computes (a floating
    // division retyped int, a 64-bit remainder cut to 32 bits).
    if (!e->left) {
        ExprNode *b = e->right;
        if (!b) {
            expr_free_tree(e);
            return nullptr;
        }
        if (goal != CGELEM_goal_effect)
            cgelem_take_type(b, e);
        e->right = nullptr;
        expr_free_tree(e);
        return b;
    }
    if (!e->right) {
        ExprNode *a = e->left;
        if (l != 0 && goal != CGELEM_goal_effect)
            cgelem_take_type(a, e);
        e->left = nullptr;
        expr_free_tree(e);
        return a;
    }

    if (op == op_param && goal == CGELEM_goal_effect)
        e->op = op = op_comma;

    if (cgelem_is_const(e->left) && cgelem_is_const(e->right))
        return evalu8_fold_node(e, CGELEM_goal_value);

    if (cgelem_optimising()) {
        if (op_has(op, OPA1_associative)) {
            ExprNode *a = e->left, *rt = e->right;
            // a op (b op c) becomes (a op b) op c.
            if (rt->op == op && cgelem_is_const(rt->right) &&
                cgelem_tysize(rt->left->eflags) == cgelem_tysize(rt->right->eflags) &&
                may_reassociate(e->eflags) &&
                (!cgelem_is_floating(a->eflags) || a->eflags == rt->eflags)) {
                ExprNode *b = rt->left, *c = rt->right;
                rt->left = a;
                rt->right = b;
                if (op == op_add)
                    rt->eflags = (cgelem_tyattr(b->eflags) & TYA_pointer) ? b->eflags : a->eflags;
                e->left = rt;
                e->right = c;
                goto restart;
            }
            // (a op c1) op c2 becomes a op (c2 op c1).
            if (a->op == op && cgelem_is_const(a->right) && cgelem_is_const(rt) &&
                !cgelem_is_const(a->left) &&
                cgelem_tysize(a->right->eflags) == cgelem_tysize(rt->eflags) &&
                may_reassociate(rt->eflags) && may_reassociate(e->eflags)) {
                ExprNode *x = a->left, *c1 = a->right, *c2 = rt;
                uint32_t inner_ty = a->eflags;
                a->left = c2;
                a->right = c1;
                a->eflags = c2->eflags;
                e->left = x;
                e->right = a;
                if (!cgelem_is_floating(c2->eflags))
                    goto restart;
                ExprNode *folded = evalu8_fold_node(a, CGELEM_goal_value);
                if (cgelem_is_const(folded)) {
                    e->right = folded;
                } else {
                    a->left = x;
                    a->right = c1;
                    a->eflags = inner_ty;
                    e->left = a;
                    e->right = c2;
                }
            }
        }
        // (x, y) op z becomes (x, y op z).
        if (!(op_attr2_table[op] & OPA2_order_fixed) && op != op_param && op != op_colon &&
            op != op_colon2 && e->left->op == op_comma) {
            ExprNode *c = e->left;
            e->left = c->right;
            c->right = e;
            c->eflags = e->eflags;
            c->type = e->type;
            e = c;
            goto restart;
        }
    }

    // The heavier operand goes left.
    if (op_has(op, OPA1_commutative)) {
        if (op_weight_table[e->left->op] < op_weight_table[e->right->op]) {
            ExprNode *t = e->left;
            e->left = e->right;
            e->right = t;
            e->op = op = (uint8_t)cgelem_swap_rel_op(op);
        }
        ExprNode *a = e->left;
        if (op_has(op, OPA1_associative) && a->op == op && cgelem_is_const(a->right) &&
            a->eflags == e->eflags &&
            cgelem_tysize(a->right->eflags) == cgelem_tysize(e->right->eflags) &&
            may_reassociate(e->eflags)) {
            ExprNode *c1 = a->right;
            if (cgelem_is_const(e->right)) {
                // (a op c1) op c2 becomes a op (c1 op c2), folded.
                ExprNode *c2 = e->right;
                e->left = a->left;
                a->left = c1;
                a->right = c2;
                a->eflags = c2->eflags;
                e->right = evalu8_fold_node(a, CGELEM_goal_value);
            } else {
                // (a op c) op b becomes (a op b) op c.
                a->right = e->right;
                e->right = c1;
            }
        }
    }

    // Identities with a constant right operand.
    ExprNode *c = e->right;
    if (cgelem_is_const(c) &&
        !(op >= op_addass && op <= op_ashrass && is_conversion(e->left->op))) {
        if (op_has(op, OPA1_zero_identity) && evalu8_is_zero_const(c) &&
            zero_identity_applies(e->left, c))
            return cgelem_optimize_node(cgelem_replace_by_left(e), goal);
        if (op_has(op, OPA1_zero_absorbs) && evalu8_is_zero_const(c) &&
            !cgelem_is_floating(e->eflags)) {
            // x * 0 becomes (x, 0) and x *= 0 becomes x = 0. The 0 is the
            // value of e, in e's type: a comma hoisted later leaves it alone
            // under the enclosing operator, where its own type (the 0u of
            // (int)(0u * x)) would make a signed comparison unsigned.
            e->op = op = (op_attr2_table[op] & OPA2_assign) ? op_eq : op_comma;
            c->eflags = e->eflags;
        } else if (op_has(op, OPA1_one_identity) && cgelem_is_const_one(c) &&
                   !(cgelem_tyattr(c->eflags) & TYA_imaginary)) {
            return cgelem_optimize_node(cgelem_replace_by_left(e), goal);
        }
    }

    if (goal == CGELEM_goal_effect && (op == op_postinc || op == op_postdec))
        e->op = op = op == op_postinc ? op_addass : op_minass;

    return OptimizerHandlerTable[op](e, goal);
}

// ---------------------------------------------------------------------------
// Helpers shared by the handlers

bool cgelem_is_const_one(ExprNode *e)
{
    if (!cgelem_is_const(e))
        return false;
    unsigned t = cgelem_tybasic(e->eflags);
    switch (t) {
    case 0: case 1: case 2: case 3:
    case 5: case 6: case 7: case 8:
    case 10: case 11: case 12: case 13: case 14: case 15: case 16:
    case 28: case 29: case 30: case 31:
    case 33: case 34: case 35:
        return expr_value_int(e) == 1;
    case ty_float: case ty_ifloat: {
        float f;
        memcpy(&f, e->value, sizeof f);
        return f == 1.0f;
    }
    case ty_double: case ty_double_alias: case ty_idouble: {
        double d;
        memcpy(&d, e->value, sizeof d);
        return d == 1.0;
    }
    case ty_ldouble: case ty_ildouble: {
        long double x = 0;
        memcpy(&x, e->value, 10);
        return x == 1.0L;
    }
    default:
        return false;
    }
}

bool cgelem_is_const_minus_one(ExprNode *e)
{
    if (!cgelem_is_const(e))
        return false;
    unsigned t = cgelem_tybasic(e->eflags);
    switch (t) {
    case 0: case 1: case 2: case 3:
    case 5: case 6: case 7: case 8:
    case 10: case 11: case 12: case 13: case 14: case 15: case 16:
    case 28: case 29: case 30: case 31:
    case 33: case 34: case 35:
        return expr_value_int(e) == -1;
    case ty_float: {
        float f;
        memcpy(&f, e->value, sizeof f);
        return f == -1.0f;
    }
    case ty_double: case ty_double_alias: {
        double d;
        memcpy(&d, e->value, sizeof d);
        return d == -1.0;
    }
    case ty_ldouble: {
        long double x = 0;
        memcpy(&x, e->value, 10);
        return x == -1.0L;
    }
    default:
        return false;
    }
}

unsigned cgelem_swap_rel_op(unsigned op)
{
    CGELEM_CHECK(op < OP_COUNT, CGELEM_IE_swap_rel_op);
    if (op_is_relational(op))
        return rel_swap_table[op - OP_REL_FIRST];
    return op;
}

ExprNode *cgelem_comma_tail(ExprNode *e)
{
    while (e && (e->op == op_comma || e->op == op_dtor_list))
        e = e->right;
    return e;
}

ExprNode *cgelem_hoist_comma(ExprNode *e)
{
    ExprNode *a = e->left;
    if (a->op == op_bit && a->left->op == op_comma) {
        // A bit field whose word is (x, y): (x, bit(y) op v).
        ExprNode *c = a->left;
        a->left = c->right;
        c->right = e;
        cgelem_take_type(c, e);
        c->type = e->type;
        return cgelem_optimize_node(c, CGELEM_goal_value);
    }
    if (a->op == op_bit && (op_attr2_table[a->left->op] & OPA2_assign)) {
        // A bit field whose word is assigned: (word = v, bit(word) op w).
        ExprNode *asg = a->left;
        a->left = expr_copy_tree(asg->left);
        ExprNode *c = expr_make_binary_be(op_comma, e->eflags, asg, e);
        c->type = e->type;
        return cgelem_optimize_node(c, CGELEM_goal_value);
    }
    if (a->op == op_comma) {
        // (x, y) op v: the comma node becomes y op v and e the comma.
        ExprNode *inner = a;
        ExprNode *x = a->left, *y = a->right;
        inner->op = e->op;
        inner->eflags = e->eflags;
        inner->type = e->type;
        inner->nflags = e->nflags;
        inner->left = y;
        inner->right = e->right;
        inner->bit_sym = e->bit_sym;
        e->op = op_comma;
        e->left = x;
        e->right = inner;
        return cgelem_optimize_node(e, CGELEM_goal_value);
    }
    if (op_attr2_table[a->op] & OPA2_assign) {
        // (t = v) op w: (t = v, t op w).
        e->left = expr_copy_tree(a->left);
        ExprNode *c = expr_make_binary_be(op_comma, e->eflags, a, e);
        c->type = e->type;
        return cgelem_optimize_node(c, CGELEM_goal_value);
    }
    return e;
}

void cgelem_assign_to_temp(ExprNode **b, ExprNode **a)
{
    ExprNode *x = *b;
    ExprNode *tmp = expr_make_temp_var_be(x->eflags);
    ExprNode *store = expr_make_binary_be(op_eq, x->eflags, tmp, x);
    store->type = x->type;
    *b = store;
    expr_free_tree(*a);
    *a = expr_copy_tree(tmp);
}

void cgelem_strip_operand(ExprNode **slot)
{
    ExprNode *e = *slot;
    ExprNode *a = e->left;
    e->left = nullptr;
    expr_free_tree(e);
    *slot = cgelem_optimize_node(a, CGELEM_goal_value);
}

ExprNode *cgelem_no_handler(ExprNode *, int) { cgelem_assert(CGELEM_IE_no_handler); }
ExprNode *cgelem_no_change(ExprNode *e, int) { return e; }
