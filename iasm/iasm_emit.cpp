// Emission of the inline assembler: builds the instruction record of a
// matched instruction (opcode, ModRM and SIB, prefixes, displacement,
// immediate and symbol operands), records the registers it changes, and
// appends it to the current block.
#include "codegen/cod3.h"
#include "foundation/err.h"
#include "iasm/cgen.h"
#include "iasm/iasm_int.h"
#include "include/block.h"
#include "include/code.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "repr/blockopt.h"

// Turns one matched pattern and up to three classified operands into a CodeItem and joins it to
// the code of bblock_cur. iasm_emit drives the work: it records the changed registers in the
// block, settles address size and segment override, splits the opcode word, then passes the
// operands to the ModRM, immediate, register or VEX routines. The order counts, because
// iasm_address_size may rewrite an operand's subclass and iasm_encode_modrm later reads it to
// choose 16-bit or 32-bit addressing. An item has two operand slots: a memory operand's
// displacement or symbol normally goes to slot 1, an immediate or a jump target to slot 2.
enum : uint32_t {
    REG_AX = 1u << 0, REG_CX = 1u << 1, REG_DX = 1u << 2, REG_BX = 1u << 3,
    REG_SI = 1u << 6, REG_DI = 1u << 7, REG_ES = 1u << 24,
};

// The registers a register operand names, for the changed-register set.
static uint32_t iasm_operand_regs(const AsmOperand *o)
{
    // A missing operand, or one that is not a plain register, changes no register here; callers
    // may therefore pass null.
    if (!o || !o->reg || asm_class_kind(o->cls) != ASMA_reg)
        return 0;
    uint32_t c = o->reg->cls;
    unsigned sub = asm_class_sub(c);
    unsigned n = o->reg->number;
    if (sub == ASMS_special)
        return 0;
    // Of the segment registers only number 0, ES, has a bit in the set.
    if (sub == ASMS_segment)
        return n == 0 ? (uint32_t)REG_ES : 0u;
    // Byte registers 4 to 7 are the high halves of 0 to 3, so BH, number 7, gives 7 & 3 = 3 and
    // marks BX.
    if (c & 0x01)
        return 1u << (n & 3);
    // Numbers 4 and 5, the stack and frame pointers, map to 0 and are not reported as changed.
    static const uint32_t word_regs[8] = {REG_AX, REG_CX, REG_DX, REG_BX, 0, 0, REG_SI, REG_DI};
    return word_regs[n & 7];
}

// Reads a four-bit code from the pattern's flags word. The code selects fixed registers or the
// second operand, and for nearly all codes the first operand's register is added. As a side effect
// iasm_state.value_set becomes 1 whenever AX is in the result. With code 6 and BX as first operand
// the set is AX, DX and BX.
uint32_t iasm_changed_regs(AsmPattern pattern, AsmOperand *o1, AsmOperand *o2)
{
    unsigned code = (pattern[1] >> ASMF_changes_shift) & 0xf;
    uint32_t m = 0;
    switch (code) {
    case 1: m = REG_SI; break;
    case 2: m = REG_DX; break;
    // Both operands change under this code: the second is taken here, the first is added after the
    // switch.
    case 3: m = iasm_operand_regs(o2); break;
    case 4: m = REG_AX; break;
    case 6: m = REG_AX | REG_DX; break;
    case 7: m = REG_DI; break;
    case 8: m = REG_SI | REG_DI; break;
    case 9: m = REG_CX; break;
    case 10: m = REG_ES; break;
    // This code stands for everything in cod_alloc_regs plus ES, so it returns at once and does
    // not look at the operands.
    case 11:
        m = cod_alloc_regs | REG_ES;
        if (m & REG_AX)
            iasm_state.value_set = 1;
        return m;
    case 12: m = REG_AX | REG_SI; break;
    case 13: m = REG_SI; break;
    default: break;
    }
    // Codes 5 and 13 leave the first operand out. Code 5 has no case of its own, so it reports no
    // register at all.
    if (code != 5 && code != 11 && code != 13)
        m |= iasm_operand_regs(o1);
    if (m & REG_AX)
        iasm_state.value_set = 1;
    return m;
}

// The range of a sign-extended displacement byte: 127 fits, 128 needs the full-width form.
static bool iasm_fits8(int32_t v)
{
    return v >= -128 && v <= 127;
}

// Replaces bits 8 to 10 of the class and keeps the rest: 0x320 with sub 4 becomes 0x420.
static void iasm_set_sub(AsmOperand *o, uint32_t sub)
{
    o->cls = (o->cls & ~0x700u) | sub << 8;
}

// The operand kind of a symbol's storage: its location kind; a static
// object whose declaration set none is relocated data.
static uint8_t iasm_location(const Symbol *s)
{
    if (s->location)
        return s->location;
    // Storage classes outside this list give kind_none; iasm_immediate then falls back to
    // kind_auto, and iasm_encode_modrm chooses by storage class.
    switch (s->sclass) {
    case sc_static:
    case sc_extern:
    case sc_global:
    case sc_comdat:
    case sc_inline:
    case sc_locstat:
    case sc_comdef: return kind_extern;
    default: return kind_none;
    }
}

// Encodes x as the r/m operand and y, if it is a register, as the reg field. It first files the
// symbol of x in an operand slot, then derives mod and rm from the symbol's storage, then lets
// base and index registers refine them, and last stores a constant displacement. It overwrites
// c->modrm as a whole, so a ModRM byte set earlier from the opcode word survives only when this
// routine is not called.
void iasm_encode_modrm(CodeItem *c, uint32_t flags, AsmOperand *x, AsmOperand *y)
{
    IasmState &st = iasm_state;
    bool m32 = iasm_model32();
    uint32_t k = asm_class_kind(x->cls), sub = asm_class_sub(x->cls), size = asm_class_size(x->cls);
    Symbol *s = x->sym;
    unsigned mod = 0, rm = 0, reg = flags & ASMF_digit;
    // have_sib asks for a SIB byte; sym_disp says the symbol supplies the displacement; always
    // forces a displacement to be stored even when it is 0; fixed protects a mod value that was
    // chosen for its special meaning.
    bool have_sib = false, sym_disp = false, always = false, fixed = false;
    uint8_t sib = 0;
    if (s) {
        if (sub == ASMS_near || sub == ASMS_far) {
            c->flags |= ci_fix_off;
            // A variable holding a function's address is ordinary data and still needs a ModRM
            // byte.
            if (k == ASMA_mem || k == ASMA_farmem) {
                c->kind1 = kind_data;
                c->opnd1.s.offset = 0;
                c->opnd1.s.sym = s;
            } else {
                // The function itself is the operand. It goes to slot 2, a far one with a segment
                // fixup as well, and the early return leaves c->modrm untouched.
                if (k == ASMA_farcode)
                    c->flags |= ci_fix_seg;
                c->kind2 = kind_func;
                c->opnd2.s.offset = 0;
                c->opnd2.s.sym = s;
                return;
            }
        } else if (s->sclass == sc_label) {
            if (s == st.dollar) {
                // "$" has no block of its own here; its operand is the plain number in x->value.
                if (size & 0x07) {
                    c->kind1 = kind_const;
                    c->opnd1.value = x->value;
                }
            } else {
                c->kind1 = kind_block_addr;
                c->opnd1.block = iasm_label_block(s);
            }
        } else {
            // A first choice of kind; the storage-class switch below replaces it for frame
            // variables.
            c->kind1 = iasm_location(s);
            c->opnd1.s.offset = (uint32_t)x->value;
            c->opnd1.s.sym = s;
            c->flags |= ci_fix_off;
        }
    }
    // Direct means the symbol is addressed by its offset alone, not relative to the frame. If the
    // operand's subclass is neither a 16-bit or 32-bit address nor a label, the register branches
    // further down are skipped and the mod and rm set here are final.
    bool direct = false;
    if (s && (k == ASMA_mem || k == ASMA_farmem)) {
        switch (iasm_location(s)) {
        case kind_far_data: c->flags |= ci_seg_es; direct = true; break;
        case kind_cs_data: c->flags |= ci_seg_cs; direct = true; break;
        case kind_local_size: direct = true; break;
        case kind_data:
        case kind_extern:
        case kind_udata:
            // The offset of such data has the width of the memory model, so an operand addressed
            // with the other width is refused.
            if ((m32 && sub == ASMS_addr16) || (!m32 && sub == ASMS_addr32))
                iasm_error(MSG_asm_addressing_mode);
            direct = true;
            break;
        default:
            // Frame variables start with mod 2, a full-width displacement from the frame, since
            // the final offset is not known at this point.
            rm = (unsigned)cod_frame_rm;
            mod = 2;
            switch (s->sclass) {
            case sc_auto:
            case sc_register: c->kind1 = kind_auto; break;
            case sc_parameter:
            case sc_regpar:
            case sc_shadowreg: c->kind1 = kind_param; break;
            case sc_fastpar: c->kind1 = kind_regvar_frame; break;
            // A typedef name has no storage, so it counts as a constant and gets no frame
            // displacement.
            case sc_typedef:
                c->kind1 = kind_const;
                mod = 0;
                break;
            case sc_static:
            case sc_extern:
            case sc_global:
            case sc_comdat:
            case sc_inline:
            case sc_comdef:
                c->kind1 = iasm_location(s);
                direct = true;
                break;
            case sc_label: break;
            default: iasm_error(MSG_asm_addressing_mode);
            }
        }
        if (direct) {
            rm = (unsigned)cod_frame_rm;
            // With a register in the brackets the symbol's offset is added to that register, which
            // takes mod 2; without one, mod 0 leaves the bare address.
            mod = (sub == ASMS_addr16 || sub == ASMS_addr32) ? 2 : 0;
        }
    }
    const AsmRegister *base = x->base, *index = x->index;
    if (k == ASMA_reg) {
        mod = 3;
        rm = x->reg ? x->reg->number : 0;
    } else if (sub == ASMS_addr16 || (sub == ASMS_label && !m32)) {
        // In 16-bit addressing mod 0 with rm 6 means a bare 16-bit address. Without a symbol the
        // displacement must be written even for address 0, hence always.
        if (!base && !index) {
            rm = 6;
            if (!s)
                always = true;
        } else {
            // Number 8 marks an absent register. The pairs are tested both ways round, so [SI+BX]
            // codes like [BX+SI]. Combinations that match no pair do not exist in 16-bit
            // addressing and are an error.
            unsigned b = base ? base->number : 8, i = index ? index->number : 8;
            auto pair = [&](unsigned p, unsigned q) { return (b == p && i == q) || (b == q && i == p); };
            if (pair(3, 6)) rm = 0;
            else if (pair(3, 7)) rm = 1;
            else if (pair(5, 6)) rm = 2;
            else if (pair(5, 7)) rm = 3;
            else if (pair(6, 8)) rm = 4;
            else if (pair(7, 8)) rm = 5;
            else if (pair(5, 8)) rm = 6, always = true;
            else if (pair(3, 8)) rm = 7;
            else iasm_error(MSG_asm_addressing_mode);
        }
        // A symbol that already has its displacement keeps its mod; the size cannot be shortened
        // because the final offset is still open.
        if (s && (mod != 0 || x->value == 0)) {
            sym_disp = true;
        } else if ((x->value || (rm == 6 && base)) && base) {
            // BP alone comes here even with value 0, since mod 0 with rm 6 is taken by the bare
            // address. [BP] therefore gets mod 1 and a zero byte, which is ModRM 0x46 with reg 0.
            mod = iasm_fits8(x->value) ? 1 : 2;
        } else if (base || index) {
            mod = 0;
        }
    } else if (sub == ASMS_addr32 || (sub == ASMS_label && m32)) {
        bool is_esp = base && base->number == 4;
        if (!base && !index) {
            // Mod 0 with rm 5 is the bare 32-bit address; its displacement has to follow whatever
            // its value is.
            rm = 5;
            always = true;
            fixed = mod != 0;
        } else if (base && !index && !x->scale && !is_esp) {
            rm = base->number;
            // [EBP] cannot use mod 0, which would read as a bare address, so it takes mod 1 with a
            // zero byte: ModRM 0x45 with reg 0.
            if (base->number == 5 && x->value == 0 && !s) {
                mod = 1;
                fixed = true;
                always = true;
            }
        } else {
            // Rm 4 announces a SIB byte. It is needed for an index, for a scale, and for ESP as
            // base, because ESP's own number is the one used as the announcement.
            rm = 4;
            have_sib = true;
            // Index 4 in a SIB byte means no index, so ESP can be neither an index nor, in the
            // next test, a lone scaled register.
            if (index && index->number == 4)
                iasm_error(MSG_asm_addressing_mode);
            if (x->scale && is_esp && !index)
                iasm_error(MSG_asm_addressing_mode);
            unsigned sb, si;
            if (!index) {
                if (is_esp && !x->scale) {
                    // Index 4 says there is none: [ESP] gets SIB 0x24.
                    sb = 4;
                    si = 4;
                } else {
                    // A lone scaled register is coded as index. SIB base 5 under mod 0 means no
                    // base and a 32-bit displacement, so that displacement is always stored.
                    // [EBX*4] gives 2 << 6 | 3 << 3 | 5 = 0x9d.
                    sb = 5;
                    si = base->number;
                    mod = 0;
                    fixed = true;
                    always = true;
                }
            } else {
                sb = base->number;
                si = index->number;
                // EBP as base meets the same exception within a SIB byte: under mod 0 it would
                // mean no base, so a zero byte is added.
                if (sb == 5 && x->value == 0 && !s) {
                    mod = 1;
                    fixed = true;
                    always = true;
                }
            }
            unsigned ss = 0;
            // The two scale bits hold the logarithm of the factor. Scale 0, none written, codes as
            // factor 1.
            switch (x->scale) {
            case 0: ss = 0; break;
            case 2: ss = 1; break;
            case 4: ss = 2; break;
            case 8: ss = 3; break;
            default: iasm_error(MSG_asm_addressing_mode);
            }
            sib = (uint8_t)(ss << 6 | si << 3 | sb);
        }
        // Where mod is still open, a symbol's displacement keeps it, and a constant picks the
        // shortest form: 0 gives mod 0, 127 gives mod 1, 128 gives mod 2.
        if (!fixed) {
            if (s && (mod != 0 || x->value == 0))
                sym_disp = true;
            else if ((x->value || mod) && (base || index))
                mod = iasm_fits8(x->value) ? 1 : 2;
            else if (base || index)
                mod = 0;
        }
    }
    // A digit from the pattern has priority over the register of y. For ASMK_shift instructions
    // the reg field stays at the digit whatever register y names.
    if ((flags & ASMF_digit) == 0 && st.kind != ASMK_shift && y && y->reg &&
        asm_class_kind(y->cls) == ASMA_reg)
        reg = y->reg->number;
    // For example mod 3, reg 2 and rm 1 give 0xd1.
    c->modrm = (uint8_t)(mod << 6 | (reg & 7) << 3 | (rm & 7));
    if (have_sib)
        c->sib = sib;
    // Stores the constant displacement unless the symbol supplies it. A zero is dropped except
    // where the chosen form demands one, which always records.
    if ((!s || (base && !sym_disp)) && k != ASMA_imm && (x->value != 0 || always)) {
        // With a ModRM byte the displacement belongs in slot 1, which leaves slot 2 free for an
        // immediate. Without one the value itself is the operand and goes to slot 2.
        if ((flags & ASMF_modrm) || (flags & ASMF_digit)) {
            c->kind1 = kind_const;
            c->opnd1.value = x->value;
        } else {
            c->kind2 = kind_const;
            c->opnd2.value = x->value;
        }
    }
}

// The immediate of operand o under its pattern class pc.
static void iasm_immediate(CodeItem *c, AsmOperand *o, uint32_t pc)
{
    // Does nothing for a pattern class that is not an immediate, so callers need not test first.
    if (!o || asm_class_kind(pc) != ASMA_imm)
        return;
    Symbol *s = o->sym;
    // Only a symbol with static storage has a segment that can be fixed up; a number or a frame
    // variable is refused.
    if (o->seg_flag && (!s || !(s->sclass == sc_static || s->sclass == sc_extern || s->sclass == sc_global ||
                                s->sclass == sc_comdef)))
        iasm_error(MSG_asm_addressing_mode);
    uint32_t size = asm_class_size(pc);
    // The size is a set of bits, and only a class naming exactly one of these three gets an
    // immediate.
    if (size != 0x01 && size != 0x02 && size != 0x04)
        return;
    if (!s) {
        c->opnd2.value = o->value;
        c->kind2 = kind_const;
        return;
    }
    // The symbol's address, or its segment if seg_flag is set, becomes the immediate through a
    // fixup.
    c->kind2 = iasm_location(s) ? iasm_location(s) : (uint8_t)kind_auto;
    c->flags |= o->seg_flag ? ci_fix_seg : ci_fix_off;
    c->opnd2.s.offset = (uint32_t)o->value;
    c->opnd2.s.sym = s;
}

// Whether a pattern class codes its register in the opcode.
static bool iasm_reg_in_opcode(uint32_t pc)
{
    uint32_t k = asm_class_kind(pc);
    return (k == ASMA_reg || k == ASMA_fstack) && asm_class_sub(pc) == ASMS_general &&
           (asm_class_regs(pc) & ASMR_opcode_reg);
}

// Adds the register number to the byte that carries it, so the opcode must already be split.
// Opcode 0xb8 with register 3 becomes 0xbb; the floating word 0xd8c0, split into 0xd8 and ModRM
// 0xc0, gets ModRM 0xc2 for ST(2). Without a register it adds 0.
static void iasm_add_reg(CodeItem *c, AsmOperand *o, bool floating)
{
    unsigned n = o && o->reg ? o->reg->number : 0;
    if (floating)
        c->modrm = (uint8_t)(c->modrm + n);
    else
        c->opcode += n;
}

// Address size of one operand.
static void iasm_address_size(CodeItem *c, AsmOperand *o, uint32_t pc, uint32_t flags)
{
    if (!o)
        return;
    // The width comes from the operand's own addressing, from the pattern's target or far pointer
    // size, or from a pattern flag. If it differs from the model, the item gets the address-size
    // prefix and the operand's subclass is changed to match, so that the ModRM routine uses the
    // same width.
    uint32_t ps = asm_class_size(pc), pk = asm_class_kind(pc), osub = asm_class_sub(o->cls);
    if (iasm_model32()) {
        if (osub == ASMS_addr16 || ((ps & 0x02) && pk == ASMA_near) || ((ps & 0x04) && pk == ASMA_farmem) ||
            (flags & ASMF_addr16)) {
            c->flags |= ci_addrsize;
            iasm_set_sub(o, ASMS_addr16);
        }
    } else if (osub == ASMS_addr32 || ((ps & 0x04) && pk == ASMA_near) || ((ps & 0x08) && pk == ASMA_farmem) ||
               (flags & ASMF_addr32)) {
        c->flags |= ci_addrsize;
        iasm_set_sub(o, ASMS_addr32);
    }
}

static void iasm_segment_override(CodeItem *c, AsmOperand *o)
{
    const AsmRegister *seg = o->segment;
    const AsmRegister *b = o->base, *i = o->index;
    // Register 5 as base or index makes segment 2, SS, the default here; otherwise it is 3, DS.
    // Naming the default adds no prefix: SS on [BP] sets nothing, DS on [BP] sets ci_seg_ds.
    unsigned def = (b && b->number == 5) || (i && i->number == 5) ? 2 : 3;
    if (seg->number == def)
        return;
    switch (seg->number) {
    case 0: c->flags |= ci_seg_es; break;
    case 1: c->flags |= ci_seg_cs; break;
    case 2: c->flags |= ci_seg_ss; break;
    case 3: c->flags |= ci_seg_ds; break;
    case 4: c->flags |= ci_seg_fs; break;
    case 5: c->flags |= ci_seg_gs; break;
    default: iasm_assert(IASM_IE_segment);
    }
}

// A VEX word: the operands go to the ModRM reg field, the r/m operand
// and VEX.vvvv as the byte after the map says, and the word becomes the
// encoder's: the byte after 0xC4 (inverted R, X and B, the map) and the
// byte after that (W, inverted vvvv, L, the implied prefix) above the
// opcode byte. The two-byte form 0xC5 serves the 0F map without W.
static void iasm_emit_vex(CodeItem *c, uint32_t w, uint32_t flags, const uint32_t *pc, int count,
                          AsmOperand *const *o)
{
    uint32_t map = (w >> 16) & 0xff, form = (w >> 8) & 0xff;
    AsmOperand *regs[3] = {};
    int n = 0, imm = -1;
    // Separates the immediate from the operands that need a register field; a zero class ends the
    // pattern early.
    for (int i = 0; i < count && pc[i]; i++) {
        if (asm_class_kind(pc[i]) == ASMA_imm)
            imm = i;
        else
            regs[n++] = o[i];
    }
    AsmOperand *rm = nullptr, *reg = nullptr, *vvvv = nullptr;
    if (n > 0) {
        if (flags & ASMF_digit) {
            // the slash-digit forms: the destination in VEX.vvvv
            if ((form & ASMV_vvvv) && n >= 2)
                vvvv = regs[0], rm = regs[1];
            else
                rm = regs[0];
        } else if (form & ASMV_rm_first) {
            // Store order: the destination is the r/m operand and the last register the reg field.
            rm = regs[0], reg = regs[n - 1];
        } else {
            reg = regs[0], rm = regs[n - 1];
        }
        // Of three operands the middle one is the extra source held in VEX.vvvv.
        if ((form & ASMV_vvvv) && !(flags & ASMF_digit) && n == 3)
            vvvv = regs[1];
        // A single operand was picked for both roles; it remains only as r/m.
        if (rm == reg)
            reg = nullptr;
        iasm_encode_modrm(c, flags, rm, reg);
    }
    if (imm >= 0)
        iasm_immediate(c, o[imm], pc[imm]);
    // The field is stored inverted. No register counts as 0 and becomes 1111, the required filler;
    // register 2 becomes 1101, which is 0x68 after the shift.
    unsigned v = vvvv && vvvv->reg ? vvvv->reg->number & 0xf : 0;
    uint32_t payload = (form & (ASMV_w | ASMV_l256 | ASMV_pp)) | (~v & 0xf) << 3;
    c->opcode = (0xe0 | map) << 16 | payload << 8 | (w & 0xff);
    c->flags |= ci_vex;
    if (map != 1 || (form & ASMV_w))
        c->flags |= ci_vex3;
}

// Expects operands that iasm_match has classified, and a count no larger than the operands
// present. Everything is built into one item before the lists are joined, so the result reaches
// the block as line record, prefix, instruction.
void iasm_emit(SourcePos pos, int count, AsmPattern p, const AsmOpcode *prefix, const AsmOpcode *op,
               AsmOperand *o1, AsmOperand *o2, AsmOperand *o3)
{
    (void)pos;
    IasmState &st = iasm_state;
    bool m32 = iasm_model32();
    bool floating = st.kind == ASMK_float;
    BasicBlock *b = bblock_cur;
    uint32_t flags = p[1];
    const uint32_t *pc = p + 2;
    CodeItem *c = code_item_alloc();
    c->flags = ci_flags_used;
    CodeItem *pre = nullptr;
    if (prefix) {
        AsmPattern pp = prefix->patterns;
        b->asm_regs |= iasm_changed_regs(pp, nullptr, nullptr);
        uint32_t byte = pp[0];
        // The repeat prefixes count CX down, so it joins the changed registers; the lock prefix
        // changes none, and another byte is an internal error.
        if (byte == 0xf2 || byte == 0xf3)
            b->asm_regs |= REG_CX;
        else if (byte != 0xf0)
            iasm_assert(IASM_IE_prefix_byte);
        pre = cgen_append_op(nullptr, byte);
    }
    b->asm_regs |= iasm_changed_regs(p, o1, o2);
    // The warning names a symbol from the operands; if neither of the first two has one, nothing
    // is reported.
    if (!m32 && (flags & ASMF_386) && settings.target_cpu < 3) {
        Symbol *s = o1 && o1->sym ? o1->sym : (count >= 2 && o2 ? o2->sym : nullptr);
        if (s)
            err_warning(WARN_asm_386_generated, s->name);
    }
    if (count >= 1) {
        // the third operand is the memory operand of a VEX form
        if (count >= 3)
            iasm_address_size(c, o3, pc[2], flags);
        if (count >= 2)
            iasm_address_size(c, o2, pc[1], flags);
        iasm_address_size(c, o1, pc[0], flags);
    }
    // The operand-size prefix is needed when the pattern's operand width is not the one the model
    // uses by default.
    if ((m32 && (flags & ASMF_op16)) || (!m32 && (flags & ASMF_op32)))
        c->flags |= ci_opsize;
    if (count >= 1) {
        // One override serves the whole instruction: the first operand that has a segment decides,
        // later ones are not looked at.
        if (o1->segment)
            iasm_segment_override(c, o1);
        else if (count >= 2 && o2->segment)
            iasm_segment_override(c, o2);
        else if (count >= 3 && o3->segment)
            iasm_segment_override(c, o3);
    }
    // The opcode word packs one to four bytes, and the tests below decide which of them are
    // opcode, ModRM or constant. The special layouts come first, because the general cases after
    // them would split those words wrongly.
    uint32_t w = p[0];
    c->opcode = w;
    bool to_wait = false;
    bool vex = (w >> 24) == ASMV_lead;
    if (vex) {
        // rebuilt with its operands below
    } else if ((w & 0xfffd00) == 0x0f3800) {
        // a three-byte opcode 0F 38 xx or 0F 3A xx, with or without a
        // mandatory prefix in the top byte: the encoder's own form
    } else if (w <= 0xffffff && w > 0xffff &&
               (((w >> 16) & 0xff) == 0x66 || ((w >> 16) & 0xff) == 0xf2 || ((w >> 16) & 0xff) == 0xf3)) {
        // a mandatory prefix before a 0x0F opcode
    } else if ((w & 0xffff00) == 0x0f0f00 && w <= 0xffffff) {
        // The real opcode follows the operands as a trailing byte in this family, so it is stored
        // as the constant in slot 2.
        c->opcode = 0x0f0f;
        c->kind2 = kind_const;
        c->opnd2.value = w & 0xff;
    } else if (w > 0xff && w <= 0xffff) {
        uint32_t hh = w >> 8, ll = w & 0xff;
        if (hh == 0x0f) {
        } else if (w == 0xdfe0) {
            // The word is complete as it stands: its AX operand is implied, so to_wait skips the
            // operand encoding below.
            c->opcode = 0xdf;
            c->modrm = 0xe0;
            to_wait = true;
        } else if (floating) {
            // The second byte is a ready ModRM byte, to which a stack register number may be added
            // later.
            c->opcode = hh;
            c->modrm = (uint8_t)ll;
        } else {
            // The second byte is a fixed constant operand: 0xd40a becomes opcode 0xd4 with
            // constant 0x0a.
            c->opcode = hh;
            c->kind2 = kind_const;
            c->opnd2.value = ll;
        }
    } else if (w > 0xffff) {
        // The last byte is a fixed ModRM byte: 0x0f01d0 becomes opcode 0x0f01 with ModRM 0xd0.
        c->opcode = w >> 8;
        c->modrm = (uint8_t)w;
    }
    if (!to_wait) {
        if (count >= 1 && o1->sym && o1->sym->sclass == sc_label) {
            if (o1->sym == st.dollar) {
                if (asm_class_size(pc[0]) & 0x07) {
                    c->kind2 = kind_const;
                    c->opnd2.value = o1->value;
                }
            } else {
                if (c->opcode >= 0x70 && c->opcode <= 0x7f)
                    c->flags |= ci_long_jump;
                BasicBlock *target = iasm_label_block(o1->sym);
                // A label standing alone is a jump target and goes to slot 2; beside a second
                // operand it goes to slot 1.
                if (count == 1) {
                    c->kind2 = kind_block;
                    c->opnd2.block = target;
                } else {
                    c->kind1 = kind_block;
                    c->opnd1.block = target;
                }
            }
        }
        uint32_t wp = w & 0xffff;   // the word without a mandatory prefix
        AsmOperand *const ops[3] = {o1, o2, o3};
        if (vex) {
            iasm_emit_vex(c, w, flags, pc, count, ops);
        } else if (count == 1) {
            if (iasm_reg_in_opcode(pc[0]))
                iasm_add_reg(c, o1, floating);
            else
                iasm_encode_modrm(c, flags, o1, nullptr);
            iasm_immediate(c, o1, pc[0]);
        } else if (count == 2) {
            uint32_t k0 = asm_class_kind(pc[0]), k1 = asm_class_kind(pc[1]);
            // Two immediates, as ENTER has, need no ModRM byte and fill both slots.
            if (k0 == ASMA_imm && k1 == ASMA_imm) {
                c->kind1 = kind_const;
                c->opnd1.value = o1->value;
                c->kind2 = kind_const;
                c->opnd2.value = o2->value;
            } else if (k1 == ASMA_mem || k1 == ASMA_near || k1 == ASMA_regmem ||
                       (asm_class_sub(pc[0]) == ASMS_special && !(asm_class_regs(pc[0]) & 0x18) &&
                        asm_class_size(pc[0]) == 0 && k0 == ASMA_reg) ||
                       (o1->cls == 0x04 && (o2->cls == ASMC_xmm || o2->cls == ASMC_mmx))) {
                // These two words store from the MMX or XMM register, so the first operand is the
                // r/m one although the branch normally takes the second.
                if (w == 0x0f7e || w == 0x660f7e)
                    iasm_encode_modrm(c, flags, o1, o2);
                else
                    iasm_encode_modrm(c, flags, o2, o1);
                iasm_immediate(c, o1, pc[0]);
            } else {
                // A register held in the opcode replaces the ModRM encoding. Otherwise the first
                // operand is r/m and the second the reg field: registers 3 and 1 give ModRM 0xcb.
                if (iasm_reg_in_opcode(pc[0]))
                    iasm_add_reg(c, o1, floating);
                else if (iasm_reg_in_opcode(pc[1]))
                    iasm_add_reg(c, o2, floating);
                // the register-to-register forms whose first operand is
                // the reg field: MOVQ2DQ, MOVDQ2Q, MOVHLPS, MOVLHPS,
                // MOVMSKPS/PD, PMOVMSKB, MASKMOVQ and MASKMOVDQU
                else if (w == 0xf30fd6 || w == 0xf20fd6 || w == 0x0f12 || w == 0x0f16 || w == 0x660f50 ||
                         w == 0x0f50 || w == 0x660fd7 || w == 0x0fd7 || w == 0x660ff7 || w == 0x0ff7)
                    iasm_encode_modrm(c, flags, o2, o1);
                else
                    iasm_encode_modrm(c, flags, o1, o2);
                if (k0 == ASMA_imm)
                    iasm_immediate(c, o1, pc[0]);
                else
                    iasm_immediate(c, o2, pc[1]);
            }
        } else if (count == 3) {
            uint32_t k1 = asm_class_kind(pc[1]);
            // Word 0x0fc5, PEXTRW, has its destination in the reg field even between registers; wp
            // lets the 0x66 form match too.
            if (k1 == ASMA_mem || k1 == ASMA_regmem || wp == 0x0fc5)
                iasm_encode_modrm(c, flags, o2, o1);
            else if (iasm_reg_in_opcode(pc[0]))
                iasm_add_reg(c, o1, floating);
            else if (iasm_reg_in_opcode(pc[1]))
                iasm_add_reg(c, o2, floating);
            else
                iasm_encode_modrm(c, flags, o1, o2);
            iasm_immediate(c, o3, pc[2]);
        }
    }
    // Tests the opcode after splitting, so 0xd9e8 counts as 0xd9. Below target 3 every x87 opcode
    // gets a wait unless its pattern forbids it; from 3 on only patterns that ask for one do.
    unsigned opc = c->opcode;
    if ((opc >= 0xd8 && opc <= 0xdf && settings.target_cpu < 3 && !(flags & ASMF_nowait)) ||
        ((flags & ASMF_wait) && settings.target_cpu >= 3))
        c->flags |= ci_wait;
    (void)op;
    CodeItem *list = codelist_join(pre, c);
    if (st.line_records)
        list = codelist_join(cgen_append_linnum(nullptr, pos), list);
    b->code = codelist_join(b->code, list);
}
