/* inline assembler in inline function bodies */
inline int get_one(void)
{
    /* There is no return statement: an int result is whatever eax holds at the end. */
    __asm mov eax, 1
}

inline void spin(int n)
{
    /* The test follows the decrement, so n = 3 makes three passes. */
    _asm {
        mov ecx, n      ; count
    again:
        dec ecx
        jnz again
    }
}

inline int add2(int a, int b)
{
    /* The sum stays in eax and so becomes the return value. */
    asm { mov eax, a; add eax, b }
}

inline void data(void) { __asm { db 1, 2, "ab" } __asm nop }

struct point { int x; int y; };
inline int px(struct point *p)
{
    __asm {
        mov ebx, p
        mov eax, [ebx].y
        ALIGN 4
        lea eax, [ebx+eax*4+8]
        fld qword ptr [ebx]
        fstp st(1)
        rep movsb
    }
}
int after;
