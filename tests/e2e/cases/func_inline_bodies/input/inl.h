/* Inline helpers */
#define LIMIT 100
int clamp_count;
static inline int clamp(int x)
{
    int r = x * 2;
    switch (r) {
    case 0: return 0;
    default: break;
    }
    /* Brings r down to at most LIMIT: x = 130 gives 260, then 160, then 60. */
    while (r > LIMIT)
        r -= LIMIT;
    __asm { nop ; padding
    }
    return r;
}
int after_clamp;
