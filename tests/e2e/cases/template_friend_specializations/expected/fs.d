/* Converted to D from fs.h by quillan */
module fs;
// Friend declarations of a class that name specializations of a class
// template are reported and still give friendship: to every instance of
// the pattern and to the instance of the explicit arguments, whether it
// was made before the declaration or after.
//C     class C;
//C     template<class T> struct A { T t; int g(); };
//C     enum { early = sizeof(A<int*>) + sizeof(A<char>) };
struct _2_1A_0PAH
{
    int *t;
}
struct _2_1A_0D
{
    char t;
}
enum : uint 
{
    early = 5,
}
//C     class C {
//C         enum { k = 5 };
enum
{
    k = 5,
}
//C         template<class T> friend class A<T*>;
//C         template<> friend class A<short>;
//C         int x;
//C     };
class C
{
  private:
    enum
    {
        k = 5,
    }
    int x;
}
//C     template<class T> int A<T>::g() { return C::k; }
//C     enum { late = sizeof(A<short>) + sizeof(A<long>) + sizeof(A<char**>) };
struct _2_1A_0F
{
    short t;
}
struct _2_1A_0J
{
    int t;
}
struct _2_1A_0PAPAD
{
    char **t;
}
enum : uint 
{
    late = 10,
}
