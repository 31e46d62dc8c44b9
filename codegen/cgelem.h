// The expression optimizer; this tool never enters it.
#pragma once

struct ExprNode;

ExprNode *cgelem_optimize(ExprNode *e, int context);
