// C++ name decoration.
#pragma once

struct TypeNode;

// Called with the current token just after `operator`: consumes the
// operator's tokens, stores its operator code and, for a conversion
// function, its target type, and returns the decoration code.
const char *mangle_operator_after_keyword(int *oper, TypeNode **conv_type);
