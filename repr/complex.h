// Complex arithmetic of the constant folder and the host x87 and SSE
// services it relies on.
//
// The folder computes as the target's x87 unit does: 80-bit extended
// intermediates, rounding to nearest, exceptions masked, each result rounded
// to its width when stored. The complex routines take and give their parts
// in their own width; the modulus is an extended value.
#pragma once
#include <cstdint>

struct CplxF { float re, im; };
struct CplxD { double re, im; };
struct CplxLD { long double re, im; };

CplxF cplx_mul_f(CplxF x, CplxF y);
CplxD cplx_mul_d(CplxD x, CplxD y);
CplxLD cplx_mul_ld(CplxLD x, CplxLD y);

// Smith's method: no overflow of the intermediate c*c + d*d.
CplxF cplx_div_f(CplxF x, CplxF y);
CplxD cplx_div_d(CplxD x, CplxD y);
CplxLD cplx_div_ld(CplxLD x, CplxLD y);

long double cplx_abs_f(CplxF z);
long double cplx_abs_d(CplxD z);
long double cplx_abs_ld(CplxLD z);

// Exception flags, the same bits in the x87 status word and in MXCSR.
enum : unsigned {
    FPX_invalid = 0x1,
    FPX_denormal = 0x2,
    FPX_zero_divide = 0x4,
    FPX_overflow = 0x8,
    FPX_underflow = 0x10,
    FPX_precision = 0x20,
    FPX_all = 0x3f,
};

// The sticky exception flags of the x87 unit and of the SSE unit together.
unsigned cplx_fpu_status();
void cplx_fpu_clear();
// True when no x87 register is in use.
bool cplx_fpu_stack_empty();

// x87 comparison of a with b: fcom (signalling: a NaN raises invalid) or
// fucom (quiet: only a signalling NaN does).
enum : int { CPLX_less = 1, CPLX_equal = 2, CPLX_greater = 4, CPLX_unordered = 8 };
int cplx_fpu_compare(long double a, long double b, bool signalling);

// Truncating stores under the control word 0x0FBF (round toward zero, 64-bit
// precision, all exceptions masked); an out-of-range value stores the
// integer-indefinite value with the invalid flag.
int64_t cplx_fpu_to_int64(long double x);
int32_t cplx_fpu_to_int32(long double x);

// The exact remainder a - n*b, n = a/b truncated (fprem until complete).
long double cplx_fpu_prem(long double a, long double b);
long double cplx_fpu_sqrt(long double x);
