/* Applies dynamic_cast, reinterpret_cast and typeid to polymorphic and plain class hierarchies. */
class Type_info { public: virtual ~Type_info(); int before(const Type_info &) const; };
struct Poly { virtual ~Poly() {} int v; };
struct Derived : Poly { virtual ~Derived() {} int w; };
struct Plain { int v; };
struct More : Plain { int w; };
/* Gives null when the object is not a Derived, so callers must test the result. */
inline Derived *first(Poly *p) { return dynamic_cast<Derived *>(p); }
/* A reference cannot be null, so a mismatch throws instead. */
inline Derived &second(Poly &p) { return dynamic_cast<Derived &>(p); }
inline More *wrong(Plain *p) { return dynamic_cast<More *>(p); }
inline Plain *up(More *m) { return dynamic_cast<Plain *>(m); }
inline int *unconst(const int *p) { return reinterpret_cast<int *>(p); }
inline const Type_info &which(Poly &p) { return typeid(p); }
