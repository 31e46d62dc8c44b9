/* Conditional jumps on values, and initialised static data. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef short int16_t;
typedef unsigned short uint16_t;
typedef signed char int8_t;
typedef unsigned char uint8_t;
typedef long long int64_t;
typedef unsigned long long uint64_t;

int32_t if_value(int32_t a, int32_t b, int32_t c) { if (a) return b; return c; }
int32_t if_not(int32_t a, int32_t b, int32_t c) { if (!a) return b; return c; }
int32_t if_byte(int8_t a, int32_t b, int32_t c) { if (a) return b; return c; }
int32_t if_short(int16_t a, int32_t b, int32_t c) { if (a) return b; return c; }
/* A set bit in either half counts: 0x100000000 has a zero low half and still selects b. */
int32_t if_wide(int64_t a, int32_t b, int32_t c) { if (a) return b; return c; }
/* With a = 0 the result is 0 on both paths: a itself when b is non-zero, otherwise b, which is
   then 0. */
int32_t if_else(int32_t a, int32_t b, int32_t c) { if (a) { return c; } else { if (b) return a; } return b; }
/* The inner call yields b or 0, so a comes back only when both are non-zero; otherwise b does. */
int32_t if_call(int32_t a, int32_t b) { if (if_value(a, b, 0)) return a; return b; }
int32_t counter = 1234567;
int8_t small = -3;
/* Above 32767, so read_half must zero-extend it; as a signed short it would be -536. */
uint16_t half = 65000;
int64_t wide = 0x1122334455667788ll;
int32_t table[4] = {10, 20, 30, 40};
int32_t read_global(int32_t a) { return counter; }
int8_t read_byte(int32_t a) { return small; }
uint16_t read_half(int32_t a) { return half; }
int64_t read_wide(int32_t a) { return wide; }
int32_t read_static(int32_t a) { static int32_t kept = 77; return kept; }
int32_t pass_global(int32_t a) { return if_value(a, counter, 5); }
