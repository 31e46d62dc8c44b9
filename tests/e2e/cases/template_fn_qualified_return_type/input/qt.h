// A class template's qualifier in a function template's return type names
// a type; the declarator is the name before the parameter list.
template<class T> struct B { typedef T type; T v[2]; };
template<class T> typename B<T>::type first(B<T> &);
template<class T> typename B<T>::type *second(T);
template<class T> typename B<T *>::type &third(T);
extern B<short> bs;
enum { x = sizeof(first(bs)), y = sizeof(second('c')), z = sizeof(third(1.0)) };
