// Operand classes and pattern matching of the inline assembler: each
// parsed operand gets an operand class, and the instruction's pattern list
// is searched for the first pattern whose classes accept the operands; a
// second search with the sizes of memory and immediate operands relaxed
// follows a failed first one.
#include "foundation/err.h"
#include "iasm/iasm_int.h"
#include "include/symbol.h"
#include "include/type.h"
#include "include/code.h"
#include "repr/type.h"
#include "codegen/cod3.h"

// Classifies operands and finds the pattern that accepts them, with iasm_match as the entry. A
// class is one word: size bits 0 to 4, kind bits 5 to 7, subclass bits 8 to 10, register bits from
// 11 up. Sizes are sets, so one class can accept several, and 0x1f stands for an unknown size that
// fits any. iasm_state.kind must be set beforehand, since it selects the floating or the general
// rules both for classifying and for comparing. The class stays in the operand, where the emission
// reads it after the match.
static uint32_t iasm_size_of(TypeNode *t)
{
    if (!t)
        return 0x1f;
    uint32_t attr = ty_attr_table[tybasic(t->ty)];
    if (!(attr & 0x85f) && tybasic(t->ty) != ty_struct)
        return 0x1f;
    switch (typenode_size(t)) {
    case 1: return 0x01;
    case 2: return 0x02;
    case 4: return 0x04;
    case 6: return 0x08;
    default: return 0x1f;
    }
}

uint32_t iasm_type_size_class(TypeNode *t)
{
    return iasm_size_of(t);
}

// The size field has no bits for 8 and 10 bytes, so those go to bits, which the caller shifts into
// the register field. A double gives 0x04 << 11 = 0x2000, and an unknown type sets all three,
// 0xe000.
void iasm_float_type_size(TypeNode *t, uint32_t *size, uint32_t *bits)
{
    *size = 0x1f;
    *bits = 0x1c;
    if (!t)
        return;
    uint32_t attr = ty_attr_table[tybasic(t->ty)];
    if (!(attr & 0x85f) && tybasic(t->ty) != ty_struct)
        return;
    switch (typenode_size(t)) {
    case 2: *size = 0x02, *bits = 0; break;
    case 4: *size = 0x04, *bits = 0; break;
    case 8: *size = 0, *bits = 0x04; break;
    case 10: *size = 0, *bits = 0x08; break;
    default: break;
    }
}

static bool iasm_is_label(const Symbol *s)
{
    return s && s->sclass == sc_label;
}

static bool iasm_is_far_func(TypeNode *t)
{
    return t && (ty_attr_table[tybasic(t->ty)] & TYA_far_func);
}

// The memory class of a variable or segment-override operand of a branch.
static uint32_t iasm_branch_memory(uint32_t size, uint32_t sub)
{
    bool m32 = iasm_model32();
    // Six bytes in the 32-bit model, or four in the 16-bit one, are an offset with a segment, so
    // the branch goes through a far pointer. An unknown size, 0x1f, counts as near.
    uint32_t kind = (m32 && size == 0x08) || (!m32 && size == 0x04) ? ASMA_farmem : ASMA_mem;
    return sub << 8 | kind << 5 | size;
}

// The tests run from the most specific form to the plain constant and the first hit decides, so
// their order is part of the rule. Floating instructions leave early for their own rules.
uint32_t iasm_operand_class(AsmOperand *o)
{
    if ((o->offset_flag || o->seg_flag) && !o->sym)
        iasm_error(MSG_asm_addressing_mode);
    if (iasm_state.kind == ASMK_float)
        return iasm_float_operand_class(o);
    bool m32 = iasm_model32();
    bool branch = iasm_state.kind == ASMK_branch;
    uint32_t size = iasm_size_of(o->type);
    if (o->reg && !o->sym && o->value == 0 && o->fvalue == 0)
        return o->reg->cls;
    if (o->base && !o->reg) {
        // A label in brackets without a type takes the word size of the model. The width of the
        // base register then decides between 32-bit addressing, 0x420, and 16-bit, 0x320.
        if (iasm_is_label(o->sym) && size == 0x1f)
            size = m32 ? 0x04 : 0x02;
        return size | ((o->base->cls & 0x1f) == 0x04 ? 0x420 : 0x320);
    }
    if (Symbol *s = o->sym) {
        // An offset, a segment or the local size is a number by the time the code runs, so it is
        // classed as an immediate of the model's word size.
        if (o->offset_flag || o->seg_flag || s->location == kind_local_size)
            return m32 ? 0x44 : 0x42;
        if (iasm_is_label(s)) {
            switch (o->distance) {
            case 0:
                if (s == iasm_state.dollar) {
                    int32_t v = o->value;
                    // For "$" the distance is already known, so the smallest class that holds it
                    // is chosen: 100 gives 0x761, 200 gives 0x762.
                    return v >= -128 && v <= 127 ? 0x761 : v >= -32768 && v <= 32767 ? 0x762 : 0x764;
                }
                // The distance to a label is still open, so both the byte and the word-size bit
                // are set; the first fitting pattern in the list decides.
                if (branch)
                    return m32 ? 0x765 : 0x763;
                return size == 0x01 ? 0x761 : m32 ? 0x764 : 0x762;
            case ASM_JUMP_SHORT: return 0x761;
            case ASM_JUMP_NEAR: return m32 ? 0x764 : 0x762;
            // A far target adds two bytes of segment: six bytes in the 32-bit model, four in the
            // 16-bit one.
            case ASM_JUMP_FAR: return m32 ? 0x768 : 0x764;
            default: iasm_assert(IASM_IE_jump_distance);
            }
        }
        TypeNode *t = s->type;
        // A pointer to a function is memory that holds a target, while the function in the next
        // test is the target itself; hence the different kinds under the same near or far
        // subclass.
        if (t && (ty_attr_table[tybasic(t->ty)] & TYA_pointer) && t->next &&
            (ty_attr_table[tybasic(t->next->ty)] & TYA_function))
            return iasm_is_far_func(t->next) ? (m32 ? 0x688 : 0x684) : (m32 ? 0x524 : 0x522);
        if (t && (ty_attr_table[tybasic(t->ty)] & TYA_function))
            return iasm_is_far_func(t) ? (m32 ? 0x6a8 : 0x6a4) : (m32 ? 0x564 : 0x562);
        if (branch)
            return iasm_branch_memory(size, 0);
        return size | 0x20;
    }
    if (o->segment) {
        // A segment without register or symbol means a bare address, which has the model's width.
        uint32_t sub = m32 ? ASMS_addr32 : ASMS_addr16;
        if (branch)
            return iasm_branch_memory(size, sub);
        return sub << 8 | size | 0x20;
    }
    if (o->type)
        return size | 0x40;
    int32_t v = o->value;
    // Sizes that can hold the value either signed or unsigned are all set. 200 gives 0x47, byte
    // included, although a sign-extended byte could not hold it; iasm_search deals with that case.
    if (v >= -128 && v <= 255)
        return 0x47;
    if (v >= -32768 && v <= 65535)
        return 0x46;
    return 0x44;
}

uint32_t iasm_float_operand_class(AsmOperand *o)
{
    uint32_t size, bits;
    iasm_float_type_size(o->type, &size, &bits);
    // Only registers without a size, such as the floating stack, keep their table class. A sized
    // general register falls through to the error.
    if (o->reg && !o->sym && o->value == 0 && asm_class_size(o->reg->cls) == 0)
        return o->reg->cls;
    bool other_base = false;
    if (o->base && !o->reg) {
        uint32_t bsize = o->base->cls & 0x1f;
        if (bsize == 0x04)
            return bits << 11 | size | 0x420;
        if (bsize == 0x02)
            return bits << 11 | size | 0x320;
        // A base of another width also rules out the symbol case below.
        other_base = true;
    }
    if (o->sym && !other_base)
        return bits << 11 | size | 0x20;
    if (o->segment)
        return bits << 11 | size | (iasm_model32() ? 0x420 : 0x320);
    iasm_error(MSG_asm_float_operand);
}

bool iasm_class_matches(uint32_t p, uint32_t o)
{
    uint32_t ps = asm_class_size(p), os = asm_class_size(o);
    uint32_t pk = asm_class_kind(p), ok = asm_class_kind(o);
    uint32_t psub = asm_class_sub(p), osub = asm_class_sub(o);
    uint32_t pr = asm_class_regs(p), orr = asm_class_regs(o);
    // An operand of unknown size passes here too.
    if (p == ASMC_mmx_or_mem)
        return o == ASMC_mmx || (ok == ASMA_mem && ((ps & os) || os == 0x1f));
    // A mismatch does not end the test; the general rules below still get their turn.
    if (p == ASMC_xmm_or_mem32 || p == ASMC_xmm_or_mem) {
        if (o == ASMC_xmm || (ok == ASMA_mem && ((ps & os) || os == 0x1f)))
            return true;
    }
    // A pattern without size bits makes no demand on size and is then judged by its registers.
    bool sizes = (ps & os) != 0;
    if (!sizes && ps)
        return false;
    // A combined pattern accepts a register or memory. A far-pointer pattern also takes plain
    // memory, but only of exactly four bytes with 16-bit addressing or six bytes otherwise, so a
    // size relaxed to 0x1f does not pass this way.
    bool kinds = pk == ok || (pk == ASMA_regmem && (ok == ASMA_reg || ok == ASMA_mem || ok == ASMA_near)) ||
                 (pk == ASMA_farmem && ok == ASMA_mem &&
                  ((os == 0x04 && osub == 3) || (os == 0x08 && osub == 4) || (os == 0x08 && osub == 0)));
    if (!kinds)
        return false;
    bool regs = (pr & orr) != 0 || (pr == 0 && orr == 0);
    switch (psub) {
    case 0:
        // Operands of subclass 1 or 2 fit only patterns that name the same subclass and share a
        // register bit.
        if (osub == 1 || osub == 2)
            return false;
        return sizes || regs;
    case 1:
    case 2: return osub == psub && regs;
    case 5:
    case 6: return false;
    default: iasm_assert(IASM_IE_pattern_subclass);
    }
}

bool iasm_float_class_matches(uint32_t p, uint32_t o)
{
    uint32_t ps = asm_class_size(p), os = asm_class_size(o);
    uint32_t pk = asm_class_kind(p), ok = asm_class_kind(o);
    uint32_t psub = asm_class_sub(p), osub = asm_class_sub(o);
    uint32_t pr = asm_class_regs(p), orr = asm_class_regs(o);
    // Either field may match, since 8-byte and 10-byte sizes sit in the register bits. An operand
    // of kind ASMA_fstack is accepted whatever the pattern's kind.
    if (!(((ps & os) != 0) || ((pr & orr) != 0)) || !(pk == ok || ok == ASMA_fstack))
        return false;
    switch (psub) {
    case 0: return osub != 1 && osub != 2;
    case 1:
    case 2: return false;
    default: iasm_assert(IASM_IE_pattern_subclass);
    }
}

static bool iasm_matches(uint32_t p, uint32_t o)
{
    if (iasm_state.kind == ASMK_float)
        return iasm_float_class_matches(p, o);
    return iasm_class_matches(p, o);
}

// One search of the list; null when no pattern fits.
static AsmPattern iasm_search(const AsmOpcode *op, unsigned t, int n, AsmOperand **ops, bool retry, bool *quiet)
{
    unsigned kind = asm_opcode_kind(op);
    // These kinds allow fewer operands than the table width; a zero class marks where a shorter
    // pattern ends.
    bool fewer = kind == ASMK_varcount || kind == ASMK_float;
    const uint32_t *p = op->patterns;
    // Each record is the opcode word, the flags word and t classes. Without operands there is one
    // record and nothing to compare.
    unsigned width = t + 2;
    if (t == 0)
        return p;
    for (; p[0] != ASM_END; p += width) {
        const uint32_t *cls = p + 2;
        switch (t) {
        case 1:
            if (n == 0) {
                if (fewer && cls[0] == 0)
                    return p;
                continue;
            }
            // The push of a 16-bit immediate is passed over unless the machine word is two bytes.
            if ((p[0] == 0x68 && cls[0] == 0x42) && cod_word_size() != 2)
                continue;
            // Here the record's second word is a number to compare with the operand, which lets a
            // form serve one particular interrupt.
            if (kind == ASMK_interrupt && iasm_class_matches(0x47, ops[0]->cls) &&
                (uint32_t)ops[0]->value == p[1])
                return p;
            if (cls[0] && iasm_matches(cls[0], ops[0]->cls))
                return p;
            break;
        case 2:
            if (fewer) {
                if (n == 0) {
                    if (cls[0] == 0)
                        return p;
                    continue;
                }
                if (n == 1) {
                    if (cls[0] && cls[1] == 0 && iasm_matches(cls[0], ops[0]->cls))
                        return p;
                    continue;
                }
            }
            // A byte immediate for a wider operand is sign-extended: 200 would arrive as -56. The
            // first search skips such forms, and quiet keeps a later success from being reported
            // as a size problem.
            if (!retry && !(cls[0] & 0x01) && asm_class_kind(cls[1]) == ASMA_imm && (cls[1] & 0x01) &&
                ops[1]->value > 127) {
                *quiet = true;
                continue;
            }
            if (cls[0] && cls[1] && iasm_matches(cls[0], ops[0]->cls) && iasm_matches(cls[1], ops[1]->cls))
                return p;
            break;
        case 3: {
            bool ok = true;
            for (int i = 0; i < 3 && ok; i++) {
                if (i < n)
                    ok = cls[i] && iasm_matches(cls[i], ops[i]->cls);
                else if (i == n)
                    ok = fewer && cls[i] == 0;
            }
            if (ok)
                return p;
            break;
        }
        default: break;
        }
    }
    return nullptr;
}

AsmPattern iasm_match(const AsmOpcode *op, AsmOperand *o1, AsmOperand *o2, AsmOperand *o3, int *count)
{
    AsmOperand *ops[3] = {o1, o2, o3};
    // Operands are counted up to the first null one.
    int n = 0;
    while (n < 3 && ops[n])
        n++;
    for (int i = 0; i < n; i++)
        ops[i]->cls = iasm_operand_class(ops[i]);
    unsigned t = asm_opcode_count(op);
    unsigned kind = asm_opcode_kind(op);
    const char *name = asm_opcode_name(op);
    if ((unsigned)n != t && kind != ASMK_varcount && kind != ASMK_float) {
        err_error(MSG_asm_operand_count, (int)t, name, n);
        iasm_skip_statement();
    }
    *count = (int)t < n ? (int)t : n;
    // Kinds with a variable count passed the test above, but a two-operand table has no place for
    // a third operand.
    if (t == 2 && n == 3) {
        err_error(MSG_asm_operand_count, (int)t, name, n);
        iasm_skip_statement();
    }
    bool quiet = false;
    AsmPattern p = iasm_search(op, t, n, ops, false, &quiet);
    bool retried = false;
    if (!p) {
        for (int i = 0; i < n; i++) {
            // Registers keep their exact size; the other operands now accept every size. For
            // branches 0xe000 adds the register-field sizes as well.
            if (asm_class_kind(ops[i]->cls) != ASMA_reg) {
                ops[i]->cls |= 0x1f;
                if (kind == ASMK_branch)
                    ops[i]->cls |= 0xe000;
            }
        }
        retried = true;
        p = iasm_search(op, t, n, ops, true, &quiet);
        // A branch to a name that is known as something other than a label: the name is taken as a
        // label instead, the operand loses its type and is classified anew. This is no size
        // mismatch, so quiet is set.
        if (!p && kind == ASMK_branch && n >= 1 && o1->sym && o1->sym->sclass != sc_label) {
            o1->sym = iasm_define_label(iasm_state.last_ident);
            typenode_store(&o1->type, nullptr);
            o1->cls = iasm_operand_class(o1);
            quiet = true;
            p = iasm_search(op, t, n, ops, true, &quiet);
        }
        if (!p) {
            err_error(MSG_asm_operand_type, name);
            iasm_skip_statement();
        }
    }
    // The warning is for operands that fitted only after their sizes were relaxed for no known
    // reason.
    if (retried && !quiet)
        err_warning(WARN_asm_operand_type, name);
    return p;
}
