/* Members and elements reached again and again through one address: each
   function stores through the address it computes, then reads back what it
   stored, so that with repeated subexpressions shared the address is worked
   out once and the later accesses go through the register that holds it.
   The index and the pointer are const, so that no store makes them stale. */
typedef long long int64_t;
typedef int int32_t;
typedef short int16_t;

struct S { int32_t a, b, c; };
struct S g[8];
struct T { char c; int16_t h; int32_t w; int64_t q; };
struct T t[4];
int32_t words[16];

int32_t three_members(int32_t i, int32_t v)
{
    struct S *const s = g;
    const int32_t j = i & 7;
    s[j].a = v;
    s[j].b = v ^ 0x55;
    s[j].c = v >> 3;
    return s[j].a + s[j].b + s[j].c;
}
int32_t frame_array(int32_t i, int32_t v)
{
    struct S loc[4];
    const int32_t j = i & 3;
    loc[j].b = v;
    loc[j].b += 7;
    loc[j].b ^= v << 1;
    return loc[j].b;
}
int32_t data_array(int32_t i, int32_t v)
{
    const int32_t j = i & 7;
    g[j].c = v;
    g[j].c -= 9;
    g[j].c |= 1;
    return g[j].c * 3;
}
int32_t loop_sum(int32_t n, int32_t v)
{
    struct S *const s = g;
    int32_t k, total = 0;
    for (k = 0; k < (n & 15); k++) {
        s[k & 7].a = v + k;
        s[k & 7].b = s[k & 7].a * 2;
        s[k & 7].c = s[k & 7].b - s[k & 7].a;
        total += s[k & 7].a + s[k & 7].b + s[k & 7].c;
    }
    return total;
}
int32_t mixed_widths(int32_t i, int32_t v)
{
    struct T *const p = t;
    const int32_t j = i & 3;
    p[j].c = (char)v;
    p[j].h = (int16_t)(v >> 4);
    p[j].w = v * 5;
    return p[j].c + p[j].h + p[j].w;
}
int64_t wide_member(int64_t v, int32_t i)
{
    struct T *const p = t;
    const int32_t j = i & 3;
    p[j].q = v;
    p[j].w = (int32_t)v;
    p[j].q += v >> 7;
    return p[j].q ^ p[j].w;
}
int32_t offset_element(int32_t i, int32_t v)
{
    int32_t *const p = words;
    const int32_t j = i & 7;
    p[j + 2] = v;
    p[j + 2] += 11;
    p[j + 2] <<= 1;
    return p[j + 2] - j;
}
int32_t post_increment(int32_t i, int32_t v)
{
    struct S *const s = g;
    const int32_t j = i & 7;
    s[j].a = v;
    s[j].a++;
    s[j].b = s[j].a--;
    return s[j].a * 7 + s[j].b;
}
int32_t across_call(int32_t i, int32_t v)
{
    struct S *const s = g;
    const int32_t j = i & 7;
    s[j].a = v;
    s[j].b = three_members(j + 1, v) + s[j].a;
    return s[j].b - s[j].a;
}
