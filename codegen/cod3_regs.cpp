// The register masks of the memory model and the registers in which a
// function returns a value of each type.
#include <cstdio>

#include "codegen/cgcod.h"
#include "codegen/cod3.h"
#include "foundation/util.h"
#include "include/settings.h"
#include "include/type.h"

void cod_set_reg_masks()
{
    if (cod_model64()) {
        cod_alloc_regs = 0xFFCF;
        cod_byte_regs = 0xFFCF;
    } else {
        cod_alloc_regs = 0xCF;
        cod_byte_regs = 0x0F;
    }
}

uint32_t cod_result_regs(uint32_t ty)
{
    bool x87_model = (settings.target_env & ENV_flat32) != 0;
    uint32_t code = tybasic(ty) & 0xFF;
    switch (code) {
    case 0: case 1: case 2: case 3: case 5: case 6: case 7: case 8: case 10: case 11:
    case 28: case 29: case 30: case 31:
        return 1;
    case 12: case 13: case 14:
        return cod_model16() ? 5 : 1;
    case 15: case 16:
        return cod_model64() ? 1 : cod_model16() ? cod_quad_regs : 5;
    case 17: case 21:
        if (cod_model64())
            return 0x10000;
        if (x87_model)
            return 1u << reg_x87_top;
        return cod_model16() ? 5 : 1;
    case 18: case 19: case 22:
        if (cod_model64())
            return 0x10000;
        return x87_model ? 1u << reg_x87_top : cod_quad_regs;
    case 20: case 23:
        return 1u << reg_x87_top;
    case 24: case 25:
        return cod_model64() ? 0x30000 : 1u << reg_x87_pair;
    case 26:
        return 1u << reg_x87_pair;
    case 33: case 34:
        return 5;
    case 35:
        return 0xC;
    case 37: case 38:
        return 0;
    case 60: case 61:
        if (!cod_model64())
            cod3_assert(COD3_result_type);
        return 5;
    case 62: case 63: case 64: case 65: case 66: case 67: case 68: case 69: case 70: case 71:
        // Vector types need the SIMD support, which no switch of this tool
        // turns on: without it the run ends as the user's error.
        if (!settings.sse) {
            printf("SIMD operations not supported on this platform\n");
            fatal_exit(1);
        }
        return 0x10000;
    default:
        cod3_assert(COD3_result_type);
    }
}
