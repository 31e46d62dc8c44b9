/* Converted to D from operands.h by quillan */
module operands;
//C     struct S { int a; };
struct S
{
    int a;
}
//C     union U { int i; };
union U
{
    int i;
}
//C     int v1 = (struct S)1 * 2;
//C     int v2 = (union U)1 - 1;
//C     int v3 = (struct S)1 + 1.0;
//C     int v4 = &S::a * 2;
//C     int v5 = &S::a - 1;
//C     int v6 = &S::a + 1.0;
//C     int v7 = (&S::a * 2) * 3;
//C     int v8 = (struct S)-missing - 1;
//C     int v9 = (struct S)1 + (1.0 + 2.0);
