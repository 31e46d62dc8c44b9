/* Declares templates with default, non-type and template parameters, along with member templates
   and a template friend. */
template<class T, class U = T*> class A;
template<class T, class U> class A { T a; U b; };
/* The parentheses keep the > from closing the parameter list. */
template<class T, typename T::type N, int M = (3 > 2), int *P = 0> struct V { };
template<template<class> class C = A> struct W;
template<class T> struct L { L *next; T v; };
template<class T> struct L;
struct Outer {
    template<class T> struct Inner { T t; };
    template<class T> friend class Pal;
    int o;
};
struct S { int s; };
