// Type text for messages: a C-like spelling of types, parameter lists,
// argument types and template arguments for the detail lines of
// diagnostics ("Had: int const *"). The text is for people; it is not
// always valid C.
#pragma once
#include <cstdint>
#include "include/bytebuf.h"
#include "include/list.h"

struct TypeNode;
struct ExprNode;
struct Param;

// Empties `out`, writes the text of the type chain and returns it as a
// NUL-terminated text (the buffer's storage). A null type gives "".
char *typetext_of_type(TypeNode *type, ByteBuffer *out);

// The routines below append to `out`; those with a result return the whole
// contents of `out` as a NUL-terminated text.

// The parameter-list text "(...)" of a function type; nothing for a type
// that is not a function.
char *typetext_of_params(TypeNode *func_type, ByteBuffer *out);

// "(" the types of the expressions of a list of ExprNodes, separated by
// ",", and ")".
char *typetext_of_args(ListCell *exprs, ByteBuffer *out);

// "const " and "volatile " for the qualifier bits of a type word.
void typetext_cv(uint32_t ty, ByteBuffer *out);

// A template's argument list: each argument's type, else its value, else
// its name, separated by ",".
char *typetext_of_targs(Param *args, ByteBuffer *out);

// The value of an integer constant, the name of a variable, nothing for any
// other expression.
void typetext_of_targ_expr(ExprNode *e, ByteBuffer *out);
