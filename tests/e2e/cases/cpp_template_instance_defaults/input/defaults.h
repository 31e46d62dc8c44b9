/* A default second argument still leaves a copy constructor, which b(a) selects with COPY. */
template <class T> class M4 {
public:
    enum eC { NOTHING = 0, COPY };
    M4(eC c = NOTHING) {}
    M4(const M4<T>& other, eC c = COPY) {}
    T M[4];
};
inline void f() { M4<float> a; M4<float> b(a); }
enum { SIZE_M4 = sizeof(M4<float>) };
