/* Declarations inside namespaces */
namespace geo {
struct point { int x; int y; };
enum shape { circle, square = 4 };
extern "C" {
/* C linkage does not move these names out of geo; outside it they still need qualification or a
   using declaration or directive. */
typedef int coord;
int area(coord w, coord h);
extern int scale;
}
namespace detail {
enum { depth = 3 };
extern "C" typedef long wide;
}
}
namespace g = geo;
extern "C" {
const int POINT_SIZE = sizeof(geo::point);
const int SQUARE = g::square;
const int DEPTH = geo::detail::depth;
}
using namespace geo;
extern "C" coord perimeter(coord w);
using geo::detail::wide;
extern "C" wide widen(coord c);
namespace {
enum { secret = 7 };
}
/* Without braces, extern "C" also acts as extern, so SECRET has external linkage; its value is 7 *
   4 = 28. */
extern "C" const int SECRET = (int)secret * (int)square;
int cpp_only(int);
namespace geo { extern "C" const int INSIDE = (int)circle + (int)detail::depth; }
