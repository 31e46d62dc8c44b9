/* Converted to D from tables.h by quillan */
module tables;
//C     struct Base { virtual int kind() const { return 0; } int id; };
struct Base
{
    extern (C) int  function()*__vptr;
    int id;
}
//C     struct Derived : Base { Derived() { id = 1; } };
struct Derived;
//C     struct Deeper : Derived { Deeper() {} };
struct Deeper;
