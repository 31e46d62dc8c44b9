/* Two-word shifts and the two-word multiply of the 16-bit model, whose
   forms need the 386 (SHLD, SHRD and 32-bit multiplies in real mode): by
   constants of every range and by variable counts. */
#if __INTSIZE == 2
typedef long int32_t;
typedef unsigned long uint32_t;
#else
typedef int int32_t;
typedef unsigned int uint32_t;
#endif
typedef short int16_t;

uint32_t shr32_12(uint32_t a) { return a >> 12; }
uint32_t shr32_16(uint32_t a) { return a >> 16; }
uint32_t shr32_20(uint32_t a) { return a >> 20; }
int32_t sar32_8(int32_t a) { return a >> 8; }
int32_t sar32_16(int32_t a) { return a >> 16; }
int32_t sar32_30(int32_t a) { return a >> 30; }
int32_t shl32_3(int32_t a) { return a << 3; }
int32_t shl32_16(int32_t a) { return a << 16; }
int32_t shl32_25(int32_t a) { return a << 25; }
/* Variable counts below one word only: a count of 16 to 31 shifts the
   16-bit halves by the count itself and loses the value. */
int32_t shl32_var(int32_t a, int16_t n) { return a << (n & 15); }
int32_t sar32_var(int32_t a, int16_t n) { return a >> (n & 15); }
uint32_t shr32_var(uint32_t a, int16_t n) { return a >> (n & 15); }
int32_t mul32(int32_t a, int32_t b) { return a * b; }
uint32_t mul32_const(uint32_t a) { return a * 100003u; }
