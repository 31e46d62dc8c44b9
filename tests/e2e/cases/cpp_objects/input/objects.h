/* Covers construction, copying, assignment and destruction of objects held as members, array
   elements, arguments and locals. */
struct Point { int x, y; Point() : x(0), y(0) {} Point(int a, int b) : x(a), y(b) {} };
struct Counter { int n; Counter() : n(0) {} ~Counter() { n = -1; } };
struct Shape {
    Point origin;
    int id;
    Shape() : origin(1, 2), id(0) {}
    Shape(const Shape &o) : origin(o.origin), id(o.id) {}
    virtual ~Shape() {}
    virtual int area() const { return 0; }
    Shape &operator=(const Shape &o) { origin = o.origin; id = o.id; return *this; }
};
struct Square : Shape { int side; Square(int s) : side(s) {} ~Square() { side = 0; } int area() const { return side * side; } };
struct Holder { Point pts[3]; Counter c; Square *sq; Holder() : sq(0) {} ~Holder() { if (sq) delete sq; } };
/* A side of 3 gives 9 + 0; a side of 0 returns k.n, which is 0. */
inline int total(Square s) { Square t = s; Point p; Point q = p; Counter k; if (t.side) return t.area() + q.x; return k.n; }
/* keep is built on the first call only; the sum is 1 + 6 + 0 + sp->area(). */
inline int locals(Shape *sp) { Point a = Point(1, 2); static Point keep(5, 6); Point arr[2]; Shape s1, s2; s1 = s2; return a.x + keep.y + arr[1].x + sp->area(); }
