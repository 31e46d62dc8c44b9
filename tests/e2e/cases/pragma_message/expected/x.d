/* Converted to D from x.h by quillan */
module x;
//C     #pragma message("converting x")
//C     #pragma message "two " "parts"
//C     #pragma warning(disable: 4)
//C     #define A 1
const A = 1;
