// The constant folder.
#pragma once

struct ExprNode;

// Folds the tree with sizes of incomplete class types resolved; returns the
// tree that replaces it.
ExprNode *evalu8_fold_sizeof(ExprNode *e);

// Structural equality of two expression trees: 1 or 0.
int expr_trees_equal(ExprNode *a, ExprNode *b);

// 1 when the tree depends on a template parameter: the root's type is
// dependent, or a node reached through operands is marked dependent.
int expr_is_template_dependent(ExprNode *e);
