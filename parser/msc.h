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

// The prebuilt pointer for a prebuilt basic type, else msc_pointer_to.
TypeNode *msc_pointer_to_cached(TypeNode *type);

// The pointer that implements a reference (near, far or the default kind).
TypeNode *msc_reference_pointer(TypeNode *ref);

// A new reference to the type.
TypeNode *msc_reference_to(TypeNode *type);

// An array type becomes a pointer to its element, keeping const and
// volatile: the caller's reference to the array moves to the pointer. Other
// types are returned unchanged.
TypeNode *msc_array_decay(TypeNode *type);

// The left operand of an assignment-like node must be an lvalue (message
// 59); a C++ conditional operand is rewritten into an indirection.
void msc_check_lvalue(ExprNode *e);

// msc_check_lvalue, then a const operand is message 64; compound
// assignments check the operand's type with msc_require_value_type.
void msc_check_modifiable(ExprNode *e);

// nullptr, void and struct operands have no usable value (messages 104,
// 166, 142).
void msc_require_value_type(ExprNode *e);

// An assignment used as a condition: warning 2.
void msc_warn_assignment(ExprNode *e);

// An abstract class type (below arrays) cannot be instantiated (message 277).
void msc_check_abstract(TypeNode *type);

// A member offset rounded for its alignment under the packing in force (the
// struct's own packing for a struct member).
uint32_t msc_align_member(uint32_t offset, uint32_t alignment, TypeNode *type);

// An offset rounded to the alignment that a datum of the size needs.
uint32_t msc_align_for_type(uint32_t offset, uint32_t size);

struct DataDef;
struct Symbol;
struct ListCell;

// A generated local static of the basic type of the code holding the data.
Symbol *msc_make_static_symbol(uint32_t code, DataDef *data);

// Walks a list for the precompiled-header image, calling the routine with
// the address of each cell's data.
void msc_relocate_list(ListCell *list, void (*routine)(void **data));
