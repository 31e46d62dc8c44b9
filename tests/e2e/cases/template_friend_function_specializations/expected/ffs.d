/* Converted to D from ffs.h by quillan */
module ffs;
// A class befriends specializations of a function template named with
// explicit arguments, deduced ("<>") or given; other instances of the
// template are no friends.
//C     class C;
//C     template<class T> int f(T);
//C     class C {
//C         enum { k = 5 };
enum
{
    k = 5,
}
//C         friend int f<>(int);
//C         friend int f<char>(char);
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
//C     template<class T> int f(T) { return C::k; }
//C     enum { a = sizeof(f(1)), b = sizeof(f('c')), c = sizeof(f(1.0)) };
enum : uint 
{
    a = 4,
    b = 4,
    c = 4,
}
