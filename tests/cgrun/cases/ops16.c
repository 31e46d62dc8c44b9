/* More operators of the 16-bit model: division and remainder of one-word
   values (by variables and by constants), the widening multiply, the
   conversions between bytes, words and two-word values, operator
   assignments, post-increment, a structure and a pointer in the frame, a
   switch without a table and a branch on a two-word comparison. */
#include "types16.h"

/* -32768 / -1 overflows the 16-bit quotient: the divisor -1 is left out. */
int16_t div16(int16_t a, int16_t b) { return b == 0 || b == -1 ? 0 : a / b; }
int16_t mod16(int16_t a, int16_t b) { return b == 0 || b == -1 ? 0 : a % b; }
uint16_t divu16(uint16_t a, uint16_t b) { return b ? a / b : 0; }
uint16_t modu16(uint16_t a, uint16_t b) { return b ? a % b : 0; }
int16_t div16_const(int16_t a) { return a / 7; }
int16_t mod16_const(int16_t a) { return a % 10; }
uint16_t divu16_const(uint16_t a) { return a / 100; }
int32_t mul16to32(int16_t a, int16_t b) { return (int32_t)a * b; }
int16_t cast8(int16_t a) { return (signed char)a; }
uint16_t castu8(int16_t a) { return (unsigned char)a; }
/* The byte narrowing of a word that may lie in DX. */
signed char narrow8(int16_t a, int16_t b) { return a / ((b & 0x7F) | 2) + a * b; }
int32_t ext16(int16_t a) { return a; }
uint32_t extu16(uint16_t a) { return a; }
int16_t trunc32(int32_t a) { return (int16_t)a; }
uint32_t shr32_one(uint32_t a) { return a >> 1; }
int16_t opassign16(int16_t a, int16_t b) { a += b; a *= 3; a <<= 2; a >>= 1; a &= b; a ^= 0x5A5A; return a; }
int32_t opassign32(int32_t a, int32_t b) { a += b; a ^= 3; a -= 1; a |= b; a &= ~b | 0xF0; return a; }
int32_t postinc32(int32_t a) { int32_t b = a++; return a + b; }
int16_t postdec16(int16_t a) { int16_t b = a--; return a * 5 + b; }
int16_t ternary32(int32_t a) { return a ? 5 : 6; }
int16_t if_lt32(int32_t a, int32_t b) { if (a < b) return 1; return 0; }
int16_t if_geu32(uint32_t a, uint32_t b) { if (a >= b) return 3; return 4; }
int16_t struct16(int16_t a, int16_t b)
{
    struct { int16_t x; int32_t y; uint16_t z; } s;
    s.x = a;
    s.y = (int32_t)b + 70000;
    s.z = (uint16_t)(a ^ b);
    return s.x + (int16_t)(s.y >> 1) - s.z;
}
int16_t through_ptr(int16_t a)
{
    int16_t v[3];
    int16_t *p = v;
    p[0] = a;
    p[1] = a + 1;
    *(p + 2) = p[1] * 2;
    return *p + p[1] + v[2];
}
int16_t switch16(int16_t a)
{
    switch (a) {
    case 1: return 10;
    case 100: return 20;
    case -5: return 30;
    default: return -1;
    }
}
/* Several two-word values live at once: pairs other than DX:AX (CX:BX,
   DX:SI) hold them, and DX is saved around code that needs it. */
int32_t pairs32(int32_t a, int32_t b, int32_t c)
{
    int32_t s = (a + b) ^ c, t = (a + b) - c;
    return s + t + ((a + b) | (s - t));
}
int32_t pairs32_more(int32_t a, int32_t b)
{
    int32_t x = a ^ b, y = a - b, z = a + b, w = a | b;
    return (x + y) ^ (z - w) ^ (x - z) ^ (y + w) ^ (a + b);
}
int16_t words16(int16_t a, int16_t b, int16_t c, int16_t d)
{
    int16_t x = a * b + c, y = c * d - a, z = (a ^ d) + b;
    return x * y + (x ^ z) - (y | z) + (a * b);
}
