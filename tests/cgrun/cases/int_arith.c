/* Addition, subtraction, the bitwise operators, negation, complement and
   logical not on one- and two-word values, with register, memory and
   constant right operands and the LEA forms of addition. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef long long int64_t;
typedef unsigned long long uint64_t;

int32_t add_mem(int32_t a, int32_t b) { return a + b; }
int32_t sub_mem(int32_t a, int32_t b) { return a - b; }
int32_t and_mem(int32_t a, int32_t b) { return a & b; }
int32_t xor_mem(int32_t a, int32_t b) { return a ^ b; }
uint32_t or_mem(uint32_t a, uint32_t b) { return a | b; }
int32_t add_one(int32_t a) { return a + 1; }
int32_t add_minus_one(int32_t a) { return a + -1; }
int32_t sub_const(int32_t a) { return a - 100000; }
uint32_t and_const(uint32_t a) { return a & 0xF0F0F0F0u; }
uint32_t xor_const(uint32_t a) { return a ^ 0x80000001u; }
int32_t or_const(int32_t a) { return a | -256; }
int32_t add_reg(int32_t a, int32_t b, int32_t c) { return a + (b ^ c); }
int32_t sub_reg(int32_t a, int32_t b, int32_t c) { return (a | c) - (b & c); }
int32_t sum_plus_const(int32_t a, int32_t b) { return (a + b) + 8; }
/* The factors 12 here and 6, 40 and 72 in premul_each are 3, 5 or 9 times a power of two, which
   LEA's index scaling can share. */
int32_t scaled_plus_const(int32_t a, int32_t b) { return (b * 12 + a) + 8; }
int32_t shifted_plus_const(int32_t a, int32_t b) { return ((b << 2) + a) - 3; }
/* For a = b = 1 the three groups are 8, 48 and 64, in total 120. */
int32_t premul_each(int32_t a, int32_t b) { return (b * 6 + a) + 1 + ((a * 40 + b) + 7) + ((b * 72 + a) + -9); }
int32_t shift_index(int32_t a, int32_t b) { return a + (b << 3); }
/* The carry out of the low word must reach the high one: 0xFFFFFFFF + 1 is 0x100000000. */
int64_t add_wide(int64_t a, int64_t b) { return a + b; }
int64_t sub_wide(int64_t a, int64_t b) { return a - b; }
uint64_t and_wide(uint64_t a, uint64_t b) { return a & b; }
uint64_t xor_wide(uint64_t a, uint64_t b) { return a ^ b; }
int64_t or_wide(int64_t a, int64_t b) { return a | b; }
int64_t add_wide_const(int64_t a) { return a + 0x123456789LL; }
/* The constant's low word is all ones, so the low subtraction borrows from the high word unless
   the low word of a is all ones too. */
int64_t sub_wide_const(int64_t a) { return a - 0x7FFFFFFFFFFFLL; }
uint64_t and_wide_const(uint64_t a) { return a & 0xFFFF0000FFFF0000ull; }
int32_t neg(int32_t a) { return -a; }
/* The high word takes a borrow unless the low word is zero: 1 becomes all ones, but 0x100000000
   becomes 0xFFFFFFFF00000000. */
int64_t neg_wide(int64_t a) { return -a; }
/* The high word's SBB reads the borrow of the low word's NEG: under -o no
   other flag-setting instruction may be scheduled between them. */
int64_t neg_wide_scheduled(int64_t a, int64_t b, int64_t c) { return (a & (b - a)) + (-b - (c - 5)); }
int32_t com(int32_t a) { return ~a; }
uint64_t com_wide(uint64_t a) { return ~a; }
int32_t not_var(int32_t a) { return !a; }
int32_t not_reg(int32_t a, int32_t b) { return !(a ^ b); }
/* Both words count: 0x100000000 has a zero low word and still gives 0. */
int32_t not_wide(int64_t a) { return !a; }
int32_t bool_reg(int32_t a, int32_t b) { return !!(a & b); }
/* For a = 5, b = 3, c = 0 the terms are -3, -5 and 1, and their exclusive or is 7. */
int32_t mixed(int32_t a, int32_t b, int32_t c) { return ~(a - b) ^ -(c + 5) ^ !c; }
typedef signed char int8_t;
typedef unsigned char uint8_t;
typedef short int16_t;
typedef unsigned short uint16_t;
/* The sum is formed in int and the cast keeps its low byte: 100 + 100 = 200 comes back as -56. */
int8_t add_byte(int8_t a, int8_t b) { return (int8_t)(a + b); }
uint8_t xor_byte(uint8_t a, uint8_t b) { return (uint8_t)(a ^ b); }
uint8_t and_byte_const(uint8_t a) { return (uint8_t)(a & 0x5A); }
int16_t sub_short(int16_t a, int16_t b) { return (int16_t)(a - b); }
uint16_t or_short_const(uint16_t a) { return (uint16_t)(a | 0x8001); }
int16_t neg_short(int16_t a) { return (int16_t)-a; }
/* The complement of the promoted value has its upper bits set, and the cast drops them: 0x0F gives
   0xF0. */
uint8_t com_byte(uint8_t a) { return (uint8_t)~a; }
int32_t not_byte(int8_t a) { return !a; }
int32_t not_short(int16_t a) { return !a; }
/* The mask has one bit in each of the two low bytes and either is enough: 0x100 gives 1, 0x200
   gives 2. */
int32_t test_and(int32_t a) { return (a & 0x104) ? 1 : 2; }
int32_t test_and_reg(int32_t a, int32_t b) { return ((a ^ b) & 8) ? a : b; }
int64_t add_wide_reg(int64_t a, int64_t b, int64_t c) { return a + (b - c); }
/* For a = 5, b = 3 the terms are -6, -3 and 0, so the result is -9. */
int64_t wide_regs(int64_t a, int64_t b) { return -(a ^ b) + ~(a - b) - ((a | b) & (a + b)); }
