/* Converted to D from convamb.h by quillan */
module convamb;
// A converting constructor of A from B and a conversion function of B to A
// rate alike: the conversion of b to A is ambiguous.
//C     struct B;
//C     struct A { int a; A(B &); };
struct A
{
    int a;
}
//C     struct B { int b; operator A(); };
struct B
{
    int b;
}
//C     extern A a;
//C     extern B b;
//C     extern int i;
//C     enum { both = sizeof(i ? a : b) };
enum : uint 
{
    both = 4,
}
