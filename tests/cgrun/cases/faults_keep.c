/* Long long expressions where a sign-extended constant is widened into a
   register pair while the other operand's high word is still live. */
typedef long long int64_t;

int64_t keep_or_and(int64_t a, int64_t b) { return (a | b) & (a + 7); }
int64_t keep_xor_sub(int64_t a, int64_t b) { return (a ^ b) - (b + -5); }
int64_t keep_add_or(int64_t a, int64_t b) { return (a + b) | (a & -100); }
