/* Converted to D from x.h by quillan */
module x;
//C     #define CAT(a,b) a##b
//C     #define ID(x) x
//C     #define FIRST(x, ...) x
//C     #define TWICE(x) ID(ID(x))
//C     #if CAT(1,0)
//C     #define A 1
const A = 1;
//C     #endif
//C     #if FIRST(0, 1, 2)
//C     #define B 2
//C     #else
//C     #define C 3
const C = 3;
//C     #endif
//C     #if TWICE(7)
//C     #define D 4
const D = 4;
//C     #endif
//C     #ifdef CAT
//C     #define E 5
const E = 5;
//C     #endif
//C     #ifndef CAT
//C     #define F 6
//C     #endif
