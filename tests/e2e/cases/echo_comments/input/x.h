#define A 1 /* open
still */
/* c */ #define B 2
  
// line comment
#define C 3 // trailing
