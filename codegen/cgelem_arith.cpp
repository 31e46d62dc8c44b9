// The optimizer's handlers of the additive and multiplicative operators:
// constant offsets folded into symbol addresses, cancelled operands,
// constants moved outward, and multiplications and divisions by powers of
// two replaced by shifts and masks.
#include "codegen/cgelem_internal.h"

#include <cstring>

#include "foundation/util.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/symbol.h"
#include "repr/type.h"

static bool is_address(const ExprNode *e) { return e->op == op_relconst || e->op == op_string; }

// The node takes the value of an int constant.
static void set_int_const(ExprNode *c, uint32_t type_word, int64_t v)
{
    c->op = op_const;
    c->eflags = type_word;
    memset(c->value, 0, sizeof c->value);
    expr_set_value_int(c, v);
}

// --x and ~~x: x replaces e, with e's type word. Only for an inner node of
// e's width: a narrower one wraps around at its own width.
static ExprNode *unwrap_twice(ExprNode *e)
{
    e->left = cgelem_take_operand(e->left);
    return cgelem_replace_by_left(e);
}

ExprNode *cgelem_add(ExprNode *e, int goal)
{
    for (;;) {
        ExprNode *a = e->left, *b = e->right;
        // A constant offset added to a symbol address or a string.
        if (cgelem_is_const(b) && is_address(a)) {
            a->offset += (uint32_t)expr_value_int(b);
            return cgelem_replace_by_left(e);
        }
        if (cgelem_is_const(a) && is_address(b)) {
            b->offset += (uint32_t)expr_value_int(a);
            return cgelem_replace_by_right(e);
        }
        if (!cgelem_optimising())
            return e;

        // (x + s) + c: the constant goes into s.
        if (cgelem_is_const(b) && a->op == op_add && is_address(a->right)) {
            a->right->offset += (uint32_t)expr_value_int(b);
            e = cgelem_replace_by_left(e);
            if (e->op != op_add)
                return e;
            continue;
        }
        // (x + c) + s: the constant goes into s.
        if (is_address(b) && a->op == op_add && cgelem_is_const(a->right)) {
            b->offset += (uint32_t)expr_value_int(a->right);
            e->left = cgelem_take_operand(a);
            continue;
        }
        // a + (-b) becomes a - b.
        if (b->op == op_neg) {
            e->right = cgelem_take_operand(b);
            e->op = op_sub;
            cgelem_changed = 1;
            return e;
        }
        // (-x) + b: the operands change places and the rule above applies.
        if (a->op == op_neg && op_is_leaf(a->left->op)) {
            e->left = b;
            e->right = a;
            continue;
        }
        bool floating = cgelem_is_floating(e->eflags);
        // (x - y) + y becomes x.
        if (!floating && a->op == op_sub && expr_trees_equal(b, a->right) && !expr_has_side_effect(b)) {
            e->left = cgelem_take_operand(a);
            return cgelem_replace_by_left(e);
        }
        // (x - &s+m) + &s+n becomes x - m + n.
        if (b->op == op_relconst && a->op == op_sub && a->right->op == op_relconst &&
            a->right->sym == b->sym) {
            ExprNode *s = a->right;
            ExprNode *x = a->left;
            set_int_const(s, ty_int, s->offset);
            set_int_const(b, ty_int, b->offset);
            a->eflags = x->eflags;
            ExprNode *result = e;
            uint32_t ety = e->eflags;
            if ((cgelem_tyattr(ety) & TYA_pointer) && (cgelem_tyattr(x->eflags) & TYA_pointer) &&
                cgelem_tysize(ety) != cgelem_tysize(x->eflags)) {
                e->eflags = a->eflags;
                unsigned cvt = cgelem_tysize(ety) > cgelem_tysize(x->eflags) ? op_near2far : op_far2near;
                result = expr_make_unary_be(cvt, ety, e);
            }
            cgelem_changed = 1;
            return result;
        }
        // a + a becomes a * 2.
        if (!floating && expr_trees_equal(a, b) && !expr_has_side_effect(a)) {
            expr_free_tree(b);
            e->right = expr_make_const_be(e->eflags, 2);
            e->op = op_mul;
            cgelem_changed = 1;
            return e;
        }
        // (x + c) + b becomes (x + b) + c; floating sums round differently
        // in the new order, so only under the fast setting.
        if (a->op == op_add && cgelem_is_const(a->right) && (b->op == op_var || !op_is_leaf(b->op)) &&
            (!floating || cgelem_fast_float()) &&
            cgelem_tysize(a->eflags) == cgelem_tysize(b->eflags) &&
            cgelem_tysize(b->eflags) == cgelem_tysize(a->right->eflags)) {
            ExprNode *c = a->right;
            a->right = b;
            a->eflags = e->eflags;
            e->right = c;
            return e;
        }
        // ~x + 1 becomes -x.
        if (a->op == op_com && cgelem_is_const_one(b)) {
            a->op = op_neg;
            a->eflags = e->eflags;
            e->left = nullptr;
            expr_free_tree(e);
            return cgelem_optimize_node(a, goal);
        }
        // (x - y) + b becomes (x + b) - y.
        if (a->op == op_sub && !floating) {
            int s = cgelem_tysize(e->eflags);
            if (cgelem_tysize(a->eflags) == s && cgelem_tysize(b->eflags) == s &&
                cgelem_tysize(a->left->eflags) == s && cgelem_tysize(a->right->eflags) == s) {
                ExprNode *y = a->right;
                a->op = op_add;
                a->right = b;
                a->eflags = e->eflags;
                e->op = op_sub;
                e->right = y;
                return e;
            }
        }
        return e;
    }
}

// The helper that subtracts two huge pointers, with its name spelt for the
// memory model's functions and its type set at each use.
static Symbol *huge_diff_helper()
{
    Symbol *&s = cgelem_state.huge_diff_helper;
    if (!s)
        s = sym_alloc("_aNahdiff");
    bool far_code = (settings.model & (MODEL_far_code | MODEL_vcm)) != 0;
    s->name[2] = far_code ? 'F' : 'N';
    s->sclass = sc_extern;
    TypeNode *t = typenode_basic(far_code ? ty_far_pascal_func : ty_pascal_func);
    t->mangle = mangle_c;
    if (s->type != t) {
        t->refcount++;
        if (s->type)
            typenode_release(s->type);
        s->type = t;
    }
    return s;
}

ExprNode *cgelem_sub(ExprNode *e, int goal)
{
    ExprNode *a = e->left, *b = e->right;
    if (cgelem_optimising()) {
        // &s+m - &s+n is the constant m - n.
        if (a->op == op_relconst && b->op == op_relconst && a->sym == b->sym) {
            int64_t d = (int64_t)a->offset - (int64_t)b->offset;
            uint32_t ty = e->eflags;
            expr_free_tree(e);
            return expr_make_const_be(ty, d);
        }
        // Two far pointers: their offsets are subtracted.
        if ((cgelem_tyattr(a->eflags) & TYA_far_ptr) && (cgelem_tyattr(b->eflags) & TYA_far_ptr)) {
            e->left = expr_make_unary_be(op_l2s, e->eflags, a);
            e->right = expr_make_unary_be(op_l2s, e->eflags, b);
            return cgelem_optimize_node(e, CGELEM_goal_value);
        }
        // 0 - b becomes -b; for a floating b only under the fast setting,
        // since 0 - 0 is +0 and -0 is not.
        if (cgelem_is_const(a) && evalu8_is_zero_const(a) &&
            !((cgelem_tyattr(e->eflags) & TYA_complex) && !(cgelem_tyattr(a->eflags) & TYA_complex) &&
              !(cgelem_tyattr(b->eflags) & TYA_complex)) &&
            !(cgelem_tybasic(a->eflags) >= ty_float4 && cgelem_tybasic(a->eflags) <= ty_ullong2) &&
            (!cgelem_is_floating(b->eflags) || cgelem_fast_float())) {
            expr_free_tree(a);
            e->op = op_neg;
            e->left = b;
            e->right = nullptr;
            return cgelem_optimize_node(e, CGELEM_goal_value);
        }
        // x - x is 0, for floating x only under the fast setting (a NaN or
        // an infinity gives no 0).
        if (expr_trees_equal(a, b) && !expr_has_side_effect(a) &&
            (!cgelem_is_floating(e->eflags) || cgelem_fast_float())) {
            uint32_t ty = e->eflags;
            expr_free_tree(e);
            return expr_make_const_be(ty, 0);
        }
        // (x + c1) - (y + c2) becomes (x - y) + (c1 - c2).
        unsigned t = cgelem_tybasic(e->eflags);
        if (a->op == op_add && b->op == op_add && cgelem_is_const(a->right) && cgelem_is_const(b->right) &&
            (cgelem_is_integral(e->eflags) || t == ty_near_ptr || t == ty_ptr || t == ty_ss_ptr)) {
            ExprNode *y = b->left, *c1 = a->right, *c2 = b->right;
            a->op = op_sub;
            a->right = y;
            a->eflags = e->eflags;
            b->op = op_sub;
            b->left = c1;
            b->right = c2;
            b->eflags = c1->eflags;
            e->op = op_add;
            return cgelem_optimize_node(e, CGELEM_goal_value);
        }
        // -x - 1 becomes ~x.
        if (a->op == op_neg && cgelem_is_const_one(b) && cgelem_is_integral(e->eflags)) {
            a->op = op_com;
            a->eflags = e->eflags;
            e->left = nullptr;
            expr_free_tree(e);
            return cgelem_optimize_node(a, goal);
        }
    }
    // The difference of two huge pointers is computed by a helper.
    if (cgelem_tybasic(a->eflags) == ty_huge_ptr && cgelem_tybasic(b->eflags) == ty_huge_ptr) {
        ExprNode *fn = expr_new_node();
        fn->op = op_var;
        fn->sym = huge_diff_helper();
        fn->eflags = fn->sym->type->ty;
        e->right = expr_make_binary_be(op_param, ty_int, a, b);
        e->left = fn;
        e->op = op_call;
        return e;
    }
    // a - c becomes a + (-c).
    if (cgelem_is_const(b) && !cgelem_is_floating(b->eflags)) {
        e->right = expr_make_unary_be(op_neg, b->eflags, b);
        e->op = op_add;
        return cgelem_optimize_node(e, CGELEM_goal_value);
    }
    return e;
}

ExprNode *cgelem_mul(ExprNode *e, int)
{
    unsigned neg = e->op == op_mul ? op_neg : op_negass;
    unsigned shl = e->op == op_mul ? op_shl : op_shlass;
    ExprNode *a = e->left, *b = e->right;
    uint32_t ety = e->eflags;
    // (-x) * (-y) becomes x * y.
    if (cgelem_optimising() && (cgelem_tyattr(ety) & (TYA_real | TYA_integral | TYA_complex | TYA_imaginary)) &&
        a->op == op_neg && b->op == op_neg) {
        e->left = a = cgelem_take_operand(a);
        e->right = b = cgelem_take_operand(b);
    }
    if (!cgelem_is_const(b))
        return e;
    bool integral = cgelem_is_integral(ety);
    if (cgelem_optimising() && integral && e->op == op_mul && op_is_binary(a->op) && cgelem_is_const(a->right)) {
        ExprNode *c1 = a->right;
        if (a->op == op_add) {
            // (x + c1) * b becomes x * b + c1 * b.
            a->op = op_mul;
            a->right = expr_copy_tree(b);
            e->op = op_add;
            e->right = expr_make_binary_be(op_mul, ety, c1, b);
            cgelem_changed = 1;
            return e;
        }
        if (a->op == op_shl) {
            // (x << c1) * b becomes x * (b << c1); the shift count goes to 0.
            uint64_t k = (uint64_t)expr_const_int_value(c1);
            if (k < 64) {
                expr_set_value_int(b, (int64_t)((uint64_t)expr_value_int(b) << k));
                expr_set_value_int(c1, 0);
                cgelem_changed = 1;
                return e;
            }
        }
    }
    if (cgelem_optimising() && cgelem_is_const_minus_one(b)) {
        e->op = (uint8_t)neg;
        e->right = nullptr;
        expr_free_tree(b);
        return e;
    }
    if (integral) {
        // Only the low bits of e's width matter: a shift count past them
        // or a -1 of a narrower constant would change the value.
        int bits = cgelem_tysize(ety) * 8;
        int n = bits_log2_exact((uint64_t)expr_const_int_value(b));
        if (n >= 0 && n < bits) {
            set_int_const(b, ty_int, n);
            e->op = (uint8_t)shl;
            cgelem_changed = 1;
            return e;
        }
        if (expr_const_is_small(b, -1) && cgelem_tysize(b->eflags) >= cgelem_tysize(ety)) {
            e->op = (uint8_t)neg;
            e->right = nullptr;
            expr_free_tree(b);
            cgelem_changed = 1;
            return e;
        }
    } else if (cgelem_is_const_minus_one(b) && !(cgelem_tyattr(a->eflags) & TYA_complex)) {
        e->op = (uint8_t)neg;
        e->right = nullptr;
        expr_free_tree(b);
        cgelem_changed = 1;
    }
    return e;
}

ExprNode *cgelem_div(ExprNode *e, int)
{
    ExprNode *a = e->left, *b = e->right;
    bool u = cgelem_is_unsigned_or_ptr(a->eflags) || cgelem_is_unsigned_or_ptr(b->eflags);
    if (cgelem_is_const(b) && u) {
        b->eflags = cgelem_to_unsigned(b->eflags);
        int n = bits_log2_exact((uint64_t)expr_const_int_value(b));
        if (n >= 0) {
            switch (e->op) {
            case op_div:
            case op_divass:
                e->op = e->op == op_div ? op_shr : op_shrass;
                set_int_const(b, ty_int, n);
                a->eflags = cgelem_to_unsigned(a->eflags);
                break;
            case op_mod:
            case op_modass:
                e->op = e->op == op_mod ? op_and : op_andass;
                expr_set_value_int(b, (int64_t)(((uint64_t)1 << n) - 1));
                break;
            default:
                cgelem_assert(CGELEM_IE_div_pow2_op);
            }
            return cgelem_optimize_node(e, CGELEM_goal_value);
        }
    }
    int size = cgelem_tysize(a->eflags);
    if (cgelem_optimising() && cgelem_is_integral(a->eflags) && (e->op == op_div || e->op == op_mod) &&
        size == cgelem_word_size()) {
        if (cgelem_is_const(b) && !cgelem_is_unsigned_or_ptr(b->eflags) &&
            bits_log2_exact((uint64_t)expr_const_int_value(b)) >= 0 &&
            (settings.target_cpu >= 2 || expr_const_int_value(b) == 2 || e->op == op_mod))
            return e;
        unsigned wide, low;
        switch (size) {
        case 2: wide = ty_long; low = op_l2s; break;
        case 4: wide = ty_llong; low = op_ll2l; break;
        case 8: wide = ty_cent; low = op_cent2ll; break;
        default: cgelem_assert(CGELEM_IE_divmod_size);
        }
        unsigned half = e->op == op_mod ? (unsigned)op_cvt133 : low;
        e->op = op_divmod;
        e->eflags = wide;
        return expr_make_unary_be(half, a->eflags, e);
    }
    return e;
}

ExprNode *cgelem_mod(ExprNode *e, int goal)
{
    if (cgelem_is_floating(e->left->eflags))
        return e;
    return cgelem_div(e, goal);
}

ExprNode *cgelem_neg(ExprNode *e, int goal)
{
    ExprNode *a = e->left;
    if (a->op == op_neg && cgelem_tysize(a->eflags) == cgelem_tysize(e->eflags))
        return unwrap_twice(e);
    if (a->op == op_add && cgelem_is_const(a->right) &&
        (!cgelem_is_floating(e->eflags) || cgelem_fast_float())) {
        // -(x + c) becomes (-x) - c; for floating values only under the
        // fast setting, since -(0.5 + -0.5) is -0 and -0.5 - -0.5 is +0.
        ExprNode *c = a->right;
        a->op = op_neg;
        a->right = nullptr;
        a->eflags = e->eflags;
        e->op = op_sub;
        e->right = c;
        return cgelem_optimize_node(e, goal);
    }
    return evalu8_fold_node(e, goal);
}

ExprNode *cgelem_complement(ExprNode *e, int)
{
    if (e->left->op == op_com && cgelem_tysize(e->left->eflags) == cgelem_tysize(e->eflags))
        return unwrap_twice(e);
    return e;
}
