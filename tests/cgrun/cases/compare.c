/* The relational operators as values, as conditions of jumps, against
   constants, zero, memory and registers, for each width, signed and
   unsigned, 64-bit and pointers. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef short int16_t;
typedef unsigned short uint16_t;
typedef signed char int8_t;
typedef unsigned char uint8_t;
typedef long long int64_t;
typedef unsigned long long uint64_t;

/* One global for each operand type, shared by all the m_ and r_ functions of that type. Each of
   those functions stores an argument here before comparing, so its result does not depend on an
   earlier call, but the old contents are lost. */
int8_t g_s8;
uint8_t g_u8;
int16_t g_s16;
uint16_t g_u16;
int32_t g_s32;
uint32_t g_u32;
int64_t g_s64;
uint64_t g_u64;

/* The v_ form returns the relation itself, 0 or 1. Both bytes are sign-extended to int first, so
   -1 < 1 gives 1; the same bit patterns taken as unsigned, 255 and 1, would give 0. */
int32_t v_lt_s8(int8_t a, int8_t b) { return a < b; }
/* The j_ form branches on the relation and returns 1 when it holds and 2 when it does not, so a
   false result differs from the 0 of the v_ form. */
int32_t j_lt_s8(int8_t a, int8_t b) { if (a < b) return 1; return 2; }
/* The z_ form compares with 0. For a signed less-than this is the sign bit alone: -128 gives 1,
   while 0 and 127 give 0. */
int32_t z_lt_s8(int8_t a) { return a < 0; }
/* The k_ form branches on a comparison with the constant 5 and returns 3 or 4. The boundary lies
   between 4, which gives 3, and 5, which gives 4. */
int32_t k_lt_s8(int8_t a) { if (a < 5) return 3; return 4; }
/* The m_ form reads its right operand from memory. The store of b has to come before the
   comparison, and the answer then equals that of v_lt_s8 for the same arguments. */
int32_t m_lt_s8(int8_t a, int8_t b) { g_s8 = b; return a < g_s8; }
/* The r_ form has the left operand in memory instead. If the operands are exchanged to compare b
   with the global, the relation must be mirrored too: a < b becomes b > a, not b >= a. */
int32_t r_lt_s8(int8_t a, int8_t b) { g_s8 = a; return g_s8 < b; }
/* Differs from less-than only for equal operands: 5 and 5 give 1 here and 0 in v_lt_s8. */
int32_t v_le_s8(int8_t a, int8_t b) { return a <= b; }
int32_t j_le_s8(int8_t a, int8_t b) { if (a <= b) return 1; return 2; }
/* The sign bit is not enough here, because 0 must also give 1; 1 is the smallest value that gives
   0. */
int32_t z_le_s8(int8_t a) { return a <= 0; }
/* For integers this is the same test as a < 6: 5 gives 3 and 6 gives 4. */
int32_t k_le_s8(int8_t a) { if (a <= 5) return 3; return 4; }
int32_t m_le_s8(int8_t a, int8_t b) { g_s8 = b; return a <= g_s8; }
int32_t r_le_s8(int8_t a, int8_t b) { g_s8 = a; return g_s8 <= b; }
/* The exact opposite of v_le_s8: for each pair of arguments one of the two returns 1 and the other
   0. */
int32_t v_gt_s8(int8_t a, int8_t b) { return a > b; }
int32_t j_gt_s8(int8_t a, int8_t b) { if (a > b) return 1; return 2; }
int32_t z_gt_s8(int8_t a) { return a > 0; }
int32_t k_gt_s8(int8_t a) { if (a > 5) return 3; return 4; }
int32_t m_gt_s8(int8_t a, int8_t b) { g_s8 = b; return a > g_s8; }
int32_t r_gt_s8(int8_t a, int8_t b) { g_s8 = a; return g_s8 > b; }
int32_t v_ge_s8(int8_t a, int8_t b) { return a >= b; }
int32_t j_ge_s8(int8_t a, int8_t b) { if (a >= b) return 1; return 2; }
/* The sign bit inverted: 0 and 127 give 1, -1 gives 0. */
int32_t z_ge_s8(int8_t a) { return a >= 0; }
int32_t k_ge_s8(int8_t a) { if (a >= 5) return 3; return 4; }
int32_t m_ge_s8(int8_t a, int8_t b) { g_s8 = b; return a >= g_s8; }
int32_t r_ge_s8(int8_t a, int8_t b) { g_s8 = a; return g_s8 >= b; }
/* Equality is symmetric, so exchanging the operands needs no change of relation, and m_eq_s8 and
   r_eq_s8 agree for the same arguments. */
int32_t v_eq_s8(int8_t a, int8_t b) { return a == b; }
int32_t j_eq_s8(int8_t a, int8_t b) { if (a == b) return 1; return 2; }
int32_t z_eq_s8(int8_t a) { return a == 0; }
int32_t k_eq_s8(int8_t a) { if (a == 5) return 3; return 4; }
int32_t m_eq_s8(int8_t a, int8_t b) { g_s8 = b; return a == g_s8; }
int32_t r_eq_s8(int8_t a, int8_t b) { g_s8 = a; return g_s8 == b; }
int32_t v_ne_s8(int8_t a, int8_t b) { return a != b; }
int32_t j_ne_s8(int8_t a, int8_t b) { if (a != b) return 1; return 2; }
int32_t z_ne_s8(int8_t a) { return a != 0; }
int32_t k_ne_s8(int8_t a) { if (a != 5) return 3; return 4; }
int32_t m_ne_s8(int8_t a, int8_t b) { g_s8 = b; return a != g_s8; }
int32_t r_ne_s8(int8_t a, int8_t b) { g_s8 = a; return g_s8 != b; }
/* The unsigned bytes are zero-extended to int, so the pattern 0xFF is 255 here: 255 < 1 gives 0,
   although v_lt_s8 gives 1 for the same bits. */
int32_t v_lt_u8(uint8_t a, uint8_t b) { return a < b; }
int32_t j_lt_u8(uint8_t a, uint8_t b) { if (a < b) return 1; return 2; }
/* No unsigned value lies below 0, so the result is 0 for every a. Testing the top bit as in
   z_lt_s8 would give 1 for 128. */
int32_t z_lt_u8(uint8_t a) { return a < 0; }
/* 255 gives 4, whereas k_lt_s8 gives 3 for the same bit pattern, which it reads as -1. */
int32_t k_lt_u8(uint8_t a) { if (a < 5) return 3; return 4; }
int32_t m_lt_u8(uint8_t a, uint8_t b) { g_u8 = b; return a < g_u8; }
int32_t r_lt_u8(uint8_t a, uint8_t b) { g_u8 = a; return g_u8 < b; }
int32_t v_le_u8(uint8_t a, uint8_t b) { return a <= b; }
int32_t j_le_u8(uint8_t a, uint8_t b) { if (a <= b) return 1; return 2; }
/* Only 0 satisfies this, so it gives the same result as z_eq_u8. */
int32_t z_le_u8(uint8_t a) { return a <= 0; }
int32_t k_le_u8(uint8_t a) { if (a <= 5) return 3; return 4; }
int32_t m_le_u8(uint8_t a, uint8_t b) { g_u8 = b; return a <= g_u8; }
int32_t r_le_u8(uint8_t a, uint8_t b) { g_u8 = a; return g_u8 <= b; }
int32_t v_gt_u8(uint8_t a, uint8_t b) { return a > b; }
int32_t j_gt_u8(uint8_t a, uint8_t b) { if (a > b) return 1; return 2; }
/* Holds for everything except 0, including 128 to 255, whose top bit is set; it agrees with
   z_ne_u8. */
int32_t z_gt_u8(uint8_t a) { return a > 0; }
int32_t k_gt_u8(uint8_t a) { if (a > 5) return 3; return 4; }
int32_t m_gt_u8(uint8_t a, uint8_t b) { g_u8 = b; return a > g_u8; }
int32_t r_gt_u8(uint8_t a, uint8_t b) { g_u8 = a; return g_u8 > b; }
int32_t v_ge_u8(uint8_t a, uint8_t b) { return a >= b; }
int32_t j_ge_u8(uint8_t a, uint8_t b) { if (a >= b) return 1; return 2; }
/* True for every a, so the result is the constant 1, the counterpart of the constant 0 in z_lt_u8. */
int32_t z_ge_u8(uint8_t a) { return a >= 0; }
int32_t k_ge_u8(uint8_t a) { if (a >= 5) return 3; return 4; }
int32_t m_ge_u8(uint8_t a, uint8_t b) { g_u8 = b; return a >= g_u8; }
int32_t r_ge_u8(uint8_t a, uint8_t b) { g_u8 = a; return g_u8 >= b; }
int32_t v_eq_u8(uint8_t a, uint8_t b) { return a == b; }
int32_t j_eq_u8(uint8_t a, uint8_t b) { if (a == b) return 1; return 2; }
int32_t z_eq_u8(uint8_t a) { return a == 0; }
int32_t k_eq_u8(uint8_t a) { if (a == 5) return 3; return 4; }
int32_t m_eq_u8(uint8_t a, uint8_t b) { g_u8 = b; return a == g_u8; }
int32_t r_eq_u8(uint8_t a, uint8_t b) { g_u8 = a; return g_u8 == b; }
int32_t v_ne_u8(uint8_t a, uint8_t b) { return a != b; }
int32_t j_ne_u8(uint8_t a, uint8_t b) { if (a != b) return 1; return 2; }
int32_t z_ne_u8(uint8_t a) { return a != 0; }
int32_t k_ne_u8(uint8_t a) { if (a != 5) return 3; return 4; }
int32_t m_ne_u8(uint8_t a, uint8_t b) { g_u8 = b; return a != g_u8; }
int32_t r_ne_u8(uint8_t a, uint8_t b) { g_u8 = a; return g_u8 != b; }
/* All 16 bits take part: 0x00FF < 0x0100 gives 1, although the low bytes alone, 0xFF and 0x00,
   would order the other way. */
int32_t v_lt_s16(int16_t a, int16_t b) { return a < b; }
int32_t j_lt_s16(int16_t a, int16_t b) { if (a < b) return 1; return 2; }
/* The sign is bit 15, not bit 7: 128 gives 0 and -32768 gives 1. */
int32_t z_lt_s16(int16_t a) { return a < 0; }
int32_t k_lt_s16(int16_t a) { if (a < 5) return 3; return 4; }
int32_t m_lt_s16(int16_t a, int16_t b) { g_s16 = b; return a < g_s16; }
int32_t r_lt_s16(int16_t a, int16_t b) { g_s16 = a; return g_s16 < b; }
int32_t v_le_s16(int16_t a, int16_t b) { return a <= b; }
int32_t j_le_s16(int16_t a, int16_t b) { if (a <= b) return 1; return 2; }
int32_t z_le_s16(int16_t a) { return a <= 0; }
int32_t k_le_s16(int16_t a) { if (a <= 5) return 3; return 4; }
int32_t m_le_s16(int16_t a, int16_t b) { g_s16 = b; return a <= g_s16; }
int32_t r_le_s16(int16_t a, int16_t b) { g_s16 = a; return g_s16 <= b; }
int32_t v_gt_s16(int16_t a, int16_t b) { return a > b; }
int32_t j_gt_s16(int16_t a, int16_t b) { if (a > b) return 1; return 2; }
int32_t z_gt_s16(int16_t a) { return a > 0; }
int32_t k_gt_s16(int16_t a) { if (a > 5) return 3; return 4; }
int32_t m_gt_s16(int16_t a, int16_t b) { g_s16 = b; return a > g_s16; }
int32_t r_gt_s16(int16_t a, int16_t b) { g_s16 = a; return g_s16 > b; }
int32_t v_ge_s16(int16_t a, int16_t b) { return a >= b; }
int32_t j_ge_s16(int16_t a, int16_t b) { if (a >= b) return 1; return 2; }
int32_t z_ge_s16(int16_t a) { return a >= 0; }
int32_t k_ge_s16(int16_t a) { if (a >= 5) return 3; return 4; }
int32_t m_ge_s16(int16_t a, int16_t b) { g_s16 = b; return a >= g_s16; }
int32_t r_ge_s16(int16_t a, int16_t b) { g_s16 = a; return g_s16 >= b; }
int32_t v_eq_s16(int16_t a, int16_t b) { return a == b; }
int32_t j_eq_s16(int16_t a, int16_t b) { if (a == b) return 1; return 2; }
/* Both bytes must be 0: 256 has a zero low byte and still gives 0. */
int32_t z_eq_s16(int16_t a) { return a == 0; }
int32_t k_eq_s16(int16_t a) { if (a == 5) return 3; return 4; }
int32_t m_eq_s16(int16_t a, int16_t b) { g_s16 = b; return a == g_s16; }
int32_t r_eq_s16(int16_t a, int16_t b) { g_s16 = a; return g_s16 == b; }
int32_t v_ne_s16(int16_t a, int16_t b) { return a != b; }
int32_t j_ne_s16(int16_t a, int16_t b) { if (a != b) return 1; return 2; }
int32_t z_ne_s16(int16_t a) { return a != 0; }
int32_t k_ne_s16(int16_t a) { if (a != 5) return 3; return 4; }
int32_t m_ne_s16(int16_t a, int16_t b) { g_s16 = b; return a != g_s16; }
int32_t r_ne_s16(int16_t a, int16_t b) { g_s16 = a; return g_s16 != b; }
/* Zero-extended before the comparison, so 65535 < 1 gives 0, where v_lt_s16 sees -1 and gives 1. */
int32_t v_lt_u16(uint16_t a, uint16_t b) { return a < b; }
int32_t j_lt_u16(uint16_t a, uint16_t b) { if (a < b) return 1; return 2; }
/* 0 for every a, as with unsigned bytes, since the promoted value lies between 0 and 65535. */
int32_t z_lt_u16(uint16_t a) { return a < 0; }
int32_t k_lt_u16(uint16_t a) { if (a < 5) return 3; return 4; }
int32_t m_lt_u16(uint16_t a, uint16_t b) { g_u16 = b; return a < g_u16; }
int32_t r_lt_u16(uint16_t a, uint16_t b) { g_u16 = a; return g_u16 < b; }
int32_t v_le_u16(uint16_t a, uint16_t b) { return a <= b; }
int32_t j_le_u16(uint16_t a, uint16_t b) { if (a <= b) return 1; return 2; }
int32_t z_le_u16(uint16_t a) { return a <= 0; }
int32_t k_le_u16(uint16_t a) { if (a <= 5) return 3; return 4; }
int32_t m_le_u16(uint16_t a, uint16_t b) { g_u16 = b; return a <= g_u16; }
int32_t r_le_u16(uint16_t a, uint16_t b) { g_u16 = a; return g_u16 <= b; }
int32_t v_gt_u16(uint16_t a, uint16_t b) { return a > b; }
int32_t j_gt_u16(uint16_t a, uint16_t b) { if (a > b) return 1; return 2; }
int32_t z_gt_u16(uint16_t a) { return a > 0; }
/* 32768 and above give 3, though the same patterns are negative as signed shorts and give 4 in
   k_gt_s16. */
int32_t k_gt_u16(uint16_t a) { if (a > 5) return 3; return 4; }
int32_t m_gt_u16(uint16_t a, uint16_t b) { g_u16 = b; return a > g_u16; }
int32_t r_gt_u16(uint16_t a, uint16_t b) { g_u16 = a; return g_u16 > b; }
int32_t v_ge_u16(uint16_t a, uint16_t b) { return a >= b; }
int32_t j_ge_u16(uint16_t a, uint16_t b) { if (a >= b) return 1; return 2; }
int32_t z_ge_u16(uint16_t a) { return a >= 0; }
int32_t k_ge_u16(uint16_t a) { if (a >= 5) return 3; return 4; }
int32_t m_ge_u16(uint16_t a, uint16_t b) { g_u16 = b; return a >= g_u16; }
int32_t r_ge_u16(uint16_t a, uint16_t b) { g_u16 = a; return g_u16 >= b; }
int32_t v_eq_u16(uint16_t a, uint16_t b) { return a == b; }
int32_t j_eq_u16(uint16_t a, uint16_t b) { if (a == b) return 1; return 2; }
int32_t z_eq_u16(uint16_t a) { return a == 0; }
int32_t k_eq_u16(uint16_t a) { if (a == 5) return 3; return 4; }
int32_t m_eq_u16(uint16_t a, uint16_t b) { g_u16 = b; return a == g_u16; }
int32_t r_eq_u16(uint16_t a, uint16_t b) { g_u16 = a; return g_u16 == b; }
int32_t v_ne_u16(uint16_t a, uint16_t b) { return a != b; }
int32_t j_ne_u16(uint16_t a, uint16_t b) { if (a != b) return 1; return 2; }
int32_t z_ne_u16(uint16_t a) { return a != 0; }
int32_t k_ne_u16(uint16_t a) { if (a != 5) return 3; return 4; }
int32_t m_ne_u16(uint16_t a, uint16_t b) { g_u16 = b; return a != g_u16; }
int32_t r_ne_u16(uint16_t a, uint16_t b) { g_u16 = a; return g_u16 != b; }
/* The sign of a - b alone does not decide the order, because the subtraction can overflow: for
   -2147483648 and 1 the 32-bit difference is 0x7FFFFFFF, which looks positive, yet the result must
   be 1. */
int32_t v_lt_s32(int32_t a, int32_t b) { return a < b; }
int32_t j_lt_s32(int32_t a, int32_t b) { if (a < b) return 1; return 2; }
int32_t z_lt_s32(int32_t a) { return a < 0; }
int32_t k_lt_s32(int32_t a) { if (a < 5) return 3; return 4; }
int32_t m_lt_s32(int32_t a, int32_t b) { g_s32 = b; return a < g_s32; }
int32_t r_lt_s32(int32_t a, int32_t b) { g_s32 = a; return g_s32 < b; }
int32_t v_le_s32(int32_t a, int32_t b) { return a <= b; }
int32_t j_le_s32(int32_t a, int32_t b) { if (a <= b) return 1; return 2; }
int32_t z_le_s32(int32_t a) { return a <= 0; }
int32_t k_le_s32(int32_t a) { if (a <= 5) return 3; return 4; }
int32_t m_le_s32(int32_t a, int32_t b) { g_s32 = b; return a <= g_s32; }
int32_t r_le_s32(int32_t a, int32_t b) { g_s32 = a; return g_s32 <= b; }
int32_t v_gt_s32(int32_t a, int32_t b) { return a > b; }
int32_t j_gt_s32(int32_t a, int32_t b) { if (a > b) return 1; return 2; }
/* Needs both a clear sign bit and a non-zero value: 0 and -1 give 0, 1 gives 1. */
int32_t z_gt_s32(int32_t a) { return a > 0; }
int32_t k_gt_s32(int32_t a) { if (a > 5) return 3; return 4; }
int32_t m_gt_s32(int32_t a, int32_t b) { g_s32 = b; return a > g_s32; }
int32_t r_gt_s32(int32_t a, int32_t b) { g_s32 = a; return g_s32 > b; }
int32_t v_ge_s32(int32_t a, int32_t b) { return a >= b; }
int32_t j_ge_s32(int32_t a, int32_t b) { if (a >= b) return 1; return 2; }
int32_t z_ge_s32(int32_t a) { return a >= 0; }
int32_t k_ge_s32(int32_t a) { if (a >= 5) return 3; return 4; }
int32_t m_ge_s32(int32_t a, int32_t b) { g_s32 = b; return a >= g_s32; }
int32_t r_ge_s32(int32_t a, int32_t b) { g_s32 = a; return g_s32 >= b; }
int32_t v_eq_s32(int32_t a, int32_t b) { return a == b; }
int32_t j_eq_s32(int32_t a, int32_t b) { if (a == b) return 1; return 2; }
int32_t z_eq_s32(int32_t a) { return a == 0; }
int32_t k_eq_s32(int32_t a) { if (a == 5) return 3; return 4; }
int32_t m_eq_s32(int32_t a, int32_t b) { g_s32 = b; return a == g_s32; }
int32_t r_eq_s32(int32_t a, int32_t b) { g_s32 = a; return g_s32 == b; }
int32_t v_ne_s32(int32_t a, int32_t b) { return a != b; }
int32_t j_ne_s32(int32_t a, int32_t b) { if (a != b) return 1; return 2; }
int32_t z_ne_s32(int32_t a) { return a != 0; }
int32_t k_ne_s32(int32_t a) { if (a != 5) return 3; return 4; }
int32_t m_ne_s32(int32_t a, int32_t b) { g_s32 = b; return a != g_s32; }
int32_t r_ne_s32(int32_t a, int32_t b) { g_s32 = a; return g_s32 != b; }
/* No promotion to int takes place at this width, so the comparison itself must be unsigned:
   0x80000000 < 1 gives 0, while v_lt_s32 gives 1 for the same bits. */
int32_t v_lt_u32(uint32_t a, uint32_t b) { return a < b; }
int32_t j_lt_u32(uint32_t a, uint32_t b) { if (a < b) return 1; return 2; }
/* The 0 is converted to unsigned, and nothing lies below it, so the result is 0 for every a. */
int32_t z_lt_u32(uint32_t a) { return a < 0; }
/* The 5 is converted to unsigned as well: 0xFFFFFFFF gives 4, not the 3 that k_lt_s32 returns for
   -1. */
int32_t k_lt_u32(uint32_t a) { if (a < 5) return 3; return 4; }
int32_t m_lt_u32(uint32_t a, uint32_t b) { g_u32 = b; return a < g_u32; }
int32_t r_lt_u32(uint32_t a, uint32_t b) { g_u32 = a; return g_u32 < b; }
int32_t v_le_u32(uint32_t a, uint32_t b) { return a <= b; }
int32_t j_le_u32(uint32_t a, uint32_t b) { if (a <= b) return 1; return 2; }
int32_t z_le_u32(uint32_t a) { return a <= 0; }
int32_t k_le_u32(uint32_t a) { if (a <= 5) return 3; return 4; }
int32_t m_le_u32(uint32_t a, uint32_t b) { g_u32 = b; return a <= g_u32; }
int32_t r_le_u32(uint32_t a, uint32_t b) { g_u32 = a; return g_u32 <= b; }
int32_t v_gt_u32(uint32_t a, uint32_t b) { return a > b; }
int32_t j_gt_u32(uint32_t a, uint32_t b) { if (a > b) return 1; return 2; }
int32_t z_gt_u32(uint32_t a) { return a > 0; }
int32_t k_gt_u32(uint32_t a) { if (a > 5) return 3; return 4; }
int32_t m_gt_u32(uint32_t a, uint32_t b) { g_u32 = b; return a > g_u32; }
int32_t r_gt_u32(uint32_t a, uint32_t b) { g_u32 = a; return g_u32 > b; }
int32_t v_ge_u32(uint32_t a, uint32_t b) { return a >= b; }
int32_t j_ge_u32(uint32_t a, uint32_t b) { if (a >= b) return 1; return 2; }
/* 1 for every a, including values from 0x80000000 upwards, which z_ge_s32 would treat as negative. */
int32_t z_ge_u32(uint32_t a) { return a >= 0; }
int32_t k_ge_u32(uint32_t a) { if (a >= 5) return 3; return 4; }
int32_t m_ge_u32(uint32_t a, uint32_t b) { g_u32 = b; return a >= g_u32; }
int32_t r_ge_u32(uint32_t a, uint32_t b) { g_u32 = a; return g_u32 >= b; }
int32_t v_eq_u32(uint32_t a, uint32_t b) { return a == b; }
int32_t j_eq_u32(uint32_t a, uint32_t b) { if (a == b) return 1; return 2; }
int32_t z_eq_u32(uint32_t a) { return a == 0; }
int32_t k_eq_u32(uint32_t a) { if (a == 5) return 3; return 4; }
int32_t m_eq_u32(uint32_t a, uint32_t b) { g_u32 = b; return a == g_u32; }
int32_t r_eq_u32(uint32_t a, uint32_t b) { g_u32 = a; return g_u32 == b; }
int32_t v_ne_u32(uint32_t a, uint32_t b) { return a != b; }
int32_t j_ne_u32(uint32_t a, uint32_t b) { if (a != b) return 1; return 2; }
int32_t z_ne_u32(uint32_t a) { return a != 0; }
int32_t k_ne_u32(uint32_t a) { if (a != 5) return 3; return 4; }
int32_t m_ne_u32(uint32_t a, uint32_t b) { g_u32 = b; return a != g_u32; }
int32_t r_ne_u32(uint32_t a, uint32_t b) { g_u32 = a; return g_u32 != b; }
/* Taken as two 32-bit halves, the high halves order as signed and the low halves, which count only
   when the high ones are equal, as unsigned. So 1 < 0x80000000 gives 1 although bit 31 of the
   larger value is set, and -1 < 0 gives 1 from the high halves. */
int32_t v_lt_s64(int64_t a, int64_t b) { return a < b; }
int32_t j_lt_s64(int64_t a, int64_t b) { if (a < b) return 1; return 2; }
/* Bit 63 decides alone: 0x80000000 gives 0, because its bit 31 is not the sign at this width. */
int32_t z_lt_s64(int64_t a) { return a < 0; }
/* The constant widens to a high half of 0. 0x100000000 has a low half of 0, below 5, but gives 4
   because of its high half; -1 gives 3. */
int32_t k_lt_s64(int64_t a) { if (a < 5) return 3; return 4; }
int32_t m_lt_s64(int64_t a, int64_t b) { g_s64 = b; return a < g_s64; }
int32_t r_lt_s64(int64_t a, int64_t b) { g_s64 = a; return g_s64 < b; }
/* Equality may only be accepted in the low half: a larger high half gives 0 whatever the low
   halves are, so 0x100000000 <= 5 is 0. */
int32_t v_le_s64(int64_t a, int64_t b) { return a <= b; }
int32_t j_le_s64(int64_t a, int64_t b) { if (a <= b) return 1; return 2; }
int32_t z_le_s64(int64_t a) { return a <= 0; }
int32_t k_le_s64(int64_t a) { if (a <= 5) return 3; return 4; }
int32_t m_le_s64(int64_t a, int64_t b) { g_s64 = b; return a <= g_s64; }
int32_t r_le_s64(int64_t a, int64_t b) { g_s64 = a; return g_s64 <= b; }
int32_t v_gt_s64(int64_t a, int64_t b) { return a > b; }
int32_t j_gt_s64(int64_t a, int64_t b) { if (a > b) return 1; return 2; }
/* Needs a clear bit 63 and a set bit somewhere in either half: 0x80000000 and 0x100000000 both
   give 1. */
int32_t z_gt_s64(int64_t a) { return a > 0; }
int32_t k_gt_s64(int64_t a) { if (a > 5) return 3; return 4; }
int32_t m_gt_s64(int64_t a, int64_t b) { g_s64 = b; return a > g_s64; }
int32_t r_gt_s64(int64_t a, int64_t b) { g_s64 = a; return g_s64 > b; }
int32_t v_ge_s64(int64_t a, int64_t b) { return a >= b; }
int32_t j_ge_s64(int64_t a, int64_t b) { if (a >= b) return 1; return 2; }
int32_t z_ge_s64(int64_t a) { return a >= 0; }
int32_t k_ge_s64(int64_t a) { if (a >= 5) return 3; return 4; }
int32_t m_ge_s64(int64_t a, int64_t b) { g_s64 = b; return a >= g_s64; }
int32_t r_ge_s64(int64_t a, int64_t b) { g_s64 = a; return g_s64 >= b; }
/* Both halves must match: 0x100000005 and 5 share their low half and still give 0. */
int32_t v_eq_s64(int64_t a, int64_t b) { return a == b; }
int32_t j_eq_s64(int64_t a, int64_t b) { if (a == b) return 1; return 2; }
/* Equivalent to the OR of the two halves being 0, so 0x100000000 gives 0. */
int32_t z_eq_s64(int64_t a) { return a == 0; }
int32_t k_eq_s64(int64_t a) { if (a == 5) return 3; return 4; }
int32_t m_eq_s64(int64_t a, int64_t b) { g_s64 = b; return a == g_s64; }
int32_t r_eq_s64(int64_t a, int64_t b) { g_s64 = a; return g_s64 == b; }
/* One differing half is enough for 1, the reverse of the rule for v_eq_s64. */
int32_t v_ne_s64(int64_t a, int64_t b) { return a != b; }
int32_t j_ne_s64(int64_t a, int64_t b) { if (a != b) return 1; return 2; }
int32_t z_ne_s64(int64_t a) { return a != 0; }
int32_t k_ne_s64(int64_t a) { if (a != 5) return 3; return 4; }
int32_t m_ne_s64(int64_t a, int64_t b) { g_s64 = b; return a != g_s64; }
int32_t r_ne_s64(int64_t a, int64_t b) { g_s64 = a; return g_s64 != b; }
/* Here the high halves order as unsigned too: 0xFFFFFFFFFFFFFFFF < 1 gives 0, while v_lt_s64 reads
   the same bits as -1 and gives 1. */
int32_t v_lt_u64(uint64_t a, uint64_t b) { return a < b; }
int32_t j_lt_u64(uint64_t a, uint64_t b) { if (a < b) return 1; return 2; }
/* 0 for every a; bit 63 is part of the magnitude here and not a sign. */
int32_t z_lt_u64(uint64_t a) { return a < 0; }
int32_t k_lt_u64(uint64_t a) { if (a < 5) return 3; return 4; }
int32_t m_lt_u64(uint64_t a, uint64_t b) { g_u64 = b; return a < g_u64; }
int32_t r_lt_u64(uint64_t a, uint64_t b) { g_u64 = a; return g_u64 < b; }
int32_t v_le_u64(uint64_t a, uint64_t b) { return a <= b; }
int32_t j_le_u64(uint64_t a, uint64_t b) { if (a <= b) return 1; return 2; }
/* Holds for 0 only, so both halves matter: 0x100000000 gives 0. */
int32_t z_le_u64(uint64_t a) { return a <= 0; }
int32_t k_le_u64(uint64_t a) { if (a <= 5) return 3; return 4; }
int32_t m_le_u64(uint64_t a, uint64_t b) { g_u64 = b; return a <= g_u64; }
int32_t r_le_u64(uint64_t a, uint64_t b) { g_u64 = a; return g_u64 <= b; }
int32_t v_gt_u64(uint64_t a, uint64_t b) { return a > b; }
int32_t j_gt_u64(uint64_t a, uint64_t b) { if (a > b) return 1; return 2; }
int32_t z_gt_u64(uint64_t a) { return a > 0; }
/* Any non-zero high half gives 3 without regard to the low half; with a high half of 0 the low
   half must exceed 5. */
int32_t k_gt_u64(uint64_t a) { if (a > 5) return 3; return 4; }
int32_t m_gt_u64(uint64_t a, uint64_t b) { g_u64 = b; return a > g_u64; }
int32_t r_gt_u64(uint64_t a, uint64_t b) { g_u64 = a; return g_u64 > b; }
int32_t v_ge_u64(uint64_t a, uint64_t b) { return a >= b; }
int32_t j_ge_u64(uint64_t a, uint64_t b) { if (a >= b) return 1; return 2; }
/* 1 for every a, including those with bit 63 set, for which z_ge_s64 gives 0. */
int32_t z_ge_u64(uint64_t a) { return a >= 0; }
int32_t k_ge_u64(uint64_t a) { if (a >= 5) return 3; return 4; }
int32_t m_ge_u64(uint64_t a, uint64_t b) { g_u64 = b; return a >= g_u64; }
int32_t r_ge_u64(uint64_t a, uint64_t b) { g_u64 = a; return g_u64 >= b; }
int32_t v_eq_u64(uint64_t a, uint64_t b) { return a == b; }
int32_t j_eq_u64(uint64_t a, uint64_t b) { if (a == b) return 1; return 2; }
int32_t z_eq_u64(uint64_t a) { return a == 0; }
int32_t k_eq_u64(uint64_t a) { if (a == 5) return 3; return 4; }
int32_t m_eq_u64(uint64_t a, uint64_t b) { g_u64 = b; return a == g_u64; }
int32_t r_eq_u64(uint64_t a, uint64_t b) { g_u64 = a; return g_u64 == b; }
int32_t v_ne_u64(uint64_t a, uint64_t b) { return a != b; }
int32_t j_ne_u64(uint64_t a, uint64_t b) { if (a != b) return 1; return 2; }
int32_t z_ne_u64(uint64_t a) { return a != 0; }
int32_t k_ne_u64(uint64_t a) { if (a != 5) return 3; return 4; }
int32_t m_ne_u64(uint64_t a, uint64_t b) { g_u64 = b; return a != g_u64; }
int32_t r_ne_u64(uint64_t a, uint64_t b) { g_u64 = a; return g_u64 != b; }

/* Compares addresses without scaling by the element size. C defines the order only for pointers
   into the same array or object, or one past its end: with p at element 1 and q at element 3 the
   result is 1. */
int32_t p_lt(int32_t *p, int32_t *q) { return p < q; }
int32_t p_le(int32_t *p, int32_t *q) { return p <= q; }
int32_t p_gt(int32_t *p, int32_t *q) { return p > q; }
int32_t p_ge(int32_t *p, int32_t *q) { return p >= q; }
/* Unlike the ordering above, equality is also defined for pointers to unrelated objects and for
   null: two null pointers give 1, a null and a pointer to an object give 0. */
int32_t p_eq(int32_t *p, int32_t *q) { return p == q; }
int32_t p_ne(int32_t *p, int32_t *q) { return p != q; }
