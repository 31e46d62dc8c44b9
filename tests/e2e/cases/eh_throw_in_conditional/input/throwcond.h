// A throw-expression as either branch of ?: takes the other branch's type.
int f(int n) { return n ? n : throw 1; }
inline int g(int n) { return n ? throw 2 : n + 1; }
inline long rethrow_first(int n) { return n > 2 ? throw : 7L; }
struct E { int code; };
inline E pass(int n, E e) { return n ? e : throw e; }
inline void both(int n) { n ? throw 1 : throw 2; }
inline int chain(int n) { return n == 1 ? 10 : n == 2 ? 20 : throw n; }
enum { short_size = sizeof(0 ? (short)1 : throw 1), double_size = sizeof(1 ? throw : 2.0) };
