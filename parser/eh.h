// C++ exception handling.
#pragma once
#include <cstdint>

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
// Whether the expression is one that eh_throw made: a call of the throw
// or rethrow routine.
bool eh_is_throw(ExprNode *e);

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

// ---------------------------------------------------------------------------
// Exception states of the function whose code is generated (called by the
// code generator only).

struct BasicBlock;
struct ListCell;

struct EhStateEntry {
    int previous;            // enclosing state, -1 for an outermost one
    ExprNode *record;        // the constructed object's destruction marker, or null
    BasicBlock *try_block;   // the try block, or null
};

struct EhIndexEntry {
    int32_t position;        // code position, -1 until patched
    int state;
    void *instruction;       // the instruction record that starts the range
};

struct EhIndexState {
    int position;            // 0 outside every state, else innermost live state plus one
    EhStateEntry *states;
    int state_count, state_capacity;
    EhIndexEntry *entries;
    int entry_count, entry_capacity;
    ListCell *saved;         // stack of saved positions
    Symbol *table;           // the function's table symbol, once made
};
extern EhIndexState eh_index;
void eh_index_state_reset();

void eh_set_state(int position);
int eh_get_state();
// Appends an index entry; returns its number.
int eh_index_record(void *instruction, int state);
// Sets the code position of the index entries that refer to the
// instruction record.
void eh_patch_index(void *instruction, unsigned offset);
// A new state for a constructed object (its destruction marker) or a try
// block; returns the previous state and, through *index_entry, the index
// entry recorded (-1 when none).
int eh_state_push(void *instruction, ExprNode *record, BasicBlock *try_block, int *index_entry);
// Leaves the state of the try block or of the object the marker names;
// states inside it that are still live are pushed again.
void eh_state_restore(void *instruction, ExprNode *marker, BasicBlock *try_block);
void eh_state_save();
void eh_state_leave();
// The function's table symbol, made once when it has states or entries or
// its record marks it as using C++ exception handling.
Symbol *eh_table_symbol();
// Lays out the function's table and hands it to the output layer; null
// when the function has none.
Symbol *eh_gen_table();
// Clears the current state, the counts and the table symbol.
void eh_reset();
