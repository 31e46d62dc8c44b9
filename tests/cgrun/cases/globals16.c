/* Symbols in the 16-bit small model: globals and static locals of one and
   two words and arrays of them at their offsets in the one segment, a
   pointer to a global, calls between functions with one- and two-word
   arguments and results, a function called before its definition,
   recursion, and a switch through a table of code offsets. Each function
   writes what it reads, so that no result depends on an earlier call. */
#include "types16.h"

int16_t g16;
int32_t g32 = 100000;
const int16_t table16[4] = {3, -7, 1000, 12345};
int16_t garr[8];
int32_t garr32[4];

int16_t glob16(int16_t a) { g16 = a; return g16 + 1; }
int32_t glob32(int32_t a) { g32 = a; g32 += 70000; return g32 ^ a; }
int16_t read_table(int16_t i) { return table16[i & 3] * 2; }
int16_t garr_at(int16_t i, int16_t v)
{
    garr[i & 7] = v;
    garr[(i + 1) & 7] = v * 2;
    return garr[i & 7] + garr[(i + 1) & 7];
}
int32_t garr32_at(int16_t i, int32_t v)
{
    garr32[i & 3] = v;
    garr32[(i + 2) & 3] = -v;
    return garr32[i & 3] - garr32[(i + 2) & 3] - 1;
}
int16_t via_ptr(int16_t a)
{
    int16_t *p = &g16;
    *p = a;
    return g16 * 3;
}
int16_t static_local(int16_t a)
{
    static int16_t s = 5;
    s = a;
    s += 9;
    return s;
}
int16_t callee(int16_t a, int16_t b) { return a - b; }
int16_t caller(int16_t a) { return callee(a, 3) + callee(10, a); }
int32_t callee32(int32_t a) { return a + 1; }
int32_t caller32(int32_t a) { return callee32(a) * 2 + callee32(-a); }
int16_t mixed_args(int16_t a, int32_t b, int16_t c) { return (int16_t)(b + 3) * c - a; }
int16_t calls_mixed(int16_t a, int32_t b) { return mixed_args(a, b, 7) + mixed_args(1, b + a, a); }
int16_t later(int16_t a);
int16_t forward(int16_t a) { return later(a) * 3 + later(a + 1); }
int16_t later(int16_t a) { return a ^ 0x1234; }
int16_t tri(int16_t n) { return n <= 1 ? 1 : n + tri(n - 1); }
int16_t tri_call(int16_t n) { return tri(n & 63); }
int16_t switch_table(int16_t a)
{
    switch (a & 7) {
    case 0: return 10;
    case 1: return 20;
    case 2: return 7;
    case 3: return 9;
    case 4: return 1;
    case 5: return 2;
    default: return -1;
    }
}
