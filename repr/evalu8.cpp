// The constant folder.
//
// The folding walk is not built yet: a tree is returned unfolded.
#include "repr/evalu8.h"

#include "include/el.h"
#include "include/type.h"
#include "repr/type.h"

ExprNode *evalu8_fold_sizeof(ExprNode *e)
{
    return e;
}

// The structural comparison is not built yet: only a tree and itself (or
// two empty trees) compare equal, so nothing that differs is ever taken
// for the same.
int expr_trees_equal(ExprNode *a, ExprNode *b)
{
    return a == b;
}

int expr_is_template_dependent(ExprNode *e)
{
    if (e && e->type && typenode_is_dependent(e->type))
        return 1;
    while (e) {
        if (e->eflags & EF_dependent)
            return 1;
        if (op_is_binary(e->op)) {
            if (e->right && expr_is_template_dependent(e->right))
                return 1;
            e = e->left;
        } else if (op_is_unary(e->op)) {
            e = e->left;
        } else {
            return 0;
        }
    }
    return 0;
}
