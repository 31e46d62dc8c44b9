// A pointer to a base class beats a pointer to void.
typedef char R1;
typedef short R2;
struct Base { int b; };
struct Derived : Base { int d; };
struct Further : Derived { int f; };
extern Derived *pd;
extern Further *pf;
R1 up(Base *);
R2 up(void *);
R1 closer(Derived *);
R2 closer(Base *);
enum { up_derived = sizeof(::up(pd)), up_further = sizeof(::up(pf)), closer_further = sizeof(::closer(pf)) };
