// The peephole pass: instructions are replaced in place by shorter
// encodings of the same operation, and jumps to the next record vanish.
#include "codegen/cod3.h"
#include "include/block.h"
#include "include/settings.h"

namespace {

// The operation numbers in the reg field of the 0x80, 0x81 and 0x83 opcodes.
enum : unsigned { OP_ADD = 0, OP_OR = 1, OP_AND = 4, OP_SUB = 5, OP_XOR = 6, OP_CMP = 7 };

// The flags of one call: S, space before speed outside inline assembler;
// H, 16-bit narrowing pays (the 16-bit model, or S).
struct Pass {
    BasicBlock *block;
    bool S;
    bool H;
};

// A record with its ModRM byte taken apart. It is a snapshot: a rule that changes the byte must
// return before the fields are used again.
struct Rec {
    CodeItem *c;
    unsigned mod, reg, rm;
    bool is_reg;
};

Rec fields(CodeItem *c)
{
    return {c, (unsigned)c->modrm >> 6, ((unsigned)c->modrm >> 3) & 7, (unsigned)c->modrm & 7, (c->modrm >> 6) == 3};
}

// True for 0F xx and for the three-byte 0F 38 xx and 0F 3A xx; the mask drops the one bit in which
// 38 and 3A differ.
bool two_byte(uint32_t op) { return ((op >> 8) & 0xFF) == 0x0F || (op & 0xFFFD00) == 0x0F3800; }

// Data records and markers: nothing to shorten.
bool pseudo_record(const CodeItem *c)
{
    if (c->flags & ci_vex)
        return false;
    if (two_byte(c->opcode))
        return false;
    // Only the low byte is compared, so the two-byte opcodes had to be sorted out first, or one
    // ending in the same byte would pass for a marker.
    unsigned key = c->opcode & 0xFF;
    return key == op_nop || key == op_data || code_is_marker(c);
}

// A 16-bit operation: the prefix in the 32-bit models, its absence in the
// 16-bit model.
bool op16(const CodeItem *c)
{
    bool opsize = c->flags & ci_opsize;
    return cod_model16() ? !opsize : opsize;
}

// A 32-bit operation; a REX W operation is 64-bit and is not narrowed.
bool op32(const CodeItem *c) { return !op16(c) && !(c->rex & REX_W); }

bool addr32(const CodeItem *c)
{
    // In the 16- and 32-bit models the prefix switches to the other address size; the 64-bit model
    // uses the 32-bit ModRM rules regardless.
    int ws = cod_word_size();
    return ws == 8 || (ws == 4) != ((c->flags & ci_addrsize) != 0);
}

// The immediate as the operation sees it, sign-extended from its width. A byte 0xFF comes back as
// -1, so one test for -1 serves all widths.
int32_t immediate(const CodeItem *c, uint8_t prop)
{
    if ((prop & PROP_imm) == PROP_imm_byte)
        return (int8_t)c->opnd2.value;
    if (op16(c))
        return (int16_t)c->opnd2.value;
    return (int32_t)c->opnd2.value;
}

bool fits8(int64_t v) { return v >= -128 && v <= 127; }

// AX-BX, or any register in the 64-bit model.
bool low_reg(const Rec &r)
{
    return r.is_reg && (cod_model64() || (r.rm < 4 && !(r.c->rex & REX_B)));
}

// In the 64-bit model the byte registers SPL-DIL need a REX byte; without
// one the encoding would name AH-BH.
void byte_reg_rex(CodeItem *c, unsigned rm)
{
    if (cod_model64() && (c->modrm >> 6) == 3 && rm >= 4 && !c->rex)
        c->rex = REX_plain;
}

void clear_imm(CodeItem *c)
{
    c->kind2 = kind_none;
    c->opnd2.value = 0;
}

// The record stays linked, because jumps refer to their target by record and may point at this
// one.
void to_nop(CodeItem *c)
{
    c->opcode = op_nop;
    c->kind1 = kind_none;
    c->kind2 = kind_none;
    c->opnd1.value = 0;
    c->opnd2.value = 0;
}

// reg, reg in both fields; REX B also becomes REX R.
void reg_reg(CodeItem *c, uint32_t opcode, unsigned rm)
{
    c->opcode = opcode;
    // Multiplying by 9 puts the number in both the reg and the r/m field: register 3 gives 0xC0 +
    // 27 = 0xDB.
    c->modrm = (uint8_t)(0xC0 + rm * 9);
    if (c->rex & REX_B)
        c->rex |= REX_R;
    clear_imm(c);
}

// Moves a memory operand n bytes up. An operand without a displacement
// field gets one, and a byte displacement is widened; the displacement
// rules below shorten it again.
void bump_disp(CodeItem *c, int n)
{
    unsigned mod = c->modrm >> 6, rm = c->modrm & 7;
    // The direct forms use mod 0 but already have a displacement, so they take just the addition.
    bool direct = addr32(c) ? (rm == 5 || (rm == 4 && (c->sib & 7) == 5)) : rm == 6;
    if (mod == 0 && !direct) {
        c->modrm = (uint8_t)(c->modrm | 0x80);
        c->kind1 = kind_const;
        c->opnd1.value = 0;
    } else if (mod == 1) {
        // A byte displacement of 127 moved up by 2 would no longer fit, hence the wide form first.
        c->modrm = (uint8_t)((c->modrm & 0x3F) | 0x80);
    }
    // A symbolic operand keeps its distance in the symbol offset and not in the constant.
    if (c->kind1 == kind_const)
        c->opnd1.value += n;
    else
        c->opnd1.s.offset += (uint32_t)n;
}

void to_byte_form(CodeItem *c)
{
    // The byte form of these opcodes is one lower: 0x81 becomes 0x80 and 0xF7 becomes 0xF6. The
    // operand-size prefix has no meaning left and goes.
    c->opcode -= 1;
    c->flags &= ~ci_opsize;
    byte_reg_rex(c, c->modrm & 7);
}

// The operation on the second byte: v moves down 8 bits, the operand is
// the next byte in memory or the high-byte register.
void to_second_byte(CodeItem *c, int32_t v)
{
    c->opnd2.value = (uint32_t)v >> 8 & 0xFF;
    // Adding 4 turns AX to BX into AH to BH. The caller must have checked that r/m is below 4 and
    // that there is no REX byte, under which the same numbers name other registers.
    if ((c->modrm >> 6) == 3)
        c->modrm = (uint8_t)(c->modrm + 4);
    else
        bump_disp(c, 1);
    c->opcode -= 1;
    c->flags &= ~ci_opsize;
}

// Redirects a 32-bit memory operation to its upper word: with 0x00400000 the operand moves up two
// bytes and the immediate becomes 0x40. The prefix is toggled, not set, because in the 16-bit
// model it marks the 32-bit size.
void to_high_half(CodeItem *c, int32_t v)
{
    bump_disp(c, 2);
    c->opnd2.value = (uint32_t)v >> 16;
    c->flags ^= ci_opsize;
}

bool speed_narrowing()
{
    return (settings.flags4 & 0x2) || settings.target_cpu < 7;
}

// Only again has an effect on the main loop, which then starts over with the first rules; none and
// next_group both let the pass go on.
enum Outcome { none, next_group, again };

// Records with a ModRM byte and a constant immediate.
Outcome immediate_rules(CodeItem *c, const Pass &p)
{
    uint8_t prop = cod_opcode_prop(c);
    Rec r = fields(c);
    uint32_t op = c->opcode;
    int32_t v = immediate(c, prop);
    uint32_t u = (uint32_t)v;
    bool F = c->flags & ci_flags_used;
    bool alu = op == 0x80 || op == 0x81;
    bool mem = !r.is_reg;

    // TEST of a register with itself sets the zero, sign, carry and overflow flags as a compare
    // with 0 does, so this holds even when the flags are read.
    if (alu && r.reg == OP_CMP && r.is_reg && v == 0) {
        reg_reg(c, op == 0x80 ? 0x84 : 0x85, r.rm);
        return again;
    }
    // XOR of a register with itself gives zero and the same result flags as AND with 0, without an
    // immediate.
    if (alu && r.reg == OP_AND && r.is_reg && v == 0) {
        reg_reg(c, op == 0x80 ? 0x30 : 0x31, r.rm);
        return again;
    }
    if (alu && r.reg == OP_AND && r.is_reg && v == -1 && !F) {
        to_nop(c);
        return again;
    }
    if (op == 0x81 && r.reg == OP_AND && !F) {
        if ((mem || low_reg(r)) && speed_narrowing()) {
            // A mask such as 0xFFFFFFF0 changes the low byte alone, so a byte AND with 0xF0 is
            // enough.
            if ((u & 0xFFFFFF00) == 0xFFFFFF00) {
                to_byte_form(c);
                return again;
            }
            // The mask may clear bits of the second byte only: 0xFFFF12FF becomes a byte AND with
            // 0x12 one byte further on. For a 16-bit operation the upper half does not count.
            bool second = op16(c) ? (u & 0xFF) == 0xFF : (u | 0xFF00) == 0xFFFFFFFF;
            if (second && (mem || (r.rm < 4 && !c->rex))) {
                to_second_byte(c, v);
                return again;
            }
        }
        if (op32(c) && p.H) {
            // Ones in the upper half leave it unchanged, so the 16-bit operation does the same
            // work.
            if ((u & 0xFFFF0000) == 0xFFFF0000) {
                c->flags ^= ci_opsize;
                return again;
            }
            if (mem && (u & 0xFFFF) == 0xFFFF) {
                to_high_half(c, v);
                return again;
            }
            // Masks of 0xFF and 0xFFFF are zero extensions, written as MOVZX of the register onto
            // itself with no immediate.
            if (low_reg(r) && u == 0xFF) {
                reg_reg(c, 0x0FB6, r.rm);
                byte_reg_rex(c, r.rm);
                return again;
            }
            if (r.is_reg && u == 0xFFFF) {
                reg_reg(c, 0x0FB7, r.rm);
                return again;
            }
        }
    }
    // ADC and SBB are missing from this list because their result depends on the carry even when
    // the immediate is 0.
    if (alu && !F && v == 0 && (r.reg == OP_ADD || r.reg == OP_OR || r.reg == OP_SUB || r.reg == OP_XOR)) {
        to_nop(c);
        return again;
    }
    // XOR with all ones is NOT, the operation with reg field 2 in 0xF6 and 0xF7. NOT sets no
    // flags, so it can stand in only where they are not read.
    if (alu && r.reg == OP_XOR && !F && v == -1) {
        c->opcode = op == 0x80 ? 0xF6 : 0xF7;
        c->modrm = (uint8_t)((c->modrm & 0xC7) | 2 << 3);
        clear_imm(c);
        return again;
    }
    // OR or XOR with zeros above leaves the upper half as it was; an immediate of 0x00001234 needs
    // just the 16-bit form.
    if (op == 0x81 && (r.reg == OP_OR || r.reg == OP_XOR) && !F && op32(c) && p.H && (u >> 16) == 0) {
        c->flags ^= ci_opsize;
        return again;
    }
    bool test = op == 0xF7 && r.reg == 0;
    // TEST is included because it writes no operand, so the immediate alone decides how many bits
    // matter.
    bool narrowable = test || (op == 0x81 && ((r.reg == OP_XOR && !F) || r.reg == OP_OR));
    if (narrowable && op32(c) && p.H) {
        // With the flags read, bit 15 set would change the sign flag.
        if ((u >> 16) == 0 && !(F && (u & 0x8000))) {
            c->flags ^= ci_opsize;
            return again;
        }
        // With the lower half zero the work lies in the upper word: TEST of a doubleword with
        // 0x00400000 becomes TEST of the word two bytes up with 0x40.
        if (mem && (u & 0xFFFF) == 0) {
            to_high_half(c, v);
            return again;
        }
    }
    if (narrowable && (mem || low_reg(r)) && (p.S || settings.target_cpu < 7)) {
        // An immediate of 0x40 needs the low byte only; 0x4000 fails here and goes to the second
        // byte as 0x40.
        if (u < 0x100) {
            to_byte_form(c);
            return again;
        }
        // A 16-bit immediate was sign-extended, so 0x8000 arrives as 0xFFFF8000 and the upper half
        // must be masked away before the test.
        bool second = op16(c) ? (u & 0xFF) == 0 && (u & 0xFFFF) != 0 : (u & ~0xFF00u) == 0;
        if (second && (mem || (r.rm < 4 && !c->rex))) {
            to_second_byte(c, v);
            return again;
        }
    }
    // The byte immediate arrives as -1, hence the mask. A TEST with all ones examines the whole
    // register, as does a TEST with itself.
    if (op == 0xF6 && r.reg == 0 && r.is_reg && (u & 0xFF) == 0xFF) {
        reg_reg(c, 0x84, r.rm);
        c->flags &= ~ci_opsize;
        return again;
    }
    if (test && r.is_reg && low_reg(r)) {
        if (u == 0xFF) {
            reg_reg(c, 0x84, r.rm);
            byte_reg_rex(c, r.rm);
            c->flags &= ~ci_opsize;
            return again;
        }
        // 0xFF00 examines the high byte: TEST AX, 0xFF00 becomes TEST AH, AH. A REX byte would
        // make r/m 4 to 7 name other registers, so it must be absent.
        if (op16(c) && (u & 0xFFFF) == 0xFF00 && !c->rex && r.rm < 4) {
            reg_reg(c, 0x84, r.rm + 4);
            c->flags &= ~ci_opsize;
            return again;
        }
    }
    // 0x83 sign-extends a byte immediate. ADD EAX, 5 shrinks from 81 C0 and four bytes to 83 C0
    // 05. As the opcode is then no longer 0x81, the accumulator form below does not claim it.
    if (fits8(v) && op == 0x81 && r.reg != OP_OR && r.reg != OP_AND && r.reg != OP_XOR) {
        c->opcode = 0x83;
        return next_group;
    }
    if (fits8(v) && op == 0x69) {
        c->opcode = 0x6B;
        return next_group;
    }
    // A shift by one has its own opcode and needs no count byte.
    if (v == 1 && (op == 0xC0 || op == 0xC1)) {
        c->opcode = op == 0xC0 ? 0xD0 : 0xD1;
        clear_imm(c);
        return next_group;
    }
    return none;
}

// The direct address of the record's addressing size: mod 0 and the r/m
// of the frame pointer.
unsigned direct_rm(const CodeItem *c) { return addr32(c) ? 5 : 6; }

// Every record with a ModRM byte.
Outcome modrm_rules(CodeItem *c, const Pass &p)
{
    uint8_t prop = cod_opcode_prop(c);
    Rec r = fields(c);
    uint32_t op = c->opcode;
    bool vex = c->flags & ci_vex;
    bool F = c->flags & ci_flags_used;

    if (!vex) {
        // Matching the whole ModRM byte also demands reg 0, the accumulator. The address becomes
        // operand 2, since the short form has no ModRM byte. In the 64-bit model the same ModRM
        // byte means an address relative to RIP.
        if ((prop & PROP_acc_form) && op >= 0x88 && op <= 0x8B && c->modrm == direct_rm(c) &&
            !(c->rex & REX_R) && !cod_model64()) {
            static const uint8_t acc[4] = {0xA2, 0xA3, 0xA0, 0xA1};
            c->opcode = acc[op - 0x88];
            c->kind2 = c->kind1;
            c->opnd2 = c->opnd1;
            return next_group;
        }
        // A 16-bit register move may copy the whole register, which saves the prefix. Inline
        // assembler keeps the width that was written.
        if ((prop & PROP_acc_form) && (op == 0x89 || op == 0x8B) && r.is_reg && !cod_model16() &&
            !(p.block && p.block->kind == BK_asm)) {
            c->flags &= ~ci_opsize;
            return next_group;
        }
        // Accumulator forms without a ModRM byte: CMP has reg 7, so 0x81 becomes 0x05 + 56 = 0x3D.
        if ((prop & PROP_acc_form) && r.is_reg && r.rm == 0 && !(c->rex & (REX_B | REX_R))) {
            uint32_t to = 0;
            if (op == 0x87)
                to = 0x90 + r.reg;
            else if (op == 0x80)
                to = 0x04 + r.reg * 8;
            else if (op == 0x81)
                to = 0x05 + r.reg * 8;
            else if (op == 0xF6 && r.reg == 0)
                to = 0xA8;
            else if (op == 0xF7 && r.reg == 0)
                to = 0xA9;
            if (to) {
                c->opcode = to;
                if (op == 0x87)
                    clear_imm(c);
                return next_group;
            }
        }
        // Register forms that carry the register number in the opcode. The one-byte INC and DEC,
        // 0x40 to 0x4F, are REX prefixes in the 64-bit model and are left out there.
        if ((prop & PROP_reg_form) && r.is_reg) {
            uint32_t to = 0;
            if (op == 0xC6) {
                to = 0xB0 + r.rm;
            } else if (op == 0xC7) {
                to = 0xB8 + r.rm;
                // The long form's immediate is sign-extended; the register
                // form with REX W takes all eight bytes.
                if ((c->rex & REX_W) && c->kind2 == kind_const)
                    c->opnd2.value = (int32_t)c->opnd2.value;
            } else if (op == 0x87 && r.reg == 0) {
                to = 0x90 + r.rm;
            } else if (op == 0x8F) {
                to = 0x58 + r.rm;
            } else if (op == 0xFF && r.reg == 0 && !cod_model64()) {
                to = 0x40 + r.rm;
            } else if (op == 0xFF && r.reg == 1 && !cod_model64()) {
                to = 0x48 + r.rm;
            } else if (op == 0xFF && r.reg == 6) {
                to = 0x50 + r.rm;
            }
            if (to) {
                c->opcode = to;
                return next_group;
            }
        }
        // A left shift by one is an addition of the register to itself.
        if ((op == 0xD0 || op == 0xD1) && r.reg == 4 && r.is_reg && settings.target_cpu >= 4) {
            c->opcode = op == 0xD0 ? 0x00 : 0x01;
            c->modrm = (uint8_t)(0xC0 | r.rm << 3 | r.rm);
            if (c->rex & REX_B)
                c->rex |= REX_R;
            // The wider addition gives the same low 16 bits, but its flags would describe 32 bits,
            // so the prefix stays when they are read.
            if (!F && !cod_model16())
                c->flags &= ~ci_opsize;
            return again;
        }
    }
    bool a32 = addr32(c);
    if (r.mod == 2 && c->kind1 == kind_const) {
        int64_t d = a32 ? (int32_t)c->opnd1.value : (int16_t)c->opnd1.value;
        // With these bases mod 0 would mean a direct address, so a zero displacement cannot
        // vanish: [EBP + 0] gets a zero byte, while [EAX + 0] drops to mod 0.
        bool bp_base = a32 ? (r.rm == 5 || (r.rm == 4 && (c->sib & 7) == 5)) : r.rm == 6;
        if (d == 0 && !bp_base) {
            c->modrm &= 0x3F;
            return next_group;
        }
        if (fits8(d)) {
            c->modrm = (uint8_t)((c->modrm & 0x3F) | 0x40);
            return next_group;
        }
    }
    // Only the displacement rule applies to VEX records; the opcodes compared below belong to
    // ordinary instructions.
    if (vex)
        return none;
    // LEA of a bare base register is a plain register move. With 32-bit rules r/m 4 means a SIB
    // byte and r/m 5 a direct address, so neither is a bare base.
    if (op == 0x8D && r.mod == 0) {
        if (a32 && r.rm != 4 && r.rm != 5) {
            c->opcode = 0x8B;
            c->modrm |= 0xC0;
            c->kind1 = kind_none;
            return next_group;
        }
        // In 16-bit addressing the r/m number is not the register's own number, so the base goes
        // through a table: r/m 7 is BX, register 3.
        if (!a32 && (r.rm == 4 || r.rm == 5 || r.rm == 7)) {
            static const uint8_t base[8] = {0, 0, 0, 0, 6, 7, 0, 3};   // SI, DI, BX
            c->opcode = 0x8B;
            c->modrm = (uint8_t)(0xC0 | r.reg << 3 | base[r.rm]);
            c->kind1 = kind_none;
            return next_group;
        }
    }
    // The frame pointer has no mod 0 form, so LEA of [BP + 0] comes with a zero byte displacement.
    // Register 5 is the frame pointer under both address sizes, although r/m 6 names it in 16-bit
    // addressing.
    if (op == 0x8D && r.mod == 1 && r.rm == direct_rm(c) && c->kind1 == kind_const && c->opnd1.value == 0) {
        c->opcode = 0x8B;
        c->modrm = (uint8_t)(0xC0 | r.reg << 3 | 5);
        c->kind1 = kind_none;
        return next_group;
    }
    if ((c->rex & REX_B) && r.mod == 0 && (r.rm == 5 || r.rm == 7)) {
        c->modrm = (uint8_t)(c->modrm | 0x40);
        c->kind1 = kind_const;
        c->opnd1.value = 0;
        return next_group;
    }
    return none;
}

bool short_cond_jump(uint32_t op) { return op >= 0x70 && op <= 0x7F; }

// Records without a ModRM byte.
void plain_rules(CodeItem *c, const Pass &p)
{
    uint32_t op = c->opcode;
    // PUSH with a byte immediate sign-extends it, so -1 fits and 0x80 as a 32-bit value does not.
    if (op == 0x68 && c->kind2 == kind_const) {
        int64_t v = op16(c) ? (int16_t)c->opnd2.value : (int32_t)c->opnd2.value;
        if (fits8(v))
            c->opcode = 0x6A;
        return;
    }
    if (op != 0xE9 && !short_cond_jump(op))
        return;
    switch (c->kind2) {
    case kind_const:
    case kind_func:
    case kind_extern:
        return;
    case kind_code:
        // The jump leads to the record that follows anyway. Only the direct neighbour counts.
        if (c->opnd2.code && c->opnd2.code == c->next)
            to_nop(c);
        return;
    case kind_block:
        // Falling through to the next block is possible only from the last record, hence the test
        // that nothing follows.
        if (!c->next && p.block && c->opnd2.block == p.block->next)
            to_nop(c);
        return;
    default:
        cod3_assert(COD3_peep_jump_kind);
    }
}

}  // namespace

void cod_peephole(CodeItem *list, BasicBlock *b)
{
    Pass p;
    p.block = b;
    // Inline assembler blocks never get the size rules of S, and a set bit 0 also turns them off.
    // A null block is allowed and counts as ordinary code.
    p.S = (settings.flags4 & 0x2) && !(settings.flags4 & 0x1) && !(b && b->kind == BK_asm);
    p.H = cod_model16() || p.S;
    for (CodeItem *c = list; c; c = c->next) {
        // Every rule that starts again leaves a shorter or narrower form,
        // so a record settles in a few rounds; the bound only guards.
        for (int round = 0; round < 32; round++) {
            if (pseudo_record(c))
                break;
            uint8_t prop = cod_opcode_prop(c);
            if (!(prop & PROP_modrm)) {
                if (!(c->flags & ci_vex))
                    plain_rules(c, p);
                break;
            }
            Outcome o = none;
            // The rules compare one-byte opcodes and read the immediate as a number, so two-byte
            // opcodes and symbolic operands must not reach them.
            if (!(c->flags & ci_vex) && c->opcode < 0x100 && c->kind2 == kind_const)
                o = immediate_rules(c, p);
            if (o == again)
                continue;
            if (modrm_rules(c, p) == again)
                continue;
            break;
        }
    }
}
