/* Floating arithmetic, negation and conversions whose results are
   converted to int, so that under the SSE setting the values stay in XMM
   registers from the operands to the truncating conversion. Integer
   parameters give exact doubles; a quotient scaled by a power of two keeps
   that many bits of its fraction. Floating parameters receive the bit
   patterns of the arguments. Where C leaves a conversion undefined (NaN,
   values out of the int range) the text maps the input to a fixed result
   itself, testing a copy of the value made by a separate computation. */

#define in_range(x) ((x) > -2147483649.0 && (x) < 2147483648.0)
#define in_range_f(x) ((x) > -2147483649.0f && (x) < 2147483648.0f)

int add_ii(int i, int j) { return (int)((double)i * 0.5 + (double)j * 0.25); }
int sub_ii(int i, int j) { return (int)((double)i * 0.5 - (double)j * 0.5); }
int mul_ii(int i, int j)
{
    double p = (double)i * (double)j;
    return in_range(p * 0.25) ? (int)((double)i * (double)j * 0.25) : 7;
}
int div_ii(int i, int j)
{
    double q = (double)i / (double)j;
    return in_range(q * 1073741824.0) ? (int)((double)i / (double)j * 1073741824.0) : 7;
}
int neg_ii(int i, int j) { return (int)-((double)i * 0.25 + (double)j * 0.5); }
int nested_ii(int i, int j, int k) { return (int)((((double)i - (double)j) * 0.125 + (double)k) / 3.0); }

int add_dd(double a, double b) { double s = a + b; return in_range(s) ? (int)(a + b) : 7; }
int sub_dd(double a, double b) { double s = a - b; return in_range(s) ? (int)(a - b) : 7; }
int mul_dd(double a, double b) { double s = a * b; return in_range(s) ? (int)(a * b) : 7; }
int div_dd(double a, double b) { double s = a / b; return in_range(s) ? (int)(a / b) : 7; }
int neg_d(double a) { return in_range(a) ? (int)-a : 7; }
int d2i(double a) { return in_range(a) ? (int)a : 7; }

/* Float operands: the float-to-double step of the conversion is taken by
   CVTTSS2SI, and an int converted to float is CVTSI2SS. */
int f_add(float a, float b) { float s = a + b; return in_range_f(s) ? (int)(a + b) : 7; }
int f_mul(int i, int j)
{
    float p = (float)i * (float)j;
    return in_range_f(p * 0.5f) ? (int)((float)i * (float)j * 0.5f) : 7;
}
int f_div(int i, int j)
{
    float q = (float)i / (float)j;
    return in_range_f(q * 1048576.0f) ? (int)((float)i / (float)j * 1048576.0f) : 7;
}
int f_neg(int i) { return (int)-((float)i * 0.5f); }
int f2i(float a) { return in_range_f(a) ? (int)a : 7; }
int f_from_i(int i) { return (int)(float)i; }
int f_to_d(int i, int j)
{
    double q = (double)((float)i / (float)j);
    return in_range(q * 1073741824.0) ? (int)((double)((float)i / (float)j) * 1073741824.0) : 7;
}
int d_to_f(int i, int j)
{
    float q = (float)((double)i / (double)j);
    return in_range_f(q * 1048576.0f) ? (int)((float)((double)i / (double)j) * 1048576.0f) : 7;
}

/* One-operand floating functions are made on the x87 and their results
   taken into XMM registers. */
double _inline_fabs(double);
double _inline_sqrt(double);
int abs_ii(int i, int j) { return (int)_inline_fabs((double)i * 0.5 - (double)j * 0.25); }
int sqrt_i(int i) { return (int)_inline_sqrt((double)i * (double)i + 0.5); }

#undef in_range
#undef in_range_f
