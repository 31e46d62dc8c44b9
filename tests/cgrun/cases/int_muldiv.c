/* Multiplication, division and remainder: by a variable, by constants that
   LEA forms, and by invariant divisors, signed and unsigned. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef long long int64_t;
typedef unsigned long long uint64_t;

int32_t mul_var(int32_t a, int32_t b) { return a * b; }
uint32_t mul_uvar(uint32_t a, uint32_t b) { return a * b; }
int32_t mul_reg(int32_t a, int32_t b, int32_t c) { return a * (b + c); }
/* The mask and + 1 keep the divisor in 1 to 0x10000, so it is neither 0 nor -1. */
int32_t div_var(int32_t a, int32_t b) { return a / ((b & 0xFFFF) + 1); }
/* The divisor runs from -2 to -0x10001; starting at -2 keeps out the overflowing division of the
   smallest integer by -1. */
int32_t div_neg(int32_t a, int32_t b) { return a / -((b & 0xFFFF) + 2); }
/* The remainder takes the sign of a: a = -7, b = 2 gives -7 % 3 = -1. */
int32_t mod_var(int32_t a, int32_t b) { return a % ((b & 0xFFFF) + 1); }
/* Setting bit 0 makes the divisor nonzero, so b = 4 divides by 5. */
uint32_t udiv_var(uint32_t a, uint32_t b) { return a / (b | 1); }
uint32_t umod_var(uint32_t a, uint32_t b) { return a % (b | 1); }
/* The factor is 2^32 + 3, so the low word of a is also added into the high word of a * 3. */
int64_t mul_wide_const(int64_t a) { return a * 0x100000003LL; }
int64_t mul_wide_small(int64_t a) { return a * 10LL; }

/* k is pasted into the function name as well as used as the factor, so it has to be a plain number
   without a sign. */
#define MULS(k) int32_t mul_##k(int32_t a) { return a * k; }
MULS(3) MULS(5) MULS(9) MULS(6) MULS(10) MULS(18) MULS(12) MULS(24) MULS(20) MULS(40) MULS(36) MULS(72)
MULS(13) MULS(26) MULS(37) MULS(74) MULS(7) MULS(100)

#define SDIV(name, k) int32_t sdiv_##name(int32_t a) { return a / (k); } \
                      int32_t smod_##name(int32_t a) { return a % (k); }
#define UDIV(name, k) uint32_t udiv_##name(uint32_t a) { return a / (k); } \
                      uint32_t umod_##name(uint32_t a) { return a % (k); }
SDIV(2, 2) SDIV(4, 4) SDIV(1024, 1024) SDIV(3, 3) SDIV(5, 5) SDIV(6, 6) SDIV(7, 7) SDIV(10, 10) SDIV(641, 641)
SDIV(big, 0x7FFFFFFF) SDIV(m3, -3) SDIV(m7, -7) SDIV(m10, -10) SDIV(m641, -641)
UDIV(2, 2u) UDIV(8, 8u) UDIV(3, 3u) UDIV(5, 5u) UDIV(6, 6u) UDIV(7, 7u) UDIV(10, 10u) UDIV(641, 641u)
UDIV(big, 0x7FFFFFFFu) UDIV(top, 0xFFFFFFFFu) UDIV(high, 0x80000001u)
int64_t mul_widen(int32_t a, int32_t b) { return (int64_t)a * (int64_t)b; }
/* Widening before the multiplication keeps the upper half: 0xFFFFFFFF squared gives
   0xFFFFFFFE00000001. */
uint64_t mul_uwiden(uint32_t a, uint32_t b) { return (uint64_t)a * (uint64_t)b; }
uint64_t mul_zext_wide(uint32_t a, uint64_t b) { return (uint64_t)a * b; }
