// A template template parameter names the template of the argument's
// class; the result's size shows what was bound.
template<class T> struct A { T v; };
template<class T> struct B { T v[3]; };
extern A<int> ai;
extern B<int> bi;
extern A<double> ad;
template<template<class> class C> C<char> h(C<int>);
template<template<class> class C, class T> T g(C<T> &, C<T> &);
enum { ha = sizeof(h(ai)), hb = sizeof(h(bi)), gd = sizeof(g(ad, ad)) };
