// C++ names and helpers.
#include "parser/cpp.h"

#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "parser/exp2.h"
#include "repr/symbol.h"
#include "repr/type.h"

// The module's state: the storage class of a file-scope declaration
// without one.
struct CppState {
    int default_sclass = 0;
};
static CppState cpp_state;

int &cpp_default_sclass = cpp_state.default_sclass;

void cpp_reset()
{
    cpp_state = CppState{};
}

[[noreturn]] void cpp_assert(int line)
{
    fatal_internal_error("cpp", line);
}

void cpp_startup()
{
}

TypeNode *cpp_this_type(TypeNode *func_type, Symbol *cls)
{
    uint32_t kind = cls && cls->sinfo && cls->sinfo->this_kind ? cls->sinfo->this_kind : settings.ptr_type;
    if (!(ty_attr_table[tybasic(kind)] & TYA_pointer) || (ty_attr_table[tybasic(kind)] & TYA_reference))
        cpp_assert(CPP_IE_cpp_this_type);
    TypeNode *ct = typenode_new(ty_struct | (func_type->ty & (mTYconst | mTYvolatile)));
    ct->tag = cls;
    return typenode_new_with_next(kind, ct);
}

// Overload resolution comes with the C++ front end; until then no candidate
// is chosen, and callers keep what they had.
Symbol *cpp_overload_resolve(Symbol *, TypeNode *, ExprNode *, Match *, Symbol **, int, Param *, int,
                             Symbol *, TypeNode *, Symbol *)
{
    return nullptr;
}

// Whether an operand asks for an operator function: class type, or enum
// type under -Av; a reference is looked through.
static bool cpp_overloadable_operand(ExprNode *e)
{
    TypeNode *t = e ? e->type : nullptr;
    if (t && (ty_attr_table[tybasic(t->ty)] & TYA_reference))
        t = t->next;
    if (!t)
        return false;
    uint32_t code = tybasic(t->ty);
    return code == ty_struct || (code == ty_enum && (settings.flags4 & CFG4_opt_Av));
}

// Operands of built-in types keep the built-in meaning. Resolving operator
// functions for class and enum operands comes with the overload resolver.
ExprNode *cpp_operator_overload(ExprNode *e)
{
    if (!e || !(op_is_unary(e->op) || op_is_binary(e->op)))
        cpp_assert(CPP_IE_operator_overload_shape);
    if (cpp_overloadable_operand(e->left) || (op_is_binary(e->op) && cpp_overloadable_operand(e->right)))
        cpp_assert(CPP_IE_operator_overload_operand);
    return nullptr;
}

// Resolving calls comes with the overload resolver.
Symbol *cpp_overload_call(Symbol *, TypeNode *, ListCell *, Symbol *, Param *, int)
{
    cpp_assert(CPP_IE_cpp_overload_call);
}

// The dynamic-class test comes with virtual tables.
ExprNode *cpp_istype_test(ExprNode *, TypeNode *)
{
    cpp_assert(CPP_IE_cpp_istype_test);
}

// A class operand needs the conversion functions of the class machinery,
// which does not exist yet; any other operand is already built-in.
static bool cpp_class_operand(ExprNode *e)
{
    TypeNode *t = e ? e->type : nullptr;
    if (t && (ty_attr_table[tybasic(t->ty)] & TYA_reference))
        t = t->next;
    return t && tybasic(t->ty) == ty_struct;
}

ExprNode *cpp_class_to_pointer(ExprNode *e)
{
    if (cpp_class_operand(e))
        cpp_assert(CPP_IE_cpp_class_to_pointer);
    return e;
}

ExprNode *cpp_class_to_builtin(ExprNode *e, int)
{
    if (cpp_class_operand(e))
        cpp_assert(CPP_IE_cpp_class_to_builtin);
    return e;
}

// Constructor and destructor calls, temporaries and access checks come
// with the class machinery.
ExprNode *cpp_ctor_call(ExprNode *, TypeNode *, ListCell *, ExprNode *, ListCell *, int)
{
    cpp_assert(CPP_IE_cpp_ctor_call);
}

ExprNode *cpp_dtor_call(TypeNode *, ExprNode *, ExprNode *, int)
{
    cpp_assert(CPP_IE_cpp_dtor_call);
}

void cpp_dtor_body_finish(Symbol *)
{
    cpp_assert(CPP_IE_cpp_dtor_body_finish);
}

ExprNode *cpp_invariant_call(TypeNode *, ExprNode *, ExprNode *, int)
{
    cpp_assert(CPP_IE_cpp_invariant_call);
}

ExprNode *cpp_construct_temporary(TypeNode *, ListCell *)
{
    cpp_assert(CPP_IE_cpp_construct_temporary);
}

// Signatures are compared as whole function types until the C++ signature
// rules are in place; function templates are never matched, so mode 2
// instantiates nothing.
Symbol *cpp_find_overload_by_type(TypeNode *type, Param *, Symbol *func, int mode)
{
    if (!func || !func->type || !(ty_attr_table[tybasic(func->type->ty)] & TYA_function))
        return nullptr;
    for (Symbol *f = func; f; f = f->finfo ? f->finfo->next_overload : nullptr) {
        bool is_typedef = f->sclass == sc_typedef;
        if (mode == 0 ? !is_typedef : (is_typedef || f->sclass == sc_functempl))
            continue;
        if (f->finfo && (f->finfo->fflags2 & FF2_hidden_alias))
            continue;
        if (f->type && exp_type_match(type, f->type, TM_exact))
            return f;
    }
    return nullptr;
}

// Two signatures are equal when the parameter lists match, the prototype
// and fixed-list flags agree and the member functions carry the same const
// and volatile qualifiers; the return type takes no part. Function
// templates (with template parameters) come with the template machinery.
int cpp_same_signature(TypeNode *type, Param *template_params, Symbol *func)
{
    if (template_params || !type || !func || !func->type)
        return 0;
    TypeNode *other = func->type;
    if (!(ty_attr_table[tybasic(type->ty)] & TYA_function) || !(ty_attr_table[tybasic(other->ty)] & TYA_function))
        return 0;
    const uint16_t flags = TF_prototype | TF_fixed;
    if ((type->tflags & flags) != (other->tflags & flags))
        return 0;
    if ((type->ty & (mTYconst | mTYvolatile)) != (other->ty & (mTYconst | mTYvolatile)))
        return 0;
    return exp_param_lists_match(type->params, other->params);
}

// Whether the class needs a generated constructor: 0 after errors or when
// it has constructors; 1 with virtual functions, virtual bases or a base
// with constructors; 2 when only a member's class (arrays looked through)
// has constructors.
int cpp_needs_ctor(Symbol *cls)
{
    if (!cls || !cls->sinfo)
        cpp_assert(CPP_IE_cpp_needs_ctor);
    StructInfo *si = cls->sinfo;
    if (err_count || si->ctor)
        return 0;
    if (si->vptr_sym || si->vbases || si->vbptr_sym)
        return 1;
    for (BaseClass *b = si->bases; b; b = b->next)
        if (b->base_sym->sinfo && (b->base_sym->sinfo->sflags & STR_user_ctor))
            return 1;
    for (ListCell *c = si->members; c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        if (m->sclass != sc_member)
            continue;
        TypeNode *t = m->type;
        while (t && tybasic(t->ty) == ty_array)
            t = t->next;
        if (t && tybasic(t->ty) == ty_struct && t->tag && t->tag->sinfo && (t->tag->sinfo->sflags & STR_user_ctor))
            return 2;
    }
    return 0;
}

// User-defined conversions and member calls come with the conversion and
// call modules; reaching them before is an internal error.
int cpp_user_convert(ExprNode **, TypeNode *, int)
{
    cpp_assert(CPP_IE_cpp_user_convert);
}

Symbol *cpp_find_conversion_fn(TypeNode *, TypeNode *, Match *)
{
    cpp_assert(CPP_IE_cpp_find_conversion_fn);
}

void cpp_class_to_truth(ExprNode **)
{
    cpp_assert(CPP_IE_cpp_class_to_truth);
}

ExprNode *cpp_member_call(TypeNode *, Symbol *, ExprNode **)
{
    cpp_assert(CPP_IE_cpp_member_call);
}

void cpp_subst_unplaced_autos(ExprNode *)
{
    cpp_assert(CPP_IE_cpp_subst_unplaced_autos);
}

// Class assignment comes with the generated assignment operators.
ExprNode *cpp_class_assign(ExprNode *)
{
    cpp_assert(CPP_IE_cpp_class_assign);
}
