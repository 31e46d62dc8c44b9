// C++ exception handling: the throw-expression, the exception declaration
// of a catch clause with the initialization of its parameter, and the
// exception specification of a function declarator.
#include "parser/eh.h"

#include "foundation/err.h"
#include "foundation/util.h"
#include "include/block.h"
#include "include/el.h"
#include "include/list.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/token.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "input/token.h"
#include "foundation/tk.h"
#include "parser/cpp.h"
#include "parser/exp.h"
#include "parser/exp2.h"
#include "parser/init.h"
#include "parser/msc.h"
#include "parser/nwc.h"
#include "repr/blockopt.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    EH_IE_eh_exception_spec = 18,
    EH_IE_eh_throw = 24,
    EH_IE_eh_catch_init = 31,
};

EhState eh_state;

void eh_state_reset()
{
    // Clearing drops the cached run-time symbols, so the next use looks each of them up again.
    eh_state = EhState{};
}

void eh_startup()
{
}

[[noreturn]] void eh_assert(int line)
{
    fatal_internal_error("eh", line);
}

namespace {

uint32_t attr(TypeNode *t)
{
    // A null type yields no attribute bits, so callers can test a bit without checking the type
    // first.
    return t ? ty_attr_table[tybasic(t->ty)] : 0;
}

bool is_class(TypeNode *t)
{
    // The check for class information matters because callers go on to read t->tag->sinfo
    // directly.
    return t && tybasic(t->ty) == ty_struct && t->tag && t->tag->sinfo;
}

// A run-time symbol of the predeclared text, looked up once.
Symbol *runtime_symbol(Symbol **slot, const char *name)
{
    // A failed lookup leaves the slot null and is tried again at the next call; each caller checks
    // for null itself.
    if (!*slot)
        *slot = scopestack_lookup(name, SCOPE_global);
    return *slot;
}

// The type of the parameter at `index` of a function symbol, or null.
TypeNode *param_type(Symbol *f, int index)
{
    if (!f || !f->type || !(attr(f->type) & TYA_function))
        return nullptr;
    Param *p = f->type->params;
    // The index counts from zero: index 1 steps once and gives the second parameter. A list that
    // ends earlier gives null, which cast_to takes as no conversion.
    for (int i = 0; i < index && p; i++)
        p = p->next;
    return p ? p->type : nullptr;
}

ExprNode *cast_to(TypeNode *t, ExprNode *e)
{
    return t ? exp_cast_builtin(t, e) : e;
}

bool far_function(Symbol *f)
{
    return f && f->type && (attr(f->type) & TYA_far_func);
}

bool far_code()
{
    return (settings.model & (MODEL_far_code | MODEL_vcm)) != 0;
}

// The thrown class object: storage from the allocation hook, the object
// constructed there from the operand; the value is the storage pointer.
ExprNode *throw_class_object(TypeNode *t, ExprNode *operand)
{
    Symbol *newp = runtime_symbol(&eh_state.eh_newp, "__eh_newp");
    // The hook is a variable holding a pointer to a function, not a function, so the call below
    // goes through an indirection and takes its result type from the pointed-to function type.
    if (!newp || !newp->type || !(attr(newp->type) & TYA_pointer) || !newp->type->next)
        eh_assert(EH_IE_eh_throw);
    TypeNode *fn_type = newp->type->next;
    TypeNode *pointer = msc_pointer_to(t);
    // This reference keeps the pointer type alive while several nodes are built with it; it is
    // given up once the tree is complete.
    pointer->refcount++;
    Symbol *tmp = sym_new_auto_temp(pointer);
    ExprNode *size = expr_make_int_const(typenode_basic_types[ty_uint], typenode_size(t));
    ExprNode *fn = expr_make_unary(op_ind, fn_type, expr_make_var(newp));
    TypeNode *rt = fn_type->next ? fn_type->next : typenode_basic_types[ty_void];
    ExprNode *alloc = expr_make_binary(op_call, rt, fn, size);
    ExprNode *store = expr_make_binary(op_eq, pointer, expr_make_var(tmp), exp_cast_builtin(pointer, alloc));
    ListCell *args = nullptr;
    list_add_last(operand, &args);
    ExprNode *ctor = cpp_ctor_call(expr_make_var(tmp), t, args, nullptr, nullptr, 8);
    // The commas fix the order of evaluation: store the allocated pointer in the temporary,
    // construct the object through it, then yield the temporary. Without a constructor call only
    // the store comes before the result.
    ExprNode *e = ctor ? expr_make_binary(op_comma, ctor->type, store, ctor) : store;
    e = expr_make_binary(op_comma, pointer, e, expr_make_var(tmp));
    typenode_release(pointer);
    return e;
}

} // namespace

Symbol *eh_cv_class()
{
    if (!eh_state.eh_cv) {
        Symbol *s = scopestack_lookup("__eh_cv", SCOPE_global | SCOPE_cpp_file_tags | SCOPE_want_tag);
        // Only a struct whose class information is present is cached, so an earlier call that
        // finds less returns null and a later one can still succeed.
        if (s && s->sclass == sc_struct && s->type && s->sinfo)
            eh_state.eh_cv = s;
    }
    return eh_state.eh_cv;
}

ExprNode *eh_throw()
{
    if (!(settings.flags3 & CFG3_eh)) {
        err_error(MSG_compile_with_eh);
        // The operand is skipped through its semicolon, and the void constant gives the caller a
        // valid expression to continue with.
        while (token_cur.code != tok_semi && token_cur.code != tok_eof)
            token_next();
        token_next();
        return expr_make_int_const(typenode_basic_types[ty_void], 0);
    }
    token_next();
    // A rethrow may also be the middle operand of a conditional.
    if (token_cur.code == tok_semi || token_cur.code == tok_comma || token_cur.code == tok_rpar ||
        token_cur.code == tok_colon) {
        Symbol *f = runtime_symbol(&eh_state.eh_rethrow, "__eh_rethrow");
        if (!f || !f->type)
            eh_assert(EH_IE_eh_throw);
        return exp_function_call(expr_make_var(f), nullptr, nullptr, nullptr);
    }
    Symbol *thrower = runtime_symbol(&eh_state.eh_throw, "__eh_throw");
    if (!thrower || !thrower->type)
        eh_assert(EH_IE_eh_throw);
    ExprNode *e = exp_decay(exp_assign());
    if (e->type && (attr(e->type) & TYA_pointer))
        e = exp_implicit_cast(e->type, e);
    // The thrown type is read only after decay, the pointer cast and folding, so the type
    // information describes the value that is really passed: an array of char is thrown as a
    // pointer to char.
    e = evalu8_fold(e);
    TypeNode *t = e->type;
    if (!t)
        eh_assert(EH_IE_eh_throw);
    // The type is still needed after the operand has been handed to other trees, so it is held
    // until the arguments are built.
    t->refcount++;
    TypeNode *dtor_type = param_type(thrower, 1);
    ExprNode *info = cast_to(param_type(thrower, 0), expr_make_address(init_typeinfo_symbol(t)));
    ExprNode *dtor, *size, *value;
    if (is_class(t)) {
        StructInfo *si = t->tag->sinfo;
        Symbol *d = si->dtor;
        // The destructor is passed on as an address, so its near or far form must agree with the
        // memory model, and a class with its own kind of this pointer must use the default one.
        // The mismatch is reported and the call is still built.
        if ((d && far_function(d) != far_code()) || (si->this_kind && si->this_kind != settings.ptr_type))
            err_error(MSG_throw_ambient_model, t->tag->name);
        dtor = d ? cast_to(dtor_type, expr_make_address(d))
                 : expr_make_int_const(dtor_type ? dtor_type : typenode_basic_types[ty_int], 0);
        // For a class the size is 0 and the value is a pointer to the object already constructed;
        // any other type passes its real size and the value itself.
        size = expr_make_int_const(typenode_basic_types[ty_uint], 0);
        value = throw_class_object(t, e);
    } else {
        dtor = expr_make_int_const(dtor_type ? dtor_type : typenode_basic_types[ty_int], 0);
        size = expr_make_int_const(typenode_basic_types[ty_uint], typenode_size(t));
        value = e;
    }
    typenode_release(t);
    ListCell *args = nullptr;
    // The order must follow the parameters of the run-time function: type information, destructor,
    // size, value. The first two were cast to parameter types 0 and 1.
    list_add_last(info, &args);
    list_add_last(dtor, &args);
    list_add_last(size, &args);
    list_add_last(value, &args);
    return exp_function_call(expr_make_var(thrower), nullptr, nullptr, args);
}

bool eh_is_throw(ExprNode *e)
{
    if (!e || (e->op != op_call && e->op != op_ucall) || !e->left)
        return false;
    ExprNode *f = e->left;
    if (f->op != op_var || !f->sym)
        return false;
    // The slots are filled when a throw or rethrow is first parsed, so before that nothing
    // matches; the null tests keep an empty slot from counting as a callee.
    return (eh_state.eh_throw && f->sym == eh_state.eh_throw) || (eh_state.eh_rethrow && f->sym == eh_state.eh_rethrow);
}

TypeNode *eh_catch_type(TypeNode *t)
{
    if (!t)
        return t;
    uint32_t code = tybasic(t->ty);
    if (code == ty_void) {
        err_error(MSG_void_no_value);
    } else if (attr(t) & TYA_function) {
        // The pointer type is made before the old type is released, since it is built from it. The
        // caller's reference to the function type is exchanged for one to the pointer.
        TypeNode *p = msc_pointer_to(t);
        typenode_release(t);
        p->refcount++;
        return p;
    } else if (code == ty_array && t->next) {
        // The same exchange for arrays, pointing at the element type: int[3] becomes a pointer to
        // int.
        TypeNode *p = msc_pointer_to(t->next);
        typenode_release(t);
        p->refcount++;
        return p;
    }
    return t;
}

TypeNode *eh_catch(Symbol *exception_object)
{
    if (token_cur.code == tok_ellipsis) {
        token_next();
        // A null type stands for the handler that catches everything; no parameter is declared and
        // nothing is initialized.
        return nullptr;
    }
    TypeNode *base = nullptr;
    nwc_decl_specifiers(&base);
    char name[NWC_NAME_MAX + 1];
    name[0] = 0;
    TypeNode *type = nwc_declarator_parse(NWC_DECL_named, name, base);
    if (base)
        typenode_release(base);
    if (!type)
        return nullptr;
    nwc_type_check(type);
    // A void parameter has been reported by the adjustment; it goes on
    // with the replacement type so that the handler body can be read.
    type = eh_catch_type(type);
    if (tybasic(type->ty) == ty_void)
        typenode_store(&type, typenode_basic_types[ty_int]);
    if (name[0]) {
        Symbol *v = sym_create(name, sc_auto, type);
        // This applies only where int has 2 bytes. A type of open size is excluded before its size
        // is asked for; 30000 bytes pass and 30001 give the warning.
        if (ty_size_table[ty_int] == 2 && !(type->tflags & TF_size_open) && typenode_size(type) > 30000)
            err_warning(WARN_large_auto);
        // The scope entry lets the handler body find the name, the table entry makes it a local of
        // the function; both are in place before the initialization refers to it.
        scopestack_add(v, SCOPE_function);
        sym_table_add(v);
        if (exception_object)
            eh_catch_init(v, exception_object);
    }
    return type;
}

void eh_catch_init(Symbol *param, Symbol *exception_object)
{
    TypeNode *t = param->type;
    if (!t || !exception_object)
        eh_assert(EH_IE_eh_catch_init);
    // For a reference parameter the object has the referenced type, so the pointer types below are
    // built from that and not from the reference.
    bool ref = attr(t) & TYA_reference;
    TypeNode *object_type = ref && t->next ? t->next : t;
    TypeNode *p1 = msc_pointer_to(object_type);
    p1->refcount++;
    TypeNode *p2 = msc_pointer_to(p1);
    p2->refcount++;
    ExprNode *v = expr_make_var(exception_object);
    // The exception object's variable is read as a pointer to a pointer to the object, which is
    // why two indirections follow. Only this node is retyped, for this handler's type.
    expr_replace_type(v, p2);
    ExprNode *object = expr_make_unary(op_ind, object_type, expr_make_unary(op_ind, p1, v));
    ExprNode *e;
    if (ref) {
        ExprNode *target = expr_make_var(param);
        // Viewed as a plain pointer, the parameter receives the object's address itself, so the
        // handler works on the thrown object and not on a copy.
        expr_replace_type(target, p1);
        e = expr_make_binary(op_eq, p1, target, expr_make_unary(op_addr, p1, object));
    } else if (is_class(t)) {
        ListCell *args = nullptr;
        list_add_last(object, &args);
        // A class parameter is constructed in place with the thrown object as its only argument,
        // which selects the constructor by the usual rules instead of copying bytes.
        e = cpp_ctor_call(expr_make_address(param), t, args, nullptr, nullptr, 0);
    } else {
        e = expr_make_binary(op_eq, t, expr_make_var(param), object);
    }
    typenode_release(p2);
    typenode_release(p1);
    if (e)
        bblock_append_expr(bblock_cur, e);
}

void eh_exception_spec(TypeNode *func_type)
{
    // The declarator's slot holds the one reference of a type not shared
    // yet; a shared type would give every holder the list.
    if (!func_type || func_type->refcount > 1)
        eh_assert(EH_IE_eh_exception_spec);
    token_next();
    if (token_cur.code == tok_lpar)
        token_next();
    else
        err_error(MSG_lpar_expected_after, "throw");
    // The flag is set first and cleared by the first type listed: throw() keeps it with an empty
    // list, while throw(int, long) clears it and lists both types in order.
    func_type->tflags |= TF_nothrow;
    for (;;) {
        if (token_cur.code == tok_eof)
            err_report_fatal(MSG_premature_eof);
        if (token_cur.code == tok_rpar)
            break;
        TypeNode *base = nullptr;
        nwc_decl_specifiers(&base);
        TypeNode *t = nwc_type_id(base);
        if (base)
            typenode_release(base);
        if (t) {
            nwc_type_check(t);
            // Listed types get the same adjustment as a catch parameter, so a function or array
            // type is recorded as the pointer a handler would declare. The reference then belongs
            // to the list.
            t = eh_catch_type(t);
            list_add_last(t, &func_type->except_list);
            func_type->tflags &= ~TF_nothrow;
        }
        if (token_cur.code != tok_comma)
            break;
        token_next();
    }
    if (token_cur.code == tok_rpar)
        token_next();
    else
        err_error(MSG_rpar_expected);
}
