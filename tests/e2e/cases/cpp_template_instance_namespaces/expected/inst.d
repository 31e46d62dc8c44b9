/* Converted to D from inst.h by quillan */
module inst;
//C     namespace core {
//C         template<class T> inline const T& max_(const T& a, const T& b) { return a < b ? b : a; }
//C         template<class T> class M4 {
//C         public:
//C             M4(int c = 0);
//C             ~M4();
//C             int get() const;
//C             T M[4];
//C         };
//C         template<class T> M4<T>::M4(int c) { M[0] = c; }
//C         template<class T> M4<T>::~M4() {}
//C         template<class T> int M4<T>::get() const { return M[0]; }
//C     }
//C     namespace video {
//C         inline int m(int a, int b) { core::M4<short> x(a); return core::max_(x.get(), b); }
class _2_1M4_0core_0F
{
    short [4]M;
}
//C     }
//C     enum { SIZE_M4 = sizeof(core::M4<short>) };
enum : uint 
{
    SIZE_M4 = 8,
}
