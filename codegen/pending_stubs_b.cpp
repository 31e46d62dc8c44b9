// Bodies for routines of other parts of the back end that the frame code
// calls before those parts exist, and the register-state values it shares
// with them.
#include "codegen/pending_stubs_b.h"

#include "codegen/cgcod.h"
#include "codegen/cgreg.h"
#include "codegen/cod3_prolog.h"
#include "foundation/util.h"

enum : int {
    PENDING_seh_gen_prolog = 1,
    PENDING_seh_gen_epilog = 2,
    PENDING_seh_frame_size = 3,
};

CodeItem *seh_gen_prolog() { fatal_internal_error("nteh", PENDING_seh_gen_prolog); }
CodeItem *seh_gen_epilog() { fatal_internal_error("nteh", PENDING_seh_gen_epilog); }
int32_t seh_frame_size() { fatal_internal_error("nteh", PENDING_seh_frame_size); }

uint32_t unsaved_preserved = 0;

// The registers leave the callee-saved registers not yet written and the
// registers still holding a parameter, and join the registers written;
// writing a register parameter ends the parameters' stay in registers.
void cg_note_regs_written(uint32_t mask)
{
    unsaved_preserved &= ~mask;
    cg_reg_state.param_regs &= ~mask;
    cg_reg_state.used_regs |= mask;
    if (mask & cg_reg_state.regparam_regs)
        cg_reg_state.param_regs = 0;
}

// The depth-first block array, which the per-function driver fills.
BasicBlock **cg_dfo = nullptr;
unsigned cg_dfo_count = 0;
