// Each call's choice of function template, and the arguments deduced for
// it, show in the D output as the size of the call's result.
typedef char R1;
typedef short R2;
typedef int R4;
typedef long long R8;
extern int i;
extern int *pi;
extern const int ci;
extern int a5[5];
extern double d3[3];

// a value parameter bound from the dimension of an array reference
template<int N> char (&dim(int (&)[N]))[N];
enum { dim5 = sizeof(dim(a5)) };

// T* against an array: T is the element type
template<class T> T *elem(T *);
enum { elem_double = sizeof(*elem(d3)) };

// const T& against a const int matches exactly and beats a conversion
template<class T> R4 cref(const T &);
R1 cref(long);
enum { cref_const = sizeof(cref(ci)) };

// the more specialized template wins
template<class T> R1 ord(T);
template<class T> R2 ord(T *);
enum { ord_value = sizeof(ord(i)), ord_pointer = sizeof(ord(pi)) };

// a function beats a template instance of the same rating
R4 plain(int);
template<class T> R2 plain(T);
enum { plain_int = sizeof(plain(1)), plain_char = sizeof(plain('c')) };

// explicit arguments: all of them, or the first with the rest deduced
template<class T, class U> T ex(U);
enum { ex_both = sizeof(ex<R8, int>(1)), ex_first = sizeof(ex<R2>(1.0)) };

// the bound type gives the result's size
template<class T> T id(T x) { return x; }
enum { id_char = sizeof(id('c')), id_double = sizeof(id(1.0)), id_again = sizeof(id('d')) };

// members of a class template defined outside it, and a member template
template<class T> struct A { T v; T get(); long add(T); template<class U> U conv(U); };
template<class T> T A<T>::get() { return v; }
A<char> ac;
enum { get_char = sizeof(ac.get()), add_char = sizeof(ac.add('c')) };
template<class T> long A<T>::add(T x) { return x + v; }
template<class T> template<class U> U A<T>::conv(U u) { return u + v; }
A<double> ad;
enum { get_double = sizeof(ad.get()), conv_short = sizeof(ad.conv((R2)1)) };

// a class derived from an instance deduces through its base, and a
// function that takes the derived class exactly wins
template<class T> struct B { T b; };
struct D : B<short> { int d; };
struct E : D { };
extern D dd;
extern E ee;
extern B<char> bc;
template<class T> T base(B<T> &);
template<class T> R1 over(B<T> &);
R2 over(D &);
enum { base_exact = sizeof(base(bc)), base_derived = sizeof(base(dd)), base_two = sizeof(base(ee)) };
enum { over_plain = sizeof(over(dd)), over_template = sizeof(over(bc)) };

// an explicit instantiation of a class completes the instance
template struct B<int>;
