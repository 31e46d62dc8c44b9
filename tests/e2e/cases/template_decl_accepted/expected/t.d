/* Converted to D from t.h by quillan */
module t;
//C     template<class T, class U = T*> class A;
//C     template<class T, class U> class A { T a; U b; };
//C     template<class T, typename T::type N, int M = (3 > 2), int *P = 0> struct V { };
//C     template<template<class> class C = A> struct W;
//C     template<class T> struct L { L *next; T v; };
//C     template<class T> struct L;
//C     struct Outer {
//C         template<class T> struct Inner { T t; };
//C         template<class T> friend class Pal;
//C         int o;
//C     };
struct Outer
{
    int o;
}
//C     struct S { int s; };
struct S
{
    int s;
}
