/* A register cleared to zero and then loaded with a byte no longer holds
   the constant zero. */
typedef int int32_t;
typedef unsigned char uint8_t;
typedef signed char int8_t;
typedef unsigned short uint16_t;

int32_t zb_eq(uint8_t a) { return a == 0; }
int32_t zb_ne(uint8_t a) { return a != 0; }
int32_t zb_sum(uint8_t a, uint8_t b) { return a + b == 0; }
int32_t zw_eq(uint16_t a) { return a == 0; }
int32_t zb_mix(uint8_t a, int32_t b) { return (a == 0) + (b == 0) * 2; }
int32_t zs_eq(uint8_t a) { return (int32_t)(short)a == 0; }
