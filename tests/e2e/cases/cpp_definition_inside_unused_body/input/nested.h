/* Function definitions follow extern inside the bodies of inline functions. */
struct S {
    int w() { extern int h() { return 2; } return h(); }
};
inline int v() { extern int g() { return 1; } return 0; }
extern "C" int after(struct S *s);
