/* Sample */
#define COUNT 3
extern int count;
const int LIMIT = 10;
typedef unsigned long DWORD;
int foo(int a, char *b);
int __stdcall wfunc(void);
/* BLUE follows GREEN, so it is 6. */
enum Color { RED, GREEN = 5, BLUE };
struct P { int x; int sign : 4; };
typedef struct P *PP;
double ratio = 2.5;
const double HALF = 0.5;
const signed char NEG = -1;
int (*handler)(int code, ...);
char name[16];
/* The unnamed union's a and b share storage and are reached directly as members of S. */
struct S { int x; union { int a; float b; }; int y; };
