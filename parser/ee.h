// Debugger expressions: one expression given on the command line, compiled
// inside a function of the source at a given line.
#pragma once

struct ExprNode;
struct Symbol;

// Set by the input layer when it reaches the line and pushes the expression
// text; cleared once the expression is compiled.
extern int &ee_pending;
// Non-zero while the debugger expression is compiled: no construction or
// destruction is registered for exception handling then.
extern int &ee_nesting;
// The compiled expression and the function it was compiled in.
extern ExprNode *&ee_result;
extern Symbol *&ee_function;

// Compiles the pending expression as an expression statement; does nothing
// when none is pending.
void ee_parse_expression();
// Locals added to the function since `first` that live on the stack become
// storage of the debugger expression.
void ee_mark_locals(unsigned first);

void ee_reset();
