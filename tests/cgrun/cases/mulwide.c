/* long long *=, inline from the Pentium Pro on and a run-time helper
   call below it. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef short int16_t;
typedef unsigned short uint16_t;
typedef signed char int8_t;
typedef unsigned char uint8_t;
typedef long long int64_t;
typedef unsigned long long uint64_t;

int64_t g_s64;
uint64_t g_u64;

int64_t mul_s64(int64_t a, int64_t b) { int64_t x; x = a; x *= b; return x; }
int64_t gmul_s64(int64_t a, int64_t b) { g_s64 = a; return g_s64 *= b; }
int64_t cmul_s64(int64_t a) { g_s64 = a; g_s64 *= 10; return g_s64; }
uint64_t mul_u64(uint64_t a, uint64_t b) { uint64_t x; x = a; x *= b; return x; }
uint64_t gmul_u64(uint64_t a, uint64_t b) { g_u64 = a; return g_u64 *= b; }
uint64_t cmul_u64(uint64_t a) { g_u64 = a; g_u64 *= 10; return g_u64; }
