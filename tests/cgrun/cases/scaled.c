/* Elements at an index times a constant that one or two LEA steps form:
   folded into the operand ([r + r*2], [r + r*4], [r + r*8]), scaled after
   one LEA ([ry*2^s]), added to itself after one LEA ([ry + ry*2^s]), or
   shifted by 4-6; in global data and in the frame. Each function writes
   the elements it reads. */
typedef int int32_t;
typedef signed char int8_t;

int8_t b8[1024];
int32_t w32[256];

#define AT(n)                                                              \
    int32_t at##n(int32_t i, int32_t v)                                    \
    {                                                                      \
        b8[(i & 7) * n] = (int8_t)v;                                       \
        b8[(i & 7) * n + 2] = (int8_t)(v >> 4);                            \
        return b8[(i & 7) * n] * 3 + b8[(i & 7) * n + 2];                  \
    }
AT(3) AT(5) AT(9)
AT(6) AT(12) AT(24) AT(10) AT(20) AT(40) AT(18) AT(36) AT(72)
AT(15) AT(25) AT(27) AT(45) AT(81)

#define SH(n)                                                              \
    int32_t sh##n(int32_t i, int32_t v)                                    \
    {                                                                      \
        b8[(i & 7) << n] = (int8_t)v;                                      \
        b8[((i & 7) << n) + 1] = (int8_t)(v >> 5);                         \
        return b8[(i & 7) << n] + b8[((i & 7) << n) + 1];                  \
    }
SH(4) SH(5) SH(6)

int32_t words3(int32_t i, int32_t v) { w32[(i & 15) * 3] = v; w32[(i & 15) * 3 + 1] = v >> 3; return (w32[(i & 15) * 3] >> 1) - w32[(i & 15) * 3 + 1]; }

int32_t local6(int32_t i, int32_t v)
{
    int8_t a[64];
    int32_t k;
    for (k = 0; k < 64; k++) a[k] = (int8_t)(k * 5);
    a[(i & 7) * 6 + 1] = (int8_t)v;
    return a[(i & 7) * 6] + a[(i & 7) * 6 + 1];
}

int32_t local12(int32_t i, int32_t v)
{
    int32_t a[32];
    int32_t k;
    for (k = 0; k < 32; k++) a[k] = k * 11;
    a[(i & 1) * 12 + 3] = v;
    return a[(i & 1) * 12] - (a[(i & 1) * 12 + 3] >> 2);
}
