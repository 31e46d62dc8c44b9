/* Converted to D from x.h by quillan */
module x;
//C     x = 1 @ 2;
extern (C):
int x;
