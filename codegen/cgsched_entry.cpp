// The scheduler's entry from the per-function code generator and the two
// rewriting passes before placement: a peephole pass over neighbouring
// instructions (reloads of a value just pushed, merged stack releases and
// register adjustments, the source of a register move used in place of its
// destination) and, for the Pentium, the split of CMP and PUSH of memory
// into a load and a register instruction that pair.
#include <cstring>

#include "codegen/cgcod.h"
#include "codegen/cgsched.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/block.h"
#include "include/settings.h"

namespace {

// A VEX record gets 0x100, above the one-byte opcodes, so none of the opcode comparisons below
// match it.
unsigned op_of(const CodeItem *c)
{
    return (c->flags & ci_vex) ? 0x100 : c->opcode;
}

unsigned mod_of(const CodeItem *c) { return c->modrm >> 6; }
unsigned reg_of(const CodeItem *c) { return (c->modrm >> 3) & 7; }
unsigned rm_of(const CodeItem *c) { return c->modrm & 7; }

// The record stays linked and keeps its label and jump flags; only the flags that would put a
// prefix in front of the nop go.
void make_nop(CodeItem *c)
{
    c->opcode = op_nop;
    c->flags &= ~(ci_opsize | ci_addrsize | ci_seg_mask);
}

// The bytes an instruction's operand covers: the word, swapped by the
// operand-size prefix.
int width_of(const CodeItem *c)
{
    // Subtracting from 6 swaps 4 and 2. sched_code_list skips the peephole in the 64-bit model, so
    // word size 8 does not matter here.
    int size = cod_word_size() == 4 ? 4 : 2;
    return (c->flags & ci_opsize) ? 6 - size : size;
}

bool const_imm(const CodeItem *c) { return c->kind2 == kind_const; }
int32_t imm8(const CodeItem *c) { return (int8_t)(c->opnd2.value & 0xFF); }

// The rewrites after a register-to-register MOV d,s: the next instruction
// reads s where it read d. True when that instruction became a nop, so
// that the MOV is compared with the one after it.
bool use_move_source(CodeItem *a, CodeItem *b, unsigned d, unsigned s)
{
    // In the 32-bit model a 16-bit move leaves the upper half of d alone, so d and s agree only in
    // their low halves.
    if (width_of(a) < 4 && cod_word_size() != 2)
        return false;
    // The substitution works on 32-bit addresses, so the move must have copied all 32 bits. It
    // comes before the next width test because an address does not depend on b's operand size.
    if (cod_opcode_prop_80(b) && width_of(a) >= 4)
        sched_subst_address_reg(b, d, s);
    if (width_of(b) > width_of(a))
        return false;
    unsigned op = op_of(b);
    bool regform = mod_of(b) == 3;
    switch (op) {
    case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56: case 0x57:
        if (op - 0x50 == d)
            b->opcode = 0x50 + s;
        break;
    case 0x81:
    case 0x83:
        // Of this group only CMP (field 7) leaves its operand unwritten; the others must keep d as
        // their destination.
        if (reg_of(b) == 7 && regform && rm_of(b) == d)
            b->modrm = (uint8_t)((b->modrm & 0xF8) | s);
        break;
    case 0x84:
        // Only registers 0-3 have byte halves here. The masks keep bit 2 of each field, which
        // selects the high half: with d = 0 and s = 3, AH (4) becomes BH (7).
        if (d < 4 && s < 4) {
            if (regform && (rm_of(b) & 3) == d)
                b->modrm = (uint8_t)((b->modrm & 0xFC) | s);
            if ((reg_of(b) & 3) == d)
                b->modrm = (uint8_t)((b->modrm & 0xE7) | s << 3);
        }
        break;
    case 0x85:
        if (regform && rm_of(b) == d)
            b->modrm = (uint8_t)((b->modrm & 0xF8) | s);
        if (reg_of(b) == d)
            b->modrm = (uint8_t)((b->modrm & 0xC7) | s << 3);
        break;
    case 0x89:
        // In this form the reg field is the source and r/m the destination, so only reg may
        // change. After MOV EAX,ECX, the copy back MOV ECX,EAX becomes MOV ECX,ECX, ModRM 0xC9,
        // and is dropped.
        if (reg_of(b) == d)
            b->modrm = (uint8_t)((b->modrm & 0xC7) | s << 3);
        if (b->modrm == 0xC0 + 9 * s) {
            make_nop(b);
            return true;
        }
        break;
    case 0x8B:
        if (regform && rm_of(b) == d)
            b->modrm = (uint8_t)((b->modrm & 0xF8) | s);
        if (regform && b->modrm == 0xC0 + 9 * s) {
            make_nop(b);
            return true;
        }
        break;
    case 0x3C:
        // The short form implies AL, so another register needs the ModRM form: s = 2 gives 0x80
        // 0xFA, CMP DL. From 4 up the number would name a high byte.
        if (d == 0 && s < 4) {
            b->opcode = 0x80;
            b->modrm = (uint8_t)(0xF8 + s);
        }
        break;
    case 0x3D:
        if (d == 0) {
            // 0x83 sign-extends its byte, so -1 fits, but 255 would turn into -1 and takes 0x81.
            bool small = const_imm(b) && b->opnd2.value == (int8_t)b->opnd2.value;
            b->opcode = small ? 0x83 : 0x81;
            b->modrm = (uint8_t)(0xF8 + s);
        }
        break;
    }
    return false;
}

}  // namespace

CodeItem *sched_next_insn(CodeItem *c)
{
    for (CodeItem *n = c->next; n; n = n->next) {
        // Tested before the skipping, so that a nop which is a jump target is still returned and
        // ends the caller's pair.
        if (n->flags & (ci_label | ci_jump_target))
            return n;
        bool skipped = n->opcode == op_nop || (n->opcode == ps_line && !(n->flags & ci_vex));
        if (!skipped)
            return n;
    }
    return nullptr;
}

void sched_subst_address_reg(CodeItem *b, unsigned d, unsigned s)
{
    unsigned mod = mod_of(b), rm = rm_of(b);
    if (mod == 3)
        return;
    int ws = cod_word_size();
    bool prefix = b->flags & ci_addrsize;
    bool addr32 = ws == 8 || (ws == 4 && !prefix) || (ws == 2 && prefix);
    // With mod 0, r/m 5 stands for a bare displacement, which has no register to replace.
    if (!addr32 || (mod == 0 && rm == 5))
        return;
    if (rm == 4) {
        // With mod 0, base 5 means a displacement without a base, so 5 can neither be replaced nor
        // put in there.
        unsigned base = b->sib & 7, index = (b->sib >> 3) & 7;
        if (base == d && !(mod == 0 && (d == 5 || s == 5)))
            base = s;
        // Index field 4 means no index; SP cannot become one.
        if (index == d && index != 4 && s != 4)
            index = s;
        b->sib = (uint8_t)((b->sib & 0xC0) | index << 3 | base);
        return;
    }
    if (rm != d)
        return;
    // r/m 4 announces a SIB byte, so SP as base needs one: 0x24 is base 4 without an index.
    if (s == 4) {
        b->modrm = (uint8_t)((b->modrm & 0xF8) | 4);
        b->sib = 0x24;
    } else if (s == 5 && mod == 0) {
        // BP with mod 0 would read as a bare displacement, so it is encoded as [EBP+0] with a zero
        // byte displacement.
        b->modrm = (uint8_t)((b->modrm & 0x38) | 0x40 | 5);
        b->kind1 = kind_const;
        b->opnd1.value = 0;
    } else {
        b->modrm = (uint8_t)((b->modrm & 0xF8) | s);
    }
}

CodeItem *sched_peephole(CodeItem *list)
{
    bool ws4 = cod_word_size() == 4;
    CodeItem *a = list;
    while (a) {
        CodeItem *b = sched_next_insn(a);
        if (!b)
            break;
        // Control can reach b from elsewhere with other register contents, so nothing learned from
        // a holds there.
        if (b->flags & (ci_label | ci_jump_target)) {
            a = b;
            continue;
        }
        unsigned aop = op_of(a), bop = op_of(b);
        bool stay = false;
        bool sizes = !((a->flags | b->flags) & ci_opsize);

        if (ws4 && aop >= 0x50 && aop <= 0x57 && sizes) {
            // PUSH r followed by a use of the value just pushed.
            unsigned r = aop - 0x50;
            // After PUSH EAX, MOV EAX,[ESP] (ModRM 0x04, SIB 0x24) reloads what EAX still holds.
            if (bop == 0x8B && b->modrm == r * 8 + 4 && b->sib == 0x24) {
                make_nop(b);
            } else if (bop == 0xFF && b->modrm == 0x34 && b->sib == 0x24) {
                b->opcode = 0x50 + r;
                b->modrm = b->sib = 0;
                b->kind1 = kind_none;
            } else if (bop == 0x83 && b->modrm == 0x3C && b->sib == 0x24) {
                b->modrm = (uint8_t)(0xF8 + r);
                b->sib = 0;
                // TEST r,r sets the zero, sign, carry and overflow flags as a compare with 0 does
                // and needs no immediate. Nine times r fills both fields: r = 3 gives 0xDB.
                if (const_imm(b) && (b->opnd2.value & 0xFF) == 0) {
                    b->opcode = 0x85;
                    b->modrm = (uint8_t)(0xC0 + 9 * r);
                    b->kind2 = kind_none;
                }
            }
        } else if (ws4 && aop == 0x8B && (a->modrm & 0xC7) == 0x04 && a->sib == 0x24 && sizes) {
            // MOV r,[ESP]; ADD ESP,4 is POP r.
            if (bop == 0x83 && b->modrm == 0xC4 && !(b->flags & ci_flags_used) && const_imm(b) &&
                b->opnd2.value == 4) {
                // POP leaves the flags alone, so the ADD may vanish only if its flags are unused.
                // The register is read before ModRM is cleared: 0x0C gives 0x59.
                a->opcode = 0x58 + reg_of(a);
                a->modrm = a->sib = 0;
                a->kind1 = kind_none;
                make_nop(b);
            }
        } else if (aop == 0x83 && mod_of(a) == 3) {
            // Two adjustments of one register by constants become one.
            unsigned ra = reg_of(a), rb = reg_of(b);
            bool addsub = (ra == 0 || ra == 5) && (rb == 0 || rb == 5);
            if (bop == 0x83 && (b->modrm & 0xC7) == (a->modrm & 0xC7) && !(b->flags & ci_flags_used) &&
                const_imm(a) && const_imm(b) && addsub &&
                (a->flags & ci_opsize) == (b->flags & ci_opsize)) {
                // The result keeps a's operation, so unlike operations subtract: ADD 8 then SUB 12
                // becomes ADD -4, and SUB 8 then ADD 12 becomes SUB -4.
                int32_t x = imm8(a), y = imm8(b);
                int32_t sum = ra == rb ? x + y : x - y;
                a->opnd2.value = sum;
                // Two bytes can add up to more than a byte holds, as 100 + 100 = 200 does, which
                // needs the full immediate.
                if (sum != (int8_t)sum)
                    a->opcode = 0x81;
                make_nop(b);
                if (sum == 0)
                    make_nop(a);
            }
        } else if ((aop == 0x8B || aop == 0x89) && mod_of(a) == 3) {
            unsigned d = aop == 0x8B ? reg_of(a) : rm_of(a);
            unsigned s = aop == 0x8B ? rm_of(a) : reg_of(a);
            if (d != s && use_move_source(a, b, d, s))
                stay = true;
        }
        // When b became a nop, a stays and meets the instruction behind it, since sched_next_insn
        // skips the nop.
        if (!stay)
            a = b;
    }
    return list;
}

CodeItem *sched_split_memory_ops(CodeItem *list, uint32_t free_regs)
{
    // The loads overwrite these registers, so the default saved ones and SP and BP (0x30) are
    // excluded. Two are needed because neighbouring splits take turns.
    uint32_t free = free_regs & ~cg_default_regsave & sm_regs & ~0x30u;
    if (cg_bit_count(free) < 2)
        return list;
    unsigned r = cg_lowest_reg(free);
    for (CodeItem *x = list; x; x = x->next) {
        if (x->flags & (ci_label | ci_opsize | ci_jump_target | ci_vex))
            continue;
        bool cmp = x->opcode == 0x83 && reg_of(x) == 7 && mod_of(x) != 3;
        bool push = x->opcode == 0xFF && reg_of(x) == 6 && mod_of(x) != 3;
        if (!cmp && !push)
            continue;
        CodeItem *n;
        if (cmp) {
            n = code_item_alloc();
            n->kind2 = x->kind2;
            n->opnd2 = x->opnd2;
            if (const_imm(n) && (uint32_t)n->opnd2.value == 0) {
                n->opcode = 0x85;
                n->modrm = (uint8_t)(0xC0 + 9 * r);
                n->kind2 = kind_none;
                memset(&n->opnd2, 0, sizeof n->opnd2);
            } else if (r == 0 && const_imm(n)) {
                // The accumulator form takes a full immediate.
                n->opcode = 0x3D;
                // 0x83 held a sign-extended byte, so it is widened: 0xF0 becomes -16.
                n->opnd2.value = imm8(x);
            } else {
                n->opcode = 0x83;
                n->modrm = (uint8_t)(0xF8 + r);
            }
        } else {
            n = cgen_append_op(nullptr, 0x50 + r);
        }
        // x turns into the load in place, keeping its address operand. Its immediate is cleared
        // only now, after n has copied it.
        x->opcode = 0x8B;
        x->modrm = (uint8_t)((x->modrm & 0xC7) | r << 3);
        x->kind2 = kind_none;
        memset(&x->opnd2, 0, sizeof x->opnd2);
        n->next = x->next;
        x->next = n;
        // This alternates between the two lowest free registers: from {0, 1, 2} it picks 0, 1, 0,
        // so that successive pairs do not share one.
        r = cg_lowest_reg(free & ~(1u << r));
        x = n;
    }
    return list;
}

void sched_code_list(CodeItem **head, uint32_t free_regs)
{
    if (settings.tune_cpu < 4)
        return;
    int ws = cod_word_size();
    // The peephole goes first: a PUSH or CMP of [ESP] that it turns into a register form is then
    // no longer split.
    if (ws != 8)
        *head = sched_peephole(*head);
    if (ws == 4 && (settings.target_cpu == 5 || settings.target_cpu == 6))
        *head = sched_split_memory_ops(*head, free_regs);
    *head = sched_list(*head);
}

void sched_block(BasicBlock *b)
{
    if (!(settings.flags4 & CMD4_opt_fa) || settings.target_cpu < 5 || b->kind == BK_asm)
        return;
    // The split pass may overwrite what remains in this mask, so registers in the block's used,
    // parameter, constant and CSE masks are removed.
    uint32_t free = cod_alloc_regs & ~(b->used_regs | b->param_regs) & ~cgcod.unsaved_preserved &
                    ~(b->const_valid | b->cse_valid);
    sched_code_list(&b->code, free);
}
