/* Converted to D from x.h by quillan */
module x;
//C     int a[sizeof(short) * 3];
extern (C):
int [6]a;
//C     int c[sizeof(int[2][3]) / sizeof(int)];
int [6]c;
//C     int d[sizeof "abc" + (int)2.0];
int [6]d;
//C     int e[sizeof(char *) + -(short)65535];
int [5]e;
//C     int f[(char)127 * 2 - 250];
int [4]f;
//C     double *p;
double *p;
//C     int q[sizeof(*p) + sizeof p];
int [12]q;
//C     int r[sizeof(int (*)[3]) + sizeof(int [3]) + sizeof(const char)];
int [17]r;
