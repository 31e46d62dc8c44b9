/* Loops whose variables the register allocator places, over part of the
   function or all of it, with calls that destroy registers; jumps on
   ?:, || and &&. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef long long int64_t;

int32_t g;
int32_t id(int32_t a) { return a; }
/* The mask makes n non-negative, so counting down to zero ends even for a negative argument: -1
   runs 1023 rounds, 4 returns 10. */
int32_t sum_down(int32_t n) { int32_t s; s = 0; n = n & 1023; while (n) { s = s + n; n = n - 1; } return s; }
/* Both s and n must survive the call in each round. */
int32_t sum_call(int32_t n) { int32_t s; s = 0; n = n & 63; while (n) { s = s + id(n); n = n - 1; } return s; }
/* t takes in the s just updated: n = 1, k = 2 gives s = 5, t = 7, and the global adds another 5,
   so 17 is returned. */
int32_t mixed(int32_t n, int32_t k) { int32_t s, t; s = 1; t = k; n = n & 31; while (n) { s = s * 3 + t; t = t ^ s; n = n - 1; } g = id(s); return s + t + g; }
int32_t many(int32_t a, int32_t b) { int32_t c, d, e, f, n; c = a ^ b; d = a + 7; e = b - a; f = 0; n = 12; while (n) { f = f + (c ^ d) + e; c = c + d; d = d ^ e; e = e + 1; n = n - 1; } return f + c + d + e; }
int32_t call_between(int32_t a, int32_t b) { int32_t x; x = a * 5; b = id(b) + x; x = x + id(x); return x ^ b; }
/* i drops before the switch, so the body sees 9 down to 0. Remainders 4, 6 and 7 reach the
   default. */
int32_t sw_loop(int32_t n) { int32_t i, s; s = 0; i = 10; while (i) { i = i - 1; switch ((i + n) & 7) { case 0: s = s + 1; break; case 1: s = s + 10; break; case 2: s = s + 100; break; case 3: s = s - 7; break; case 5: s = s ^ 3; break; default: s = s + i; } } return s; }
int32_t jand(int32_t a, int32_t b) { if (a && b) return 1; return 2; }
int32_t jor(int32_t a, int32_t b) { if (a || b) return 1; return 2; }
int32_t jnot_and(int32_t a, int32_t b) { if (!(a && b)) return 1; return 2; }
int32_t jcond(int32_t a, int32_t b, int32_t c) { if (a ? b : c) return 1; return 2; }
int32_t jnest(int32_t a, int32_t b, int32_t c) { if ((a || b) && !c) return 1; return 2; }
/* a is tested over all 64 bits: 0x100000000 counts as true although its low half is zero. */
int32_t jwide(int64_t a, int32_t b) { if (a && b) return 3; return 4; }
/* Each arm changes one variable and leaves the other at 7. With b set the results are 25 or 17,
   otherwise 2 or 4. */
int32_t merge_consts(int32_t a, int32_t b) { int32_t x, y; x = 7; y = 7; if (a) { x = 9; } else { y = 3; } if (b) return x * 2 + y; return x - y; }
/* Only the first round adds 100: n = 3 returns 106 + 3 = 109, while n = 0 returns 100. */
int32_t loop_const(int32_t n) { int32_t s, k; s = 0; k = 100; n = n & 15; while (n) { s = s + k; k = 3; n = n - 1; } return s + k; }
int32_t switch_const(int32_t a) { int32_t x; x = 1; switch (a & 3) { case 0: x = 5; break; case 1: break; case 2: x = 5; break; } return x + 5; }
