/* Arithmetic of the 16-bit model on its one-word int16_t and uint16_t and
   its two-word int32_t (DX:AX): add, subtract, the bitwise operators,
   negation, complement, not, shifts and multiplication, with memory,
   register and constant operands. Parameters and locals only. */
#include "types16.h"

int16_t add16(int16_t a, int16_t b) { return a + b; }
int16_t sub16(int16_t a, int16_t b) { return a - b; }
uint16_t and16(uint16_t a, uint16_t b) { return a & b; }
uint16_t or16(uint16_t a, uint16_t b) { return a | b; }
uint16_t xor16(uint16_t a, uint16_t b) { return a ^ b; }
int16_t add16_const(int16_t a) { return a + 1000; }
int16_t sub16_one(int16_t a) { return a - 1; }
uint16_t and16_const(uint16_t a) { return a & 0xF0F0; }
int16_t neg16(int16_t a) { return -a; }
uint16_t com16(uint16_t a) { return ~a; }
int16_t not16(int16_t a) { return !a; }
/* With 1, 2, 3: (3 ^ 2) | (2 & 3) is 3. */
int16_t mixed16(int16_t a, int16_t b, int16_t c) { return ((a + b) ^ (c - a)) | (b & c); }
int16_t mul16(int16_t a, int16_t b) { return a * b; }
uint16_t mul16_const(uint16_t a) { return a * 10; }
/* The mask keeps the count in 0 to 15, so 17 shifts by 1. */
int16_t shl16(int16_t a, int16_t b) { return a << (b & 15); }
int16_t sar16(int16_t a, int16_t b) { return a >> (b & 15); }
/* Unsigned, so zeros come in at the top: 0x8000 gives 0x1000. */
uint16_t shr16(uint16_t a) { return a >> 3; }
int16_t sar16_const(int16_t a) { return a >> 5; }

/* The low words' carry must reach the high word: 0xFFFF + 1 is 0x10000. */
int32_t add32(int32_t a, int32_t b) { return a + b; }
int32_t sub32(int32_t a, int32_t b) { return a - b; }
uint32_t and32(uint32_t a, uint32_t b) { return a & b; }
uint32_t or32(uint32_t a, uint32_t b) { return a | b; }
uint32_t xor32(uint32_t a, uint32_t b) { return a ^ b; }
/* 100000 is 0x186A0, so both words of the constant are nonzero. */
int32_t add32_const(int32_t a) { return a + 100000; }
/* The constant fits the low word, but a borrow can still change the high one: 0x10000 gives
   0xFFFD. */
int32_t sub32_const(int32_t a) { return a - 3; }
uint32_t and32_const(uint32_t a) { return a & 0xFF00FF0Fu; }
int32_t neg32(int32_t a) { return -a; }
uint32_t com32(uint32_t a) { return ~a; }
/* Both words count: 0x10000 has a zero low word yet gives 0. */
int32_t not32(int32_t a) { return !a; }
int32_t mixed32(int32_t a, int32_t b, int32_t c) { return ((a + b) ^ (c - a)) | (b & c); }
/* Widening before the add keeps 30000 + 30000 at 60000. */
int32_t widen16(int16_t a, int16_t b) { return (int32_t)a + b; }
uint32_t widen16u(uint16_t a, uint16_t b) { return (uint32_t)a + b; }
/* The result is bits 3 to 18 of a, so it draws on both words. */
int16_t narrow32(int32_t a) { return (int16_t)(a >> 3); }
/* Bits cross from the low word to the high: 0xF000 gives 0xF0000. */
int32_t shl32_const(int32_t a) { return a << 4; }
int32_t sar32_const(int32_t a) { return a >> 4; }
