/* Converted to D from ttd.h by quillan */
module ttd;
// A template named through a template template parameter takes the
// defaults of that parameter's own list, which may use its earlier names.
//C     template<class A, class B> struct P { A a; B b; };
//C     template<template<class, class = short> class C> struct X { C<char> m; };
//C     template<template<class U, class V = U *> class D> struct Y { D<double> m; };
//C     enum { x = sizeof(X<P>), y = sizeof(Y<P>) };
struct _2_1P_0DF
{
    char a;
    short b;
}
struct _2_1X_0VP_0_0
{
    _2_1P_0DF m;
}
struct _2_1P_0NPAN
{
    double a;
    double *b;
}
struct _2_1Y_0VP_0_0
{
    _2_1P_0NPAN m;
}
enum : uint 
{
    x = 4,
    y = 16,
}
