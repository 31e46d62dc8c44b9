/* Converted to D from objects.h by quillan */
module objects;
//C     struct Point { int x, y; Point() : x(0), y(0) {} Point(int a, int b) : x(a), y(b) {} };
struct Point
{
    int x;
    int y;
}
//C     struct Counter { int n; Counter() : n(0) {} ~Counter() { n = -1; } };
struct Counter
{
    int n;
}
//C     struct Shape {
//C         Point origin;
//C         int id;
//C         Shape() : origin(1, 2), id(0) {}
//C         Shape(const Shape &o) : origin(o.origin), id(o.id) {}
//C         virtual ~Shape() {}
//C         virtual int area() const { return 0; }
//C         Shape &operator=(const Shape &o) { origin = o.origin; id = o.id; return *this; }
//C     };
struct Shape
{
    extern (C) int  function()*__vptr;
    Point origin;
    int id;
}
//C     struct Square : Shape { int side; Square(int s) : side(s) {} ~Square() { side = 0; } int area() const { return side * side; } };
struct Square;
//C     struct Holder { Point pts[3]; Counter c; Square *sq; Holder() : sq(0) {} ~Holder() { if (sq) delete sq; } };
struct Holder
{
    Point [3]pts;
    Counter c;
    Square *sq;
}
//C     inline int total(Square s) { Square t = s; Point p; Point q = p; Counter k; if (t.side) return t.area() + q.x; return k.n; }
//C     inline int locals(Shape *sp) { Point a = Point(1, 2); static Point keep(5, 6); Point arr[2]; Shape s1, s2; s1 = s2; return a.x + keep.y + arr[1].x + sp->area(); }
