// Run-time type information: typeid and the C++ named casts.
#pragma once

struct ExprNode;
struct TypeNode;

// The type-information object of a type or of an expression (exactly one
// is given): an lvalue of type const Type_info.
ExprNode *rtti_typeid_expr(TypeNode *type, ExprNode *e);

// A named cast of the operand to the type; the kind is the keyword's token.
ExprNode *rtti_dynamic_cast(int kind, ExprNode *operand, TypeNode *type);
