/* Converted to D from assign.h by quillan */
module assign;
//C     template <class T> class M4 {
//C     public:
//C         inline M4<T>& operator=(const M4<T> &other);
//C         inline M4<T>& operator=(const T& scalar);
//C         bool operator!=(const M4<T> &other) const;
//C         T M[16];
//C     };
//C     template <class T> class Alloc {
//C     public:
//C         T *allocate(int n) { return (T *)0; }
//C     };
//C     struct L {
//C         L& operator=(const L& o) { *M = *o.M; return *this; }
//C         bool operator!=(const L& b) const { return *M != *b.M; }
//C         M4<float> *M;
//C         Alloc< M4<float> > A;
class _2_1Alloc_0V_2_1M4_0M_0_0
{
}
//C     };
class _2_1M4_0M
{
    float [16]M;
}
struct L
{
    _2_1M4_0M *M;
    _2_1Alloc_0V_2_1M4_0M_0_0 A;
}
//C     enum { SIZE_L = sizeof(L), SIZE_M4 = sizeof(M4<float>) };
enum : uint 
{
    SIZE_L = 8,
    SIZE_M4 = 64,
}
