// The per-function code generator. In this tool it is entered only for the
// start-up settings; the rest comes with the back end.
#include "codegen/cgcod.h"

#include "foundation/util.h"

uint32_t cg_default_regsave = 0;
int cg_frame_kind = 0;
uint32_t cg_trace_regs = 0;

[[noreturn]] static void cgcod_assert(int line)
{
    fatal_internal_error("cgcod", line);
}

// BP, SI and DI.
void cod_set_default_saved_regs()
{
    cg_default_regsave = 0xE0;
}

int cod_frame_top() { cgcod_assert(__LINE__); }
int cod_local_frame_offset(Symbol *) { cgcod_assert(__LINE__); }
void cod_make_helper_extern(Symbol *) { cgcod_assert(__LINE__); }
CodeItem *cod_gen_sp_adjust(CodeItem *, int) { cgcod_assert(__LINE__); }
CodeItem *cod_gen_call(CodeItem *, ExprNode *, unsigned) { cgcod_assert(__LINE__); }
uint32_t cod_move_result(TypeNode *, unsigned) { cgcod_assert(__LINE__); }
uint32_t cod_result_regs(TypeNode *, unsigned) { cgcod_assert(__LINE__); }
void cg_regs_clobbered(uint32_t) { cgcod_assert(__LINE__); }
void cg_note_regs_written(uint32_t) { cgcod_assert(__LINE__); }
void cod_gen_push_pop_regs_new(uint32_t, CodeItem **, CodeItem **) { cgcod_assert(__LINE__); }
void cod_peephole(CodeItem *, int) { cgcod_assert(__LINE__); }
void cod_emit_code(CodeItem *) { cgcod_assert(__LINE__); }
void cod_pch_relocate_code(CodeItem **) { cgcod_assert(__LINE__); }
