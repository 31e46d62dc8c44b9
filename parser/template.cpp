// Templates: what function templates need of expressions and overload
// resolution.
//
// Function templates are not declared yet, so no bound value parameter of
// one can exist: substituting into an expression leaves it as it is.
#include "parser/template.h"
#include "parser/template_internal.h"

#include "foundation/util.h"
#include "repr/scope.h"
#include "repr/symbol.h"

ExprNode *template_expr_subst(ExprNode *e, Param *)
{
    return e;
}

// Explicit arguments need function templates, which are not declared yet.
Param *template_explicit_fn_args(Symbol *)
{
    template_assert(TEMPLATE_IE_template_explicit_fn_args);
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
