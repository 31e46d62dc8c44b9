/* Variables reuse the names of a template, namespaces and an alias. */
template<class T> struct A { T t; };
int A;
A<int> a;
namespace n { int z; }
int n;
int k = n::z;
namespace m = n;
int m;
int j = m::z;
namespace outer { namespace inner {
int ::outer::inner;
int i;
} }
