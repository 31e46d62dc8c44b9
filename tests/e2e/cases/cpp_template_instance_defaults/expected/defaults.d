/* Converted to D from defaults.h by quillan */
module defaults;
//C     template <class T> class M4 {
//C     public:
//C         enum eC { NOTHING = 0, COPY };
//C         M4(eC c = NOTHING) {}
//C         M4(const M4<T>& other, eC c = COPY) {}
//C         T M[4];
//C     };
//C     inline void f() { M4<float> a; M4<float> b(a); }
enum eC
{
    NOTHING,
    COPY,
}
class _2_1M4_0M
{
    enum eC
    {
        NOTHING,
        COPY,
    }
    float [4]M;
}
//C     enum { SIZE_M4 = sizeof(M4<float>) };
enum : uint 
{
    SIZE_M4 = 16,
}
