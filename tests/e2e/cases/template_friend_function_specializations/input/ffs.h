// A class befriends specializations of a function template named with
// explicit arguments, deduced ("<>") or given; other instances of the
// template are no friends.
class C;
template<class T> int f(T);
class C {
    enum { k = 5 };
    friend int f<>(int);
    friend int f<char>(char);
    int x;
};
template<class T> int f(T) { return C::k; }
enum { a = sizeof(f(1)), b = sizeof(f('c')), c = sizeof(f(1.0)) };
