/* Comparisons, branches and loops of the 16-bit model on int16_t,
   uint16_t and the two-word int32_t: relational values, conditions of if
   and ?:, && and ||, and counted and conditional loops over parameters
   and locals. */
#include "types16.h"

int16_t lt16(int16_t a, int16_t b) { return a < b; }
int16_t ge16(int16_t a, int16_t b) { return a >= b; }
int16_t eq16(int16_t a, int16_t b) { return a == b; }
int16_t ltu16(uint16_t a, uint16_t b) { return a < b; }
/* The constant lies above the int16_t maximum of 32767, so the test must stay unsigned: read as
   signed words, 40000 would be -25536 and an argument of 5 would wrongly pass. */
int16_t gtu16_const(uint16_t a) { return a > 40000u; }
int16_t ne32(int32_t a, int32_t b) { return a != b; }
int16_t gtu32(uint32_t a, uint32_t b) { return a > b; }
int16_t max16(int16_t a, int16_t b) { if (a > b) return a; return b; }
uint16_t minu16(uint16_t a, uint16_t b) { return a < b ? a : b; }
int32_t max32(int32_t a, int32_t b) { return a > b ? a : b; }
int16_t sign16(int16_t a) { if (a < 0) return -1; else if (a == 0) return 0; return 1; }
int16_t sign32(int32_t a) { if (a < 0) return -1; if (a == 0) return 0; return 1; }
int16_t both16(int16_t a, int16_t b) { return a > 0 && b < 100; }
int16_t either16(int16_t a, int16_t b, int16_t c) { return a == b || c != 0; }
/* Both bounds are inclusive, and a hit returns the offset from lo: 12 in 10..20 gives 2. A miss
   gives -1. */
int16_t range16(int16_t a, int16_t lo, int16_t hi) { if (a >= lo && a <= hi) return a - lo; return -1; }
int16_t sum16(int16_t n)
{
    int16_t s = 0, i;
    /* The mask bounds the count to 0..63 even for negative n (-1 gives 63), so s peaks at 1953. */
    for (i = 0; i < (n & 63); i++)
        s += i;
    return s;
}
int32_t sum32(int16_t n, int32_t step)
{
    int32_t s = 0;
    int16_t i;
    for (i = 0; i < (n & 31); i++)
        s += step;
    return s;
}
uint16_t bits16(uint16_t x)
{
    uint16_t c = 0;
    while (x) {
        c += x & 1;
        x >>= 1;
    }
    return c;
}
int16_t steps16(uint16_t x)
{
    int16_t k = 0;
    /* Forcing the low bit keeps zero out of the loop, which could never reach 1 from it. */
    x |= 1;
    do {
        /* For odd x this equals (3x + 1) / 2 without forming 3x: 3 goes to 1 + 3 + 1 = 5. */
        x = (x & 1) ? x / 2 + x + 1 : x / 2;
        k++;
    } while (x != 1 && k < 200);
    return k;
}
int32_t fib32(int16_t n)
{
    int32_t a = 0, b = 1, t;
    n &= 31;
    while (n-- > 0) {
        t = a + b;
        a = b;
        b = t;
    }
    return a;
}
