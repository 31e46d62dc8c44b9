/* A __try with a filter and a handler, and one with a finally block. */
int filt(int x) { return x; }
int guarded(int x)
{
    int r = 0;
    __try { r = x + 1; }
    __except (filt(x)) { r = -1; }
    return r;
}
int finished(int x)
{
    __try { x = x * 2; }
    __finally { x = x + 1; }
    return x;
}
