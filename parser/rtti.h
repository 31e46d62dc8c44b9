// Run-time type information: typeid and the C++ named casts.
#pragma once

struct ExprNode;
struct Symbol;
struct TypeNode;

// The module's cached symbols.
struct RttiState {
    Symbol *type_info;   // the class Type_info, once found
    Symbol *rtti_cast;   // __rtti_cast
};
extern RttiState rtti_state;
void rtti_reset();

// The module's assertion routine: reports the check's number.
[[noreturn]] void rtti_assert(int line);

// The class Type_info, or null after reporting that its header is missing.
Symbol *rtti_type_info_class();

// The type-information object of a type or of an expression (exactly one
// is given): an lvalue of type const Type_info.
ExprNode *rtti_typeid_expr(TypeNode *type, ExprNode *e);

// A named cast of the operand to the type; the kind is the keyword's token.
ExprNode *rtti_dynamic_cast(int kind, ExprNode *operand, TypeNode *type);
