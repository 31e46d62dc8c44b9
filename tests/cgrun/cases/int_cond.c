/* The conditional operator, comma, and logical and and or on values of
   one and two words. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef long long int64_t;

int32_t cond_var(int32_t c, int32_t a, int32_t b) { return c ? a : b; }
int32_t cond_const_true(int32_t c, int32_t b) { return c ? 7 : b; }
int32_t cond_consts(int32_t c) { return c ? 5 : -2; }
/* The test is on the bits c and a share, not on c alone: c = 1, a = 2 gives a - b. */
int32_t cond_expr(int32_t c, int32_t a, int32_t b) { return (c & a) ? a + b : a - b; }
int64_t cond_wide(int32_t c, int64_t a, int64_t b) { return c ? a : b; }
/* Both words of c count: 0x100000000 has a zero low word yet selects a. */
int32_t cond_on_wide(int64_t c, int32_t a, int32_t b) { return c ? a : b; }
int32_t cond_nested(int32_t c, int32_t d, int32_t a) { return c ? (d ? a : a + 1) : (d ? a + 2 : a + 3); }
/* The value of a + 1 is discarded; the result is b - 1. */
int32_t comma(int32_t a, int32_t b) { return (a + 1, b - 1); }
int32_t and_and(int32_t a, int32_t b) { return a && b; }
int32_t or_or(int32_t a, int32_t b) { return a || b; }
int32_t and_expr(int32_t a, int32_t b) { return (a ^ b) && (a & 1); }
int32_t or_wide(int64_t a, int32_t b) { return a || b; }
/* Results are 0, 1 or 3, since b && c implies a || b. */
int32_t logic_value(int32_t a, int32_t b, int32_t c) { return (a || b) + (b && c) * 2; }
