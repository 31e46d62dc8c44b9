/* Converted to D from k.h by quillan */
module k;
//C     enum T { A = (0xFFFFFFFFu + 1) ? 1 : 2, B = (unsigned char)256 ? 3 : 4, C = !(0xFFFFFFFFu + 1) };
enum T
{
    A = 2,
    B = 4,
    C = 1,
}
//C     enum Q { D = (unsigned)(1 ? -1 : 0) >> 28, F = (unsigned)(1 ? -5 : 3) / 2, G = (1 ? -5 : 3) / 2u };
enum Q
{
    D = 15,
    F = 2147483645,
    G = 2147483645,
}
//C     const _Bool b = 0xFFFFFFFFu + 1;
extern (C):
const bool b = false;
//C     #if !(0xFFFFFFFF + 1)
//C     int not_sum;
int not_sum;
//C     #endif
//C     #if (0xFFFFFFFF + 1) == 0
//C     int sum_is_zero;
int sum_is_zero;
//C     #endif
//C     #if ((1 ? -1 : 0) + 0u) >> 28 == 15
//C     int cond_unsigned;
int cond_unsigned;
//C     #endif
//C     char a1[(unsigned char)-1];
char [255]a1;
//C     char a2[(short)0x10005];
char [5]a2;
//C     char a3[~0xFFFFFFF0u];
char [15]a3;
//C     char a4[(unsigned)(1 ? -1 : 0) >> 28];
char [15]a4;
//C     struct P { char pad[(unsigned char)(0x100+8)]; int x; };
struct P
{
    char [8]pad;
    int x;
}
//C     char a5[sizeof(struct P)];
char [12]a5;
