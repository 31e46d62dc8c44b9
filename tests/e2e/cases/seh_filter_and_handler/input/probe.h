/* Filters and handlers read the exception through the intrinsics. */
int _exception_code(void);
void *_exception_info(void);
static int probe(int *p)
{
    int r = -1;
    __try { r = *p; __try { r++; } __finally { r--; } }
    __except (_exception_code() == 5 && _exception_info() != 0) { r = _exception_code(); }
    return r;
}
struct Probe { int code; };
