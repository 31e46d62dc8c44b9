/* Converted to D from params.h by quillan */
module params;
//C     template <class T> struct P3 { P3() : d(0) {} T d; };
//C     template <class T> class M4 {
//C     public:
//C         void tp(P3<float> &p) const;
//C         T M[4];
//C     };
//C     M4<float> a;
class _2_1M4_0M
{
    float [4]M;
}
//C     template <class T> inline void M4<T>::tp(P3<float> &p) const { p.d = M[0]; }
struct _2_1P3_0M
{
    float d;
}
//C     enum { SIZE_P3 = sizeof(P3<float>), SIZE_M4 = sizeof(M4<float>) };
enum : uint 
{
    SIZE_P3 = 4,
    SIZE_M4 = 16,
}
