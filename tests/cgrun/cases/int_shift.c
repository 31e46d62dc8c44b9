/* Shifts of one- and two-word values by constants and by variable counts,
   signed and unsigned. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef long long int64_t;
typedef unsigned long long uint64_t;

int32_t shl_3(int32_t a) { return a << 3; }
uint32_t shr_1(uint32_t a) { return a >> 1; }
int32_t sar_1(int32_t a) { return a >> 1; }
uint32_t shr_31(uint32_t a) { return a >> 31; }
int32_t sar_17(int32_t a) { return a >> 17; }
/* The mask keeps the count in 0 to 31, as C leaves larger counts undefined; n = 33 shifts by 1. */
int32_t shl_var(int32_t a, int32_t n) { return a << (n & 31); }
int32_t sar_var(int32_t a, int32_t n) { return a >> (n & 31); }
uint32_t shr_var(uint32_t a, int32_t n) { return a >> (n & 31); }
/* The cast makes the last shift fill with zeros, while b >> 2 keeps the sign of b: a = -1
   contributes 0x01FFFFFF there. */
int32_t shift_mix(int32_t a, int32_t b) { return (a << 4) ^ (b >> 2) ^ ((uint32_t)a >> 7); }
int64_t shl_w1(int64_t a) { return a << 1; }
int64_t shl_w3(int64_t a) { return a << 3; }
int64_t sar_w4(int64_t a) { return a >> 4; }
uint64_t shr_w2(uint64_t a) { return a >> 2; }
int64_t shl_w20(int64_t a) { return a << 20; }
int64_t sar_w20(int64_t a) { return a >> 20; }
uint64_t shr_w20(uint64_t a) { return a >> 20; }
/* The low word becomes the high word and the low word becomes zero: 5 gives 0x500000000. */
int64_t shl_w32(int64_t a) { return a << 32; }
/* Leaves the old high word, sign-extended; shr_w32 zero-extends it instead. */
int64_t sar_w32(int64_t a) { return a >> 32; }
uint64_t shr_w32(uint64_t a) { return a >> 32; }
int64_t shl_w40(int64_t a) { return a << 40; }
int64_t sar_w40(int64_t a) { return a >> 40; }
/* Leaves just the top bit, so the result is 0 or 1. */
uint64_t shr_w63(uint64_t a) { return a >> 63; }
/* Counts from 32 to 63 move the low word entirely into the high one, smaller counts split it. */
int64_t shl_wvar(int64_t a, int32_t n) { return a << (n & 63); }
int64_t sar_wvar(int64_t a, int32_t n) { return a >> (n & 63); }
uint64_t shr_wvar(uint64_t a, int32_t n) { return a >> (n & 63); }
uint32_t _inline_rol(uint32_t v, int32_t n);
uint32_t _inline_ror(uint32_t v, int32_t n);
uint32_t rol_5(uint32_t a) { return _inline_rol(a, 5); }
uint32_t ror_1(uint32_t a) { return _inline_ror(a, 1); }
uint32_t rol_var(uint32_t a, int32_t n) { return _inline_rol(a, n & 31); }
uint32_t ror_var(uint32_t a, int32_t n) { return _inline_ror(a, n & 31); }
typedef signed char int8_t;
typedef unsigned char uint8_t;
typedef short int16_t;
typedef unsigned short uint16_t;
uint8_t shr_byte(uint8_t a) { return (uint8_t)(a >> 3); }
/* The shift is done in int and the cast drops the upper bits: 65 << 2 is 260, which becomes 4. */
int8_t shl_byte(int8_t a) { return (int8_t)(a << 2); }
/* The operand is sign-extended to int first, so -32768 shifted by 15 gives -1. */
int16_t sar_short(int16_t a, int32_t n) { return (int16_t)(a >> (n & 15)); }
/* The old high byte is lost: 0x1234 gives 0x3400. */
uint16_t shl_short(uint16_t a) { return (uint16_t)(a << 8); }
