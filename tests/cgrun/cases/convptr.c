/* Pointers narrowed to and widened from integer widths, and integers
   through a pointer back to 32 bits. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef short int16_t;
typedef unsigned char uint8_t;
typedef long long int64_t;
typedef unsigned long long uint64_t;

int16_t ptr_to_s16(int32_t *p) { return (int16_t)p; }
uint8_t ptr_to_u8(int32_t *p) { return (uint8_t)p; }
int64_t ptr_to_s64(int32_t *p) { return (int64_t)p; }
uint64_t ptr_to_u64(int32_t *p) { return (uint64_t)p; }
uint32_t s16_through_ptr(int16_t a) { return (uint32_t)(int32_t *)a; }
uint32_t u8_through_ptr(uint8_t a) { return (uint32_t)(int32_t *)a; }
uint32_t s64_through_ptr(int64_t a) { return (uint32_t)(int32_t *)a; }
