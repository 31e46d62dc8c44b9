// Run-time type information: typeid and the C++ named casts.
#include "parser/rtti.h"

#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/token.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "parser/exp.h"
#include "parser/exp2.h"
#include "parser/init.h"
#include "parser/msc.h"
#include "parser/template.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    RTTI_IE_rtti_typeid_expr = 14,
    RTTI_IE_rtti_dynamic_cast = 20,
    RTTI_IE_static_info = 26,
};

// Both pointers start null. A lookup that succeeds fills its field, and later casts and typeid
// expressions reuse it until rtti_reset.
RttiState rtti_state;

// The cached symbols belong to the symbol tables of one run. Clearing them makes the next run look
// them up again instead of following pointers into tables that are gone.
void rtti_reset()
{
    rtti_state = RttiState{};
}

// Does not return, so callers use the checked pointers right after the test without a further null
// check.
[[noreturn]] void rtti_assert(int line)
{
    fatal_internal_error("rtti", line);
}

namespace {

// A null type yields 0, so an attribute test on it is simply false. The qualifier bits are
// stripped by tybasic before the word indexes the table.
uint32_t attr(TypeNode *t)
{
    return t ? ty_attr_table[tybasic(t->ty)] : 0;
}

// The class of a class type, or null.
Symbol *class_of(TypeNode *t)
{
    // Also demands a class record, so callers may read sinfo of a non-null result without testing
    // it.
    return t && tybasic(t->ty) == ty_struct && t->tag && t->tag->sinfo ? t->tag : nullptr;
}

// The argument must come from class_of or be null, since sinfo is read unchecked.
bool polymorphic(Symbol *cls)
{
    return cls && cls->sinfo->vptr_sym;
}

// Reports once per run that the table checks need the switch.
void require_rtti_switch()
{
    // Setting the flag after the error is what limits the message to one; the rest of the run then
    // behaves as if the switch had been given.
    if (!(settings.flags3 & CFG3_rtti)) {
        err_error(MSG_rtti_switch);
        settings.flags3 |= CFG3_rtti;
    }
}

// `base` is one of the virtual bases of `cls`.
bool is_virtual_base(Symbol *base, Symbol *cls)
{
    for (BaseClass *b = cls && cls->sinfo ? cls->sinfo->vbases : nullptr; b; b = b->next)
        if (b->base_sym == base)
            return true;
    return false;
}

// A pointer of type `t` to the byte at `offset` from `pointer`.
ExprNode *byte_offset(ExprNode *pointer, uint32_t offset, TypeNode *t)
{
    // The cast comes before the addition, so the sum already has type `t`. An offset of 0 adds no
    // node.
    ExprNode *e = exp_cast_builtin(t, pointer);
    if (offset)
        e = expr_make_binary(op_add, t, e, expr_make_int_const(typenode_basic_types[ty_int], offset));
    return e;
}

// The address of the dynamic type information of the object that
// `pointer` (to an object of the polymorphic class `cls`) addresses: the
// pointer stored one pointer size before the start of its virtual table.
ExprNode *dynamic_info_address(ExprNode *pointer, Symbol *cls, TypeNode *info_pointer)
{
    // The symbol's scope is the class that declared the virtual table pointer, which may be a base
    // of `cls`. If it is a virtual base, its place is not a fixed distance from `pointer`, so the
    // pointer is adjusted to that base before the stored offset is applied.
    Symbol *vptr = cls->sinfo->vptr_sym;
    Symbol *owner = vptr->scope;
    if (owner && owner != cls && is_virtual_base(owner, cls))
        pointer = exp_vbase_adjust(owner, cls, pointer);
    TypeNode *table = msc_pointer_to(info_pointer);
    // The helper types are held by one reference each while nodes are built on them, and released
    // at the end; the nodes must hold their own.
    table->refcount++;
    TypeNode *slot = msc_pointer_to(table);
    slot->refcount++;
    // Two loads follow: first the table's address T out of the object, then the entry in front of
    // it. With 4-byte pointers the information pointer is read from T - 4.
    ExprNode *tbl = expr_make_unary(op_ind, table, byte_offset(pointer, vptr->offset, slot));
    uint32_t psize = typenode_size(info_pointer);
    ExprNode *entry = expr_make_binary(op_sub, table, tbl, expr_make_int_const(typenode_basic_types[ty_int], psize));
    ExprNode *e = expr_make_unary(op_ind, info_pointer, entry);
    typenode_release(slot);
    typenode_release(table);
    return e;
}

// The type of the parameter at `index` of a function symbol.
TypeNode *param_type(Symbol *f, int index)
{
    Param *p = f->type->params;
    for (int i = 0; i < index && p; i++)
        p = p->next;
    // The run-time helper must declare at least the parameters asked for; a shorter list ends the
    // run here instead of dereferencing null.
    if (!p || !p->type)
        rtti_assert(RTTI_IE_rtti_dynamic_cast);
    return p->type;
}

// The plain conversion that every cast ends in.
ExprNode *plain(ExprNode *operand, TypeNode *type)
{
    return exp_implicit_cast(type, operand);
}

// The run-time cast of `operand` (a pointer to, or for a reference target
// an lvalue of, the polymorphic class `from`) to `type`.
ExprNode *runtime_cast(ExprNode *operand, TypeNode *type, Symbol *from, Symbol *to, int flags)
{
    Symbol *fn = rtti_state.rtti_cast;
    if (!fn)
        fn = rtti_state.rtti_cast = scopestack_lookup("__rtti_cast", SCOPE_global);
    Symbol *ti = rtti_type_info_class();
    // Without the helper function or Type_info no call can be built. The operand is released and a
    // zero of the target type stands in, so that the caller still gets an expression.
    if (!fn || !fn->type || !(attr(fn->type) & TYA_function) || !ti) {
        expr_free_tree(operand);
        return expr_make_int_const(type, 0);
    }
    bool ref = attr(type) & TYA_reference;
    // Bit 1 of the flags tells the helper that the target is a reference; rtti_dynamic_cast
    // supplies bit 2 for virtual bases.
    if (ref)
        flags |= 1;
    ExprNode *address = ref ? exp_address_of(operand) : operand;
    address = evalu8_fold(address);
    TypeNode *pt = address->type;
    // The address is needed several times: for the table load, for the helper's argument and for
    // the null test. Storing it in a temporary evaluates the operand once.
    Symbol *tmp = sym_new_auto_temp(pt);
    ExprNode *store = expr_make_binary(op_eq, pt, expr_make_var(tmp), address);

    // The copy keeps the const mark off the class's own type.
    TypeNode *ti_type = typenode_copy(ti->type);
    ti_type->ty |= mTYconst;
    TypeNode *info_pointer = msc_pointer_to(ti_type);
    info_pointer->refcount++;
    ExprNode *info = dynamic_info_address(expr_make_var(tmp), from, info_pointer);
    typenode_release(info_pointer);

    // The argument order is fixed by the helper: dynamic information, object address, static
    // source information, target information, flags. For a cast to void pointer `to` is null and
    // the pointed-to type is used.
    ListCell *args = nullptr;
    list_add_last(exp_cast_builtin(param_type(fn, 0), info), &args);
    list_add_last(exp_cast_builtin(param_type(fn, 1), expr_make_var(tmp)), &args);
    list_add_last(expr_make_address(init_typeinfo_symbol(from->type)), &args);
    list_add_last(expr_make_address(init_typeinfo_symbol(to ? to->type : type->next)), &args);
    list_add_last(expr_make_int_const(typenode_basic_types[ty_int], flags), &args);
    ExprNode *call = exp_function_call(expr_make_var(fn), nullptr, nullptr, args);
    ExprNode *e;
    if (ref) {
        TypeNode *pointer = msc_pointer_to(type->next);
        pointer->refcount++;
        ExprNode *object = expr_make_unary(op_ind, type->next, exp_cast_builtin(pointer, call));
        typenode_release(pointer);
        // The comma makes the store run before the call reads the temporary.
        e = expr_make_binary(op_comma, object->type, store, object);
    } else {
        ExprNode *yes = exp_cast_builtin(type, call);
        ExprNode *colon = expr_make_binary(op_colon, type, yes, expr_make_int_const(type, 0));
        // Builds `(tmp = operand) != 0 ? (type)call : 0`. The test holds the store, so it runs
        // before the call, and a null pointer never reaches the load of the virtual table.
        ExprNode *test = expr_make_binary(op_ne, typenode_truth_type, store, expr_make_int_const(pt, 0));
        e = expr_make_binary(op_cond, type, test, colon);
    }
    return e;
}

} // namespace

Symbol *rtti_type_info_class()
{
    if (rtti_state.type_info)
        return rtti_state.type_info;
    Symbol *s = scopestack_lookup("Type_info", SCOPE_global | SCOPE_cpp_file_tags | SCOPE_want_tag);
    if (s && s->sclass == sc_typedef && s->type)
        s = class_of(s->type);
    // A failed lookup is not cached, so each later use reports the missing header again.
    if (!s || s->sclass != sc_struct || !s->sinfo || !s->type) {
        err_error(MSG_typeinfo_include);
        return nullptr;
    }
    rtti_state.type_info = s;
    return s;
}

ExprNode *rtti_typeid_expr(TypeNode *type, ExprNode *e)
{
    // The two null tests are equal when both or neither argument is given, and both cases are
    // refused.
    if ((type == nullptr) == (e == nullptr))
        rtti_assert(RTTI_IE_rtti_typeid_expr);
    Symbol *ti = rtti_type_info_class();
    if (!ti) {
        expr_free_tree(e);
        return expr_make_int_const(typenode_basic_types[ty_int], 0);
    }
    TypeNode *result = typenode_copy(ti->type);
    result->ty |= mTYconst;
    result->refcount++;
    ExprNode *r = nullptr;
    TypeNode *static_type = type;
    if (e) {
        // A plain variable node skips the run-time path and takes the information of its static
        // type.
        if (e->op != op_var) {
            e = evalu8_fold(exp_decay(e));
            Symbol *cls = class_of(e->type);
            if (cls)
                template_complete_class(cls);
            if (polymorphic(cls)) {
                require_rtti_switch();
                TypeNode *info_pointer = msc_pointer_to(result);
                info_pointer->refcount++;
                ExprNode *info = dynamic_info_address(exp_address_of(e), cls, info_pointer);
                r = expr_make_unary(op_ind, result, info);
                typenode_release(info_pointer);
                // The tree now lives inside the result, so it must not be released below.
                e = nullptr;
            }
        }
        if (!r)
            static_type = e->type;
    }
    if (!r) {
        Symbol *s = static_type ? init_rtti_symbol(static_type) : nullptr;
        if (!s)
            rtti_assert(RTTI_IE_static_info);
        // The expression was needed for its type alone here: the result refers to the static
        // symbol, and the tree is freed without being evaluated.
        r = expr_make_var(s);
        expr_replace_type(r, result);
        expr_free_tree(e);
    }
    typenode_release(result);
    return r;
}

// Every error path still returns a plain conversion, so parsing goes on with an expression of the
// requested type.
ExprNode *rtti_dynamic_cast(int kind, ExprNode *operand, TypeNode *type)
{
    if (!operand || !type)
        rtti_assert(RTTI_IE_rtti_dynamic_cast);
    if (kind == tok_reinterpret_cast) {
        // Reports a pointer cast that drops const from the pointed-to type, such as `const int *`
        // to `char *`. The conversion is made all the same.
        TypeNode *s = operand->type;
        if (s && (attr(s) & TYA_pointer) && (attr(type) & TYA_pointer) && s->next && type->next &&
            (s->next->ty & mTYconst) && !(type->next->ty & mTYconst))
            err_type_mismatch(MSG_reinterpret_constness, s, type);
        return plain(operand, type);
    }
    if (kind != tok_dynamic_cast)
        return plain(operand, type);

    require_rtti_switch();
    bool ref = attr(type) & TYA_reference;
    TypeNode *s = operand->type;
    bool target_pointer = attr(type) & TYA_pointer;
    // A cast to void pointer needs no target class: a polymorphic operand goes to the helper with
    // a null target, any other pointer to class is converted plainly.
    if (target_pointer && type->next && tybasic(type->next->ty) == ty_void) {
        operand = exp_decay(operand);
        s = operand->type;
        if (!(attr(s) & TYA_pointer)) {
            err_error(MSG_pointer_expected);
            return plain(operand, type);
        }
        Symbol *from = class_of(s->next);
        if (from)
            template_complete_class(from);
        if (!polymorphic(from))
            return plain(operand, type);
        return runtime_cast(operand, type, from, nullptr, 0);
    }
    Symbol *to = (target_pointer || ref) ? class_of(type->next) : nullptr;
    if (to)
        template_complete_class(to);
    // The target must be a class whose body has been read; an instance of a template was completed
    // just above for this test.
    if (!to || (to->type->tflags & TF_size_open)) {
        err_type_mismatch(MSG_dynamic_cast_type, type, nullptr);
        return plain(operand, type);
    }
    if (target_pointer)
        operand = exp_decay(operand);
    s = operand->type;
    if (s && (attr(s) & TYA_reference))
        s = s->next;
    Symbol *from = target_pointer ? (s && (attr(s) & TYA_pointer) ? class_of(s->next) : nullptr) : class_of(s);
    if (from)
        template_complete_class(from);
    if (!from || (from->type->tflags & TF_size_open)) {
        err_type_mismatch(MSG_dynamic_cast_type, s, nullptr);
        return plain(operand, type);
    }
    // This test comes before the check for related classes, so a polymorphic source always goes
    // through the helper. Flag 2 is set when either class is a virtual base of the other.
    if (polymorphic(from)) {
        int flags = is_virtual_base(to, from) || is_virtual_base(from, to) ? 2 : 0;
        return runtime_cast(operand, type, from, to, flags);
    }
    if (from == to || exp_class_derived(to->type, from->type))
        return plain(operand, type);
    err_error(MSG_polymorphic_expected);
    return plain(operand, type);
}
