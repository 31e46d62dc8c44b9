/* Functions of the 16-bit small model reduced from randomly generated
   programs that the code generator once got wrong: a switch on a byte, and
   a local array initialised from a static image that follows other data. */
#if __INTSIZE == 2
typedef long int32_t;
#else
typedef int int32_t;
#endif
typedef short int16_t;
typedef signed char int8_t;
typedef unsigned char uint8_t;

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
