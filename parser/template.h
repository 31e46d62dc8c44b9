// Templates: declarations, class template instances and function templates.
#pragma once

struct Symbol;
struct TypeNode;
struct ExprNode;
struct Param;

// Completes an incomplete class-template instance; a no-op for any other
// tag.
void template_complete_class(Symbol *tag);

// Substitutes the arguments for the template parameters in a type.
TypeNode *template_subst_type(TypeNode *type, Param *args, Param *params, int report);

// Replaces each variable node that names a bound value parameter by a copy of
// its bound value.
ExprNode *template_expr_subst(ExprNode *e, Param *deduced);

// Binds the arguments to the parameter names in a new scope level of kind
// 0x20; template_pop_args pops that level and releases its names.
void template_push_args(Param *params, Param *args);
void template_pop_args();
