// Multipliers and shifts for division by an invariant integer through
// multiplication (Granlund and Montgomery, 1994). The checks are the
// standard library's assertions, kept in every build.
#undef NDEBUG
#include <cassert>
#include <cstdint>

#include "codegen/cod2.h"

namespace {

// Turns unsigned division by a constant into a multiplication and shifts. The unsigned entry point
// asks for a multiplier at full precision and, if that overflows the word and the divisor is even,
// asks again with the factors of two moved into a pre-shift. A true result means the multiplier
// has one more bit, above the word, which the caller must add itself.
typedef unsigned __int128 u128;

unsigned significant_bits(uint64_t d)
{
    return 64u - (unsigned)__builtin_clzll(d);
}

}  // namespace

void divcoeff_div128(uint64_t xh, uint64_t xl, uint64_t yh, uint64_t yl, uint64_t *qh, uint64_t *ql)
{
    assert(yh || yl);
    int n = 1;
    if (!yh) {
        yh = yl;
        yl = 0;
        n += 64;
    }
    // Lines the divisor up with bit 127, counting one quotient bit per shift; a zero divisor would
    // never end this loop.
    while (!(yh >> 63)) {
        yh = yh << 1 | yl >> 63;
        yl <<= 1;
        n++;
    }
    uint64_t rh = 0, rl = 0;
    for (int i = 0; i < n; i++) {
        rh = rh << 1 | rl >> 63;
        rl <<= 1;
        if (xh > yh || (xh == yh && xl >= yl)) {
            // The borrow must be taken before xl changes.
            uint64_t borrow = xl < yl;
            xl -= yl;
            xh -= yh + borrow;
            rl |= 1;
        }
        yl = yl >> 1 | yh << 63;
        yh >>= 1;
    }
    *qh = rh;
    *ql = rl;
}

bool divcoeff_multiplier(int N, uint64_t d, int prec, uint64_t *multiplier, int *post_shift)
{
    assert(N == 32 || N == 64);
    assert(prec <= N);
    assert(d > 1 && (d & (d - 1)));
    int l = (int)significant_bits(d);
    u128 mlow, mhigh;
    if (N == 32) {
        u128 top = (u128)1 << (N + l);
        mlow = top / d;
        mhigh = (top + ((u128)1 << (N + l - prec))) / d;
    } else if (N == 64) {
        uint64_t h, lo;
        divcoeff_div128((uint64_t)1 << (l & 63), 0, 0, d, &h, &lo);
        mlow = (u128)h << 64 | lo;
        uint64_t xh = (uint64_t)1 << (l & 63), xl = 0;
        int e = 64 + l - prec;
        if (e < 64)
            xl += (uint64_t)1 << e;
        else
            xh += (uint64_t)1 << (l - prec);
        divcoeff_div128(xh, xl, 0, d, &h, &lo);
        mhigh = (u128)h << 64 | lo;
    } else {
        assert(0);
    }
    // Halves both bounds while they still differ, giving the smallest shift. For N = 32, d = 10
    // the bounds 6871947673 and 6871947675 halve once, leaving multiplier 3435973837 and shift 3.
    int shift = l;
    while (mlow / 2 < mhigh / 2 && shift > 0) {
        mlow /= 2;
        mhigh /= 2;
        shift--;
    }
    *post_shift = shift;
    if (N == 32) {
        *multiplier = (uint64_t)(mhigh & 0xFFFFFFFFu);
        return mhigh >= ((u128)1 << 32);
    }
    *multiplier = (uint64_t)mhigh;
    return (mhigh >> 64) != 0;
}

bool divcoeff_unsigned_multiplier(int n, uint64_t d, int *pre_shift, uint64_t *multiplier, int *post_shift)
{
    bool mhighbit = divcoeff_multiplier(n, d, n, multiplier, post_shift);
    *pre_shift = 0;
    // Shifting the dividend right by p first leaves it n - p bits, so less precision is enough.
    // For n = 32, d = 14 this gives pre-shift 1, then multiplier 2454267027 and shift 2 for 7.
    if (mhighbit && !(d & 1)) {
        int p = __builtin_ctzll(d);
        *pre_shift = p;
        d >>= p;
        mhighbit = divcoeff_multiplier(n, d, n - p, multiplier, post_shift);
        assert(mhighbit == false);
    }
    return mhighbit;
}
