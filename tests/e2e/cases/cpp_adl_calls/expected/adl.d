/* Converted to D from adl.h by quillan */
module adl;
// An unqualified call finds the function in the namespace of its
// argument's type; the choice shows as the size of its result.
//C     namespace N {
//C         struct X { int a; };
struct X
{
    int a;
}
//C         short f(X);
//C     }
//C     namespace M {
//C         struct Y { int b; };
struct Y
{
    int b;
}
//C         char f(Y);
//C         long long f(N::X, Y);
//C     }
//C     extern N::X x;
//C     extern M::Y y;
//C     enum { by_x = sizeof(f(x)), by_y = sizeof(f(y)), by_both = sizeof(f(x, y)) };
enum : uint 
{
    by_x = 2,
    by_y = 1,
    by_both = 8,
}
