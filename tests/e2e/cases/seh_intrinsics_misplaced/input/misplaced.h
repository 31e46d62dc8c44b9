/* Reads the exception code inside a guarded block and the exception information inside a handler. */
int _exception_code(void);
void *_exception_info(void);
static int body(int a) { __try { a = _exception_code(); } __finally { a++; } return a; }
static int handler(int a) { __try { a++; } __except (1) { a = _exception_info() != 0; } return a; }
struct Kept { int x; };
