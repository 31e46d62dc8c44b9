/* Converted to D from x.h by quillan */
module x;
//C     int f(int a); 
/* first line of a comment
   second line */
extern (C):
int  f(int a);
//C     int g(int b); /* one */ 
/* two
   three */
int  g(int b);
//C      int h(int c);
int  h(int c);
//C     #define K 5 
/* a macro, then a comment
   that goes on */
const K = 5;
/* alone
   still open */
//C      int k;
int k;
