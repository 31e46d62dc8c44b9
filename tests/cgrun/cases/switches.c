/* Switch statements of each form, gotos and returns of each kind. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef long long int64_t;
typedef unsigned long long uint64_t;

/* 5 is a hole inside the range and must give 99, like the values outside it. */
int32_t dense(int32_t x) { switch (x) { case 1: return 10; case 2: return 20; case 3: return 30; case 4: return 40; case 6: return 60; } return 99; }
int32_t dense_from(int32_t x) { switch (x) { case 100: return 1; case 101: return 2; case 103: return 3; case 104: return 4; } return 5; }
int32_t dense_negative(int32_t x) { switch (x) { case -3: return 1; case -2: return 2; case -1: return 3; case 0: return 4; case 2: return 5; } return 6; }
int32_t sparse(int32_t x) { switch (x) { case -100: return 1; case -1: return 2; case 3: return 3; case 7: return 4; case 1000: return 5; } return 0; }
int32_t three(int32_t x) { switch (x) { case 1: return 7; case 2: return 8; case 3: return 9; } return 0; }
/* The labels lie near the top of the unsigned range; the hole 0xFFFFFFFC returns 9. */
uint32_t unsigned_dense(uint32_t x) { switch (x) { case 0xFFFFFFF9u: return 1; case 0xFFFFFFFAu: return 2; case 0xFFFFFFFBu: return 3; case 0xFFFFFFFDu: return 4; } return 9; }
/* The labels 0x80000000 and 0xFFFFFFF0 are the largest only in unsigned order; a signed comparison
   would sort them below 1. */
uint32_t unsigned_sparse(uint32_t x) { switch (x) { case 1: return 1; case 100: return 2; case 0x80000000u: return 3; case 0xFFFFFFF0u: return 4; case 7: return 5; } return 9; }
/* The default shares its return with case 9 and stands before case 4, which is still matched
   first. Every path returns inside the switch. */
int32_t shared_cases(int32_t x) { switch (x) { case 1: case 2: return 5; case 9: default: return 6; case 4: return 7; } }
/* 0x100000000 has a zero low half, so both halves must be compared to tell it from 0, which
   returns 0. */
int32_t wide_switch(int64_t x) { switch (x) { case -1: return 1; case 0x100000000ll: return 2; case 5: return 3; case -0x7FFFFFFFFFFFFFFFll: return 4; } return 0; }
int32_t wide_dense(int64_t x) { switch (x) { case 0: return 1; case 1: return 2; case 2: return 3; case 3: return 4; case 4: return 5; } return 0; }
/* 0xFFFFFFFF and the all-ones value have the same low half, and only the high half separates
   results 2 and 4. */
uint32_t unsigned_wide(uint64_t x) { switch (x) { case 1: return 1; case 0xFFFFFFFFull: return 2; case 0x8000000000000000ull: return 3; case 0xFFFFFFFFFFFFFFFFull: return 4; } return 0; }
int32_t no_cases(int32_t x) { switch (x) { default: return 3; } }
int32_t after_goto(int32_t a, int32_t b) { if (a) goto second; return b; second: return a; }
/* A nonzero a jumps forward, then back to return b; a zero a falls through and returns 0. */
int32_t back_and_forth(int32_t a, int32_t b) { goto one; two: return b; one: if (a) goto two; return a; }
int32_t goto_next(int32_t a) { goto next; next: return a; }
void nothing(int32_t a) { return; }
int32_t void_return(int32_t a) { nothing(a); return a; }
