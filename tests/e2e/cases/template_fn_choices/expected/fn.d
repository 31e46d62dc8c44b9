/* Converted to D from fn.h by quillan */
module fn;
// Each call's choice of function template, and the arguments deduced for
// it, show in the D output as the size of the call's result.
//C     typedef char R1;
//C     typedef short R2;
//C     typedef int R4;
//C     typedef long long R8;
//C     extern int i;
//C     extern int *pi;
//C     extern const int ci;
//C     extern int a5[5];
//C     extern double d3[3];

// a value parameter bound from the dimension of an array reference
//C     template<int N> char (&dim(int (&)[N]))[N];
//C     enum { dim5 = sizeof(dim(a5)) };
enum : uint 
{
    dim5 = 5,
}

// T* against an array: T is the element type
//C     template<class T> T *elem(T *);
//C     enum { elem_double = sizeof(*elem(d3)) };
enum : uint 
{
    elem_double = 8,
}

// const T& against a const int matches exactly and beats a conversion
//C     template<class T> R4 cref(const T &);
//C     R1 cref(long);
//C     enum { cref_const = sizeof(cref(ci)) };
enum : uint 
{
    cref_const = 4,
}

// the more specialized template wins
//C     template<class T> R1 ord(T);
//C     template<class T> R2 ord(T *);
//C     enum { ord_value = sizeof(ord(i)), ord_pointer = sizeof(ord(pi)) };
enum : uint 
{
    ord_value = 1,
    ord_pointer,
}

// a function beats a template instance of the same rating
//C     R4 plain(int);
//C     template<class T> R2 plain(T);
//C     enum { plain_int = sizeof(plain(1)), plain_char = sizeof(plain('c')) };
enum : uint 
{
    plain_int = 4,
    plain_char = 2,
}

// explicit arguments: all of them, or the first with the rest deduced
//C     template<class T, class U> T ex(U);
//C     enum { ex_both = sizeof(ex<R8, int>(1)), ex_first = sizeof(ex<R2>(1.0)) };
enum : uint 
{
    ex_both = 8,
    ex_first = 2,
}

// the bound type gives the result's size
//C     template<class T> T id(T x) { return x; }
//C     enum { id_char = sizeof(id('c')), id_double = sizeof(id(1.0)), id_again = sizeof(id('d')) };
enum : uint 
{
    id_char = 1,
    id_double = 8,
    id_again = 1,
}

// members of a class template defined outside it, and a member template
//C     template<class T> struct A { T v; T get(); long add(T); template<class U> U conv(U); };
//C     template<class T> T A<T>::get() { return v; }
//C     A<char> ac;
struct _2_1A_0D
{
    char v;
}
//C     enum { get_char = sizeof(ac.get()), add_char = sizeof(ac.add('c')) };
enum : uint 
{
    get_char = 1,
    add_char = 4,
}
//C     template<class T> long A<T>::add(T x) { return x + v; }
//C     template<class T> template<class U> U A<T>::conv(U u) { return u + v; }
//C     A<double> ad;
struct _2_1A_0N
{
    double v;
}
//C     enum { get_double = sizeof(ad.get()), conv_short = sizeof(ad.conv((R2)1)) };
enum : uint 
{
    get_double = 8,
    conv_short = 2,
}

// a class derived from an instance deduces through its base, and a
// function that takes the derived class exactly wins
//C     template<class T> struct B { T b; };
//C     struct D : B<short> { int d; };
struct _2_1B_0F
{
    short b;
}
struct D;
//C     struct E : D { };
struct E;
//C     extern D dd;
//C     extern E ee;
//C     extern B<char> bc;
//C     template<class T> T base(B<T> &);
//C     template<class T> R1 over(B<T> &);
//C     R2 over(D &);
//C     enum { base_exact = sizeof(base(bc)), base_derived = sizeof(base(dd)), base_two = sizeof(base(ee)) };
enum : uint 
{
    base_exact = 1,
    base_derived,
    base_two = 2,
}
//C     enum { over_plain = sizeof(over(dd)), over_template = sizeof(over(bc)) };
enum : uint 
{
    over_plain = 2,
    over_template = 1,
}

// an explicit instantiation of a class completes the instance
//C     template struct B<int>;
struct _2_1B_0H
{
    int b;
}
