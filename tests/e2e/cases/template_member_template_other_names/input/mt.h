// A member template defined outside its class under other parameter
// names than the class's: the definition's names are bound for the
// instance, the class's and the member's own.
template<class T> struct A { template<class W> T g(W); T t; };
template<class U> template<class V> U A<U>::g(V v) { U x = 0; V y = v; return x + sizeof(y); }
extern A<double> ad;
enum { s = sizeof(ad.g('c')) };
