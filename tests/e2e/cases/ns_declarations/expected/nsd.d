/* Converted to D from nsd.h by quillan */
module nsd;
/* Declarations inside namespaces */
//C     namespace geo {
//C     struct point { int x; int y; };
struct point
{
    int x;
    int y;
}
//C     enum shape { circle, square = 4 };
enum shape
{
    circle,
    square = 4,
}
//C     extern "C" {
//C     typedef int coord;
extern (C):
alias int coord;
//C     int area(coord w, coord h);
int  area(coord w, coord h);
//C     extern int scale;
extern int scale;
//C     }
//C     namespace detail {
//C     enum { depth = 3 };
enum
{
    depth = 3,
}
//C     extern "C" typedef long wide;
alias int wide;
//C     }
//C     }
//C     namespace g = geo;
//C     extern "C" {
//C     const int POINT_SIZE = sizeof(geo::point);
const int POINT_SIZE = 8;
//C     const int SQUARE = g::square;
const int SQUARE = 4;
//C     const int DEPTH = geo::detail::depth;
const int DEPTH = 3;
//C     }
//C     using namespace geo;
//C     extern "C" coord perimeter(coord w);
coord  perimeter(coord w);
//C     using geo::detail::wide;
//C     extern "C" wide widen(coord c);
wide  widen(coord c);
//C     namespace {
//C     enum { secret = 7 };
enum
{
    secret = 7,
}
//C     }
//C     extern "C" const int SECRET = (int)secret * (int)square;
const int SECRET = 28;
//C     int cpp_only(int);
//C     namespace geo { extern "C" const int INSIDE = (int)circle + (int)detail::depth; }
const int INSIDE = 3;
