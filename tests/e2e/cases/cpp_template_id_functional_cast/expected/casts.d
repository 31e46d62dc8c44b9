/* Converted to D from casts.h by quillan */
module casts;
//C     template <class T> struct dim { dim(T w, T h) : W(w), H(h) {} T W, H; };
//C     struct D2 { D2(int w, int h) : W(w), H(h) {} int W, H; };
struct D2
{
    int W;
    int H;
}
//C     inline int f1(const D2& d = (D2(640, 480))) { return d.W; }
//C     inline int f2(const dim<int>& d = (dim<int>(640, 480))) { return d.W; }
struct _2_1dim_0H
{
    int W;
    int H;
}
//C     inline int g() { return (D2(1, 2)).W + (dim<int>(3, 4)).H; }
//C     enum { SIZE_D2 = sizeof((D2(1, 2))), SIZE_DIM = sizeof((dim<short>(3, 4))) };
struct _2_1dim_0F
{
    short W;
    short H;
}
enum : uint 
{
    SIZE_D2 = 8,
    SIZE_DIM = 4,
}
