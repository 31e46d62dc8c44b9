// The built-in x87 constants: 0, 1, pi, log2(10), log2(e), log10(2), ln(2).
#pragma once

extern const float x87_consts_float[7];
extern const double x87_consts_double[7];
extern const long double x87_consts_ldouble[7];
extern const unsigned char x87_const_second_byte[8];
