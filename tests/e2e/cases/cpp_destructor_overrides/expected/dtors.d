/* Converted to D from dtors.h by quillan */
module dtors;
//C     struct P { virtual ~P() {} };
struct P
{
    extern (C) int  function()*__vptr;
}
//C     struct Q : P { int w; };
struct Q;
//C     struct R : Q { char c; };
struct R;
//C     struct S : P { virtual ~S(); };
struct S;
//C     struct T : P { ~T() {} int t; };
struct T;
//C     struct N { ~N(); };
struct N
{
}
//C     struct M : N { int m; };
struct M;
