// Inline member bodies with structured exception handling convert without diagnostics.
extern "C" int _exception_code(void);
struct Reader {
    int last;
    int read(const int *p) { __try { last = *p; } __except (_exception_code() != 0) { last = -_exception_code(); } return last; }
    void close() { __try { __try { last = 0; } __finally { last++; } } __finally { last--; } }
};
