/* Converted to D from x.h by quillan */
module x;
//C     #define A 1 
/* open
still */
const A = 1;
/* c */
//C      #define B 2
const B = 2;
  
// line comment
//C     #define C 3 // trailing
const C = 3;
