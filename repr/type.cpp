// Types and parameter lists.
//
// Type nodes are shared and reference-counted: every owner (a symbol, an
// expression node, the next link of another type, a parameter) holds one
// reference, and a node whose count drops to 0 is released together with
// what it owns. A change to a node that others also hold is made on a copy
// (copy on write). Nodes and parameter records come from the never-freed
// pool and are recycled through a free list of their own kind.
#include "repr/type.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/err.h"
#include "repr/el.h"
#include "repr/pch_move.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "parser/cpp.h"
#include "parser/exp2.h"
#include "parser/msc.h"
#include "parser/template.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/symbol.h"

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    TYPE_IE_typenode_new = 101,
    TYPE_IE_typenode_new_with_next = 127,
    TYPE_IE_typenode_new_member_ptr = 139,
    TYPE_IE_typenode_release_refcount = 161,
    TYPE_IE_typenode_release_code = 166,
    TYPE_IE_typenode_copy_no_src = 190,
    TYPE_IE_typenode_copy_code = 198,
    TYPE_IE_own_node = 247,
    TYPE_IE_slot_node = 263,
    TYPE_IE_typenode_size = 390,
    TYPE_IE_typenode_size_code = 393,
    TYPE_IE_size_enum_no_base = 403,
    TYPE_IE_typenode_size_be = 411,
    TYPE_IE_typenode_size_no_tag = 420,
    TYPE_IE_size_array_no_element = 438,
    TYPE_IE_typenode_size_default = 469,
    TYPE_IE_typenode_alignment_code = 478,
    TYPE_IE_typenode_alignment_no_tag = 484,
    TYPE_IE_typenode_alignment = 497,
    TYPE_IE_paramlist_copy = 638,
};

// Being noreturn, it can end a branch of a value-returning function such as typenode_size with no
// return after it.
[[noreturn]] static void type_assert(int line)
{
    fatal_internal_error("type", line);
}

// The module's state: the permanent types made at start-up and the free
// lists of type nodes and parameter records.  All of them lie in the
// front-end heap; the reset forgets them, as the heap's release drops them.
struct TypeState {
    // Indexed by plain type code. Slots of codes that typenode_module_init does not list stay
    // null.
    TypeNode *typenode_basic_types[TY_COUNT] = {};
    // Indexed by the code of the type pointed to, not by a pointer code: the entry for ty_void is
    // the void pointer.
    TypeNode *typenode_basic_ptrs[TY_COUNT] = {};
    TypeNode *typenode_default_func = nullptr;
    TypeNode *typenode_pascal_func = nullptr;
    TypeNode *typenode_d_func = nullptr;
    TypeNode *typenode_plain_char = nullptr;
    uint32_t typenode_ptrdiff_code = 0;
    uint32_t typenode_size_code = 0;
    TypeNode *typenode_ptrdiff_type = nullptr;
    TypeNode *typenode_size_type = nullptr;
    TypeNode *typenode_void_ptr = nullptr;
    TypeNode *typenode_const_void = nullptr;
    TypeNode *typenode_truth_type = nullptr;
    TypeNode *type_free_nodes = nullptr;   // linked through next
    Param *param_free_records = nullptr;   // linked through next
};
static TypeState type_state;

// These references stay valid across typenode_reset, because the reset assigns a new value to the
// same type_state object instead of replacing the object.
TypeNode *(&typenode_basic_types)[TY_COUNT] = type_state.typenode_basic_types;
TypeNode *(&typenode_basic_ptrs)[TY_COUNT] = type_state.typenode_basic_ptrs;
TypeNode *&typenode_default_func = type_state.typenode_default_func;
TypeNode *&typenode_pascal_func = type_state.typenode_pascal_func;
TypeNode *&typenode_d_func = type_state.typenode_d_func;
TypeNode *&typenode_plain_char = type_state.typenode_plain_char;
uint32_t &typenode_ptrdiff_code = type_state.typenode_ptrdiff_code;
uint32_t &typenode_size_code = type_state.typenode_size_code;
TypeNode *&typenode_ptrdiff_type = type_state.typenode_ptrdiff_type;
TypeNode *&typenode_size_type = type_state.typenode_size_type;
TypeNode *&typenode_void_ptr = type_state.typenode_void_ptr;
TypeNode *&typenode_const_void = type_state.typenode_const_void;
TypeNode *&typenode_truth_type = type_state.typenode_truth_type;
static TypeNode *&type_free_nodes = type_state.type_free_nodes;
static Param *&param_free_records = type_state.param_free_records;

void typenode_reset()
{
    // No node is released here. After this the permanent types are null and both free lists are
    // empty, so typenode_module_init has to run before the permanent types are used again.
    type_state = TypeState{};
}

// The code indexes the table directly, so it must already be stripped by tybasic and lie below
// TY_COUNT.
static bool is_function_code(uint32_t code)
{
    return (ty_attr_table[code] & TYA_function) != 0;
}

static bool is_pointer_code(uint32_t code)
{
    return (ty_attr_table[code] & TYA_pointer) != 0;
}

// A template instance keeps its arguments in params just as a function keeps its parameters, so
// release, copy and the dependency test treat both alike.
static bool has_params(uint32_t code)
{
    return is_function_code(code) || code == ty_template;
}

static bool cplusplus()
{
    return (settings.flags3 & CFG3_cplusplus) != 0;
}

// The name of a tag in a message: its printable C++ name in C++.
static const char *message_name(Symbol *s)
{
    return cplusplus() ? cpp_pretty_name(s) : s->name;
}

// ---------------------------------------------------------------------------
// Nodes

static TypeNode *node_alloc(uint32_t ty)
{
    // The node starts with a count of 0, and whoever stores it adds the first reference.
    TypeNode *t = type_free_nodes;
    if (t)
        type_free_nodes = t->next;
    else
        t = (TypeNode *)pool_alloc(sizeof(TypeNode));
    // A recycled node still holds the free-list link in next and the pointers of its former life,
    // so it has to be cleared as well as a new one.
    memset(t, 0, sizeof *t);
    t->ty = ty;
    return t;
}

// ty_template is refused because such a node also needs its template_sym, which
// typenode_new_template_inst sets.
TypeNode *typenode_new(uint32_t ty)
{
    if (tybasic(ty) == ty_template)
        type_assert(TYPE_IE_typenode_new);
    return node_alloc(ty);
}

TypeNode *typenode_new_template_inst(Symbol *templ)
{
    TypeNode *t = node_alloc(ty_template);
    // A template symbol that has a primary is replaced by it, so instances named through either
    // symbol carry the same template_sym.
    if (templ && templ->sclass == sc_template && templ->tinfo && templ->tinfo->primary)
        templ = templ->tinfo->primary;
    t->template_sym = templ;
    return t;
}

TypeNode *typenode_basic(uint32_t ty)
{
    TypeNode *t = typenode_new(ty);
    // Pointers and functions need a following type, so they get a void node of their own:
    // ty_d_func yields a function without parameters returning void. The void node's count of 1
    // stands for the link from t, while t itself is returned with 0.
    if (ty_attr_table[tybasic(ty)] & (TYA_pointer | TYA_function)) {
        t->next = typenode_new(ty_void);
        t->next->refcount = 1;
    }
    return t;
}

// The new node takes its own reference to next and is returned with count 0. A next that came in
// with count 0 thus belongs to the new node alone and goes when that node is released.
TypeNode *typenode_new_with_next(uint32_t ty, TypeNode *next)
{
    if (!next)
        type_assert(TYPE_IE_typenode_new_with_next);
    TypeNode *t = typenode_new(ty);
    t->next = next;
    next->refcount++;
    return t;
}

// The class may still be known by name alone, that is, its symbol's type is ty_ident. The class
// symbol is stored without any reference count.
TypeNode *typenode_new_member_ptr(Symbol *class_sym, TypeNode *type)
{
    bool is_class = class_sym && (class_sym->sclass == sc_struct ||
                                  (class_sym->type && tybasic(class_sym->type->ty) == ty_ident));
    if (!is_class)
        type_assert(TYPE_IE_typenode_new_member_ptr);
    TypeNode *t = typenode_new_with_next(ty_memptr, type);
    t->tag = class_sym;
    return t;
}

TypeNode *typenode_pointer_to(TypeNode *type)
{
    TypeNode *t = typenode_new_with_next(ty_ptr, type);
    // Unlike the typenode_new functions, this hands the caller a reference. The caller has to drop
    // it with typenode_release, even after typenode_store has added another one for a slot.
    t->refcount = 1;
    return t;
}

static void release_cb(void *type)
{
    typenode_release((TypeNode *)type);
}

// Follows the next links in a loop and recurses only for parameters, exception types and aux_type.
// For a pointer with count 1 to an int with count 2, the pointer is recycled, the int drops to 1
// and the loop ends.
void typenode_release(TypeNode *t)
{
    while (t) {
        // Releasing a node whose count is 0 wraps the count to UINT32_MAX and returns without
        // recycling it. A further release of that node is stopped here.
        if (t->refcount == UINT32_MAX)
            type_assert(TYPE_IE_typenode_release_refcount);
        if (--t->refcount != 0)
            return;
        uint32_t code = tybasic(t->ty);
        if (code >= TY_COUNT)
            type_assert(TYPE_IE_typenode_release_code);
        if (has_params(code)) {
            paramlist_free(&t->params);
            // The exception list may be shared with copies of this node;
            // the use count of its cells decides who frees it.
            list_release_with(release_cb, &t->except_list);
        } else if (code == ty_ident) {
            mem_release(t->ident);
        } else if (code == ty_array) {
            if (t->tflags & TF_vla)
                expr_free_tree(t->vla_expr);
        } else if (is_pointer_code(code)) {
            typenode_release(t->aux_type);
        }
        // next has to be read before the node enters the free list, which uses the same field. The
        // reference the dead node held on next is then dropped by the following turn of the loop.
        TypeNode *next = t->next;
        t->next = type_free_nodes;
        type_free_nodes = t;
        t = next;
    }
}

// The copy shares the following types, aux_type and the exception list by raising their counts,
// but gets its own parameters, identifier and dimension expression, since typenode_release frees
// those with each node.
TypeNode *typenode_copy(TypeNode *src)
{
    if (!src)
        type_assert(TYPE_IE_typenode_copy_no_src);
    TypeNode *t = node_alloc(src->ty);
    *t = *src;
    // The structure assignment also brought over the source's count, but nobody holds the copy
    // yet.
    t->refcount = 0;
    if (t->next)
        t->next->refcount++;
    uint32_t code = tybasic(t->ty);
    if (code >= TY_COUNT)
        type_assert(TYPE_IE_typenode_copy_code);
    if (has_params(code)) {
        // After the structure assignment t->params still points to the source's records. A
        // separate list is built so that freeing one node's parameters leaves the other's intact.
        Param *copy = nullptr;
        Param **link = &copy;
        for (Param *p = src->params; p; p = p->next) {
            Param *n = paramlist_new_param();
            n->type = p->type;
            if (n->type)
                n->type->refcount++;
            if (p->name)
                n->name = mem_copy_string(p->name);
            // A redeclaration can change a function type that carries
            // default arguments (its linkage, say): the copy keeps them.
            if (p->default_expr)
                n->default_expr = expr_copy_tree(p->default_expr);
            *link = n;
            link = &n->next;
        }
        t->params = copy;
        // Raises the use count of the first cell, which list_release_with lowers again when either
        // node is released.
        if (t->except_list)
            t->except_list->count++;
    } else if (code == ty_ident) {
        if (src->ident)
            t->ident = mem_copy_string(src->ident);
    } else if (code == ty_array) {
        if ((t->tflags & TF_vla) && src->vla_expr)
            t->vla_expr = expr_copy_tree(src->vla_expr);
    } else if (is_pointer_code(code)) {
        if (t->aux_type)
            t->aux_type->refcount++;
    }
    return t;
}

// The new reference is taken before the old one is dropped. Storing the type the slot already
// holds, with count 1, goes 1, 2, 1; in the other order the node would be recycled while still in
// use. A null type empties the slot.
void typenode_store(TypeNode **slot, TypeNode *type)
{
    if (type)
        type->refcount++;
    TypeNode *old = *slot;
    *slot = type;
    typenode_release(old);
}

// The node in the slot, made private to the slot: a node that others hold
// as well is replaced by a copy.
static TypeNode *own_node(TypeNode **slot)
{
    TypeNode *t = *slot;
    if (!t)
        type_assert(TYPE_IE_own_node);
    // With a count of 3, the slot gets a copy with count 1 and the original stays with 2. Callers
    // must go on with the returned node, since a pointer read from the slot earlier may still mean
    // the shared one.
    if (t->refcount > 1) {
        TypeNode *c = typenode_copy(t);
        c->refcount = 1;
        // A plain decrement is enough: the count was above 1, so it cannot reach 0 here.
        t->refcount--;
        *slot = c;
        t = c;
    }
    return t;
}

// The node in a slot that a change is asked of; an empty slot is a fault of
// the caller.
static TypeNode *slot_node(TypeNode **slot)
{
    if (!slot || !*slot)
        type_assert(TYPE_IE_slot_node);
    return *slot;
}

void typenode_set_word(TypeNode **slot, uint32_t ty)
{
    // Comparing first avoids copying a shared node when nothing changes. The whole word is
    // compared and replaced, qualifiers included.
    if (slot_node(slot)->ty != ty)
        own_node(slot)->ty = ty;
}

void typenode_set_mangling(TypeNode **slot, uint8_t kind)
{
    if (slot_node(slot)->mangle != kind)
        own_node(slot)->mangle = kind;
}

void typenode_set_modifiers(TypeNode **slot, uint32_t modifiers)
{
    // The qualifiers are replaced, not added to: passing 0 removes const. Bits of modifiers
    // outside mTYqualifiers are ignored.
    uint32_t ty = (slot_node(slot)->ty & ~mTYqualifiers) | (modifiers & mTYqualifiers);
    typenode_set_word(slot, ty);
}

void typenode_set_dim(TypeNode **slot, uint32_t dim)
{
    TypeNode *t = slot_node(slot);
    // The flag is tested as well as the number: an open array whose dim is already 0 and is now
    // given dimension 0 must still lose TF_size_open, or typenode_size would report its size as
    // unknown.
    if (t->dim != dim || (t->tflags & TF_size_open)) {
        t = own_node(slot);
        t->dim = dim;
        t->tflags &= ~TF_size_open;
    }
}

TypeNode *typenode_mark_dependent(TypeNode *t)
{
    if (t->tflags & TF_dependent)
        return t;
    // A node that anyone holds is copied, even at count 1, so the mark does not appear in the
    // holder's type. The caller must use the returned node, which then has count 0; the original's
    // count is untouched.
    if (t->refcount > 0)
        t = typenode_copy(t);
    t->tflags |= TF_dependent;
    return t;
}

static bool params_dependent(Param *list)
{
    // Default arguments count too: a parameter of plain type is dependent when its default
    // expression is.
    for (Param *p = list; p; p = p->next) {
        if (p->type && typenode_is_dependent(p->type))
            return true;
        if (p->default_expr && expr_is_template_dependent(p->default_expr))
            return true;
    }
    return false;
}

int typenode_is_dependent(TypeNode *type)
{
    bool dependent = false;
    // Walks the whole chain, so a pointer to an array of a dependent type is found. For a class
    // made from a template the template's arguments are examined. A null type gives 0.
    for (TypeNode *t = type; t && !dependent; t = t->next) {
        uint32_t code = tybasic(t->ty);
        if (t->tflags & TF_dependent)
            dependent = true;
        else if (code < TY_COUNT && has_params(code))
            dependent = params_dependent(t->params);
        else if (code == ty_struct && t->tag && t->tag->sinfo && t->tag->sinfo->template_sym)
            dependent = params_dependent(t->tag->sinfo->template_args);
    }
    if (!dependent)
        return 0;
    // The answer is remembered on the outermost node, shared or not, so the next call ends at its
    // first step. A negative answer is not remembered and is worked out anew.
    type->tflags |= TF_dependent;
    return 1;
}

int typenode_contains(TypeNode *type, TypeNode *needle)
{
    for (TypeNode *t = type; t; t = t->next) {
        // Nodes are compared by address: a separate node that describes the same type does not
        // match.
        if (t == needle)
            return 1;
        uint32_t code = tybasic(t->ty);
        if (code < TY_COUNT && is_function_code(code))
            for (Param *p = t->params; p; p = p->next)
                if (typenode_contains(p->type, needle))
                    return 1;
    }
    return 0;
}

int typenode_has_vla(TypeNode *type)
{
    // The walk ends at the first level that is not an array, so a pointer to a variable-length
    // array gives 0.
    for (TypeNode *t = type; t && tybasic(t->ty) == ty_array; t = t->next)
        if (t->tflags & TF_vla)
            return 1;
    return 0;
}

// True when this array level or a following one has a dimension expression.
static bool vla_expr_below(TypeNode *t)
{
    for (; t && tybasic(t->ty) == ty_array; t = t->next)
        if ((t->tflags & TF_vla) && t->vla_expr)
            return true;
    return false;
}

ExprNode *typenode_save_vla_dims(TypeNode **slot)
{
    ExprNode *chain = nullptr;
    // For dimensions [3][n][4], the first level is made private and skipped, the second has n
    // moved to a temporary, and the loop stops before the third because no expression lies at or
    // below it.
    for (TypeNode **s = slot; vla_expr_below(*s); s = &(*s)->next) {
        // Every level down to the last one that changes is made private, so
        // that another holder of any part of the chain keeps its own
        // dimension expressions.
        TypeNode *t = own_node(s);
        if (!(t->tflags & TF_vla) || !t->vla_expr)
            continue;
        TypeNode *uint_type = typenode_basic_types[ty_uint];
        Symbol *temp = sym_new_auto_temp(uint_type);
        // The dimension's tree moves into the assignment and the type gets a fresh variable node,
        // so no tree has two owners. The temporary has its value only once the returned chain has
        // been evaluated. The chain is null when there was no dimension expression.
        ExprNode *assign = expr_make_binary(op_eq, uint_type, expr_make_var(temp), t->vla_expr);
        chain = expr_join_comma(chain, assign);
        t->vla_expr = expr_make_var(temp);
    }
    return chain;
}

// ---------------------------------------------------------------------------
// Sizes and alignments

uint32_t typenode_size(TypeNode *t)
{
    if (!t)
        type_assert(TYPE_IE_typenode_size);
    uint32_t code = tybasic(t->ty);
    if (code >= TY_COUNT)
        type_assert(TYPE_IE_typenode_size_code);
    // An entry of -1 means that the code alone does not fix the size, and the node itself has to
    // be examined below.
    if (ty_size_table[code] != -1)
        return (uint32_t)ty_size_table[code];

    switch (code) {
    case ty_enum: {
        Symbol *tag = t->tag;
        if (tag && tag->einfo && (tag->einfo->eflags & EN_incomplete))
            err_error(MSG_size_not_known, message_name(tag));
        if (!t->next)
            type_assert(TYPE_IE_size_enum_no_base);
        // An enum is as large as its base type, which must be present even after the message
        // above.
        return typenode_size(t->next);
    }
    case ty_ref:
    case ty_memptr:
    case ty_vtshape: {
        // These codes take the size of the type that msc_backend_type maps them to, and that type
        // must have a fixed size in the table.
        uint32_t be = tybasic(msc_backend_type(t));
        if (be >= TY_COUNT || ty_size_table[be] == -1)
            type_assert(TYPE_IE_typenode_size_be);
        return (uint32_t)ty_size_table[be];
    }
    case ty_void:
        err_error(MSG_void_no_value);
        return 1;
    case ty_struct: {
        Symbol *tag = t->tag;
        if (!tag || !tag->type || !tag->sinfo)
            type_assert(TYPE_IE_typenode_size_no_tag);
        // An open class is first offered to template_complete_class, and the flag is read again
        // afterwards because the class may still be open.
        if (tag->type->tflags & TF_size_open) {
            template_complete_class(tag);
            if (tag->type->tflags & TF_size_open) {
                err_error(MSG_size_not_known, message_name(tag));
                tag->type->tflags &= ~TF_size_open;   // reported once
            }
        }
        return tag->sinfo->size;
    }
    case ty_array: {
        if (t->tflags & TF_size_open) {
            err_error(MSG_size_not_known, "array");
            t->tflags &= ~TF_size_open;
        }
        // A variable-length array counts as a pointer, so its dim is not used. This test must come
        // before the multiplication.
        if (t->tflags & TF_vla)
            return (uint32_t)ty_size_table[tybasic(settings.ptr_type)];
        if (!t->next)
            type_assert(TYPE_IE_size_array_no_element);
        // The product is formed in 64 bits: 1073741824 elements of 4 bytes make 4294967296, which
        // would wrap to 0 in 32 bits. Here it exceeds UINT32_MAX and is reported, and 1 is
        // returned.
        uint64_t size = (uint64_t)typenode_size(t->next) * t->dim;
        // The target's sizes are 32-bit unsigned: a larger array is an error,
        // never a wrapped size.
        if (size > UINT32_MAX) {
            char text[24];
            snprintf(text, sizeof text, "%" PRIu64, size);
            err_error(MSG_number_too_large, text);
            return 1;
        }
        msc_check_size_64k((uint32_t)size);
        return (uint32_t)size;
    }
    case ty_cfunc:
    case ty_far_cfunc:
    case ty_pascal_func:
    case ty_far_pascal_func:
    case ty_std_func:
    case ty_far_std_func:
    case ty_interrupt_func:
    case ty_far16_pascal_func:
    case ty_member_func:
    case ty_d_func:
    case ty_cfunc57:
        // The message depends on settings.ansi, but the result is 1 either way.
        if (settings.ansi)
            err_error(MSG_size_not_known, "function");
        return 1;
    case ty_ident:
        err_error(MSG_size_not_known, t->ident ? t->ident : "");
        return 1;
    case ty_template:
        // An instance whose arguments still name template parameters.
        err_error(MSG_size_not_known, t->template_sym ? t->template_sym->name : "");
        return 1;
    default:
        type_assert(TYPE_IE_typenode_size_default);
    }
}

int32_t typenode_alignment(TypeNode *type)
{
    // Only arrays go round the loop, down to their element type; other codes return or fail in the
    // first turn.
    for (TypeNode *t = type; t; t = t->next) {
        uint32_t code = tybasic(t->ty);
        if (code >= TY_COUNT)
            type_assert(TYPE_IE_typenode_alignment_code);
        if (ty_align_table[code] != -1)
            return ty_align_table[code];
        if (code == ty_struct) {
            Symbol *tag = t->tag;
            if (!tag || !tag->type || !tag->sinfo)
                type_assert(TYPE_IE_typenode_alignment_no_tag);
            if (tag->type->tflags & TF_size_open)
                return (int32_t)typenode_size(t);
            // pack holds one less than the packing limit. With max_align 8 and pack 3 the limit is
            // 4 and the result 4; with max_align 2 it is 2.
            uint32_t pack = (uint32_t)tag->sinfo->pack + 1;
            return (int32_t)(tag->sinfo->max_align < pack ? tag->sinfo->max_align : pack);
        }
        if (code == ty_array) {
            if (t->tflags & TF_size_open)
                return (int32_t)typenode_size(t);
            continue;
        }
        // The remaining codes without a table entry, such as an enum or a reference, are aligned
        // to their own size.
        return (int32_t)typenode_size(t);
    }
    // Reached for a null type or for an array chain that ends without an element type.
    type_assert(TYPE_IE_typenode_alignment);
}

// ---------------------------------------------------------------------------
// The permanent types

static TypeNode *permanent(TypeNode *t)
{
    // This reference belongs to the module, so balanced use elsewhere cannot bring the count to 0.
    // The count is set, not raised, so the node must be fresh.
    t->refcount = 1;
    t->mangle = mangle_c;
    return t;
}

void typenode_module_init()
{
    static const uint8_t basic_codes[] = {
        ty_bool,  ty_char,   ty_schar,   ty_uchar,   ty_char16, ty_short,    ty_wchar,
        ty_ushort, ty_int,   ty_uint,    ty_long,    ty_ulong,  ty_dchar,    ty_llong,
        ty_ullong, ty_float, ty_double,  ty_double_alias, ty_ldouble, ty_ifloat, ty_idouble,
        ty_ildouble, ty_cfloat, ty_cdouble, ty_cldouble, ty_nullptr, ty_void,
    };
    for (TypeNode *&slot : typenode_basic_types)
        slot = nullptr;
    for (TypeNode *&slot : typenode_basic_ptrs)
        slot = nullptr;

    // The settings and the type size table are read from here on, so both must describe the target
    // before this function runs.
    uint32_t ptr_code = tybasic(settings.ptr_type);
    for (uint8_t code : basic_codes) {
        typenode_basic_types[code] = permanent(typenode_new(code));
        // The pointer node adds a reference to its basic type, which therefore leaves this loop
        // with a count of 2.
        typenode_basic_ptrs[code] = permanent(typenode_new_with_next(ptr_code, typenode_basic_types[code]));
    }

    typenode_default_func =
        permanent(typenode_basic(ty_size_table[ty_ptr] == 2 ? ty_far_cfunc : ty_cfunc));
    typenode_pascal_func =
        permanent(typenode_basic((settings.model & (MODEL_far_code | MODEL_vcm)) ? ty_far_pascal_func : ty_pascal_func));
    typenode_d_func = permanent(typenode_basic(ty_d_func));
    // This and the size, ptrdiff, void pointer and truth types below are further names for table
    // entries and hold no reference of their own.
    typenode_plain_char =
        typenode_basic_types[(settings.flags3 & CFG3_char_eq_uchar) ? ty_uchar : ty_char];

    // With 8-byte pointers the difference and size types are ty_llong and ty_ullong, otherwise
    // ty_int and ty_uint.
    bool wide = ty_size_table[ty_ptr] == 8;
    typenode_ptrdiff_code = wide ? ty_llong : ty_int;
    typenode_size_code = wide ? ty_ullong : ty_uint;
    typenode_ptrdiff_type = typenode_basic_types[typenode_ptrdiff_code];
    typenode_size_type = typenode_basic_types[typenode_size_code];
    typenode_void_ptr = typenode_basic_ptrs[ty_void];
    // A node of its own is needed because qualifiers are part of the type word, and the plain void
    // node is shared.
    typenode_const_void = permanent(typenode_new(ty_void | mTYconst));
    typenode_truth_type = typenode_basic_types[(settings.flags4 & CFG4_bool_kw) ? ty_bool : ty_int];
}

// ---------------------------------------------------------------------------
// Parameter lists

Param *paramlist_new_param()
{
    Param *p = param_free_records;
    if (p)
        param_free_records = p->next;
    else
        p = (Param *)pool_alloc(sizeof(Param));
    // Callers fill in just some of the fields and rely on the rest being null, so a recycled
    // record must lose its old pointers and free-list link.
    memset(p, 0, sizeof *p);
    return p;
}

Param *paramlist_append(Param **list, TypeNode *type)
{
    Param *p = paramlist_new_param();
    p->type = type;
    if (type)
        type->refcount++;
    // Walking the links instead of the records makes an empty list no special case: the first
    // record is stored through list itself. The caller keeps its own reference to the type.
    Param **link = list;
    while (*link)
        link = &(*link)->next;
    *link = p;
    return p;
}

void paramlist_free(Param **list)
{
    Param *p = *list;
    *list = nullptr;
    while (p) {
        Param *next = p->next;
        typenode_release(p->type);
        mem_release(p->name);
        if (p->default_expr)
            expr_free_tree(p->default_expr);
        typenode_release(p->default_type);
        // Template parameters form lists of their own and are freed by recursion. An empty list
        // does nothing.
        paramlist_free(&p->tparams);
        p->next = param_free_records;
        param_free_records = p;
        p = next;
    }
}

int paramlist_length(Param *list)
{
    int n = 0;
    for (; list; list = list->next)
        n++;
    return n;
}

Param *paramlist_find(Param *list, const char *name)
{
    for (Param *p = list; p; p = p->next)
        if (p->name && strcmp(p->name, name) == 0)
            return p;
    return nullptr;
}

int paramlist_index_of(Param *list, const char *name)
{
    int i = 0;
    // Unnamed parameters are skipped in the comparison but still counted: in a list of an unnamed
    // parameter followed by b, the index of b is 1.
    for (Param *p = list; p; p = p->next, i++)
        if (p->name && strcmp(p->name, name) == 0)
            return i;
    return -1;
}

Symbol *paramlist_get_symbol(const char *name, Param *list)
{
    Param *p = paramlist_find(list, name);
    if (!p)
        return nullptr;
    // The symbol is created at the first request and kept in the record, so later lookups of the
    // parameter give the same symbol.
    if (!p->sym)
        p->sym = sym_create(p->name, sc_parameter, p->type);
    return p->sym;
}

Param *paramlist_copy(Param *names, Param *source)
{
    Param *copy = nullptr;
    Param **link = &copy;
    Param *src = source;
    // The name list sets the length and the names, while source supplies types, symbols and
    // defaults by position. With names T, U and a source of one int, T gets int and U is left with
    // just its name; surplus source records are ignored.
    for (Param *np = names; np; np = np->next) {
        Param *n = paramlist_new_param();
        if (np->name)
            n->name = mem_copy_string(np->name);
        if (src) {
            // Nested template parameters are not copied, so a source record that has them is
            // refused.
            if (src->tparams)
                type_assert(TYPE_IE_paramlist_copy);
            n->type = src->type;
            if (n->type)
                n->type->refcount++;
            n->sym = src->sym;
            n->pflags = src->pflags;
            if (src->default_expr) {
                ExprNode *e = expr_copy_tree(src->default_expr);
                if (np->type) {
                    // The parameter's type may name the template parameters of
                    // the name list: it is taken with the source's arguments.
                    TypeNode *target = nullptr;
                    // For names T and n, where n has type T, and a source giving int for T, the
                    // target for n becomes int. The default is substituted first, then cast to
                    // that type, and sizeof is folded last.
                    typenode_store(&target, template_subst_type(np->type, source, names, 0));
                    e = template_expr_subst(e, source);
                    e = exp_implicit_cast(target, e);
                    // Drops the reference typenode_store took for this local; the type lives on if
                    // the cast expression holds it.
                    typenode_release(target);
                    e = evalu8_fold_sizeof(e);
                }
                n->default_expr = e;
            }
            src = src->next;
        }
        *link = n;
        link = &n->next;
    }
    return copy;
}

// A parameter list of a loaded precompiled-header image (never loaded in
// this tool): each record's pointers are moved by the load offset, its
// default argument tree and template parameters with it.
void paramlist_fix_pch_pointers(Param *list)
{
    // Nested template parameter lists wait on this stack instead of being handled by recursion.
    // The caller must already have moved the list pointer itself, as every record is read through
    // it.
    std::vector<Param *> work;
    if (list)
        work.push_back(list);
    while (!work.empty()) {
        Param *p = work.back();
        work.pop_back();
        for (; p; p = p->next) {
            pch_move(&p->name);
            pch_move(&p->type);
            expr_fix_pch_pointers(&p->default_expr);
            token_list_relocate(&p->default_tokens);
            pch_move(&p->default_type);
            // Moved before it is pushed, so the stack holds addresses that can be read.
            pch_move(&p->tparams);
            if (p->tparams)
                work.push_back(p->tparams);
            pch_move(&p->sym);
            // Has to be done before the loop steps on, because the step reads p->next as a usable
            // address.
            pch_move(&p->next);
        }
    }
}
