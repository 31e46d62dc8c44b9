/* Operator-assignments in register and memory forms: a local or a global
   destination, a register, memory or constant value, the value of the
   assignment used, and the negation in place. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef short int16_t;
typedef unsigned short uint16_t;
typedef signed char int8_t;
typedef unsigned char uint8_t;
typedef long long int64_t;
typedef unsigned long long uint64_t;

/* Accumulator in memory for the signed 32-bit g_, c_ and n_ functions, and for cond_of_opassign
   and decrement. Each of them stores its argument here first, so no result depends on an earlier
   call. */
int32_t g_s32;
/* Right-hand operand in memory for the signed 32-bit m_ functions. The other h_ variables do the
   same for their own types. */
int32_t h_s32;
uint32_t g_u32;
uint32_t h_u32;
int64_t g_s64;
int64_t h_s64;
uint64_t g_u64;
uint64_t h_u64;

/* Both operands are local and nothing global is touched. The copy in x takes the update, so the
   parameter a keeps its value. */
int32_t l_add_s32(int32_t a, int32_t b) { int32_t x; x = a; x += b; return x; }
/* The assignment expression itself is returned. Its value is that of g_s32 after the store, so the
   result and the global must agree: a = 5, b = 3 returns 8 and leaves 8 in g_s32. */
int32_t g_add_s32(int32_t a, int32_t b) { g_s32 = a; return g_s32 += b; }
/* Two constant steps on the same global, the second reading what the first stored: a = 10 becomes
   11, then 64 (0x35 is 53). */
int32_t c_add_s32(int32_t a) { g_s32 = a; g_s32 += 1; g_s32 += 0x35; return g_s32; }
/* h_s32 must be set before the addition, since b reaches x only by way of that global. */
int32_t m_add_s32(int32_t a, int32_t b) { int32_t x; h_s32 = b; x = a; x += h_s32; return x; }
int32_t l_sub_s32(int32_t a, int32_t b) { int32_t x; x = a; x -= b; return x; }
/* The global is the left operand, so the order matters: a = 5, b = 8 gives -3, not 3. */
int32_t g_sub_s32(int32_t a, int32_t b) { g_s32 = a; return g_s32 -= b; }
int32_t c_sub_s32(int32_t a) { g_s32 = a; g_s32 -= 1; g_s32 -= 0x35; return g_s32; }
int32_t m_sub_s32(int32_t a, int32_t b) { int32_t x; h_s32 = b; x = a; x -= h_s32; return x; }
int32_t l_and_s32(int32_t a, int32_t b) { int32_t x; x = a; x &= b; return x; }
int32_t g_and_s32(int32_t a, int32_t b) { g_s32 = a; return g_s32 &= b; }
/* Bit 0 is also set in 0x35, so the second mask changes nothing and the result is bit 0 of a: 7
   gives 1, 6 gives 0. */
int32_t c_and_s32(int32_t a) { g_s32 = a; g_s32 &= 1; g_s32 &= 0x35; return g_s32; }
int32_t m_and_s32(int32_t a, int32_t b) { int32_t x; h_s32 = b; x = a; x &= h_s32; return x; }
int32_t l_xor_s32(int32_t a, int32_t b) { int32_t x; x = a; x ^= b; return x; }
int32_t g_xor_s32(int32_t a, int32_t b) { g_s32 = a; return g_s32 ^= b; }
/* The two constants combine to 0x34, because both have bit 0 set and it is flipped twice: a = 0
   becomes 1, then 0x34. */
int32_t c_xor_s32(int32_t a) { g_s32 = a; g_s32 ^= 1; g_s32 ^= 0x35; return g_s32; }
int32_t m_xor_s32(int32_t a, int32_t b) { int32_t x; h_s32 = b; x = a; x ^= h_s32; return x; }
int32_t l_or_s32(int32_t a, int32_t b) { int32_t x; x = a; x |= b; return x; }
int32_t g_or_s32(int32_t a, int32_t b) { g_s32 = a; return g_s32 |= b; }
/* 0x35 already contains bit 0, so the result equals a | 0x35: a = 2 becomes 3, then 0x37. */
int32_t c_or_s32(int32_t a) { g_s32 = a; g_s32 |= 1; g_s32 |= 0x35; return g_s32; }
int32_t m_or_s32(int32_t a, int32_t b) { int32_t x; h_s32 = b; x = a; x |= h_s32; return x; }
int32_t n_s32(int32_t a) { g_s32 = a; g_s32 = -g_s32; return g_s32; }
uint32_t l_add_u32(uint32_t a, uint32_t b) { uint32_t x; x = a; x += b; return x; }
uint32_t g_add_u32(uint32_t a, uint32_t b) { g_u32 = a; return g_u32 += b; }
/* Unsigned addition wraps modulo 2^32: a = 0xFFFFFFFF becomes 0, then 0x35. */
uint32_t c_add_u32(uint32_t a) { g_u32 = a; g_u32 += 1; g_u32 += 0x35; return g_u32; }
uint32_t m_add_u32(uint32_t a, uint32_t b) { uint32_t x; h_u32 = b; x = a; x += h_u32; return x; }
/* A larger b wraps instead of going negative: 3 - 5 gives 0xFFFFFFFE. */
uint32_t l_sub_u32(uint32_t a, uint32_t b) { uint32_t x; x = a; x -= b; return x; }
uint32_t g_sub_u32(uint32_t a, uint32_t b) { g_u32 = a; return g_u32 -= b; }
uint32_t c_sub_u32(uint32_t a) { g_u32 = a; g_u32 -= 1; g_u32 -= 0x35; return g_u32; }
uint32_t m_sub_u32(uint32_t a, uint32_t b) { uint32_t x; h_u32 = b; x = a; x -= h_u32; return x; }
uint32_t l_and_u32(uint32_t a, uint32_t b) { uint32_t x; x = a; x &= b; return x; }
uint32_t g_and_u32(uint32_t a, uint32_t b) { g_u32 = a; return g_u32 &= b; }
uint32_t c_and_u32(uint32_t a) { g_u32 = a; g_u32 &= 1; g_u32 &= 0x35; return g_u32; }
uint32_t m_and_u32(uint32_t a, uint32_t b) { uint32_t x; h_u32 = b; x = a; x &= h_u32; return x; }
uint32_t l_xor_u32(uint32_t a, uint32_t b) { uint32_t x; x = a; x ^= b; return x; }
uint32_t g_xor_u32(uint32_t a, uint32_t b) { g_u32 = a; return g_u32 ^= b; }
uint32_t c_xor_u32(uint32_t a) { g_u32 = a; g_u32 ^= 1; g_u32 ^= 0x35; return g_u32; }
uint32_t m_xor_u32(uint32_t a, uint32_t b) { uint32_t x; h_u32 = b; x = a; x ^= h_u32; return x; }
uint32_t l_or_u32(uint32_t a, uint32_t b) { uint32_t x; x = a; x |= b; return x; }
uint32_t g_or_u32(uint32_t a, uint32_t b) { g_u32 = a; return g_u32 |= b; }
uint32_t c_or_u32(uint32_t a) { g_u32 = a; g_u32 |= 1; g_u32 |= 0x35; return g_u32; }
uint32_t m_or_u32(uint32_t a, uint32_t b) { uint32_t x; h_u32 = b; x = a; x |= h_u32; return x; }
/* Negation modulo 2^32: 1 becomes 0xFFFFFFFF, while 0 and 0x80000000 map to themselves. */
uint32_t n_u32(uint32_t a) { g_u32 = a; g_u32 = -g_u32; return g_u32; }
/* On a 32-bit target the carry out of the low half must reach the high half: 0xFFFFFFFF + 1 gives
   0x100000000. */
int64_t l_add_s64(int64_t a, int64_t b) { int64_t x; x = a; x += b; return x; }
int64_t g_add_s64(int64_t a, int64_t b) { g_s64 = a; return g_s64 += b; }
int64_t c_add_s64(int64_t a) { g_s64 = a; g_s64 += 1; g_s64 += 0x35; return g_s64; }
int64_t m_add_s64(int64_t a, int64_t b) { int64_t x; h_s64 = b; x = a; x += h_s64; return x; }
/* The borrow has to travel the same way: 0x100000000 - 1 gives 0xFFFFFFFF, with the high half
   going from 1 to 0. */
int64_t l_sub_s64(int64_t a, int64_t b) { int64_t x; x = a; x -= b; return x; }
int64_t g_sub_s64(int64_t a, int64_t b) { g_s64 = a; return g_s64 -= b; }
int64_t c_sub_s64(int64_t a) { g_s64 = a; g_s64 -= 1; g_s64 -= 0x35; return g_s64; }
int64_t m_sub_s64(int64_t a, int64_t b) { int64_t x; h_s64 = b; x = a; x -= h_s64; return x; }
int64_t l_and_s64(int64_t a, int64_t b) { int64_t x; x = a; x &= b; return x; }
int64_t g_and_s64(int64_t a, int64_t b) { g_s64 = a; return g_s64 &= b; }
/* The int constants widen to 64 bits with a zero high half, so the masks clear the upper 32 bits
   too: a = -1 gives 1. */
int64_t c_and_s64(int64_t a) { g_s64 = a; g_s64 &= 1; g_s64 &= 0x35; return g_s64; }
int64_t m_and_s64(int64_t a, int64_t b) { int64_t x; h_s64 = b; x = a; x &= h_s64; return x; }
int64_t l_xor_s64(int64_t a, int64_t b) { int64_t x; x = a; x ^= b; return x; }
int64_t g_xor_s64(int64_t a, int64_t b) { g_s64 = a; return g_s64 ^= b; }
int64_t c_xor_s64(int64_t a) { g_s64 = a; g_s64 ^= 1; g_s64 ^= 0x35; return g_s64; }
int64_t m_xor_s64(int64_t a, int64_t b) { int64_t x; h_s64 = b; x = a; x ^= h_s64; return x; }
int64_t l_or_s64(int64_t a, int64_t b) { int64_t x; x = a; x |= b; return x; }
int64_t g_or_s64(int64_t a, int64_t b) { g_s64 = a; return g_s64 |= b; }
/* The widened constants have no bits in the high half, so the upper 32 bits of a come back
   unchanged, as they do in c_xor_s64. */
int64_t c_or_s64(int64_t a) { g_s64 = a; g_s64 |= 1; g_s64 |= 0x35; return g_s64; }
int64_t m_or_s64(int64_t a, int64_t b) { int64_t x; h_s64 = b; x = a; x |= h_s64; return x; }
int64_t n_s64(int64_t a) { g_s64 = a; g_s64 = -g_s64; return g_s64; }
uint64_t l_add_u64(uint64_t a, uint64_t b) { uint64_t x; x = a; x += b; return x; }
uint64_t g_add_u64(uint64_t a, uint64_t b) { g_u64 = a; return g_u64 += b; }
uint64_t c_add_u64(uint64_t a) { g_u64 = a; g_u64 += 1; g_u64 += 0x35; return g_u64; }
uint64_t m_add_u64(uint64_t a, uint64_t b) { uint64_t x; h_u64 = b; x = a; x += h_u64; return x; }
uint64_t l_sub_u64(uint64_t a, uint64_t b) { uint64_t x; x = a; x -= b; return x; }
uint64_t g_sub_u64(uint64_t a, uint64_t b) { g_u64 = a; return g_u64 -= b; }
/* Starting from 0, the first step borrows through all 64 bits and leaves every bit set; the second
   then lowers only the low half, to 0xFFFFFFCA. */
uint64_t c_sub_u64(uint64_t a) { g_u64 = a; g_u64 -= 1; g_u64 -= 0x35; return g_u64; }
uint64_t m_sub_u64(uint64_t a, uint64_t b) { uint64_t x; h_u64 = b; x = a; x -= h_u64; return x; }
uint64_t l_and_u64(uint64_t a, uint64_t b) { uint64_t x; x = a; x &= b; return x; }
uint64_t g_and_u64(uint64_t a, uint64_t b) { g_u64 = a; return g_u64 &= b; }
uint64_t c_and_u64(uint64_t a) { g_u64 = a; g_u64 &= 1; g_u64 &= 0x35; return g_u64; }
uint64_t m_and_u64(uint64_t a, uint64_t b) { uint64_t x; h_u64 = b; x = a; x &= h_u64; return x; }
uint64_t l_xor_u64(uint64_t a, uint64_t b) { uint64_t x; x = a; x ^= b; return x; }
uint64_t g_xor_u64(uint64_t a, uint64_t b) { g_u64 = a; return g_u64 ^= b; }
uint64_t c_xor_u64(uint64_t a) { g_u64 = a; g_u64 ^= 1; g_u64 ^= 0x35; return g_u64; }
uint64_t m_xor_u64(uint64_t a, uint64_t b) { uint64_t x; h_u64 = b; x = a; x ^= h_u64; return x; }
uint64_t l_or_u64(uint64_t a, uint64_t b) { uint64_t x; x = a; x |= b; return x; }
uint64_t g_or_u64(uint64_t a, uint64_t b) { g_u64 = a; return g_u64 |= b; }
uint64_t c_or_u64(uint64_t a) { g_u64 = a; g_u64 |= 1; g_u64 |= 0x35; return g_u64; }
uint64_t m_or_u64(uint64_t a, uint64_t b) { uint64_t x; h_u64 = b; x = a; x |= h_u64; return x; }
/* The high half depends on whether the low half is zero: 0x100000000 becomes 0xFFFFFFFF00000000,
   but 1 becomes all ones. */
uint64_t n_u64(uint64_t a) { g_u64 = a; g_u64 = -g_u64; return g_u64; }

/* The comparison is unsigned and yields 0 or 1, which is added as a number: x = 5, a = 1, b = 2
   gives 6, and equal a and b leave x alone. */
uint32_t carry_add(uint32_t x, uint32_t a, uint32_t b) { x += (a < b); return x; }
/* Equal operands count here, so x = 0 with a == b wraps to 0xFFFFFFFF. */
uint32_t carry_sub(uint32_t x, uint32_t a, uint32_t b) { x -= (a >= b); return x; }
/* The opposite condition to carry_add, with the sum kept in memory: x = 5 gives 6 when a == b and
   stays 5 when a < b. */
uint32_t carry_add_ge(uint32_t x, uint32_t a, uint32_t b) { g_u32 = x; g_u32 += (a >= b); return g_u32; }
uint32_t carry_sub_lt(uint32_t x, uint32_t a, uint32_t b) { g_u32 = x; g_u32 -= (a < b); return g_u32; }
/* The branch tests the sum just stored, not x or a: x = 5, a = -5 leaves 0 and returns 2, while x
   = 0, a = 3 returns 1. */
int32_t cond_of_opassign(int32_t x, int32_t a) { g_s32 = x; if (g_s32 += a) return 1; return 2; }
/* The last two steps cancel, so the result is x - 1: 10 goes to 9, 8 and back to 9. */
int32_t decrement(int32_t x) { g_s32 = x; g_s32 -= 1; g_s32 += -1; g_s32 -= -1; return g_s32; }
