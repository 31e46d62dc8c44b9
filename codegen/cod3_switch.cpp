// Switch statements. A dense set of cases is dispatched through a jump
// table indexed by the value less the smallest case; a sparse one by a
// chain of compares, or, when optimising for speed, by a tree of compares
// that halves the sorted cases at each step.
#include "codegen/cod3_switch.h"

#include <cstdlib>
#include <vector>

#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "dwriter/hooks.h"
#include "dwriter/out.h"
#include "iasm/cgen.h"
#include "include/block.h"
#include "include/el.h"
#include "include/list.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "parser/msc.h"

namespace {

enum : unsigned { NO_REG = 29 };

bool speed() { return settings.flags4 & CMD4_opt_fa; }

// The switch's cases with their target blocks: the successors after the
// default follow the case list.
std::vector<CaseEntry> case_entries(BasicBlock *b)
{
    std::vector<CaseEntry> cases;
    uint64_t *table = b->kind_data.case_table;
    unsigned n = table ? (unsigned)table[0] : 0;
    ListCell *succ = b->succ ? b->succ->next : nullptr;
    for (unsigned i = 0; i < n; i++) {
        cases.push_back({(int64_t)table[1 + i], succ ? (BasicBlock *)succ->data : nullptr});
        if (succ)
            succ = succ->next;
    }
    return cases;
}

BasicBlock *default_block(BasicBlock *b)
{
    return b->succ ? (BasicBlock *)b->succ->data : nullptr;
}

unsigned lowest_reg(uint32_t mask)
{
    for (unsigned r = 0; r < 32; r++)
        if (mask & (1u << r))
            return r;
    return NO_REG;
}

// The high and low register of the value: DX is the high one of a pair
// that holds it, else CX.
void value_registers(uint32_t mask, bool two, unsigned *high, unsigned *low)
{
    mask &= 0xFFFF;
    if (!two) {
        *high = NO_REG;
        *low = lowest_reg(mask);
        return;
    }
    unsigned hi = lowest_reg(cod_pair_high(mask));
    *high = hi;
    *low = hi == NO_REG ? NO_REG : lowest_reg(mask & ~(1u << hi));
}

// The high part of a two-register case value: the upper 16 bits of a
// 32-bit value in the 16-bit model, else the high word.
uint32_t high_part(int64_t value, unsigned size)
{
    if (cod_model16() && size == 4)
        return (uint32_t)(((uint64_t)value >> 16) & 0xFFFF);
    return (uint32_t)((uint64_t)value >> 32);
}

uint32_t low_part(int64_t value, unsigned size)
{
    if (cod_model16() && size == 4)
        return (uint32_t)value & 0xFFFF;
    return (uint32_t)value;
}

CodeItem *reg_imm(CodeItem *list, unsigned ext, unsigned reg, uint32_t imm)
{
    uint32_t ea = 0xC0 | (ext << 3) | (reg & 7);
    if (reg & 8)
        ea |= REX_B << 16;
    return cgen_append_op_ea_val(list, 0x81, ea, imm);
}

int case_order_unsigned(const void *a, const void *b)
{
    uint64_t x = (uint64_t) static_cast<const CaseEntry *>(a)->value;
    uint64_t y = (uint64_t) static_cast<const CaseEntry *>(b)->value;
    return x < y ? -1 : x > y ? 1 : 0;
}

CodeItem *jump_block(CodeItem *list, uint32_t op, BasicBlock *target)
{
    return cod_gen_jump(list, op, kind_block, target);
}

// The chain or tree over cases [0, n): every case that matches jumps to its
// block, and the code then goes on to the default.
CodeItem *case_code(int jump_default, BasicBlock *deflt, unsigned scratch, unsigned high, unsigned low,
                    unsigned size, unsigned n, CaseEntry *cases, bool is_signed)
{
    CodeItem *list = nullptr;
    bool two = high != NO_REG;
    // A two-register signed value is compared high word signed, low word
    // unsigned: one jump over the joined flags cannot take both, so such a
    // value is never split into a tree.
    if (n > 3 && speed() && !(two && is_signed)) {
        unsigned mid = n / 2;
        list = cod_gen_case_compare(scratch, high, low, size, cases[mid].value);
        list = jump_block(list, 0x74, cases[mid].target);
        CodeItem *upper = cgen_append_fixed_op(nullptr);
        list = cod_gen_jump(list, is_signed ? 0x7F : 0x77, kind_code, upper);
        list = codelist_join(list, case_code(1, deflt, scratch, high, low, size, mid, cases, is_signed));
        list = codelist_join(list, upper);
        return codelist_join(list, case_code(jump_default, deflt, scratch, high, low, size, n - mid - 1,
                                             cases + mid + 1, is_signed));
    }
    for (unsigned i = 0; i < n; i++) {
        list = codelist_join(list, cod_gen_case_compare(scratch, high, low, size, cases[i].value));
        list = jump_block(list, 0x74, cases[i].target);
    }
    if (jump_default)
        list = jump_block(list, 0xE9, deflt);
    return list;
}

}  // namespace

int cod_case_order(const void *a, const void *b)
{
    int64_t x = static_cast<const CaseEntry *>(a)->value;
    int64_t y = static_cast<const CaseEntry *>(b)->value;
    int32_t xh = (int32_t)((uint64_t)x >> 32), yh = (int32_t)((uint64_t)y >> 32);
    if (xh != yh)
        return xh < yh ? -1 : 1;
    uint32_t xl = (uint32_t)x, yl = (uint32_t)y;
    if (xl != yl)
        return xl < yl ? -1 : 1;
    return 0;
}

CodeItem *cod_gen_case_compare(unsigned scratch, unsigned high, unsigned low, unsigned size, int64_t value)
{
    if (cod_model64() && size == 8) {
        CodeItem *list;
        if (value == (int64_t)(int32_t)value) {
            list = reg_imm(nullptr, 7, low, (uint32_t)value);
        } else {
            list = cgen_append_op(nullptr, 0xB8 + (scratch & 7));
            CodeItem *mov = cgen_code_last(list);
            mov->kind2 = kind_const;
            mov->opnd2.value = value;
            mov->rex = (uint8_t)(REX_W | ((scratch & 8) ? REX_B : 0));
            list = cod_gen_reg_reg(list, 0x3B, low, scratch);
        }
        cgen_code_orrex(cgen_code_last(list), REX_W);
        return list;
    }
    if (high == NO_REG)
        return reg_imm(nullptr, 7, low, (uint32_t)value);
    CodeItem *list = reg_imm(nullptr, 7, high, high_part(value, size));
    CodeItem *skip = cgen_append_fixed_op(nullptr);
    list = cod_gen_jump(list, 0x75, kind_code, skip);
    list = reg_imm(list, 7, low, low_part(value, size));
    return codelist_join(list, skip);
}

CodeItem *cod_gen_case_chain(int jump_default, BasicBlock *deflt, unsigned scratch, unsigned high, unsigned low,
                             unsigned size, unsigned n, CaseEntry *cases, bool is_signed)
{
    return case_code(jump_default, deflt, scratch, high, low, size, n, cases, is_signed);
}

namespace {

bool tables_in_code() { return (settings.flags1 & CFG1_opt_R) != 0; }

// The 64-bit table holds offsets from the table itself when the code is
// position-independent or the model passes parameters in 8-byte slots.
bool relative_table64() { return (settings.flags3 & 0x80000) || (settings.target_env & 0x4000); }

CodeItem *switch_operand(CodeItem *list, BasicBlock *b, int which)
{
    CodeItem *c = cgen_code_last(list);
    if (which == 1) {
        c->kind1 = kind_switch;
        c->opnd1.block = b;
    } else {
        c->kind2 = kind_switch;
        c->opnd2.block = b;
    }
    return list;
}

// A scratch register of the allocatable ones outside `used`.
CodeItem *scratch_reg(CodeItem *list, uint32_t used, unsigned *reg)
{
    uint32_t mask = cod_alloc_regs & ~used;
    return codelist_join(list, cg_alloc_regs(&mask, reg, cod_model64() ? ty_llong : ty_int));
}

// The indirect jump through a jump table indexed by `low`.
CodeItem *table_jump(BasicBlock *b, CodeItem *list, unsigned low, uint32_t value_regs, int64_t min, uint64_t range)
{
    if (cod_model64()) {
        if (relative_table64()) {
            b->switch_size = (uint32_t)(4 * (range + 1));
            unsigned s1, s2;
            // Neither can be RBP or R13: they are the bases of [s1 + ...].
            uint32_t avoid = value_regs | (1u << 5) | (1u << 13);
            list = scratch_reg(list, avoid, &s1);
            list = scratch_reg(list, avoid | (1u << s1), &s2);
            uint32_t rex_s1 = (s1 & 8) ? REX_B : 0;
            // LEA s1, [RIP + table]
            list = cgen_append_op_ea(list, 0x8D, (0x05u | ((s1 & 7) << 3)) | ((uint32_t)(REX_W | ((s1 & 8) ? REX_R : 0)) << 16));
            list = switch_operand(list, b, 1);
            cgen_code_last(list)->flags |= ci_self_rel;
            // MOVSXD s2, [s1 + low * 4]
            uint32_t sib = 0x80 | ((low & 7) << 3) | (s1 & 7);
            uint32_t rex = REX_W | ((s2 & 8) ? REX_R : 0) | ((low & 8) ? REX_X : 0) | rex_s1;
            list = cgen_append_op_ea(list, 0x63, (0x04u | ((s2 & 7) << 3)) | (sib << 8) | (rex << 16));
            // LEA s1, [s1 + s2]
            sib = ((s2 & 7) << 3) | (s1 & 7);
            rex = REX_W | ((s1 & 8) ? REX_R : 0) | ((s2 & 8) ? REX_X : 0) | rex_s1;
            list = cgen_append_op_ea(list, 0x8D, (0x04u | ((s1 & 7) << 3)) | (sib << 8) | (rex << 16));
            // JMP s1
            return cgen_append_op_ea(list, 0xFF, (0xE0u | (s1 & 7)) | (rex_s1 << 16));
        }
        if (min == 0) {
            // The 32-bit move clears the upper half of the index.
            list = cod_gen_reg_reg(list, 0x89, low, low);
        }
        uint32_t rex = (low & 8) ? REX_X : 0;
        list = cgen_append_op_ea(list, 0xFF, 0x24u | ((0xC5u | ((low & 7) << 3)) << 8) | (rex << 16));
        return switch_operand(list, b, 1);
    }
    if (cod_model16()) {
        // SHL reg, 1; JMP [reg + table] through BX, SI or DI.
        unsigned idx = low;
        if (idx != reg_bx && idx != reg_si && idx != reg_di) {
            uint32_t mask = ((1u << reg_bx) | (1u << reg_si) | (1u << reg_di)) & ~value_regs;
            list = codelist_join(list, cg_alloc_regs(&mask, &idx, ty_short));
            list = cod_gen_reg_move(list, idx, low);
        }
        list = cgen_append_op_ea(list, 0xD1, 0xE0u | idx);
        static const uint8_t rm16[8] = {0, 0, 0, 7, 0, 0, 4, 5};
        list = cgen_append_op_ea(list, 0xFF, 0xA0u | rm16[idx]);
        list = switch_operand(list, b, 1);
        if (tables_in_code())
            cgen_code_last(list)->flags |= ci_seg_cs;
        return list;
    }
    if (settings.flags3 & 0x80000) {
        // Position-independent: the table holds the distances from EBX to
        // the targets.
        unsigned s;
        list = scratch_reg(list, (1u << 3) | value_regs, &s);
        list = cod_gen_reg_move(list, s, 3);
        list = cgen_append_op_ea(list, 0x2B, (uint32_t)(0x84 | (s << 3)) | ((uint32_t)(0x83 | (low << 3)) << 8));
        list = switch_operand(list, b, 1);
        return cgen_append_op_ea(list, 0xFF, 0xE0 | s);
    }
    list = cgen_append_op_ea(list, 0xFF, 0x24 | ((uint32_t)(0x85 + low * 8) << 8));
    return switch_operand(list, b, 1);
}

// The searched case table of the 16-bit model: the value's low word is
// looked up by REPNE SCASW, the high word compared at each match, and the
// target taken from behind the values.
CodeItem *case_table_search(BasicBlock *b, CodeItem *list, uint32_t value_regs, unsigned high, unsigned low,
                            unsigned size, std::vector<CaseEntry> &cases, BasicBlock *deflt)
{
    int w = cod_word_size();
    unsigned n = (unsigned)cases.size();
    bool two = high != NO_REG;
    if (two) {
        bool shared = true;
        for (const CaseEntry &c : cases)
            shared &= high_part(c.value, size) == high_part(cases[0].value, size);
        if (shared) {
            // The high word is checked once; the table holds the low words.
            list = reg_imm(list, 7, high, high_part(cases[0].value, size));
            list = jump_block(list, 0x75, deflt);
            two = false;
        }
    }
    // The low word into AX, the high word into DX.
    uint32_t needed = (1u << reg_ax) | (two ? 1u << reg_dx : 0u);
    list = codelist_join(list, cg_regs_clobbered(needed & ~value_regs));
    if (two) {
        // The moves are ordered so that neither word overwrites the other.
        if (low == reg_dx && high == reg_ax) {
            list = cgen_append_op(list, 0x92);   // XCHG AX, DX
        } else if (low == reg_dx) {
            list = cod_gen_reg_move(list, reg_ax, reg_dx);
            list = cod_gen_reg_move(list, reg_dx, high);
        } else {
            list = cod_gen_reg_move(list, reg_dx, high);
            list = cod_gen_reg_move(list, reg_ax, low);
        }
    } else {
        list = cod_gen_reg_move(list, reg_ax, low);
    }
    b->switch_size = (uint32_t)(w * n * (two ? 3 : 2));
    list = codelist_join(list, cg_regs_clobbered((1u << reg_cx) | (1u << reg_di) |
                                                 ((settings.flags3 & CMD3_flat) ? 0u : mask_es)));
    list = cgen_append_op(list, 0xB8 | reg_di);
    list = switch_operand(list, b, 2);
    list = cgen_append_op(list, 0xB8 | reg_cx);
    CodeItem *count = cgen_code_last(list);
    count->kind2 = kind_const;
    count->opnd2.value = n;
    if (!(settings.flags3 & CMD3_flat)) {
        list = cgen_append_op(list, tables_in_code() ? 0x0E : 0x1E);   // PUSH CS or DS
        list = cgen_append_op(list, 0x07);                             // POP ES
    }
    CodeItem *again = cgen_append_fixed_op(nullptr);
    list = codelist_join(list, again);
    list = cgen_append_op(list, 0xF2);   // REPNE
    list = cgen_append_op(list, 0xAF);   // SCASW
    list = jump_block(list, 0x75, deflt);
    int32_t behind = w * (int32_t)n - w;
    auto di_operand = [&](CodeItem *l, uint32_t op, unsigned reg, int32_t disp) {
        uint32_t modrm = (disp >= -128 && disp <= 127 ? 0x45u : 0x85u) | (reg << 3);
        l = cgen_append_op_ea(l, op, modrm);
        CodeItem *c = cgen_code_last(l);
        c->kind1 = kind_const;
        c->opnd1.value = disp;
        if (tables_in_code())
            c->flags |= ci_seg_cs;
        return l;
    };
    if (two) {
        list = di_operand(list, 0x3B, reg_dx, behind);
        list = cod_gen_jump(list, 0x75, kind_code, again);
        behind += w * (int32_t)n;
    }
    return di_operand(list, 0xFF, 4, behind);
}

}  // namespace

CodeItem *cod_switch_dispatch(BasicBlock *b, CodeItem *list, uint32_t value_regs, unsigned size, bool is_signed)
{
    // The dispatch changes the value's registers (the subtraction of the
    // smallest case, the index scaling): no constant is known in them
    // after it.
    cg_reg_state.const_valid &= ~value_regs;
    int w = cod_word_size();
    bool two = (int)size == 2 * w;
    unsigned high, low;
    value_registers(value_regs, two, &high, &low);
    if (low == NO_REG || (two && high == NO_REG))
        cod3_assert(COD3_switch_regs);
    // The case values are the switch value's type: the front end's folded
    // constants may hold a narrower value zero-extended (a 16-bit -1 as
    // 0xFFFFFFFF), which would misorder the tree and the table range. They
    // are extended from the value's size by its signedness, in the block's
    // table, so that the table writer reads the same values.
    if (uint64_t *table = b->kind_data.case_table; table && size < 8) {
        unsigned bits = 8 * size;
        for (uint64_t i = 1; i <= table[0]; i++) {
            uint64_t v = table[i] & ((1ull << bits) - 1);
            if (is_signed && (v >> (bits - 1)))
                v |= ~0ull << bits;
            table[i] = v;
        }
    }
    std::vector<CaseEntry> cases = case_entries(b);
    unsigned n = (unsigned)cases.size();
    BasicBlock *deflt = default_block(b);
    int64_t min = 0, max = 0;
    for (unsigned i = 0; i < n; i++) {
        if (i == 0 || cases[i].value < min)
            min = cases[i].value;
        if (i == 0 || cases[i].value > max)
            max = cases[i].value;
    }
    // The difference of two 64-bit values, without overflow.
    uint64_t span = (uint64_t)max - (uint64_t)min;
    bool span32 = n && max >= min && span <= 0xFFFFFFFFu;
    bool dense = n > 3 && span32 && ((cod_model16() && span <= 2ull * n) || span <= 3ull * n);
    bool case_table = !dense && cod_model16() && n > 3 && (two || (n >= 7 && !speed()));
    if (dense) {
        b->kind = BK_switch9;
        if (min > 0 && min <= w)
            min = 0;
        uint64_t range = (uint64_t)max - (uint64_t)min;
        b->switch_size = (uint32_t)(w * (range + 1));
        if (min != 0) {
            list = reg_imm(list, 5, low, low_part(min, size));
            if (two) {
                list = reg_imm(list, 3, high, high_part(min, size));
                list = jump_block(list, 0x75, deflt);
            }
        } else if (two) {
            list = cod_gen_test_reg(list, high);
            list = jump_block(list, 0x75, deflt);
        }
        if (!(cod_model16() && range == 0xFFFF)) {
            list = reg_imm(list, 7, low, (uint32_t)range);
            list = jump_block(list, 0x77, deflt);
        }
        return table_jump(b, list, low, value_regs, min, range);
    }
    if (case_table) {
        b->kind = BK_switch;
        return case_table_search(b, list, value_regs, high, low, size, cases, deflt);
    }
    b->kind = BK_switch8;
    unsigned scratch = NO_REG;
    if (cod_model64() && size == 8) {
        bool wide = false;
        for (const CaseEntry &c : cases)
            wide |= c.value != (int64_t)(int32_t)c.value;
        if (wide) {
            uint32_t mask = cod_alloc_regs & ~(1u << low);
            list = codelist_join(list, cg_alloc_regs(&mask, &scratch, ty_llong));
        }
    }
    // The tree's upper-half jumps follow the order of the sort: an unsigned
    // switch sorts its cases unsigned, which differs from the signed order
    // only for values of the full 64 bits with the top bit set. A switch
    // with no case has nothing to sort (and no array to hand to qsort).
    if (n > 1)
        qsort(cases.data(), n, sizeof(CaseEntry), is_signed ? cod_case_order : case_order_unsigned);
    return codelist_join(list, cod_gen_case_chain(deflt != b->next, deflt, scratch, high, low, size, n,
                                                  cases.data(), is_signed));
}

// A value narrower than a word (a byte, or a short in the 32-bit model)
// leaves the rest of its register undefined, while the case compares and
// the table index take the whole register: it is extended to the word first
// (AND with the value's mask; a signed one then XOR and SUB of its sign bit),
// which any register allows on any processor.
static CodeItem *widen_narrow_value(CodeItem *list, uint32_t value_regs, unsigned size, bool is_signed)
{
    if (size >= (unsigned)cod_word_size())
        return list;
    unsigned high, low;
    value_registers(value_regs, false, &high, &low);
    if (low == NO_REG)
        cod3_assert(COD3_switch_regs);
    uint32_t mask = size == 1 ? 0xFFu : 0xFFFFu;
    uint32_t sign = (mask >> 1) + 1;
    list = reg_imm(list, 4, low, mask);
    if (is_signed) {
        list = reg_imm(list, 6, low, sign);
        list = reg_imm(list, 5, low, sign);
    }
    return list;
}

CodeItem *cod_gen_switch(BasicBlock *b)
{
    if (b->bflags & BF_epilog)
        cod3_assert(COD3_switch_epilog);
    ExprNode *e = b->expr;
    CodeItem *list = nullptr;
    while (e && e->op == op_comma) {
        uint32_t none = 0;
        list = cgen_append_elem_code(list, e->left, &none, 0);
        e = e->right;
    }
    uint32_t ty = e->eflags & 0xFF;
    unsigned size = (unsigned)ty_size_table[ty];
    bool two = (int)size == 2 * cod_word_size();
    uint32_t wanted = two ? cod_quad_regs : cod_alloc_regs;
    list = cgen_append_elem_code(list, e, &wanted, 1);
    list = widen_narrow_value(list, wanted, size, !(ty_attr_table[ty] & (TYA_unsigned | TYA_pointer)));
    list = cod_switch_dispatch(b, list, wanted, size, !(ty_attr_table[ty] & (TYA_unsigned | TYA_pointer)));
    b->code = codelist_join(b->code, list);
    return list;
}

void cod_out_jump_table(BasicBlock *b)
{
    int seg = tables_in_code() ? SEG_code : SEG_data;
    int w = cod_word_size();
    uint32_t offset = out_segments[seg].offset;
    uint32_t aligned = msc_align_for_type(offset, 0);
    if (aligned != offset)
        writer_hooks.obj.pad(seg, offset, aligned - offset);
    out_segments[seg].offset = aligned;
    if (aligned != b->switch_offset)
        cod3_assert(COD3_switch_table_offset);
    std::vector<CaseEntry> cases = case_entries(b);
    BasicBlock *deflt = default_block(b);
    if (cases.empty())
        cod3_assert(COD3_switch_range);
    int64_t min = cases[0].value, max = cases[0].value;
    for (const CaseEntry &c : cases) {
        min = c.value < min ? c.value : min;
        max = c.value > max ? c.value : max;
    }
    if (min > 0 && min <= w)
        min = 0;
    if (min > max)
        cod3_assert(COD3_switch_range);
    // A 64-bit table of offsets from the table has 4-byte entries; the
    // table of addresses that JMP [table + reg * 8] reads has 8-byte ones.
    bool relative = b->switch_size == 4 * ((uint64_t)max - (uint64_t)min + 1) && relative_table64();
    for (int64_t v = min;; v++) {
        BasicBlock *target = deflt;
        for (const CaseEntry &c : cases)
            if (c.value == v) {
                target = c.target;
                break;
            }
        if (cod_model64() && relative) {
            int32_t entry = (int32_t)(target->code_offset - b->switch_offset);
            writer_hooks.obj.data_b(&out_segments[seg], 4, &entry);
        } else {
            writer_hooks.obj.codegen_d(seg, out_segments[seg].offset, target->code_offset);
            if (w == 8) {
                uint32_t zero = 0;
                writer_hooks.obj.query_c(seg, out_segments[seg].offset + 4, 4, &zero);
            }
            out_segments[seg].offset += (uint32_t)w;
        }
        if (v == max)
            break;
    }
}
