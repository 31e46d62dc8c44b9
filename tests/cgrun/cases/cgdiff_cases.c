/* Functions reduced from randomly generated programs that the code
   generator once got wrong: a switch on a value narrower than a word, a
   short shifted left as a condition, a byte product under register
   pressure, a division by an operand addressed through a pointer held in
   a register, local aggregates initialised from a static image that
   follows other data, a product with 0 compared as an int, and a && with
   a long long 0 widened again. Each function writes the globals it reads first, or
   reads them only. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef short int16_t;
typedef unsigned short uint16_t;
typedef signed char int8_t;
typedef unsigned char uint8_t;
typedef long long int64_t;
typedef unsigned long long uint64_t;

int32_t g_before = 77;
int32_t g_div;

/* The selector is a short or a byte: its register's upper part is not the
   value's. */
int32_t switch_short(int32_t x)
{
    switch ((int16_t)x) {
    case -1: return 10;
    case 5: return 11;
    case -300: return 12;
    }
    return 0;
}
int32_t switch_byte(int32_t x)
{
    switch ((int8_t)x) {
    case -1: return 10;
    case 5: return 11;
    case -100: return 12;
    }
    return 0;
}
int32_t switch_ubyte_table(int32_t x)
{
    switch ((uint8_t)x) {
    case 255: return 10;
    case 0: return 11;
    case 1: return 12;
    case 2: return 13;
    case 3: return 14;
    }
    return 0;
}
int32_t switch_ushort_const(int32_t x)
{
    int32_t l = x;
    switch ((uint16_t)1) {
    case 1: l++;
    }
    return l;
}

/* The remainder wanted in DX: the pointer to the divisor must not be
   loaded into DX before the CDQ. */
int32_t mod_through_pointer(int32_t a, int32_t b)
{
    int32_t *q = &g_div;
    g_div = b;
    *q = (*q == 0 ? 7 : (a % 6) % *q);
    return *q;
}
uint32_t divu_through_pointer(uint32_t a, uint32_t b)
{
    uint32_t *q = (uint32_t *)&g_div;
    g_div = (int32_t)b;
    *q = (*q == 0 ? 7 : (a % 6) / *q);
    return *q;
}

/* A short shifted left as a condition: the flags are those of its 16 bits,
   not of the whole register's 32. */
int32_t shl_short_test(int32_t b)
{
    if ((int16_t)((uint32_t)(int16_t)b << 14))
        return 1;
    return 2;
}
int32_t shl_short_select(int32_t b)
{
    return (int16_t)((uint16_t)b << 3) ? 5 : 6;
}

/* A byte times a constant under register pressure: the product's register
   must be one with a byte form. The function reads its globals only. */
int16_t gb_g1;
uint64_t gb_g2 = (uint64_t)0ULL;
uint64_t gb_ga3[4] = {(uint64_t)2ULL, (uint64_t)0ULL, (uint64_t)7ULL, (uint64_t)1106356734519638617ULL};
int32_t byte_product_pressure(int64_t p0, uint64_t p1, uint8_t p2)
{
    int32_t l5 = (int32_t)(int32_t)((int32_t)gb_g2 >> (13 & 31));
    int64_t l6 = (int64_t)((uint64_t)(int64_t)((int64_t)p2 & (int64_t)gb_g2) - (uint64_t)(int64_t)((uint64_t)(int64_t)gb_g1 - (uint64_t)(int64_t)1ULL));
    int32_t l7 = (int32_t)((int32_t)((int32_t)gb_g1 | (int32_t)gb_g1) | (int32_t)(l5 | (int32_t)p2));
    struct { int16_t f0; uint64_t f1; int32_t f2; uint16_t f3; } s8; s8.f0 = (int16_t)4; s8.f1 = (uint64_t)9ULL; s8.f2 = (int32_t)(-622251391UL); s8.f3 = (uint16_t)4;
    if ((uint8_t)((uint16_t)((unsigned)(uint16_t)8927 + (unsigned)(uint16_t)42922) <= (uint16_t)l7)) return (int32_t)(((int32_t)p2) == 0 || ((int32_t)p2) == -1 ? ((int32_t)((uint32_t)(int32_t)p2 << (p1 & 31))) : ((int32_t)((uint32_t)(int32_t)p2 << (p1 & 31))) % ((int32_t)p2));
    if ((int32_t)((int32_t)((int32_t)s8.f0 != (int32_t)(-1UL)) & (int32_t)((int16_t)1 == (int16_t)p2))) {
        if ((int8_t)((unsigned)(int8_t)((unsigned)(int8_t)gb_ga3[((int16_t)((int16_t)12251 ^ (int16_t)l6)) & 3] - (unsigned)(int8_t)l7) * (unsigned)(int8_t)(-22))) return (int32_t)(((int32_t)((uint32_t)(int32_t)p1 - (uint32_t)(int32_t)(-1752001188UL))) == 0 || ((int32_t)((uint32_t)(int32_t)p1 - (uint32_t)(int32_t)(-1752001188UL))) == -1 ? ((int32_t)((uint32_t)(int32_t)gb_g1 << (l6 & 31))) : ((int32_t)((uint32_t)(int32_t)gb_g1 << (l6 & 31))) / ((int32_t)((uint32_t)(int32_t)p1 - (uint32_t)(int32_t)(-1752001188UL))));
    }
    return (int32_t)((uint8_t)((uint8_t)((int64_t)s8.f3 == p0) ^ (uint8_t)(uint32_t)p0) <= (uint8_t)((unsigned)(uint8_t)((p2) == 0 ? ((uint8_t)gb_ga3[((uint32_t)((uint32_t)gb_g2 & (uint32_t)p2)) & 3]) : ((uint8_t)gb_ga3[((uint32_t)((uint32_t)gb_g2 & (uint32_t)p2)) & 3]) / (p2)) + (unsigned)(uint8_t)((uint8_t)7 ^ (uint8_t)gb_ga3[0])));
}

/* The initializer lists of local aggregates, copied from their images. */
int32_t local_image(int32_t x)
{
    int32_t s[3] = {7, 8, 9};
    return s[x & 1] + g_before;
}
uint64_t local_image_wide(int32_t x)
{
    struct { uint64_t f0; int8_t f1; } s = {0x123456789ABCDEF0ULL, (int8_t)-93};
    return s.f0 + (uint64_t)(int64_t)s.f1 + (uint64_t)(int64_t)x;
}

/* 0u * x is (x, 0): the 0 is the product, an int after the cast, and stays
   one when the comma is hoisted out of the comparison. */
int32_t zero_product_compared(int32_t x) { return (int32_t)(0u * (x ? 9u : 5u)) > -5; }
int32_t zero_product_pair(int32_t x) { return (int32_t)((uint32_t)(x - x) * (uint32_t)(x ? 9 : 5)) > (x ? -5 : 3); }

/* a && 0 is (a, 0): the 0 is the int of the &&, whatever the width of the
   constant it came from. */
int64_t g_wide[2];
int32_t side_store(int32_t x) { g_wide[1] = x; return x; }
int32_t and_wide_zero(int32_t x)
{
    g_wide[0] = (int64_t)(int32_t)(side_store(x) && (int64_t)((uint64_t)x - (uint64_t)x));
    return (int32_t)g_wide[0] + (int32_t)g_wide[1];
}
