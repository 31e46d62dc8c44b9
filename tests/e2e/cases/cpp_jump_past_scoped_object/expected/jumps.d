/* Converted to D from jumps.h by quillan */
module jumps;
//C     struct R { R(int a) : x(a) {} int x; };
struct R
{
    int x;
}
//C     inline int f(int k, int *p) {
//C         R r(k);
//C         while (p && *p)
//C             p++;
//C         switch (k) {
//C         case 0: r.x++; break;
//C         case 1: r.x--; break;
//C         }
//C         return r.x;
//C     }
