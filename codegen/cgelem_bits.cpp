// The optimizer's handlers of the bitwise operators and the shifts: masks
// that keep every bit are dropped, masked and widened operands are narrowed,
// and rotations, byte-order loads, bit tests and reads of the high half of
// a wide variable are recognised.
#include "codegen/cgelem_internal.h"

#include <cstring>

#include "foundation/util.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "repr/el.h"
#include "repr/evalu8.h"

static bool is_right_shift(const ExprNode *e) { return e->op == op_shr || e->op == op_ashr; }
// A right shift by the constant count n.
static bool right_shift_by(ExprNode *e, uint64_t n)
{
    return is_right_shift(e) && cgelem_is_const(e->right) && (uint64_t)expr_const_int_value(e->right) == n;
}

static uint64_t const_value(ExprNode *c) { return (uint64_t)expr_const_int_value(c); }

// All bits of the low `size` bytes.
static uint64_t all_ones(int size)
{
    return size >= 8 ? ~(uint64_t)0 : (((uint64_t)1 << (size * 8)) - 1);
}

static void set_value(ExprNode *c, uint64_t v)
{
    memset(c->value, 0, sizeof c->value);
    expr_set_value_int(c, (int64_t)v);
}

// e's mask keeps every bit: & gives the left operand, | the constant (when
// dropping the left operand loses no effect) and ^ the complement.
static ExprNode *apply_all_ones(ExprNode *e)
{
    switch (e->op) {
    case op_and:
        return cgelem_replace_by_left(e);
    case op_or:
        if (expr_has_side_effect(e->left))
            return e;
        return cgelem_replace_by_right(e);
    case op_xor:
        expr_free_tree(e->right);
        e->right = nullptr;
        e->op = op_com;
        return e;
    default:
        cgelem_assert(CGELEM_IE_all_ones_op);
    }
}

// (wide)x op c becomes (wide)(x op (narrow)c).
static ExprNode *narrow_through_widening(ExprNode *e)
{
    ExprNode *a = e->left;
    ExprNode *x = a->left;
    ExprNode *top = expr_make_unary_be(a->op, e->eflags, e);
    e->eflags = x->eflags;
    e->left = cgelem_take_operand(a);
    e->right = expr_make_unary_be(op_s2c, x->eflags, e->right);
    return cgelem_optimize_node(top, CGELEM_goal_value);
}

// A right shift by a constant count whose shifted operand is `size` bytes:
// with that operand unsigned the shift is logical.
static bool make_logical_shift(ExprNode *a, int size)
{
    if (!is_right_shift(a) || cgelem_tysize(a->left->eflags) != size)
        return false;
    a->left->eflags = cgelem_to_unsigned(a->left->eflags);
    a->op = op_shr;
    return true;
}

// The widening conversions and the values below which their operand's
// significant bits hold the whole mask.
static bool widening_covers(unsigned op, uint64_t v)
{
    switch (op) {
    case op_s2l: return v < 0x8000;
    case op_us2l: return v < 0x10000;
    case op_sc2s: return v < 0x80;
    case op_uc2s: return v < 0x100;
    case op_l2ll: return v < 0x80000000u;
    case op_ul2ll: return v < ((uint64_t)1 << 32);
    default: return false;
    }
}

static unsigned unsigned_widening(unsigned op)
{
    switch (op) {
    case op_s2l: return op_us2l;
    case op_sc2s: return op_uc2s;
    case op_l2ll: return op_ul2ll;
    default: return op;
    }
}

// x & (1 << n) in a condition: a test of bit n, of an array in memory when
// the index arithmetic of one is recognised. Null when no rewrite applies.
static ExprNode *bit_test(ExprNode *e, int goal, int sz)
{
    int lg = sz == 4 ? 2 : 3;
    ExprNode *m, *s;
    bool m_left = e->left->op == op_ind;
    if (m_left) {
        m = e->left;
        s = e->right;
    } else {
        m = e->right;
        s = e->left;
    }
    if (s->op != op_shl || !cgelem_is_const_one(s->left))
        return nullptr;
    ExprNode *n = s->right;
    ExprNode *n1 = n->op == op_ll2l ? n->left : n;

    // *(((i >> (lg + 3)) << lg) + base) & (1 << (i & (8 sz - 1))).
    if (n1->op == op_and && cgelem_is_const(n1->right) && const_value(n1->right) == (uint64_t)(sz * 8 - 1) &&
        m->op == op_ind && m->left->op == op_add) {
        ExprNode *i = n1->left;
        ExprNode *p = m->left->left, *q = m->left->right;
        if (p->op == op_shl && cgelem_is_const(p->right) && const_value(p->right) == (uint64_t)lg) {
            ExprNode *j = p->left;
            if (j->op == op_ul2ll)
                j = j->left;
            if (is_right_shift(j) && cgelem_is_const(j->right) && const_value(j->right) == (uint64_t)(lg + 3) &&
                expr_trees_equal(j->left, i) && !expr_has_side_effect(i)) {
                n1->left = nullptr;
                m->left->right = nullptr;
                expr_free_tree(e->left);
                expr_free_tree(e->right);
                e->op = op_bt;
                e->left = q;
                e->right = i;
                return cgelem_optimize_node(e, goal);
            }
        }
    }
    // Bit n of x.
    s->right = nullptr;
    expr_free_tree(s);
    e->op = op_btst;
    e->eflags = ty_ulong;
    e->left = m;
    e->right = n;
    return cgelem_optimize_node(e, goal);
}

ExprNode *cgelem_bitwise(ExprNode *e, int goal)
{
    ExprNode *a = e->left, *b = e->right;
    bool opt = cgelem_optimising();
    int sz = cgelem_tysize(b->eflags);
    if (cgelem_is_const(b)) {
        uint64_t raw = (uint64_t)expr_value_int(b);
        switch (sz) {
        case 1:
            if (opt && (raw & 0xFF) == 0xFF)
                return apply_all_ones(e);
            break;
        case 2: {
            uint64_t v = raw & 0xFFFF;
            if (v == 0xFFFF)
                return apply_all_ones(e);
            if (opt && v == 0xFF && e->op == op_and && right_shift_by(a, 8) && make_logical_shift(a, 2))
                return apply_all_ones(e);
            if (opt && a->op == op_sc2s && e->op == op_and && v == 0xFF) {
                a->op = op_uc2s;
                return cgelem_optimize_node(cgelem_replace_by_left(e), CGELEM_goal_value);
            }
            if (cgelem_tysize(a->eflags) == 2 &&
                ((a->op == op_uc2s && (e->op == op_and || ((int16_t)v >= 0 && (int16_t)v <= 255))) ||
                 (a->op == op_sc2s && v == (uint64_t)(uint16_t)(int16_t)(int8_t)(v & 0xFF))))
                return narrow_through_widening(e);
            break;
        }
        case 4: {
            if (!opt)
                break;
            uint64_t v = raw & 0xFFFFFFFFu;
            if (v == 0xFFFFFFFFu)
                return apply_all_ones(e);
            if (v == 0xFFFF && e->op == op_and && right_shift_by(a, 16) && make_logical_shift(a, 4))
                return apply_all_ones(e);
            if (cgelem_int_size() < 4 && e->op == op_and && v <= 0xFFFF) {
                // A 16-bit unsigned operation widened back.
                uint32_t ety = e->eflags;
                e->left = expr_make_unary_be(op_l2s, ty_ushort, a);
                e->right = expr_make_unary_be(op_l2s, ty_ushort, b);
                e->eflags = ty_ushort;
                return cgelem_optimize_node(expr_make_unary_be(op_us2l, ety, e), CGELEM_goal_value);
            }
            if (v == 0xFF && cgelem_int_size() == 4 && e->op == op_and &&
                (a->op == op_sc2s || a->op == op_uc2s)) {
                a->op = op_uc2s;
                return cgelem_optimize_node(cgelem_replace_by_left(e), CGELEM_goal_value);
            }
            break;
        }
        case 8:
            if (opt && raw == ~(uint64_t)0)
                return apply_all_ones(e);
            break;
        default:
            break;
        }
    }

    if (opt && cgelem_is_const(b) && sz < 16) {
        uint64_t v = const_value(b);
        // (x & c1) | v, where c1 | v keeps every bit: x | v.
        if (e->op == op_or && a->op == op_and && cgelem_is_const(a->right)) {
            if (sz != 1 && sz != 2 && sz != 4 && sz != 8)
                cgelem_assert(CGELEM_IE_mask_merge_size);
            uint64_t c = const_value(a->right) | v;
            if ((c & all_ones(sz)) == all_ones(sz)) {
                set_value(a->right, c);
                e->left = cgelem_bitwise(a, CGELEM_goal_value);
                return cgelem_optimize_node(e, CGELEM_goal_value);
            }
        }
        // (wide)x op v with v inside x's bits: (wide)(x op v).
        if (widening_covers(a->op, v)) {
            if (e->op == op_and)
                a->op = (uint8_t)unsigned_widening(a->op);
            ExprNode *x = a->left;
            a->left = e;
            a->eflags = e->eflags;
            e->left = x;
            e->eflags = x->eflags;
            b->eflags = x->eflags;
            return cgelem_optimize_node(a, CGELEM_goal_value);
        }
        // ((x & c1) & y) & c2 becomes (x & y) & (c1 & c2).
        if (e->op == op_and && a->op == op_and && a->left->op == op_and && cgelem_is_const(a->left->right)) {
            ExprNode *inner = a->left;
            set_value(b, v & const_value(inner->right));
            a->left = cgelem_take_operand(inner);
            return cgelem_optimize_node(e, CGELEM_goal_value);
        }
        // (x >> n) & 1 is bit n of x.
        int w = cgelem_word_size();
        if ((w == 4 || w == 8) && e->op == op_and && v == 1 && is_right_shift(a) && w >= sz) {
            a->op = op_btst;
            return cgelem_optimize_node(cgelem_replace_by_left(e), CGELEM_goal_value);
        }
    }

    int w = cgelem_word_size();
    if (opt && (goal & CGELEM_goal_cond) && (w == 4 || w == 8) && e->op == op_and && (sz == 4 || sz == 8)) {
        if (ExprNode *r = bit_test(e, goal, sz))
            return r;
    }
    return e;
}

bool cgelem_collect_leaves(ExprNode **array, int *count, int max, unsigned op, ExprNode *e)
{
    if (e->op == op)
        return cgelem_collect_leaves(array, count, max, op, e->left) &&
               cgelem_collect_leaves(array, count, max, op, e->right);
    if (*count >= max)
        return false;
    array[(*count)++] = e;
    return true;
}

// (x op1 n) | (y op2 (W - n)), x and y the same value of W bits and the
// right shift's operand unsigned: a rotation.
static bool is_rotation(ExprNode *a, ExprNode *b, unsigned op1, unsigned op2, int bits)
{
    if (a->op != op1 || b->op != op2)
        return false;
    ExprNode *x = a->left, *y = b->left;
    ExprNode *shr = op1 == op_shr ? a : b;
    if (!cgelem_is_unsigned_or_ptr(shr->left->eflags) || cgelem_tysize(x->eflags) * 8 != bits)
        return false;
    ExprNode *d = b->right;
    if (d->op != op_sub || !cgelem_is_const(d->left) || const_value(d->left) != (uint64_t)bits)
        return false;
    return expr_trees_equal_unsigned(x, y) && expr_trees_equal_unsigned(a->right, d->right);
}

// p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24 over bytes: one 32-bit load,
// byte-swapped when the bytes come most significant first. Null when the
// tree is no such load.
static ExprNode *byte_order_load(ExprNode *e)
{
    ExprNode *leaves[4];
    int count = 0;
    if (!cgelem_collect_leaves(leaves, &count, 4, op_or, e) || count != 4)
        return nullptr;
    unsigned seen = 0;
    ExprNode *base0 = nullptr;
    for (ExprNode *leaf : leaves) {
        uint64_t s = 0;
        ExprNode *w = leaf;
        if (w->op == op_shl && cgelem_is_const(w->right)) {
            s = const_value(w->right);
            if (s != 8 && s != 16 && s != 24)
                return nullptr;
            w = w->left;
        }
        if (w->op != op_uc2s || w->left->op != op_ind || cgelem_tysize(w->left->eflags) != 1)
            return nullptr;
        ExprNode *p = w->left->left;
        uint64_t k = 0;
        ExprNode *base = p;
        if (p->op == op_add && cgelem_is_const(p->right)) {
            k = const_value(p->right);
            if (k < 1 || k > 3)
                return nullptr;
            base = p->left;
        }
        if (!base0) {
            if (expr_has_side_effect(base))
                return nullptr;
            base0 = base;
        } else if (!expr_trees_equal(base, base0)) {
            return nullptr;
        }
        static const int bit_of[4][4] = {
            // shift 0, 8, 16, 24
            {4, -1, -1, 0},
            {-1, 5, 1, -1},
            {-1, 2, 6, -1},
            {3, -1, -1, 7},
        };
        int bit = bit_of[k][s / 8];
        if (bit < 0)
            return nullptr;
        seen |= 1u << bit;
    }
    if (seen != 0x0F && seen != 0xF0)
        return nullptr;
    ExprNode *base = expr_copy_tree(base0);
    uint32_t ty = e->eflags;
    expr_free_tree(e);
    ExprNode *load = expr_make_unary_be(op_ind, ty, base);
    if (seen == 0x0F)
        return expr_make_unary_be(op_unary49, load->eflags, load);
    return load;
}

// x << c, x * c and x: the copy's shifts of x as a mask (bit k for x << k),
// 0 when the leaf is no such copy.
static uint64_t copy_shifts(ExprNode *leaf, ExprNode **x)
{
    if ((leaf->op == op_shl || leaf->op == op_mul) && cgelem_is_const(leaf->right)) {
        uint64_t c = const_value(leaf->right);
        *x = leaf->left;
        if (leaf->op == op_shl)
            return c < 64 ? (uint64_t)1 << c : 0;
        return c;
    }
    *x = leaf;
    return 1;
}

static int zero_extended_bits(ExprNode *x)
{
    switch (x->op) {
    case op_uc2s: return 8;
    case op_us2l: return 16;
    case op_ul2ll: return 32;
    default: return 0;
    }
}

// x | x << c1 | x * c2 ... with copies that cannot share a set bit (x a
// zero-extension of w bits, every two shifts w or more apart): x * C.
static ExprNode *shifted_copies(ExprNode *e)
{
    ExprNode *leaves[8];
    int count = 0;
    if (!cgelem_collect_leaves(leaves, &count, 8, op_or, e) || count < 2)
        return nullptr;
    ExprNode *x0 = nullptr;
    uint64_t shifts[8];
    for (int i = 0; i < count; i++) {
        ExprNode *x;
        shifts[i] = copy_shifts(leaves[i], &x);
        if (!shifts[i])
            return nullptr;
        if (!x0) {
            if (expr_has_side_effect(x))
                return nullptr;
            x0 = x;
        } else if (!expr_trees_equal(x, x0)) {
            return nullptr;
        }
    }
    int w = zero_extended_bits(x0);
    int width = cgelem_tysize(e->eflags) * 8;
    if (w == 0 || cgelem_tysize(x0->eflags) != cgelem_tysize(e->eflags))
        return nullptr;
    // Every shift of every copy, in increasing order, each at least w
    // above the one before.
    uint64_t c = 0;
    for (int i = 0; i < count; i++) {
        if (c & shifts[i])
            return nullptr;
        c |= shifts[i];
    }
    int last = -1;
    for (int k = 0; k < 64; k++) {
        if (!(c & ((uint64_t)1 << k)))
            continue;
        if (k >= width || (last >= 0 && k - last < w))
            return nullptr;
        last = k;
    }
    ExprNode *x = expr_copy_tree(x0);
    uint32_t ty = e->eflags;
    expr_free_tree(e);
    return expr_make_binary_be(op_mul, ty, x, expr_make_const_be(ty, (int64_t)c));
}

ExprNode *cgelem_or(ExprNode *e, int goal)
{
    int t = cgelem_tysize(e->eflags);
    ExprNode *a = e->left, *b = e->right;
    if (cgelem_int_size() >= t && !expr_has_side_effect(e)) {
        if (is_rotation(a, b, op_shl, op_shr, t * 8)) {
            a->op = op_rol;
            return cgelem_replace_by_left(e);
        }
        if (is_rotation(a, b, op_shr, op_shl, t * 8)) {
            a->op = op_ror;
            return cgelem_replace_by_left(e);
        }
    }
    if (t == 4 && cgelem_optimising()) {
        if (ExprNode *r = byte_order_load(e))
            return r;
    }
    if (cgelem_optimising()) {
        if (ExprNode *r = shifted_copies(e))
            return cgelem_optimize_node(r, CGELEM_goal_value);
    }
    return cgelem_bitwise(e, goal);
}

ExprNode *cgelem_xor(ExprNode *e, int goal)
{
    ExprNode *a = e->left, *b = e->right;
    if (cgelem_optimising() && a->op == op_and && b->op == op_and &&
        expr_trees_equal_unsigned(a->right, b->right) &&
        (cgelem_is_const(b->right) || (!expr_has_side_effect(b->left) && !expr_has_side_effect(b->right)))) {
        // (x & m) ^ (y & m) becomes (x ^ y) & m.
        ExprNode *m = b->right;
        expr_free_tree(a->right);
        a->right = b->left;
        a->op = op_xor;
        a->eflags = e->eflags;
        b->left = b->right = nullptr;
        expr_free_tree(b);
        e->op = op_and;
        e->right = m;
        return cgelem_optimize_node(e, CGELEM_goal_value);
    }
    return cgelem_bitwise(e, goal);
}

ExprNode *cgelem_shift_left(ExprNode *e, int goal)
{
    ExprNode *a = e->left, *b = e->right;
    // 0 << n is 0, when n has no effect to keep.
    if (cgelem_is_const(a) && evalu8_is_zero_const(a) && !expr_has_side_effect(b))
        return cgelem_replace_by_left(e);
    // (x >> k) << k becomes x & ~((1 << k) - 1).
    if (cgelem_optimising() && e->op == op_shl && cgelem_is_const(b) && is_right_shift(a) &&
        cgelem_is_const(a->right) && const_value(a->right) == const_value(b)) {
        ExprNode *x = a->left;
        uint64_t k = const_value(b);
        int size = cgelem_tysize(e->eflags);
        if (k < (uint64_t)size * 8 && cgelem_tysize(x->eflags) == size && cgelem_tysize(a->eflags) == size) {
            a->left = nullptr;
            expr_free_tree(e);
            ExprNode *mask = expr_make_const_be(x->eflags, (int64_t)~(((uint64_t)1 << k) - 1));
            return cgelem_optimize_node(expr_make_binary_be(op_and, x->eflags, x, mask), goal);
        }
    }
    return e;
}

// x >> (half the width) reads the high half of x straight from memory,
// widened back. False when x is not in memory.
static bool read_high_half(ExprNode *e, int half, uint32_t half_ty, bool check_class)
{
    ExprNode *a = e->left;
    if (a->op == op_var) {
        if (check_class && (a->sym->sclass == 11 || a->sym->sclass == 12))
            return false;
        a->offset += (uint32_t)half;
        if (cgelem_word_size() == half * 2)
            a->sym->flags &= ~0x100u;
    } else if (a->op == op_ind) {
        ExprNode *p = a->left;
        a->left = expr_make_binary_be(op_add, p->eflags, p, expr_make_const_be(ty_int, half));
    } else {
        return false;
    }
    bool zero = e->op == op_shr && cgelem_is_unsigned_or_ptr(a->eflags);
    if (half == 2)
        e->op = zero ? op_us2l : op_s2l;
    else
        e->op = zero ? op_ul2ll : op_l2ll;
    expr_free_tree(e->right);
    e->right = nullptr;
    a->eflags = half_ty;
    return true;
}

ExprNode *cgelem_shift_right(ExprNode *e, int)
{
    int t = cgelem_tysize(e->eflags);
    ExprNode *a = e->left, *b = e->right;
    if (!cgelem_is_const(b) || cgelem_tysize(a->eflags) != t)
        return e;
    uint64_t n = const_value(b);
    if (cgelem_optimising() && n == 16 && t == 4 && read_high_half(e, 2, ty_short, true))
        return cgelem_optimize_node(e, CGELEM_goal_value);
    if (n == 32 && t == 8 && read_high_half(e, 4, ty_long, false))
        return cgelem_optimize_node(e, CGELEM_goal_value);
    return e;
}
