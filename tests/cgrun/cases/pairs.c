/* Two-word values that stay live across calls, so the allocator places
   them in pairs other than DX:AX. Unsigned, so that the host build wraps
   as the target does. */
typedef unsigned long long uint64_t;

uint64_t quotient(uint64_t a, uint64_t b) { return b == 0 ? a : (a >> 3) - b; }
uint64_t mul(uint64_t a, uint64_t b) { return a * b; }

uint64_t pair_sum(uint64_t a, uint64_t b) { return quotient(a, b) + mul(a, 3); }
uint64_t pair_diff(uint64_t a, uint64_t b) { return mul(b, 5) - quotient(a, b); }
uint64_t pair_three(uint64_t a, uint64_t b) { return quotient(a, b) + mul(a, 3) + mul(b, a); }
uint64_t pair_or(uint64_t a, uint64_t b) { return mul(a, b) | quotient(b, a); }
