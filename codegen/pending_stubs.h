// Entry points that the code generator calls and whose modules are not
// built yet.
#pragma once
#include <cstdint>

struct CodeItem;
struct ExprNode;

// setjmp under exception handling.
CodeItem *nteh_gen_setjmp(ExprNode *e, uint32_t *wanted);
