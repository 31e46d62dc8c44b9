// Addressing modes: the ModRM and SIB bytes of a memory operand and the
// code that computes the registers an operand addresses through.
#include <cstring>
#include <utility>
#include <vector>

#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod1_ea_far.h"
#include "codegen/cod3.h"
#include "dwriter/hooks.h"
#include "foundation/util.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "repr/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "include/tycodes.h"
#include "parser/rtlsym.h"

// Turns the expression tree of an operand into the ModRM, SIB and REX bytes and the displacement
// or symbol of a CodeItem, and returns the code that must run first to load the address registers.
// cod_gen_ea_instr completes a whole instruction: it reads a value still held in a register from
// there, and otherwise calls cod_build_operand_ea, which picks the form by the symbol's location
// kind and passes indirections and sums to expr_operand. The base and index encoders leave room
// for a full displacement, and the callers drop it when it is zero and the base allows that. A
// form that cannot be encoded ends in cod1_assert, a fatal internal error.
void cod1_assert(int number)
{
    fatal_internal_error("cod1", number);
}

namespace {

unsigned expr_size(const ExprNode *e) { return (unsigned)ty_size_table[tybasic(e->eflags)]; }

// The symbol part of a memory operand: the symbol and the node's offset.
void symbol_part(CodeItem *c, ExprNode *e, uint32_t keep)
{
    Symbol *s = e->sym;
    c->opnd1.s.sym = s;
    c->opnd1.s.offset = e->offset;
    // An external code-segment symbol under far helper calls has had its
    // segment loaded into ES instead.
    if (s->type && (s->type->ty & mTYcs) && !(cod_symbol_kind(s) == kind_extern && (settings.target_env & 0x5)))
        c->flags |= ci_seg_cs | ci_fix_off;
    unsigned size = expr_size(e);
    if (size == 1)
        s->flags |= 0x8000;
    // A byte at offset 0 or 1 leaves flag 0x100 alone, while any other nonzero offset clears it.
    // These are the offsets the register case of cod_build_operand_ea accepts, where byte 1 is the
    // high byte register.
    if ((size == 1 && e->offset > 1) || (size != 1 && e->offset != 0))
        s->flags &= ~0x100u;
    // The top bit of `keep` is no register: it tells this function not to set flag 0x40000 on the
    // symbol.
    if (!(keep & 0x80000000u))
        s->flags |= 0x40000;
}


// An index into a register of `regs`: the operand of a scaling shift, whose
// scale code comes back in `scale`, or the whole expression.
CodeItem *gen_index(ExprNode *e, uint32_t regs, uint32_t keep, uint32_t *m, int *scale)
{
    *scale = cod_index_scale(e);
    *m = regs & ~(1u << reg_sp);
    // SP is taken out because the SIB index code 4 means "no index".
    if (!*m)
        cod1_assert(COD1_no_index_reg);
    if (!*scale)
        return cg_gen_expr_keep(e, m, keep, 0);
    // Only the operand of the shift is computed, and the shift itself is left to the scale bits.
    // For i << 2, i goes into the register and `scale` comes back as 2.
    return cod_gen_scaled_index(e, m, keep);
}

// The row of lea_mult_table for an index that multiplies or shifts by a
// constant, or 0.
unsigned lea_row(const ExprNode *e)
{
    // A node with further uses is refused, because folding it into an address would never produce
    // its own value in a register.
    if ((e->op != op_mul && e->op != op_shl) || e->count || e->right->op != op_const)
        return 0;
    int64_t v = expr_value_int(e->right);
    if (e->op == op_shl && (v < 0 || v > 30))
        return 0;
    return cod_lea_mult_index(e->op, v);
}

// A symbol whose address can be an operand's displacement: in the data
// segments, or in the frame (addressed from BP).
bool data_symbol(ExprNode *e)
{
    switch (cod_symbol_kind(e->sym)) {
    case kind_data: case kind_udata: case kind_extern:
        return true;
    default:
        return false;
    }
}

// Only these kinds count as frame symbols here. An address of kind_bp_rel fits neither this test
// nor data_symbol, so expr_operand takes its general path for it.
bool frame_symbol(ExprNode *e)
{
    switch (cod_symbol_kind(e->sym)) {
    case kind_auto: case kind_param: case kind_regvar_frame:
        return true;
    default:
        return false;
    }
}

// Copies the register part only. The REX bits are added to those already in c, such as REX_W, and
// the kind, symbol and displacement remain for the caller to fill in.
void copy_ea(CodeItem *c, const CodeItem &t)
{
    c->modrm = t.modrm;
    c->sib = t.sib;
    c->rex |= t.rex;
}

// LEA reg, [base + index*scale] with no displacement (BP and R13 as base
// keep a zero one).
CodeItem *gen_lea(CodeItem *list, unsigned reg, int base, int index, int scale)
{
    CodeItem t{};
    t.opcode = 0x8D;
    t.modrm = (uint8_t)((reg & 7) << 3);
    cod_set_ea_base_index(&t, base, index, scale, 0);
    // The encoder gives a based operand the full-displacement form, and clearing the mod bits
    // removes the displacement. LEA EAX, [EAX + EAX*2] goes from ModRM 0x84 to 0x04, with SIB
    // 0x40. Base code 5 (BP, R13) with mod 0 would mean no base at all.
    if (base >= 0 && (base & 7) != reg_bp)
        t.modrm &= 0x3F;
    if (reg & 8)
        t.rex |= REX_R;
    if (cod_model64())
        t.rex |= REX_W;
    return cgen_append_copy(list, &t);
}

}  // namespace

// The result is packed: ModRM in the low byte, SIB in the second and REX bits in the third. With
// mod 2, reg 9 and rm 12, ModRM is 0x8C, SIB is 0x24, and REX_R and REX_B are both set. In the
// 16-bit model rm is the addressing code itself, not a register number.
uint32_t cod_modrm_byte(unsigned mod, unsigned reg, unsigned rm)
{
    if (cod_model16())
        return mod << 6 | reg << 3 | rm;
    uint32_t v = mod << 6 | (reg & 7) << 3 | (rm & 7);
    // For memory operands rm 4 announces a SIB byte, so SP and R12 as base need one, and 0x24 says
    // "this base, no index".
    if ((rm & 7) == 4 && mod != 3)
        v |= 0x24 << 8;
    if (reg & 8)
        v |= (uint32_t)REX_R << 16;
    if (rm & 8)
        v |= (uint32_t)REX_B << 16;
    return v;
}

// Encodes base + index*scale + disp into c, where -1 stands for an absent base or index. Only the
// reg field of ModRM survives; kind1 and the operand value are overwritten, so a caller with a
// symbol sets it afterwards. A form with a base always gets mod 2, whatever the size of disp.
void cod_set_ea_base_index(CodeItem *c, int base, int index, int scale, int32_t disp)
{
    c->kind1 = kind_const;
    c->opnd1.value = disp;
    if (cod_model16()) {
        static const struct { int base, index; uint8_t rm; } pairs[] = {
            {3, 6, 0}, {3, 7, 1}, {5, 6, 2}, {5, 7, 3}, {-1, 6, 4}, {-1, 7, 5}, {5, -1, 6}, {3, -1, 7},
            {6, -1, 4}, {7, -1, 5},
        };
        // 16-bit addressing has no scale factors and only the register pairs of this table.
        if (scale != 1)
            cod1_assert(COD1_set_ea_base_index);
        if (base < 0 && index < 0) {
            c->modrm = (uint8_t)((c->modrm & 0x38) | 6);   // absolute
            return;
        }
        // The two registers may come in either order: base SI (6) with index BX (3) matches the
        // row {3, 6, 0} and becomes [BX+SI], ModRM 0x80 plus the reg field.
        for (auto &p : pairs)
            if ((p.base == base && p.index == index) || (p.base == index && p.index == base && index >= 0)) {
                c->modrm = (uint8_t)((c->modrm & 0x38) | 0x80 | p.rm);
                return;
            }
        cod1_assert(COD1_set_ea_base_index);
    }
    // Index code 4 without REX_X means "no index", so SP cannot be one. R12 can, since REX_X tells
    // it apart.
    if (index == reg_sp)
        cod1_assert(COD1_set_ea_base_index);
    unsigned ss;
    switch (scale) {
    case 1: ss = 0; break;
    case 2: ss = 1; break;
    case 4: ss = 2; break;
    case 8: ss = 3; break;
    default: cod1_assert(COD1_set_ea_base_index);
    }
    uint8_t reg = c->modrm & 0x38;
    c->rex &= ~(REX_X | REX_B);
    if (base < 0 && index < 0) {
        c->modrm = (uint8_t)(reg | 5);
    } else if (base < 0) {
        // With mod 0, SIB base 5 means a 32-bit displacement and no base register. ECX*4 gives SIB
        // 0x8D: scale 2, index 1, base 5. The displacement is part of this form and stays even
        // when it is zero.
        c->modrm = (uint8_t)(reg | 4);
        c->sib = (uint8_t)(ss << 6 | (index & 7) << 3 | 5);
        if (index & 8)
            c->rex |= REX_X;
    } else if (index < 0) {
        if ((base & 7) == 4) {
            c->modrm = (uint8_t)(reg | 0x84);
            c->sib = 0x24;
        } else {
            c->modrm = (uint8_t)(reg | 0x80 | (base & 7));
        }
        if (base & 8)
            c->rex |= REX_B;
    } else {
        c->modrm = (uint8_t)(reg | 0x84);
        c->sib = (uint8_t)(ss << 6 | (index & 7) << 3 | (base & 7));
        if (index & 8)
            c->rex |= REX_X;
        if (base & 8)
            c->rex |= REX_B;
    }
}

// Packs ModRM, SIB and REX as cod_modrm_byte does, for one address register out of `mask` and with
// mod 2. A caller without a displacement clears the mod bits. In the 16-bit model BX is preferred,
// then DI, then SI.
uint32_t cod_reg_indirect_rm(uint32_t mask)
{
    if (cod_model16()) {
        if (mask & (1u << reg_bx)) return 0x87;
        if (mask & (1u << reg_di)) return 0x85;
        if (mask & (1u << reg_si)) return 0x84;
        cod1_assert(COD1_no_index_reg);
    }
    unsigned r = cg_lowest_reg(mask & (cod_alloc_regs | mask_bp));
    if (r == 12)
        return 0x84 | 0x24 << 8 | (uint32_t)REX_B << 16;
    return (0x80u | (r & 7)) | (r & 8 ? (uint32_t)REX_B << 16 : 0u);
}

// Keeps the reg field of ModRM but only adds to the REX bits, so a caller that reuses an operand
// must clear an old REX_B and REX_X first, as cod_gen_pointer_check does.
void cod_set_reg_indirect(CodeItem *c, uint32_t mask)
{
    uint32_t v = cod_reg_indirect_rm(mask);
    c->modrm = (uint8_t)((c->modrm & 0x38) | (v & 0xC7));
    c->sib = (uint8_t)(v >> 8);
    c->rex |= (uint8_t)(v >> 16);
}

// Gives the shift count 1 to 3 of an index that the SIB scale can absorb, looking through commas
// to the value. The result 0 means that the whole expression must be computed, which also covers a
// shift by zero and a shift that is a common subexpression.
int cod_index_scale(ExprNode *e)
{
    if (cod_model16())
        cod1_assert(COD1_model16);
    while (e->op == op_comma)
        e = e->right;
    if (e->op != op_shl || e->count || e->right->op != op_const)
        return 0;
    // The unsigned conversion turns a negative count into a huge one, so the single comparison
    // rejects it as well.
    uint64_t n = (uint64_t)expr_value_int(e->right);
    return n < 4 ? (int)n : 0;
}

// Generates the index without its shift, which the caller puts into the scale bits. For (f(), i <<
// 2), f() is generated first with no result wanted, then i into a register of `wanted`; the
// constant, the shift and the commas produce no code and are only marked as used.
CodeItem *cod_gen_scaled_index(ExprNode *e, uint32_t *wanted, uint32_t keep)
{
    CodeItem *list = nullptr;
    std::vector<ExprNode *> commas;
    while (e->op == op_comma) {
        uint32_t none = 0;
        list = codelist_join(list, cg_gen_expr_keep(e->left, &none, keep, 0));
        commas.push_back(e);
        e = e->right;
    }
    if (e->op != op_shl)
        cod1_assert(COD1_scaled_index);
    list = codelist_join(list, cg_gen_expr_keep(e->left, wanted, keep, 0));
    cg_elem_used(e->right);
    cg_elem_used(e);
    for (ExprNode *c : commas)
        cg_elem_used(c);
    return list;
}

// Finds the table row for a multiplication by `value`, with a shift first turned into its
// multiplier: a shift by 3 looks for 8. Rows count from 1, so that 0 can mean "none".
unsigned cod_lea_mult_index(unsigned op, int64_t value)
{
    if (op == op_shl) {
        if (value < 0 || value > 31)
            return 0;
        value = (int64_t)1 << value;
    }
    for (unsigned row = 1; row <= LEA_MULT_ROWS; row++)
        if (lea_mult_table[row].multiplier == value)
            return row;
    return 0;
}

namespace {

// A register variable's operand moves to its first or second register.
void regvar_word(CodeItem *c, bool second)
{
    Symbol *s = c->opnd1.s.sym;
    // The low byte of cg_word4 is the first register and the next byte the second. A variable in a
    // single register has no second one and stops at the assertion instead of reading an unrelated
    // register.
    unsigned r = second ? (s->cg_word4 >> 8) & 0xFF : s->cg_word4 & 0xFF;
    if (r >= no_reg)
        cod1_assert(COD1_regvar);
    c->modrm = (uint8_t)((c->modrm & ~7u) | (r & 7));
    c->rex = (uint8_t)((c->rex & ~REX_B) | ((r & 8) ? REX_B : 0));
}

}  // namespace

// Moves an operand that is already built by n bytes. Only the displacement or the symbol's offset
// changes, so the address registers must still hold their values when the new operand is used.
void cod_ea_add_offset(CodeItem *c, int32_t n)
{
    if (!n)
        return;
    unsigned mod = c->modrm >> 6, rm = c->modrm & 7;
    if (mod == 0) {
        // [r] and [r + r*s] have no displacement field; the form with a
        // full one takes the offset. The absolute forms keep theirs.
        int ws = cod_word_size();
        // The address-size prefix switches between 16-bit and 32-bit addressing. The distinction
        // matters because the displacement-only form is rm 5, or SIB base 5, in one and rm 6 in
        // the other.
        bool addr32 = ws == 8 || (ws == 4) != ((c->flags & ci_addrsize) != 0);
        bool absolute = addr32 ? rm == 5 || (rm == 4 && (c->sib & 7) == 5) : rm == 6;
        if (!absolute) {
            c->modrm |= 0x80;
            if (c->kind1 == kind_none) {
                c->kind1 = kind_const;
                c->opnd1.value = 0;
            }
        }
    } else if (mod == 1) {
        // A one-byte displacement is widened, since the sum may no longer fit in a byte: ModRM
        // 0x45 becomes 0x85.
        c->modrm = (uint8_t)((c->modrm & 0x3F) | 0x80);
    }
    if (c->kind1 == kind_const || c->kind1 == kind_disp)
        c->opnd1.value += n;
    else
        c->opnd1.s.offset += (uint32_t)n;
}

// A register variable has no address to advance, so its operand switches to the variable's second
// register. A memory operand moves up by one word.
void cod_ea_next_word(CodeItem *c)
{
    if (c->kind1 == kind_reg) {
        regvar_word(c, true);
        return;
    }
    cod_ea_add_offset(c, cod_word_size());
}

void cod_ea_prev_word(CodeItem *c)
{
    if (c->kind1 == kind_reg) {
        regvar_word(c, false);
        return;
    }
    cod_ea_add_offset(c, -cod_word_size());
}

namespace {

// The operand of an address expression: an indirection's operand, or a sum.
// An address that is a common subexpression (`cse`, at its first
// evaluation) is taken apart like any other; the caller materialises it.
CodeItem *expr_operand(CodeItem *c, ExprNode *e, uint32_t keep, uint8_t reg, bool cse)
{
    ExprNode *addr;
    switch (e->op) {
    case op_ind: case op_bt: case op_btc: case op_btr: case op_bts: case op_postinc: case op_postdec:
        addr = e->left;
        break;
    case op_add:
        addr = e;
        break;
    default:
        cod1_assert(COD1_address_form);
    }
    // 0xC8 is BX, SI and DI, the registers that 16-bit addressing can use beside BP. Registers in
    // `keep` hold values that the address code must not overwrite.
    uint32_t index_regs = (cod_model16() ? 0xC8 : cod_alloc_regs) & ~keep;
    if (!index_regs)
        cod1_assert(COD1_no_index_reg);
    c->kind1 = kind_disp;
    c->opnd1.value = 0;
    int32_t disp = 0;
    ExprNode *base = addr;
    CodeItem *list = nullptr;
    if (cod_model16() && addr->op == op_add && (!addr->count || cse) && addr->right->op == op_relconst &&
        (int)expr_size(addr->left) == cod_word_size() &&
        (data_symbol(addr->right) || frame_symbol(addr->right) || cod_symbol_kind(addr->right->sym) == kind_cs_data) &&
        (!cod_ea_far_type(addr->eflags) || !addr->count || cod_ea_far_cse_high_regs(keep))) {
        // Symbol plus index: the index in BX, SI or DI, only SI or DI
        // beside BP for a frame symbol. A far address of such a symbol is
        // the symbol's own segment, which the default segment of the form
        // addresses.
        ExprNode *e12 = addr->right;
        bool frame = frame_symbol(e12);
        // BP already takes the base place for a frame symbol, and [BP+BX] does not exist, so BX is
        // left out and 0xC0 allows SI and DI only.
        uint32_t m = (frame ? 0xC0u : 0xC8u) & ~keep;
        if (!m)
            cod1_assert(COD1_no_index_reg);
        list = cg_gen_expr_keep(addr->left, &m, keep, 0);
        unsigned x = cg_lowest_reg(m & (frame ? 0xC0u : 0xC8u));
        if (x >= no_reg)
            cod1_assert(COD1_no_index_reg);
        CodeItem t{};
        t.modrm = reg;
        // The operand is encoded in a temporary because the encoder overwrites kind and value.
        // Only its bytes are copied to c, and the symbol is filled in after that.
        cod_set_ea_base_index(&t, frame ? (int)reg_bp : -1, (int)x, 1, 0);
        copy_ea(c, t);
        c->kind1 = (uint8_t)cod_symbol_kind(e12->sym);
        if (c->kind1 == kind_param)
            cgcod.params_used = 1;
        symbol_part(c, e12, keep);
        if (c->kind1 == kind_cs_data || tybasic(addr->eflags) == ty_cs_ptr)
            c->flags = (c->flags & ~ci_seg_mask) | ci_seg_cs | ci_fix_off;
        cg_elem_used(e12);
        cg_elem_used(addr);
        return list;
    }
    if (!cod_model16() && addr->op == op_add && (!addr->count || cse) &&
        (int)expr_size(addr->left) == cod_word_size()) {
        // Symbol or constant plus index: the symbol or the constant is the
        // displacement, the index the register part.
        ExprNode *e12 = addr->right, *e11 = addr->left;
        bool sym = e12->op == op_relconst && (data_symbol(e12) || frame_symbol(e12));
        bool frame = sym && frame_symbol(e12);
        // A 64-bit address still has a 32-bit signed displacement, so a constant qualifies only if
        // it survives the round trip through int32_t.
        bool cst = !addr->count && e12->op == op_const && (!cod_model64() || (int64_t)(int32_t)expr_value_int(e12) == expr_value_int(e12));
        unsigned row = sym || cst ? lea_row(e11) : 0;
        // Such a row uses both the base and the index place for the multiplication, which leaves
        // none for BP. The index is then computed in the ordinary way.
        if (row && frame && (lea_mult_table[row].form & (LEA_base | LEA_fold)) && !(lea_mult_table[row].form & LEA_index))
            row = 0;
        int scale = sym || cst ? cod_index_scale(e11) : 0;
        // A constant beside a plain index gains nothing here and goes on to the general path,
        // which takes it as the displacement there.
        if (sym || scale || row) {
            CodeItem t{};
            t.modrm = reg;
            int base = frame ? (int)reg_bp : -1;
            if (row) {
                const LeaMultRow &lm = lea_mult_table[row];
                uint32_t mx = index_regs & ~(1u << reg_sp);
                list = cg_gen_expr_keep(e11->left, &mx, keep, 0);
                cg_elem_used(e11->right);
                cg_elem_used(e11);
                unsigned rx = cg_lowest_reg(mx & (cod_alloc_regs | mask_bp));
                // One operand does the whole multiplication: with s1 = 2, [rx + rx*4] is five
                // times the index. A frame symbol needs the base place for BP and goes through a
                // scratch register instead.
                if ((lm.form & LEA_fold) && !frame) {
                    cod_set_ea_base_index(&t, (int)rx, (int)rx, 1 << lm.s1, 0);
                } else {
                    // The multiplication is split in two: ry receives the first factor, and the
                    // operand applies the second. Each instruction that fills ry reads rx before
                    // it writes, so the two may be the same register.
                    uint32_t my = index_regs & ~(1u << reg_sp);
                    unsigned ry;
                    list = codelist_join(list, cg_alloc_regs(&my, &ry, ty_int));
                    if (lm.form & LEA_scaled)
                        list = gen_lea(list, ry, -1, (int)rx, 1 << lm.s1);
                    else if ((rx & 7) == reg_bp) {
                        // [BP + BP*n] has no form without a displacement.
                        list = cgen_append_op_ea_val(list, 0x69, 0xC0 | (ry & 7) << 3 | (rx & 7),
                                                     (1u << lm.s1) + 1);
                        CodeItem *im = cgen_code_last(list);
                        im->rex |= (uint8_t)((ry & 8 ? REX_R : 0) | (rx & 8 ? REX_B : 0));
                    } else
                        list = gen_lea(list, ry, (int)rx, (int)rx, 1 << lm.s1);
                    // The second factor is 2^s2 with ry as index alone, or 2^s2 + 1 with ry as
                    // base and index. If ry holds three times the index and s2 is 2, the operand
                    // adds 12 times the index in the first case and 15 times in the second.
                    if (lm.form & LEA_index)
                        cod_set_ea_base_index(&t, base, (int)ry, 1 << lm.s2, 0);
                    else
                        cod_set_ea_base_index(&t, (int)ry, (int)ry, 1 << lm.s2, 0);
                }
            } else {
                uint32_t m_index = 0;
                list = gen_index(e11, index_regs, keep, &m_index, &scale);
                unsigned x = cg_lowest_reg(m_index & cod_alloc_regs);
                // An unscaled index beside a data symbol is encoded as a base, which saves the SIB
                // byte for most registers. A scale, or BP as base, requires the index place.
                if (scale || frame)
                    cod_set_ea_base_index(&t, base, (int)x, 1 << scale, 0);
                else
                    cod_set_ea_base_index(&t, (int)x, -1, 1, 0);
            }
            copy_ea(c, t);
            if (sym) {
                c->kind1 = (uint8_t)cod_symbol_kind(e12->sym);
                if (c->kind1 == kind_param)
                    cgcod.params_used = 1;
                symbol_part(c, e12, keep);
            } else {
                c->kind1 = kind_disp;
                c->opnd1.value = (int32_t)expr_value_int(e12);
            }
            cg_elem_used(e12);
            cg_elem_used(addr);
            return list;
        }
    }
    // General: the pointer type's segment, then the registers.
    bool far = cod_ea_far_type(addr->eflags);
    // A far pointer gets no override here, because cod_ea_far_pointer arranges for the segment
    // itself.
    uint32_t seg = far ? 0u : cod_ea_pointer_segment(addr->eflags);
    if (addr->op == op_add && addr->right->op == op_const &&
        ty_size_table[tybasic(addr->right->eflags)] <= cod_word_size() && (!addr->count || cse)) {
        // For p + 8, p becomes the base and 8 the displacement. The sum and the constant produce
        // no code of their own, so both are marked as used at this point.
        disp = (int32_t)expr_value_int(addr->right);
        base = addr->left;
        cg_elem_used(addr->right);
        cg_elem_used(addr);
    }
    if (far) {
        // ES and BX, SI or DI (EBX, ESI or EDI): ES:[r + disp].
        CodeItem *code = cod_ea_far_pointer(c, base, keep, disp);
        return code;
    }
    c->flags |= seg;
    if (cod_model16()) {
        if ((int)expr_size(base) != cod_word_size())
            cod1_assert(COD1_address_form);
        // This form is taken only if no constant was split off (base is still addr) and the
        // registers of the pair are free. Otherwise the whole sum is computed into one register
        // below.
        if (base == addr && base->op == op_add && !base->count && (int)expr_size(base->left) == 2 &&
            (int)expr_size(base->right) == 2 && cod_ea_pair16_free(keep)) {
            // A sum of two words: [BX+SI], [BX+DI].
            return cod_ea_pair16(c, base, keep, 0);
        }
        // [BX], [SI] or [DI], with the constant as displacement.
        uint32_t m = index_regs;
        list = cg_gen_expr(base, &m, 0);
        if (!(m & 0xC8))
            cod1_assert(COD1_no_index_reg);
        c->modrm = (uint8_t)(reg | cod_reg_indirect_rm(m & 0xC8));
        c->kind1 = kind_disp;
        c->opnd1.value = disp;
        // Mod 0 is possible for each of BX, SI and DI; only rm 6, the code of BP, would turn into
        // an absolute address.
        if (disp == 0)
            c->modrm &= 0x3F;
        return list;
    }
    CodeItem t{};
    t.modrm = reg;
    int scale = 0;
    uint32_t m = index_regs;
    if (base->op == op_add && (!base->count || (cse && base == addr)) && (int)expr_size(base->left) == cod_word_size() &&
        (int)expr_size(base->right) == cod_word_size()) {
        // Two registers: a shifted operand becomes the scaled index.
        ExprNode *b = base->left, *x = base->right;
        // Only the index can be scaled, so a shifted left operand changes places with an unshifted
        // right one. For (i << 2) + p, p becomes the base and i the index with scale 4. If both
        // are shifted, the left one is computed in full.
        if (cod_index_scale(b) && !cod_index_scale(x))
            std::swap(b, x);
        list = cg_gen_expr(b, &m, 0);
        unsigned rb = cg_lowest_reg(m & (cod_alloc_regs | mask_bp));
        uint32_t mx = 0;
        // The base register is removed from the candidates and added to `keep`, because the code
        // of the index runs while the base already holds its value.
        list = codelist_join(list, gen_index(x, index_regs & ~(1u << rb), keep | (1u << rb), &mx, &scale));
        unsigned rx = cg_lowest_reg(mx & cod_alloc_regs);
        if (rx == reg_sp)
            cod1_assert(COD1_address_form);
        cg_elem_used(base);
        cod_set_ea_base_index(&t, (int)rb, (int)rx, 1 << scale, disp);
        c->modrm = t.modrm;
        c->sib = t.sib;
        c->rex |= t.rex;
        c->kind1 = kind_disp;
        c->opnd1.value = disp;
        // With mod 0, base code 5 (BP, R13) would mean a displacement without a base, so these two
        // keep a zero displacement.
        if (disp == 0 && (rb & 7) != reg_bp)
            c->modrm &= 0x3F;
        return list;
    }
    if (cod_index_scale(base)) {
        list = gen_index(base, index_regs, keep, &m, &scale);
        unsigned rx = cg_lowest_reg(m & cod_alloc_regs);
        cod_set_ea_base_index(&t, -1, (int)rx, 1 << scale, disp);
        c->modrm = t.modrm;
        c->sib = t.sib;
        c->rex |= t.rex;
        c->kind1 = kind_disp;
        c->opnd1.value = disp;
        return list;
    }
    list = cg_gen_expr(base, &m, 0);
    unsigned r = cg_lowest_reg(m & (cod_alloc_regs | mask_bp));
    cod_set_ea_base_index(&t, (int)r, -1, 1, disp);
    c->modrm = t.modrm;
    c->sib = t.sib;
    c->rex |= t.rex;
    c->kind1 = kind_disp;
    c->opnd1.value = disp;
    if (disp == 0 && (r & 7) != reg_bp)
        c->modrm &= 0x3F;   // [r] needs no displacement
    return list;
}

}  // namespace

// Fills in the operand part of c for e and returns the code to run before the instruction, or
// null. The caller must have set the reg field of ModRM, or zero, beforehand: that field is
// preserved, while flags, REX bits, kind and value start afresh. `keep` holds the registers that
// the address code must leave alone, plus flag bits such as KEEP_arrival_reg.
CodeItem *cod_build_operand_ea(CodeItem *c, ExprNode *e, uint32_t keep)
{
    if (!e)
        cod1_assert(COD1_null_expr);
    unsigned kind = (e->op == op_var || e->op == op_relconst) ? cod_symbol_kind(e->sym) : (unsigned)kind_expr;
    unsigned size = expr_size(e);
    if (ty_attr_table[tybasic(e->eflags)] & (TYA_real | TYA_complex | TYA_imaginary))
        writer_hooks.obj.codegen_e();   // floating point is in use
    c->flags = ci_fix_off;
    c->rex = 0;
    c->opnd1.value = 0;
    if (cod_model64() && (size == 8 || size == 16))
        c->rex |= REX_W;
    if (!cod_model16() && size == 2)
        c->flags |= ci_opsize;
    if (e->eflags & mTYvolatile)
        c->flags |= ci_volatile;
    c->kind1 = (uint8_t)kind;
    uint8_t reg = c->modrm & 0x38;
    RegState &rs = cg_reg_state;
    switch (kind) {
    case kind_extern:
        if (strcmp(e->sym->name, "_tls_array") == 0) {
            if (cod_model64()) {
                // GS:[0x58], the thread's slot array.
                c->modrm = (uint8_t)(reg | 4);
                // In 64-bit code the plain displacement form, rm 5, is relative to RIP. SIB 0x25,
                // with neither base nor index, gives the absolute address that an offset from GS
                // needs.
                c->sib = 0x25;
                c->kind1 = kind_const;
                c->opnd1.value = 0x58;
                c->flags = (c->flags & ~(ci_seg_mask | ci_fix_off)) | ci_seg_gs;
                c->rex |= REX_W;
                return nullptr;
            }
            // Outside the 64-bit model the symbol stays an ordinary external operand, read through
            // FS.
            c->flags |= ci_seg_fs;
        }
        [[fallthrough]];
    case kind_data: case kind_udata: case kind_cs_data: case kind_func: case kind_far_data: {
        // In a segmented model a function, data of a far segment and an
        // external code-segment symbol under far helper calls are reached
        // through ES, loaded with the symbol's segment.
        CodeItem *list = nullptr;
        bool own_segment = kind == kind_func || kind == kind_far_data ||
                           (kind == kind_extern && (settings.target_env & 0x5) && e->sym->type &&
                            (e->sym->type->ty & mTYcs));
        if (own_segment && !(settings.target_env & ENV_flat32))
            list = cod_ea_symbol_segment(c, e, keep);
        // With mod 0, the rm code of BP (5 in 32-bit and 6 in 16-bit addressing) means a
        // displacement without a register, so the symbol's address stands alone.
        c->modrm = (uint8_t)(reg | (cod_frame_rm & 7));
        symbol_part(c, e, keep);
        return list;
    }
    case kind_auto: case kind_regvar_frame: case kind_param: case kind_bp_rel: {
        Symbol *s = e->sym;
        if (kind != kind_bp_rel && (s->sclass == sc_fastpar || s->sclass == sc_shadowreg)) {
            // A register parameter still in the registers it arrived in is
            // read from there, a word at a time, when the caller allows it.
            unsigned first = s->arrival_regs[0], second = s->arrival_regs[1];
            uint32_t arrival = (first < 32 ? 1u << first : 0) | (second < 32 && second != no_reg ? 1u << second : 0);
            // Both arrival registers must still be live; if either has been given up, the
            // parameter is read from the frame.
            if (arrival && (arrival & rs.param_regs) == arrival) {
                int w = cod_word_size();
                // With 4-byte words, a 4-byte read at offset 0 comes from the first register and
                // one at offset 4 from the second. A wider read or another offset has no single
                // register to use.
                bool one_word = (int)size <= w && (e->offset == 0 || ((int)e->offset == w && second < 32 &&
                                                                       second != no_reg));
                if ((keep & KEEP_arrival_reg) && one_word) {
                    unsigned r = e->offset ? second : first;
                    c->modrm = (uint8_t)(reg | 0xC0 | (r & 7));
                    if (r & 8)
                        c->rex |= REX_B;
                    c->kind1 = kind_none;
                    rs.used_regs |= 1u << r;
                    return nullptr;
                }
                // A caller that does not accept a register operand addresses the frame copy, so
                // the arrival registers stop counting as the parameter's place.
                if (!(keep & KEEP_arrival_reg))
                    rs.param_regs &= ~arrival;
            }
        }
        c->modrm = (uint8_t)(reg | 0x80 | cod_frame_rm);
        if (kind == kind_param || e->sym->sclass == sc_shadowreg)
            cgcod.params_used = 1;
        symbol_part(c, e, keep);
        return nullptr;
    }
    case kind_float_save:
        c->modrm = (uint8_t)(reg | 0x80 | cod_frame_rm);
        return nullptr;
    case kind_stack_rel:
        // SP cannot be a base in 16-bit addressing. Elsewhere it needs the SIB byte 0x24.
        if (cod_model16())
            cod1_assert(COD1_model16);
        c->modrm = (uint8_t)(reg | 0x84);
        c->sib = 0x24;
        symbol_part(c, e, keep);
        return nullptr;
    case kind_pseudo_reg: {
        unsigned r = e->sym->pseudo_reg & 7;
        c->modrm = (uint8_t)(reg | 0xC0 | r);
        c->kind1 = kind_none;
        return cg_regs_clobbered(1u << r);
    }
    case kind_reg: {
        Symbol *s = e->sym;
        if (!(s->regsave & rs.regvar_regs))
            cod1_assert(COD1_regvar);
        if (s->sclass == sc_parameter || s->sclass == sc_regpar)
            cgcod.params_used = 1;
        unsigned r = s->cg_word4 & 0xFF;
        c->modrm = (uint8_t)(reg | 0xC0 | (r & 7));
        if (r & 8)
            c->rex |= REX_B;
        // The second byte of a variable in AX, CX, DX or BX is AH, CH, DH or BH, whose codes lie 4
        // higher: BX is 3 and BH is 7. Other registers have no such byte, and other offsets have
        // no register form.
        if (size == 1 && e->offset == 1) {
            if (r > 3)
                cod1_assert(COD1_byte_regs);
            c->modrm += 4;
        } else if (e->offset != 0) {
            cod1_assert(COD1_regvar);
        }
        // The symbol stays with the operand: the next word of a
        // two-register variable is its second register.
        c->kind1 = kind_reg;
        c->opnd1.s.sym = s;
        c->opnd1.s.offset = 0;
        return nullptr;
    }
    case kind_expr:
        break;
    default:
        cod1_assert(COD1_operand_kind);
    }
    // An indirection's address that is a common subexpression used again
    // is materialised in a register after the operand is built from it.
    ExprNode *addr = e->op == op_add ? nullptr : e->left;
    bool cse = addr && cod_cse_address_wanted(addr, keep);
    // Read before expr_operand runs, because that marks the nodes of the address as used.
    uint8_t pending = cse ? addr->pending : 0;
    CodeItem *list = expr_operand(c, e, keep, reg, cse);
    if (cse)
        list = codelist_join(list, cod_materialise_cse_address(c, addr, keep, pending));
    // Under run-time pointer checks the address is validated before the
    // access.
    if (settings.flags3 & CMD3_pointer_checks)
        cod_gen_pointer_check(keep, c, &list);
    return list;
}


// Adds a call of the check routine for the address in c. The address goes into a single register,
// which is pushed as the argument (after its segment in the 16-bit model), and c is rewritten to
// access memory through that register. The caller must therefore use c as it is on return and not
// a copy taken before.
void cod_gen_pointer_check(uint32_t excluded, CodeItem *c, CodeItem **code)
{
    if (cod_model64())
        cod1_assert(COD1_pointer_check);
    bool m16 = cod_model16();
    // An address relative to another segment, such as FS for thread data, is not checked outside
    // the 16-bit model.
    if (!m16 && (c->flags & ci_seg_mask))
        return;
    unsigned mod = c->modrm >> 6, rm = c->modrm & 7;
    if (mod == 1)
        cod1_assert(COD1_pointer_check);
    // A plain register indirection keeps its register: [BX], [SI], [DI] in
    // the 16-bit model, [r] without SIB or displacement otherwise.
    static const int base16[8] = {-1, -1, -1, -1, reg_si, reg_di, -1, reg_bx};
    int base = -1;
    if (mod == 0)
        base = m16 ? base16[rm] : (rm != 4 && rm != 5 ? (int)(rm | (c->rex & REX_B ? 8 : 0)) : -1);
    bool bp_based = m16 ? mod != 0 && (rm == 2 || rm == 3 || rm == 6) : mod != 0 && rm == reg_bp;
    CodeItem *list = nullptr;
    CodeItem *alloc = nullptr;
    // An operand with a displacement, a symbol, an index or a register outside the allocatable set
    // is first reduced to one register with LEA.
    if (base < 0 || !(cod_alloc_regs & (1u << base))) {
        uint32_t m = (m16 ? 0xC8u : cod_alloc_regs) & ~excluded;
        if (!m)
            cod1_assert(COD1_no_index_reg);
        unsigned r;
        alloc = cg_alloc_regs(&m, &r, m16 ? ty_near_ptr : ty_int);
        CodeItem lea = *c;
        lea.next = nullptr;
        lea.opcode = 0x8D;
        // LEA computes only an offset, so the copy drops the segment override, and the operand
        // size of the access must not shorten the address. The original c keeps the override for
        // the access itself.
        lea.flags &= ~(ci_seg_mask | ci_opsize | ci_volatile);
        lea.modrm = (uint8_t)((lea.modrm & 0xC7) | (r & 7) << 3);
        lea.rex = (uint8_t)((lea.rex & ~(REX_R | REX_W)) | (r & 8 ? REX_R : 0));
        lea.kind2 = kind_none;
        list = cgen_append_copy(list, &lea);
        base = (int)r;
    }
    if (m16) {
        static const struct { uint32_t flag; uint8_t push; } segs[] = {
            {ci_seg_es, 0x06}, {ci_seg_cs, 0x0E}, {ci_seg_ss, 0x16}};
        uint8_t push = 0x1E;   // DS
        for (auto &sg : segs)
            if ((c->flags & ci_seg_mask) == sg.flag)
                push = sg.push;
        if (bp_based && (settings.winflags & 0x800) && !(c->flags & ci_seg_mask))
            push = 0x16;
        list = cgen_append_op(list, push);
    }
    list = cod_gen_push_reg(list, (unsigned)base);
    // The access goes through the checked register.
    c->modrm = (uint8_t)(c->modrm & 0x38);
    // Old SIB and REX bits must go first, as cod_set_reg_indirect only adds REX bits. The
    // displacement or symbol is already included in the register, so the operand is left without
    // either.
    c->sib = 0;
    c->rex &= (uint8_t)~(REX_B | REX_X);
    cod_set_reg_indirect(c, 1u << base);
    c->modrm &= 0x3F;
    c->kind1 = kind_none;
    c->opnd1.value = 0;
    c->flags &= ~ci_fix_off;
    Symbol *check = rtlsym_table[RTLSYM_ptrchk];
    if (!check)
        cod1_assert(COD1_pointer_check);
    cod_make_helper_extern(check);
    CodeItem call{};
    call.opcode = (settings.model & (MODEL_far_code | MODEL_vcm)) ? 0x9A : 0xE8;
    call.kind2 = kind_func;
    call.opnd2.s.sym = check;
    if (!m16)
        call.flags = ci_self_rel | ci_fix_off;
    list = cgen_append_copy(list, &call);
    // The check routine may change every register: the values still needed
    // are stored before anything of the check, while their registers and
    // the stack depth are as the stores expect them.
    CodeItem *spills = cg_regs_clobbered(cod_alloc_regs | mask_es | mask_bp);
    *code = codelist_join4(*code, alloc, spills, list);
}

// Instructions whose word-sized memory operand does not set the operand
// size: MOVZX and MOVSX of a word, PUSH r/m.
static bool word_source_only(uint32_t opcode, unsigned reg)
{
    return opcode == 0x0FB7 || opcode == 0x0FBF || (opcode == 0xFF && reg == 6);
}

// Builds one instruction with e as its memory or register operand and `reg` in the reg field, and
// leaves a copy in c, from which callers derive further loads. `offset` selects a later part of a
// multiword value. Registers in `destroyed` are reported as clobbered after the address is formed,
// so an address that must outlive them needs them in `keep` too.
CodeItem *cod_gen_ea_instr(ExprNode *e, CodeItem *c, uint32_t opcode, unsigned reg, int32_t offset, uint32_t keep,
                           uint32_t destroyed)
{
    if (!e)
        cod1_assert(COD1_null_expr);
    c->flags = 0;
    c->rex = 0;
    c->opcode = opcode;
    c->modrm = 0;
    c->sib = 0;
    int w = cod_word_size();
    unsigned size = expr_size(e);
    // A common subexpression already in a register is used from there.
    bool address_only = opcode == 0x8D || opcode == 0xC4 || (opcode == 0xFF && reg == 3) ||
                        (opcode >= 0xD8 && opcode <= 0xDF);
    if (e->count && e->count != e->pending && !address_only) {
        // Only a leaf can be read again from memory when no register holds it any more, so an
        // inner node that was already evaluated is an internal error here.
        if (!op_is_leaf(e->op))
            cod1_assert(COD1_address_form);
        const RegState &rs = cg_reg_state;
        uint32_t held = 0;
        for (unsigned r = 0; r <= reg_es; r++)
            if ((rs.cse_valid & (1u << r)) && rs.cse_value[r] == e)
                held |= 1u << r;
        held &= ~(rs.cse_needed | rs.regvar_regs);
        // An 8-byte value in the 16-bit model lies in four registers, one for each word: offset 0
        // is DX, 2 is CX, 4 is BX and 6 is AX. At offset 4 only BX may serve, even if the value is
        // recorded for all four.
        if ((int)size > 2 * w) {
            static const unsigned by_word16[4] = {reg_dx, reg_cx, reg_bx, reg_ax};
            unsigned k = (unsigned)offset / 2;
            held &= cod_model16() && size == 8 && k < 4 ? 1u << by_word16[k] : 0;
        } else if ((int)size > w) {
            // The halves of a two-word value have separate register sets, so a nonzero offset
            // accepts registers 1, 2 and 24 and offset 0 accepts 0, 3, 5, 6 and 7. Without this a
            // low half could be taken for the high one.
            held &= offset ? 0x1000006u : 0xE9u;
        }
        // DIV and IDIV take the high half of the dividend from DX, which is filled just before the
        // instruction, so the divisor cannot stay there.
        if (opcode == 0xF7 && (reg == 6 || reg == 7) && (destroyed & (1u << reg_dx)))
            held &= ~(1u << reg_dx);
        // ES can be read only by a MOV from a segment register, so it serves only if the
        // instruction is a load and no other register holds the value.
        if (held & (1u << reg_es)) {
            if (opcode == 0x8B && held == (1u << reg_es))
                c->opcode = 0x8C;
            else
                held &= ~(1u << reg_es);
        }
        if (held) {
            unsigned r = cg_lowest_reg(held);
            c->kind1 = kind_none;
            if (r == reg_es) {
                // MOV r, ES: the segment register in the reg field.
                c->modrm = (uint8_t)(0xC0 | (reg & 7));
                if (reg & 8)
                    c->rex |= REX_B;
            } else {
                c->modrm = (uint8_t)(0xC0 | (reg & 7) << 3 | (r & 7));
                if (reg & 8)
                    c->rex |= REX_R;
                if (r & 8)
                    c->rex |= REX_B;
            }
            if (cod_model64()) {
                // Without a REX prefix the byte register codes 4 to 7 mean AH, CH, DH and BH. An
                // empty prefix selects SPL, BPL, SIL and DIL.
                if (size == 1 && (r >= 4 || reg >= 4))
                    c->rex |= REX_plain;
                if (size == 8 || size == 16)
                    c->rex |= REX_W;
            }
            // A word operand in a register takes the operand-size prefix,
            // except where the prefix would size the destination instead:
            // MOVZX and MOVSX of a word write the whole register, and a
            // word PUSH would push two bytes.
            if (!cod_model16() && size == 2 && !word_source_only(opcode, reg))
                c->flags |= ci_opsize;
            CodeItem *clobber = destroyed ? cg_regs_clobbered(destroyed) : nullptr;
            CodeItem *ext = nullptr;
            // AX and DX both destroyed marks a division whose dividend is in AX alone. Opcode 0x99
            // extends its sign into DX for IDIV (/7), and DX is zeroed for DIV (/6). This follows
            // the clobber code, so that an old value of DX is stored first.
            if (opcode == 0xF7 && destroyed == 5) {
                if (reg == 7)
                    ext = cgen_append_op(nullptr, 0x99);
                else if (reg == 6)
                    ext = cod_gen_reg_reg(nullptr, 0x31, reg_dx, reg_dx);
            }
            // The value is already where the load would put it.
            if (c->opcode >= 0x88 && c->opcode <= 0x8B && r == reg)
                c->opcode = op_nop;
            return codelist_join3(clobber, ext, cgen_append_copy(nullptr, c));
        }
    }
    CodeItem *addr = cod_build_operand_ea(c, e, keep);
    // An offset of one word has its own path, because a register variable must switch to its
    // second register there. Other offsets are added to the displacement.
    if (offset == cod_word_size())
        cod_ea_next_word(c);
    else
        cod_ea_add_offset(c, offset);
    c->modrm = (uint8_t)((c->modrm & 0xC7) | (reg & 7) << 3);
    if (reg & 8)
        c->rex |= REX_R;
    // LEA and these instructions take their result size from elsewhere, so the prefix set for a
    // 2-byte operand would wrongly shorten the register written or the value pushed.
    if (!cod_model16() && (opcode == 0x8D || word_source_only(opcode, reg)))
        c->flags &= ~ci_opsize;
    CodeItem *clobber = destroyed ? cg_regs_clobbered(destroyed) : nullptr;
    CodeItem *ext = nullptr;
    if (opcode == 0xF7 && destroyed == 5) {
        if (reg == 7)
            ext = cgen_append_op(nullptr, 0x99);
        else if (reg == 6)
            ext = cod_gen_reg_reg(nullptr, 0x31, reg_dx, reg_dx);
    }
    if (opcode >= 0x88 && opcode <= 0x8B && (c->modrm >> 6) == 3 && ((c->modrm >> 3) & 7) == (c->modrm & 7))
        c->opcode = op_nop;
    CodeItem *insn = cgen_append_copy(nullptr, c);
    // The order matters: the address code may still need registers that the clobber step gives up,
    // and the extension overwrites DX right before the division reads it.
    return codelist_join4(addr, clobber, ext, insn);
}

// The location kind of a variable whose symbol has none recorded: by its
// storage class.
unsigned cod_symbol_kind(const Symbol *s)
{
    // A recorded location takes precedence, since the storage class tells only where a variable
    // would be by default.
    if (s->location != kind_none)
        return s->location;
    switch (s->sclass) {
    case sc_auto: case sc_register:
        return kind_auto;
    case sc_parameter: case sc_regpar:
        return kind_param;
    case sc_extern:
        return kind_extern;
    case sc_bprel:
        return kind_bp_rel;
    // Every other class, sc_fastpar and sc_shadowreg among them, counts as data until a location
    // is recorded.
    default:
        return kind_data;
    }
}
