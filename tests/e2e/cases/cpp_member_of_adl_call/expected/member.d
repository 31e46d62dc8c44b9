/* Converted to D from member.h by quillan */
module member;
// A member of the result of a call found through its argument's
// namespace: the enum shows the sizes of two members, and an inline body
// reads them.
//C     namespace N {
//C         struct X { int a; };
struct X
{
    int a;
}
//C         struct R { char c; short s; };
struct R
{
    char c;
    short s;
}
//C         R f(X);
//C     }
//C     extern N::X x;
//C     enum { size_c = sizeof(f(x).c), size_s = sizeof(f(x).s) };
enum : uint 
{
    size_c = 1,
    size_s,
}
//C     inline int first(N::X v) { return f(v).c + f(v).s; }
