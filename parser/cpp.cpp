// C++ names and helpers.
#include "parser/cpp.h"

#include "foundation/util.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "parser/exp2.h"
#include "repr/symbol.h"
#include "repr/type.h"

int cpp_default_sclass = 0;

[[noreturn]] void cpp_assert(int line)
{
    fatal_internal_error("cpp", line);
}

void cpp_startup()
{
}

// Member lookup without the ambiguity and dominance rules and without the
// report: the class's own member table, then its bases depth first in
// declaration order.
Symbol *cpp_find_member(Symbol *cls, const char *name, int flags)
{
    if (!cls || cls->sclass != sc_struct || !cls->sinfo)
        return nullptr;
    if (Symbol *m = sym_tree_find(name, cls->sinfo->member_table))
        return m;
    for (BaseClass *b = cls->sinfo->bases; b; b = b->next)
        if (Symbol *m = cpp_find_member(b->base_sym, name, flags))
            return m;
    return nullptr;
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

ExprNode *cpp_construct_temporary(TypeNode *, ListCell *)
{
    cpp_assert(CPP_IE_cpp_construct_temporary);
}

void cpp_check_access(Symbol *, Symbol *, Symbol *)
{
    cpp_assert(CPP_IE_cpp_check_access);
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

int cpp_same_signature(TypeNode *, Param *, Symbol *)
{
    cpp_assert(CPP_IE_cpp_same_signature);
}

int cpp_needs_ctor(Symbol *)
{
    cpp_assert(CPP_IE_cpp_needs_ctor);
}

// Member lookup through enclosing classes, user-defined conversions and
// member calls are built with class member lookup and the conversion and
// call modules; reaching them before is an internal error.
Symbol *cpp_lookup_member_scoped(Symbol **, const char *, int)
{
    cpp_assert(CPP_IE_cpp_lookup_member_scoped);
}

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
