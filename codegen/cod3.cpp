// The code generator's target parameters and their 32-bit set-up.
//
// The parameters start with the values of the 16-bit memory models; the
// command line calls cod3_setup_target32 for a 32-bit model (the default).
#include "codegen/cgcod.h"
#include "codegen/cod3.h"
#include "foundation/util.h"
#include "include/settings.h"

// The target parameters, in one record so that the run reset puts the
// 16-bit values back after a run set up a 32-bit model.
struct Cod3Target {
    uint32_t alloc_regs = 0xCF;   // AX CX DX BX SI DI: what the allocator hands out
    uint32_t byte_regs = 0x0F;    // AX CX DX BX: registers with byte forms
    int frame_rm = 6;             // ModRM r/m of BP plus a displacement
    uint32_t long_regs = 0x5;     // registers of a 4-byte long: DX AX
    uint32_t long2_regs = 0xA;    // registers of the second long operand: BX CX
    uint32_t quad_regs = 0xF;     // registers of an 8-byte value: AX CX DX BX
    int stack_align = 2;          // alignment of the stack in bytes
};
static Cod3Target cod3_target;

uint32_t &cod_alloc_regs = cod3_target.alloc_regs;
uint32_t &cod_byte_regs = cod3_target.byte_regs;
int &cod_frame_rm = cod3_target.frame_rm;
uint32_t &cod_long_regs = cod3_target.long_regs;
uint32_t &cod_long2_regs = cod3_target.long2_regs;
uint32_t &cod_quad_regs = cod3_target.quad_regs;
int &cod_stack_align = cod3_target.stack_align;

// 32-bit code: BP plus a displacement is r/m 5, the accumulator moves to and
// from a memory offset take a 4-byte offset, the near conditional jumps a
// 4-byte displacement, long values live in one register, and the called
// function also keeps BX (and ES in the flat Win32 model).
void cod3_setup_target32()
{
    cod_frame_rm = 5;
    cod_opcode_props[0xA0] = 0x45;
    cod_opcode_props[0xA1] = 0x45;
    cod_opcode_props[0xA2] = 0x45;
    cg_default_regsave = 0xE8;
    cod_long_regs = 0x1;
    cod_long2_regs = 0x4;
    cod_quad_regs = 0x5;
    cod_opcode_props[0xA3] = 0x45;
    if (settings.flags3 & CMD3_flat)
        cg_default_regsave |= 1u << 24;
    for (int op = 0x80; op <= 0x8F; op++)
        cod_opcode_props_0f[op] = 0x46;
    cod_stack_align = 4;
}

Cod3State cod3_state = {};

// The encoder's state, the target parameters and the opcode property
// entries that the 32-bit set-up rewrites go back to their start.
void cod3_reset()
{
    cod3_state = Cod3State{};
    cod3_target = Cod3Target{};
    cod_opcode_props = cod_opcode_props_stored;
    cod_opcode_props_0f = cod_opcode_props_0f_stored;
}

void cod3_assert(int number)
{
    fatal_internal_error("cod3", number);
}
