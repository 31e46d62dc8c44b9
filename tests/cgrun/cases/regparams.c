/* Functions whose last parameter arrives in a register (EAX for a D
   function), read where it arrived, kept in memory or kept in another
   register, and calls to them. */
typedef int int32_t;
typedef unsigned int uint32_t;

int32_t __ddecl d_sum(int32_t a, int32_t n) { int32_t s = 0; n &= 255; while (n > 0) { s += a ^ n; n--; } return s; }
int32_t __ddecl d_mix(int32_t a, int32_t b, int32_t c)
{
    int32_t s = c;
    for (int32_t i = 0; i < (a & 7); i++)
        s = s * 3 + (b ^ c) + i;
    return s - c;
}
int32_t __ddecl d_home(int32_t a, int32_t b) { return a * 3 + b; }
uint32_t __ddecl d_only(uint32_t x) { return x * 2654435761u + (x >> 3); }
int32_t d_calls(int32_t x, int32_t y) { return d_sum(x, y & 15) + d_mix(y, x, y) - (int32_t)d_only((uint32_t)x); }
