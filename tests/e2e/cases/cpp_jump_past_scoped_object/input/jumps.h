/* The loop and switch jump only after r is constructed, so its initialization is not skipped. */
struct R { R(int a) : x(a) {} int x; };
inline int f(int k, int *p) {
    R r(k);
    while (p && *p)
        p++;
    switch (k) {
    case 0: r.x++; break;
    case 1: r.x--; break;
    }
    return r.x;
}
