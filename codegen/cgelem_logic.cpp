// The expression optimizer's handlers of truth values: !, to-bool, ?:, the
// comma, || and &&. They negate comparisons instead of inverting a truth
// value, drop conversions that keep zero and nonzero apart, decide
// conditionals and logical operators with constant operands, turn ?: with
// constant branches into masks, truth values and absolute values, and push
// assignments into the tests that read them.
#include "codegen/cgelem_internal.h"

#include <vector>

#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "repr/el.h"
#include "repr/evalu8.h"

namespace {

// Internal errors of the logical handlers.
enum : int {
    CGELEM_IE_not_integer_form = 90,   // the integer form of a negated comparison is not a comparison
    CGELEM_IE_one_bit_size = 91,       // a one-bit value of a size without a narrowing
    CGELEM_IE_void_needed = 92,        // a void operand left as the value of a logical operator
};

bool truth_preserving(const ExprNode *e) { return op_attr3_table[e->op] & 1; }
bool truth_valued(const ExprNode *e) { return op_attr2_table[e->op] & OPA2_truth; }
bool is_void(const ExprNode *e) { return cgelem_tybasic(e->eflags) == ty_void; }
bool is_address_const(const ExprNode *e)
{
    return e->op == op_const || e->op == op_relconst || e->op == op_string;
}
bool pure(ExprNode *e) { return !expr_has_side_effect(e); }

// The operand of e replaces e, typed like e.
ExprNode *replace_by(ExprNode *e, ExprNode **slot)
{
    ExprNode *x = *slot;
    *slot = nullptr;
    x->eflags = e->eflags;
    expr_free_tree(e);
    return x;
}

// The unary node in the slot is replaced by its operand (which keeps its
// own type).
void drop_unary(ExprNode **slot)
{
    ExprNode *u = *slot;
    *slot = u->left;
    u->left = nullptr;
    expr_free_tree(u);
}

uint64_t const_bits(const ExprNode *c)
{
    uint64_t v = (uint64_t)expr_value_int(c);
    int sz = cgelem_tysize(c->eflags);
    return sz > 0 && sz < 8 ? v & ((1ull << (sz * 8)) - 1) : v;
}

// The exponent of a constant power of two, or -1.
int power_of_two(const ExprNode *c)
{
    if (!cgelem_is_const(c) || !cgelem_is_integral(c->eflags))
        return -1;
    uint64_t v = const_bits(c);
    return v && !(v & (v - 1)) ? __builtin_ctzll(v) : -1;
}

bool is_const_value(const ExprNode *c, int64_t v)
{
    return cgelem_is_const(c) && !cgelem_is_floating(c->eflags) && expr_value_int(c) == v;
}

// A one-bit value x & 1 in e's operand, narrowed to e's type: the
// narrowing depends only on the size of the & node.
ExprNode *narrow_one_bit(ExprNode *e)
{
    uint32_t t = e->eflags;
    switch (cgelem_tysize(e->left->eflags)) {
    case 1:
        return cgelem_optimize_node(replace_by(e, &e->left), CGELEM_goal_value);
    case 2:
        e->op = op_s2c;
        break;
    case 4:
        e->op = op_l2s;
        e->eflags = ty_ushort;
        e = expr_make_unary_be(op_s2c, t, e);
        break;
    case 8:
        e->op = op_ll2l;
        e->eflags = ty_ulong;
        e = expr_make_unary_be(op_s2c, t, expr_make_unary_be(op_l2s, ty_ushort, e));
        break;
    default:
        cgelem_assert(CGELEM_IE_one_bit_size);
    }
    return cgelem_optimize_node(e, CGELEM_goal_value);
}

// Of a ?: that only runs for its effects, a logical operator whose
// constant operand leaves nothing to compute: what is left of the operand
// a that is evaluated before it.
ExprNode *only_effects_of(ExprNode *e, int goal, ExprNode **a_slot)
{
    CGELEM_CHECK(goal == CGELEM_goal_effect, CGELEM_IE_void_needed);
    ExprNode *a = *a_slot;
    *a_slot = nullptr;
    expr_free_tree(e);
    if (!expr_has_side_effect(a)) {
        expr_free_tree(a);
        return nullptr;
    }
    return cgelem_optimize_node(a, CGELEM_goal_effect);
}

}  // namespace

ExprNode *cgelem_not(ExprNode *e, int goal)
{
    ExprNode *a = e->left;
    switch (a->op) {
    case op_l2d: case op_s2d: case op_us2d: case op_ul2d: case op_f2d: case op_s2l: case op_us2l:
    case op_uc2s: case op_sc2s: case op_ul2ll: case op_l2ll: case op_handle2far: case op_cvt123:
    case op_near2far:
        // These keep zero and nonzero apart: !(T)x is !x.
        a->op = op_not;
        return cgelem_optimize_node(replace_by(e, &e->left), goal);
    case op_comma: {
        // !(x, y) becomes (x, !y).
        ExprNode *x = a->left, *y = a->right;
        a->op = op_not;
        a->eflags = e->eflags;
        a->left = y;
        a->right = nullptr;
        e->op = op_comma;
        e->left = x;
        e->right = a;
        return cgelem_optimize_node(e, goal);
    }
    case op_not:
    case op_bool:
        a->op = a->op == op_not ? op_bool : op_not;
        return cgelem_optimize_node(replace_by(e, &e->left), goal);
    default:
        break;
    }
    if (op_is_relational(a->op)) {
        unsigned op = rel_negate_table[a->op - OP_REL_FIRST];
        if (!cgelem_is_floating(a->left->eflags)) {
            op = rel_integer_table[op - OP_REL_FIRST];
            CGELEM_CHECK(op_is_relational(op), CGELEM_IE_not_integer_form);
        }
        a->op = (uint8_t)op;
        return cgelem_optimize_node(replace_by(e, &e->left), goal);
    }
    if (cgelem_tybasic(a->eflags) == ty_bool && cgelem_tysize(e->eflags) == 1) {
        // A bool is 0 or 1: !b is b ^ 1.
        e->op = op_xor;
        e->right = expr_make_const_be(a->eflags, 1);
        return cgelem_optimize_node(e, goal);
    }
    return e;
}

ExprNode *cgelem_to_bool(ExprNode *e, int)
{
    ExprNode *a = e->left;
    if (truth_valued(a) || (cgelem_tybasic(a->eflags) == ty_bool && cgelem_tysize(e->eflags) == 1))
        return replace_by(e, &e->left);
    if (!cgelem_optimising())
        return e;

    ExprNode *tail = cgelem_comma_tail(a);
    if (tail->op == op_const || tail->op == op_relconst) {
        // The truth value is known: only a's effects are left.
        ExprNode *c = expr_make_const_be(e->eflags, evalu8_const_is_true(tail) ? 1 : 0);
        e->op = op_comma;
        e->right = c;
        return cgelem_optimize_node(e, CGELEM_goal_value);
    }
    if (a->op == op_and && is_const_value(a->right, 1))
        return narrow_one_bit(e);
    if (a->op == op_mod && is_const_value(a->right, 2)) {
        // x % 2 is nonzero exactly when x & 1 is.
        a->op = op_and;
        expr_set_value_int(a->right, 1);
        return narrow_one_bit(e);
    }
    int ws = cgelem_word_size();
    if ((ws == 4 || ws == 8) && a->op == op_and && a->left->op == op_shl && is_const_value(a->left->left, 1) &&
        cgelem_tysize(a->eflags) <= ws) {
        // (1 << n) & x tests bit n of x.
        ExprNode *shift = a->left;
        ExprNode *x = a->right, *n = shift->right;
        expr_free_tree(shift->left);
        shift->op = op_btst;
        shift->left = x;
        shift->right = n;
        shift->eflags = e->eflags;
        a->left = nullptr;
        a->right = nullptr;
        expr_free_tree(a);
        e->left = nullptr;
        expr_free_tree(e);
        return cgelem_optimize_node(shift, CGELEM_goal_value);
    }
    int n = a->op == op_and ? power_of_two(a->right) : -1;
    if (n > 0) {
        // x & 2^n is nonzero exactly when (x >> n) & 1 is.
        a->left = expr_make_binary_be(op_shr, a->left->eflags, a->left, expr_make_const_be(ty_int, n));
        expr_set_value_int(a->right, 1);
        return narrow_one_bit(e);
    }
    return e;
}

ExprNode *cgelem_cond(ExprNode *e, int)
{
    for (;;) {
        ExprNode *c = e->left, *k = e->right;
        if (c->op == op_const || c->op == op_relconst || c->op == op_string) {
            bool first = c->op != op_const || evalu8_const_is_true(c);
            return replace_by(e, first ? &k->left : &k->right);
        }
        if (c->op == op_comma) {
            // (x, y) ? p : q becomes (x, y ? p : q).
            e->left = c->right;
            c->right = e;
            c->eflags = e->eflags;
            c->type = e->type;
            return cgelem_optimize_node(c, CGELEM_goal_value);
        }
        if (c->op == op_not) {
            ExprNode *p = k->left;
            k->left = k->right;
            k->right = p;
            drop_unary(&e->left);
            continue;
        }
        if (truth_preserving(c) && op_is_unary(c->op)) {
            drop_unary(&e->left);
            continue;
        }
        break;
    }
    if (!cgelem_optimising())
        return e;

    uint32_t t = e->eflags;
    ExprNode *c = e->left, *k = e->right, *p = k->left, *q = k->right;
    if (cgelem_is_integral(t) && cgelem_is_const(p) && cgelem_is_const(q)) {
        int64_t vp = expr_value_int(p), vq = expr_value_int(q);
        int m = c->op == op_and ? power_of_two(c->right) : -1;
        // The mask's operand is retyped to the result type, so it must
        // have that size already.
        if (m >= 0 && cgelem_tysize(t) == cgelem_tysize(p->eflags) &&
            cgelem_tysize(c->left->eflags) == cgelem_tysize(t)) {
            int64_t mv = expr_value_int(c->right);
            if ((vp == mv && vq == 0) || (vp == 0 && vq == mv)) {
                // (x & m) ? m : 0 is x & m; (x & m) ? 0 : m is (x & m) ^ m.
                c->eflags = t;
                c->left->eflags = t;
                c->right->eflags = t;
                e->left = nullptr;
                ExprNode *r = c;
                if (vp == 0)
                    r = expr_make_binary_be(op_xor, t, c, expr_make_const_be(t, mv));
                expr_free_tree(e);
                return cgelem_optimize_node(r, CGELEM_goal_value);
            }
        } else if (op_is_relational(c->op)) {
            if (cgelem_tysize(t) <= cgelem_int_size() && ((vp == 1 && vq == 0) || (vp == 0 && vq == 1))) {
                // c ? 1 : 0 is c; c ? 0 : 1 is !c.
                ExprNode *r = replace_by(e, &e->left);
                if (vp == 0)
                    r = expr_make_unary_be(op_not, t, r);
                return cgelem_optimize_node(r, CGELEM_goal_value);
            }
        } else if ((cgelem_tyattr(c->eflags) & TYA_far_ptr) && cgelem_tysize(t) == cgelem_int_size()) {
            if ((vp == 1 && vq == 0) || (vp == 0 && vq == 1)) {
                e->op = vp ? op_bool : op_not;
                e->right = nullptr;
                expr_free_tree(k);
                return e;
            }
        } else if (cgelem_is_integral(c->eflags)) {
            // c becomes c >= 1 in c's unsigned type: nonzero.
            e->left = expr_make_binary_be(op_ge, ty_int, c, expr_make_const_be(cgelem_to_unsigned(c->eflags), 1));
            c = e->left;
        }
    }

    // Absolute values: x < 0 ? -x : x and x >= 0 ? x : -x. Floating values
    // are left alone, since the sign of a zero would change.
    if (cgelem_tysize(t) >= cgelem_int_size() && !cgelem_is_floating(t) && op_is_relational(c->op) &&
        evalu8_is_zero_const(c->right) && c->right->op == op_const) {
        ExprNode *x = c->left;
        bool signed_operands = !cgelem_is_unsigned_or_ptr(x->eflags) && !cgelem_is_unsigned_or_ptr(c->right->eflags);
        bool negative_first = c->op == op_lt || c->op == op_le;
        bool positive_first = c->op == op_ge || c->op == op_gt;
        ExprNode *neg = negative_first ? p : q, *plain = negative_first ? q : p;
        if (signed_operands && (negative_first || positive_first) && neg->op == op_neg && pure(plain) &&
            expr_trees_equal(plain, x) && expr_trees_equal(plain, neg->left)) {
            ExprNode **slot = negative_first ? &k->right : &k->left;
            ExprNode *v = *slot;
            *slot = nullptr;
            expr_free_tree(e);
            return expr_make_unary_be(op_abs, t, v);
        }
    }
    return e;
}

ExprNode *cgelem_comma(ExprNode *e, int)
{
    int n = 0;
    ExprNode *result = e;
    for (;;) {
        ExprNode *a = e->left, *b = e->right;
        if (op_is_leaf(a->op) && !(op_attr1_table[a->op] & OPA1_side_effect) && !(a->eflags & mTYvolatile)) {
            result = replace_by(e, &e->right);
            break;
        }
        if (!expr_has_side_effect(a) && a->op != op_cond && a->op != op_comma && a->op != op_oror &&
            a->op != op_andand) {
            if (op_is_unary(a->op)) {
                drop_unary(&e->left);
            } else {
                a->op = op_comma;
                a->eflags = a->right->eflags;
                a->type = a->right->type;
            }
            n++;
            continue;
        }
        if (!cgelem_optimising())
            break;
        if (a->op == op_comma) {
            // ((x, y), b) becomes (x, (y, b)).
            ExprNode *x = a->left;
            a->left = a->right;
            a->right = b;
            a->eflags = e->eflags;
            a->type = e->type;
            e->left = x;
            e->right = cgelem_comma(a, CGELEM_goal_value);
            continue;
        }
        bool assignment = a->op == op_eq || (a->op >= op_addass && a->op <= op_ashrass);
        ExprNode *target = assignment ? a->left : nullptr;
        if (!target || (target->op != op_var && target->op != op_ind) || expr_has_side_effect(target))
            break;
        if (expr_trees_equal(b, target)) {
            // (x = v), x is x = v.
            result = replace_by(e, &e->left);
            break;
        }
        if (op_is_relational(b->op) && op_is_leaf(b->right->op) && expr_trees_equal(b->left, target)) {
            // (x = v), x < 5 becomes x, ((x = v) < 5).
            a->eflags = b->left->eflags;
            e->left = b->left;
            b->left = a;
            n++;
            continue;
        }
        if ((b->op == op_andand || b->op == op_oror || b->op == op_cond) && expr_trees_equal(b->left, target)) {
            a->eflags = b->left->eflags;
            e->left = b->left;
            b->left = a;
            n++;
            result = replace_by(e, &e->right);
            break;
        }
        ExprNode *r = b;
        while (r->op == op_comma)
            r = r->left;
        if (a->op == op_eq) {
            if ((r->op == op_eq || (r->op >= op_addass && r->op <= op_ashrass)) && expr_trees_equal(r->right, target) &&
                expr_op_attr_test(r)) {
                // (x = v), (y += x) becomes x, (y += (x = v)).
                e->left = r->right;
                a->eflags = r->right->eflags;
                r->right = a;
                n++;
                continue;
            }
            break;
        }
        if (r->op >= op_addass && r->op <= op_ashrass && expr_trees_equal(r->left, target)) {
            // (x op1= v), (x op2= w) becomes 0, (x = (x op1 v) op2 w); only
            // when w cannot see or change x between the two.
            ExprNode *w = r->right;
            bool w_clean = !expr_has_side_effect(w);
            std::vector<ExprNode *> pending{w};
            while (w_clean && !pending.empty()) {
                ExprNode *x = pending.back();
                pending.pop_back();
                if (x->op == op_ind || ((x->op == op_var || x->op == op_relconst) && target->op == op_var &&
                                        x->sym == target->sym))
                    w_clean = false;
                if (op_is_binary(x->op))
                    pending.push_back(x->right);
                if (op_is_binary(x->op) || op_is_unary(x->op))
                    pending.push_back(x->left);
            }
            if (!w_clean)
                break;
            e->left = expr_make_const_be(ty_int, 0);
            a->op = (uint8_t)(a->op - (op_eq - op_none));
            r->right = expr_make_binary_be(r->op - (op_eq - op_none), r->eflags, a, w);
            r->op = op_eq;
            n++;
            continue;
        }
        break;
    }
    if (n)
        cgelem_changed = 1;
    return result;
}

ExprNode *cgelem_rotate_logical(ExprNode *e)
{
    // (x op y) op b becomes x op (y op b).
    ExprNode *inner = e->left;
    ExprNode *x = inner->left;
    inner->left = inner->right;
    inner->right = e->right;
    inner->eflags = e->eflags;
    e->left = x;
    e->right = inner;
    return cgelem_optimize_node(e, CGELEM_goal_value);
}

ExprNode *cgelem_oror(ExprNode *e, int goal)
{
    while (truth_preserving(e->left) && op_is_unary(e->left->op))
        drop_unary(&e->left);
    while (truth_preserving(e->right) && op_is_unary(e->right->op))
        drop_unary(&e->right);
    ExprNode *l, *r;
    if (cgelem_optimising()) {
        if (e->left->op == op_bool)
            drop_unary(&e->left);
        if (e->left->op == op_oror)
            return cgelem_rotate_logical(e);
        r = cgelem_comma_tail(e->right);
        l = cgelem_comma_tail(e->left);
    } else {
        r = e->right;
        l = e->left;
    }
    ExprNode *b = e->right;
    if (r == b && is_address_const(r)) {
        bool t = r->op != op_const || evalu8_const_is_true(r);
        expr_free_tree(b);
        if (t) {
            // a || 1 is (a, 1).
            e->op = op_comma;
            e->right = expr_make_const_be(e->eflags, 1);
        } else {
            // a || 0 is to-bool a.
            e->op = op_bool;
            e->right = nullptr;
        }
        return cgelem_optimize_node(e, CGELEM_goal_value);
    }
    if (is_address_const(l)) {
        bool t = l->op != op_const || evalu8_const_is_true(l);
        if (t && is_void(b))
            return only_effects_of(e, goal, &e->left);
        e->op = op_comma;
        if (t) {
            expr_free_tree(b);
            e->right = expr_make_const_be(e->eflags, 1);
        } else if (!is_void(b)) {
            e->right = expr_make_unary_be(op_bool, e->eflags, b);
        }
        return cgelem_optimize_node(e, CGELEM_goal_value);
    }
    if (!cgelem_optimising())
        return e;
    int lsz = cgelem_tysize(l->eflags);
    if (b->op == op_var && !truth_valued(l) && cgelem_tysize(b->eflags) == lsz && lsz <= cgelem_int_size() &&
        !cgelem_is_floating(b->eflags) && !cgelem_is_floating(l->eflags) && !(b->eflags & mTYvolatile)) {
        // a || v is to-bool (a | v).
        uint32_t t = e->eflags;
        e->op = op_or;
        e->eflags = l->eflags;
        return cgelem_optimize_node(expr_make_unary_be(op_bool, t, e), CGELEM_goal_value);
    }
    if (l->op == op_and && b->op == op_and && cgelem_tysize(l->eflags) == cgelem_tysize(b->eflags) &&
        expr_trees_equal(l->left, b->left) && pure(l->left) && pure(b->right)) {
        // (x & m1) || (x & m2) is to-bool (x & (m1 | m2)).
        ExprNode *m1 = l->right, *m2 = b->right;
        expr_free_tree(b->left);
        b->op = op_or;
        b->eflags = m1->eflags;
        b->left = m1;
        b->right = m2;
        l->right = b;
        e->op = op_bool;
        e->right = nullptr;
        return cgelem_optimize_node(e, CGELEM_goal_value);
    }
    return e;
}

ExprNode *cgelem_andand(ExprNode *e, int goal)
{
    while (truth_preserving(e->left) && op_is_unary(e->left->op))
        drop_unary(&e->left);
    while (truth_preserving(e->right) && op_is_unary(e->right->op))
        drop_unary(&e->right);
    ExprNode *l, *r;
    if (cgelem_optimising()) {
        ExprNode *a = e->left, *b = e->right;
        if ((a->op == op_ge || a->op == op_gt) && (b->op == op_lt || b->op == op_le) && cgelem_is_const(a->right) &&
            cgelem_is_const(b->right) && cgelem_tybasic(a->right->eflags) == cgelem_tybasic(b->right->eflags) &&
            pure(a->left) && expr_trees_equal(a->left, b->left) && cgelem_is_integral(a->left->eflags) &&
            cgelem_tysize(a->left->eflags) == cgelem_word_size()) {
            // x >= lo && x < hi is (x - lo) < (hi - lo), unsigned.
            int64_t low = expr_value_int(a->right) + (a->op == op_gt ? 1 : 0);
            int64_t hi = expr_value_int(b->right);
            if (low >= 0 && hi >= low) {
                ExprNode *range = expr_make_const_be(cgelem_to_unsigned(b->right->eflags), hi - low);
                unsigned op = b->op;
                expr_free_tree(b);
                a->op = op_sub;
                a->eflags = a->left->eflags;
                expr_set_value_int(a->right, low);
                e->op = (uint8_t)op;
                e->right = range;
                return cgelem_optimize_node(e, CGELEM_goal_value);
            }
        }
        if (a->op == op_not && (a->left->op == op_shr || a->left->op == op_ashr) && cgelem_is_const(a->left->right) &&
            expr_value_int(a->left->right) >= 0 && expr_value_int(a->left->right) < cgelem_int_size() * 8) {
            // !(x >> k) is !(x & (~0 << k)).
            ExprNode *s = a->left;
            int k = (int)expr_value_int(s->right);
            s->op = op_and;
            expr_free_tree(s->right);
            s->right = expr_make_const_be(s->eflags, (int64_t)(~0ull << k));
            return cgelem_optimize_node(e, CGELEM_goal_value);
        }
        if (a->op == op_bool)
            drop_unary(&e->left);
        if (e->left->op == op_andand)
            return cgelem_rotate_logical(e);
        r = cgelem_comma_tail(e->right);
        l = cgelem_comma_tail(e->left);
        while (l->op == op_eq)
            l = cgelem_comma_tail(l->right);
    } else {
        r = e->right;
        l = e->left;
    }
    ExprNode *b = e->right;
    if (r == b && is_address_const(r)) {
        bool t = r->op != op_const || evalu8_const_is_true(r);
        if (t) {
            // a && 1 is to-bool a.
            expr_free_tree(b);
            e->op = op_bool;
            e->right = nullptr;
        } else {
            // a && 0 is (a, 0), the 0 an int like the && (the constant
            // found may be wider: a long long 0 widened again later was
            // loaded as a pair into one register).
            expr_free_tree(b);
            e->op = op_comma;
            e->right = expr_make_const_be(e->eflags, 0);
        }
        return cgelem_optimize_node(e, CGELEM_goal_value);
    }
    if (is_address_const(l)) {
        bool t = l->op != op_const || evalu8_const_is_true(l);
        if (!t && is_void(b))
            return only_effects_of(e, goal, &e->left);
        e->op = op_comma;
        if (t) {
            if (!is_void(b))
                e->right = expr_make_unary_be(op_bool, e->eflags, b);
        } else {
            expr_free_tree(b);
            e->right = expr_make_const_be(e->eflags, 0);
        }
        return cgelem_optimize_node(e, CGELEM_goal_value);
    }
    return e;
}
