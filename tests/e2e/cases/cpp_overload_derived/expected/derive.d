/* Converted to D from derive.h by quillan */
module derive;
// A pointer to a base class beats a pointer to void.
//C     typedef char R1;
//C     typedef short R2;
//C     struct Base { int b; };
struct Base
{
    int b;
}
//C     struct Derived : Base { int d; };
struct Derived;
//C     struct Further : Derived { int f; };
struct Further;
//C     extern Derived *pd;
//C     extern Further *pf;
//C     R1 up(Base *);
//C     R2 up(void *);
//C     R1 closer(Derived *);
//C     R2 closer(Base *);
//C     enum { up_derived = sizeof(::up(pd)), up_further = sizeof(::up(pf)), closer_further = sizeof(::closer(pf)) };
enum : uint 
{
    up_derived = 1,
    up_further = 1,
    closer_further = 1,
}
