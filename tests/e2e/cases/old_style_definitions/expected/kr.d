/* Converted to D from kr.h by quillan */
module kr;
//C     int h(a, b) int a; int b; { return a + b; }
//C     static float g(x, y) float x; char y; { return x; }
extern (C):
int  h(int a, int b);
float  g(double x, int y);
