// The code generator's process-wide state and the start-up settings.
#include "codegen/cgcod.h"

#include <cstdlib>

#include "foundation/util.h"

// The module's state.
struct CgState {
    uint32_t default_regsave = 0;   // registers that called functions preserve
    int frame_kind = 0;             // frame kind of the current function
    int32_t eh_table_frame = 0;     // frame value the exception table records
    uint32_t trace_regs = 0;        // register set of the tracing hooks
    RegState reg_state = {};
    int32_t stack_depth = 0;        // bytes pushed on the machine stack
    int32_t pending_cleanups = 0;   // stack clean-ups not yet appended
};
static CgState cg_state;

uint32_t &cg_default_regsave = cg_state.default_regsave;
int &cg_frame_kind = cg_state.frame_kind;
int32_t &cg_eh_table_frame = cg_state.eh_table_frame;
uint32_t &cg_trace_regs = cg_state.trace_regs;
RegState &cg_reg_state = cg_state.reg_state;
int32_t &cg_stack_depth = cg_state.stack_depth;
int32_t &cg_pending_cleanups = cg_state.pending_cleanups;

CgFrame cg_frame = {};
CgcodState cgcod = {};
BasicBlock **cg_dfo = nullptr;
unsigned cg_dfo_count = 0;

void cgcod_reset()
{
    // A run that ended inside a function leaves its block table.
    free(cgcod.block_consts);
    cg_state = CgState{};
    cgcod = CgcodState{};
    cg_dfo = nullptr;
    cg_dfo_count = 0;
}

void cg_frame_reset()
{
    cg_frame = CgFrame{};
}

void cgcod_assert(int number)
{
    fatal_internal_error("cgcod", number);
}

// BP, SI and DI.
void cod_set_default_saved_regs()
{
    cg_default_regsave = 0xE0;
}

// The routines of the frame code that no path reaches yet end the run as
// internal errors, by fixed number.
