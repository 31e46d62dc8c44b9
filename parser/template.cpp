// Templates: instances and substitution.
//
// Class templates are instantiated nowhere yet, so no class-template
// instance or bound value parameter can exist: completing a tag and
// substituting into a type or an expression leave their argument as it is.
#include "parser/template.h"
#include "parser/template_internal.h"

#include "foundation/util.h"
#include "repr/scope.h"
#include "repr/symbol.h"

void template_complete_class(Symbol *)
{
}

TypeNode *template_subst_type(TypeNode *type, Param *, Param *, int)
{
    return type;
}

ExprNode *template_expr_subst(ExprNode *e, Param *)
{
    return e;
}

// Binding arguments needs class-template instances, which cannot exist yet.
void template_push_args(Param *, Param *)
{
    template_assert(TEMPLATE_IE_template_push_args);
}

void template_pop_args()
{
    if (!scope_stack || !(scope_stack->kind & SCOPE_template_args))
        template_assert(TEMPLATE_IE_template_pop_args);
    sym_free_tree((Symbol *)scopestack_pop());
}

// Explicit arguments and instances need template declarations, which are
// not parsed yet.
Param *template_explicit_fn_args(Symbol *)
{
    template_assert(TEMPLATE_IE_template_explicit_fn_args);
}

Symbol *template_class_instance(Symbol *, int)
{
    template_assert(TEMPLATE_IE_template_class_instance);
}

// Class-template types need template declarations, which are not parsed yet.
TypeNode *template_class_type(Symbol *)
{
    template_assert(TEMPLATE_IE_template_class_type);
}

// Function templates are not declared yet, so no candidate of overload
// resolution is one and these are never reached.
void template_match_function(Match *, TypeNode *, Symbol *, Param *, Match *, int, Param *, Param **)
{
    template_assert(TEMPLATE_IE_template_match_function);
}

int template_more_specialized(Symbol *, Symbol *, int)
{
    template_assert(TEMPLATE_IE_template_more_specialized);
}

Symbol *template_function_instance(Symbol *, Param *, int, int, Param *, Symbol *)
{
    template_assert(TEMPLATE_IE_template_function_instance);
}

Symbol *template_find_same_signature(Symbol *, Param *, TypeNode *, Symbol *, int)
{
    template_assert(TEMPLATE_IE_template_find_same_signature);
}
