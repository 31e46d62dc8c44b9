// Calls into the exception-handling run time: the local unwind of the
// __try blocks a jump or return leaves, setjmp under an exception frame,
// and the C++ frame-handler stub. Called only by the code generator.
#include "parser/nteh.h"

#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "dwriter/out.h"
#include "iasm/cgen.h"
#include "include/block.h"
#include "include/code.h"
#include "include/el.h"
#include "include/symbol.h"
#include "include/type.h"
#include "include/tycodes.h"
#include "parser/eh.h"
#include "parser/rtlsym.h"

namespace {

enum : unsigned { AX = 0, CX = 1, DX = 2 };
// The registers a run-time routine of the exception frame may change.
constexpr uint32_t DESTROYED = 1u << AX | 1u << CX | 1u << DX;

CodeItem *push_const(CodeItem *list, intptr_t value)
{
    bool small = value >= -128 && value <= 127;
    return cgen_append_op_ea_val(list, small ? 0x6A : 0x68, 0, value);
}

CodeItem *call(CodeItem *list, Symbol *s)
{
    CodeItem t{};
    t.opcode = 0xE8;
    t.kind2 = kind_func;
    t.opnd2.s.sym = s;
    t.flags = ci_self_rel | ci_fix_off;
    cgcod.called_function = 1;
    return cgen_append_copy(list, &t);
}

unsigned lowest_reg(uint32_t mask)
{
    unsigned r = 0;
    while (r < 32 && !(mask & 1u << r))
        r++;
    return r;
}

}  // namespace

CodeItem *seh_gen_local_unwind(BasicBlock *b, intptr_t index)
{
    // A return's value stays in its registers across the call.
    uint32_t keep = 0;
    if (b && b->kind == BK_retexp && b->expr)
        keep = cod_result_regs(tybasic(b->expr->eflags)) & DESTROYED;
    CodeItem *pushes = nullptr, *pops = nullptr;
    cod_gen_push_pop_regs_new(keep, &pushes, &pops);
    CodeItem *list = codelist_join(cg_regs_clobbered(DESTROYED & ~keep), pushes);
    list = push_const(list, index);
    // The registration record starts at its link field.
    list = cgen_append_op_ea_fl(list, 0x8D, 0x45, kind_const, seh_link_offset());   // LEA EAX, [EBP + link]
    list = cod_gen_push_reg(list, AX);
    list = call(list, nteh_runtime(RTLSYM_local_unwind2));
    list = cod_gen_sp_adjust(list, -8);
    return codelist_join(list, pops);
}

CodeItem *nteh_gen_setjmp(ExprNode *e, uint32_t *wanted)
{
    // The buffer's address first, into a register, before the pushes.
    uint32_t m = cod_alloc_regs & ~(1u << reg_sp | 1u << reg_bp);
    CodeItem *list = cgen_append_elem_code(nullptr, e->left, &m, 0);
    unsigned buf = lowest_reg(m);
    int32_t bytes = 0;
    switch (nteh_frame_kind()) {
    case NTEH_frame_seh:
        // The try level in force when setjmp was called.
        list = cgen_append_op_ea_fl(list, 0xFF, 0x75, kind_const, seh_try_level_offset());   // PUSH [EBP - 4]
        list = push_const(list, 1);
        bytes = 8;
        break;
    case NTEH_frame_cpp: {
        Symbol *table = eh_table_symbol();
        if (!table)
            nteh_assert(NTEH_IE_no_eh_table);
        list = push_const(list, eh_get_state());
        list = cgen_append_op_ea_imm(list, 0x68, 0, kind_extern, table);
        list = push_const(list, 2);
        bytes = 12;
        break;
    }
    case NTEH_frame_none:
        list = push_const(list, 0);
        bytes = 4;
        break;
    default:
        nteh_assert(NTEH_IE_frame_kind);
    }
    list = cod_gen_push_reg(list, buf);
    bytes += 4;
    list = codelist_join(list, cg_regs_clobbered(DESTROYED));
    list = call(list, nteh_runtime(RTLSYM_setjmp3));
    list = cod_gen_sp_adjust(list, -bytes);
    return codelist_join(list, cod_move_result(e, 1u << AX, wanted));
}

Symbol *seh_gen_framehandler(Symbol *table)
{
    Symbol *stub = seh_framehandler_sym();
    CodeItem *list = cgen_append_op_ea_imm(nullptr, 0xB8, 0, kind_extern, table);   // MOV EAX, offset table
    CodeItem t{};
    t.opcode = 0xE9;
    t.kind2 = kind_func;
    t.opnd2.s.sym = nteh_runtime(RTLSYM_cpp_framehandler);
    t.flags = ci_self_rel | ci_fix_off;
    list = cgen_append_copy(list, &t);
    cod_peephole(list, nullptr);
    stub->segment = SEG_code;
    stub->offset = out_segments[SEG_code].offset;
    cod_emit_code(list);
    code_list_free(list);
    return stub;
}
