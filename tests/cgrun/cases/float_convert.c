/* Conversions between floating values and integers, and the one-operand
   floating operators. Floating parameters receive the bit patterns of the
   arguments; where C leaves a conversion undefined (NaN, values out of the
   integer's range) the text maps the input to a fixed result itself. */
double _inline_fabs(double);
double _inline_rint(double);
double _inline_sqrt(double);
long _inline_rndtol(double);
long long _inline_rndtoll(double);
short _inline_rndtos(double);

int d2i(double x) { return x > -2147483649.0 && x < 2147483648.0 ? (int)x : 7; }
short d2s(double x) { return x > -32769.0 && x < 32768.0 ? (short)x : 7; }
unsigned short d2us(double x) { return x > -1.0 && x < 65536.0 ? (unsigned short)x : 7; }
unsigned long d2ul(double x) { return x > -1.0 && x < 4294967296.0 ? (unsigned long)x : 7; }
long long d2ll(double x) { return x >= -9223372036854775808.0 && x < 9223372036854775808.0 ? (long long)x : 7; }
unsigned long long d2ull(double x) { return x > -1.0 && x < 18446744073709551616.0 ? (unsigned long long)x : 7; }
int f2i(float x) { return x > -2147483649.0f && x < 2147483648.0f ? (int)x : 7; }
unsigned long long f2ull(float x) { return x > -1.0f && x < 18446744073709551616.0f ? (unsigned long long)x : 7; }
/* A conversion whose value is used in further arithmetic. */
long long d2ll_sum(double x, double y)
{
    return x > -1e18 && x < 1e18 && y > -1e18 && y < 1e18 ? (long long)x + (long long)y : 7;
}

/* From integers and back: exact for every value of the source type. */
int s_round(short a) { return (int)((double)a * 2.0); }
int us_round(unsigned short a) { return (int)((double)a - 1.0); }
int i_round(int a) { return (int)(double)a; }
unsigned long ul_round(unsigned long a) { return (unsigned long)(double)a; }
long long ll_round(long long a) { return (long long)(double)a; }
int i_eq(int a, double x) { return (double)a == x; }

/* The rounding mode the caller set is in force again after a truncating
   conversion: round-to-nearest results depend on it. */
long cw_kept(double x)
{
    if (!(x > -1e8 && x < 1e8))
        return 7;
    int t = (int)x;
    return t * 4 + (_inline_rndtol(x) - t);
}
long long cw_kept_ll(double x)
{
    if (!(x > -1e15 && x < 1e15))
        return 7;
    long long t = (long long)x;
    return (_inline_rndtoll(x) - t) * 3 + (long long)_inline_rint(x);
}
int cw_kept_s(double x)
{
    if (!(x > -16000.0 && x < 16000.0))
        return 7;
    short t = (short)x;
    return t * 4 + (_inline_rndtos(x) - t);
}
unsigned long long cw_kept_ull(double x)
{
    if (!(x > 0.0 && x < 1e19))
        return 7;
    unsigned long long t = (unsigned long long)x;
    return t + (unsigned long long)(_inline_rndtoll(x * 1e-12) & 3);
}

/* The results of negation and absolute value, as their bit patterns. */
union bits { double d; long long i; };
long long neg_bits(double x) { union bits b; b.d = -x; return b.i; }
long long abs_bits(double x) { union bits b; b.d = _inline_fabs(x); return b.i; }
long long negabs_bits(double x) { union bits b; b.d = -_inline_fabs(x); return b.i; }
/* Which NaN a sum of two NaNs gives is the processor's choice. */
long long neg_sum_bits(double x, double y)
{
    union bits b;
    b.d = -(x + y);
    if ((b.i & 0x7FFFFFFFFFFFFFFFLL) > 0x7FF0000000000000LL)
        return 1;
    return b.i;
}
long long negate_in_place(double x) { x = -x; union bits b; b.d = x; return b.i; }
int neg_lt(double x, double y) { return -x < y; }
int sqrt_lt(double x, double y) { return _inline_sqrt(x) < y; }

/* Scaling by a power of two and y times log2 of x. */
double _inline_ldexp(double, int);
double _inline_yl2x(double, double);
long long scale_back(double x, int n)
{
    if (!(x > -1e6 && x < 1e6) || n < -20 || n > 20)
        return 7;
    return (long long)_inline_ldexp(x, n);
}
int yl2x_lt(double x, double y, double z) { return _inline_yl2x(x, y) < z; }
