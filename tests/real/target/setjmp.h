/* setjmp.h for the 32-bit Windows target */
#ifndef _SETJMP_H_TARGET
#define _SETJMP_H_TARGET
#define _JBLEN 16
typedef int jmp_buf[_JBLEN];
int setjmp(jmp_buf env);
void longjmp(jmp_buf env, int value);
#endif
