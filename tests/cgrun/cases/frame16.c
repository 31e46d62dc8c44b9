/* Locals and arrays on the stack in the 16-bit model: scalars of one and
   two words kept in the frame, arrays indexed by constants and by
   variables, written and read back, and two-word values in arrays. */
#include "types16.h"

int16_t locals16(int16_t a, int16_t b)
{
    int16_t x = a + 1, y = b - 2, z;
    z = x * 3 - y;
    x = z ^ y;
    return x + y + z;
}
int32_t locals32(int32_t a, int16_t b)
{
    int32_t x = a, y;
    y = x + b;
    x = y - (a & 0xFFFF);
    return x ^ y;
}
int16_t array_const16(int16_t a, int16_t b)
{
    int16_t v[4];
    v[0] = a;
    v[1] = b;
    v[2] = a + b;
    v[3] = v[2] - v[0];
    return v[3] * 2 + v[1];
}
int16_t array_index16(int16_t a, int16_t i)
{
    int16_t v[8];
    int16_t k;
    for (k = 0; k < 8; k++)
        v[k] = a + k * k;
    return v[i & 7];
}
uint16_t array_sum16(uint16_t seed)
{
    uint16_t v[10];
    uint16_t s = 0;
    int16_t k;
    for (k = 0; k < 10; k++)
        v[k] = seed ^ (uint16_t)(k << 3);
    for (k = 9; k >= 0; k--)
        s = s * 3 + v[k];
    return s;
}
int32_t array32(int32_t a, int16_t i)
{
    int32_t v[4];
    int16_t k;
    for (k = 0; k < 4; k++)
        v[k] = a + k;
    v[i & 3] = v[(i + 1) & 3] - a;
    return v[0] + v[1] + v[2] + v[3];
}
int16_t bytes8(int16_t a, int16_t i)
{
    int8_t b[6];
    int16_t k, s = 0;
    for (k = 0; k < 6; k++)
        b[k] = (int8_t)(a >> k);
    for (k = 0; k < 6; k++)
        s += b[(k + i) & 3];
    return s;
}
