/* Constant expressions whose values depend on operand types, through casts, wraparound and mixed
   signedness. */
enum T { A = (0xFFFFFFFFu + 1) ? 1 : 2, B = (unsigned char)256 ? 3 : 4, C = !(0xFFFFFFFFu + 1) };
/* With 32-bit int, D is 15; F and G are both 0x7FFFFFFD, because -5 divides as 0xFFFFFFFB. */
enum Q { D = (unsigned)(1 ? -1 : 0) >> 28, F = (unsigned)(1 ? -5 : 3) / 2, G = (1 ? -5 : 3) / 2u };
const _Bool b = 0xFFFFFFFFu + 1;
#if !(0xFFFFFFFF + 1)
int not_sum;
#endif
#if (0xFFFFFFFF + 1) == 0
int sum_is_zero;
#endif
#if ((1 ? -1 : 0) + 0u) >> 28 == 15
int cond_unsigned;
#endif
char a1[(unsigned char)-1];
char a2[(short)0x10005];
char a3[~0xFFFFFFF0u];
char a4[(unsigned)(1 ? -1 : 0) >> 28];
struct P { char pad[(unsigned char)(0x100+8)]; int x; };
char a5[sizeof(struct P)];
