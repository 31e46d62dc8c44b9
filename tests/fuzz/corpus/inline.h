/* Defines inline functions, one of them running a value through the loop and jump statements of C. */
static __inline int sq(int x) { return x * x; }
inline int clamp(int v, int lo, int hi)
{
    if (v < lo) return lo;
    else if (v > hi) return hi;
    for (int i = 0; i < 3; ++i) { v += i; continue; }
    while (v > 100) v /= 2;
    /* The body runs before the test, so v drops by one even if it is already below 50. */
    do { v--; } while (v > 50);
    switch (v) { case 1: v = 2; break; default: ; }
    goto done;
done:
    /* Nonzero v keeps its low byte; zero gives ~0, which is -1. */
    return v ? (v & 0xff) : ~v;
}
int __cdecl __stdcall_like(int, ...);
long __stdcall winapi(void *, unsigned short);
