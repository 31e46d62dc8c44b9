// The per-function code generator. In this tool it is entered only for the
// start-up settings; the rest comes with the back end.
#include "codegen/cgcod.h"

#include "foundation/util.h"

// The module's state.
struct CgState {
    uint32_t default_regsave = 0;   // registers that called functions preserve
    int frame_kind = 0;             // frame kind of the current function
    uint32_t trace_regs = 0;        // register set of the tracing hooks
    RegState reg_state = {};
    int32_t stack_depth = 0;        // bytes pushed on the machine stack
    int32_t pending_cleanups = 0;   // stack clean-ups not yet appended
};
static CgState cg_state;

uint32_t &cg_default_regsave = cg_state.default_regsave;
int &cg_frame_kind = cg_state.frame_kind;
uint32_t &cg_trace_regs = cg_state.trace_regs;
RegState &cg_reg_state = cg_state.reg_state;
int32_t &cg_stack_depth = cg_state.stack_depth;
int32_t &cg_pending_cleanups = cg_state.pending_cleanups;

void cgcod_reset()
{
    cg_state = CgState{};
}

CgFrame cg_frame = {};

void cg_frame_reset()
{
    cg_frame = CgFrame{};
}

// The routines of the code generator proper that no path of this tool
// reaches yet end the run as internal errors, by fixed number. Numbers of
// routines that have since been built stay unused.
enum : int {
    CGCOD_frame_top_unused = 1,
    CGCOD_local_frame_offset_unused,
    CGCOD_make_helper_extern,
    CGCOD_gen_call,
    CGCOD_result_regs,
    CGCOD_regs_clobbered,
    CGCOD_note_regs_written_unused,
    CGCOD_push_pop_regs,
    CGCOD_peephole_unused,
    CGCOD_gen_expr,
    CGCOD_alloc_regs,
    CGCOD_is_reg_variable,
};

[[noreturn]] static void cgcod_assert(int number)
{
    fatal_internal_error("cgcod", number);
}

// BP, SI and DI.
void cod_set_default_saved_regs()
{
    cg_default_regsave = 0xE0;
}

void cod_make_helper_extern(Symbol *) { cgcod_assert(CGCOD_make_helper_extern); }
CodeItem *cod_gen_call(CodeItem *, ExprNode *, unsigned) { cgcod_assert(CGCOD_gen_call); }
uint32_t cod_result_regs(TypeNode *, unsigned) { cgcod_assert(CGCOD_result_regs); }
void cg_regs_clobbered(uint32_t) { cgcod_assert(CGCOD_regs_clobbered); }
void cod_gen_push_pop_regs_new(uint32_t, CodeItem **, CodeItem **) { cgcod_assert(CGCOD_push_pop_regs); }
CodeItem *cg_gen_expr(ExprNode *, uint32_t *, int) { cgcod_assert(CGCOD_gen_expr); }
CodeItem *cg_alloc_regs(uint32_t *, unsigned *, uint32_t) { cgcod_assert(CGCOD_alloc_regs); }
bool cg_is_reg_variable(ExprNode *, uint32_t *, unsigned *) { cgcod_assert(CGCOD_is_reg_variable); }
