/* Classes with virtual functions, multiple and virtual bases, restricted access and a static
   member, plus lookups through them. */
struct Point { int x, y; };
struct Shape { int kind; virtual int area(); virtual void draw() = 0; };
struct Circle : Shape { int r; int area(); void draw(); };
struct Named { virtual const char *name(); };
struct Both : Circle, Named { char tag; const char *name(); };
struct Base { int b; };
struct VDerived : virtual Base { int v; };
class Access { int hidden; protected: int guarded; public: int open; friend struct Point; };
struct L { int x; static int shared; };
struct L1 : L {};
struct L2 : L {};
struct L3 : L1, L2 {};
struct V1 : virtual L {};
struct V2 : virtual L {};
struct V3 : V1, V2 {};
inline int ambiguous(L3 *p) { return p->x; }
/* Both L bases share this one static, so the two lookup paths agree. */
inline int one_static(L3 *p) { return p->shared; }
/* Virtual inheritance leaves V3 a single L, so x is unambiguous. */
inline int virtual_diamond(V3 *p) { return p->x; }
class Priv : private Point { };
inline int hidden_member(Priv *p) { return p->y; }
extern Shape *make_shape(int kind);
