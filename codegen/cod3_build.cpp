// Instruction builders shared by the whole code generator: register forms,
// pushes and pops, moves, stack adjustment, spill slots, multiplication by
// a constant, register-variable addressing, jumps and the generators of
// operators 161 and 162.
#include <cstring>

#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "parser/rtlsym.h"
#include "repr/type.h"

namespace {

// ES is number 24, outside the 8 to 15 range that sets a REX bit, and it is moved with the segment
// opcodes 8C and 8E.
enum : unsigned { REG_ES = 24 };

uint32_t rex_rb(unsigned reg, unsigned rm)
{
    // ES falls outside both ranges and adds no bit. Callers shift the result by 16 because the
    // addressing word carries REX above the ModRM byte.
    return (reg >= 8 && reg < 16 ? REX_R : 0) | (rm >= 8 && rm < 16 ? REX_B : 0);
}

// [BP + slot] with the register in the reg field.
uint32_t frame_ea(unsigned reg)
{
    // 0x80 is mod 2, a full-size displacement. With register 1 and the 32-bit r/m of 5 the byte is
    // 0x8D.
    return 0x80u | (reg & 7) << 3 | (unsigned)cod_frame_rm | (reg >= 8 && reg < 16 ? REX_R << 16 : 0);
}

CodeItem *or_rex_w64(CodeItem *list)
{
    if (cod_model64())
        cgen_code_orrex(list, REX_W);
    return list;
}

}  // namespace

CodeItem *cod_gen_reg_reg(CodeItem *list, uint32_t opcode, unsigned reg, unsigned rm)
{
    // For reg 2 and rm 9 this gives 0xC0 + 16 + 1 = 0xD1, and the lost eighth bit of rm comes back
    // as REX_B.
    uint32_t ea = 0xC0 + (reg & 7) * 8 + (rm & 7);
    return cgen_append_op_ea(list, opcode, ea | rex_rb(reg, rm) << 16);
}

CodeItem *cod_gen_test_reg(CodeItem *list, unsigned reg)
{
    list = cod_gen_reg_reg(list, 0x85, reg, reg);
    cgen_code_orflags(list, ci_flags_used);
    return list;
}

CodeItem *cod_gen_push_reg(CodeItem *list, unsigned reg)
{
    // The register sits in the low three opcode bits, so only REX_B can apply: R12 becomes 0x54
    // with REX_B.
    return cgen_append_op_ea(list, 0x50 + (reg & 7), rex_rb(0, reg) << 16);
}

CodeItem *cod_gen_pop_reg(CodeItem *list, unsigned reg)
{
    return cgen_append_op_ea(list, 0x58 + (reg & 7), rex_rb(0, reg) << 16);
}

CodeItem *cod_gen_reg_move(CodeItem *list, unsigned dest, unsigned src)
{
    if (dest > REG_ES || src > REG_ES)
        cod3_assert(COD3_reg_move);
    // Returning here also skips or_rex_w64, which would otherwise be applied with no new move in
    // the list.
    if (dest == src)
        return list;
    // Both segment moves keep the general register in r/m, and reg field 0 selects ES. Opcode 89
    // stores reg into r/m, hence src before dest.
    if (dest == REG_ES)
        list = cod_gen_reg_reg(list, 0x8E, 0, src);
    else if (src == REG_ES)
        list = cod_gen_reg_reg(list, 0x8C, 0, dest);
    else
        list = cod_gen_reg_reg(list, 0x89, src, dest);
    return or_rex_w64(list);
}

// Always the 32-bit-immediate form; the peephole pass shortens it.
CodeItem *cod_gen_sp_adjust(CodeItem *list, int bytes)
{
    // A positive count lowers SP with SUB; otherwise ADD raises it, so -12 becomes ADD SP, 12.
    // Widening before the negation keeps the smallest int from overflowing.
    if (bytes > 0)
        list = cgen_append_op_ea_val(list, 0x81, 0xEC, bytes);
    else
        list = cgen_append_op_ea_val(list, 0x81, 0xC4, -(int64_t)bytes);
    return or_rex_w64(list);
}

CodeItem *cod_gen_mul_const(CodeItem *list, unsigned dest, unsigned src, int32_t k)
{
    if (k == 1)
        return cod_gen_reg_move(list, dest, src);
    // Five times src is src + src * 4, which a single LEA computes without touching the flags.
    if (k == 5) {
        CodeItem t{};
        t.opcode = 0x8D;
        cod_set_ea_base_index(&t, (int)src, (int)src, 4, 0);
        // The helper has filled in mod and r/m, so the destination is ORed into the reg field
        // afterwards.
        t.modrm |= (uint8_t)((dest & 7) << 3);
        if (dest >= 8)
            t.rex |= REX_R;
        return cgen_append_copy(list, &t);
    }
    // The three-operand IMUL takes its destination in the reg field and its source in r/m: dest 0
    // and src 3 give 0xC3.
    uint32_t ea = 0xC0 + (dest & 7) * 8 + (src & 7);
    return cgen_append_op_ea_val(list, 0x69, ea | rex_rb(dest, src) << 16, k);
}

CodeItem *cod_gen_load_helper_cx(CodeItem *list)
{
    // ModRM 0xC1 is mod 3 with r/m 1, so the helper's address goes into CX as an immediate.
    CodeItem *mov = cgen_append_op_ea_imm(nullptr, 0xC7, 0xC1, kind_func, rtlsym_table[6]);
    mov->flags |= ci_fix_off;
    return codelist_join(list, mov);
}

CodeItem *cod_null_code()
{
    return nullptr;
}

CodeItem *cod_gen_store_cse_slot(unsigned reg, int32_t slot)
{
    CodeItem *c = reg == REG_ES ? cgen_append_op_ea_fl(nullptr, 0x8C, frame_ea(0), kind_cse, slot)
                                : cgen_append_op_ea_fl(nullptr, 0x89, frame_ea(reg), kind_cse, slot);
    return or_rex_w64(c);
}

CodeItem *cod_gen_load_cse_slot(CodeItem *list, unsigned reg, int32_t slot)
{
    CodeItem *c = reg == REG_ES ? cgen_append_op_ea_fl(nullptr, 0x8E, frame_ea(0), kind_cse, slot)
                                : cgen_append_op_ea_fl(nullptr, 0x8B, frame_ea(reg), kind_cse, slot);
    // The load is built as a list of its own, so REX.W is applied to it before it joins the
    // caller's code.
    return codelist_join(list, or_rex_w64(c));
}

CodeItem *cod_gen_imm_to_frame_cmp(CodeItem *list, unsigned size, int32_t slot)
{
    // Reg field 7 turns opcodes 80 and 81 into CMP, here against the constant 0.
    CodeItem *c = cgen_append_op_2ea(nullptr, size == 1 ? 0x80 : 0x81, frame_ea(7), kind_cse, slot, kind_const, 0);
    // Opcode 81 defaults to 4-byte operands outside the 16-bit model, so a 2-byte slot needs the
    // operand-size prefix.
    if (size == 2 && !cod_model16())
        c->flags |= ci_opsize;
    return codelist_join(list, c);
}

CodeItem *cod_gen_xmm_spill(RegSaveArea *area, int32_t *offset, unsigned reg, CodeItem *list)
{
    int32_t slot;
    CodeItem *c;
    if (reg >= 16) {
        unsigned x = reg - 16;
        // The slot is rounded up to a multiple of 16 because MOVAPD faults on an unaligned
        // address: a size of 20 gives slot 32 and a new size of 48.
        slot = (area->size + 15) & ~15;
        area->alignment = 16;
        area->size = slot + 16;
        c = cgen_append_op_ea_fl(nullptr, 0x660F29, frame_ea(x & 7) | (x >= 8 ? REX_R << 16 : 0),
                                 kind_reg_save, slot);
    } else {
        int ws = cod_word_size();
        // Only an unset alignment is replaced, so a word spill never lowers the 16 left by an
        // earlier XMM spill.
        if (area->alignment == 0)
            area->alignment = ws;
        slot = area->size;
        area->size += ws;
        c = or_rex_w64(cgen_append_op_ea_fl(nullptr, 0x89, frame_ea(reg), kind_reg_save, slot));
    }
    if ((uint32_t)area->size > area->high_water)
        area->high_water = (uint32_t)area->size;
    *offset = slot;
    return codelist_join(list, c);
}

CodeItem *cod_gen_xmm_reload(RegSaveArea *area, int32_t offset, unsigned reg, CodeItem *list)
{
    CodeItem *c;
    if (reg >= 16) {
        if (area->alignment != 16)
            cod3_assert(COD3_xmm_reload);
        unsigned x = reg - 16;
        c = cgen_append_op_ea_fl(nullptr, 0x660F28, frame_ea(x & 7) | (x >= 8 ? REX_R << 16 : 0),
                                 kind_reg_save, offset);
    } else {
        c = or_rex_w64(cgen_append_op_ea_fl(nullptr, 0x8B, frame_ea(reg), kind_reg_save, offset));
    }
    return codelist_join(list, c);
}

// Tries to address e directly through a register variable, as an LEA for variable plus constant or
// a load for an indirection. On false *c is untouched; on true the destination register is still
// to be filled in. In the 16-bit model the load needs BX, SI or DI (mask 0xC8), the registers that
// can serve as a base there.
bool cod_try_reg_ea(CodeItem *c, ExprNode *e)
{
    int ws = cod_word_size();
    uint32_t s = e->type ? typenode_size(e->type) : 0;
    uint32_t mask;
    unsigned reg;
    if (ws != 2 && e->op == op_add && s == (uint32_t)ws && e->right && e->right->op == op_const && e->left &&
        e->left->op == op_var && cg_is_reg_variable(e->left, &mask, &reg) && !(e->left->sym->flags & 0x80000)) {
        uint32_t disp;
        memcpy(&disp, e->right->value, sizeof disp);
        *c = CodeItem{};
        c->opcode = 0x8D;
        cod_set_ea_base_index(c, (int)reg, -1, 1, (int32_t)disp);
    } else if (e->op == op_ind && s <= (uint32_t)ws && e->left && e->left->op == op_var &&
               cg_is_reg_variable(e->left, &mask, &reg) && !(e->left->sym->flags & 0x80000) &&
               (ws == 4 || ws == 8 || (mask & 0xC8))) {
        *c = CodeItem{};
        c->opcode = s == 1 ? 0x8A : 0x8B;
        cod_set_ea_base_index(c, (int)reg, -1, 1, 0);
        if (s == 2 && ws != 2)
            c->flags |= ci_opsize;
    } else {
        return false;
    }
    if (ws == 8) {
        if (s == 8)
            c->rex |= REX_W;
        else if (s == 1 && reg >= 4)
            c->rex |= REX_plain;
    }
    return true;
}

CodeItem *cod_gen_jump(CodeItem *list, uint32_t word, unsigned kind, void *target)
{
    CodeItem t{};
    t.opcode = word & 0xFF;
    t.kind2 = (uint8_t)kind;
    t.opnd2.value = 0;
    t.opnd2.code = (CodeItem *)target;
    // Everything except CALL and JMP is treated as a conditional jump and starts in its long form.
    if (t.opcode != 0xE8 && t.opcode != 0xE9)
        t.flags = ci_long_jump;
    if (kind == kind_code)
        ((CodeItem *)target)->flags |= ci_jump_target;
    // With this setting the parity byte in bits 8 to 15 of word is ignored, and one jump is
    // emitted.
    if (settings.flags4 & CFG4_fast_float)
        return cgen_append_copy(list, &t);
    switch ((word >> 8) & 0xFF) {
    case 0:
    case 1:
        return cgen_append_copy(list, &t);
    // An unordered floating compare sets parity, and this case jumps on it too: 0x7A75 gives JNE
    // target, then JP target.
    case 0x7A:
        list = cgen_append_copy(list, &t);
        t.opcode = 0x7A;
        return cgen_append_copy(list, &t);
    // Here parity must prevent the jump: 0x7B74 gives JP skip, JE target, skip. The inner call
    // passes a zero parity byte, so it recurses no further.
    case 0x7B: {
        CodeItem *skip = cgen_append_fixed_op(nullptr);
        list = cod_gen_jump(list, 0x7A, kind_code, skip);
        list = cgen_append_copy(list, &t);
        return codelist_join(list, skip);
    }
    default:
        cod3_assert(COD3_jump_word);
    }
}

CodeItem *cod_gen_frame_address(ExprNode *e, uint32_t *wanted)
{
    uint32_t mask = *wanted & cod_alloc_regs;
    // When no allocatable register is wanted, any of them may hold the address, and
    // cod_move_result then brings it to where the caller wants it.
    if (!mask)
        mask = cod_alloc_regs;
    unsigned reg;
    CodeItem *list = cg_alloc_regs(&mask, &reg, ty_int);
    CodeItem *c = cgen_append_op(nullptr, ps_frame_addr);
    // The pseudo instruction carries the bare register number here, not an encoded ModRM byte.
    c->modrm = (uint8_t)reg;
    list = codelist_join(list, c);
    return codelist_join(list, cod_move_result(e, mask, wanted));
}

CodeItem *cod_gen_op162_error(ExprNode *, uint32_t *)
{
    // cod3_assert does not return, so no result is needed.
    cod3_assert(COD3_op162);
}
