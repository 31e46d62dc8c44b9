// C++ exception handling.
#pragma once

struct ExprNode;
struct Symbol;
struct TypeNode;

// The run-time symbols of the throw-expression, each looked up once.
struct EhState {
    Symbol *eh_throw;    // __eh_throw
    Symbol *eh_rethrow;  // __eh_rethrow
    Symbol *eh_newp;     // __eh_newp
    Symbol *eh_cv;       // the class __eh_cv
};
extern EhState eh_state;
void eh_state_reset();

void eh_startup();

// The built-in class of the exception-object temporary of a try
// statement, or null when it is not declared.
Symbol *eh_cv_class();

// The module's assertion routine: reports the check's number.
[[noreturn]] void eh_assert(int line);

// Parses an exception specification (`throw` and a parenthesized list of
// types) after a function declarator.
void eh_exception_spec(TypeNode *func_type);

// The throw-expression, entered at `throw`.
ExprNode *eh_throw();

// The exception declaration of a catch clause after its "(": the caught
// type (one reference held), or null for "...". A named parameter is
// declared and initialized from the exception object.
TypeNode *eh_catch(Symbol *exception_object);

// A caught or listed type adjusted: a function becomes a pointer to it, an
// array a pointer to its element; void is reported. Takes and gives one
// reference.
TypeNode *eh_catch_type(TypeNode *type);

// Appends the initialization of the catch parameter from the exception
// object to the current block.
void eh_catch_init(Symbol *param, Symbol *exception_object);

// Sets the code position of the exception-index entries that refer to a
// marker record or a block.
void eh_patch_index(void *record_or_block, unsigned offset);
