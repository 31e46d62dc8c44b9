/* Assignments of each width to locals, globals and chains of them. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef short int16_t;
typedef unsigned short uint16_t;
typedef signed char int8_t;
typedef unsigned char uint8_t;
typedef long long int64_t;
typedef unsigned long long uint64_t;

int32_t g32;
int16_t g16;
int8_t g8;
uint8_t gu8;
int64_t g64;
/* Receives the address of g32 in address_store just before g32 is written by name, so from then on
   the object can also be reached through a pointer. */
int32_t *gp;

int32_t local32(int32_t a) { int32_t x; x = a; return x; }
int16_t local16(int16_t a) { int16_t x; x = a; return x; }
int8_t local8(int8_t a) { int8_t x; x = a; return x; }
int64_t local64(int64_t a) { int64_t x; x = a; return x; }
int32_t swap_locals(int32_t a, int32_t b) { int32_t x, y, t; x = a; y = b; t = x; x = y; y = t; return x; }
int32_t const_local(int32_t a) { int32_t x; x = 7; return x; }
int32_t global32(int32_t a) { g32 = a; return g32; }
int16_t global16(int16_t a) { g16 = a; return g16; }
int8_t global8(int8_t a) { g8 = a; return g8; }
uint8_t global_u8(uint8_t a) { gu8 = a; return gu8; }
int64_t global64(int64_t a) { g64 = a; return g64; }
int64_t const64(int32_t a) { g64 = 0x123456789ll; return g64; }
/* Stores a first so that the zero has to replace a value that may be non-zero in either half; the
   result is 0 for every a. */
int64_t const64_zero(int32_t a) { g64 = a; g64 = 0; return g64; }
/* The constant is unsigned and does not fit int64_t; the stored bits read back as -2. */
int64_t const64_negative(int32_t a) { g64 = 0xFFFFFFFFFFFFFFFEull; return g64; }
int32_t const_global(int32_t a) { g32 = a; g32 = 0xFFFFFFFF; return g32; }
int16_t const16(int32_t a) { g16 = 3; return g16; }
/* 0xFE is 254, beyond the range of a signed byte, so the result is -2. */
int8_t const8(int32_t a) { g8 = 0xFE; return g8; }
int32_t through_ptr32(int32_t a) { int32_t x; int32_t *p = &x; *p = a; return x; }
int16_t through_ptr16(int16_t a) { int16_t x; int16_t *p = &x; *p = a; return x; }
int8_t through_ptr8(int8_t a) { int8_t x; int8_t *p = &x; *p = a; return x; }
int64_t through_ptr64(int64_t a) { int64_t x; int64_t *p = &x; *p = a; return x; }
/* p aliases x, so the 77 must replace the a stored just before; a copy of x kept in a register
   across that store would wrongly return a. */
int32_t const_through_ptr(int32_t a) { int32_t x; int32_t *p = &x; x = a; *p = 77; return x; }
/* The halves differ, 0x7FFFFFFF above and 1 below, so a swapped or lost half changes the result. */
int64_t const64_through_ptr(int32_t a) { int64_t *p = &g64; *p = 0x7FFFFFFF00000001ll; return g64; }
int32_t chain(int32_t a) { int32_t x, y; x = y = a; return y; }
int32_t value_of_assign(int32_t a) { int32_t x; return x = a; }
int64_t chain64(int64_t a) { int64_t x; return g64 = x = a; }
int32_t address_store(int32_t a) { gp = &g32; g32 = a; return g32; }
