/* Converted to D from end.h by quillan */
module end;
//C     #ifndef END_H
//C     #define END_H
//C     int first(void);
extern (C):
int  first();
//C     static int last(int a) { return a + 1; }
//C     #endif
int  last(int a);
