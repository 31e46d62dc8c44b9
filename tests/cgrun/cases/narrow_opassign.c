/* Operator-assignments and shifts of 8- and 16-bit destinations, local
   and global, the value of the assignment used, and assignments to bit
   fields: the front end widens the destination, the optimizer lowers it
   back to its own width. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef short int16_t;
typedef unsigned short uint16_t;
typedef signed char int8_t;
typedef unsigned char uint8_t;

/* The g_ and k_ functions store a here before operating, so each call starts from its own operand. */
int8_t g_s8;
uint8_t g_u8;
int16_t g_s16;
uint16_t g_u16;

/* The sum is formed in int, cut to 8 bits by the store and sign-extended on return: 127 + 1 gives
   -128. */
int32_t l_add_s8(int32_t a, int32_t b) { int8_t x; x = (int8_t)a; x += b; return x; }
/* The value of the assignment is that of the narrow destination after the store, so 127 + 1
   returns -128 and not 128. */
int32_t g_add_s8(int32_t a, int32_t b) { g_s8 = (int8_t)a; return g_s8 += b; }
/* Wraps at the lower end: -128 - 1 gives 127. */
int32_t l_sub_s8(int32_t a, int32_t b) { int8_t x; x = (int8_t)a; x -= b; return x; }
int32_t g_sub_s8(int32_t a, int32_t b) { g_s8 = (int8_t)a; return g_s8 -= b; }
/* Bits of b above the low eight have no effect: a = -1, b = 0x180 gives -128. */
int32_t l_and_s8(int32_t a, int32_t b) { int8_t x; x = (int8_t)a; x &= b; return x; }
int32_t g_and_s8(int32_t a, int32_t b) { g_s8 = (int8_t)a; return g_s8 &= b; }
int32_t l_or_s8(int32_t a, int32_t b) { int8_t x; x = (int8_t)a; x |= b; return x; }
int32_t g_or_s8(int32_t a, int32_t b) { g_s8 = (int8_t)a; return g_s8 |= b; }
int32_t l_xor_s8(int32_t a, int32_t b) { int8_t x; x = (int8_t)a; x ^= b; return x; }
int32_t g_xor_s8(int32_t a, int32_t b) { g_s8 = (int8_t)a; return g_s8 ^= b; }
/* Only the low byte of the product survives: 100 * 3 is 300, which becomes 44. */
int32_t l_mul_s8(int32_t a, int32_t b) { int8_t x; x = (int8_t)a; x *= b; return x; }
int32_t g_mul_s8(int32_t a, int32_t b) { g_s8 = (int8_t)a; return g_s8 *= b; }
/* The count is limited to the width of the destination, not of int; 1 shifted by 7 lands in the
   sign bit and gives -128. */
int32_t l_shl_s8(int32_t a, int32_t b) { int8_t x; x = (int8_t)a; x <<= (b & 7); return x; }
int32_t g_shl_s8(int32_t a, int32_t b) { g_s8 = (int8_t)a; return g_s8 <<= (b & 7); }
/* x is sign-extended before the shift, so a = 0x80 shifted by 3 gives -16. */
int32_t l_shr_s8(int32_t a, int32_t b) { int8_t x; x = (int8_t)a; x >>= (b & 7); return x; }
int32_t g_shr_s8(int32_t a, int32_t b) { g_s8 = (int8_t)a; return g_s8 >>= (b & 7); }
/* 33 << 3 is 264, stored as 8. */
int32_t k_shl_s8(int32_t a) { g_s8 = (int8_t)a; g_s8 <<= 3; return g_s8; }
int32_t k_shr_s8(int32_t a) { g_s8 = (int8_t)a; g_s8 >>= 2; return g_s8; }

/* Zero-extended on return: 200 + 100 is 300, which becomes 44. */
int32_t l_add_u8(int32_t a, int32_t b) { uint8_t x; x = (uint8_t)a; x += b; return x; }
int32_t g_add_u8(int32_t a, int32_t b) { g_u8 = (uint8_t)a; return g_u8 += b; }
/* 0 - 1 gives 255, not -1. */
int32_t l_sub_u8(int32_t a, int32_t b) { uint8_t x; x = (uint8_t)a; x -= b; return x; }
int32_t g_sub_u8(int32_t a, int32_t b) { g_u8 = (uint8_t)a; return g_u8 -= b; }
int32_t l_and_u8(int32_t a, int32_t b) { uint8_t x; x = (uint8_t)a; x &= b; return x; }
int32_t g_and_u8(int32_t a, int32_t b) { g_u8 = (uint8_t)a; return g_u8 &= b; }
int32_t l_or_u8(int32_t a, int32_t b) { uint8_t x; x = (uint8_t)a; x |= b; return x; }
int32_t g_or_u8(int32_t a, int32_t b) { g_u8 = (uint8_t)a; return g_u8 |= b; }
int32_t l_xor_u8(int32_t a, int32_t b) { uint8_t x; x = (uint8_t)a; x ^= b; return x; }
int32_t g_xor_u8(int32_t a, int32_t b) { g_u8 = (uint8_t)a; return g_u8 ^= b; }
/* 20 * 20 is 400, which becomes 144. */
int32_t l_mul_u8(int32_t a, int32_t b) { uint8_t x; x = (uint8_t)a; x *= b; return x; }
int32_t g_mul_u8(int32_t a, int32_t b) { g_u8 = (uint8_t)a; return g_u8 *= b; }
/* 0x81 shifted by 1 loses its top bit and gives 2. */
int32_t l_shl_u8(int32_t a, int32_t b) { uint8_t x; x = (uint8_t)a; x <<= (b & 7); return x; }
int32_t g_shl_u8(int32_t a, int32_t b) { g_u8 = (uint8_t)a; return g_u8 <<= (b & 7); }
/* Zeros come in from the left: a = 0x80 shifted by 3 gives 16, where l_shr_s8 gives -16. */
int32_t l_shr_u8(int32_t a, int32_t b) { uint8_t x; x = (uint8_t)a; x >>= (b & 7); return x; }
int32_t g_shr_u8(int32_t a, int32_t b) { g_u8 = (uint8_t)a; return g_u8 >>= (b & 7); }
int32_t k_shl_u8(int32_t a) { g_u8 = (uint8_t)a; g_u8 <<= 3; return g_u8; }
int32_t k_shr_u8(int32_t a) { g_u8 = (uint8_t)a; g_u8 >>= 2; return g_u8; }

/* 32767 + 1 gives -32768. */
int32_t l_add_s16(int32_t a, int32_t b) { int16_t x; x = (int16_t)a; x += b; return x; }
int32_t g_add_s16(int32_t a, int32_t b) { g_s16 = (int16_t)a; return g_s16 += b; }
int32_t l_sub_s16(int32_t a, int32_t b) { int16_t x; x = (int16_t)a; x -= b; return x; }
int32_t g_sub_s16(int32_t a, int32_t b) { g_s16 = (int16_t)a; return g_s16 -= b; }
int32_t l_and_s16(int32_t a, int32_t b) { int16_t x; x = (int16_t)a; x &= b; return x; }
int32_t g_and_s16(int32_t a, int32_t b) { g_s16 = (int16_t)a; return g_s16 &= b; }
int32_t l_or_s16(int32_t a, int32_t b) { int16_t x; x = (int16_t)a; x |= b; return x; }
int32_t g_or_s16(int32_t a, int32_t b) { g_s16 = (int16_t)a; return g_s16 |= b; }
int32_t l_xor_s16(int32_t a, int32_t b) { int16_t x; x = (int16_t)a; x ^= b; return x; }
int32_t g_xor_s16(int32_t a, int32_t b) { g_s16 = (int16_t)a; return g_s16 ^= b; }
/* 300 * 300 is 90000, which becomes 24464 in 16 bits. */
int32_t l_mul_s16(int32_t a, int32_t b) { int16_t x; x = (int16_t)a; x *= b; return x; }
int32_t g_mul_s16(int32_t a, int32_t b) { g_s16 = (int16_t)a; return g_s16 *= b; }
/* Counts run to 15 here; 1 shifted by 15 gives -32768. */
int32_t l_shl_s16(int32_t a, int32_t b) { int16_t x; x = (int16_t)a; x <<= (b & 15); return x; }
int32_t g_shl_s16(int32_t a, int32_t b) { g_s16 = (int16_t)a; return g_s16 <<= (b & 15); }
int32_t l_shr_s16(int32_t a, int32_t b) { int16_t x; x = (int16_t)a; x >>= (b & 15); return x; }
int32_t g_shr_s16(int32_t a, int32_t b) { g_s16 = (int16_t)a; return g_s16 >>= (b & 15); }
int32_t k_shl_s16(int32_t a) { g_s16 = (int16_t)a; g_s16 <<= 3; return g_s16; }
/* Rounds downward: -5 gives -2, where a division by 4 would give -1. */
int32_t k_shr_s16(int32_t a) { g_s16 = (int16_t)a; g_s16 >>= 2; return g_s16; }

/* 65535 + 1 gives 0. */
int32_t l_add_u16(int32_t a, int32_t b) { uint16_t x; x = (uint16_t)a; x += b; return x; }
int32_t g_add_u16(int32_t a, int32_t b) { g_u16 = (uint16_t)a; return g_u16 += b; }
int32_t l_sub_u16(int32_t a, int32_t b) { uint16_t x; x = (uint16_t)a; x -= b; return x; }
int32_t g_sub_u16(int32_t a, int32_t b) { g_u16 = (uint16_t)a; return g_u16 -= b; }
int32_t l_and_u16(int32_t a, int32_t b) { uint16_t x; x = (uint16_t)a; x &= b; return x; }
int32_t g_and_u16(int32_t a, int32_t b) { g_u16 = (uint16_t)a; return g_u16 &= b; }
int32_t l_or_u16(int32_t a, int32_t b) { uint16_t x; x = (uint16_t)a; x |= b; return x; }
int32_t g_or_u16(int32_t a, int32_t b) { g_u16 = (uint16_t)a; return g_u16 |= b; }
int32_t l_xor_u16(int32_t a, int32_t b) { uint16_t x; x = (uint16_t)a; x ^= b; return x; }
int32_t g_xor_u16(int32_t a, int32_t b) { g_u16 = (uint16_t)a; return g_u16 ^= b; }
/* 500 * 500 is 250000, which becomes 53392. */
int32_t l_mul_u16(int32_t a, int32_t b) { uint16_t x; x = (uint16_t)a; x *= b; return x; }
int32_t g_mul_u16(int32_t a, int32_t b) { g_u16 = (uint16_t)a; return g_u16 *= b; }
int32_t l_shl_u16(int32_t a, int32_t b) { uint16_t x; x = (uint16_t)a; x <<= (b & 15); return x; }
int32_t g_shl_u16(int32_t a, int32_t b) { g_u16 = (uint16_t)a; return g_u16 <<= (b & 15); }
/* 0x8000 shifted by 15 gives 1, where l_shr_s16 gives -1. */
int32_t l_shr_u16(int32_t a, int32_t b) { uint16_t x; x = (uint16_t)a; x >>= (b & 15); return x; }
int32_t g_shr_u16(int32_t a, int32_t b) { g_u16 = (uint16_t)a; return g_u16 >>= (b & 15); }
/* 0x2001 << 3 is 0x10008, stored as 8. */
int32_t k_shl_u16(int32_t a) { g_u16 = (uint16_t)a; g_u16 <<= 3; return g_u16; }
int32_t k_shr_u16(int32_t a) { g_u16 = (uint16_t)a; g_u16 >>= 2; return g_u16; }

/* The widths add up to 24 bits. lo holds 0 to 7 and hi 0 to 127; mid and top are signed and hold
   -16 to 15 and -256 to 255. */
struct Fields {
    unsigned int lo : 3;
    int mid : 5;
    unsigned int hi : 7;
    int top : 9;
};
struct Fields g_bf;

/* Each function sets every field, changes one and returns the fields
   packed into one value, so that a write spilling into its neighbours
   shows. */
int32_t packed(void) { return (int32_t)(g_bf.lo | (g_bf.mid & 0x1F) << 3 | g_bf.hi << 8 | (g_bf.top & 0x1FF) << 15); }
/* The shifts match the positions packed() uses, so fill(a) followed by packed() gives a &
   0xFFFFFF. Each field keeps just its low bits of the shifted value. */
void fill(int32_t a) { g_bf.lo = a; g_bf.mid = a >> 3; g_bf.hi = a >> 8; g_bf.top = a >> 15; }

/* Replaces bits 0 to 2 of the packed value: a = 0x123456, b = 1 gives 0x123451. */
int32_t bf_set_lo(int32_t a, int32_t b) { fill(a); g_bf.lo = b; return packed(); }
/* The value of the assignment is the field after truncation: b = 9 returns 1. */
int32_t bf_value_lo(int32_t a, int32_t b) { fill(a); return g_bf.lo = b; }
/* Wraps modulo 8 without a carry into mid: 7 + 1 leaves lo at 0. */
int32_t bf_add_lo(int32_t a, int32_t b) { fill(a); g_bf.lo += b; return packed(); }
/* 0 - 1 leaves lo at 7 and must not borrow from mid. */
int32_t bf_sub_lo(int32_t a, int32_t b) { fill(a); g_bf.lo -= b; return packed(); }
int32_t bf_and_lo(int32_t a, int32_t b) { fill(a); g_bf.lo &= b; return packed(); }
int32_t bf_or_lo(int32_t a, int32_t b) { fill(a); g_bf.lo |= b; return packed(); }
int32_t bf_xor_lo(int32_t a, int32_t b) { fill(a); g_bf.lo ^= b; return packed(); }
/* The increment is a statement of its own because C does not fix the order of the operands of +.
   packed() therefore sees the new field: a = 7 gives 7 + 0. */
int32_t bf_inc_lo(int32_t a) { int32_t old; fill(a); old = g_bf.lo++; return old + packed(); }
/* b = 31 is stored as -1; packed() masks off the sign extension, so a = 0 gives 0xF8. */
int32_t bf_set_mid(int32_t a, int32_t b) { fill(a); g_bf.mid = b; return packed(); }
/* The field is signed, so b = 31 returns -1 and b = 16 returns -16. */
int32_t bf_value_mid(int32_t a, int32_t b) { fill(a); return g_bf.mid = b; }
/* 15 + 1 wraps to -16, leaving hi unchanged. */
int32_t bf_add_mid(int32_t a, int32_t b) { fill(a); g_bf.mid += b; return packed(); }
int32_t bf_sub_mid(int32_t a, int32_t b) { fill(a); g_bf.mid -= b; return packed(); }
int32_t bf_and_mid(int32_t a, int32_t b) { fill(a); g_bf.mid &= b; return packed(); }
int32_t bf_or_mid(int32_t a, int32_t b) { fill(a); g_bf.mid |= b; return packed(); }
/* b = -1 flips the five bits of mid and no others. */
int32_t bf_xor_mid(int32_t a, int32_t b) { fill(a); g_bf.mid ^= b; return packed(); }
/* a = 0x78 sets mid to 15; the increment wraps it to -16, packed as 0x80, so the result is 15 +
   128 = 143. */
int32_t bf_inc_mid(int32_t a) { int32_t old; fill(a); old = g_bf.mid++; return old + packed(); }
int32_t bf_set_hi(int32_t a, int32_t b) { fill(a); g_bf.hi = b; return packed(); }
/* Unsigned and seven bits wide: b = 200 returns 72. */
int32_t bf_value_hi(int32_t a, int32_t b) { fill(a); return g_bf.hi = b; }
/* 127 + 1 gives 0, with no carry into top at bit 15 of the packed value. */
int32_t bf_add_hi(int32_t a, int32_t b) { fill(a); g_bf.hi += b; return packed(); }
int32_t bf_sub_hi(int32_t a, int32_t b) { fill(a); g_bf.hi -= b; return packed(); }
int32_t bf_and_hi(int32_t a, int32_t b) { fill(a); g_bf.hi &= b; return packed(); }
int32_t bf_or_hi(int32_t a, int32_t b) { fill(a); g_bf.hi |= b; return packed(); }
int32_t bf_xor_hi(int32_t a, int32_t b) { fill(a); g_bf.hi ^= b; return packed(); }
/* a = 0x7F00 returns 127: the old value is 127 and the fields are then zero. */
int32_t bf_inc_hi(int32_t a) { int32_t old; fill(a); old = g_bf.hi++; return old + packed(); }
/* In the packed value top covers bits 15 to 23 and so shares a byte with hi; b = 511 with a = 0
   gives 0xFF8000. */
int32_t bf_set_top(int32_t a, int32_t b) { fill(a); g_bf.top = b; return packed(); }
/* b = 511 returns -1 and b = 256 returns -256. */
int32_t bf_value_top(int32_t a, int32_t b) { fill(a); return g_bf.top = b; }
/* 255 + 1 wraps to -256. */
int32_t bf_add_top(int32_t a, int32_t b) { fill(a); g_bf.top += b; return packed(); }
int32_t bf_sub_top(int32_t a, int32_t b) { fill(a); g_bf.top -= b; return packed(); }
int32_t bf_and_top(int32_t a, int32_t b) { fill(a); g_bf.top &= b; return packed(); }
int32_t bf_or_top(int32_t a, int32_t b) { fill(a); g_bf.top |= b; return packed(); }
int32_t bf_xor_top(int32_t a, int32_t b) { fill(a); g_bf.top ^= b; return packed(); }
/* a = 0x7F8000 sets top to 255; it wraps to -256, packed as 0x800000, and the result is 0x800000 +
   255. */
int32_t bf_inc_top(int32_t a) { int32_t old; fill(a); old = g_bf.top++; return old + packed(); }
