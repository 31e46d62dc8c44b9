/* Converted to D from main.h by quillan */
module main;
//C     #include <s.h>
//C     #define S 1
const S = 1;
