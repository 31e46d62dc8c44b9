/* Converted to D from shadow.h by quillan */
module shadow;
//C     namespace core { template <class T> struct arr { arr() : d(0) {} int size() const { return 0; } T *d; }; }
//C     struct IVL { virtual ~IVL() {} virtual int size() const = 0; };
struct IVL
{
    extern (C) int  function()*__vptr;
}
//C     class CVB {
//C         template <class T> class CVL : public IVL {
//C         public:
//C             core::arr<T> Vertices;
//C             virtual int size() const { return Vertices.size(); }
//C         };
//C     public:
//C         CVB() : L(new CVL<int>), Vertices(0) {}
//C         IVL *L;
//C         void *Vertices;
//C     };
struct _2_1arr_0core_0H
{
    int *d;
}
class _2_1CVL_0CVB_0H;
class CVB
{
    IVL *L;
    void *Vertices;
}
//C     struct Later { int z; };
struct Later
{
    int z;
}
//C     enum { SIZE_CVB = sizeof(CVB) };
enum : uint 
{
    SIZE_CVB = 8,
}
