/* Puts assembler statements, some using the C parameter n, inside inline functions. */
inline int f(int n)
{
    __asm {
        mov eax, n
        foo eax
        mov eax, [eax+ebx+ecx]
        mov al, n
        ALIGN 3
        vblendps xmm0, xmm1, xmm2
        add eax, n
    }
}
inline void g(void) { __asm rep movsb
}
int after;
