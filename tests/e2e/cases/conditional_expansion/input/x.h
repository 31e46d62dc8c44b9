/* Macro expansion decides which of the marker macros get defined. */
#define CAT(a,b) a##b
#define ID(x) x
#define FIRST(x, ...) x
#define TWICE(x) ID(ID(x))
#if CAT(1,0)
#define A 1
#endif
#if FIRST(0, 1, 2)
#define B 2
#else
/* FIRST leaves only 0, so this branch is taken. */
#define C 3
#endif
#if TWICE(7)
#define D 4
#endif
#ifdef CAT
#define E 5
#endif
#ifndef CAT
#define F 6
#endif
