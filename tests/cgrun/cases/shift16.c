/* Two-word shifts and the two-word multiply of the 16-bit model: on the
   386 with SHLD, SHRD and 32-bit multiplies in real mode, before it bit by
   bit and through the helper; by constants of every range and by variable
   counts. */
#include "types16.h"

uint32_t shr32_12(uint32_t a) { return a >> 12; }
uint32_t shr32_16(uint32_t a) { return a >> 16; }
uint32_t shr32_20(uint32_t a) { return a >> 20; }
int32_t sar32_8(int32_t a) { return a >> 8; }
int32_t sar32_16(int32_t a) { return a >> 16; }
int32_t sar32_30(int32_t a) { return a >> 30; }
int32_t shl32_3(int32_t a) { return a << 3; }
int32_t shl32_16(int32_t a) { return a << 16; }
int32_t shl32_25(int32_t a) { return a << 25; }
/* Variable counts of every range, and of a word or more alone. */
int32_t shl32_var(int32_t a, int16_t n) { return a << (n & 31); }
int32_t sar32_var(int32_t a, int16_t n) { return a >> (n & 31); }
uint32_t shr32_var(uint32_t a, int16_t n) { return a >> (n & 31); }
int32_t shl32_high(int32_t a, int16_t n) { return a << ((n & 15) | 16); }
int32_t sar32_high(int32_t a, int16_t n) { return a >> ((n & 15) | 16); }
uint32_t shr32_high(uint32_t a, int16_t n) { return a >> ((n & 15) | 16); }
/* Small constant counts, done bit by bit on any processor. */
int32_t shl32_2(int32_t a) { return a << 2; }
uint32_t shr32_4(uint32_t a) { return a >> 4; }
int32_t mul32(int32_t a, int32_t b) { return a * b; }
uint32_t mul32_const(uint32_t a) { return a * 100003u; }
/* The count used again after the shifts, and a shift whose value only
   decides a branch. */
int32_t shift_pair(int32_t a, int32_t b, int16_t n) { n &= 31; return (a << n) + (b >> n) + n; }
int16_t shift_test(int32_t a, int16_t n) { n &= 31; if ((a << n) != 0) return n; return -n; }
