/* Casts to a base class by value, copying out only the base part. */
struct V { V() : x(0) {} bool operator==(const V& o) const { return x == o.x; } int x; };
struct P { char c; };
struct W : public P, public V {
    W() : y(0) {}
    /* The V copy selects V::operator==, so this call does not recurse. */
    bool operator==(const W& o) const { return static_cast<V>(*this) == o && y == o.y; }
    int y;
};
inline int f(const W& w) { return ((V)w).x + static_cast<const P>(w).c; }
enum { SIZE_SLICE = sizeof(static_cast<V>(*(W *)0)), SIZE_W = sizeof(W) };
