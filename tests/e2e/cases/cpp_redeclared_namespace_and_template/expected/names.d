/* Converted to D from names.h by quillan */
module names;
//C     template<class T> struct A { T t; };
//C     int A;
//C     A<int> a;
struct _2_1A_0H
{
    int t;
}
//C     namespace n { int z; }
//C     int n;
//C     int k = n::z;
//C     namespace m = n;
//C     int m;
//C     int j = m::z;
//C     namespace outer { namespace inner {
//C     int ::outer::inner;
//C     int i;
//C     } }
