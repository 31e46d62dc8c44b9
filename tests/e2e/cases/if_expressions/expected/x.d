/* Converted to D from x.h by quillan */
module x;
//C     #define X 4
const X = 4;
//C     #if (1 + 2) * 3 == 9 && defined(X) && X > 3
//C     #define OK 1
const OK = 1;
//C     #endif
//C     #if UNKNOWN || 0
//C     #define BAD 1
//C     #endif
//C     #if 1 ? 0 : 1
//C     #define BAD2 1
//C     #elif -1 < 0u
//C     #define BAD3 1
//C     #else
//C     #define NEG 1
const NEG = 1;
//C     #endif
