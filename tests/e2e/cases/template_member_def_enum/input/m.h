/* Declares a class template with a member definition outside it, then instantiates it for int and
   char. */
template<class T> struct A { T v; int f(int); };
template<class T> int A<T>::g(enum x *p) { return 0; }
A<int> a;
A<char> b;
int x;
