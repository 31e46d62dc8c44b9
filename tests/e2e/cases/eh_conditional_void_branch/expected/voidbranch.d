/* Converted to D from voidbranch.h by quillan */
module voidbranch;
//C     void v();
//C     inline int bad(int n) { return n ? n : v(); }
