/* Converted to D from x.h by quillan */
module x;
//C     struct S { int a; char b; double d; };
struct S
{
    int a;
    char b;
    double d;
}
//C     struct S s;
extern (C):
S s;
//C     struct S *ps;
S *ps;
//C     struct S g(void);
S  g();
//C     struct Big { int v[4]; };
struct Big
{
    int [4]v;
}
//C     struct Big h(int);
Big  h(int );
//C     float ff(float);
float  ff(float );
//C     double dv(int, ...);
double  dv(int ,...);
//C     short arr[10];
short [10]arr;
//C     int a1[sizeof(ff(1))];
int [4]a1;
//C     int a2[sizeof(s.b) + sizeof(ps->d)];
int [9]a2;
//C     int a3[sizeof(g().d) + sizeof(g().b)];
int [9]a3;
//C     int a4[sizeof(h(1).v)];
int [16]a4;
//C     int a5[sizeof(arr[2]) + sizeof(2[arr]) + sizeof(ps[0])];
int [20]a5;
//C     int a6[sizeof(dv(1, 2.0f))];
int [8]a6;
//C     enum E { e1 = sizeof(ff(1.0)), e2 = sizeof(ps->a), e3 = sizeof(s.b + 0), e4 = sizeof((&s)->d) };
enum E
{
    e1 = 4,
    e2 = 4,
    e3 = 4,
    e4 = 8,
}
//C     union U { char c; long l; } u, *pu;
union U
{
    char c;
    int l;
}
U u;
U *pu;
//C     enum F { f1 = sizeof(u.c) + sizeof(pu->l) + sizeof(pu[1].c) };
enum F
{
    f1 = 6,
}
