/* Sizes arrays with constant expressions built from sizeof, casts and arithmetic. */
int a[sizeof(short) * 3];
int c[sizeof(int[2][3]) / sizeof(int)];
int d[sizeof "abc" + (int)2.0];
int e[sizeof(char *) + -(short)65535];
/* The product is computed as int, so the bound is 254 - 250 = 4. */
int f[(char)127 * 2 - 250];
double *p;
int q[sizeof(*p) + sizeof p];
int r[sizeof(int (*)[3]) + sizeof(int [3]) + sizeof(const char)];
