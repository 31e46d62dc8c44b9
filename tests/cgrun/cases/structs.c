/* Structures passed by value: small variables pushed word by word from
   memory, others through their address, one push per word or a counted
   loop; the callee reads its copy. Structures returned: those of one or
   two words in registers, larger ones through the caller's object. */
typedef int int32_t;
typedef short int16_t;
typedef signed char int8_t;

struct two { int32_t a; int32_t b; };
struct four { int32_t w0; int32_t w1; int32_t w2; int32_t w3; };
struct six { int32_t w0; int32_t w1; int32_t w2; int32_t w3; int32_t w4; int32_t w5; };
struct small { int16_t h; int8_t c; };
/* Its ten bytes are not a whole number of 32-bit words, unlike the structures of int32_t members. */
struct ten { int16_t h0; int16_t h1; int16_t h2; int16_t h3; int16_t h4; };

/* The pass_ functions share these globals, and each sets every member it passes before the call,
   so the order of calls does not matter. */
struct two gtwo;
struct four gfour;
struct six gsix;
struct small gsmall;
struct ten gten;

/* Shifting each member before combining keeps the result within 32 bits for any input; the other
   functions that shift their terms rely on the same. */
int32_t take_two(struct two t) { return (t.a >> 1) - (t.b >> 2); }
int32_t take_four(struct four f) { return (f.w0 >> 2) - (f.w1 >> 2) + (f.w2 >> 2) - (f.w3 >> 2); }
/* Six terms need a shift by 3: each is at most 2^28 in size, so their sum stays below 2^31. */
int32_t take_six(struct six s) { return (s.w0 >> 3) + (s.w1 >> 3) - (s.w2 >> 3) + (s.w3 >> 3) - (s.w4 >> 3) + (s.w5 >> 3); }
int32_t take_small(struct small s) { return s.h * 5 + s.c; }
int32_t take_ten(struct ten t) { return t.h0 - t.h1 + t.h2 * 3 - t.h3 + t.h4 * 7; }
/* The structure lies between two plain arguments, so a wrong size for t would also misplace one of
   its neighbours. */
int32_t take_mixed(int32_t x, struct two t, int32_t y) { return (x >> 2) - (t.a >> 2) + (t.b >> 2) - (y >> 2); }

int32_t pass_two(int32_t x, int32_t y) { gtwo.a = x; gtwo.b = y; return take_two(gtwo); }
int32_t pass_four(int32_t x, int32_t y)
{
    gfour.w0 = x; gfour.w1 = y; gfour.w2 = x ^ y; gfour.w3 = x & y;
    return take_four(gfour);
}
int32_t pass_six(int32_t x, int32_t y)
{
    gsix.w0 = x; gsix.w1 = y; gsix.w2 = x ^ y; gsix.w3 = x & y; gsix.w4 = x | y; gsix.w5 = ~x;
    return take_six(gsix);
}
int32_t pass_small(int32_t x, int32_t y) { gsmall.h = (int16_t)x; gsmall.c = (int8_t)y; return take_small(gsmall); }
int32_t pass_ten(int32_t x, int32_t y)
{
    /* Both halves of x and y are used: x = 0x00020001 gives h0 = 1 and h2 = 2. */
    gten.h0 = (int16_t)x; gten.h1 = (int16_t)y; gten.h2 = (int16_t)(x >> 16); gten.h3 = (int16_t)(y >> 16); gten.h4 = (int16_t)(x ^ y);
    return take_ten(gten);
}
/* The members are set crosswise, so a mix-up of t with x or y shows: x = 8, y = 4 gives 2 - 1 + 2
   - 1 = 2. */
int32_t pass_mixed(int32_t x, int32_t y) { gtwo.a = y; gtwo.b = x; return take_mixed(x, gtwo, y); }

/* Locals: their frame addresses move as the words are pushed. */
int32_t pass_local(int32_t x, int32_t y)
{
    struct two t;
    struct six s;
    t.a = y; t.b = x;
    s.w0 = x; s.w1 = y; s.w2 = x & y; s.w3 = 3; s.w4 = x; s.w5 = y ^ 5;
    /* Each result is halved before the addition so that the sum cannot overflow. */
    return (take_two(t) >> 1) + (take_six(s) >> 1);
}

/* Through a pointer. */
int32_t pass_ptr(int32_t x, int32_t y)
{
    struct four *p = &gfour;
    struct six *q = &gsix;
    gfour.w0 = y; gfour.w1 = x; gfour.w2 = 1; gfour.w3 = x ^ y;
    gsix.w0 = x; gsix.w1 = 2; gsix.w2 = y; gsix.w3 = x; gsix.w4 = y >> 1; gsix.w5 = 7;
    /* The callees receive copies of *p and *q, read from the globals filled just above. */
    return (take_four(*p) >> 1) + (take_six(*q) >> 1);
}

/* Returned. */
struct one { int8_t c; };
/* The XOR is done in 32 bits and then cut to one byte, so x = 0x5A gives 0. */
struct one make_one(int32_t x) { struct one o; o.c = (int8_t)(x ^ 0x5A); return o; }
struct small make_small(int32_t x) { struct small t; t.h = (int16_t)x; t.c = (int8_t)(x >> 3); return t; }
struct two make_two(int32_t x, int32_t y) { struct two t; t.a = x; t.b = y ^ 3; return t; }
struct four make_four(int32_t x, int32_t y)
{
    struct four f;
    /* x and y are halved first because their full difference might not fit 32 bits. */
    f.w0 = x; f.w1 = y; f.w2 = (x >> 1) - (y >> 1); f.w3 = 9;
    return f;
}
int32_t ret_one(int32_t x, int32_t y) { return make_one(x).c + make_one(y).c; }
int32_t ret_small(int32_t x, int32_t y) { struct small t = make_small(x); return t.h * 3 + t.c - make_small(y).c; }
int32_t ret_two(int32_t x, int32_t y)
{
    struct two t = make_two(x, y);
    /* The second structure goes from make_two straight into take_two without a named variable,
       with x and y exchanged: x = 8, y = 4 gives 2 - 1 + 0 = 1. */
    return (t.a >> 2) - (t.b >> 2) + (take_two(make_two(y, x)) >> 2);
}
int32_t ret_four(int32_t x, int32_t y)
{
    struct four f = make_four(x, y);
    /* One member is picked directly from a returned object. With the arguments exchanged, w1 is x,
       so x = 8, y = 4 gives 2 + 0 - 9 + 2 = -5. */
    return (f.w0 >> 2) + (f.w2 >> 2) - f.w3 + (make_four(y, x).w1 >> 2);
}
