// Expression type helpers and constant expressions.
#include "parser/msc.h"

#include <cstring>

#include "foundation/err.h"
#include "foundation/util.h"
#include "include/dt.h"
#include "include/list.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "include/el.h"
#include "repr/type.h"
#include "include/token.h"
#include "input/token.h"
#include "parser/cpp.h"
#include "parser/exp.h"
#include "parser/exp2.h"
#include "repr/el.h"
#include "repr/symbol.h"
#include "repr/evalu8.h"

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    MSC_IE_enum_no_base = 101,
    MSC_IE_vtshape = 122,
    MSC_IE_pointer_to_null = 84,
    MSC_IE_address_of_null = 167,
    MSC_IE_type_size = 54,
    MSC_IE_pointer_to_cached_null = 229,
    MSC_IE_reference_pointer = 239,
    MSC_IE_reference_to_null = 253,
    MSC_IE_array_no_element = 262,
    MSC_IE_value_no_type = 367,
    MSC_IE_static_symbol_code = 447,
    MSC_IE_lvalue_operand = 418,
};

// Takes one of the MSC_IE numbers, not a source line. Because it never returns, callers can use
// the pointer they have just tested without a further branch, and a case that ends in it does not
// fall through.
[[noreturn]] static void msc_assert(int line)
{
    fatal_internal_error("msc", line);
}

// Parses with the grammar entry of the current language, folds the tree, and accepts the result
// only if it has become a single integral constant. The tree is owned here and freed before
// returning. After a reported error the value is 0.
int64_t msc_int_const_expr()
{
    ExprNode *e = (settings.flags3 & CFG3_cplusplus) ? exp_assign() : exp_const_assign();
    if (settings.ansi && !(e->type && (ty_attr_table[tybasic(e->type->ty)] & TYA_integral)))
        err_error(MSG_integral_expected);
    e = evalu8_fold_sizeof(e);
    int64_t value = 0;
    // The fold must leave a bare constant node: a tree that still holds an operator or a variable
    // is refused, and so is a constant of a non-integral type such as 1.5.
    if (e->op == op_const && e->type && (ty_attr_table[tybasic(e->type->ty)] & TYA_integral))
        value = expr_const_int_value(e);   // narrowed and extended by the constant's type
    else
        err_error(MSG_int_const_expected);
    expr_free_tree(e);
    return value;
}

// The limit is inclusive: with a 2-byte int, 0xFFFF passes and 0x10000 is reported. With any other
// int size nothing is checked.
int msc_check_size_64k(uint32_t size)
{
    if (ty_size_table[ty_int] == 2 && size > 0xFFFF) {
        err_error(MSG_size_exceeds_64k);
        return 1;
    }
    return 0;
}

// The code of a pointer to a member function of the given code.
static uint32_t member_ptr_code(uint32_t func_code)
{
    switch (func_code) {
    case ty_far_cfunc:
    case ty_far_pascal_func:
    case ty_far_std_func:
    case ty_far_sys_func:
    case ty_interrupt_func:
        return ty_far_ptr;
    case ty_far16_pascal_func:
        return ty_far16_ptr;
    default:
        return ty_ptr;
    }
}

// The virtual-table shape type needs the virtual-table pointer symbol of the
// class machinery, which does not exist yet: asking for it is an internal
// error of this module for now.
uint32_t msc_backend_type(TypeNode *t)
{
    // The word is split so that only the code is replaced: a const ty_wchar becomes a const
    // ty_ushort. Where the new code comes from t->next, that type's own modifiers are dropped by
    // tybasic.
    uint32_t code = tybasic(t->ty);
    uint32_t mods = t->ty & ~(uint32_t)TY_MASK_CODE;
    switch (code) {
    case ty_bool:
        return mods | ty_char;
    case ty_char16:
    case ty_wchar:
        return mods | ty_ushort;
    case ty_dchar:
        return mods | ty_ulong;
    case ty_enum:
        if (!t->next)
            msc_assert(MSC_IE_enum_no_base);
        return mods | tybasic(t->next->ty);
    case ty_ref: {
        TypeNode *r = t->next;
        // A class may carry its own pointer kind in this_kind, and a reference to it must then use
        // that kind. Zero means the class has none, and the default pointer type applies.
        if (r && tybasic(r->ty) == ty_struct && r->tag && r->tag->sinfo && r->tag->sinfo->this_kind)
            return mods | r->tag->sinfo->this_kind;
        return mods | tybasic(settings.ptr_type);
    }
    case ty_near_ref:
        return mods | ty_ptr;
    case ty_far_ref:
        return mods | ty_far_ptr;
    case ty_nullptr:
        return mods | tybasic(settings.ptr_type);
    case ty_memptr: {
        // A pointer to a member function takes the pointer kind that fits the function's code,
        // while a pointer to a data member is represented as an unsigned integer.
        TypeNode *m = t->next;
        if (m && (ty_attr_table[tybasic(m->ty)] & TYA_function))
            return mods | member_ptr_code(tybasic(m->ty));
        return mods | ty_uint;
    }
    case ty_vtshape:
        msc_assert(MSC_IE_vtshape);
    default:
        return t->ty;
    }
}

// Starts from the default pointer kind and lets the pointed-to type override it: a class through
// this_kind, a function through its near, far or far16 code.
TypeNode *msc_pointer_to(TypeNode *type)
{
    if (!type)
        msc_assert(MSC_IE_pointer_to_null);
    uint32_t code = tybasic(settings.ptr_type);
    switch (tybasic(type->ty)) {
    case ty_void:
        // The whole type word is compared, so only unqualified void gets the shared node; const
        // void has modifier bits set and gets a pointer of its own. A caller that wants to modify
        // the result must allow for this sharing, as msc_array_decay does.
        if (type->ty == ty_void && typenode_void_ptr)
            return typenode_void_ptr;
        break;
    case ty_struct:
        if (type->tag && type->tag->sinfo && type->tag->sinfo->this_kind)
            code = type->tag->sinfo->this_kind;
        break;
    case ty_cfunc:
    case ty_pascal_func:
    case ty_std_func:
    case ty_sys_func:
        // Near functions get ty_ptr whatever settings.ptr_type says, so the default pointer kind
        // does not affect pointers to code.
        code = ty_ptr;
        break;
    case ty_far_cfunc:
    case ty_far_pascal_func:
    case ty_far_std_func:
    case ty_far_sys_func:
    case ty_interrupt_func:
        code = ty_far_ptr;
        break;
    case ty_far16_pascal_func:
        code = ty_far16_ptr;
        break;
    default:
        break;
    }
    return typenode_new_with_next(code, type);
}

// The kind is settled by the first rule that applies: the pointer under an indirection, then the
// far or code-segment modifier of the type, then the storage class of the symbol, and last
// msc_pointer_to.
TypeNode *msc_address_of_type(TypeNode *type, ExprNode *e)
{
    if (!type)
        msc_assert(MSC_IE_address_of_null);
    // &*p is exactly p's pointer type. When an array *p decays, the
    // pointer is to its element type: a pointer of p's kind to that.
    if (e && e->op == op_ind && e->left && e->left->type &&
        (ty_attr_table[tybasic(e->left->type->ty)] & TYA_pointer)) {
        TypeNode *pt = e->left->type;
        if (pt->next == type)
            return pt;
        // With p a pointer to int[3] and *p decayed to int, pt->next is the array and its element
        // is the requested type, so the result is a pointer to int of the same kind as p. Types
        // are compared by node identity, not by structure.
        if (pt->next && tybasic(pt->next->ty) == ty_array && pt->next->next == type)
            return typenode_new_with_next(tybasic(pt->ty), type);
        return pt;
    }
    uint32_t code = 0;
    if (type->ty & mTYfar) {
        code = ty_far_ptr;
    } else if (type->ty & mTYcs) {
        code = ty_cs_ptr;
    } else if (e && (e->op == op_var || e->op == op_relconst) && e->sym) {
        Symbol *s = e->sym;
        // A class with its own pointer kind skips the storage-class rules, so that code stays 0
        // and msc_pointer_to below picks this_kind.
        bool class_kind = (settings.flags3 & CFG3_cplusplus) && tybasic(type->ty) == ty_struct &&
                          type->tag && type->tag->sinfo && type->tag->sinfo->this_kind;
        if (!class_kind) {
            switch (s->sclass) {
            case sc_auto: case sc_register: case sc_parameter: case sc_regpar:
            case sc_fastpar: case sc_shadowreg: case sc_bprel:
                code = (settings.winflags & WFL_w) ? ty_ss_ptr : ty_ptr;   // "-Ww": SS differs from DS
                break;
            case sc_static: case sc_extern: case sc_global: case sc_comdef: case sc_comdat:
                // Functions are left out here: their pointer kind depends on the function's code,
                // which msc_pointer_to examines.
                if (!(ty_attr_table[tybasic(type->ty)] & TYA_function))
                    code = ty_ptr;
                break;
            default:
                break;
            }
        }
    }
    // Zero means that no rule above has chosen a kind.
    if (!code)
        return msc_pointer_to(type);
    return typenode_new_with_next(code, type);
}

TypeNode *msc_strip_arrays(TypeNode *type)
{
    // For int[2][3] the loop steps over two array nodes and stops at int. A null type, or an array
    // without an element type, gives null.
    while (type && tybasic(type->ty) == ty_array)
        type = type->next;
    return type;
}

int32_t msc_type_size(uint32_t code)
{
    code = tybasic(code);
    // Void is answered before the table is read, so its entry there never matters.
    if (code == ty_void)
        return 1;
    int32_t size = ty_size_table[code];
    if (size == -1)
        msc_assert(MSC_IE_type_size);
    return size;
}

TypeNode *msc_pointer_to_cached(TypeNode *type)
{
    if (!type)
        msc_assert(MSC_IE_pointer_to_cached_null);
    uint32_t code = tybasic(type->ty);
    // The type must be the prebuilt node itself. A separate node with the same code, such as a
    // qualified int, fails the comparison and gets a new pointer. The range test comes first
    // because it guards both table accesses.
    if (code < TY_COUNT && typenode_basic_types[code] == type && typenode_basic_ptrs[code])
        return typenode_basic_ptrs[code];
    return msc_pointer_to(type);
}

TypeNode *msc_reference_pointer(TypeNode *ref)
{
    if (!ref || !ref->next)
        msc_assert(MSC_IE_reference_pointer);
    // The reference's own code decides for near and far references; otherwise the kind follows
    // from the referred-to type.
    switch (tybasic(ref->ty)) {
    case ty_near_ref:
        return typenode_new_with_next(ty_ptr, ref->next);   // the near pointer, as msc_backend_type has it
    case ty_far_ref:
        return typenode_new_with_next(ty_far_ptr, ref->next);
    default:
        return msc_pointer_to(ref->next);
    }
}

TypeNode *msc_reference_to(TypeNode *type)
{
    if (!type)
        msc_assert(MSC_IE_reference_to_null);
    return typenode_new_with_next(ty_ref, type);
}

TypeNode *msc_array_decay(TypeNode *type)
{
    if (!type || tybasic(type->ty) != ty_array)
        return type;
    if (!type->next)
        msc_assert(MSC_IE_array_no_element);
    TypeNode *p = msc_pointer_to(type->next);
    // A far array needs a far pointer, but msc_pointer_to sees only the element type and not the
    // array's modifier. A pointer that is already far is kept.
    if ((type->ty & mTYfar) && !(ty_attr_table[tybasic(p->ty)] & TYA_far_ptr))
        p = typenode_new_with_next(ty_far_ptr, type->next);
    uint32_t quals = type->ty & (mTYconst | mTYvolatile);
    if (quals && p == typenode_void_ptr)
        p = typenode_new_with_next(tybasic(p->ty), type->next);   // the shared void * stays unqualified
    // The qualifiers are written into the pointer node itself, which is why a shared node had to
    // be replaced first.
    p->ty |= quals;
    p->refcount++;   // the caller's reference moves from the array to the pointer
    typenode_release(type);
    return p;
}

// The scalar kinds an lvalue may have, and the aggregates.
static bool lvalue_type_ok(TypeNode *t, bool address_of)
{
    // An array passes only as the operand of an address operator; scalars and structs pass for the
    // other operators too.
    uint32_t code = tybasic(t->ty);
    uint32_t a = ty_attr_table[code];
    if (a & (TYA_integral | TYA_real | TYA_complex | TYA_imaginary | TYA_pointer | TYA_member_ptr |
             TYA_null_ptr))
        return true;
    if (code == ty_struct)
        return true;
    return address_of && code == ty_array;
}

// Whether the operand is an lvalue form; a C++ conditional is rewritten into
// an indirection through the conditional of the two branches' addresses.
static bool lvalue_form(ExprNode **slot, int depth)
{
    // The operand is passed by the address of its slot so that a conditional can be replaced in
    // its parent. The depth limit bounds the recursion on very deep trees, which then count as no
    // lvalue.
    ExprNode *e = *slot;
    if (!e || depth > 1000)
        return false;
    switch (e->op) {
    case op_ind:
    case op_bit:
        return true;
    case op_var:
        // Without the ANSI setting any variable qualifies. With it, the node's type must still
        // match the symbol's, so a variable node that was given another type is refused, except
        // for names beginning with _anon_.
        if (!settings.ansi || !e->sym)
            return true;
        if (!strncmp(e->sym->name, "_anon_", 6))
            return true;
        return e->sym->type == e->type || (e->sym->type && e->type && exp_type_match(e->sym->type, e->type, TM_exact));
    case op_comma:
        // The value of a comma expression is its right operand, so that operand decides, and a
        // conditional found there is rewritten in place.
        return lvalue_form(&e->right, depth + 1);
    case op_cond: {
        if (!(settings.flags3 & CFG3_cplusplus))
            return false;
        ExprNode *colon = e->right;
        if (!colon || colon->op != op_colon || !colon->left || !colon->right)
            return false;
        // Both branches are checked before either is wrapped. A nested conditional has by then
        // become an op_ind node, so its address can be taken below like that of any other
        // indirection.
        if (!lvalue_form(&colon->left, depth + 1) || !lvalue_form(&colon->right, depth + 1))
            return false;
        colon->left = expr_make_unary(op_addr, msc_address_of_type(colon->left->type, colon->left), colon->left);
        colon->right = expr_make_unary(op_addr, msc_address_of_type(colon->right->type, colon->right), colon->right);
        // The composite type is read back from colon->type. If that is not a usable pointer, the
        // right branch's pointer type is used instead.
        exp_composite_pointer(colon);
        TypeNode *pt = colon->type;
        if (!pt || !(ty_attr_table[tybasic(pt->ty)] & TYA_pointer) || !pt->next)
            pt = colon->right->type;
        // The old conditional node is kept and now yields a pointer: c ? a : b becomes *(c ? &a :
        // &b), with the new indirection stored in the parent's slot.
        expr_replace_type(e, pt);
        *slot = expr_make_unary(op_ind, pt->next, e);
        return true;
    }
    default:
        return false;
    }
}

void msc_check_lvalue(ExprNode *e)
{
    if (!e || !e->left || !e->left->type)
        msc_assert(MSC_IE_lvalue_operand);
    // The form is tested first because it may replace e->left; the type test then reads the node
    // that is there afterwards. Arrays are let through only when e is op_addr.
    if (!lvalue_form(&e->left, 0) || !lvalue_type_ok(e->left->type, e->op == op_addr))
        err_error(MSG_lvalue_expected);
}

// The name shown for an assignment to a constant: the variable's, "*" and
// the pointer variable's for an indirection, or nothing.
static const char *const_target_name(ExprNode *e, char *buf, size_t size)
{
    bool cpp = settings.flags3 & CFG3_cplusplus;
    if (e->op == op_var && e->sym)
        return cpp ? cpp_pretty_name(e->sym) : e->sym->name;
    if (e->op == op_ind && e->left && e->left->op == op_var && e->left->sym) {
        // A name too long for the buffer is cut off by snprintf. Only this form uses buf, so the
        // result must not outlive the caller's array.
        snprintf(buf, size, "*%s", cpp ? cpp_pretty_name(e->left->sym) : e->left->sym->name);
        return buf;
    }
    return "";
}

void msc_check_modifiable(ExprNode *e)
{
    msc_check_lvalue(e);
    // The operand is fetched after the check, since msc_check_lvalue may have put a new node
    // there.
    ExprNode *l = e->left;
    if (l->type && (l->type->ty & mTYconst)) {
        char buf[1024];
        err_error(MSG_assign_to_const, const_target_name(l, buf, sizeof buf));
    }
    // The range test depends on the compound assignment operators being numbered consecutively
    // from op_addass to op_orass; op_ashrass is tested by itself. Reordering the operator codes
    // would change what is checked here.
    if ((e->op >= op_addass && e->op <= op_orass) || e->op == op_ashrass)
        msc_require_value_type(l);
}

void msc_require_value_type(ExprNode *e)
{
    if (!e || !e->type)
        msc_assert(MSC_IE_value_no_type);
    switch (tybasic(e->type->ty)) {
    case ty_nullptr:
        err_error(MSG_nullptr_no_bool);
        break;
    case ty_void:
        err_error(MSG_void_no_value);
        break;
    case ty_struct:
        err_error(MSG_undefined_struct_use);
        break;
    default:
        break;
    }
}

void msc_warn_assignment(ExprNode *e)
{
    // Only the root of the condition is examined, so (a = b) != 0 gives no warning. A null
    // expression is accepted.
    if (e && e->op == op_eq)
        err_warning(WARN_assignment_as_condition);
}

void msc_check_abstract(TypeNode *type)
{
    TypeNode *t = msc_strip_arrays(type);
    // A struct whose tag or sinfo is not set passes without a message, because there are no flags
    // to test.
    if (t && tybasic(t->ty) == ty_struct && t->tag && t->tag->sinfo &&
        (t->tag->sinfo->sflags & STR_abstract)) {
        const char *name = (settings.flags3 & CFG3_cplusplus) ? cpp_pretty_name(t->tag) : t->tag->name;
        err_error(MSG_abstract_instance, name);
    }
}

// Rounds up by division, so the multiple need not be a power of two but must not be zero. With a
// multiple of 4, offset 5 becomes 8 and offset 8 stays 8.
static uint32_t round_up(uint32_t offset, uint32_t multiple)
{
    return (offset + multiple - 1) / multiple * multiple;
}

uint32_t msc_align_member(uint32_t offset, uint32_t alignment, TypeNode *type)
{
    TypeNode *t = msc_strip_arrays(type);
    // The packing is held as the boundary minus one: 0 packs to bytes, 1 to 2-byte and 7 to 8-byte
    // boundaries. This explains the pack + 1 below and the early return for 0.
    uint32_t pack = (uint32_t)settings.pack;
    if (t && tybasic(t->ty) == ty_struct && t->tag && t->tag->sinfo)
        pack = t->tag->sinfo->pack;
    if (pack == 0)
        return offset;
    switch (alignment) {
    case 1:
        return offset;
    case 2:
        return round_up(offset, 2);
    case 3:
    case 4:
        // Packing to 2-byte boundaries (pack is 1) lowers a 4-byte alignment to 2; any wider
        // packing leaves it at 4.
        return round_up(offset, pack == 1 ? 2 : 4);
    default:
        // A member is never placed beyond its own alignment: under a packing
        // wider than the type needs (pack(16) and a double, say) the type's
        // alignment holds, as the target's layout has it.
        if (alignment > 4 && (alignment & (alignment - 1)) == 0 && alignment < pack + 1)
            return round_up(offset, alignment);
        // The packing limits a larger alignment: with alignment 16 and pack 7, offset 12 goes to
        // 16 as a multiple of 8. An alignment of 0, or one above 4 that is not a power of two,
        // also ends here.
        return round_up(offset, pack + 1);
    }
}

uint32_t msc_align_for_type(uint32_t offset, uint32_t size)
{
    switch (size) {
    case 1: return offset;
    case 2: return round_up(offset, 2);
    case 4: return round_up(offset, 4);
    case 8: return round_up(offset, 8);
    // Sizes without an alignment of their own use the pointer size: with 4-byte pointers, a
    // 10-byte datum at offset 5 moves to 8.
    default: return round_up(offset, (uint32_t)msc_type_size(ty_ptr));
    }
}

enum : uint8_t { MSC_LOC_STATIC_DATA = 4 };
enum : int32_t { MSC_DATA_SEGMENT = 2 };

Symbol *msc_make_static_symbol(uint32_t code, DataDef *data)
{
    if (tybasic(code) >= TY_COUNT)
        msc_assert(MSC_IE_static_symbol_code);
    // Modifiers in the code are dropped: the symbol gets the shared prebuilt type, or a new node
    // when the table has none for that code.
    TypeNode *t = typenode_basic_types[tybasic(code)];
    if (!t)
        t = typenode_new(tybasic(code));
    Symbol *s = sym_new_temp(sc_locstat, t);
    s->location = MSC_LOC_STATIC_DATA;
    // The symbol keeps the caller's pointer, not a copy of the data.
    s->dt = data;
    s->segment = MSC_DATA_SEGMENT;
    return s;
}

// The image relocation is never enabled, so no loaded image range exists
// and no pointer lies inside one: only the routine is called on each cell.
void msc_relocate_list(ListCell *list, void (*routine)(void **data))
{
    // The next link is read after the routine has run, so the routine may change the data pointer
    // through its address but must not free the cell.
    for (ListCell *c = list; c; c = c->next)
        if (routine)
            routine(&c->data);
}
