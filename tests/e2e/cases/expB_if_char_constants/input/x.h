/*
 * Tests character constants, defined and unknown names in #if, defining a macro where a condition
 * holds.
 */
#if 'A' == 65 && '\n' == 10 && 'a' - 'A' == 32
#define CHARS 1
#endif
#if defined(CHARS) && defined CHARS && !defined(MISSING)
#define DEF 2
#endif
#if MISSING_NAME == 0 && !MISSING_NAME
/* A name that is no macro counts as 0 in #if, so both tests hold. */
#define ZERO 3
#endif
#if 'B' == 65
#define WRONG 4
#endif
#if true || false
#define TRUE_IS_A_NAME 5
#endif
