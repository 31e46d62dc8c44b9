/* Converted to D from x.h by quillan */
module x;
/* inline assembler in inline function bodies */
//C     inline int get_one(void)
//C     {
//C         __asm mov eax, 1
//C     }

//C     inline void spin(int n)
extern (C):
int  get_one();
//C     {
//C         _asm {
//C             mov ecx, n      ; count
//C         again:
//C             dec ecx
//C             jnz again
//C         }
//C     }

//C     inline int add2(int a, int b)
void  spin(int n);
//C     {
//C         asm { mov eax, a; add eax, b }
//C     }

//C     inline void data(void) { __asm { db 1, 2, "ab" } __asm nop }
int  add2(int a, int b);

//C     struct point { int x; int y; };
void  data();
struct point
{
    int x;
    int y;
}
//C     inline int px(struct point *p)
//C     {
//C         __asm {
//C             mov ebx, p
//C             mov eax, [ebx].y
//C             ALIGN 4
//C             lea eax, [ebx+eax*4+8]
//C             fld qword ptr [ebx]
//C             fstp st(1)
//C             rep movsb
//C         }
//C     }
//C     int after;
int  px(point *p);
int after;
