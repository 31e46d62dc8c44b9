/* Floating arithmetic whose result is compared: the target evaluates in
   the x87's extended precision, so the host builds this text with double
   and float taken as long double. Floating parameters receive the bit
   patterns of the arguments. */
int add_lt(double x, double y, double z) { return x + y < z; }
int sub_lt(double x, double y, double z) { return x - y < z; }
int mul_lt(double x, double y, double z) { return x * y < z; }
int div_lt(double x, double y, double z) { return x / y < z; }
int div_eq(double x, double y, double z) { return x / y == z; }
int rsub_lt(double x, double y) { return 1.0 - x < y; }
int twice_lt(double x, double y) { return x * 2.0 < y; }
int nested_lt(double x, double y, double z) { return (x + y) * (x - y) < z; }
int nested_sub(double x, double y, double z) { return z - (x * y) > x; }
int nested_div(double x, double y, double z) { return (z + x) / (x - y) >= y; }
int sum_zero(double x, double y) { return x + y == 0.0; }
int f_add_lt(float x, float y, float z) { return x + y < z; }
int f_mul_ge(float x, float y, float z) { return x * y >= z; }
int f_twice(float x, float y) { return x * 2.0f < y; }
int s_float_add(short a, short b, short c) { return (float)a + (float)b > (float)c; }
int ll_mix(long long a, double x) { return x - (double)a <= x; }
int id_mul(int a, double x, double y) { return x * (double)a < y; }
int id_div(int a, double x) { return x / (double)a > 1.0; }
/* Seven, eight, nine and twelve values live on the stack at once. */
int live7(double a, double b, double c) { return a - (b / (c - (a / (b - (c / (a - b)))))) < c; }
int live8(double a, double b, double c) { return a - (b / (c - (a / (b - (c / (a - (b / c))))))) < c; }
int live9(double a, double b, double c) { return a - (b / (c - (a / (b - (c / (a - (b / (c - a)))))))) < c; }
int live12(double a, double b, double c) { return a - (b / (c - (a / (b - (c / (a - (b / (c - (a / (b - (c / a))))))))))) < c; }
