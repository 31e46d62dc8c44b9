/* Calling conventions of the 16-bit small model: C order with the caller
   popping, Pascal order with the callee popping, and a far function
   returning with RETF, with one- and two-word parameters mixed. */
#if __INTSIZE == 2
typedef long int32_t;
#define PASCAL __pascal
#define FAR __far
#else
typedef int int32_t;
#define PASCAL
#define FAR
#endif
typedef short int16_t;

int16_t c_order(int16_t a, int32_t b, int16_t c) { return (int16_t)(a - (b >> 16)) * 3 + c; }
int16_t PASCAL pascal_order(int16_t a, int16_t b, int16_t c) { return (a - b) * 3 + c; }
int32_t PASCAL pascal_wide(int32_t a, int16_t b) { return a - b; }
int16_t FAR far_call(int16_t a, int16_t b) { return a - b * 2; }
