/* Converted to D from x.h by quillan */
module x;
//C     #define A 1
const A = 1;
//C     #error stop here
