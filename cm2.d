/* Converted to D from /tmp/w/cm2.h by quillan */
module cm2;
//C     struct two { int a, b; };
struct two
{
    int a;
    int b;
}
//C     two make_two(int x);
//C     inline int r1(int x) { int r = make_two(x).b; return r; }
//C     inline int r2(int x) { return (make_two(x)).b; }
//C     inline int r3(int x) { two t = make_two(x); return t.b; }
//C     inline int r4(int x) { return make_two(x).a; }
//C     struct S { int m; S f(); }; inline int r5(S s) { return s.f().m; }
struct S
{
    int m;
}
