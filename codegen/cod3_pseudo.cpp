// Resolution of the frame-relative operands and of the markers that stand
// for stack movements and frame addresses: once the frame is laid out,
// every such operand becomes a plain displacement from BP or SP.
#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "dwriter/out.h"
#include "include/block.h"
#include "include/settings.h"
#include "include/symbol.h"

namespace {

enum : uint32_t {
    SYM_no_pointer = 0x400,    // no pointer reaches the symbol
    SYM_unused = 0x800,        // the symbol is never used
    // A symbol with this bit keeps its storage even when no pointer reaches it; only SYM_unused
    // still drops it.
    SYM_regcand = 0x40000,
};

// A register variable's register, in the low byte of the code generator's
// fourth word, and its register mask, in the word that functions use for
// their preserved registers.
unsigned sym_reg(const Symbol *s) { return s->cg_word4 & 0xFF; }
// Bit n stands for register n. frame_slot insists that no bit other than the one for sym_reg is
// set before it uses the register.
uint32_t sym_reg_mask(const Symbol *s) { return s->regsave; }

// A symbol that needs no storage. This tool has no debug information, so
// the relaxed test applies whenever the function has no inline assembler.
bool needs_no_storage(const Symbol *s)
{
    if (s->flags & SYM_unused)
        return true;
    // Inline assembler anywhere in the function switches this test off, so that only symbols
    // marked unused lose their storage there.
    return (s->flags & SYM_no_pointer) && !(s->flags & SYM_regcand) && !cg_frame.has_inline_asm;
}

// The address-size flag swaps the two smaller models: 32-bit addressing holds with word size 4
// without the flag or word size 2 with it. With word size 8 the flag makes no difference, and the
// ModRM byte is read by the 32-bit rules.
bool addr32(const CodeItem *c)
{
    int ws = cod_word_size();
    return ws == 8 || (ws == 4) != ((c->flags & ci_addrsize) != 0);
}

bool has_displacement(const CodeItem *c)
{
    unsigned mod = c->modrm >> 6, rm = c->modrm & 7;
    if (mod == 1 || mod == 2)
        return true;
    if (mod != 0)
        return false;
    // Mode 0 carries a displacement only in its forms without a base register. ModRM 0x05 has one
    // under 32-bit rules, while 0x00 has none; the SIB byte counts only when rm is 4.
    return addr32(c) ? rm == 5 || (rm == 4 && (c->sib & 7) == 5) : rm == 6;
}

bool has_immediate(const CodeItem *c, uint8_t prop)
{
    if (prop & PROP_imm)
        return true;
    unsigned key = c->opcode & 0xFF;
    // Opcodes F6 and F7 are groups whose operation sits in the ModRM reg field, so the opcode's
    // property cannot answer. Only TEST, fields 0 and 1, takes an immediate: F7 with ModRM 0xC0
    // has one, F7 with 0xD8 (NEG) has none.
    return !(c->flags & ci_vex) && c->opcode < 0x100 && (key == 0xF6 || key == 0xF7) && ((c->modrm >> 3) & 7) <= 1;
}

int64_t symbol_disp(const OperandValue &v)
{
    // Both parts are widened as signed values before the addition, so a negative offset stays
    // negative in the 64-bit result.
    return (int64_t)(int32_t)v.s.offset + (int32_t)v.s.sym->offset;
}

void set_const(OperandValue &v, uint8_t &kind, int64_t value)
{
    v.value = value;
    kind = kind_const;
}

// A static-data operand: an external reference in the 64-bit model or for
// a shared definition, else an offset in the data segment `seg`.
void static_data(OperandValue &v, uint8_t &kind, int seg)
{
    Symbol *s = v.s.sym;
    if (cod_model64() || (kind == kind_data && s->sclass == sc_comdat)) {
        kind = kind_extern;
        return;
    }
    // The sum must be taken before the writes below, which replace the operand's symbol form with
    // its segment form.
    uint32_t offset = v.s.offset + s->offset;
    v.value = 0;
    v.seg.offset = offset;
    v.seg.seg = seg;
    kind = kind_seg_offset;
}

// Without a frame pointer, BP plus a displacement becomes SP plus the
// displacement and the depth.
void frame_pointer_step(CodeItem *c)
{
    CgFrame &f = cg_frame;
    if (!f.has_frame_pointer) {
        if (cod_model16())
            cod3_assert(COD3_pseudo_no_frame16);
        c->opnd1.value += f.depth;
        unsigned mod = c->modrm >> 6, rm = c->modrm & 7;
        if (rm == 4) {
            // Only a SIB byte that really has BP as its base can be switched to SP. Base 5 with
            // mode 0 means no base register at all.
            if ((c->sib & 7) != 5 || mod == 0)
                cod3_assert(COD3_pseudo_sib_base);
            // Scale and index survive; only the base changes from 5 (BP) to 4 (SP).
            c->sib = (uint8_t)((c->sib & ~7) | 4);
        } else {
            if (rm != 5)
                cod3_assert(COD3_pseudo_rm);
            // SP can be a base only through a SIB byte, so rm becomes 4 and SIB 0x24 names SP
            // without an index. Mode 2 gives the displacement 32 bits, as the added depth may
            // outgrow a byte. ModRM 0x4D thus becomes 0x8C, with the reg field 1 kept.
            c->modrm = (uint8_t)((c->modrm & 0x38) | 0x80 | 4);
            c->sib = 0x24;
        }
    }
    c->kind1 = kind_const;
}

// The frame slot of a symbol in the area at `area`; `push` adds the bytes
// of the prolog's pushes.
void frame_slot(CodeItem *c, int32_t area, bool push)
{
    CgFrame &f = cg_frame;
    Symbol *s = c->opnd1.s.sym;
    if (needs_no_storage(s)) {
        // The whole instruction goes, not just its operand. The caller tests for this opcode
        // before it looks at the immediate.
        c->opcode = op_nop;
        return;
    }
    int64_t disp = (int32_t)c->opnd1.s.offset;
    if (s->location == kind_reg && (disp == 0 || disp == 1)) {
        unsigned reg = sym_reg(s);
        // These instructions need a memory operand, which the register form built below cannot
        // give them.
        if (c->opcode == 0x8D || c->opcode == 0xC4)
            cod3_assert(COD3_pseudo_lea_les);
        if (sym_reg_mask(s) & ~(1u << reg))
            cod3_assert(COD3_pseudo_reg_mask);
        unsigned rm = reg & 7;
        if (disp == 1) {
            if (reg >= 4)
                cod3_assert(COD3_pseudo_high_byte);
            // Byte 1 of a register variable is its high byte, encoded as the register number plus
            // 4: register 3 (BX) gives 7 (BH). Only registers 0 to 3 have one.
            rm = reg + 4;
        }
        if (reg >= 8) {
            if (!cod_model64())
                cod3_assert(COD3_pseudo_rex_reg);
            c->rex |= REX_B;
        }
        c->modrm = (uint8_t)(0xC0 | (c->modrm & 0x38) | rm);
        c->kind1 = kind_none;
        c->opnd1.value = 0;
        return;
    }
    // Locals lie beyond the prolog's pushes and must count them; parameters are addressed without
    // them, so their caller passes false.
    disp += (int32_t)s->offset + area + (push ? f.push_reserved : 0);
    if (s->flags & SYM_no_pointer)
        c->flags |= ci_frame_slot;
    c->opnd1.value = disp;
    frame_pointer_step(c);
}

void resolve_memory(CodeItem *c, int32_t start_depth)
{
    CgFrame &f = cg_frame;
    int ws = cod_word_size();
    switch (c->kind1) {
    case kind_data:
        static_data(c->opnd1, c->kind1, SEG_data);
        return;
    case kind_udata:
        static_data(c->opnd1, c->kind1, SEG_udata);
        return;
    case kind_seg_offset:
        c->opnd1.seg.seg = SEG_data;
        return;
    case kind_auto:
    case kind_reg:
        frame_slot(c, f.auto_offset, true);
        return;
    case kind_regvar_frame:
        frame_slot(c, f.home_offset, true);
        return;
    case kind_param:
        frame_slot(c, f.param_offset, false);
        return;
    case kind_cse: {
        int32_t slot = (int32_t)c->opnd1.value;
        // A spill slot that is never reloaded needs no store, so the instruction is dropped. The
        // range test comes first because it guards the array access.
        if (slot < 0 || (unsigned)slot >= f.cse_slots || !(f.cse_spill[slot].flags & CSE_reloaded)) {
            c->opcode = op_nop;
            return;
        }
        // The operand holds a slot index, not bytes: slot 2 with 4-byte words lies 8 bytes into
        // the area.
        c->opnd1.value = (int64_t)slot * ws + f.cse_offset + f.push_reserved;
        c->flags |= ci_frame_slot;
        frame_pointer_step(c);
        return;
    }
    case kind_float_save:
        c->opnd1.value += f.scratch_offset + f.push_reserved;
        c->flags |= ci_frame_slot;
        frame_pointer_step(c);
        return;
    case kind_alloca:
        c->opnd1.value += f.alloca_offset + f.push_reserved;
        frame_pointer_step(c);
        return;
    case kind_reg_save:
        c->opnd1.value += f.regsave_offset + f.push_reserved;
        c->flags |= ci_frame_slot;
        frame_pointer_step(c);
        return;
    case kind_x87_temp:
        // Each x87 temporary takes 10 bytes, so index 3 starts at byte 30.
        c->opnd1.value = c->opnd1.value * 10 + f.x87_offset + f.push_reserved;
        c->flags |= ci_frame_slot;
        frame_pointer_step(c);
        return;
    case kind_local_size:
        set_const(c->opnd1, c->kind1, c->opnd1.value + f.local_size);
        return;
    case kind_disp:
        c->kind1 = kind_const;
        return;
    case kind_bp_rel:
        set_const(c->opnd1, c->kind1, symbol_disp(c->opnd1));
        return;
    case kind_stack_rel:
        // The difference between depth and start_depth is what the stack markers passed so far in
        // this list have added. After a marker of 8, the same operand gets a displacement 8
        // larger.
        set_const(c->opnd1, c->kind1, symbol_disp(c->opnd1) + f.depth - start_depth - f.stack_area_size);
        return;
    default:
        return;
    }
}

void resolve_immediate(CodeItem *c, int32_t start_depth)
{
    CgFrame &f = cg_frame;
    OperandValue &v = c->opnd2;
    switch (c->kind2) {
    case kind_reg:
    case kind_pseudo_reg:
    case kind_cse:
    case kind_reg_save:
    case kind_x87_temp:
        // None of these kinds may appear as an immediate. The assertion must not return, or
        // control would run on into the static-data case.
        cod3_assert(COD3_pseudo_reg_kind);
    case kind_data:
        static_data(v, c->kind2, SEG_data);
        return;
    case kind_udata:
        static_data(v, c->kind2, SEG_udata);
        return;
    case kind_seg_offset:
        v.seg.seg = SEG_data;
        return;
    case kind_auto:
        set_const(v, c->kind2, symbol_disp(v) + f.auto_offset + f.push_reserved);
        return;
    case kind_regvar_frame:
        set_const(v, c->kind2, symbol_disp(v) + f.home_offset + f.push_reserved);
        return;
    case kind_param:
        set_const(v, c->kind2, symbol_disp(v) + f.param_offset);
        return;
    case kind_float_save:
        set_const(v, c->kind2, v.value + f.scratch_offset + f.push_reserved);
        return;
    case kind_alloca:
        set_const(v, c->kind2, v.value + f.alloca_offset + f.push_reserved);
        return;
    case kind_bp_rel:
        set_const(v, c->kind2, symbol_disp(v));
        return;
    case kind_stack_rel:
        set_const(v, c->kind2, symbol_disp(v) + f.depth - start_depth);
        return;
    case kind_local_size:
        set_const(v, c->kind2, v.value + f.local_size);
        return;
    case kind_disp:
        c->kind2 = kind_const;
        return;
    default:
        return;
    }
}

// MOV dest, BP with a frame pointer, else LEA dest, [SP + depth].
void frame_address(CodeItem *c)
{
    CgFrame &f = cg_frame;
    // The marker keeps its destination register, 0 to 15, in the low four bits of ModRM; it must
    // be read before that byte is rebuilt.
    unsigned reg = c->modrm & 0xF;
    c->rex = cod_model64() ? REX_W : 0;
    c->kind1 = kind_none;
    c->kind2 = kind_none;
    c->opnd1.value = 0;
    c->opnd2.value = 0;
    if (f.has_frame_pointer) {
        c->opcode = 0x89;
        // 0xE8 is the register form with BP as source, and the destination sits in rm, hence REX_B
        // for the high registers. LEA below has its destination in the reg field and needs REX_R
        // instead. Register 9 gives ModRM 0xE9 here and 0x8C there.
        c->modrm = (uint8_t)(0xE8 + (reg & 7));
        c->flags = 0;
        if (reg >= 8)
            c->rex |= REX_B;
    } else {
        c->opcode = 0x8D;
        c->modrm = (uint8_t)(0x80 | (reg & 7) << 3 | 4);
        c->sib = 0x24;
        c->kind1 = kind_const;
        c->opnd1.value = f.depth;
        c->flags = ci_fix_off;
        if (reg >= 8)
            c->rex |= REX_R;
    }
}

}  // namespace

// Walks the list in order, since the depth applied to an operand is the sum of the markers before
// it. The final depth stays in cg_frame for whatever is resolved next, so lists must come in the
// order in which their stack movements add up.
void cod_resolve_pseudo_instrs(CodeItem *list)
{
    CgFrame &f = cg_frame;
    int32_t start_depth = f.depth;
    for (CodeItem *c = list; c; c = c->next) {
        if (code_is_marker(c)) {
            if (c->opcode == ps_stack_adjust) {
                f.depth += (int32_t)c->opnd1.value;
                c->opcode = op_nop;
            } else if (c->opcode == ps_frame_addr) {
                frame_address(c);
            }
            continue;
        }
        // With the VEX flag set, the same opcode numbers can be real instructions, so they are not
        // skipped.
        if (!(c->flags & ci_vex) && (c->opcode == op_nop || c->opcode == op_data))
            continue;
        uint8_t prop = cod_opcode_prop(c);
        if ((prop & PROP_modrm) && has_displacement(c))
            resolve_memory(c, start_depth);
        // resolve_memory may have just turned the instruction into a no-op, whose immediate then
        // no longer matters.
        if (c->opcode != op_nop && has_immediate(c, prop))
            resolve_immediate(c, start_depth);
    }
}

void cod_resolve_block_pseudo(BasicBlock *b)
{
    if (!b)
        return;
    CgFrame &f = cg_frame;
    if (!(b->bflags & BF_outside_prolog)) {
        cod_resolve_pseudo_instrs(b->code);
        return;
    }
    int32_t depth = f.depth;
    int has_bp = f.has_frame_pointer;
    // Such a block runs without the frame set up, so operands go through SP, and the depth starts
    // one word below zero because BP has not been pushed. With 4-byte words, a parameter at
    // displacement 8 from BP is reached at SP + 4.
    f.depth = -cod_word_size();
    f.has_frame_pointer = 0;
    cod_resolve_pseudo_instrs(b->code);
    // The values of the framed code come back, and depth changes made inside this block are
    // discarded.
    f.depth = depth;
    f.has_frame_pointer = has_bp;
}

// Gives the symbol's distance from BP by the same sums as the operand resolution, so the frame
// areas must already be laid out. A symbol of any kind but the three below, such as one in static
// data, ends in the assertion.
int cod_local_frame_offset(Symbol *s)
{
    CgFrame &f = cg_frame;
    if (!f.has_frame_pointer)
        cod3_assert(COD3_local_no_frame);
    // A local that no pass has placed elsewhere lies where its storage
    // class puts it.
    switch (cod_symbol_kind(s)) {
    case kind_auto:
        return (int32_t)s->offset + f.auto_offset + f.push_reserved;
    case kind_regvar_frame:
        return (int32_t)s->offset + f.home_offset + f.push_reserved;
    case kind_param:
        return (int32_t)s->offset + f.param_offset;
    default:
        cod3_assert(COD3_local_kind);
    }
}
