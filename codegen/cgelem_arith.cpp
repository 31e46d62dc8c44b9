// The optimizer's handlers of the additive and multiplicative operators.
#include "codegen/cgelem_internal.h"

ExprNode *cgelem_add(ExprNode *e, int) { return e; }
ExprNode *cgelem_sub(ExprNode *e, int) { return e; }
ExprNode *cgelem_mul(ExprNode *e, int) { return e; }
ExprNode *cgelem_div(ExprNode *e, int) { return e; }
ExprNode *cgelem_mod(ExprNode *e, int) { return e; }
ExprNode *cgelem_neg(ExprNode *e, int) { return e; }
ExprNode *cgelem_complement(ExprNode *e, int) { return e; }
