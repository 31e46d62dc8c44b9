/* Converted to D from misplaced.h by quillan */
module misplaced;
//C     int _exception_code(void);
extern (C):
int  _exception_code();
//C     void *_exception_info(void);
void * _exception_info();
//C     static int body(int a) { __try { a = _exception_code(); } __finally { a++; } return a; }
//C     static int handler(int a) { __try { a++; } __except (1) { a = _exception_info() != 0; } return a; }
pragma(mangle, "body") int  body_(int a);
//C     struct Kept { int x; };
int  handler(int a);
struct Kept
{
    int x;
}
