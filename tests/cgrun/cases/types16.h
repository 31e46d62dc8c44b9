/* The fixed-width integer types of the 16-bit case files, for the 16-bit
   model (an int of one 16-bit word, a long of two) and for the host that
   builds the same texts. Included once in each case file: no guard, as the
   run tests include every case file in a namespace of its own. */
#if __INTSIZE == 2
typedef long int32_t;
typedef unsigned long uint32_t;
#else
typedef int int32_t;
typedef unsigned int uint32_t;
#endif
typedef short int16_t;
typedef unsigned short uint16_t;
typedef signed char int8_t;
