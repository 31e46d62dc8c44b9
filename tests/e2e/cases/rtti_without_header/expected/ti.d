/* Converted to D from ti.h by quillan */
module ti;
//C     struct B { int k; };
struct B
{
    int k;
}
//C     inline int same() { return typeid(int) == typeid(B); }
//C     struct After { int x; };
struct After
{
    int x;
}
