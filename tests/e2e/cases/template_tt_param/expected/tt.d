/* Converted to D from tt.h by quillan */
module tt;
// A template template parameter names the template of the argument's
// class; the result's size shows what was bound.
//C     template<class T> struct A { T v; };
//C     template<class T> struct B { T v[3]; };
//C     extern A<int> ai;
//C     extern B<int> bi;
//C     extern A<double> ad;
//C     template<template<class> class C> C<char> h(C<int>);
//C     template<template<class> class C, class T> T g(C<T> &, C<T> &);
//C     enum { ha = sizeof(h(ai)), hb = sizeof(h(bi)), gd = sizeof(g(ad, ad)) };
struct _2_1A_0H
{
    int v;
}
struct _2_1A_0D
{
    char v;
}
struct _2_1B_0H
{
    int [3]v;
}
struct _2_1B_0D
{
    char [3]v;
}
enum : uint 
{
    ha = 1,
    hb = 3,
    gd = 8,
}
