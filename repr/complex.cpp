// Complex arithmetic of the constant folder and the host x87 and SSE
// services.
//
// This file is compiled with -frounding-math -fsignaling-nans
// -ffp-contract=off, so the compiler neither evaluates the operations at
// compile time nor fuses or drops them; the long double operations run on
// the x87 unit in the extended format, and a conversion to float or double
// is the unit's rounding store, which raises its flags.
#include "repr/complex.h"

namespace {

// The operations go through volatile operands so that each is performed
// as written, once, in the order written.
long double fp_add(long double a, long double b) { volatile long double x = a, y = b; return x + y; }
long double fp_sub(long double a, long double b) { volatile long double x = a, y = b; return x - y; }
long double fp_mul(long double a, long double b) { volatile long double x = a, y = b; return x * y; }
long double fp_div(long double a, long double b) { volatile long double x = a, y = b; return x / y; }

long double fp_fabs(long double a)
{
    long double r;
    asm volatile("fldt %1\n\tfabs\n\tfstpt %0" : "=m"(r) : "m"(a) : "st");
    return r;
}

bool fp_less(long double a, long double b) { return cplx_fpu_compare(a, b, false) == CPLX_less; }
bool fp_is_zero(long double a) { return cplx_fpu_compare(a, 0.0L, false) == CPLX_equal; }

float round_f(long double v) { volatile float f = (float)v; return f; }
double round_d(long double v) { volatile double d = (double)v; return d; }

CplxLD mul(long double a, long double b, long double c, long double d)
{
    return {fp_sub(fp_mul(a, c), fp_mul(b, d)), fp_add(fp_mul(a, d), fp_mul(b, c))};
}

CplxLD div(long double a, long double b, long double c, long double d)
{
    if (fp_less(fp_fabs(c), fp_fabs(d))) {
        long double t = fp_div(c, d);
        long double den = fp_add(fp_mul(c, t), d);
        return {fp_div(fp_add(fp_mul(a, t), b), den), fp_div(fp_sub(fp_mul(b, t), a), den)};
    }
    // Also the unordered case; a zero divisor gives t = 0/0, a NaN.
    long double t = fp_div(d, c);
    long double den = fp_add(c, fp_mul(d, t));
    return {fp_div(fp_add(a, fp_mul(b, t)), den), fp_div(fp_sub(b, fp_mul(a, t)), den)};
}

long double modulus(long double a, long double b)
{
    long double x = fp_fabs(a), y = fp_fabs(b);
    if (fp_is_zero(x))
        return y;
    if (fp_is_zero(y))
        return x;
    const long double one = (long double)1.0;
    if (fp_less(y, x)) {
        long double q = fp_div(y, x);
        return fp_mul(x, cplx_fpu_sqrt(fp_add(one, fp_mul(q, q))));
    }
    long double q = fp_div(x, y);
    return fp_mul(y, cplx_fpu_sqrt(fp_add(one, fp_mul(q, q))));
}

}  // namespace

CplxF cplx_mul_f(CplxF x, CplxF y)
{
    CplxLD r = mul(x.re, x.im, y.re, y.im);
    return {round_f(r.re), round_f(r.im)};
}

CplxD cplx_mul_d(CplxD x, CplxD y)
{
    CplxLD r = mul(x.re, x.im, y.re, y.im);
    return {round_d(r.re), round_d(r.im)};
}

CplxLD cplx_mul_ld(CplxLD x, CplxLD y)
{
    return mul(x.re, x.im, y.re, y.im);
}

CplxF cplx_div_f(CplxF x, CplxF y)
{
    CplxLD r = div(x.re, x.im, y.re, y.im);
    return {round_f(r.re), round_f(r.im)};
}

CplxD cplx_div_d(CplxD x, CplxD y)
{
    CplxLD r = div(x.re, x.im, y.re, y.im);
    return {round_d(r.re), round_d(r.im)};
}

CplxLD cplx_div_ld(CplxLD x, CplxLD y)
{
    return div(x.re, x.im, y.re, y.im);
}

long double cplx_abs_f(CplxF z) { return modulus(z.re, z.im); }
long double cplx_abs_d(CplxD z) { return modulus(z.re, z.im); }
long double cplx_abs_ld(CplxLD z) { return modulus(z.re, z.im); }

// ---------------------------------------------------------------------------
// Host unit services. The C library's flag functions leave out the denormal
// flag, so the status registers are read directly.

unsigned cplx_fpu_status()
{
    uint16_t sw;
    uint32_t csr;
    asm volatile("fnstsw %0" : "=m"(sw) : : "memory");
    asm volatile("stmxcsr %0" : "=m"(csr) : : "memory");
    return (sw | csr) & FPX_all;
}

void cplx_fpu_clear()
{
    uint32_t csr;
    asm volatile("fnclex" : : : "memory");
    asm volatile("stmxcsr %0" : "=m"(csr) : : "memory");
    csr &= ~(uint32_t)FPX_all;
    asm volatile("ldmxcsr %0" : : "m"(csr) : "memory");
}

bool cplx_fpu_stack_empty()
{
    // fnstenv masks every exception afterwards, so the control word is put
    // back; the tag word is 0xFFFF when all eight registers are empty.
    struct { uint32_t cw, sw, tw, rest[4]; } env;
    asm volatile("fnstenv %0\n\tfldcw %0" : "=m"(env) : : "memory");
    return (env.tw & 0xFFFF) == 0xFFFF;
}

int cplx_fpu_compare(long double a, long double b, bool signalling)
{
    uint16_t sw;
    if (signalling)
        asm volatile("fldt %2\n\tfldt %1\n\tfcompp\n\tfnstsw %0" : "=a"(sw) : "m"(a), "m"(b) : "st", "st(1)", "memory");
    else
        asm volatile("fldt %2\n\tfldt %1\n\tfucompp\n\tfnstsw %0" : "=a"(sw) : "m"(a), "m"(b) : "st", "st(1)", "memory");
    bool c0 = sw & 0x100, c2 = sw & 0x400, c3 = sw & 0x4000;
    if (c2)
        return CPLX_unordered;
    if (c3)
        return CPLX_equal;
    return c0 ? CPLX_less : CPLX_greater;
}

static const uint16_t truncating_cw = 0x0FBF;

int64_t cplx_fpu_to_int64(long double x)
{
    int64_t out;
    uint16_t saved;
    asm volatile("fnstcw %1\n\tfldcw %3\n\tfldt %2\n\tfistpll %0\n\tfldcw %1"
                 : "=m"(out), "=m"(saved) : "m"(x), "m"(truncating_cw) : "st", "memory");
    return out;
}

int32_t cplx_fpu_to_int32(long double x)
{
    int32_t out;
    uint16_t saved;
    asm volatile("fnstcw %1\n\tfldcw %3\n\tfldt %2\n\tfistpl %0\n\tfldcw %1"
                 : "=m"(out), "=m"(saved) : "m"(x), "m"(truncating_cw) : "st", "memory");
    return out;
}

long double cplx_fpu_prem(long double a, long double b)
{
    long double r;
    asm volatile("fldt %2\n\tfldt %1\n"
                 "1:\n\tfprem\n\tfnstsw %%ax\n\ttestw $0x400, %%ax\n\tjnz 1b\n\t"
                 "fstp %%st(1)\n\tfstpt %0"
                 : "=m"(r) : "m"(a), "m"(b) : "ax", "st", "st(1)", "cc", "memory");
    return r;
}

long double cplx_fpu_sqrt(long double x)
{
    long double r;
    asm volatile("fldt %1\n\tfsqrt\n\tfstpt %0" : "=m"(r) : "m"(x) : "st", "memory");
    return r;
}
