/* Instantiates templates that hold a nested struct or derive from a plain base. */
template<class T> struct Box { struct Item { T x; }; Item item; typedef T value_type; };
struct Base { int b; };
template<class T> struct Derived : Base { typedef T value_type; value_type v; };
extern "C" {
struct Pair { Box<int> i; Box<char> c; };
/* The argument is concrete, so no typename is needed; d is a short. */
Derived<short>::value_type d;
Box<long>::value_type l;
}
