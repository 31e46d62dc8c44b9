/* Converted to D from throwcond.h by quillan */
module throwcond;
// A throw-expression as either branch of ?: takes the other branch's type.
//C     int f(int n) { return n ? n : throw 1; }
//C     inline int g(int n) { return n ? throw 2 : n + 1; }
//C     inline long rethrow_first(int n) { return n > 2 ? throw : 7L; }
//C     struct E { int code; };
struct E
{
    int code;
}
//C     inline E pass(int n, E e) { return n ? e : throw e; }
//C     inline void both(int n) { n ? throw 1 : throw 2; }
//C     inline int chain(int n) { return n == 1 ? 10 : n == 2 ? 20 : throw n; }
//C     enum { short_size = sizeof(0 ? (short)1 : throw 1), double_size = sizeof(1 ? throw : 2.0) };
enum : uint 
{
    short_size = 2,
    double_size = 8,
}
