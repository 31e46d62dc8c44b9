/* Two bases with tables; the class overrides a function of the second
   base, so its table for that base holds a this-adjusting thunk, which
   the constructor's table stores make the tool build. */
struct A { int a; virtual void f(); };
struct B { int b; virtual void g(); };
struct C : A, B { C(); void g(); };
C::C() {}
void C::g() {}
