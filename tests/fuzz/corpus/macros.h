/* object-like and function-like macros */
#define SIZE 16
#define BIG 0x7fffffffUL
#define WIDE 12LL
#define PI 3.14159f
#define ALIAS SIZE
/* The chosen argument is evaluated twice, so arguments with side effects do not suit it. */
#define MAX(a, b) ((a) > (b) ? (a) : (b))
#define STR(x) #x
#define CAT(a, b) a##b
#define VA(...) f(__VA_ARGS__)
#if defined(SIZE) && SIZE * 2 == 32 && !defined(NOPE)
/* Pastes the name ok1 and initializes it to 2. */
int CAT(ok, 1) = MAX(1, 2);
#elif SIZE
#error no
#else
#endif
#undef ALIAS
#ifdef __NT__
char s[] = STR(hello);
#endif
