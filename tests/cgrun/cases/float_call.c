/* Calls with floating arguments and floating results. Floating parameters
   receive the bit patterns of the arguments in the run tests (a long
   double two of them: significand, then sign and exponent); the command
   converts its integer arguments to the parameter types. The x87 computes in extended
   precision and rounds only where a value is stored: an argument, an
   assignment, a value spilled across a call. The host builds this text
   with REAL as long double, so that each operation is extended too and
   the roundings fall where the target's do; REAL_PART is its spelling of
   the real part of a complex value. */
#ifndef REAL
#define REAL double
#endif
#ifndef REAL_PART
#define REAL_PART(z) ((double)(z))
#endif
typedef int int32_t;
typedef long long int64_t;
typedef unsigned long long uint64_t;

/* Each type handed back unchanged, and handed on to another call. */
float f_id(float x) { return x; }
double d_id(double x) { return x; }
long double ld_id(long double x) { return x; }
float f_pass(float x) { return f_id(x); }
double d_pass(double x) { return d_id(x); }
long double ld_pass(long double x) { return ld_id(x); }
/* Quotients, for values that no integer argument converts to. */
float f_quot(float x, float y) { return f_id(x / y); }
double d_quot(double x, double y) { return d_id(x / y); }
long double ld_quot(long double x, long double y) { return ld_id(x / y); }
/* Narrowed and widened on the way. */
double d_from_ld(long double x) { return d_id(x); }
long double ld_from_f(float x) { return ld_id(x); }
float f_from_d(double x) { return f_id(x); }

/* Complex values: the real part below the imaginary one in the argument
   slot, the pair returned in ST(1) and ST(0). */
_Complex float cf_id(_Complex float z) { return z; }
_Complex double cd_id(_Complex double z) { return z; }
_Complex long double cl_id(_Complex long double z) { return z; }
_Complex float cf_pass(_Complex float z) { return cf_id(z); }
_Complex double cd_pass(_Complex double z) { return cd_id(z); }
_Complex long double cl_pass(_Complex long double z) { return cl_id(z); }
double cd_real(int32_t a, _Complex double z, double x) { return (REAL)a + x + REAL_PART(cd_id(z)); }

/* Floating arguments mixed with integers: each lands in its own slot. */
double pick5(int32_t a, double x, float y, int64_t b, long double z) { return (REAL)a + x + y + b + z; }
double mix(int32_t a, double x, float y, int64_t b) { return pick5(a, x, y, b, (REAL)x * y); }
double mix_consts(int32_t a) { return pick5(a, 2.5, -0.75f, 1000000000000LL, 1.5L); }
double mix_exprs(double x, double y) { return pick5((int32_t)1, (REAL)x * y, (float)x, (int64_t)7, (REAL)x - y); }
double through_ptr(double *p, double y) { return pick5(0, *p, 0.0f, 0, y); }
double deref_arg(double x, double y) { return through_ptr(&x, y); }
/* A result used in an expression, and discarded. */
double result_in_expr(double x, double y) { return (REAL)d_id(y) + d_id(x) * 2.0; }
double result_dropped(double x) { d_id(x); f_id(1.0f); return x; }
int32_t result_compared(double x, double y) { return d_id(x) < d_id(y); }
int32_t result_to_int(double x) { return x > -1e9 && x < 1e9 ? (int32_t)d_id(x) : 7; }
double result_assigned(double x) { double r; r = d_id(x); return r; }
/* A result chosen by ?:, each arm leaving its value in ST(0). */
double choose(int32_t c, double x, double y) { return c ? x : d_id(y); }
double choose_sum(int32_t c, double x, double y) { return (REAL)x + (c > 0 ? d_id(y) : y * 2.0); }
/* A call on one path only, with a value on the x87 stack: the value is
   stored before the branch. */
double call_if(int32_t c, double x, double y) { return (REAL)x + (c && d_id(y) > 0); }
/* Through a function pointer. */
double call_ptr(double (*f)(double), double x) { return f(x); }
double indirect(double x) { return call_ptr(d_id, x); }

/* Values live across calls stay correct: the x87 stack is spilled before
   each call and reloaded after it. */
double live_across(double x, double y) { return (REAL)x - ((REAL)y + d_id(x * 0.5)); }
/* A callee that needs all eight registers: what the caller left on the
   stack would be overwritten. Its result is stored, since the x87 hands
   it back unrounded and the host rounds it to double. */
double deep8(double x, double y, double z)
{
    REAL a = x, b = y, c = z;
    double r = a - (b / (c - (a / (b - (c / (a - (b / c)))))));
    return r;
}
double live_deep(double x, double y) { return (REAL)x - ((REAL)y + deep8(x, y, 3.0)); }
double nested_calls(double x, double y) { return d_id((REAL)d_id(x) + d_id(y)); }
double rsum(double x, int32_t n)
{
    double r;
    if (n <= 0)
        return x;
    r = (REAL)x + rsum(x * 0.5, n - 1);
    return r;
}
double recursion(double x) { return rsum(x, 6); }
long double lfact(long double x, int32_t n)
{
    long double r;
    if (n <= 1)
        return x;
    r = x * lfact(x + 1.0L, n - 1);
    return r;
}
long double factorial(long double x) { return lfact(x, 5); }

/* Run-time helpers that work on the x87 stack: the unsigned 64-bit
   conversion, with a value live below it, and (under -fd) division. */
double u64_to_d(uint64_t a) { return (double)a; }
long double u64_to_ld(uint64_t a) { return (long double)a; }
double u64_sum(uint64_t a, double x) { return (REAL)x + a; }
double quotient(double x, double y) { return (REAL)x / y; }
