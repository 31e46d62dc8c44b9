// Expression type helpers and constant expressions.
#pragma once
#include <cstdint>

// Parses an integer constant expression at the current token and returns
// its value; leaves the first token after it current.
int64_t msc_int_const_expr();

struct TypeNode;

// In a model with 2-byte int, a size above 0xFFFF is reported (message 140)
// and the result is 1; otherwise 0.
int msc_check_size_64k(uint32_t size);

// The type word of the type with its code replaced by the code the back end
// works with.
uint32_t msc_backend_type(TypeNode *type);

struct ExprNode;

// A new pointer to the type, of the pointer kind the memory model and the
// pointed-to type call for.
TypeNode *msc_pointer_to(TypeNode *type);

// The type of the address of an operand of the given type.
TypeNode *msc_address_of_type(TypeNode *type, ExprNode *e);

// The element type below all array levels.
TypeNode *msc_strip_arrays(TypeNode *type);

// The size of a basic type code: 1 for void, otherwise the size table's entry
// (an entry of -1 is an internal error).
int32_t msc_type_size(uint32_t code);
