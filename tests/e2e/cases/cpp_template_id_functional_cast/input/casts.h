/* Parenthesized temporaries of a plain class and a template instance serve as default arguments
   and operands. */
template <class T> struct dim { dim(T w, T h) : W(w), H(h) {} T W, H; };
struct D2 { D2(int w, int h) : W(w), H(h) {} int W, H; };
inline int f1(const D2& d = (D2(640, 480))) { return d.W; }
inline int f2(const dim<int>& d = (dim<int>(640, 480))) { return d.W; }
/* W is 1 and H is 4, so the result is 5. */
inline int g() { return (D2(1, 2)).W + (dim<int>(3, 4)).H; }
enum { SIZE_D2 = sizeof((D2(1, 2))), SIZE_DIM = sizeof((dim<short>(3, 4))) };
