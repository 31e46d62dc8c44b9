/* Converted to D from noeh.h by quillan */
module noeh;
//C     inline void rethrow(int n) { if (n) throw; n = 2; }
//C     struct After { int x; };
struct After
{
    int x;
}
