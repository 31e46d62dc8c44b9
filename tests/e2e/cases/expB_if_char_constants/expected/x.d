/* Converted to D from x.h by quillan */
module x;
//C     #if 'A' == 65 && '\n' == 10 && 'a' - 'A' == 32
//C     #define CHARS 1
const CHARS = 1;
//C     #endif
//C     #if defined(CHARS) && defined CHARS && !defined(MISSING)
//C     #define DEF 2
const DEF = 2;
//C     #endif
//C     #if MISSING_NAME == 0 && !MISSING_NAME
//C     #define ZERO 3
const ZERO = 3;
//C     #endif
//C     #if 'B' == 65
//C     #define WRONG 4
//C     #endif
//C     #if true || false
//C     #define TRUE_IS_A_NAME 5
//C     #endif
