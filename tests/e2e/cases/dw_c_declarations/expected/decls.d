/* Converted to D from decls.h by quillan */
module decls;
/* Sample */
//C     #define COUNT 3
const COUNT = 3;
//C     extern int count;
extern (C):
extern int count;
//C     const int LIMIT = 10;
const int LIMIT = 10;
//C     typedef unsigned long DWORD;
alias uint DWORD;
//C     int foo(int a, char *b);
int  foo(int a, char *b);
//C     int __stdcall wfunc(void);
extern (Windows):
int  wfunc();
//C     enum Color { RED, GREEN = 5, BLUE };
enum Color
{
    RED,
    GREEN = 5,
    BLUE,
}
//C     struct P { int x; int sign : 4; };
struct P
{
    int x;
    int __bitfield1;
    int sign() { return cast(int)(__bitfield1 << 28) >> 28; }
    int sign(int value) { __bitfield1 = (__bitfield1 & 0xfffffff0) | ((value & 0xf) << 0); return value; }
}
//C     typedef struct P *PP;
extern (C):
alias P *PP;
//C     double ratio = 2.5;
double ratio;
//C     const double HALF = 0.5;
const double HALF = 0.5;
//C     const signed char NEG = -1;
const byte NEG = -1;
//C     int (*handler)(int code, ...);
int  function(int code,...)handler;
//C     char name[16];
char [16]name;
//C     struct S { int x; union { int a; float b; }; int y; };
union _N1
{
    int a;
    float b;
}
struct S
{
    int x;
    union
    {
        int a;
        float b;
    }
    int y;
}
