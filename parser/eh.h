// C++ exception handling.
#pragma once

void eh_startup();

struct TypeNode;

// Parses an exception specification (`throw` and a parenthesized list of
// types) after a function declarator.
void eh_exception_spec(TypeNode *func_type);

struct ExprNode;

// The throw-expression, entered at `throw`.
ExprNode *eh_throw();

// Sets the code position of the exception-index entries that refer to a
// marker record or a block.
void eh_patch_index(void *record_or_block, unsigned offset);
