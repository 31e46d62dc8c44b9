// The scheduler's instruction model: the table-driven description of one
// record (what it reads and writes, its address registers, its effect on
// SP and on the x87 stack, its pairing class and micro-operations) and the
// predicates of the placement.
#include <cstring>

#include "codegen/cgsched.h"
#include "codegen/cod3.h"
#include "foundation/util.h"
#include "include/settings.h"

void sched_assert(int line)
{
    fatal_internal_error("cgsched", line);
}

namespace {

// The row of a record in the opcode tables. Two-byte and three-byte
// opcodes and VEX records share the row 0x0F, which the tables do not
// describe.
unsigned row_of(const CodeItem *c)
{
    // VEX opcodes have a numbering of their own, so their low byte would pick an unrelated
    // one-byte row.
    if (c->flags & ci_vex)
        return 0x0F;
    uint32_t op = c->opcode;
    // The mask ignores the bit in which 0x0F38 and 0x0F3A differ, so one comparison catches both
    // three-byte maps. The second test finds 0x0F just above the last byte, as in 0x0F84.
    if ((op & 0xFFFD00) == 0x0F3800 || ((op >> 8) & 0xFF) == 0x0F)
        return 0x0F;
    return op & 0xFF;
}

bool near_jcc(const CodeItem *c)
{
    // The row alone is not enough: 0x0F3880 shares it and also ends in 0x80, but its middle byte
    // is 0x38.
    return row_of(c) == 0x0F && !(c->flags & ci_vex) && ((c->opcode >> 8) & 0xFF) == 0x0F &&
           (c->opcode & 0xF0) == 0x80;
}

// 32-bit style addressing: the 32- and 64-bit models without the
// address-size prefix, the 16-bit model with it.
bool addr32(const CodeItem *c)
{
    int ws = cod_word_size();
    bool prefix = c->flags & ci_addrsize;
    if (ws == 8)
        return true;
    return ws == 4 ? !prefix : prefix;
}

// The operand size of the word: 4 or 2, swapped by the operand-size
// prefix; in the 64-bit model 4, 8 under REX.W and 2 with the prefix.
int word_opsize(const CodeItem *c)
{
    int ws = cod_word_size();
    bool prefix = c->flags & ci_opsize;
    // REX.W is tested first because it overrides the operand-size prefix.
    if (ws == 8)
        return (c->rex & REX_W) ? 8 : prefix ? 2 : 4;
    int size = ws == 4 ? 4 : 2;
    return prefix ? 6 - size : size;
}

// The displacement-only memory forms, whose displacement has no register.
bool disp_only(const CodeItem *c)
{
    unsigned mod = c->modrm >> 6, rm = c->modrm & 7;
    if (mod != 0)
        return false;
    // A SIB base of 5 with mod 0 counts even if an index is present: the displacement takes the
    // place of the base and is already full size.
    if (addr32(c))
        return rm == 5 || (rm == 4 && (c->sib & 7) == 5);
    return rm == 6;
}

int32_t first_word(const OperandValue &v)
{
    // Copying bytes reads the first four whichever member of the operand is in use.
    int32_t w;
    memcpy(&w, &v, sizeof w);
    return w;
}

void set_first_word(OperandValue &v, int32_t w)
{
    memcpy(&v, &w, sizeof w);
}

// The effect bit of register number n of a byte or full operand. Byte
// registers 4-7 are AH-BH unless a REX byte makes them SPL-DIL.
uint32_t reg_bit(unsigned n, bool byte, const CodeItem *c)
{
    n &= 7;
    // AH (4) maps to bit 0, so writing AH conflicts with reading AX. Callers pass the three-bit
    // field without its REX extension, so R9 counts as CX.
    if (byte && !c->rex)
        n &= 3;
    return 1u << n;
}

bool is_fxch(const CodeItem *c)
{
    return row_of(c) == 0xD9 && c->modrm >= 0xC8 && c->modrm <= 0xCF;
}

// Depth changes of the x87 register forms that push or pop.
int x87_reg_depth(unsigned op, unsigned modrm)
{
    // Positive values push and negative ones pop: FLD1, 0xD9 0xE8, gives 1. Opcodes not listed,
    // such as 0xDB, leave the depth unchanged.
    switch (op) {
    case 0xD8:
        return modrm >= 0xD8 && modrm <= 0xDF ? -1 : 0;                 // FCOMP ST(i)
    case 0xD9:
        if (modrm <= 0xC7 || (modrm >= 0xE8 && modrm <= 0xEE))          // FLD ST(i), constants
            return 1;
        if (modrm == 0xF2 || modrm == 0xF4)                             // FPTAN, FXTRACT
            return 1;
        if ((modrm >= 0xD8 && modrm <= 0xDF) || modrm == 0xF1 || modrm == 0xF3 || modrm == 0xF9)
            return -1;                                                  // FSTP alias, FYL2X, FPATAN, FYL2XP1
        return 0;
    case 0xDA:
        return modrm == 0xE9 ? -2 : 0;                                  // FUCOMPP
    case 0xDC:
        return modrm >= 0xD8 && modrm <= 0xDF ? -1 : 0;                 // FCOMP alias
    case 0xDD:
        return modrm >= 0xD8 && modrm <= 0xDF ? -1 :                    // FSTP ST(i)
               modrm >= 0xE8 && modrm <= 0xEF ? -1 : 0;                 // FUCOMP ST(i)
    case 0xDE:
        return modrm == 0xD9 ? -2 : -1;                                 // FCOMPP, the popping forms
    case 0xDF:
        if (modrm <= 0xC7 || (modrm >= 0xD0 && modrm <= 0xDF))          // FFREEP, FSTP aliases
            return -1;
        return modrm >= 0xE8 && modrm <= 0xF7 ? -1 : 0;                 // FUCOMIP, FCOMIP
    }
    return 0;
}

// Reads and writes of the x87 register forms.
SchedEffect x87_reg_effects(unsigned op, unsigned modrm, uint8_t *kind)
{
    // The masks have no bit for an individual ST(i) below the top. Forms that do more than use the
    // top and the status word get sm_any, for example the FCMOV forms, which read the processor
    // flags.
    const SchedEffect any{sm_any, sm_any};
    const SchedEffect top{sm_x87_top, sm_x87_sw | sm_x87_top};
    switch (op) {
    case 0xD8:
        // FCOM only compares, so it leaves the top unwritten, unlike the popping FCOMP next to it.
        return modrm >= 0xD0 && modrm <= 0xD7 ? SchedEffect{sm_x87_top, sm_x87_sw} : top;
    case 0xD9:
        if (modrm == 0xE0 || modrm == 0xE1 || modrm == 0xFA)
            *kind = x87_arith;
        return top;
    case 0xDA:
        return modrm == 0xE9 ? top : any;
    case 0xDB:
        if (modrm == 0xE2)
            return {0, sm_x87_sw};
        if (modrm == 0xE3)
            return {0, sm_x87_sw | sm_x87_top};
        return any;
    case 0xDC:
    case 0xDE:
        return modrm >= 0xD0 && modrm <= 0xDF ? any : top;
    case 0xDD:
        return top;
    default:  // 0xDF
        // FNSTSW AX copies the status word into AX, bit 0x01. FUCOMIP and FCOMIP set processor
        // flags and fall under sm_any.
        return modrm == 0xE0 ? SchedEffect{sm_x87_sw, 0x01} : any;
    }
}

// The displacement-and-immediate rule of the pairing classes.
bool disp_and_imm(const CodeItem *c)
{
    // The Pentium does not pair an instruction that has both a displacement and an immediate. The
    // callers ask this for opcodes with an immediate, so only the displacement is tested.
    unsigned mod = c->modrm >> 6;
    return mod == 1 || mod == 2 || disp_only(c);
}

}  // namespace

uint8_t sched_pair_class(const CodeItem *c)
{
    unsigned row = row_of(c);
    // The table gives the class by opcode; the switch replaces it where the ModRM byte decides.
    uint8_t cls = sched_pair_classes[row];
    unsigned mod = c->modrm >> 6, reg = (c->modrm >> 3) & 7, modrm = c->modrm;
    switch (row) {
    case 0x0F:
        // A conditional jump pairs only as the second instruction, and pair_jcc lets it follow the
        // CMP whose flags it reads.
        if (near_jcc(c))
            cls = pair_v | pair_jcc;
        break;
    case 0x80:
    case 0x81:
    case 0x83:
        // ADC and SBB (fields 2 and 3) are limited to the U pipe; the rest of the group may use
        // both. The displacement test comes last because it overrides either.
        cls = reg == 2 || reg == 3 ? 1 : 3;
        if (disp_and_imm(c))
            cls = 0;
        break;
    case 0x84:
    case 0x85:
        if (mod == 3)
            cls = 3;
        break;
    case 0xC0:
    case 0xC1:
        // Shifts by an immediate pair in U only; the rotates, fields 0-3, keep the table's class.
        if (reg >= 4)
            cls = 1;
        break;
    case 0xC6:
    case 0xC7:
        if (reg == 0)
            cls = 3;
        if (disp_and_imm(c))
            cls = 0;
        break;
    case 0xD9:
        if ((mod != 3 && reg == 0) || (modrm >= 0xC0 && modrm <= 0xC7) || modrm == 0xE0 ||
            modrm == 0xE1 || modrm == 0xE4)
            cls = pair_fxch;
        else if (modrm >= 0xC8 && modrm <= 0xCF)
            cls = pair_v;
        break;
    case 0xDD:
        if ((mod != 3 && reg == 0) || (modrm >= 0xE0 && modrm <= 0xEF))
            cls = pair_fxch;
        break;
    case 0xDB:
    case 0xDF:
        if (mod != 3 && (reg == 0 || reg == 5))
            cls = pair_fxch;
        break;
    case 0xFE:
        if (reg <= 1)
            cls = 3;
        break;
    case 0xFF:
        // 6 is V plus pair_stack, and 7 adds U. The register form of PUSH thus pairs like the
        // short pushes, while its memory form keeps the table's class.
        if (reg <= 1)
            cls = 3;
        else if (reg == 2 || reg == 4)
            cls = 6;
        else if (reg == 6 && mod == 3)
            cls = 7;
        break;
    }
    // A record with any flag of this mask loses the V pipe. Only class 3 is affected, so 7 stays
    // as it is.
    if (cls == 3 && (c->flags & 0xFA1))
        cls = 1;
    return cls;
}

uint8_t sched_uop_count(const CodeItem *c)
{
    unsigned row = row_of(c);
    // A zero entry means that the count depends on the ModRM byte and is worked out below.
    if (sched_uop_table[row])
        return sched_uop_table[row];
    unsigned reg = (c->modrm >> 3) & 7;
    bool r = (c->modrm >> 6) == 3;
    // Picks the first count for a register operand and the second for memory. ADD to memory takes
    // 4: load, add, store address and store data; the register form takes 1.
    auto by = [r](int a, int b) { return (uint8_t)(r ? a : b); };
    switch (row) {
    case 0x00: case 0x01: case 0x08: case 0x09: case 0x20: case 0x21:
    case 0x28: case 0x29: case 0x30: case 0x31:
        return by(1, 4);
    case 0x02: case 0x03: case 0x0A: case 0x0B: case 0x22: case 0x23: case 0x2A:
    case 0x2B: case 0x32: case 0x33: case 0x38: case 0x39: case 0x3A: case 0x3B:
    case 0x6B: case 0x84: case 0x85: case 0x88: case 0x89:
        return by(1, 2);
    case 0x10: case 0x11: case 0x18: case 0x19:
        return by(2, 4);
    case 0x12: case 0x13: case 0x1A: case 0x1B:
        return by(2, 3);
    case 0x80: case 0x81: case 0x82: case 0x83:
        // ADC and SBB cost one more in a register. CMP writes nothing back, so its memory form
        // needs only the load and the compare.
        return reg == 2 || reg == 3 ? by(2, 4) : reg == 7 ? by(1, 2) : by(1, 4);
    case 0x86: case 0x87:
        return by(3, 5);
    case 0x8A: case 0x8B:
        return 1;
    case 0x8C:
        return by(1, 3);
    case 0x8F:
        return 5;
    case 0xC6: case 0xC7:
        return reg == 0 ? by(1, 2) : 5;
    case 0xD0: case 0xD1:
        return reg == 2 || reg == 3 ? by(2, 4) : by(1, 4);
    case 0xC0: case 0xC1: case 0xD2: case 0xD3:
        return reg == 2 || reg == 3 ? 5 : by(1, 4);
    case 0xF6:
        return reg >= 6 ? by(3, 4) : reg == 0 || reg == 4 || reg == 5 ? by(1, 2) : reg == 1 ? 5 : by(1, 4);
    case 0xF7:
        return reg >= 6 ? 4 : reg >= 4 ? by(3, 4) : reg >= 2 ? by(1, 4) : 5;
    case 0xFF:
        return reg == 4 ? by(1, 2) : reg <= 1 ? by(1, 4) : reg == 6 ? by(3, 4) : 5;
    case 0x0F: {
        // Checked before the low byte is used, since that byte belongs to another opcode map here.
        if (c->flags & ci_vex || (c->opcode & 0xFFFD00) == 0x0F3800)
            return 5;
        unsigned b = c->opcode & 0xFF;
        if (b >= 0x80 && b <= 0x8F)
            return 1;
        if (b >= 0x90 && b <= 0x9F)
            return by(1, 3);
        if (b == 0xB6 || b == 0xB7 || b == 0xBE || b == 0xBF)
            return 1;
        if (b == 0xAF)
            return by(1, 2);
        return 5;
    }
    case 0xD8: case 0xD9: case 0xDA: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: {
        if (!r)
            return sched_x87_mem_uops[row - 0xD8][reg];
        unsigned m = c->modrm;
        // These 0xD9 forms differ from the single count that the table holds per opcode. Forms not
        // caught, such as FSQRT at 0xFA, fall through to it.
        if (row == 0xD9) {
            if (m == 0xE0)
                return 3;
            if (m >= 0xE8 && m <= 0xED)
                return 2;
            if ((m >= 0xF0 && m <= 0xF5) || m == 0xF8 || m == 0xF9 || m >= 0xFB)
                return 5;
        }
        if (row == 0xDE && m == 0xD9)
            return 2;
        return sched_x87_reg_uops[row - 0xD8];
    }
    }
    // 5 is the top of the range and also serves as the answer for undescribed opcodes;
    // sched_decode_ok then admits them only in the first position.
    return 5;
}

void sched_get_info(SchedInfo *si, CodeItem *c)
{
    *si = SchedInfo{};
    // Besides filling si, this changes c: it may set ci_flags_used and rewrites short
    // displacements to full values. The masks start from the opcode table, the switch refines
    // them, and the placeholders are then replaced by the actual operands.
    si->code = c;
    // Only the fields of the chosen processor model are filled; the others stay zero from the
    // reset above.
    if (settings.target_cpu >= 7) {
        si->uops = sched_uop_count(c);
        si->length = (uint8_t)cod_instr_size(c);
    } else {
        si->pair_class = sched_pair_class(c);
    }

    unsigned row = row_of(c);
    unsigned modrm = c->modrm, mod = modrm >> 6, reg = (modrm >> 3) & 7, rm = modrm & 7;
    int opsize = word_opsize(c);
    uint32_t rd = sched_main_effects[row].reads, wr = sched_main_effects[row].writes;
    // Cleared for forms whose ModRM byte must not be resolved through the placeholders; these are
    // then just stripped.
    bool describe_operands = true;

    // Pushes and pops move SP by the operand size; in the 64-bit model
    // they move it by 8 bytes unless the operand-size prefix makes it 2.
    auto stack_size = [&] {
        // opsize is updated too, so the size of the stack access matches the distance SP moves.
        if (cod_model64())
            opsize = (c->flags & ci_opsize) ? 2 : 8;
        return opsize;
    };
    auto push = [&] {
        // The stack slot is addressed through SP (0x10), so a push depends on earlier changes of
        // SP.
        si->addr_regs |= 0x10;
        si->stack_adjust = -stack_size();
    };
    auto pop = [&] {
        si->addr_regs |= 0x10;
        si->stack_adjust = stack_size();
    };
    auto group = [&](const SchedEffect *t) {
        rd = t[reg].reads;
        wr = t[reg].writes;
    };

    switch (row) {
    case 0x80:
        group(sched_group_80_effects);
        // The group table is shared with the full-size opcodes 0x81 and 0x83, so the byte marker
        // has to be added here.
        rd |= sm_byte;
        wr |= sm_byte;
        if (reg == 7)
            c->flags |= ci_flags_used;
        break;
    case 0x81:
    case 0x83:
        if (reg == 7) {
            // 0xC4 is ADD SP and 0xEC is SUB SP; with REX.B the same bytes name R12, which moves
            // no stack.
            c->flags |= ci_flags_used;
        } else if ((modrm == 0xC4 || modrm == 0xEC) && !(c->rex & REX_B)) {
            bool add = modrm == 0xC4;
            // The distance must be known to track SP, so an immediate that is not a constant ends
            // in an internal error.
            if (c->kind2 != kind_const)
                sched_assert(add ? CGSCHED_IE_add_sp_imm : CGSCHED_IE_sub_sp_imm);
            // 0x83 holds a sign-extended byte: ADD with 0xFC gives -4, and SUB with 8 gives -8.
            int32_t imm = row == 0x81 ? (int32_t)c->opnd2.value : (int8_t)(c->opnd2.value & 0xFF);
            si->stack_adjust = add ? imm : -imm;
        }
        group(sched_group_80_effects);
        break;
    case 0x06: case 0x0E: case 0x16: case 0x1E: case 0x68: case 0x6A: case 0x9C:
    // PUSH SP gets no si_push_reg, since the value it stores is itself changed by stack
    // adjustments.
    case 0x54:
        push();
        break;
    case 0x50: case 0x51: case 0x52: case 0x53: case 0x55: case 0x56: case 0x57:
        push();
        si->info |= si_push_reg;
        break;
    case 0x07: case 0x17: case 0x1F: case 0x9D:
    case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C: case 0x5D: case 0x5E: case 0x5F:
        pop();
        break;
    case 0x8F:
        if (reg == 0)
            pop();
        break;
    case 0xF6:
        group(sched_group_f6_effects);
        break;
    case 0xF7:
        group(sched_group_f7_effects);
        break;
    case 0xFF:
        group(sched_group_ff_effects);
        if (reg == 6)
            push();
        break;
    case 0x38: case 0x39: case 0x3A: case 0x3B: case 0x3C: case 0x3D:
        c->flags |= ci_flags_used;
        break;
    case 0xC0: case 0xC1: case 0xD0: case 0xD1: case 0xD2: case 0xD3:
        // RCL and RCR rotate through the carry flag.
        if (reg == 2 || reg == 3)
            c->flags |= ci_flags_used;
        break;
    case 0x0F:
        rd = sm_any;
        wr = sm_any;
        // sm_any does not contain the flags bit, so a conditional jump has to name it for the flag
        // test in sched_can_pair.
        if (near_jcc(c))
            rd |= sm_flags;
        describe_operands = false;
        break;
    case 0xA0: case 0xA1: case 0xA2: case 0xA3:
        // The moffs address stays in the first operand, where the encoder
        // takes it; the range test of the dependency check reads it there.
        si->info |= si_memory;
        // The shape of a displacement-only operand, so that these forms compare equal to an
        // ordinary ModRM access to a fixed address.
        si->mem_key = addr32(c) ? 5 : 6;
        describe_operands = false;
        break;
    case 0xC2: case 0xC3: case 0xCA: case 0xCB:
        si->addr_regs |= 0x10;
        break;
    case 0xD7:
        // XLAT addresses memory through BX plus AL, without a ModRM byte to show it.
        si->addr_regs = 0x01 | 0x08;
        break;
    case 0xE8:
        // A CALL with this flag is described as writing only the flags, in place of the table's
        // effects, and pairs with nothing.
        if (c->flags & ci_sched_barrier) {
            rd = 0;
            wr = sm_flags;
            si->pair_class = 0;
        }
        break;
    case 0xD8: case 0xD9: case 0xDA: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF:
        if (mod != 3) {
            const SchedEffect &e = sched_x87_mem_effects[row - 0xD8][reg];
            const SchedX87Form &f = sched_x87_mem_forms[row - 0xD8][reg];
            rd = e.reads;
            wr = e.writes;
            si->x87_kind = f.kind;
            si->x87_depth = f.depth;
            // A form without a size of its own reads or writes 32 bits
            // (m32real, m32int), in the 16-bit model as well.
            opsize = f.size ? f.size : 4;
        } else {
            SchedEffect e = x87_reg_effects(row, modrm, &si->x87_kind);
            rd = e.reads;
            wr = e.writes;
            si->x87_depth = x87_reg_depth(row, modrm);
            if (!(row == 0xD9 && modrm <= 0xC7))
                si->info |= si_x87_reg;
            describe_operands = false;
        }
        break;
    }
    // This pseudo record carries its change of the stack depth in the operand.
    if (c->opcode == ps_x87_result && !(c->flags & ci_vex))
        si->x87_depth = first_word(c->opnd1);

    if (describe_operands) {
        bool rd_byte = rd & sm_byte, wr_byte = wr & sm_byte;
        if (rd_byte || wr_byte)
            opsize = 1;
        // The placeholders are remembered before they are stripped, because the stripped masks
        // then receive the real register and memory bits.
        bool rd_ea = rd & sm_ea, wr_ea = wr & sm_ea;
        bool rd_reg = rd & sm_regfield, wr_reg = wr & sm_regfield;
        rd &= ~(sm_ea | sm_regfield | sm_byte);
        wr &= ~(sm_ea | sm_regfield | sm_byte);
        if (rd_reg)
            rd |= reg_bit(reg, rd_byte, c);
        if (wr_reg)
            wr |= reg_bit(reg, wr_byte, c);
        if (rd_ea || wr_ea) {
            if (mod == 3) {
                if (rd_ea)
                    rd |= reg_bit(rm, rd_byte, c);
                if (wr_ea)
                    wr |= reg_bit(rm, wr_byte, c);
            } else {
                uint32_t addr = 0;
                bool sib = false;
                if (addr32(c)) {
                    if (rm == 4) {
                        sib = true;
                        unsigned index = (c->sib >> 3) & 7, base = c->sib & 7;
                        // Index 4 means no index, but REX.X turns it into R12, which counts as bit
                        // 4.
                        if (index != 4 || (c->rex & REX_X))
                            addr |= 1u << index;
                        if (!(mod == 0 && base == 5))
                            addr |= 1u << base;
                    } else if (!(mod == 0 && rm == 5)) {
                        addr |= 1u << rm;
                    }
                } else {
                    static const uint8_t regs16[8] = {0x48, 0x88, 0x60, 0xA0, 0x40, 0x80, 0x20, 0x08};
                    addr = regs16[rm];
                    // With mod 0, r/m 6 is a bare 16-bit displacement, so the registers found in
                    // the table do not apply.
                    if (mod == 0 && rm == 6)
                        addr = 0;
                }
                // Added rather than assigned: a PUSH of memory has already entered SP for its
                // stack slot.
                si->addr_regs |= addr;
                if (rd_ea)
                    rd |= sm_mem;
                if (wr_ea)
                    wr |= sm_mem;
                si->info |= si_memory;

                // The reg field is masked out, so a load and a store of the same place get the
                // same key.
                unsigned key_modrm = modrm & 0xC7;
                if (!disp_only(c)) {
                    // Mod 0 and mod 1 are both keyed as mod 2 with a full displacement: [EBX] and
                    // [EBX+8] share the key 0x83 and differ only in 0 and 8. The ModRM byte of c
                    // is not changed.
                    if (mod == 0) {
                        c->kind1 = kind_const;
                        c->opnd1.value = 0;
                        key_modrm = (key_modrm & 0x3F) | 0x80;
                    } else if (mod == 1) {
                        // The byte is sign-extended, so 0xFC becomes -4. For an operand that is
                        // not a constant only the first word is replaced and the rest is kept.
                        int32_t d = (int8_t)(first_word(c->opnd1) & 0xFF);
                        if (c->kind1 == kind_const)
                            c->opnd1.value = d;
                        else
                            set_first_word(c->opnd1, d);
                        key_modrm = (key_modrm & 0x3F) | 0x80;
                    }
                }
                // The REX bits that extend the base and index make two
                // keys unequal; they decide nothing beyond that.
                si->mem_key = key_modrm | (sib ? (uint32_t)c->sib << 8 : 0) |
                              (uint32_t)(c->rex & (REX_B | REX_X)) << 16;
            }
            si->reg_field = (uint8_t)reg;
        }
        // Forming an address reads its registers, even where the instruction only stores.
        rd |= si->addr_regs;
    } else {
        rd &= ~(sm_ea | sm_regfield | sm_byte);
        wr &= ~(sm_ea | sm_regfield | sm_byte);
        rd |= si->addr_regs;
    }

    // A write of SP also counts as a memory write, so its masks overlap with those of memory
    // accesses.
    if (wr & 0x10)
        wr |= sm_mem;
    // LEA only computes the address. Its address registers stay in the reads.
    if (row == 0x8D)
        rd &= ~sm_mem;
    si->reads = rd;
    si->writes = wr;
    si->opsize = (uint8_t)opsize;
}

int sched_can_pair(const SchedInfo *b, const SchedInfo *a)
{
    // b is meant for the U pipe and a for V. Shared memory does not prevent pairing, and the flags
    // get their own test below.
    uint32_t ignored = sm_mem | sm_flags;
    if (!(b->pair_class & pair_u)) {
        if (!(b->pair_class & pair_fxch) || !is_fxch(a->code))
            return 0;
        // The exchange pairs although it takes the top that b writes.
        ignored |= sm_x87_sw | sm_x87_top;
    }
    if (!(a->pair_class & pair_v))
        return 0;
    // A register written by b may be neither read nor written by a. The reverse is allowed: a may
    // write what b reads.
    uint32_t common = b->writes & (a->reads | a->writes) & ~ignored;
    // Two pushes overlap only in SP (0x10), which the processor resolves for instructions of this
    // kind.
    if (common && !(common == 0x10 && (b->pair_class & pair_stack) && (a->pair_class & pair_stack)))
        return 0;
    // An instruction such as ADC cannot read flags written by its partner; only a conditional jump
    // can. Both writing the flags is no obstacle.
    if ((a->reads & b->writes & sm_flags) && !(a->pair_class & pair_jcc))
        return 0;
    return 1;
}

int sched_agi(const SchedInfo *b, const SchedInfo *a)
{
    // ADD EBX,4 followed by MOV EAX,[EBX] leaves bit 0x08 here, and the load must wait for its
    // address. Stack instructions following each other are exempt below.
    uint32_t regs = b->writes & a->addr_regs & sm_regs;
    if (!regs)
        return 0;
    if (regs == 0x10 && (b->pair_class & pair_stack) && (a->pair_class & pair_stack))
        return 0;
    return 1;
}

int sched_decode_ok(const SchedInfo *z, const SchedInfo *y, const SchedInfo *x)
{
    if (!z)
        sched_assert(CGSCHED_IE_decode_first);
    // A missing second instruction fails the test, while a missing third counts as length 0.
    if (!y)
        return 0;
    unsigned lx = x ? x->length : 0;
    // Each may have 7 bytes and the group 16: lengths 7, 6 and 4 pass singly but fail at 17
    // together.
    if (z->length > 7 || y->length > 7 || lx > 7 || z->length + y->length + lx > 16)
        return 0;
    // Only the first decoder takes several micro-operations, so the count of z is not tested here.
    if (y->uops > 1 || (x && x->uops > 1))
        return 0;
    return 1;
}
