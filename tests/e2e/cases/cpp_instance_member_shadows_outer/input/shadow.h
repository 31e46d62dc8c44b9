/*
 * A class template nested in CVB reuses the member name Vertices with another type.
 */
namespace core { template <class T> struct arr { arr() : d(0) {} int size() const { return 0; } T *d; }; }
struct IVL { virtual ~IVL() {} virtual int size() const = 0; };
class CVB {
    template <class T> class CVL : public IVL {
    public:
        core::arr<T> Vertices;
        /* Finds the inner array first; CVB's void pointer has no size(). */
        virtual int size() const { return Vertices.size(); }
    };
public:
    CVB() : L(new CVL<int>), Vertices(0) {}
    IVL *L;
    void *Vertices;
};
struct Later { int z; };
enum { SIZE_CVB = sizeof(CVB) };
