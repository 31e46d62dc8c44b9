/* Converted to D from classes.h by quillan */
module classes;
//C     struct Point { int x, y; };
struct Point
{
    int x;
    int y;
}
//C     struct Shape { int kind; virtual int area(); virtual void draw() = 0; };
struct Shape
{
    extern (C) int  function()*__vptr;
    int kind;
}
//C     struct Circle : Shape { int r; int area(); void draw(); };
struct Circle;
//C     struct Named { virtual const char *name(); };
struct Named
{
    extern (C) int  function()*__vptr;
}
//C     struct Both : Circle, Named { char tag; const char *name(); };
struct Both;
//C     struct Base { int b; };
struct Base
{
    int b;
}
//C     struct VDerived : virtual Base { int v; };
struct VDerived;
//C     class Access { int hidden; protected: int guarded; public: int open; friend struct Point; };
class Access
{
  private:
    int hidden;
  protected:
    int guarded;
  public:
    int open;
}
//C     struct L { int x; static int shared; };
struct L
{
    int x;
}
//C     struct L1 : L {};
struct L1;
//C     struct L2 : L {};
struct L2;
//C     struct L3 : L1, L2 {};
struct L3;
//C     struct V1 : virtual L {};
struct V1;
//C     struct V2 : virtual L {};
struct V2;
//C     struct V3 : V1, V2 {};
struct V3;
//C     inline int ambiguous(L3 *p) { return p->x; }
//C     inline int one_static(L3 *p) { return p->shared; }
//C     inline int virtual_diamond(V3 *p) { return p->x; }
//C     class Priv : private Point { };
class Priv;
//C     inline int hidden_member(Priv *p) { return p->y; }
//C     extern Shape *make_shape(int kind);
