/* Converted to D from t.h by quillan */
module t;
//C     template<class T, class U = T*> class A;
//C     template<class T, class U> class A { T a; U b; };
//C     template<class T, typename T::type N, int M = (3 > 2), int *P = 0> struct V { };
//C     template<template<class> class C = A> struct W;
//C     template<class T> struct Holder { T held; };
//C     struct S { int s; };
struct S
{
    int s;
}
