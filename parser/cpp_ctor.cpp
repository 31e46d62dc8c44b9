// Member, constructor and destructor calls: the callee of a member call
// (directly or through the virtual table), the construction and destruction
// of objects and arrays, the hidden "this", and the stores of the table
// pointers that constructors and destructors make.
#include <cstring>
#include <string>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "include/el.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "parser/cpp.h"
#include "parser/cpp_overload.h"
#include "parser/ee.h"
#include "parser/exp.h"
#include "parser/exp2.h"
#include "parser/func.h"
#include "parser/msc.h"
#include "parser/nwc.h"
#include "parser/struct.h"
#include "parser/template.h"
#include "include/block.h"
#include "repr/blockopt.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

namespace {

// A struct type whose tag has no class record yet gives false, so a caller may read t->tag->sinfo
// after a true result without testing it.
bool is_class(TypeNode *t)
{
    return t && tybasic(t->ty) == ty_struct && t->tag && t->tag->sinfo;
}

// A type that has both the pointer and the reference attribute counts as a reference, so this test
// and is_reference_type cannot both hold for one type.
bool is_pointer_type(TypeNode *t)
{
    return t && (ty_attr_table[tybasic(t->ty)] & TYA_pointer) && !(ty_attr_table[tybasic(t->ty)] & TYA_reference);
}

bool is_reference_type(TypeNode *t)
{
    return t && (ty_attr_table[tybasic(t->ty)] & TYA_reference);
}

// Strips one level of reference; a null type comes back as null.
TypeNode *unref(TypeNode *t)
{
    return is_reference_type(t) && t->next ? t->next : t;
}

// Accepts a class type or a reference to one and asserts on anything else, null included. Callers
// can therefore use the sinfo of the result unchecked.
Symbol *class_of(TypeNode *ct)
{
    ct = unref(ct);
    if (!ct || tybasic(ct->ty) != ty_struct || !ct->tag || !ct->tag->sinfo)
        cpp_assert(CPP_IE_cpp_class_record);
    return ct->tag;
}

TypeNode *int_type()
{
    return typenode_basic_types[ty_int];
}

// An object given as an lvalue of class type stands for its address.
ExprNode *as_address(ExprNode *e)
{
    // A reference to a class is dereferenced first, so T and T& both end as a pointer to the
    // object. A tree that is already a pointer fails the test and passes through, so applying this
    // twice does no harm.
    if (e && e->type && tybasic(unref(e->type)->ty) == ty_struct)
        return exp_address_of(exp_deref_reference(e));
    return e;
}

// *(T *)(p + offset): the lvalue of type t at a byte offset from the pointer.
ExprNode *lvalue_at(ExprNode *p, uint32_t offset, TypeNode *t)
{
    TypeNode *pt = msc_pointer_to(t);
    // The tree p becomes part of the result, so a caller that needs the pointer again must pass a
    // copy. At offset 0 no addition is built and p is used as it stands.
    ExprNode *a = offset ? expr_make_binary(op_add, pt, p, expr_make_int_const(int_type(), offset)) : p;
    return expr_make_unary(op_ind, t, a);
}

// The distance of the function (near or far) matches the memory model.
bool distance_matches(Symbol *f)
{
    bool far_fn = f && f->type && (ty_attr_table[tybasic(f->type->ty)] & TYA_far_func);
    bool far_code = (settings.model & (MODEL_far_code | MODEL_vcm)) != 0;
    return far_fn == far_code;
}

bool eh_enabled()
{
    return (settings.flags3 & CFG3_eh) && !ee_pending;
}

Symbol *current_class()
{
    Symbol *f = sym_current_function;
    return f && f->finfo ? f->finfo->member_of : nullptr;
}

// A direct call to a known function. The op_ind around the address gives the callee the function's
// own type, the same shape that cpp_dtor_call builds for a callee read from a table. The object is
// the hidden this, and extra holds hidden arguments kept apart from the written ones.
ExprNode *call_of(Symbol *f, ExprNode *object, ListCell *extra, ListCell *args)
{
    ExprNode *callee = expr_make_unary(op_ind, f->type, expr_make_address(f));
    return exp_function_call(callee, object, extra, args);
}

// A call of a run-time support function with an argument tree.
ExprNode *rtl_call(Symbol *f, ExprNode *args)
{
    TypeNode *rt = f->type && f->type->next ? f->type->next : typenode_basic_types[ty_void];
    return expr_make_binary(op_call, rt, expr_make_var(f), args);
}

ExprNode *fn_pointer(Symbol *f, TypeNode *pointer_type)
{
    // A missing function becomes a zero of the pointer type, which keeps the argument count of a
    // run-time helper the same whether or not there is a constructor or destructor to pass.
    if (!f)
        return expr_make_int_const(pointer_type ? pointer_type : int_type(), 0);
    ExprNode *a = expr_make_address(f);
    return pointer_type ? exp_cast_builtin(pointer_type, a) : a;
}

ListCell *one_arg(ExprNode *e)
{
    ListCell *l = nullptr;
    list_add_last(e, &l);
    return l;
}

int list_count(ListCell *l)
{
    int n = 0;
    for (; l; l = l->next)
        n++;
    return n;
}

// A generated constructor gets its prologue and finish once.
void finish_generated_ctor(Symbol *f)
{
    // Null, user-written functions and functions already finished are ignored, so the result of
    // struct_gen_default_ctor or struct_gen_copy_ctor can be passed here without a test.
    if (!f || !f->finfo || !(f->finfo->fflags & FF_generated) || (f->finfo->fflags & FF_body_finished))
        return;
    f->flags |= SFL_defined;
    cpp_ctor_prologue(f, nullptr);
    cpp_ctor_body_finish(f);
}

} // namespace

// ---------------------------------------------------------------------------
// The hidden this and locals

void cpp_declare_this(Symbol *f, Symbol *cls)
{
    // The symbol can be declared only while a function is being compiled at nesting level 1; the
    // assertion comes before anything is created or added to a scope.
    if (!f || !f->finfo || !f->type || !sym_current_function || nwc_level != 1)
        cpp_assert(CPP_IE_cpp_declare_this);
    Symbol *s = sym_create("this", sc_parameter, cpp_this_type(f->type, cls));
    s->scope = f;
    scopestack_add(s, SCOPE_function);
    sym_table_add(s);
}

Symbol *cpp_find_local(Symbol *f, const char *name)
{
    // The function's own table is searched first, so its entry wins over one of the same name in
    // the body table. The body table is consulted only for the function now being compiled, as it
    // holds nothing about others.
    if (!f || !f->finfo)
        return nullptr;
    // The function's own table, then the table of the body being compiled.
    SymbolTable *tables[2] = {&f->finfo->locals, f == sym_current_function ? &sym_func_table : nullptr};
    for (SymbolTable *t : tables)
        for (uint32_t i = 0; t && i < t->count; i++)
            if (t->items[i] && !strcmp(t->items[i]->name, name))
                return t->items[i];
    return nullptr;
}

Symbol *cpp_find_this(Symbol *f)
{
    return cpp_find_local(f, "this");
}

ExprNode *cpp_cast_to_member_class(ExprNode *object, TypeNode *class_type)
{
    Symbol *cls = class_of(class_type);
    object = as_address(object);
    // A class may fix its own kind of this pointer; zero means the default kind from the settings.
    uint32_t kind = cls->sinfo->this_kind ? cls->sinfo->this_kind : settings.ptr_type;
    TypeNode *pt = typenode_new_with_next(kind, unref(class_type));
    // A real conversion is built only when the pointer kinds differ. Otherwise the tree is just
    // retyped below, with no offset added, so the object must already point at the start of this
    // class.
    if (object->type && is_pointer_type(object->type) && tybasic(object->type->ty) != kind)
        object = exp_cast_builtin(pt, object);
    typenode_store(&object->type, pt);
    return object;
}

Symbol *cpp_find_default_ctor(Symbol *cls)
{
    // Pending members are generated first, since the default constructor looked for may be one
    // that does not exist yet.
    cpp_gen_pending_members(cls);
    for (Symbol *c = cls->sinfo->ctor; c && c->finfo; c = c->finfo->next_overload) {
        TypeNode *t = c->type;
        // Only an empty prototype matches. A constructor whose parameters all have default values
        // still has a parameter list and is passed over.
        if (t && (t->tflags & TF_prototype) && !t->params)
            return c;
    }
    return nullptr;
}

void cpp_gen_pending_members(Symbol *cls)
{
    StructInfo *si = cls->sinfo;
    if (!(si->sflags & STR_needs_ctor))
        return;
    // The flag is cleared before generation starts, so a nested request for the same class returns
    // at once instead of generating a second time.
    si->sflags &= ~STR_needs_ctor;
    if (!si->ctor)
        finish_generated_ctor(struct_gen_default_ctor(cls));
}

ListCell *cpp_vbase_flag_args(int, Symbol *base)
{
    if (!base || !base->sinfo || !base->sinfo->vbases)
        return nullptr;
    // Zero is the counterpart of the 1 that cpp_ctor_call supplies for a class with virtual bases
    // when its caller gives no extra list. A base without virtual bases takes no such argument,
    // hence the null list.
    return one_arg(expr_make_int_const(int_type(), 0));
}

// ---------------------------------------------------------------------------
// Virtual tables

uint32_t cpp_vtbl_offset(Symbol *cls, Symbol *f)
{
    if (!cls || !cls->sinfo)
        cpp_assert(CPP_IE_cpp_class_record);
    // The table lists the destructor itself, so a request for the function named ?_G is answered
    // with the destructor's slot.
    if (f && !strcmp(f->name, "?_G") && cls->sinfo->dtor)
        f = cls->sinfo->dtor;
    uint32_t size = cpp_mptr_size();
    uint32_t pos = 0;
    for (ListCell *c = cls->sinfo->vtbl_entries; c; c = c->next, pos++) {
        VtblEntry *e = (VtblEntry *)c->data;
        if (e && e->func == f) {
            if (!f->type || !(ty_attr_table[tybasic(f->type->ty)] & TYA_function))
                cpp_assert(CPP_IE_cpp_vtbl_offset);
            // The offset is the position in the entry list times the entry size: the third entry
            // has pos 2, so with 4-byte entries it lies at 8. Null entries are counted too, and a
            // function that is not in the list ends in the assertion below.
            return pos * size;
        }
    }
    cpp_assert(CPP_IE_cpp_vtbl_offset);
}

uint32_t cpp_mptr_size()
{
    cpp_init_rtl_symbols();
    // The size comes from the run-time symbol's type when that is known, so the symbols are
    // initialised first; the default pointer size is the fallback.
    Symbol *m = cpp_names.rtl.mptr;
    if (m && m->type)
        return typenode_size(m->type);
    return ty_size_table[settings.ptr_type & 0xff];
}

static uint32_t pointer_size()
{
    return ty_size_table[settings.ptr_type & 0xff];
}

// The storage class of a class's generated tables.
static int table_sclass(Symbol *cls)
{
    // The order matters: comdat tables are emitted wherever they are used, so that setting
    // overrides the choice of extern or static made below.
    if (settings.flags2 & CFG2_comdat)
        return sc_comdat;
    if (cls->sinfo->sflags & STR_tables_chosen)
        return sc_extern;
    return sc_static;
}

static void ensure_vtbls(Symbol *cls)
{
    StructInfo *si = cls->sinfo;
    int sc = table_sclass(cls);
    // A table known only as extern is generated again once this compilation has to define it
    // itself.
    if (!si->vtbl_sym || (sc != sc_extern && si->vtbl_sym->sclass == sc_extern))
        struct_gen_vtbls(cls, sc, 0);
}

static ExprNode *table_address(Symbol *table, TypeNode *type)
{
    // With RTTI one pointer precedes the function entries. With 4-byte pointers the stored address
    // is table + 4, so entry 0 is still at offset 0 from the table pointer and cpp_vtbl_offset
    // needs no correction.
    uint32_t off = (settings.flags3 & CFG3_rtti) ? pointer_size() : 0;
    ExprNode *a = expr_make_address_offset(table, off);
    if (type)
        typenode_store(&a->type, type);
    return a;
}

ExprNode *cpp_vtbl_address(Symbol *cls)
{
    StructInfo *si = cls->sinfo;
    if (!si->vptr_sym)
        cpp_assert(CPP_IE_cpp_vtbl_address);
    ensure_vtbls(cls);
    if (!si->vtbl_sym)
        return expr_make_int_const(si->vptr_sym->type, 0);
    return table_address(si->vtbl_sym, si->vptr_sym->type);
}

// The table is not needed when every entry is pure virtual.
static bool table_needed(Symbol *cls)
{
    return struct_vtbl_classify(cls->sinfo->vtbl_entries) != 2;
}

// Compares the object's table pointer with the table of the class. This tests for the exact class:
// an object of a derived class that has its own table compares unequal.
ExprNode *cpp_istype_test(ExprNode *object, TypeNode *class_type)
{
    Symbol *cls = class_of(class_type);
    StructInfo *si = cls->sinfo;
    ExprNode *p = as_address(object);
    // Without a table there is nothing to compare and the answer is 0, but the comma still
    // evaluates the object for its side effects.
    if (!si->vptr_sym || !table_needed(cls))
        return expr_join_comma(p, expr_make_int_const(int_type(), 0));
    ExprNode *vptr = lvalue_at(p, si->vptr_sym->offset, si->vptr_sym->type);
    return expr_make_binary(op_eqeq, int_type(), vptr, cpp_vtbl_address(cls));
}

// The address of a sub-object of the class: through the virtual-base table
// for a virtual base (or a sub-object inside one), else at its offset.
static ExprNode *subobject_address(Symbol *cls, BaseClass *s, ExprNode *self)
{
    StructInfo *si = cls->sinfo;
    if (s->bflags & BC_virtual)
        return exp_vbase_adjust(s->base_sym, cls, self);
    if (s->bflags & BC_via_virtual) {
        for (BaseClass *v = si->vbases; v; v = v->next)
            if (v->base_sym == s->owner && s->offset >= v->offset) {
                ExprNode *vb = exp_vbase_adjust(v->base_sym, cls, self);
                // The place of a virtual base is known only at run time, but the distance inside
                // it is fixed. With the base at 16 and the sub-object at 24, 8 is added to the
                // address found through the virtual-base table.
                uint32_t d = s->offset - v->offset;
                return d ? expr_make_binary(op_add, vb->type, vb, expr_make_int_const(int_type(), d)) : vb;
            }
    }
    if (!s->offset)
        return self;
    return expr_make_binary(op_add, self->type, self, expr_make_int_const(int_type(), s->offset));
}

// Takes over self: each store works on a copy and the original is freed on every return. The
// result is a comma chain of assignments, or null when there is nothing to store.
ExprNode *cpp_set_vptrs(ExprNode *self, int mode)
{
    (void)mode;
    if (!self || !self->type || !is_pointer_type(self->type) || !is_class(self->type->next))
        cpp_assert(CPP_IE_cpp_set_vptrs);
    Symbol *cls = self->type->next->tag;
    StructInfo *si = cls->sinfo;
    ExprNode *e = nullptr;
    if (!si->vptr_sym) {
        expr_free_tree(self);
        return nullptr;
    }
    bool rtti = (settings.flags3 & CFG3_rtti) != 0;
    if (table_needed(cls)) {
        ExprNode *lv = lvalue_at(expr_copy_tree(self), si->vptr_sym->offset, si->vptr_sym->type);
        e = expr_make_binary(op_eq, lv->type, lv, cpp_vtbl_address(cls));
    } else {
        // Both branches reach ensure_vtbls, which has to run before the loop below reads the
        // sub-objects' vtbl_sym.
        ensure_vtbls(cls);
    }
    for (BaseClass *s = si->subobjects; s; s = s->next) {
        Symbol *b = s->base_sym;
        if (!b || !b->sinfo || !b->sinfo->vptr_sym)
            continue;
        // A sub-object that adds no entries of its own keeps the table pointer it already has.
        // With RTTI it is stored all the same, because the table also leads to the type
        // information of the complete class.
        if (!(s->bflags & BC_own_entries) && !rtti)
            continue;
        if (!s->vtbl_sym)
            continue;
        Symbol *vp = b->sinfo->vptr_sym;
        ExprNode *base = subobject_address(cls, s, expr_copy_tree(self));
        ExprNode *lv = lvalue_at(base, vp->offset, vp->type);
        e = expr_join_comma(e, expr_make_binary(op_eq, lv->type, lv, table_address(s->vtbl_sym, vp->type)));
    }
    expr_free_tree(self);
    return e;
}

// Owns self and returns a comma chain or null in the same way as cpp_set_vptrs.
ExprNode *cpp_set_vbptrs(ExprNode *self)
{
    if (!self || !self->type || !is_pointer_type(self->type) || !is_class(self->type->next))
        cpp_assert(CPP_IE_cpp_set_vptrs);
    Symbol *cls = self->type->next->tag;
    StructInfo *si = cls->sinfo;
    if (!si->vbases || !si->vbptr_sym) {
        expr_free_tree(self);
        return nullptr;
    }
    if (!si->vbtbl_sym || (table_sclass(cls) != sc_extern && si->vbtbl_sym->sclass == sc_extern))
        struct_gen_vbtbls(cls, table_sclass(cls), 0);
    ExprNode *e = nullptr;
    TypeNode *vt = si->vbptr_sym->type;
    if (si->vbtbl_sym) {
        ExprNode *lv = lvalue_at(expr_copy_tree(self), si->vbptr_offset, vt);
        // The plain address is stored: the RTTI pointer that table_address steps over belongs to
        // function tables only.
        ExprNode *a = expr_make_address(si->vbtbl_sym);
        typenode_store(&a->type, vt);
        e = expr_make_binary(op_eq, vt, lv, a);
    }
    for (BaseClass *b = si->vbtbl_bases; b; b = b->next) {
        StructInfo *bi = b->base_sym->sinfo;
        if (!b->vtbl_sym || !bi || !bi->vbptr_sym)
            continue;
        // Both offsets are fixed and add up: a base at 8 with its pointer at 4 is stored at 12
        // from the start of the object.
        ExprNode *lv = lvalue_at(expr_copy_tree(self), b->offset + bi->vbptr_offset, bi->vbptr_sym->type);
        ExprNode *a = expr_make_address(b->vtbl_sym);
        typenode_store(&a->type, bi->vbptr_sym->type);
        e = expr_join_comma(e, expr_make_binary(op_eq, lv->type, lv, a));
    }
    expr_free_tree(self);
    return e;
}

// ---------------------------------------------------------------------------
// Member calls

// Whether the folded object address names an object of exactly the class.
static bool exact_object(ExprNode *o, Symbol *cls)
{
    ExprNode *v = nullptr;
    if (o->op == op_addr && o->left && o->left->op == op_var)
        v = o->left;
    else if (o->op == op_relconst)
        v = o;
    if (!v || !v->sym || !v->sym->type)
        return false;
    TypeNode *t = v->sym->type;
    // The variable's declared type is its dynamic type only if the address is that of the whole
    // variable, so a non-zero offset is refused. A pointer or reference variable fails the struct
    // test, since it may refer to a derived object.
    return tybasic(t->ty) == ty_struct && t->tag == cls && v->offset == 0;
}

// Inside a constructor or destructor, a call through its own this.
static bool own_this(ExprNode *o)
{
    // While an object is being constructed or destroyed, C++ lets no override of a more derived
    // class be called, so the function found through this can be called directly.
    Symbol *f = sym_current_function;
    if (!f || !f->finfo || !(f->finfo->fflags & (FF_ctor | FF_dtor)))
        return false;
    return o->op == op_var && o->sym && !strcmp(o->sym->name, "this") && o->sym->sclass == sc_parameter;
}

// Returns the function's address for a direct call, or the table slot as a function-pointer lvalue
// for a virtual one. The tree in *object may be replaced by folding or by a temporary, so the
// caller must pass the updated tree as this.
ExprNode *cpp_member_call(TypeNode *class_type, Symbol *f, ExprNode **object)
{
    if (!f || !f->type)
        cpp_assert(CPP_IE_cpp_member_call);
    FuncInfo *fi = f->finfo;
    if (!fi || !(fi->fflags & FF_virtual))
        return expr_make_address(f);
    Symbol *cls = fi->member_of ? fi->member_of : class_of(class_type);
    // The static class of the expression takes precedence over the class that declares the
    // function, because the offset and the table pointer must come from the same class.
    if (class_type && is_class(unref(class_type)))
        cls = unref(class_type)->tag;
    if (!object || !*object) {
        err_error(MSG_no_instance, cls->name);
        return expr_make_address(f);
    }
    *object = evalu8_fold(*object);
    ExprNode *o = *object;
    if (exact_object(o, cls) || own_this(o) || !cls->sinfo->vptr_sym) {
        // A direct call has no table to reach an override through, so a pure function is an error
        // here; through the table it is a normal call.
        if (fi->fflags & FF_pure)
            err_error(MSG_pure_virtual_call, cpp_pretty_name(f));
        return expr_make_address(f);
    }
    uint32_t off = cpp_vtbl_offset(cls, f);
    Symbol *vp = cls->sinfo->vptr_sym;
    // The object is used twice, once to read the table and once as this. In f()->g() the call of f
    // must run only once, so its result goes through a temporary.
    ExprNode *self = expr_has_side_effect(o) ? expr_copy_tree_via_temp(object) : expr_copy_tree(o);
    ExprNode *table = lvalue_at(self, vp->offset, vp->type);
    TypeNode *fp = msc_pointer_to(f->type);
    ExprNode *slot = lvalue_at(table, off, fp);
    return slot;
}

// ---------------------------------------------------------------------------
// Construction

namespace {

// The argument tree of a list, for overload resolution; its op_param nodes
// are released afterwards by release_tree.
ExprNode *arg_tree(ListCell *args)
{
    ExprNode *t = nullptr;
    for (ListCell *c = args; c; c = c->next)
        t = t ? expr_join_param(t, (ExprNode *)c->data) : (ExprNode *)c->data;
    return t;
}

void release_tree(ExprNode *t)
{
    // A single argument is its own tree, without an op_param node, so there is nothing to release.
    // The arguments themselves stay with the list.
    if (t && t->op == op_param)
        expr_free_list_nodes(t, op_param);
}

// Frees the argument trees along with the list cells. Where the trees have moved into another
// expression, list_release alone is used instead.
void free_args(ListCell **args)
{
    for (ListCell *c = *args; c; c = c->next)
        expr_free_tree((ExprNode *)c->data);
    list_release(args);
}

// The exception registration of a constructed object.
ExprNode *register_construction(ExprNode *call, ExprNode *object, Symbol *cls, int flags)
{
    StructInfo *si = cls->sinfo;
    // A null call comes straight back as null. Flag 8 suppresses the registration, and a
    // destructor of the wrong distance cannot be registered.
    if (!call || !eh_enabled() || (flags & 8) || !si->dtor || !distance_matches(si->dtor))
        return call;
    if (si->this_kind && si->this_kind != (uint32_t)settings.ptr_type)
        return call;
    // Flag 0x10 registers the class's own destructor; otherwise the one from struct_get_vbase_dtor
    // is used. Only a copy of the object enters the tree, so the caller still owns the original.
    Symbol *d = (flags & 0x10) ? si->dtor : struct_get_vbase_dtor(cls);
    if (!d)
        return call;
    return expr_track_dtor(expr_copy_tree(object), call, d);
}

ExprNode *vec_call(Symbol *cls, ExprNode *object, ExprNode *count, Symbol *ctor, bool allocate,
                   ExprNode *source, bool register_dtor)
{
    cpp_init_rtl_symbols();
    CppRtlSymbols &r = cpp_names.rtl;
    // Allocation is tested first, so vec_new is used even when a source is given.
    Symbol *fn = allocate ? r.vec_new : source ? r.vec_cpct : r.vec_ctor;
    StructInfo *si = cls->sinfo;
    if (!fn || !fn->type) {
        expr_free_tree(object);
        expr_free_tree(count);
        expr_free_tree(source);
        return nullptr;
    }
    TypeNode *ut = typenode_basic_types[ty_uint];
    Symbol *dtor = register_dtor && si->dtor ? struct_get_vbase_dtor(cls) : nullptr;
    // The helpers take object, element size, count, constructor and destructor in that order, then
    // the source if there is one. A missing object is passed as 0 and a missing count as 1.
    ExprNode *args = expr_join_param(object ? object : expr_make_int_const(ut, 0), expr_make_int_const(ut, si->size));
    args = expr_join_param(args, count ? count : expr_make_int_const(ut, 1));
    args = expr_join_param(args, fn_pointer(ctor, r.ctor_ptr_type));
    args = expr_join_param(args, fn_pointer(dtor, r.dtor_ptr_type));
    if (source)
        args = expr_join_param(args, source);
    ExprNode *call = rtl_call(fn, args);
    if (object && object->type)
        typenode_store(&call->type, object->type);
    return call;
}

bool same_class(TypeNode *t, Symbol *cls)
{
    t = unref(t);
    return t && tybasic(t->ty) == ty_struct && t->tag == cls;
}

} // namespace

// Prepares copy constructors or a conversion for a single class argument, resolves the overload,
// then emits a conversion, an array helper call, a bitwise copy or an ordinary call. The object
// and argument trees are taken over. A null result can mean that no code is needed.
ExprNode *cpp_ctor_call(ExprNode *object, TypeNode *class_type, ListCell *args, ExprNode *count, ListCell *extra,
                        int flags)
{
    Symbol *cls = class_of(class_type);
    StructInfo *si = cls->sinfo;
    template_complete_class(cls);
    if (!args)
        cpp_gen_pending_members(cls);
    object = as_address(object);
    // A temporary constructed here is destroyed with its full expression.
    if (object && object->op == op_addr && object->left && object->left->op == op_var &&
        (object->left->sym->flags & SFL_temp))
        func_note_temporary(object->left->sym);
    int nargs = list_count(args);
    ExprNode *arg0 = nargs == 1 ? (ExprNode *)args->data : nullptr;
    TypeNode *arg_type = arg0 && arg0->type ? unref(arg0->type) : nullptr;
    Symbol *arg_cls = arg_type && is_class(arg_type) ? arg_type->tag : nullptr;
    bool array_copy = false;
    Symbol *conv = nullptr;
    Match mconv{};
    // The generated copy constructor is finished before overload resolution, for a source of the
    // same class or one derived from it. A conversion function is looked up only for an unrelated
    // class.
    if (arg_cls) {
        // An array initialised from an lvalue of the same class is copied element by element by
        // the helper, so no single-object copy is prepared.
        if (count && arg_cls == cls && arg0->op == op_ind)
            array_copy = true;
        else if (arg_cls != cls && exp_class_derived(cls->type, arg_cls->type))
            finish_generated_ctor(struct_gen_copy_ctor(0, cls));
        else if (arg_cls != cls)
            conv = cpp_find_conversion_fn(arg_cls->type, cls->type, &mconv);
        else if (!si->copy_ctor || (si->copy_ctor->finfo && (si->copy_ctor->finfo->fflags & FF_generated)))
            finish_generated_ctor(struct_gen_copy_ctor(0, cls));
    }
    Match m{};
    Symbol *ambiguous = nullptr;
    Symbol *chosen = nullptr;
    if (si->ctor) {
        ExprNode *tree = arg_tree(args);
        chosen = cpp_overload_resolve(si->ctor, nullptr, tree, &m, &ambiguous, 0, nullptr, 0, nullptr, nullptr,
                                      nullptr);
        release_tree(tree);
    }
    // A higher level is a better match, so the conversion wins only when it is strictly better or
    // no constructor fits. On a tie the constructor stays chosen, and the check further down
    // reports the case if it was ambiguous too.
    if (conv && (!chosen || mconv.level > m.level)) {
        if (count) {
            err_error(MSG_vector_initializer);
            free_args(&args);
        } else {
            ExprNode *r = cpp_conversion_call(arg0, conv);
            list_release(&args);
            // The converted value becomes the only argument and the whole selection starts again
            // with it. Only the list cells were released, as arg0 now lives inside r.
            return cpp_ctor_call(object, class_type, one_arg(r), count, extra, flags);
        }
    }
    if (!chosen) {
        if (arg_cls && (arg_cls == cls || exp_class_derived(cls->type, arg_cls->type)) && !array_copy) {
            Symbol *cc = struct_gen_copy_ctor(0, cls);
            finish_generated_ctor(cc);
            if (cc)
                chosen = cc;
            else {
                ExprNode *src = exp_deref_reference(arg0);
                // A derived source is first moved to its base part, so the assignment copies
                // exactly an object of this class.
                if (arg_cls != cls) {
                    ExprNode *p = exp_address_of(src);
                    exp_derived_from(arg_cls, cls, &p);
                    src = expr_make_unary(op_ind, cls->type, p);
                }
                list_release(&args);
                ExprNode *dst = expr_make_unary(op_ind, cls->type, expr_copy_tree(object));
                // The copy is done for its effect and the comma yields the object's address, as a
                // constructor call would.
                return expr_join_comma(expr_make_binary(op_streq, cls->type, dst, src), object);
            }
        } else if (nargs || si->ctor) {
            if (nargs || !si->ctor || !(si->sflags & STR_needs_ctor))
                err_no_ctor_match(args, cls);
            free_args(&args);
            expr_free_tree(count);
            return object;
        } else if (count) {
            // The helper is still called without a constructor, since it may have to allocate or
            // to register the destructor. Flag 1 asks for allocation, and then no object address
            // is passed.
            return vec_call(cls, (flags & 1) ? nullptr : object, count, nullptr, (flags & 1) != 0, nullptr, true);
        } else {
            ExprNode *r = register_construction(nullptr, object, cls, flags);
            expr_free_tree(object);
            return r;
        }
    }
    if (ambiguous && conv && mconv.level == m.level)
        err_error(MSG_no_function_match, cls->name, "");
    cpp_check_access(chosen, sym_current_function, (flags & 4) && current_class() ? current_class() : cls);
    // Flag 0x20 marks an implicit conversion, which C++ does not allow through an explicit
    // constructor.
    if ((flags & 0x20) && nargs == 1 && chosen->finfo && (chosen->finfo->fflags & FF_explicit))
        err_error(MSG_explicit_ctor_conversion);
    if (count) {
        ExprNode *source = nullptr;
        Symbol *fn = nullptr;
        if (array_copy) {
            source = exp_address_of(arg0);
            list_release(&args);
            fn = struct_get_veccpct(cls);
        } else {
            // The helper receives one function pointer for all elements and has no place for
            // constructor arguments, so they are reported and dropped.
            if (nargs) {
                err_error(MSG_vector_initializer);
                free_args(&args);
            }
            fn = struct_get_vbase_ctor(cls);
        }
        return vec_call(cls, (flags & 1) ? nullptr : object, count, fn, (flags & 1) != 0, source,
                        eh_enabled() && si->dtor);
    }
    // A class with virtual bases gets the hidden flag 1 unless the caller supplied its own, such
    // as the 0 from cpp_vbase_flag_args.
    if (!extra && si->vbases)
        extra = one_arg(expr_make_int_const(int_type(), 1));
    FuncInfo *ci = chosen->finfo;
    // A generated copy constructor of a bitwise-copyable class would only copy the bytes, so a
    // struct assignment replaces the call. The hidden arguments are then freed, as no call takes
    // them.
    if (ci && (ci->fflags & FF_gen_copy_ctor) && (si->sflags & STR_bitwise_copy) && nargs == 1 &&
        same_class(arg0->type, cls)) {
        ExprNode *src = exp_deref_reference(arg0);
        list_release(&args);
        if (extra)
            free_args(&extra);
        // An empty class has nothing to copy, but the source is still evaluated for its side
        // effects.
        if (si->sflags & STR_empty)
            return expr_join_comma(src, object);
        ExprNode *dst = expr_make_unary(op_ind, cls->type, expr_copy_tree(object));
        return expr_join_comma(expr_make_binary(op_streq, cls->type, dst, src), object);
    }
    // The call takes over the object, so the address needed for the exception registration is
    // copied beforehand.
    ExprNode *addr = expr_copy_tree(object);
    ExprNode *call = call_of(chosen, object, extra, args);
    if (!call) {
        expr_free_tree(addr);
        return nullptr;
    }
    call = exp_intrinsic(call);
    call = register_construction(call, addr, cls, flags);
    expr_free_tree(addr);
    return call;
}

// ---------------------------------------------------------------------------
// Destruction

ExprNode *cpp_dtor_call(TypeNode *class_type, ExprNode *object, ExprNode *count, int flags)
{
    if ((flags & 2) && (flags & 8))
        cpp_assert(CPP_IE_cpp_dtor_call);
    if (count)
        flags |= 8;
    Symbol *cls = class_of(class_type);
    StructInfo *si = cls->sinfo;
    template_complete_class(cls);
    object = cpp_cast_to_member_class(object, unref(class_type));
    Symbol *d = si->dtor;
    bool mark = !(flags & 0x20) && eh_enabled();
    if (!d) {
        // Without a destructor only flag 2 leaves work to do: the array helper still runs, with a
        // null destructor. In the other cases null tells the caller that no code is needed.
        if (!(flags & 2)) {
            expr_free_tree(object);
            expr_free_tree(count);
            return nullptr;
        }
        cpp_init_rtl_symbols();
        Symbol *vd = cpp_names.rtl.vec_delete;
        if (!vd) {
            expr_free_tree(object);
            return nullptr;
        }
        TypeNode *ut = typenode_basic_types[ty_uint];
        ExprNode *a = expr_join_param(object, expr_make_int_const(int_type(), flags & 3));
        a = expr_join_param(a, expr_make_int_const(ut, si->size));
        a = expr_join_param(a, fn_pointer(nullptr, cpp_names.rtl.dtor_ptr_type));
        return rtl_call(vd, a);
    }
    if (!distance_matches(d))
        mark = false;
    if (!(flags & 0x40))
        cpp_check_access(d, sym_current_function, (flags & 4) ? cls : (current_class() ? current_class() : cls));
    // Flag 0x10 asks for a call through the table and is dropped when the destructor is not
    // virtual.
    if (!d->finfo || !(d->finfo->fflags & FF_virtual))
        flags &= ~0x10;
    // The control bits are masked off so that the rest selects the function. Flags 0x11 leave 1
    // and give the deleting destructor, 0x44 leave 4 and give the one from struct_get_vbase_dtor,
    // and 0 keeps the class's own.
    int rest = flags & ~(0x20 | 0x40 | 0x10);
    Symbol *f = d;
    if (rest == 4)
        f = struct_get_vbase_dtor(cls);
    else if (rest && !(flags & 8))
        f = struct_get_deleting_dtor(cls);
    if (!f)
        f = d;
    // Copied now because the calls below take over the object, while the end marker still needs
    // its address.
    ExprNode *addr = mark ? expr_copy_tree(object) : nullptr;
    ExprNode *call;
    if (flags & 8) {
        if (flags & 0x10)
            cpp_assert(CPP_IE_cpp_dtor_call);
        // The wrapper is built from the count and called with the object alone, so the count tree
        // can be freed afterwards.
        Symbol *w = struct_dtor_wrapper(cls, count);
        expr_free_tree(count);
        call = w ? call_of(w, object, nullptr, nullptr) : object;
    } else if (flags & 2) {
        cpp_init_rtl_symbols();
        Symbol *vd = cpp_names.rtl.vec_delete;
        if (!vd) {
            expr_free_tree(addr);
            return object;
        }
        TypeNode *ut = typenode_basic_types[ty_uint];
        ExprNode *a = expr_join_param(object, expr_make_int_const(int_type(), flags & 3));
        a = expr_join_param(a, expr_make_int_const(ut, si->size));
        a = expr_join_param(a, fn_pointer(f, cpp_names.rtl.dtor_ptr_type));
        call = rtl_call(vd, a);
    } else {
        // The deleting destructor takes a hidden integer holding bit 0 of the flags: flags 1 pass
        // the argument 1, while 0 or 4 pass none.
        ListCell *args = (rest & ~4) ? one_arg(expr_make_int_const(int_type(), flags & 1)) : nullptr;
        ExprNode *callee;
        if (flags & 0x10) {
            // cpp_vtbl_offset maps the deleting destructor to the destructor's slot. The object
            // goes by address because it may be replaced by a temporary, and the call below must
            // use that new tree.
            callee = cpp_member_call(cls->type, f == d ? d : f, &object);
            callee = expr_make_unary(op_ind, f->type, callee);
        } else {
            callee = expr_make_unary(op_ind, f->type, expr_make_address(f));
        }
        call = exp_function_call(callee, object, nullptr, args);
        if (!call) {
            expr_free_tree(addr);
            return nullptr;
        }
    }
    // The end of the object's life: the marker that leaves its exception
    // state, distinct from the construction marker that enters it.
    if (addr)
        call = expr_join_comma(call, expr_make_unary(op_info, addr->type, addr));
    return call;
}
