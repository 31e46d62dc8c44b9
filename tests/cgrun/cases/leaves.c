/* Parameters and constants returned as they are. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef short int16_t;
typedef unsigned short uint16_t;
typedef signed char int8_t;
typedef unsigned char uint8_t;
typedef long long int64_t;
typedef unsigned long long uint64_t;

int32_t first(int32_t a, int32_t b) { return a; }
int32_t second(int32_t a, int32_t b) { return b; }
int32_t third(int32_t a, int32_t b, int32_t c) { return c; }
int32_t big_constant(int32_t a) { return 1234567; }
int32_t zero_constant(int32_t a) { return 0; }
/* The constant is unsigned; as int32_t its bits read as -1. */
int32_t all_ones(int32_t a) { return 0xFFFFFFFF; }
int8_t byte_param(int32_t a, int8_t b) { return b; }
uint8_t ubyte_param(uint8_t b) { return b; }
int16_t short_param(int32_t a, int16_t b) { return b; }
uint16_t ushort_param(uint16_t b) { return b; }
int64_t wide_param(int32_t a, int64_t b) { return b; }
/* The two words differ, 0x12345678 high and 0x9ABCDEF0 low, so exchanged halves would show. */
uint64_t wide_constant(int32_t a) { return 0x123456789ABCDEF0ull; }
/* With __stdcall the callee removes the arguments from the stack. */
int32_t __stdcall callee_pops(int32_t a, int32_t b) { return b; }
/* __pascal pushes arguments left to right, so a lies farther from the return address than b. */
int32_t __pascal pascal_order(int32_t a, int32_t b) { return a; }
