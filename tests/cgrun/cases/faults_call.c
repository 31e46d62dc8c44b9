/* A call made while the other operand's value is live in a register the
   call clobbers. */
typedef long long int64_t;
typedef int int32_t;

int32_t callee(int32_t x) { return x * 3 + 1; }
int64_t callee_wide(int64_t x) { return x + 5; }
int32_t live_xor_call(int32_t a, int32_t b) { return (a ^ b) + callee(b); }
int64_t live_or_call(int64_t a, int64_t b) { return (a | b) & callee_wide(b); }
int64_t live_wide_call(int64_t a, int32_t b) { return ((a | b) ^ (a >> 3)) + callee(b); }
