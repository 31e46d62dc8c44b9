// A converting constructor of A from B and a conversion function of B to A
// rate alike: the conversion of b to A is ambiguous.
struct B;
struct A { int a; A(B &); };
struct B { int b; operator A(); };
extern A a;
extern B b;
extern int i;
enum { both = sizeof(i ? a : b) };
