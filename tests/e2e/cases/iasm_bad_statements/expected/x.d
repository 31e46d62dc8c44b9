/* Converted to D from x.h by quillan */
module x;
//C     inline int f(int n)
//C     {
//C         __asm {
//C             mov eax, n
//C             foo eax
//C             mov eax, [eax+ebx+ecx]
//C             mov al, n
//C             ALIGN 3
//C             vblendps xmm0, xmm1, xmm2
//C             add eax, n
//C         }
//C     }
//C     inline void g(void) { __asm rep movsb
extern (C):
int  f(int n);
//C     }
//C     int after;
void  g();
int after;
