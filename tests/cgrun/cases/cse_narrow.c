/* Short and char values shared as common subexpressions and read again
   under a widening: the shared value in its register has only its low
   word or byte defined, and each wider use must sign- or zero-extend it.
   Products shared across divisions are spilled to the frame and read
   back. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef short int16_t;
typedef unsigned short uint16_t;
typedef signed char int8_t;
typedef unsigned char uint8_t;

int16_t g_s16;
uint16_t g_u16;
int8_t g_s8;
uint8_t g_u8;

int32_t stored_s16(int32_t a, int32_t b) { g_s16 = (int16_t)(a + b); return g_s16 + (g_s16 >> 2); }
uint32_t stored_u16(int32_t a, int32_t b) { g_u16 = (uint16_t)(a - b); return g_u16 * 3u + g_u16; }
int32_t stored_s8(int32_t a, int32_t b) { g_s8 = (int8_t)(a ^ b); return g_s8 - (g_s8 << 1); }
uint32_t stored_u8(int32_t a, int32_t b) { g_u8 = (uint8_t)(a | b); return g_u8 + g_u8 * 7u; }
int32_t local_s16(int32_t a, int32_t b)
{
    int16_t t = (int16_t)(a * b);
    return t * 5 + (t ^ b);
}
uint32_t local_u16(int32_t a, int32_t b)
{
    uint16_t t = (uint16_t)(a * b);
    return t * 5u + (t ^ (uint32_t)b);
}
int32_t mixed_widths(int32_t a, int32_t b)
{
    int16_t s = (int16_t)a;
    uint8_t c = (uint8_t)b;
    return s + c + (s & c) + (int16_t)(s * 3) + (uint16_t)s;
}
int32_t product_spilled(int32_t a, int32_t b)
{
    return (a * b) / ((b & 0xFF) | 1) + (a * b) % ((a & 7) | 1) + (a * b);
}
int32_t narrow_spilled(int32_t a, int32_t b)
{
    int16_t t = (int16_t)(a * b);
    return t / ((b & 0xFF) | 1) + t % ((a & 7) | 1) + t;
}
