/* V and W declare no copy constructor; the generated one copies each C through C's own. */
struct C { C() : r(0) {} C(const C& o) : r(o.r) {} int r; };
struct V {
    V() {}
    V(int) {}
    V get() const { return V(1); }
    C a; C b; C c;
};
struct W : public V {
    W() {}
    W get() const { return W(); }
    int y;
};
enum { SIZE_V = sizeof(V), SIZE_W = sizeof(W) };
