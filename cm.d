/* Converted to D from /tmp/w/cm.h by quillan */
module cm;
//C     struct two { int a, b; };
struct two
{
    int a;
    int b;
}
//C     two make_two(int x);
//C     inline int ret_two(int x) { return make_two(x).b; }
//C     struct four { int w[4]; };
struct four
{
    int [4]w;
}
//C     four make_four();
//C     inline int ret_four() { return make_four().w[2]; }
