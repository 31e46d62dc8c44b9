/* Converted to D from mt.h by quillan */
module mt;
// A member template defined outside its class under other parameter
// names than the class's: the definition's names are bound for the
// instance, the class's and the member's own.
//C     template<class T> struct A { template<class W> T g(W); T t; };
//C     template<class U> template<class V> U A<U>::g(V v) { U x = 0; V y = v; return x + sizeof(y); }
//C     extern A<double> ad;
//C     enum { s = sizeof(ad.g('c')) };
struct _2_1A_0N
{
    double t;
}
enum : uint 
{
    s = 8,
}
