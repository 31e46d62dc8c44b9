/* Converted to D from model.h by quillan */
module model;
//C     static int guarded(int a) { __try { a++; } return a; }
//C     struct Kept { int x; };
extern (C):
int  guarded(int a);
struct Kept
{
    int x;
}
