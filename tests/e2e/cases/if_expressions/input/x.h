/* Evaluates constant #if expressions and defines a macro in the branch taken. */
#define X 4
#if (1 + 2) * 3 == 9 && defined(X) && X > 3
#define OK 1
#endif
#if UNKNOWN || 0
#define BAD 1
#endif
#if 1 ? 0 : 1
#define BAD2 1
#elif -1 < 0u
#define BAD3 1
#else
/* The comparison is unsigned, so -1 becomes the largest value and is not below 0u. */
#define NEG 1
#endif
