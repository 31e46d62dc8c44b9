// Target setup of the code generator's register and instruction tables.
#include "codegen/cgcod.h"

#include "include/settings.h"

// For 32-bit code the called function preserves BX, BP, SI and DI; the
// Win32 targets add the bit that marks the frame-based exception chain.
void cod3_setup_target32()
{
    cg_default_regsave = 0xE8;
    if (settings.flags3 & 0x10)
        cg_default_regsave |= 0x1000000;
}
