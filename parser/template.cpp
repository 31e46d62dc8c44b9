// Templates: substitution of bound value parameters in expressions.
#include "parser/template.h"
#include "parser/template_internal.h"

#include <cstring>

#include "include/el.h"
#include "include/symbol.h"
#include "include/type.h"
#include "repr/el.h"

// The bound value of a value parameter named in a list of arguments that
// carry the parameters' names, or null.
static ExprNode *template_bound_value(const Symbol *s, Param *deduced)
{
    if (!s || s->sclass != sc_const || (s->flags & SFL_has_value))
        return nullptr;
    for (Param *p = deduced; p; p = p->next)
        if (p->name && p->default_expr && strcmp(p->name, s->name) == 0)
            return p->default_expr;
    return nullptr;
}

static ExprNode *template_subst_walk(ExprNode *e, Param *deduced, int depth)
{
    if (!e || depth > 10000)
        return e;
    if (op_is_leaf(e->op)) {
        ExprNode *v = e->op == op_var ? template_bound_value(e->sym, deduced) : nullptr;
        if (!v)
            return e;
        expr_free_tree(e);
        return expr_copy_tree(v);
    }
    e->left = template_subst_walk(e->left, deduced, depth + 1);
    if (op_is_binary(e->op))
        e->right = template_subst_walk(e->right, deduced, depth + 1);
    return e;
}

ExprNode *template_expr_subst(ExprNode *e, Param *deduced)
{
    return template_subst_walk(e, deduced, 0);
}
