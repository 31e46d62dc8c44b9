/* Two-word multiply, divide and remainder through the run-time helpers. */
typedef int int32_t;
typedef long long int64_t;
typedef unsigned long long uint64_t;

int64_t mul(int64_t a, int64_t b) { return a * b; }
int64_t quotient(int64_t a, int64_t b) { return a / b; }
int64_t remainder(int64_t a, int64_t b) { return a % b; }
uint64_t uquotient(uint64_t a, uint64_t b) { return a / b; }
uint64_t uremainder(uint64_t a, uint64_t b) { return a % b; }
