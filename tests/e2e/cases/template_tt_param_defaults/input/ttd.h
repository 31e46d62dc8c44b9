// A template named through a template template parameter takes the
// defaults of that parameter's own list, which may use its earlier names.
template<class A, class B> struct P { A a; B b; };
template<template<class, class = short> class C> struct X { C<char> m; };
template<template<class U, class V = U *> class D> struct Y { D<double> m; };
enum { x = sizeof(X<P>), y = sizeof(Y<P>) };
