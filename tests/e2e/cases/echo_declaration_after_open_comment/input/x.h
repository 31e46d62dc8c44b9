int f(int a); /* first line of a comment
   second line */
int g(int b); /* one */ /* two
   three */ int h(int c);
#define K 5 /* a macro, then a comment
   that goes on */
/* alone
   still open */ int k;
