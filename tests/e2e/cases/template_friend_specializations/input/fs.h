// Friend declarations of a class that name specializations of a class
// template are reported and still give friendship: to every instance of
// the pattern and to the instance of the explicit arguments, whether it
// was made before the declaration or after.
class C;
template<class T> struct A { T t; int g(); };
enum { early = sizeof(A<int*>) + sizeof(A<char>) };
class C {
    enum { k = 5 };
    template<class T> friend class A<T*>;
    template<> friend class A<short>;
    int x;
};
template<class T> int A<T>::g() { return C::k; }
enum { late = sizeof(A<short>) + sizeof(A<long>) + sizeof(A<char**>) };
