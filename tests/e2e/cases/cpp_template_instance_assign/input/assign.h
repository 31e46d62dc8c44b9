/* Declares template assignment and comparison operators that a plain class calls through pointers
   to an instance. */
template <class T> class M4 {
public:
    inline M4<T>& operator=(const M4<T> &other);
    inline M4<T>& operator=(const T& scalar);
    bool operator!=(const M4<T> &other) const;
    T M[16];
};
template <class T> class Alloc {
public:
    T *allocate(int n) { return (T *)0; }
};
struct L {
    /* Copies the pointed-to matrix and keeps both pointers, so neither may be null. */
    L& operator=(const L& o) { *M = *o.M; return *this; }
    bool operator!=(const L& b) const { return *M != *b.M; }
    M4<float> *M;
    Alloc< M4<float> > A;
};
enum { SIZE_L = sizeof(L), SIZE_M4 = sizeof(M4<float>) };
