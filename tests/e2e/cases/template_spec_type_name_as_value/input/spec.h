/* Declares a template with an int parameter, followed by specializations with pointer-like
   arguments. */
template<int N> class Array;
template<class T> struct Array<T*, 2> { int a; };
template<class T> struct Array<T*2> { int b; };
struct After { int c; };
