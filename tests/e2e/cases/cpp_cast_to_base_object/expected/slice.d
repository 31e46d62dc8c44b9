/* Converted to D from slice.h by quillan */
module slice;
//C     struct V { V() : x(0) {} bool operator==(const V& o) const { return x == o.x; } int x; };
struct V
{
    int x;
}
//C     struct P { char c; };
struct P
{
    char c;
}
//C     struct W : public P, public V {
//C         W() : y(0) {}
//C         bool operator==(const W& o) const { return static_cast<V>(*this) == o && y == o.y; }
//C         int y;
//C     };
struct W;
//C     inline int f(const W& w) { return ((V)w).x + static_cast<const P>(w).c; }
//C     enum { SIZE_SLICE = sizeof(static_cast<V>(*(W *)0)), SIZE_W = sizeof(W) };
enum : uint 
{
    SIZE_SLICE = 4,
    SIZE_W = 12,
}
