// Casts and the conversion engine.
#pragma once

struct TypeNode;
struct ExprNode;

// Converts the expression to the target type, user-defined conversions
// allowed.
ExprNode *exp_implicit_cast(TypeNode *target, ExprNode *e);
