/*
 * Links namespaces through using directives, some of them mutual, and looks names up through them
 * with and without qualification.
 */
namespace B { }
namespace A { using namespace B; }
namespace B { using namespace A; }
using namespace A;
int u = qqqqqq;
int v = A::qqqqqq;
namespace X { int x; }
namespace Y { int x; }
namespace XY { using namespace X; using namespace Y; }
int w = XY::x;
namespace P { extern "C" int cv; }
namespace Q { extern "C" int cv; }
namespace PQ { using namespace P; using namespace Q; }
/* Both declarations of cv have C linkage and so name one variable, which the lookup through PQ
   finds. */
int c = PQ::cv;
int i;
using namespace i;
namespace Z = A
int j;
namespace i { int k; }
namespace 5;
namespace W int;
using namespace A
int k2;
using X::x int;
namespace A { namespace AA { int aa; } }
namespace B { int A::AA::aa = 1; }
struct C { int m; };
using C::m;
struct F { int k; };
struct G : C { using F::k; };
