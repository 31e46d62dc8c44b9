/* keep */
#define A 1
/* c */ #define B 2
