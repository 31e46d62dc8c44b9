/* Converted to D from spec.h by quillan */
module spec;
//C     template<int N> class Array;
//C     template<class T> struct Array<T*, 2> { int a; };
//C     template<class T> struct Array<T*2> { int b; };
//C     struct After { int c; };
struct After
{
    int c;
}
