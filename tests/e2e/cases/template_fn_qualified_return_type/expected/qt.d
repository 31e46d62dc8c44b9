/* Converted to D from qt.h by quillan */
module qt;
// A class template's qualifier in a function template's return type names
// a type; the declarator is the name before the parameter list.
//C     template<class T> struct B { typedef T type; T v[2]; };
//C     template<class T> typename B<T>::type first(B<T> &);
//C     template<class T> typename B<T>::type *second(T);
//C     template<class T> typename B<T *>::type &third(T);
//C     extern B<short> bs;
//C     enum { x = sizeof(first(bs)), y = sizeof(second('c')), z = sizeof(third(1.0)) };
struct _2_1B_0F
{
    alias short  type;
    short [2]v;
}
struct _2_1B_0D
{
    alias char  type;
    char [2]v;
}
struct _2_1B_0PAN
{
    alias double * type;
    double *[2]v;
}
enum : uint 
{
    x = 2,
    y = 4,
    z = 4,
}
