/* Multiplicative and shift operator-assignments: register and constant
   values and counts, local and global destinations, the value used. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef short int16_t;
typedef unsigned short uint16_t;
typedef signed char int8_t;
typedef unsigned char uint8_t;
typedef long long int64_t;
typedef unsigned long long uint64_t;

/* The functions that use these globals store a in them first, so no result depends on an earlier
   call. */
int32_t g_s32;
uint32_t g_u32;
int64_t g_s64;
uint64_t g_u64;

/* Names without a prefix work on a local. The g prefix marks a global with a variable operand, c a
   global with a constant, and v a local with a constant where the assignment's value is returned. */
int32_t mul_s32(int32_t a, int32_t b) { int32_t x; x = a; x *= b; return x; }
/* Returns the value of the assignment itself, unlike cmul_s32, which names the global again after
   the store. */
int32_t gmul_s32(int32_t a, int32_t b) { g_s32 = a; return g_s32 *= b; }
int32_t cmul_s32(int32_t a) { g_s32 = a; g_s32 *= 10; return g_s32; }
/* The mask keeps the count below the word width: b = 33 shifts by 1. */
int32_t shl_s32(int32_t a, int32_t b) { int32_t x; x = a; x <<= (b & 31); return x; }
int32_t gshl_s32(int32_t a, int32_t b) { g_s32 = a; g_s32 <<= (b & 31); return g_s32; }
int32_t cshl1_s32(int32_t a) { g_s32 = a; g_s32 <<= 1; return g_s32; }
int32_t cshl3_s32(int32_t a) { g_s32 = a; g_s32 <<= 3; return g_s32; }
int32_t cshl7_s32(int32_t a) { g_s32 = a; g_s32 <<= 7; return g_s32; }
int32_t vshl_s32(int32_t a) { int32_t x; x = a; return x <<= 5; }
/* The sign bit is copied in from the left on x86 compilers: -16 shifted by 2 gives -4, and -1
   stays -1 for each count. */
int32_t shr_s32(int32_t a, int32_t b) { int32_t x; x = a; x >>= (b & 31); return x; }
int32_t gshr_s32(int32_t a, int32_t b) { g_s32 = a; g_s32 >>= (b & 31); return g_s32; }
int32_t cshr1_s32(int32_t a) { g_s32 = a; g_s32 >>= 1; return g_s32; }
int32_t cshr3_s32(int32_t a) { g_s32 = a; g_s32 >>= 3; return g_s32; }
int32_t cshr7_s32(int32_t a) { g_s32 = a; g_s32 >>= 7; return g_s32; }
int32_t vshr_s32(int32_t a) { int32_t x; x = a; return x >>= 5; }
/* The product wraps modulo 2^32: 0x80000000 * 2 gives 0. */
uint32_t mul_u32(uint32_t a, uint32_t b) { uint32_t x; x = a; x *= b; return x; }
uint32_t gmul_u32(uint32_t a, uint32_t b) { g_u32 = a; return g_u32 *= b; }
uint32_t cmul_u32(uint32_t a) { g_u32 = a; g_u32 *= 10; return g_u32; }
/* The count is signed, but the mask makes it 0 to 31; b = -1 shifts by 31. */
uint32_t shl_u32(uint32_t a, int32_t b) { uint32_t x; x = a; x <<= (b & 31); return x; }
uint32_t gshl_u32(uint32_t a, int32_t b) { g_u32 = a; g_u32 <<= (b & 31); return g_u32; }
uint32_t cshl1_u32(uint32_t a) { g_u32 = a; g_u32 <<= 1; return g_u32; }
uint32_t cshl3_u32(uint32_t a) { g_u32 = a; g_u32 <<= 3; return g_u32; }
uint32_t cshl7_u32(uint32_t a) { g_u32 = a; g_u32 <<= 7; return g_u32; }
uint32_t vshl_u32(uint32_t a) { uint32_t x; x = a; return x <<= 5; }
/* Zeros come in from the left: 0x80000000 shifted by 31 gives 1, where shr_s32 gives -1 for the
   same bits. */
uint32_t shr_u32(uint32_t a, int32_t b) { uint32_t x; x = a; x >>= (b & 31); return x; }
uint32_t gshr_u32(uint32_t a, int32_t b) { g_u32 = a; g_u32 >>= (b & 31); return g_u32; }
uint32_t cshr1_u32(uint32_t a) { g_u32 = a; g_u32 >>= 1; return g_u32; }
uint32_t cshr3_u32(uint32_t a) { g_u32 = a; g_u32 >>= 3; return g_u32; }
uint32_t cshr7_u32(uint32_t a) { g_u32 = a; g_u32 >>= 7; return g_u32; }
uint32_t vshr_u32(uint32_t a) { uint32_t x; x = a; return x >>= 5; }
/* The count stays below 32 even for a two-word value, so the low word moves up only in part:
   0x80000000 shifted by 1 gives 0x100000000. */
int64_t shl_s64(int64_t a, int32_t b) { int64_t x; x = a; x <<= (b & 31); return x; }
int64_t gshl_s64(int64_t a, int32_t b) { g_s64 = a; g_s64 <<= (b & 31); return g_s64; }
int64_t cshl1_s64(int64_t a) { g_s64 = a; g_s64 <<= 1; return g_s64; }
int64_t cshl3_s64(int64_t a) { g_s64 = a; g_s64 <<= 3; return g_s64; }
/* The top seven bits of the low word have to reach the high word. */
int64_t cshl7_s64(int64_t a) { g_s64 = a; g_s64 <<= 7; return g_s64; }
int64_t vshl_s64(int64_t a) { int64_t x; x = a; return x <<= 5; }
/* Bits of the high word come down into the low one: 0x100000000 shifted by 1 gives 0x80000000. */
int64_t shr_s64(int64_t a, int32_t b) { int64_t x; x = a; x >>= (b & 31); return x; }
int64_t gshr_s64(int64_t a, int32_t b) { g_s64 = a; g_s64 >>= (b & 31); return g_s64; }
int64_t cshr1_s64(int64_t a) { g_s64 = a; g_s64 >>= 1; return g_s64; }
int64_t cshr3_s64(int64_t a) { g_s64 = a; g_s64 >>= 3; return g_s64; }
int64_t cshr7_s64(int64_t a) { g_s64 = a; g_s64 >>= 7; return g_s64; }
int64_t vshr_s64(int64_t a) { int64_t x; x = a; return x >>= 5; }
uint64_t shl_u64(uint64_t a, int32_t b) { uint64_t x; x = a; x <<= (b & 31); return x; }
uint64_t gshl_u64(uint64_t a, int32_t b) { g_u64 = a; g_u64 <<= (b & 31); return g_u64; }
uint64_t cshl1_u64(uint64_t a) { g_u64 = a; g_u64 <<= 1; return g_u64; }
uint64_t cshl3_u64(uint64_t a) { g_u64 = a; g_u64 <<= 3; return g_u64; }
uint64_t cshl7_u64(uint64_t a) { g_u64 = a; g_u64 <<= 7; return g_u64; }
uint64_t vshl_u64(uint64_t a) { uint64_t x; x = a; return x <<= 5; }
/* The high word fills with zeros: 0xFFFFFFFF00000000 shifted by 4 gives 0x0FFFFFFFF0000000. */
uint64_t shr_u64(uint64_t a, int32_t b) { uint64_t x; x = a; x >>= (b & 31); return x; }
uint64_t gshr_u64(uint64_t a, int32_t b) { g_u64 = a; g_u64 >>= (b & 31); return g_u64; }
uint64_t cshr1_u64(uint64_t a) { g_u64 = a; g_u64 >>= 1; return g_u64; }
uint64_t cshr3_u64(uint64_t a) { g_u64 = a; g_u64 >>= 3; return g_u64; }
uint64_t cshr7_u64(uint64_t a) { g_u64 = a; g_u64 >>= 7; return g_u64; }
uint64_t vshr_u64(uint64_t a) { uint64_t x; x = a; return x >>= 5; }
/* A zero divisor returns 0 before the division is reached, which would otherwise fault on x86. */
int32_t div_s32(int32_t a, int32_t b) { int32_t x; x = a; if (b == 0) return 0; x /= b; return x; }
/* The remainder follows the sign of a: -7 % 3 is -1. */
int32_t mod_s32(int32_t a, int32_t b) { int32_t x; x = a; if (b == 0) return 0; x %= b; return x; }
/* Division rounds toward zero, an arithmetic shift downward: -1 / 2 is 0 but -1 >> 1 is -1. A
   negative value needs a correction before a shift can stand in for the division. */
int32_t cdiv2_s32(int32_t a) { g_s32 = a; g_s32 /= 2; return g_s32; }
/* -3 % 2 is -1, so masking with 1 alone would give the wrong sign. */
int32_t cmod2_s32(int32_t a) { g_s32 = a; g_s32 %= 2; return g_s32; }
/* -9 / 8 is -1, while -9 >> 3 is -2. */
int32_t cdiv8_s32(int32_t a) { g_s32 = a; g_s32 /= 8; return g_s32; }
int32_t cmod8_s32(int32_t a) { g_s32 = a; g_s32 %= 8; return g_s32; }
/* Values from -1023 to 1023 give 0. */
int32_t cdiv1024_s32(int32_t a) { g_s32 = a; g_s32 /= 1024; return g_s32; }
int32_t cmod1024_s32(int32_t a) { g_s32 = a; g_s32 %= 1024; return g_s32; }
uint32_t div_u32(uint32_t a, uint32_t b) { uint32_t x; x = a; if (b == 0) return 0; x /= b; return x; }
uint32_t mod_u32(uint32_t a, uint32_t b) { uint32_t x; x = a; if (b == 0) return 0; x %= b; return x; }
/* For unsigned values this equals a shift by one, with no correction: 0xFFFFFFFF gives 0x7FFFFFFF. */
uint32_t cdiv2_u32(uint32_t a) { g_u32 = a; g_u32 /= 2; return g_u32; }
uint32_t cmod2_u32(uint32_t a) { g_u32 = a; g_u32 %= 2; return g_u32; }
uint32_t cdiv8_u32(uint32_t a) { g_u32 = a; g_u32 /= 8; return g_u32; }
/* Equals a & 7 because the value is unsigned: 15 gives 7. */
uint32_t cmod8_u32(uint32_t a) { g_u32 = a; g_u32 %= 8; return g_u32; }
uint32_t cdiv1024_u32(uint32_t a) { g_u32 = a; g_u32 /= 1024; return g_u32; }
/* Equals a & 1023, so 1025 gives 1. */
uint32_t cmod1024_u32(uint32_t a) { g_u32 = a; g_u32 %= 1024; return g_u32; }
