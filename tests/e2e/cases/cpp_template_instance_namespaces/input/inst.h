/*
 * Template members defined outside their class are used from another namespace, which builds an
 * M4<short> and picks the larger value.
 */
namespace core {
    template<class T> inline const T& max_(const T& a, const T& b) { return a < b ? b : a; }
    template<class T> class M4 {
    public:
        M4(int c = 0);
        ~M4();
        int get() const;
        T M[4];
    };
    template<class T> M4<T>::M4(int c) { M[0] = c; }
    template<class T> M4<T>::~M4() {}
    template<class T> int M4<T>::get() const { return M[0]; }
}
namespace video {
    /* get returns int, so max_ deduces one T for both arguments. */
    inline int m(int a, int b) { core::M4<short> x(a); return core::max_(x.get(), b); }
}
enum { SIZE_M4 = sizeof(core::M4<short>) };
