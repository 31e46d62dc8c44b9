/* A two-word product of two variables, inline from the P6 on. */
typedef long long int64_t;

int64_t mul_wide(int64_t a, int64_t b) { return a * b; }
