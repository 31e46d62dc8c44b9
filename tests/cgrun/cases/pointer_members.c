/* Two-word values and members reached through a pointer held in a
   register, and elements of member arrays of global structures and
   unions: each function stores, then reads back what it stored. */
typedef long long int64_t;
typedef int int32_t;
typedef short int16_t;

struct P { int32_t lo; int32_t hi; int64_t w; double d; };
/* Four elements, matching the i & 3 of the functions, which also keeps a negative index in range:
   -1 selects element 3. */
struct P g[4];
union CD { double d; int32_t w[2]; int64_t q; };
/* The three members share storage, so a double stored in d is read back as its bit pattern through
   q. */
union CD cd;
struct S { int32_t a; int32_t arr[4]; int16_t h[3]; };
struct S s;
struct S sa[2];

int64_t ll_store(int64_t v, int32_t i)
{
    struct P *p = &g[i & 3];
    p->w = v;
    /* Read through the array and not through p, so the store must really have reached g. */
    return g[i & 3].w;
}
int64_t ll_shift_add(int64_t v, int32_t i)
{
    struct P *p = &g[i & 3];
    p->w = v;
    p->w ^= v >> 1;
    return p->w;
}
int32_t hi_field(int32_t v, int32_t i)
{
    struct P *p = &g[i & 3];
    p->lo = ~v;
    p->hi = v;
    /* lo holds the complement of hi, so the result is -1 for every v unless a store went to the
       wrong member. */
    return p->hi ^ g[i & 3].lo;
}
int64_t ll_local(int64_t v)
{
    int64_t x;
    int64_t *p = &x;
    *p = v;
    return *p ^ 1;
}
int64_t d_store(int32_t v, int32_t i)
{
    struct P *p = &g[i & 3];
    p->d = v;
    cd.d = p->d;
    return cd.q;
}
int64_t d_negate(int32_t v, int32_t i)
{
    struct P *p = &g[i & 3];
    p->d = v;
    /* A v of 0 becomes -0.0, which differs from 0.0 only in the sign bit that q exposes. */
    p->d = -p->d;
    cd.d = p->d;
    return cd.q;
}
int32_t union_word(int32_t v)
{
    cd.w[1] = v;
    cd.w[0] = v ^ 0x1234;
    return cd.w[1] ^ (cd.w[0] << 3);
}
int32_t member_array(int32_t v, int32_t i)
{
    s.a = v >> 2;
    s.arr[i & 3] = v;
    return s.arr[i & 3] ^ s.a;
}
int32_t element_member(int32_t v, int32_t i)
{
    sa[i & 1].a = v;
    sa[i & 1].h[2] = (int16_t)v;
    /* The short is sign-extended before the XOR, so the result is 0 for a v that fits 16 bits;
       0x12345 gives 0x10000. */
    return sa[i & 1].a ^ sa[i & 1].h[2];
}
int32_t pointer_member_array(int32_t v, int32_t i)
{
    struct S *p = &sa[i & 1];
    p->arr[3] = v;
    p->h[1] = (int16_t)(v >> 4);
    return p->arr[3] ^ p->h[1];
}
