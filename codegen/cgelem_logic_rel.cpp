// The expression optimizer's comparison handlers: comparisons moved to the
// width of narrow operands, comparisons with zero as truth values, and a
// chain of equality tests of one operand against constants turned into a
// range test and one bit test.
#include "codegen/cgelem_internal.h"

#include <cstddef>
#include <vector>

#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "repr/el.h"
#include "repr/evalu8.h"

namespace {

// Internal errors of the comparison handlers.
enum : int {
    CGELEM_IE_chain_op = 95,          // a compare chain of another operator
    CGELEM_IE_chain_size = 96,        // a chain operand of a size without a widening to int
    CGELEM_IE_chain_mask = 97,        // a 64-bit mask on a target whose word size is not 8
    CGELEM_IE_one_bit_compare = 98,   // (x & 1) == 1 of a size without a widening
    CGELEM_IE_mask_compare = 99,      // a masked comparison of a constant that is not an integer
};

uint32_t with_code(uint32_t ty, unsigned code) { return (ty & ~0xFFu) | code; }

bool is_const_value(const ExprNode *c, int64_t v)
{
    return cgelem_is_const(c) && !cgelem_is_floating(c->eflags) && expr_value_int(c) == v;
}

// The operand of the unary node in the slot takes its place.
void drop_unary(ExprNode **slot)
{
    ExprNode *u = *slot;
    *slot = u->left;
    u->left = nullptr;
    expr_free_tree(u);
}

// Moves the comparison e (a constant right operand) into the narrow type
// nt: the constant is converted by `conv`, and the operand in `inner` (a
// or the masked value of a) is replaced by `x` typed nt.
ExprNode *compare_narrow(ExprNode *e, unsigned conv, uint32_t nt)
{
    e->right = expr_make_unary_be(conv, nt, e->right);
    return cgelem_optimize_node(e, CGELEM_goal_value);
}

}  // namespace

ExprNode *cgelem_relational(ExprNode *e, int)
{
    ExprNode *a = e->left, *b = e->right;
    bool u = cgelem_is_unsigned_or_ptr(a->eflags) || cgelem_is_unsigned_or_ptr(b->eflags);
    bool opt = cgelem_optimising();

    if (opt) {
        if (a->op == op_relconst && b->op == op_relconst && a->sym == b->sym) {
            // Addresses in one symbol compare by their offsets.
            uint32_t it = cgelem_word_size() == 8 ? ty_llong : ty_int;
            int64_t ao = a->offset, bo = b->offset;
            expr_free_tree(a);
            expr_free_tree(b);
            e->left = expr_make_const_be(it, ao);
            e->right = expr_make_const_be(it, bo);
            return cgelem_optimize_node(e, CGELEM_goal_value);
        }
        if (e->op >= op_le && e->op <= op_ge && (cgelem_tyattr(a->eflags) & TYA_far_ptr) &&
            (cgelem_tyattr(b->eflags) & TYA_far_ptr)) {
            e->left = expr_make_unary_be(op_l2s, e->eflags, a);
            e->right = expr_make_unary_be(op_l2s, e->eflags, b);
            return cgelem_optimize_node(e, CGELEM_goal_value);
        }
        if (e->op == op_eqeq && a->op == op_and && is_const_value(a->right, 1) && is_const_value(b, 1)) {
            // (x & 1) == 1 is x & 1, widened to e's size.
            uint32_t t = e->eflags;
            int esz = cgelem_tysize(t);
            ExprNode *r = a;
            e->left = nullptr;
            expr_free_tree(e);
            for (int guard = 0; cgelem_tysize(r->eflags) != esz && guard < 4; guard++) {
                switch (cgelem_tysize(r->eflags)) {
                case 1: r = expr_make_unary_be(op_uc2s, ty_short, r); break;
                case 2: r = esz > 2 ? expr_make_unary_be(op_us2l, ty_long, r) : expr_make_unary_be(op_s2c, ty_uchar, r); break;
                case 4: r = esz > 2 ? expr_make_unary_be(op_ul2ll, ty_llong, r) : expr_make_unary_be(op_l2s, ty_short, r); break;
                case 8: r = expr_make_unary_be(op_ll2l, ty_long, r); break;
                default: cgelem_assert(CGELEM_IE_one_bit_compare);
                }
            }
            r->eflags = t;
            return cgelem_optimize_node(r, CGELEM_goal_value);
        }
    }

    if (cgelem_is_const(b)) {
        uint32_t low32 = (uint32_t)expr_value_int(b);
        if ((a->op == op_us2l && low32 <= 0xFFFF) ||
            (a->op == op_s2l && low32 == (uint32_t)(int32_t)(int16_t)low32)) {
            // (int)s < c compares in 16 bits.
            uint32_t nt = (u || a->op == op_us2l) ? ty_ushort : ty_short;
            uint32_t mods = a->eflags & ~0xFFu;
            drop_unary(&e->left);
            e->left->eflags = mods | nt;
            return compare_narrow(e, op_l2s, nt);
        }
        if (opt && a->op == op_and && cgelem_is_const(a->right) && cgelem_tysize(b->eflags) > 1) {
            CGELEM_CHECK(cgelem_is_integral(b->eflags) || (cgelem_tyattr(b->eflags) & TYA_pointer),
                         CGELEM_IE_mask_compare);
            uint64_t bv = (uint64_t)expr_value_int(b), mv = (uint64_t)expr_value_int(a->right);
            int bsz = cgelem_tysize(b->eflags);
            unsigned conv = 0;
            uint32_t nt = 0;
            if (bv <= 0xFF && mv <= 0xFF) {
                nt = ty_uchar;
                conv = op_s2c;
                if (bsz == 4) {
                    a->left = expr_make_unary_be(op_l2s, ty_ushort, a->left);
                } else if (bsz == 8) {
                    a->left = expr_make_unary_be(op_l2s, ty_ushort, expr_make_unary_be(op_ll2l, ty_ulong, a->left));
                }
            } else if (cgelem_int_size() == 2 && bsz == 4 && (uint32_t)bv <= 0xFFFF && (uint32_t)mv <= 0xFFFF) {
                nt = ty_ushort;
                conv = op_l2s;
            }
            if (conv) {
                b->eflags = with_code(b->eflags, nt);
                a->eflags = with_code(a->eflags, nt);
                a->right->eflags = with_code(a->right->eflags, nt);
                a->left = expr_make_unary_be(conv, nt, a->left);
                return cgelem_optimize_node(e, CGELEM_goal_value);
            }
        }
        if ((a->op == op_uc2s && low32 < 0x100) ||
            (a->op == op_sc2s && low32 == (uint32_t)(int32_t)(int8_t)low32)) {
            // (short)c == k compares in 8 bits.
            uint32_t nt = (u || a->op == op_uc2s) ? ty_uchar : ty_schar;
            uint32_t mods = a->eflags & ~0xFFu;
            drop_unary(&e->left);
            e->left->eflags = mods | nt;
            return compare_narrow(e, op_s2c, nt);
        }
        if (evalu8_is_zero_const(b)) {
            unsigned op = e->op;
            if ((op == op_le && u) || op == op_eqeq || (op == op_gt && u) || op == op_ne) {
                // x == 0 is !x and x != 0 is to-bool x; unsigned x <= 0 and x > 0 likewise.
                e->op = (op == op_le || op == op_eqeq) ? op_not : op_bool;
                expr_free_tree(b);
                e->right = nullptr;
                return cgelem_optimize_node(e, CGELEM_goal_value);
            }
            if ((op == op_lt || op == op_ge) && u) {
                // Unsigned x < 0 is never true, x >= 0 always.
                expr_free_tree(b);
                e->op = op_comma;
                e->right = expr_make_const_be(ty_int, op == op_ge ? 1 : 0);
                return cgelem_optimize_node(e, CGELEM_goal_value);
            }
            return e;
        }
        if (opt && u && cgelem_tysize(b->eflags) == 2 && (expr_value_int(b) & 0xFFFF) == 0x8000 &&
            (e->op == op_lt || e->op == op_ge)) {
            // x <u 0x8000 is x >= 0 in 16 signed bits, and x >=u 0x8000 is x < 0.
            e->op = e->op == op_lt ? op_ge : op_lt;
            expr_set_value_int(b, 0);
            a->eflags = with_code(a->eflags, ty_short);
            b->eflags = with_code(b->eflags, ty_short);
            return e;
        }
        if (opt && a->op == op_eq && cgelem_is_const(a->right) &&
            cgelem_tybasic(a->right->eflags) == cgelem_tybasic(a->eflags)) {
            // (x = c) < k becomes (x = c), (c < k).
            ExprNode *c = expr_copy_tree(a->right);
            c->eflags = a->eflags;
            e->left = c;
            return cgelem_optimize_node(expr_make_binary_be(op_comma, e->eflags, a, e), CGELEM_goal_value);
        }
        return e;
    }

    if (a->op == b->op && (a->op == op_s2l || a->op == op_us2l || a->op == op_uc2s || a->op == op_sc2s)) {
        // (int)x < (int)y compares x and y as they are.
        if (u) {
            a->left->eflags = cgelem_to_unsigned(a->left->eflags);
            b->left->eflags = cgelem_to_unsigned(b->left->eflags);
        }
        drop_unary(&e->left);
        drop_unary(&e->right);
        return cgelem_optimize_node(e, CGELEM_goal_value);
    }
    return e;
}

bool cgelem_compare_chain(ExprNode **slot)
{
    if (cgelem_word_size() == 2)
        return false;
    ExprNode *e = *slot;
    CGELEM_CHECK(e->op == op_andand || e->op == op_oror, CGELEM_IE_chain_op);
    unsigned op = e->op;
    int n = expr_count_leaves(e, op);
    if (n <= 3)
        return false;
    std::vector<ExprNode *> leaves((size_t)n);
    ExprNode **cursor = leaves.data();
    expr_leaves_to_array(&cursor, e, op);

    unsigned rel = op == op_andand ? op_ne : op_eqeq;
    int start = -1, len = 0;
    uint64_t mn = 0, mx = 0;
    for (int i = 0; i < n; i++) {
        ExprNode *leaf = leaves[(size_t)i];
        bool q = leaf->op == rel && cgelem_is_const(leaf->right) && cgelem_is_integral(leaf->right->eflags) &&
                 !expr_has_side_effect(leaf->left);
        if (q && len > 0 && expr_trees_equal(leaf->left, leaves[(size_t)start]->left)) {
            uint64_t c = (uint64_t)expr_value_int(leaf->right);
            mn = c < mn ? c : mn;
            mx = c > mx ? c : mx;
            len++;
            continue;
        }
        if (len >= 4)
            break;
        if (q) {
            start = i;
            len = 1;
            mn = mx = (uint64_t)expr_value_int(leaf->right);
        } else {
            len = 0;
        }
    }
    int ws = cgelem_word_size();
    if (len < 4 || mx - mn >= (uint64_t)ws * 8)
        return false;

    uint32_t ety = e->eflags;
    expr_free_list_nodes(e, op);
    if (mx < 32)
        mn = 0;
    uint64_t mask = 0;
    for (int i = start; i < start + len; i++)
        mask |= 1ull << ((uint64_t)expr_value_int(leaves[(size_t)i]->right) - mn);
    if (op == op_andand)
        mask = ~mask;
    ExprNode *x = leaves[(size_t)start]->left, *x2 = leaves[(size_t)start + 1]->left;
    uint32_t xt = x->eflags;
    leaves[(size_t)start]->left = nullptr;
    leaves[(size_t)start + 1]->left = nullptr;
    for (int i = start; i < start + len; i++)
        expr_free_tree(leaves[(size_t)i]);

    ExprNode *range = expr_make_binary_be(op == op_oror ? op_le : op_gt, ty_int,
                                          expr_make_binary_be(op_sub, xt, x, expr_make_const_be(xt, (int64_t)mn)),
                                          expr_make_const_be(cgelem_to_unsigned(xt), (int64_t)(mx - mn)));
    ExprNode *d = expr_make_binary_be(op_sub, xt, x2, expr_make_const_be(xt, (int64_t)mn));
    switch (cgelem_tysize(xt)) {
    case 1: d = expr_make_unary_be(op_us2l, ty_int, expr_make_unary_be(op_uc2s, ty_ushort, d)); break;
    case 2: d = expr_make_unary_be(op_us2l, ty_int, d); break;
    case 4: break;
    case 8: d = expr_make_unary_be(op_ll2l, ty_int, d); break;
    default: cgelem_assert(CGELEM_IE_chain_size);
    }
    uint32_t mask_ty = ty_uint;
    if (mx - mn >= 32) {
        CGELEM_CHECK(ws == 8, CGELEM_IE_chain_mask);
        mask_ty = ty_ullong;
    }
    ExprNode *bit = expr_make_binary_be(op_btst, ty_bool, expr_make_const_be(mask_ty, (int64_t)mask), d);
    ExprNode *f = expr_make_binary_be(op == op_oror ? op_andand : op_oror, ety, range, bit);

    leaves[(size_t)start] = f;
    leaves.erase(leaves.begin() + start + 1, leaves.begin() + start + len);
    *slot = expr_array_to_tree(leaves.data(), (int)leaves.size(), op, ety);
    return true;
}
