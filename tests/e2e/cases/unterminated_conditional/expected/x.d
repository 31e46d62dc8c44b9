/* Converted to D from x.h by quillan */
module x;
//C     #if 1
//C     #define A 1
const A = 1;
