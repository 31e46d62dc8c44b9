// The expression optimizer's memory, address, call, intrinsic and marker
// handlers: bit-field reads as shifts and masks, address-of and indirection
// pairs cancelled, string and block operations of known length as structure
// copies and block compares, register pairs ordered, and the C++
// exception-handling markers dropped in functions that use structured
// exception handling.
#include "codegen/cgelem_internal.h"

#include <cstring>

#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "repr/el.h"
#include "repr/symbol.h"
#include "repr/type.h"

namespace {

// Internal errors of the memory and address handlers.
enum : int {
    CGELEM_IE_bitfield_past_word = 80,   // a bit field extends past its storage word
    CGELEM_IE_address_negass = 81,       // the address of a negate-in-place
    CGELEM_IE_block_memory_op = 82,      // a block handler called for another operator
};

ExprNode *int_const(int64_t v) { return expr_make_const_be(ty_int, v); }

// e is freed and its operand in the slot returned, typed like e.
ExprNode *replace_by(ExprNode *e, ExprNode **slot)
{
    ExprNode *x = *slot;
    *slot = nullptr;
    x->eflags = e->eflags;
    expr_free_tree(e);
    return x;
}

// A new array of char of `n` bytes, the structure type of a block copy.
TypeNode *char_block_type(uint32_t n)
{
    TypeNode *t = typenode_new_with_next(ty_array, typenode_basic(ty_char));
    t->dim = n;
    t->refcount = 1;
    return t;
}

ExprNode *struct_ind(ExprNode *p, TypeNode *type)
{
    ExprNode *e = expr_make_unary_be(op_ind, ty_struct, p);
    e->type = type;
    return e;
}

// Removes a near-to-far conversion from the operand in the slot.
void strip_near_to_far(ExprNode **slot)
{
    if (*slot && (*slot)->op == op_near2far)
        cgelem_strip_operand(slot);
}

}  // namespace

ExprNode *cgelem_bitfield(ExprNode *e, int)
{
    ExprNode *w = e->left;
    uint32_t place = (uint32_t)expr_value_int(e->right);
    unsigned pos = place & 0xFF, width = (place >> 8) & 0xFF;
    unsigned ws = (unsigned)cgelem_tysize(w->eflags) * 8;
    CGELEM_CHECK(pos + width <= ws, CGELEM_IE_bitfield_past_word);
    uint32_t t = e->eflags;
    bool uns = cgelem_is_unsigned_or_ptr(w->eflags);
    expr_free_tree(e->right);
    e->right = nullptr;

    if (width == 8 && ws == 16 && pos == 0) {
        // The low byte of a 16-bit word, widened.
        e->op = uns ? op_uc2s : op_sc2s;
        e->left = expr_make_unary_be(op_s2c, uns ? ty_uchar : ty_schar, w);
        return cgelem_optimize_node(e, CGELEM_goal_value);
    }
    uint64_t mask = width >= 64 ? ~0ull : ((1ull << width) - 1);
    unsigned left_count, right_count;
    if (uns) {
        left_count = 0;
        right_count = pos;
        if (width + pos == ws)
            mask = ~0ull;
    } else {
        // The right shift of the signed word fills with the sign bit.
        left_count = ws - width - pos;
        right_count = ws - width;
        mask = ~0ull;
    }
    ExprNode *shl = expr_make_binary_be(op_shl, w->eflags, w, int_const(left_count));
    ExprNode *shr = expr_make_binary_be(op_shr, w->eflags, shl, int_const(right_count));
    e->op = op_and;
    e->left = shr;
    e->right = expr_make_const_be(t, (int64_t)mask);
    return cgelem_optimize_node(e, CGELEM_goal_value);
}

ExprNode *cgelem_indirect(ExprNode *e, int)
{
    uint32_t t = e->eflags;
    ExprNode *a = e->left;
    if (a->op == op_relconst) {
        a->op = op_var;
        a->type = e->type;
        return replace_by(e, &e->left);
    }
    if (cgelem_optimising() && a->op == op_add && a->right->op == op_relconst &&
        cgelem_tybasic(a->right->eflags) == ty_far_ptr &&
        (sclass_attributes[(uint8_t)a->right->sym->sclass] & SCA_stack)) {
        ExprNode *s = a->right;
        a->eflags = (a->eflags & 0x187B00) | ty_ss_ptr;
        s->eflags = (s->eflags & 0x187B00) | ty_ss_ptr;
        return e;
    }
    if (a->op == op_comma) {
        // *(x, y) becomes (x, *y).
        e->left = a->right;
        a->right = e;
        a->eflags = t;
        a->type = e->type;
        cgelem_changed = 1;
        return a;
    }
    return e;
}

ExprNode *cgelem_address(ExprNode *e, int)
{
    uint32_t t = e->eflags;
    ExprNode *a = e->left;
    switch (a->op) {
    case op_var:
        a->op = op_relconst;
        a->sym->flags &= ~(0x100u | 0x400u);
        return cgelem_optimize_node(replace_by(e, &e->left), CGELEM_goal_value);
    case op_ind: {
        ExprNode *p = a->left;
        int psz = cgelem_tysize(p->eflags), tsz = cgelem_tysize(t);
        if (psz == tsz)
            return replace_by(e, &a->left);
        a->left = nullptr;
        e->left = nullptr;
        expr_free_tree(e);
        expr_free_tree(a);
        return cgelem_optimize_node(expr_make_unary_be(tsz > psz ? op_near2far : op_far2near, t, p),
                                    CGELEM_goal_value);
    }
    case op_comma:
        // &(x, y) becomes (x, &y).
        e->left = a->right;
        a->right = e;
        a->eflags = t;
        return cgelem_optimize_node(a, CGELEM_goal_value);
    case op_cond: {
        // &(c ? p : q) becomes c ? &p : &q.
        ExprNode *colon = a->right;
        colon->left = expr_make_unary_be(op_addr, t, colon->left);
        colon->right = expr_make_unary_be(op_addr, t, colon->right);
        colon->eflags = t;
        e->left = nullptr;
        a->eflags = t;
        expr_free_tree(e);
        return cgelem_optimize_node(a, CGELEM_goal_value);
    }
    case op_negass:
        cgelem_assert(CGELEM_IE_address_negass);
    default:
        break;
    }
    if (a->op == op_streq || (op_attr2_table[a->op] & OPA2_assign)) {
        ExprNode *target = a->left;
        ExprNode *second;
        if (target->op == op_var) {
            // &(v = y) becomes (v = y), &v.
            second = expr_make_unary_be(op_addr, t, expr_copy_tree(target));
        } else if (target->op == op_ind) {
            // &(*p = y) becomes (*(tmp = p) = y), tmp.
            second = nullptr;
            cgelem_assign_to_temp(&target->left, &second);
        } else {
            return e;
        }
        e->left = nullptr;
        expr_free_tree(e);
        return cgelem_optimize_node(expr_make_binary_be(op_comma, t, a, second), CGELEM_goal_value);
    }
    return e;
}

ExprNode *cgelem_call(ExprNode *e, int)
{
    ExprNode *f = e->left;
    if (f->op == op_comma || f->op == op_streq || (op_attr2_table[f->op] & OPA2_assign))
        return cgelem_hoist_comma(e);
    return e;
}

ExprNode *cgelem_param_list(ExprNode *e, int)
{
    if (!cgelem_optimising() && cgelem_word_size() != 8)
        cgelem_split_pair_arg(e);
    return e;
}

void cgelem_split_pair_arg(ExprNode *e)
{
    ExprNode *a = e->left;
    if (a->op == op_binary160) {
        a->op = op_param;
    } else if (a->op == op_binary159 && !expr_has_side_effect(a)) {
        a->op = op_param;
        ExprNode *x = a->left;
        a->left = a->right;
        a->right = x;
    }
}

ExprNode *cgelem_strcpy(ExprNode *e, int)
{
    if (cgelem_optimising() && e->right->op == op_near2far) {
        cgelem_strip_operand(&e->right);
        return cgelem_optimize_node(e, CGELEM_goal_value);
    }
    ExprNode *b = e->right;
    if (b->op != op_string)
        return e;
    // strcpy(a, "...") copies the literal and its terminator as a block;
    // its value is the destination.
    uint32_t n = (uint32_t)strnlen((const char *)b->string, b->length);
    uint32_t t = e->eflags;
    TypeNode *block = char_block_type(n + 1);
    ExprNode *a = e->left;
    ExprNode *a2 = expr_copy_tree(a);
    e->op = op_streq;
    e->eflags = ty_struct;
    e->type = block;
    e->left = struct_ind(a, block);
    e->right = struct_ind(b, block);
    if (expr_has_side_effect(a2))
        cgelem_assign_to_temp(&e->left->left, &a2);
    return cgelem_optimize_node(expr_make_binary_be(op_comma, t, e, a2), CGELEM_goal_value);
}

ExprNode *cgelem_strcmp(ExprNode *e, int)
{
    if (!cgelem_optimising())
        return e;
    strip_near_to_far(&e->left);
    if (e->right->op == op_near2far) {
        cgelem_strip_operand(&e->right);
        return e;
    }
    ExprNode *b = e->right;
    if (b->op != op_string)
        return e;
    // Comparing with a literal compares its bytes and terminator.
    uint32_t n = (uint32_t)strnlen((const char *)b->string, b->length);
    ExprNode *args = expr_make_binary_be(op_param, e->eflags, e->left, b);
    e->op = op_memcmp;
    e->left = args;
    e->right = int_const(n + 1);
    return cgelem_optimize_node(e, CGELEM_goal_value);
}

ExprNode *cgelem_block_memory(ExprNode *e, int)
{
    if (!cgelem_optimising()) {
        CGELEM_CHECK(e->op == op_memcpy || e->op == op_memcmp || e->op == op_memset,
                     CGELEM_IE_block_memory_op);
        return e;
    }
    switch (e->op) {
    case op_memcmp:
        if (e->left->op == op_param) {
            strip_near_to_far(&e->left->left);
            strip_near_to_far(&e->left->right);
        }
        return e;
    case op_memset:
        strip_near_to_far(&e->left);
        return e;
    case op_memcpy:
        break;
    default:
        cgelem_assert(CGELEM_IE_block_memory_op);
    }
    ExprNode *list = e->right;
    strip_near_to_far(&e->left);
    if (list->op != op_param)
        return e;
    strip_near_to_far(&list->left);
    ExprNode *count = list->right;
    if (!cgelem_is_const(count))
        return e;
    uint32_t t = e->eflags;
    uint64_t n = (uint64_t)expr_value_int(count);
    ExprNode *dest = e->left, *src = list->left;
    list->left = nullptr;
    expr_free_tree(list);
    if (n == 0) {
        // Nothing is copied: the operands are evaluated, the value is the
        // destination.
        e->op = op_comma;
        e->left = src;
        e->right = dest;
        return cgelem_optimize_node(e, CGELEM_goal_value);
    }
    TypeNode *block = char_block_type((uint32_t)n);
    ExprNode *d2 = expr_copy_tree(dest);
    e->op = op_streq;
    e->eflags = ty_struct;
    e->type = block;
    e->left = struct_ind(dest, block);
    e->right = struct_ind(src, block);
    if (cgelem_tysize(t) > cgelem_tysize(d2->eflags))
        d2 = expr_make_unary_be(op_near2far, t, d2);
    if (expr_has_side_effect(d2)) {
        ExprNode **inner = d2->op == op_near2far ? &d2->left : &d2;
        cgelem_assign_to_temp(&e->left->left, inner);
    }
    return cgelem_optimize_node(expr_make_binary_be(op_comma, t, e, d2), CGELEM_goal_value);
}

ExprNode *cgelem_pair(ExprNode *e, int)
{
    if (cgelem_is_const(e->left)) {
        e->op = e->op == op_binary159 ? op_binary160 : op_binary159;
        ExprNode *x = e->left;
        e->left = e->right;
        e->right = x;
    }
    return e;
}

ExprNode *cgelem_eh_marker(ExprNode *e, int)
{
    Symbol *f = sym_current_function;
    if (!f || !f->finfo || !(f->finfo->fflags2 & FF2_seh))
        return e;
    if (e->op == op_dtor_list)
        return expr_take_right(e);
    expr_free_tree(e);
    return int_const(0);
}
