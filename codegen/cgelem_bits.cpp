// The optimizer's handlers of the bitwise operators and the shifts.
#include "codegen/cgelem_internal.h"

ExprNode *cgelem_shift_right(ExprNode *e, int) { return e; }
ExprNode *cgelem_shift_left(ExprNode *e, int) { return e; }
ExprNode *cgelem_bitwise(ExprNode *e, int) { return e; }
ExprNode *cgelem_xor(ExprNode *e, int) { return e; }
ExprNode *cgelem_or(ExprNode *e, int) { return e; }
