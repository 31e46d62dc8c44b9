/* Converted to D from probe.h by quillan */
module probe;
/* Filters and handlers read the exception through the intrinsics. */
//C     int _exception_code(void);
extern (C):
int  _exception_code();
//C     void *_exception_info(void);
void * _exception_info();
//C     static int probe(int *p)
//C     {
//C         int r = -1;
//C         __try { r = *p; __try { r++; } __finally { r--; } }
//C         __except (_exception_code() == 5 && _exception_info() != 0) { r = _exception_code(); }
//C         return r;
//C     }
//C     struct Probe { int code; };
int  probe(int *p);
struct Probe
{
    int code;
}
