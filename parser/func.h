// Function bodies: local destructors, jumps and member initializers.
#pragma once

struct Symbol;

// The local-object array of the function being compiled: the local class
// objects in order of declaration.
struct LocalObjects {
    int count;
    int capacity;
    Symbol **items;
};

extern LocalObjects &func_local_objects;

// Compiles the body of the function that starts at the current token (old-
// style parameter declarations, __in, __out, try, ':' or '{'); the body's
// closing '}' is left as the current token.
void func_parse_body(Symbol *func);
// The same for a body nested in another function's or class's parse: the
// state of the body being compiled is saved around it.
// A function body is being compiled (its state is the current one).
bool func_in_body();
void func_nested_body(Symbol *func);

// A compiled body is released (its blocks, expression trees and local
// symbols go back to their free lists) when the function has passed the
// output step, and at once for an inline function that nothing has
// referenced, whose body no output step would see. Whatever must see a
// body does so before: while func_keep_bodies is set (tests that inspect
// the blocks), bodies are kept.
extern bool func_keep_bodies;
void func_release_body(Symbol *func);

struct ExprNode;
struct TypeNode;

// Statements. func_statement parses one statement (scope mode 1 or 2: a
// compound statement opens its own levels, 2 also marks them; 0: the caller
// opened them). func_compound is entered at "{" and leaves "}" current.
int func_statement(int scope_mode);
void func_compound();
// A full expression: comma expression, decayed when `value` is set, folded
// in C++.
ExprNode *func_expression(int value);
void func_expr_or_decl_stmt();
void func_label(const char *name);
// The label of that name of the current function (made, not yet defined,
// when there is none) and its block; the block of a label symbol, or null.
struct BasicBlock;
Symbol *func_label_symbol(const char *name, BasicBlock **block);
BasicBlock *func_label_block(Symbol *label);
void func_try(int function_try);
// Where the current expression of a __try statement stands: inside an
// __except filter, a handler, or both (nested statements).
enum : int { FUNC_in_filter = 1, FUNC_in_handler = 2 };
int func_seh_place();
// Marks the innermost __except filter as saving the exception code for
// its filter and handler.
void func_seh_note_ecode();
void func_return();
// A copy of the object of the __with statement whose level is `level`, or
// null when no open __with statement has that level.
struct ScopeLevel;
ExprNode *func_with_object(ScopeLevel *level);

// Scopes of blocks (C++): the current block opens a scope; closing gives
// the blocks of the innermost scope the current block as their scope end.
void func_open_scope();
void func_close_scope();
// Registers a local class object in the local-object array.
void func_add_local_object(Symbol *s);
// Registers a class temporary made inside the body being compiled.
void func_note_temporary(Symbol *s);
// Joins the destructor calls of the local objects [start, end), newest
// first, after *e; keeps the value of *e when asked; marks the objects when
// `mark` is set.
void func_add_dtor_calls(ExprNode **e, int start, int end, int keep_value, int mark);
void func_keep_value(ExprNode **e, ExprNode *calls);
// Gives the local class objects with destructors in [start, end) their
// construction flags, set after the expression.
void func_make_dtor_flags(ExprNode **e, int start, int end);
void func_member_initializers(Symbol *ctor);

// The default argument promotion of a parameter type.
void func_promote_type(TypeNode **type);
ExprNode *func_line_of(ExprNode *e);

void func_reset();
