/* Floating comparisons: each function compares float, double or long
   double values and returns the truth of the comparison, or jumps on it.
   Floating parameters receive the bit patterns of the arguments. */
int d_lt(double x, double y) { return x < y; }
int d_le(double x, double y) { return x <= y; }
int d_gt(double x, double y) { return x > y; }
int d_ge(double x, double y) { return x >= y; }
int d_eq(double x, double y) { return x == y; }
int d_ne(double x, double y) { return x != y; }
int d_not_lt(double x, double y) { return !(x < y); }
int j_lt(double x, double y) { if (x < y) return 1; return 2; }
int j_eq(double x, double y) { if (x == y) return 3; return 4; }
int j_ge(double x, double y) { if (x >= y) return 5; return 6; }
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
int ld_add_lt(double x, double y, double z) { return (long double)x + (long double)y < (long double)z; }
int ld_mul_eq(double x, double y, double z) { return (long double)x * (long double)y == (long double)z; }
int ld_mix(double x, double y) { return (long double)x - y > 0.0L; }
int i_lt(int a, int b) { return (double)a < (double)b; }
int i_add_lt(int a, int b, int c) { return (double)a + (double)b < (double)c; }
int i_sub_eq(int a, int b, int c) { return (double)a - (double)b == (double)c; }
int s_mul_lt(short a, short b, short c) { return (double)a * (double)b < (double)c; }
int ll_gt(long long a, int b) { return (double)a > (double)b; }
