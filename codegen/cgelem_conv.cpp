// The expression optimizer's conversion handlers: conversions that cancel,
// low and high parts read straight from memory, narrowings moved into the
// operands of operations whose low bits depend only on the operands' low
// bits, and the conversion of an unsigned 64-bit integer to double spelled
// out through the signed one.
#include "codegen/cgelem_internal.h"

#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "repr/el.h"
#include "repr/evalu8.h"

namespace {

// Internal errors of the conversion handlers.
enum : int {
    CGELEM_IE_narrow_half_op = 70,   // a narrowing of another operator moved into operands
};

// Only sizes are compared, so a widening and a narrowing cancel whatever the signedness: a ushort
// widened to 4 bytes and cut to a signed short counts as a match.
bool same_size(uint32_t a, uint32_t b) { return cgelem_tysize(a) == cgelem_tysize(b); }

// The node's basic code replaced, its modifier bits kept.
uint32_t with_code(uint32_t ty, unsigned code) { return (ty & ~0xFFu) | code; }

// The operand `x` of e replaces e, typed like e; e and everything else of
// it are freed.
ExprNode *replace_by(ExprNode *e, ExprNode **slot)
{
    // The slot may lie in e or in a child of e. It has to be emptied before the free below, which
    // would otherwise release x together with the rest of the tree.
    ExprNode *x = *slot;
    *slot = nullptr;
    x->eflags = e->eflags;
    expr_free_tree(e);
    return x;
}

// Wraps the operand in the slot in conversion `op` typed `code` (its
// modifier bits kept).
void wrap(ExprNode **slot, unsigned op, unsigned code)
{
    *slot = expr_make_unary_be(op, with_code((*slot)->eflags, code), *slot);
}

}  // namespace

// An address constant or a string has no run-time value to convert, so it simply takes on the far
// type.
ExprNode *cgelem_near_to_far(ExprNode *e, int)
{
    ExprNode *a = e->left;
    if (a->op == op_relconst || a->op == op_string)
        return replace_by(e, &e->left);
    return e;
}

// Both nodes are reused with their roles swapped: e turns into the addition or subtraction and a
// into the conversion beneath it. A right operand that is itself a handle pointer blocks the
// rewrite, since it would end up outside the conversion.
ExprNode *cgelem_handle_to_far(ExprNode *e, int)
{
    ExprNode *a = e->left;
    if ((a->op == op_add || a->op == op_sub) && cgelem_tybasic(a->right->eflags) != ty_handle_ptr) {
        // (T)(p +- q) becomes ((T)p) +- q.
        unsigned conv = e->op;
        e->op = a->op;
        e->right = a->right;
        a->op = (uint8_t)conv;
        // The right operand now belongs to e, and the conversion is unary.
        a->right = nullptr;
        a->eflags = e->eflags;
        return cgelem_optimize_node(e, CGELEM_goal_value);
    }
    return e;
}

// Tries the cheapest form first: cancel an opposite conversion, then retype a memory operand,
// whose low part starts at the same address, and last push the narrowing into the operands of an
// arithmetic node.
ExprNode *cgelem_narrow_half(ExprNode *e, int)
{
    uint32_t t = e->eflags;
    ExprNode *a = e->left;
    switch (a->op) {
    case op_s2l: case op_us2l: case op_uc2s: case op_sc2s:
        if (same_size(a->left->eflags, t))
            return replace_by(e, &a->left);
        break;
    case op_ind:
        return replace_by(e, &e->left);
    case op_var:
        if (e->op == op_s2c)
            a->sym->flags |= 0x8000;
        return replace_by(e, &e->left);
    case op_near2far:
        if (e->op == op_far2near)
            return replace_by(e, &a->left);
        break;
    default:
        break;
    }
    // For such operators the narrow result needs just the low bits of the operands: 0x12F + 0x0F3
    // is 0x222, and its low byte 0x22 is also the low byte of 0x2F + 0xF3. Assignments are kept
    // out because their left operand is a place to store to, not a value that can be wrapped in a
    // conversion.
    if ((op_attr2_table[a->op] & OPA2_low_bits) && !(op_attr2_table[a->op] & OPA2_assign) &&
        (op_is_unary(a->op) || op_is_binary(a->op))) {
        int n = op_is_binary(a->op) ? 2 : 1;
        for (int i = 0; i < n; i++) {
            ExprNode **slot = i == 0 ? &a->left : &a->right;
            // Signedness is read from each operand separately, so the two sides of a mixed
            // operation may get different narrow types.
            uint32_t oty = (*slot)->eflags;
            int sz = cgelem_tysize(oty);
            bool uns = cgelem_is_unsigned_or_ptr(oty);
            if (e->op == op_s2c) {
                if (sz <= cgelem_int_size())
                    wrap(slot, op_s2c, uns ? ty_uchar : ty_schar);
            } else if (e->op == op_far2near && cgelem_int_size() == 4) {
                if (sz > 4)
                    wrap(slot, op_far2near, uns ? ty_uint : ty_int);
            } else if (e->op == op_l2s || e->op == op_far2near) {
                // An operand that is already narrower, such as a short shift count, stays as it
                // is.
                if (sz == 4)
                    wrap(slot, e->op, uns ? ty_ushort : ty_short);
            } else {
                cgelem_assert(CGELEM_IE_narrow_half_op);
            }
        }
        cgelem_changed = 1;
        // The operation takes over e's narrow type and so is itself carried out at the narrow
        // width.
        return replace_by(e, &e->left);
    }
    return e;
}

ExprNode *cgelem_narrow_wide(ExprNode *e, int)
{
    uint32_t t = e->eflags;
    ExprNode *a = e->left;
    switch (a->op) {
    // The low half is the operand before widening, or the left operand of op_binary159;
    // op_binary160 has it on the right. The size test rejects an operand that is not exactly as
    // wide as the result.
    case op_ul2ll: case op_l2ll: case op_ull2cent: case op_ll2cent: case op_binary159:
        if (same_size(a->left->eflags, t))
            return replace_by(e, &a->left);
        break;
    case op_binary160:
        if (same_size(a->right->eflags, t))
            return replace_by(e, &a->right);
        break;
    case op_var: case op_ind:
        return replace_by(e, &e->left);
    case op_shr:
        if (cgelem_is_const(a->right)) {
            int64_t n = expr_value_int(a->right);
            bool wide = cgelem_word_size() == 8;
            // With x = 0x1122334455667788, x >> 32 has the low half 0x11223344, which is the high
            // half of x, so no wide shift is needed. The count must be exactly half the width of
            // x.
            if ((e->op == op_ll2l && n == 32 && !wide) || (e->op == op_cent2ll && n == 64 && wide)) {
                // The low half of x >> half is the high half of x.
                e->op = op_cvt133;
                e->left = a->left;
                a->left = nullptr;
                expr_free_tree(a);
                return cgelem_optimize_node(e, CGELEM_goal_value);
            }
        }
        break;
    default:
        break;
    }
    return e;
}

// The real part comes first in memory, so retyping the operand is enough to read it.
ExprNode *cgelem_real_part(ExprNode *e, int)
{
    ExprNode *a = e->left;
    if (a->op == op_var || a->op == op_ind)
        return replace_by(e, &e->left);
    return e;
}

ExprNode *cgelem_imag_part(ExprNode *e, int)
{
    ExprNode *a = e->left;
    int sz = cgelem_tysize(e->eflags);
    if (a->op == op_var) {
        // The imaginary part follows the real one, so the offset grows by the size of one part, 8
        // bytes for a pair of doubles.
        a->offset += (uint32_t)sz;
        return replace_by(e, &e->left);
    }
    if (a->op == op_ind) {
        ExprNode *p = a->left;
        a->left = expr_make_binary_be(op_add, p->eflags, p, expr_make_const_be(ty_int, sz));
        return cgelem_optimize_node(replace_by(e, &e->left), CGELEM_goal_value);
    }
    return e;
}

ExprNode *cgelem_widen_byte(ExprNode *e, int goal)
{
    ExprNode *a = e->left;
    // These operators yield 0 or 1, which reads the same at either width, so the node can produce
    // the wider type directly.
    if ((op_attr2_table[a->op] & OPA2_truth) || a->op == op_btst)
        return replace_by(e, &e->left);
    return evalu8_fold_node(e, goal);
}

ExprNode *cgelem_widen_long(ExprNode *e, int goal)
{
    if (cgelem_word_size() == 8 && e->left->op == op_btst)
        return replace_by(e, &e->left);
    return evalu8_fold_node(e, goal);
}

// Builds x >= 0 ? (double)x : q with x taken as signed, where q handles values from 2^63 up.
// Constants, and targets without the needed conversion, go to the folder instead.
ExprNode *cgelem_ull_to_double(ExprNode *e, int goal)
{
    ExprNode *a = e->left;
    if (cgelem_is_const(a))
        return evalu8_fold_node(e, goal);
    int ws = cgelem_word_size();
    if (!(ws == 8 || (ws == 4 && settings.inline8087)))
        return evalu8_fold_node(e, goal);

    uint32_t t = e->eflags;
    ExprNode *x = a;
    e->left = nullptr;
    // As a signed value, x is negative exactly when its top bit is set, which is what the
    // comparison with 0 tests.
    x->eflags = with_code(x->eflags, ty_llong);
    // The value is used several times but must be computed once. A non-leaf goes through a
    // temporary, with x placed in the condition because that runs before either branch. x2 has to
    // be copied from x1 after this step, or it would repeat the computation.
    ExprNode *x1 = expr_copy_tree(x);
    if (!op_is_leaf(x->op))
        cgelem_assign_to_temp(&x, &x1);
    ExprNode *x2 = expr_copy_tree(x1);

    ExprNode *c = expr_make_binary_be(op_ge, ty_int, x, expr_make_const_be(ty_llong, 0));
    ExprNode *p = expr_make_unary_be(op_ll2d, t, x1);
    ExprNode *q;
    if (settings.sse) {
        // With SSE the signed conversion rounds to double at once, so the
        // value is halved first, its lowest bit kept as a sticky bit, and
        // doubled after the conversion: one rounding only.
        ExprNode *x3 = expr_copy_tree(x2);
        // The shift must be logical here, since the top bit is set whenever this branch runs.
        x2->eflags = with_code(x2->eflags, ty_ullong);
        x3->eflags = with_code(x3->eflags, ty_ullong);
        ExprNode *half = expr_make_binary_be(op_shr, with_code(x2->eflags, ty_ullong), x2,
                                             expr_make_const_be(ty_int, 1));
        ExprNode *low = expr_make_binary_be(op_and, with_code(x3->eflags, ty_ullong), x3,
                                            expr_make_const_be(ty_ullong, 1));
        // For x = 2^63 + 1025 the half is 2^62 + 512, a tie that would round down to 2^62. The
        // kept bit makes it 2^62 + 513, which rounds up to 2^62 + 1024 and doubles to the correct
        // 2^63 + 2048. The top bit is now clear, so the signed type is right.
        ExprNode *sticky = expr_make_binary_be(op_or, ty_llong, half, low);
        q = expr_make_binary_be(op_mul, t, expr_make_unary_be(op_ll2d, t, sticky), expr_make_const_be(t, 2));
    } else {
        // The low 63 bits are converted as a signed value and 2^63 is added back: 2^63 + 5 becomes
        // 5 + 2^63.
        ExprNode *masked = expr_make_binary_be(op_and, ty_llong, x2, expr_make_const_be(ty_llong, INT64_MAX));
        // The operand is a constant, which this handler folds, so the new conversion is not
        // expanded again.
        ExprNode *top = expr_make_unary_be(op_ull2d, t, expr_make_const_be(ty_ullong, INT64_MIN));
        q = expr_make_binary_be(op_add, t, expr_make_unary_be(op_ll2d, t, masked), top);
    }
    e->op = op_cond;
    e->left = c;
    e->right = expr_make_binary_be(op_colon, t, p, q);
    return cgelem_optimize_node(e, CGELEM_goal_value);
}

ExprNode *cgelem_high_half(ExprNode *e, int goal)
{
    if (!cgelem_optimising())
        return evalu8_fold_node(e, goal);
    ExprNode *a = e->left;
    int asz = cgelem_tysize(a->eflags), esz = cgelem_tysize(e->eflags);
    // A step of 0 means that no half can be read directly, and the node goes to the folder.
    int step = 0;
    if (asz == 8 && esz == 4)
        step = 4;
    else if (cgelem_word_size() == 8 && asz == 16 && esz == 8)
        step = 8;
    if (step && a->op == op_var) {
        a->offset += (uint32_t)step;
        if (step == 4 && cgelem_word_size() == 8)
            a->sym->flags &= ~0x100u;
        return cgelem_optimize_node(replace_by(e, &e->left), CGELEM_goal_value);
    }
    if (step && a->op == op_ind) {
        ExprNode *p = a->left;
        // The high half lies at the higher address, so the pointer moves up by the size of the low
        // half.
        a->left = expr_make_binary_be(op_add, p->eflags, p, expr_make_const_be(ty_int, step));
        return cgelem_optimize_node(replace_by(e, &e->left), CGELEM_goal_value);
    }
    return evalu8_fold_node(e, goal);
}
