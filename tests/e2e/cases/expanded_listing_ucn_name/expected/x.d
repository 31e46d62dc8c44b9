/* Converted to D from x.h by quillan */
module x;
//C     #ifdef \u00e9A
//C     #define A 1
//C     #endif
