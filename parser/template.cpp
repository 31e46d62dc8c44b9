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
