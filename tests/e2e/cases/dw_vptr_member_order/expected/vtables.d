/* Converted to D from vtables.h by quillan */
module vtables;
//C     struct A { int x; virtual int f(); };
struct A
{
    extern (C) int  function()*__vptr;
    int x;
}
//C     struct V { virtual int f(); int x; };
struct V
{
    extern (C) int  function()*__vptr;
    int x;
}
//C     struct T { short s; char c; int i; virtual void g(); unsigned u : 3; unsigned w : 4; int k; };
struct T
{
    extern (C) int  function()*__vptr;
    short s;
    char c;
    int i;
    uint __bitfield1;
    uint u() { return (__bitfield1 >> 0) & 0x7; }
    uint u(uint value) { __bitfield1 = (__bitfield1 & 0xfffffff8) | ((value & 0x7) << 0); return value; }
    uint w() { return (__bitfield1 >> 3) & 0xf; }
    uint w(uint value) { __bitfield1 = (__bitfield1 & 0xffffff87) | ((value & 0xf) << 3); return value; }
    int k;
}
//C     struct U { char a; union { int p; short q; }; virtual ~U(); };
union _N1
{
    int p;
    short q;
}
struct U
{
    extern (C) int  function()*__vptr;
    char a;
    union
    {
        int p;
        short q;
    }
}
//C     struct W : virtual A { int y; };
struct W;
