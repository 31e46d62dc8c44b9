// Loads of the address of a symbol: an immediate address for static data
// and functions, LEA of the frame slot for frame variables.
#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "codegen/cod4_shared.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "repr/symbol.h"

namespace {

// Builds the code that puts a symbol's address into a register, a far register pair, or on the
// stack. cod_gen_symbol_address settles the flags and the register choice first, then has
// cod_gen_lea_symbol produce the offset and, for far addresses, far_segment produce the segment. A
// symbol whose record has no location yet is placed by its storage class, so the same answer
// drives both the offset form and the segment choice. Pushes also update the shared cgcod
// counters, which must stay in step with the emitted code.
unsigned location_of(Symbol *s)
{
    if (s->location != kind_none)
        return s->location;
    switch (s->sclass) {
    case sc_auto: case sc_register: return kind_auto;
    case sc_parameter: case sc_regpar: return kind_param;
    case sc_extern: return kind_extern;
    case sc_bprel: return kind_bp_rel;
    default: return kind_data;
    }
}

// MOV r, address (or PUSH address for the stack).
CodeItem *immediate_address(CodeItem *list, ExprNode *e, unsigned reg, unsigned kind)
{
    // The operand carries symbol and offset rather than a number; ci_fix_off asks for the offset
    // part of the address to be filled in later.
    CodeItem t{};
    t.kind2 = (uint8_t)kind;
    t.opnd2.s.sym = e->sym;
    t.opnd2.s.offset = e->offset;
    t.flags = ci_fix_off;
    if (reg == reg_stack) {
        t.opcode = 0x68;
        list = cgen_append_copy(list, &t);
        // A push moves the stack pointer, so the frame is marked as needing BP and the pushed
        // bytes are counted along with the instruction.
        cgcod.frame_needs_bp = 1;
        cgcod.pushed_bytes += cod_word_size();
        return cgen_append_special_value(list, cod_word_size());
    }
    // The low three register bits go into the opcode and the fourth into REX.B: register 9 gives
    // 0xB9 with REX_B. REX_W makes the immediate 64 bits wide, enough for a full address.
    t.opcode = 0xB8 + (reg & 7);
    if (reg & 8)
        t.rex |= REX_B;
    if (cod_model64())
        t.rex |= REX_W;
    return cgen_append_copy(list, &t);
}

// The segment register that addresses storage of an operand kind: 1 CS
// for code, 2 SS for the frame, 3 DS for static data.
unsigned kind_segment(unsigned kind)
{
    switch (kind) {
    case kind_func: case kind_code: case kind_block: case kind_cs_data: case kind_block_addr:
        return 1;
    case kind_auto: case kind_regvar_frame: case kind_param: case kind_cse: case kind_float_save:
    case kind_reg_save: case kind_x87_temp: case kind_bp_rel: case kind_alloca: case kind_stack_rel:
        return 2;
    default:
        return 3;
    }
}

// Loads the segment of the node's symbol into register s: from a segment
// relocation when the symbol may live in a segment of its own, else from
// the segment register that addresses its storage.
CodeItem *far_segment(ExprNode *e, unsigned s)
{
    // A negative answer means that no segment register can be relied on, so the segment value
    // itself becomes a relocated immediate.
    int sreg = cod_symbol_segment_reg(e);
    CodeItem t{};
    if (sreg < 0) {
        t.opcode = 0xB8 + (s & 7);
        t.kind2 = kind_extern;
        t.opnd2.s.sym = e->sym;
        t.flags = ci_fix_seg;
    } else {
        t.opcode = 0x8C;
        // The segment register sits in the reg field and the target in rm: DS (3) into AX (0)
        // gives 0xC0 | 0x18 | 0 = 0xD8.
        t.modrm = (uint8_t)(0xC0 | (sreg << 3) | (s & 7));
    }
    return cgen_append_copy(nullptr, &t);
}

}  // namespace

int cod_symbol_segment_reg(ExprNode *e)
{
    // Returns the number of the segment register that reaches the symbol, or -1 when its segment
    // has to be loaded by relocation.
    Symbol *sym = e->sym;
    unsigned kind = location_of(sym);
    if (kind == kind_seg_offset)
        cod1_assert(COD1_symbol_kind);
    uint32_t sty = sym->type ? sym->type->ty : e->eflags;
    unsigned scode = tybasic(sty);
    bool far_fn = (ty_attr_table[scode] & TYA_far_func) || scode == ty_interrupt_func;
    // A far function may lie outside the current code segment when it is external, inline or
    // covered by the settings bit, so CS is not assumed to reach it.
    if (far_fn && (sym->sclass == sc_extern || sym->sclass == sc_inline || sym->sclass == sc_sinline ||
                   sym->sclass == sc_einline || (settings.flags1 & 0x1000)))
        return -1;
    if (kind == kind_far_data)
        return -1;
    // Data marked mTYcs is reached through CS as long as it shares the current function's segment.
    // In a different segment it needs a relocation, if the target setting or comdat storage calls
    // for one.
    if ((sty & mTYcs) && sym_current_function && sym->segment != sym_current_function->segment &&
        ((settings.target_env & 0x5) || sym->sclass == sc_comdat))
        return -1;
    return (int)((sty & mTYcs) ? kind_segment(kind_cs_data) : kind_segment(kind));
}

CodeItem *cod_gen_lea_symbol(ExprNode *e, unsigned reg)
{
    if (e->op != op_var && e->op != op_relconst)
        cod1_assert(COD1_symbol_kind);
    unsigned kind = location_of(e->sym);
    switch (kind) {
    case kind_func:
        // A function's operand is labelled kind_extern here, whatever its own location kind.
        return immediate_address(nullptr, e, reg, kind_extern);
    case kind_data: case kind_udata: case kind_far_data: case kind_cs_data: case kind_extern:
        return immediate_address(nullptr, e, reg, kind);
    case kind_sym27:
        if (cod_model64())
            cod1_assert(COD1_symbol_kind);
        return immediate_address(nullptr, e, reg, kind);
    case kind_seg_offset: {
        // This kind is addressed by segment and offset without a symbol, and it has no push form,
        // hence the assertion for the stack.
        CodeItem t{};
        t.opcode = 0xB8 + (reg & 7);
        t.kind2 = kind_seg_offset;
        t.opnd2.seg.offset = e->offset;
        if (reg == reg_stack)
            cod1_assert(COD1_symbol_kind);
        return cgen_append_copy(nullptr, &t);
    }
    case kind_reg: case kind_auto: case kind_regvar_frame: case kind_param: case kind_float_save:
    case kind_bp_rel: {
        // Recorded so that the rest of code generation knows that the function refers to its
        // parameters.
        if (kind == kind_param)
            cgcod.params_used = 1;
        CodeItem cs{};
        if (reg == reg_stack) {
            // LEA cannot write to the stack, so the address is formed in a scratch register and
            // then pushed.
            uint32_t m = cod_alloc_regs;
            unsigned t;
            CodeItem *list = cg_alloc_regs(&m, &t, ty_uint);
            list = codelist_join(list, cod_gen_ea_instr(e, &cs, 0x8D, t, 0, 0, 0));
            // REX_W goes on the last instruction, so it has to be set while that is still the LEA,
            // before the push is appended.
            if (cod_model64())
                cgen_code_orrex(cgen_code_last(list), REX_W);
            list = cod_gen_push_reg(list, t);
            cgcod.frame_needs_bp = 1;
            cgcod.pushed_bytes += cod_word_size();
            return cgen_append_special_value(list, cod_word_size());
        }
        CodeItem *list = cod_gen_ea_instr(e, &cs, 0x8D, reg, 0, 0, 0);
        if (cod_model64())
            cgen_code_orrex(cgen_code_last(list), REX_W);
        return list;
    }
    default:
        cod1_assert(COD1_symbol_kind);
    }
}

CodeItem *cod_gen_symbol_address(ExprNode *e, uint32_t *wanted)
{
    CodeItem *flags = nullptr;
    if (*wanted & mask_flags) {
        *wanted &= ~mask_flags;
        // The address of a symbol counts as non-null, so testing the stack pointer against itself
        // yields the "not zero" flags. This code is placed first; the MOV, LEA and PUSH forms that
        // follow leave the flags alone.
        flags = cod_gen_reg_reg(nullptr, 0x85, reg_sp, reg_sp);
        if (cod_model64())
            cgen_code_orrex(flags, REX_W);
    }
    if (*wanted == 0)
        return flags;
    if (!e)
        cod1_assert(COD1_null_expr);
    uint32_t ty = e->eflags;
    unsigned code = tybasic(ty);
    uint32_t ptr_ty = ty;
    // For these codes and for functions the node's type is replaced by a pointer type code, which
    // then decides the size. Wanting ES or CX, or a far type, selects 33 in place of 29; other
    // types keep their own code.
    if (code == 20 || code == 23 || code == 26 || code == ty_struct || code == 39) {
        ptr_ty = ((*wanted & (mask_es | (1u << reg_cx))) || (ty & mTYfar)) ? 33 : 29;
    } else if (code == 46) {
        ptr_ty = 33;
    }
    else if (ty_attr_table[code] & TYA_function)
        ptr_ty = (ty_attr_table[code] & TYA_far_func) ? 33 : 29;
    unsigned reg;
    uint32_t m = *wanted;
    // With the stack as sole destination no register is allocated.
    if (m == mask_stack) {
        *wanted = mask_stack;
        return codelist_join(flags, cod_gen_lea_symbol(e, reg_stack));
    }
    // An address wider than a word has a segment part.
    bool far = ty_size_table[tybasic(ptr_ty)] > cod_word_size();
    CodeItem *list;
    if (far && (m & mask_es)) {
        // ES is not a register the pair allocator hands out: the offset
        // register is allocated alone and ES joins it.
        m &= cod4::low_word_regs;
        list = cg_alloc_regs(&m, &reg, ty_near_ptr);
        m |= mask_es;
    } else {
        list = cg_alloc_regs(&m, &reg, ptr_ty);
    }
    *wanted = m;
    if (!far)
        return codelist_join3(flags, list, cod_gen_lea_symbol(e, reg));

    // A far address: the segment goes to s (and on to ES when ES is
    // wanted), the offset to the low-word register.
    unsigned off, seg;
    CodeItem *segcode = nullptr;
    if (m & mask_es) {
        // An immediate cannot be moved straight into ES, so a general register carries the
        // segment. It must differ from the offset register: with the offset in BX, 0x8D loses bit
        // 3 and leaves AX, DX and DI.
        off = cg_lowest_reg(m & cod4::low_word_regs);
        uint32_t sm = 0x8D & ~(1u << off);   // AX DX BX DI
        segcode = cg_alloc_regs(&sm, &seg, ty_int);
    } else {
        // Without ES a register pair was allocated: reg receives the segment and the pair's
        // low-word member the offset.
        seg = reg;
        off = cg_lowest_reg(m & cod4::low_word_regs);
    }
    segcode = codelist_join(segcode, far_segment(e, seg));
    if (m & mask_es) {
        CodeItem t{};
        t.opcode = 0x8E;
        // ES is number 0 in the reg field, so just the source register shows: DX (2) gives 0xC2.
        t.modrm = (uint8_t)(0xC0 | (seg & 7));
        segcode = cgen_append_copy(segcode, &t);
    }
    return codelist_join(codelist_join3(flags, list, segcode), cod_gen_lea_symbol(e, off));
}
