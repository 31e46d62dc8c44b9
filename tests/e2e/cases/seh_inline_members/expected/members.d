/* Converted to D from members.h by quillan */
module members;
// Inline member bodies with structured exception handling convert without diagnostics.
//C     extern "C" int _exception_code(void);
extern (C):
int  _exception_code();
//C     struct Reader {
//C         int last;
//C         int read(const int *p) { __try { last = *p; } __except (_exception_code() != 0) { last = -_exception_code(); } return last; }
//C         void close() { __try { __try { last = 0; } __finally { last++; } } __finally { last--; } }
//C     };
struct Reader
{
    int last;
}
