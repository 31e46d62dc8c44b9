/* Functions of the 16-bit small model reduced from randomly generated
   programs that the code generator once got wrong: a switch on a byte, a
   word shifted by 8 in SI before the 286, a local array initialised from
   a static image that follows other data, a doubleword 0 stored on the
   386 after a word register was known to hold 0, and switches with
   negative cases, whose folded values arrive zero-extended from 32 bits. */
#if __INTSIZE == 2
typedef long int32_t;
#else
typedef int int32_t;
#endif
typedef short int16_t;
typedef unsigned short uint16_t;
typedef signed char int8_t;
typedef unsigned char uint8_t;
#if __INTSIZE == 2
typedef unsigned long uint32_t;
#else
typedef unsigned int uint32_t;
#endif

int16_t g_before16 = 77;

/* The byte selector leaves AH (or the register's upper byte) undefined. */
int16_t switch_byte16(int16_t x)
{
    switch ((int8_t)x) {
    case -1: return 10;
    case 5: return 11;
    case -100: return 12;
    }
    return 0;
}
int16_t switch_ubyte16(int16_t x)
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

/* Sorted as 32-bit values, -1 came last: the compare tree (optimising for
   speed) sent it past the upper half, and the dense run below was not a
   table. */
int16_t switch_tree16(int16_t x)
{
    switch ((int8_t)x) {
    case 1: return 20;
    case -1: return 21;
    case 3: return 22;
    case 100: return 23;
    case -100: return 24;
    }
    return 0;
}
int16_t switch_dense_negative16(int16_t x)
{
    switch (x) {
    case -2: return 10; case -1: return 11; case 0: return 12; case 1: return 13;
    case 2: return 14; case 3: return 15; case 4: return 16;
    }
    return 0;
}

/* The shifted word is an index, so it lies in SI, which has no byte halves
   for the MOV AH, AL form of a shift by 8. */
int16_t shl8_index16(int16_t x)
{
    int32_t b[8];
    b[0] = 5; b[1] = 6; b[2] = 7; b[3] = 8; b[4] = 9; b[5] = 10; b[6] = 11; b[7] = 12;
    return (int16_t)b[((uint32_t)x << 8) & 7] + (int16_t)b[((uint16_t)x >> 8) & 7];
}

int16_t local_image16(int16_t x)
{
    int16_t s[3] = {7, 8, 9};
    return s[x & 1] + g_before16;
}
int32_t local_image32(int16_t x)
{
    int32_t s[2] = {100000, -5};
    return s[x & 1] + x;
}

/* CX is known to hold 0 as the high word of (uint32_t)g16z; the store of
   the doubleword 0 into i must not take ECX, whose upper half is unknown. */
uint16_t g16z = 7;
int16_t dword_zero_store16(int16_t x, int32_t y)
{
    uint32_t b = (uint32_t)y * (uint32_t)y;
    int32_t c = (int32_t)((uint32_t)y - (uint32_t)g16z);
    int32_t i = 0;
    for (i = 0; i < 1; i++)
        c ^= 5;
    return (int16_t)c + (int16_t)i + (int16_t)b + x;
}
