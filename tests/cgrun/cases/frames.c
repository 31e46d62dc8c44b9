/* Frames of several shapes: pages of locals probed one by one, registers
   saved and restored around a body that needs many, and a callee that pops
   its parameters, each slot a word. */
typedef int int32_t;
typedef short int16_t;
typedef signed char int8_t;

int32_t pages(int32_t i, int32_t v)
{
    int8_t buf[3 * 4096 + 100];
    int32_t k;
    for (k = 0; k < 16; k++)
        buf[(i + k * 811) & 8191] = (int8_t)(v + k);
    buf[12380] = (int8_t)(v >> 3);
    return buf[(i + 811) & 8191] * 7 + buf[i & 8191] + buf[12380];
}

int32_t many(int32_t a, int32_t b, int32_t c, int32_t d)
{
    int32_t x = a * 3 + b, y = b ^ c, z = c - d, w = d | a, u = (a + c) * (b - d);
    return (x * y) ^ (z + w) ^ (u - x) ^ (y * z) ^ w;
}

int32_t __stdcall pops6(int16_t a, int32_t b) { return a * 5 - b; }
int32_t call_pops6(int32_t a, int32_t b) { return pops6((int16_t)a, b) + pops6((int16_t)b, a); }
