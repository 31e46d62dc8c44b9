// The expression optimizer's assignment handlers: x = x op y as x op= y,
// assignments to bit fields as read-modify-write sequences on the word that
// holds the field, operator-assignments through conversions redone in the
// narrow type or spelled out, post-increments of bit fields as additions,
// and a floating negation stored to memory as an exclusive-or of the sign
// bit.
#include "codegen/cgelem_internal.h"

#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/type.h"

extern const uint8_t cgelem_inverse_conversion[op_cvt130 - op_cvt95 + 1];

namespace {

// Internal errors of the assignment handlers.
enum : int {
    CGELEM_IE_opassign_conversion = 100,  // an operator-assignment through a non-conversion
    CGELEM_IE_opassign_operands = 101,    // an operator-assignment without operands
    CGELEM_IE_bitfield_type = 102,        // a bit-field operator-assignment of a non-integral type
    CGELEM_IE_postinc_step = 103,         // a bit-field post-increment by a non-constant
    CGELEM_IE_no_inverse = 104,           // a conversion without an inverse spelled out
    CGELEM_IE_struct_scalar = 105,        // a structure value held in a structure type
};

bool is_conversion(unsigned op) { return op >= op_cvt95 && op <= op_cvt130; }
bool is_assignment(const ExprNode *e) { return e->op == op_streq || (op_attr2_table[e->op] & OPA2_assign); }
bool pure(ExprNode *e) { return !expr_has_side_effect(e); }

unsigned inverse_of(unsigned conv)
{
    unsigned inv = cgelem_inverse_conversion[conv - op_cvt95];
    CGELEM_CHECK(inv != op_none, CGELEM_IE_no_inverse);
    return inv;
}

ExprNode *int_const(int64_t v) { return expr_make_const_be(ty_int, v); }

ExprNode *bin(unsigned op, uint32_t ty, ExprNode *l, ExprNode *r) { return expr_make_binary_be(op, ty, l, r); }

struct BitField {
    unsigned pos, width, ws;
    uint64_t mask;
};

BitField bitfield_of(ExprNode *bit)
{
    uint32_t place = (uint32_t)expr_value_int(bit->right);
    BitField f;
    f.pos = place & 0xFF;
    f.width = (place >> 8) & 0xFF;
    f.ws = (unsigned)cgelem_tysize(bit->left->eflags) * 8;
    f.mask = f.width >= 64 ? ~0ull : ((1ull << f.width) - 1);
    return f;
}

// An operator over an operator: the address of an indirection that is
// computed, to be evaluated once.
bool computed_operand(const ExprNode *w)
{
    return !op_is_leaf(w->op) && w->left && !op_is_leaf(w->left->op);
}

// The assignment of v to a bit field l, as a store of the whole word.
ExprNode *assign_bitfield(ExprNode *e, int goal)
{
    ExprNode *l = e->left, *v = e->right;
    if (l->left->op == op_comma || is_assignment(l->left))
        return cgelem_hoist_comma(e);
    uint32_t t = e->eflags;
    ExprNode *w = l->left;
    BitField f = bitfield_of(l);
    ExprNode *w2 = expr_copy_tree(w);
    uint64_t vmask = (cgelem_optimising() && f.pos + f.width == f.ws) ? ~0ull : f.mask;
    ExprNode *field = bin(op_shl, t, bin(op_and, t, v, expr_make_const_be(t, (int64_t)vmask)), int_const(f.pos));
    ExprNode *rest = bin(op_and, t, w2, expr_make_const_be(t, (int64_t)~(f.mask << f.pos)));
    ExprNode *store = bin(op_eq, t, w, bin(op_or, t, field, rest));
    ExprNode *result = store;
    if (goal != CGELEM_goal_effect) {
        // The value is the field as it reads back.
        ExprNode *v2 = expr_copy_tree(v);
        ExprNode *g;
        ExprNode **v2_slot;
        if (cgelem_is_unsigned_or_ptr(w->eflags)) {
            g = bin(op_and, t, v2, expr_make_const_be(t, (int64_t)f.mask));
            v2_slot = &g->left;
        } else {
            ExprNode *up = bin(op_shl, w->eflags, v2, int_const(f.ws - f.width));
            g = bin(op_shr, t, up, int_const(f.ws - f.width));
            v2_slot = &up->left;
        }
        if (!op_is_leaf(v->op))
            cgelem_assign_to_temp(&field->left->left, v2_slot);
        result = bin(op_comma, t, store, g);
    }
    if (computed_operand(w))
        cgelem_assign_to_temp(&w->left, &w2->left);
    e->left = nullptr;
    e->right = nullptr;
    l->left = nullptr;
    expr_free_tree(l);
    expr_free_tree(e);
    return cgelem_optimize_node(result, CGELEM_goal_value);
}

// The innermost target of an lvalue, a bit field stepped to its word.
ExprNode **innermost_target(ExprNode **slot)
{
    while (is_conversion((*slot)->op) || (*slot)->op == op_bit)
        slot = &(*slot)->left;
    return slot;
}

}  // namespace

ExprNode *cgelem_assign(ExprNode *e, int goal)
{
    ExprNode *l = e->left, *v = e->right;
    if (l->op == op_comma || is_assignment(l))
        return cgelem_hoist_comma(e);
    if (cgelem_optimising()) {
        // x = *p++ becomes (x = *p), (p++, x).
        ExprNode *ind = v->op == op_ind ? v : (op_is_unary(v->op) && v->left->op == op_ind ? v->left : nullptr);
        if (l->op == op_var && pure(l) && ind && (ind->left->op == op_postinc || ind->left->op == op_postdec) &&
            pure(ind->left->left)) {
            ExprNode *q = ind->left;
            ind->left = expr_copy_tree(q->left);
            ExprNode *r = bin(op_comma, e->eflags, e, bin(op_comma, e->eflags, q, expr_copy_tree(l)));
            return cgelem_optimize_node(r, CGELEM_goal_value);
        }
        // x = x stores nothing new; a volatile one is kept.
        if (pure(l) && expr_trees_equal(v, l)) {
            e->op = op_comma;
            return cgelem_optimize_node(e, CGELEM_goal_value);
        }
        if (v->op == op_comma) {
            // x = (a, b) becomes (a, x = b).
            e->right = v->right;
            v->right = e;
            v->eflags = e->eflags;
            v->type = e->type;
            return cgelem_optimize_node(v, CGELEM_goal_value);
        }
        unsigned o = v->op;
        if (o >= op_add && o <= op_or && o != op_div && o != op_mod && pure(l)) {
            ExprNode *other = nullptr;
            if (expr_trees_equal(v->left, l)) {
                other = v->right;
                v->right = nullptr;
            } else if ((op_attr1_table[o] & OPA1_commutative) && expr_trees_equal(v->right, l)) {
                other = v->left;
                v->left = nullptr;
            }
            if (other) {
                // x = x op y becomes x op= y.
                expr_free_tree(v);
                e->op = (uint8_t)(o + (op_eq - op_none));
                e->right = other;
                return cgelem_optimize_node(e, CGELEM_goal_value);
            }
        }
        if (o == op_neg && pure(l) && expr_trees_equal(v->left, l)) {
            expr_free_tree(v);
            e->op = op_negass;
            e->right = nullptr;
            return cgelem_optimize_node(e, CGELEM_goal_value);
        }
        if (o == op_cond && pure(l)) {
            ExprNode *k = v->right, *c = v->left;
            bool second = expr_trees_equal(k->right, l), first = !second && expr_trees_equal(k->left, l);
            if (second || first) {
                // x = c ? a : x becomes (c && (x = a)), x.
                e->right = second ? k->left : k->right;
                (second ? k->left : k->right) = nullptr;
                v->left = nullptr;
                expr_free_tree(v);
                ExprNode *logic = bin(second ? op_andand : op_oror, ty_int, c, e);
                ExprNode *r = bin(op_comma, e->eflags, logic, expr_copy_tree(l));
                return cgelem_optimize_node(r, CGELEM_goal_value);
            }
        }
        if (o == op_neg && (cgelem_tyattr(v->eflags) & (TYA_real | TYA_imaginary)) &&
            (v->left->op == op_var || v->left->op == op_ind) && !settings.sse) {
            // A negated float stored to memory flips its sign bit.
            int sz = cgelem_tysize(v->eflags);
            uint32_t it = 0;
            int64_t sign = 0;
            if (sz == 4) {
                it = ty_long;
                sign = 0x80000000;
            } else if (sz == 8 && cgelem_word_size() == 4) {
                it = ty_llong;
                sign = INT64_MIN;
            }
            if (it) {
                ExprNode *x = v->left;
                l->eflags = (l->eflags & ~0xFFu) | it;
                x->eflags = (x->eflags & ~0xFFu) | it;
                v->op = op_xor;
                v->eflags = (v->eflags & ~0xFFu) | it;
                v->right = expr_make_const_be(it, sign);
                return cgelem_optimize_node(e, CGELEM_goal_value);
            }
        }
    }
    if (l->op == op_bit)
        return assign_bitfield(e, goal);
    return e;
}

ExprNode *cgelem_opassign(ExprNode *e, int goal)
{
    ExprNode *l = e->left, *v = e->right;
    unsigned bop = e->op - (op_eq - op_none);
    if (is_conversion(l->op))
        return cgelem_optimize_node(cgelem_opassign_through_conversion(e), CGELEM_goal_value);
    if (l->op == op_bit) {
        CGELEM_CHECK(cgelem_is_integral(e->eflags), CGELEM_IE_bitfield_type);
        uint32_t ut = cgelem_to_unsigned(e->eflags);
        ExprNode *w = l->left;
        if (cgelem_is_unsigned_or_ptr(w->eflags)) {
            BitField f = bitfield_of(l);
            ExprNode *w1 = expr_copy_tree(w), *w2 = expr_copy_tree(w);
            ExprNode *old = bin(op_and, ut, bin(op_shr, ut, w1, int_const(f.pos)), expr_make_const_be(ut, (int64_t)f.mask));
            ExprNode *n = bin(op_and, ut, bin(bop, ut, old, v), expr_make_const_be(ut, (int64_t)f.mask));
            ExprNode *rest = bin(op_and, ut, w2, expr_make_const_be(ut, (int64_t)~(f.mask << f.pos)));
            ExprNode *store = bin(op_eq, ut, w, bin(op_or, ut, bin(op_shl, ut, n, int_const(f.pos)), rest));
            ExprNode *result = store;
            if (goal != CGELEM_goal_effect) {
                ExprNode *n2 = expr_copy_tree(n);
                cgelem_assign_to_temp(&store->right->left->left, &n2);
                result = bin(op_comma, ut, store, n2);
            }
            if (computed_operand(w)) {
                // The word's address is computed once; both reads use it.
                cgelem_assign_to_temp(&w->left, &w1->left);
                expr_free_tree(w2->left);
                w2->left = expr_copy_tree(w1->left);
            }
            e->left = nullptr;
            e->right = nullptr;
            l->left = nullptr;
            expr_free_tree(l);
            expr_free_tree(e);
            return cgelem_optimize_node(result, CGELEM_goal_value);
        }
        // A signed field: l = l' op v, which the assignment expands.
        ExprNode *l2 = expr_copy_tree(l);
        if (w->op == op_ind)
            cgelem_assign_to_temp(&w->left, &l2->left->left);
        e->right = bin(bop, ut, l2, v);
        e->op = op_eq;
        return cgelem_optimize_node(e, CGELEM_goal_value);
    }
    if (l->op == op_comma || is_assignment(l))
        return cgelem_hoist_comma(e);
    switch (e->op) {
    case op_mulass:
        return cgelem_mul(e, CGELEM_goal_value);
    case op_modass:
    case op_divass:
        break;
    default:
        return e;
    }
    if (e->op == op_divass && (cgelem_tyattr(v->eflags) & TYA_complex) && !(cgelem_tyattr(l->eflags) & TYA_complex)) {
        // x /= z with z complex keeps the part of x / z that x can hold.
        ExprNode *l2;
        ExprNode *setup = nullptr;
        if (l->op == op_ind) {
            // The address is evaluated once, before both uses.
            ExprNode *p = l->left;
            ExprNode *tmp = expr_make_temp_var_be(p->eflags);
            setup = bin(op_eq, p->eflags, tmp, p);
            l->left = expr_copy_tree(tmp);
            l2 = expr_copy_tree(l);
        } else {
            l2 = expr_copy_tree(l);
        }
        unsigned part = (cgelem_tyattr(l->eflags) & TYA_real) ? op_creal : op_cimag;
        e->right = expr_make_unary_be(part, l->eflags, bin(op_div, v->eflags, l2, v));
        e->op = op_eq;
        ExprNode *r = setup ? bin(op_comma, e->eflags, setup, e) : e;
        return cgelem_optimize_node(r, CGELEM_goal_value);
    }
    if (cgelem_optimising() && l->op == op_var && cgelem_is_integral(l->eflags) && pure(l)) {
        // x /= y and x %= y are spelled out.
        e->right = bin(e->op == op_divass ? op_div : op_mod, v->eflags, expr_copy_tree(l), v);
        e->op = op_eq;
        return cgelem_optimize_node(e, CGELEM_goal_value);
    }
    if (e->op == op_divass)
        return cgelem_div(e, CGELEM_goal_value);
    return e;
}

ExprNode *cgelem_opassign_through_conversion(ExprNode *e)
{
    ExprNode *c = e->left;
    CGELEM_CHECK(c && is_conversion(c->op), CGELEM_IE_opassign_conversion);
    ExprNode *x = c->left, *y = e->right;
    CGELEM_CHECK(x && y, CGELEM_IE_opassign_operands);
    if (x->op == op_comma) {
        // ((T)(a, b) op= y) becomes (a, ((T)b op= y)).
        ExprNode *cm = x;
        c->left = cm->right;
        cm->right->eflags = cm->eflags;
        cm->right = e;
        cm->eflags = e->eflags;
        cm->type = e->type;
        return cgelem_optimize_node(cm, CGELEM_goal_value);
    }
    uint32_t entry = e->eflags, T = c->eflags;
    unsigned conv = c->op, ic = cgelem_inverse_conversion[conv - op_cvt95];
    unsigned bop = e->op - (op_eq - op_none);
    e->left = x;
    c->left = nullptr;
    expr_free_tree(c);
    if ((op_attr2_table[e->op] & OPA2_low_bits) &&
        (conv == op_s2l || conv == op_us2l || conv == op_uc2s || conv == op_sc2s)) {
        // The low bits of the result depend only on the low bits of x.
        // The assignment's value is x's new value, so it takes x's type
        // and is widened back to the type it had: left typed T, its upper
        // bits would be whatever the narrow operation left there.
        if (e->op != op_shrass && e->op != op_shlass && e->op != op_ashrass)
            e->right = expr_make_unary_be(ic, x->eflags, y);
        e->eflags = x->eflags;
        return expr_make_unary_be(conv, entry, e);
    }
    CGELEM_CHECK(ic != op_none, CGELEM_IE_no_inverse);
    ExprNode *x2 = expr_copy_tree(x);
    ExprNode *op_node = bin(bop, T, expr_make_unary_be(conv, T, x2), y);
    ExprNode *value = op_node;
    unsigned yt = cgelem_tybasic(y->eflags), tb = cgelem_tybasic(T);
    if (bop == op_div && ((yt == ty_cdouble && (tb == ty_double || tb == ty_idouble)) ||
                          (yt == ty_cfloat && (tb == ty_float || tb == ty_ifloat)))) {
        op_node->eflags = (op_node->eflags & ~0xFFu) | yt;
        value = expr_make_unary_be((tb == ty_double || tb == ty_float) ? op_creal : op_cimag, T, op_node);
    }
    e->op = op_eq;
    e->eflags = x->eflags;
    e->right = expr_make_unary_be(ic, x->eflags, value);
    ExprNode *top = e;
    ExprNode **copy_slot = &op_node->left->left;
    while (is_conversion(e->left->op)) {
        // A target converted twice: each conversion is undone in turn.
        ExprNode *c2 = e->left;
        uint32_t c2_result = c2->eflags;
        unsigned c2op = c2->op;
        ExprNode *inner = c2->left;
        e->left = inner;
        c2->left = nullptr;
        expr_free_tree(c2);
        e->right = expr_make_unary_be(inverse_of(c2op), inner->eflags, e->right);
        e->eflags = inner->eflags;
        if (e->eflags != entry)
            top = expr_make_unary_be(c2op, c2_result, top);
    }
    if (e->eflags != entry &&
        !(cgelem_is_integral(e->eflags) && cgelem_is_integral(entry) && cgelem_tysize(e->eflags) == cgelem_tysize(entry)))
        top = expr_make_unary_be(conv, entry, top);

    ExprNode **target = innermost_target(&e->left);
    if ((*target)->op == op_ind) {
        // The address is evaluated once, before the read and the store.
        ExprNode **copy_target = innermost_target(copy_slot);
        ExprNode *p = (*target)->left;
        ExprNode *tmp = expr_make_temp_var_be(p->eflags);
        ExprNode *setup = bin(op_eq, p->eflags, tmp, p);
        (*target)->left = expr_copy_tree(tmp);
        if ((*copy_target)->op == op_ind) {
            expr_free_tree((*copy_target)->left);
            (*copy_target)->left = expr_copy_tree(tmp);
        }
        top = bin(op_comma, top->eflags, setup, top);
    }
    return top;
}

ExprNode *cgelem_negate_assign(ExprNode *e, int)
{
    return cgelem_hoist_comma(e);
}

ExprNode *cgelem_post_incdec(ExprNode *e, int)
{
    ExprNode *l = e->left;
    if (l->op != op_bit) {
        if (l->op == op_comma || is_assignment(l))
            return cgelem_hoist_comma(e);
        return e;
    }
    CGELEM_CHECK(cgelem_is_const(e->right), CGELEM_IE_postinc_step);
    int64_t d = expr_value_int(e->right);
    uint32_t t = e->eflags;
    BitField f = bitfield_of(l);
    uint32_t wt = l->left->eflags;
    e->op = e->op == op_postinc ? op_addass : op_minass;
    // The old value is the new one stepped back, read as the field reads.
    ExprNode *r = bin(op_sub, t, e, expr_make_const_be(t, e->op == op_addass ? d : -d));
    if (cgelem_is_unsigned_or_ptr(wt)) {
        r = bin(op_and, t, r, expr_make_const_be(t, (int64_t)f.mask));
    } else {
        ExprNode *up = bin(op_shl, wt, r, int_const(f.ws - f.width));
        r = bin(op_shr, t, up, int_const(f.ws - f.width));
    }
    return cgelem_optimize_node(r, CGELEM_goal_value);
}

// ---------------------------------------------------------------------------
// Structure values

namespace {

// The register-sized parts of a small structure. The structure records of
// this tool carry none, so no structure is split into two registers.
void struct_part_types(const TypeNode *, TypeNode **ty1, TypeNode **ty2)
{
    *ty1 = nullptr;
    *ty2 = nullptr;
}

// The scalar type code that holds a structure value of type `st`, or 0.
unsigned scalar_for(ExprNode *e, TypeNode *st)
{
    unsigned code = cgelem_tybasic(st->ty);
    uint32_t sz = typenode_size(st);
    TypeNode *ty1 = nullptr, *ty2 = nullptr;
    if (code == ty_struct)
        struct_part_types(st, &ty1, &ty2);
    bool kind = settings.target_env == 0x4000;
    int ws = cgelem_word_size();
    unsigned tym = 0;
    switch (sz) {
    case 1: tym = ty_char; break;
    case 2: tym = ty_short; break;
    case 4: tym = ty_long; break;
    case 8: tym = cgelem_int_size() == 2 ? 0u : (unsigned)ty_llong; break;
    case 3: tym = (e->op == op_unary142 && kind) ? (unsigned)ty_long : 0u; break;
    case 5: case 6: case 7: tym = (e->op == op_unary142 && kind) ? (unsigned)ty_llong : 0u; break;
    case 10: case 12:
        if ((uint32_t)ty_size_table[ty_ldouble] == sz && ty1 && !ty2 && cgelem_tybasic(ty1->ty) == ty_ldouble)
            tym = ty_ldouble;
        break;
    case 16: {
        ExprNode *v = e->op == op_streq ? e->right : nullptr;
        if (settings.sse && v && !op_is_leaf(v->op) && cgelem_tybasic(v->eflags) == ty_struct && v->left &&
            (cgelem_tyattr(v->left->eflags) & TYA_vector))
            tym = cgelem_tybasic(v->left->eflags);
        else if ((ws == 8 && code == ty_struct) || (code == ty_array && kind))
            tym = ty_ucent;
        else if (kind)
            tym = 0;
        else if (ty1 && !ty2)
            tym = cgelem_tybasic(ty1->ty);
        break;
    }
    default:
        break;
    }
    if (code == ty_struct && !kind) {
        if (ty1 && !ty2)
            tym = cgelem_tybasic(ty1->ty);
        else if (!ty1 && !ty2 && ws == 8)
            tym = 0;
        else if (ty1 && ty2 && ws == 8)
            tym = cgelem_is_floating(ty1->ty) ? ty_cdouble : ty_ucent;
    }
    CGELEM_CHECK(tym != ty_struct, CGELEM_IE_struct_scalar);
    return tym;
}

}  // namespace

void cgelem_retype_struct_value(ExprNode *e, unsigned type_code)
{
    while (e && (cgelem_tybasic(e->eflags) == ty_struct || cgelem_tybasic(e->eflags) == ty_array)) {
        e->eflags = (e->eflags & ~0xFFu) | type_code;
        switch (e->op) {
        case op_colon: case op_colon2: case op_eq:
            cgelem_retype_struct_value(e->left, type_code);
            e = e->right;
            break;
        case op_cond: case op_comma: case op_dtor_list:
            e = e->right;
            break;
        default:
            return;
        }
    }
}

ExprNode *cgelem_struct_value(ExprNode *e, int goal)
{
    if (e->op == op_streq) {
        if (e->left->op == op_comma || is_assignment(e->left))
            return cgelem_hoist_comma(e);
        if (e->right->op == op_comma) {
            // l = (a, b) becomes (a, l = b): the comma node becomes the
            // assignment and e the comma.
            ExprNode *v = e->right;
            ExprNode *a = v->left;
            v->op = op_streq;
            v->left = e->left;
            v->eflags = e->eflags;
            v->type = e->type;
            e->op = op_comma;
            e->left = a;
            e->right = v;
            return cgelem_optimize_node(e, goal);
        }
    }
    TypeNode *st = e->type;
    if (!st)
        return e;
    if (typenode_size(st) == 0) {
        if (e->op == op_streq) {
            e->op = op_comma;
            cgelem_changed = 1;
            return cgelem_optimize_node(e, CGELEM_goal_value);
        }
        return e;
    }
    unsigned tym = scalar_for(e, st);
    if (tym) {
        if (e->op == op_streq) {
            e->op = op_eq;
            e->eflags = (e->eflags & ~0xFFu) | tym;
            cgelem_retype_struct_value(e->left, tym);
            cgelem_retype_struct_value(e->right, tym);
            return cgelem_optimize_node(e, CGELEM_goal_value);
        }
        if (e->op == op_unary142) {
            ExprNode *a = e->left;
            e->left = nullptr;
            expr_free_tree(e);
            cgelem_retype_struct_value(a, tym);
            return a;
        }
        cgelem_retype_struct_value(e, tym);
        return e;
    }
    ExprNode **slot = e->op == op_streq ? &e->right : (e->op == op_unary142 ? &e->left : nullptr);
    if (!slot)
        return e;
    while ((*slot)->op == op_comma)
        slot = &(*slot)->right;
    ExprNode *x = *slot;
    if (x->op == op_var) {
        x->sym->flags &= ~0x100u;
    } else if (x->op == op_cond) {
        // A structure-valued ?: is read through the address it selects.
        uint32_t pt = cgelem_int_size() == 4 ? ty_ptr : ty_far_ptr;
        uint32_t ct = x->eflags;
        TypeNode *xt = x->type;
        ExprNode *a = cgelem_optimize_node(expr_make_unary_be(op_addr, pt, x), CGELEM_goal_value);
        ExprNode *ind = expr_make_unary_be(op_ind, ct, a);
        ind->type = xt;
        *slot = ind;
    }
    return e;
}
