/* Converted to D from mismatch.h by quillan */
module mismatch;
//C     struct P { virtual ~P(); virtual int g(); };
struct P
{
    extern (C) int  function()*__vptr;
}
//C     struct Q : P { virtual ~Q(); long g(); };
struct Q;
