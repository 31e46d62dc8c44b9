/* Converted to D from bodies.h by quillan */
module bodies;
//C     namespace N {
//C         union U {
//C             U(float f1 = 0.0f) : f(f1) {}
//C             bool sign() const { return (i >> 31) != 0; }
//C             int i;
//C             float f;
//C         };
union U
{
    int i;
    float f;
}
//C         namespace M {
//C             struct S { int get(); int twice() { return x + x; } int x; };
struct S
{
    int x;
}
//C             int S::get() { return x; }
//C         }
//C     }
