// A member of the result of a call found through its argument's
// namespace: the enum shows the sizes of two members, and an inline body
// reads them.
namespace N {
    struct X { int a; };
    struct R { char c; short s; };
    R f(X);
}
extern N::X x;
enum { size_c = sizeof(f(x).c), size_s = sizeof(f(x).s) };
inline int first(N::X v) { return f(v).c + f(v).s; }
