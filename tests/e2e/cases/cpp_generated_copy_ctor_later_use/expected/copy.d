/* Converted to D from copy.h by quillan */
module copy;
//C     struct C { C() : r(0) {} C(const C& o) : r(o.r) {} int r; };
struct C
{
    int r;
}
//C     struct V {
//C         V() {}
//C         V(int) {}
//C         V get() const { return V(1); }
//C         C a; C b; C c;
//C     };
struct V
{
    C a;
    C b;
    C c;
}
//C     struct W : public V {
//C         W() {}
//C         W get() const { return W(); }
//C         int y;
//C     };
struct W;
//C     enum { SIZE_V = sizeof(V), SIZE_W = sizeof(W) };
enum : uint 
{
    SIZE_V = 12,
    SIZE_W = 16,
}
