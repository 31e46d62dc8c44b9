// Expression type helpers and constant expressions.
#pragma once
#include <cstdint>

// Parses an integer constant expression at the current token and returns
// its value; leaves the first token after it current.
int64_t msc_int_const_expr();
