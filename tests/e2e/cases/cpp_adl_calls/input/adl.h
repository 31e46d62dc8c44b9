// An unqualified call finds the function in the namespace of its
// argument's type; the choice shows as the size of its result.
namespace N {
    struct X { int a; };
    short f(X);
}
namespace M {
    struct Y { int b; };
    char f(Y);
    long long f(N::X, Y);
}
extern N::X x;
extern M::Y y;
enum { by_x = sizeof(f(x)), by_y = sizeof(f(y)), by_both = sizeof(f(x, y)) };
