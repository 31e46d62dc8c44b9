/* Functions reduced from randomly generated programs that the code
   generator once got wrong: a switch on a value narrower than a word, a
   short shifted left as a condition, a division by an operand addressed
   through a pointer held in a register, and local aggregates initialised
   from a static image that follows other data. Each function writes the
   globals it reads first. */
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
