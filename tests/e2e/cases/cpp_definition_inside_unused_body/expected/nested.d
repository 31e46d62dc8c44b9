/* Converted to D from nested.h by quillan */
module nested;
//C     struct S {
//C         int w() { extern int h() { return 2; } return h(); }
//C     };
struct S
{
}
//C     inline int v() { extern int g() { return 1; } return 0; }
//C     extern "C" int after(struct S *s);
extern (C):
int  after(S *s);
