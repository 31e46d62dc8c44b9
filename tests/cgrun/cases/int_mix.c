/* Expressions that mix the integer operators, so that several values are
   live at once and operands come in registers, memory and constants. */
typedef int int32_t;
typedef unsigned int uint32_t;

int32_t mix_a(int32_t a, int32_t b, int32_t c)
{
    return ((a * 3 + b) ^ (c << (a & 7))) - ((b / 7) | (c % 10)) + ((a & b) ? c * 5 : b - 1);
}
uint32_t mix_b(uint32_t a, uint32_t b, uint32_t c)
{
    return (a / 10 + b % 641) * (c >> 3) ^ ~(a - c) ^ (b ? a / (c | 1) : c % 3);
}
int32_t mix_c(int32_t a, int32_t b, int32_t c)
{
    return (!a + !!b) * 100 + (a && c) * 10 + (b || c) - -(a ^ c) + (a * 37 - b * 74) / 3;
}
int32_t mix_d(int32_t a, int32_t b, int32_t c)
{
    return (a, b + 1) * ((c ? a : b) << 2) + ((a >> 31) ^ (b >> 15) ^ (int32_t)((uint32_t)c >> 9)) + (a % 2) - (b / 2);
}
int32_t mix_e(int32_t a, int32_t b, int32_t c)
{
    return ((a + b) * (b + c) * (c + a)) % 1000 + ((a - b) / ((c & 0xFF) + 1)) * 13 + (a * 26 ^ b * 72 ^ c * 9);
}
