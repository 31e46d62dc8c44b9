template<class T, class U = T*> class A;
template<class T, class U> class A { T a; U b; };
template<class T, typename T::type N, int M = (3 > 2), int *P = 0> struct V { };
template<template<class> class C = A> struct W;
template<class T> struct Holder { T held; };
struct S { int s; };
