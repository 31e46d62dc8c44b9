/* Initializers apply arithmetic to class-type casts and pointers to members. */
struct S { int a; };
union U { int i; };
int v1 = (struct S)1 * 2;
int v2 = (union U)1 - 1;
int v3 = (struct S)1 + 1.0;
int v4 = &S::a * 2;
int v5 = &S::a - 1;
int v6 = &S::a + 1.0;
int v7 = (&S::a * 2) * 3;
