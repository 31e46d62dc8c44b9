/* Floating comparisons: each function compares float, double or long
   double values and returns the truth of the comparison, or jumps on it.
   Floating parameters receive the bit patterns of the arguments. */
int d_lt(double x, double y) { return x < y; }
int d_le(double x, double y) { return x <= y; }
int d_gt(double x, double y) { return x > y; }
int d_ge(double x, double y) { return x >= y; }
int d_eq(double x, double y) { return x == y; }
/* With a NaN operand this is the one of the six relations that holds; the others give 0. */
int d_ne(double x, double y) { return x != y; }
/* Not the same as d_ge: when either operand is a NaN, x < y is false and this gives 1, while d_ge
   gives 0. */
int d_not_lt(double x, double y) { return !(x < y); }
/* The two results differ and neither is zero, so they show which path the jump took; a NaN takes
   the second return. */
int j_lt(double x, double y) { if (x < y) return 1; return 2; }
int j_eq(double x, double y) { if (x == y) return 3; return 4; }
int j_ge(double x, double y) { if (x >= y) return 5; return 6; }
/* Negative zero equals 0.0, so it gives 1 here although its sign bit is set. */
int z_eq(double x) { return x == 0.0; }
int z_ne(double x) { return x != 0.0; }
int z_lt(double x) { return x < 0.0; }
int z_ge(double x) { return x >= 0.0; }
int one_lt(double x) { return x < 1.0; }
int one_gt(double x) { return 1.0 > x; }
int one_eq(double x) { return x == 1.0; }
int f_lt(float x, float y) { return x < y; }
int f_eq(float x, float y) { return x == y; }
int fd_lt(float x, double y) { return (double)x < y; }
int df_gt(double y, float x) { return y > (double)x; }
/* The sum must keep its extended precision up to the comparison: x = 1, y = -2^-60, z = 1 gives 1,
   but a sum rounded to double would be 1 and give 0. */
int ld_add_lt(double x, double y, double z) { return (long double)x + (long double)y < (long double)z; }
int ld_mul_eq(double x, double y, double z) { return (long double)x * (long double)y == (long double)z; }
int ld_mix(double x, double y) { return (long double)x - y > 0.0L; }
int i_lt(int a, int b) { return (double)a < (double)b; }
int i_add_lt(int a, int b, int c) { return (double)a + (double)b < (double)c; }
/* The difference of two ints is exact in double and cannot wrap: -2147483648 - 1 stays below
   2147483647, so that triple gives 0. */
int i_sub_eq(int a, int b, int c) { return (double)a - (double)b == (double)c; }
int s_mul_lt(short a, short b, short c) { return (double)a * (double)b < (double)c; }
int ll_gt(long long a, int b) { return (double)a > (double)b; }
/* Stores into floating variables, the stored value read back or used. */
double g_d;
float g_f;
long double g_ld;
int st_copy(double x, double y) { g_d = x; return g_d == y; }
int st_used(double x, double y) { return (g_d = x) < y; }
int st_float(float x, float y) { g_f = x; return g_f > y; }
int st_float_used(float x, float y) { return (g_f = x) >= y; }
/* The store rounds x to float before the comparison: 0.1 with y = 0.1f gives 0, though the double
   0.1 is below 0.1f. */
int st_narrow(double x, float y) { g_f = x; return g_f < y; }
int st_ld(double x, double y) { g_ld = x; return g_ld <= y; }
int st_ld_used(double x, double y) { return (g_ld = x) != y; }
int st_local(double x, double y) { double t; t = x; return t > y; }
/* Operator-assignments on floating variables. */
int oa_add(double x, double y) { g_d = x; g_d += y; return g_d < y; }
int oa_sub_used(double x, double y) { g_d = x; return (g_d -= y) < 0.0; }
int oa_mul(float x, float y) { g_f = x; g_f *= y; return g_f >= x; }
/* The dividend is y, so x = 1 gives 0, while x = 0 leaves an infinity or a NaN and gives 1 for
   finite y. */
int oa_div(double x, double y) { g_d = y; g_d /= x; return g_d != y; }
int oa_ld(double x, double y) { g_ld = x; g_ld += y; return g_ld == x; }
int oa_ld_used(double x, double y) { g_ld = x; return (g_ld *= y) < x; }
