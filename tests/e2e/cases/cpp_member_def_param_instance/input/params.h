/* The member tp takes P3<float> whatever T is, and its body follows the first use of M4<float>. */
template <class T> struct P3 { P3() : d(0) {} T d; };
template <class T> class M4 {
public:
    void tp(P3<float> &p) const;
    T M[4];
};
M4<float> a;
template <class T> inline void M4<T>::tp(P3<float> &p) const { p.d = M[0]; }
enum { SIZE_P3 = sizeof(P3<float>), SIZE_M4 = sizeof(M4<float>) };
