/* Floats and doubles in the 16-bit small model: parameters on the stack as
   their words, results in DX:AX (float) and AX:BX:CX:DX (double), the
   arithmetic on the x87. The x87 keeps intermediate values in extended
   precision, so the host builds this text with double and float taken as
   long double and rounds each result to its type. Floating parameters
   receive the bit patterns of the arguments. */
#if __INTSIZE == 2
typedef long int32_t;
typedef unsigned long uint32_t;
#else
typedef int int32_t;
typedef unsigned uint32_t;
#endif
typedef short int16_t;
typedef unsigned short uint16_t;

double gd;
float gf;

double d_ret(double x) { return x; }
float f_ret(float x) { return x; }
double d_const(void) { return -1234.5678; }
float f_const(void) { return 0.1f; }
double d_global(double x) { gd = x; return gd; }
float f_global(float x, float y) { gf = y; gf = x + gf; return gf; }
double d_locals(double x, double y) { double t[2]; t[0] = y; t[1] = x; return t[0] - t[1]; }

double d_add(double x, double y) { return x + y; }
double d_sub(double x, double y) { return x - y; }
double d_mul(double x, double y) { return x * y; }
double d_div(double x, double y) { return x / y; }
double d_neg(double x) { return -x; }
double d_mix(double x, double y, double z) { return (x + y) * z - x / y; }
float f_add(float x, float y) { return x + y; }
float f_mul(float x, float y) { return x * y; }
float f_sub(float x, float y) { return x - y; }
float f_div(float x, float y) { return x / y; }
float f_neg(float x) { return -x; }
double fd_mix(float x, double y) { return x * y + 1.5; }

int16_t d_lt(double x, double y) { return x < y; }
int16_t d_le(double x, double y) { return x <= y; }
int16_t d_eq(double x, double y) { return x == y; }
int16_t d_ne(double x, double y) { return x != y; }
int16_t f_gt(float x, float y) { return x > y; }
int16_t d_neg_lt(double x) { return x < 0.0; }
int16_t f_neg_lt(float x) { return x < 0.0f; }
int16_t d_truth(double x) { return x ? 1 : 0; }
int16_t f_not(float x) { return !x; }
int16_t d_branch(double x, double y) { if (x >= y) return 3; return -3; }

int16_t d_to_s(double x) { return x > -32768.0 && x < 32768.0 ? (int16_t)x : 0; }
int32_t d_to_l(double x) { return x > -2147483648.0 && x < 2147483648.0 ? (int32_t)x : 0; }
double s_to_d(int16_t a) { return a; }
double l_to_d(int32_t a) { return a; }
double f_to_d(float x) { return x; }
uint16_t d_to_us(double x) { return x > -1.0 && x < 65536.0 ? (uint16_t)x : 0; }
uint32_t d_to_ul(double x) { return x > -1.0 && x < 4294967296.0 ? (uint32_t)x : 0; }
double us_to_d(uint16_t a) { return a; }
double ul_to_d(uint32_t a) { return a; }
float d_to_f(double x) { return (float)x; }
int16_t s_half(int16_t a) { double d = a; d = d * 0.5; return (int16_t)d; }
int32_t l_third(int32_t a) { double d = a; return (int32_t)(d / 3.0); }

double d_call(double x, double y) { return d_sub(y, x) + 1.0; }
double d_call_sum(double x, double y) { return d_neg(-x) - y; }
float f_call(float x, float y) { return f_neg(y) * x; }
double d_args(int16_t a, double x, int32_t b, float y) { return (x - y) * a + b; }
double d_pass(double x, float y) { return d_args(3, x, 70000, y); }

double d_post(double x) { double old; gd = x; old = gd++; return old - gd; }
float f_post(float x) { float old; gf = x; old = gf--; return gf + old; }
/* A counter and a sum kept in registers across helper calls. */
double d_repeat(double x, int16_t n)
{
    double s = 0.0;
    int16_t i;
    for (i = 0; i < (n & 7); i++)
        s = s * x + i;
    return s;
}
/* Doubles through a pointer, loaded in their four words, tested and
   pushed as an argument; a product and a quotient shared under the local
   CSE pass, kept in AX-DX or in the frame across the helper calls. */
double d_through(double x, int16_t i)
{
    double a[2];
    double *p = a;
    a[0] = x;
    a[1] = -x;
    i &= 1;
    return p[i] * p[i] + p[i];
}
int16_t d_through_truth(double x, int16_t i)
{
    double a[2];
    double *p = a;
    a[0] = x;
    a[1] = 0.0;
    return p[i & 1] ? 1 : 2;
}
double d_shared(double x, double y) { return (x * y) > 0 ? x * y + 1 : x * y - 1; }
double d_shared_quotient(double x, double y) { return (x / y) == 0 ? x : (x / y) * 3; }
