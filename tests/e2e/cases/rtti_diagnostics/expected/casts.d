/* Converted to D from casts.h by quillan */
module casts;
//C     class Type_info { public: virtual ~Type_info(); int before(const Type_info &) const; };
class Type_info
{
    extern (C) int  function()*__vptr;
}
//C     struct Poly { virtual ~Poly() {} int v; };
struct Poly
{
    extern (C) int  function()*__vptr;
    int v;
}
//C     struct Derived : Poly { virtual ~Derived() {} int w; };
struct Derived;
//C     struct Plain { int v; };
struct Plain
{
    int v;
}
//C     struct More : Plain { int w; };
struct More;
//C     inline Derived *first(Poly *p) { return dynamic_cast<Derived *>(p); }
//C     inline Derived &second(Poly &p) { return dynamic_cast<Derived &>(p); }
//C     inline More *wrong(Plain *p) { return dynamic_cast<More *>(p); }
//C     inline Plain *up(More *m) { return dynamic_cast<Plain *>(m); }
//C     inline int *unconst(const int *p) { return reinterpret_cast<int *>(p); }
//C     inline const Type_info &which(Poly &p) { return typeid(p); }
