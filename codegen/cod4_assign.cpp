// The simple assignment, and the routines that the assignment and the
// operator-assignments share: the count of a variable's uses in a tree,
// whether a value can be computed in a register variable's own register,
// and the clobber of a register destination.
#include "codegen/cg87.h"
#include "codegen/cgxmm.h"
#include "codegen/cod4_shared.h"
#include "repr/el.h"

using namespace cod4;

// Recurses into right operands and loops down the left ones, so a long left-leaning tree costs no
// stack depth. Symbols are compared without their offsets: a use of either half of a variable
// counts.
int cod_count_var_uses(ExprNode *e, Symbol *s)
{
    int n = 0;
    while (true) {
        if (op_is_binary(e->op)) {
            n += cod_count_var_uses(e->right, s);
            e = e->left;
        } else if (op_is_unary(e->op)) {
            e = e->left;
        } else {
            return n + (e->op == op_var && e->sym == s ? 1 : 0);
        }
    }
}

// Follows the left operands downwards, as long as the variable occurs once at most and not on the
// right. For s = (s + 1) * 2 it passes the multiplication and the addition, reaches the leaf s and
// returns true. s = a - s fails on its right operand, and s = s + s on the count.
bool cod_var_not_in_expr(Symbol *s, ExprNode *e)
{
    while (true) {
        unsigned op = e->op;
        if (op == op_ind || (op_attr2_table[op] & OPA2_call) || op_is_leaf(op))
            return true;
        int n = cod_count_var_uses(e, s);
        if (n == 0)
            return true;
        // A unary operator directly on a leaf, such as -s, reads the variable once as its only
        // input.
        if (op_is_unary(op) && op_is_leaf(e->left->op))
            return true;
        if (n > 1)
            return false;
        switch (op) {
        // The right operand must be free of the variable, because it would otherwise still be
        // needed once the left value has replaced it in the register.
        case op_add: case op_sub: case op_mul: case op_shl: case op_and: case op_xor: case op_or:
            if (cod_count_var_uses(e->right, s))
                return false;
            e = e->left;
            break;
        default:
            return false;
        }
    }
}

// Returns no code for a memory destination, so callers can use the result without testing the
// operand first.
CodeItem *cod_clobber_rm_reg(const CodeItem *cs)
{
    if ((cs->modrm & 0xC0) != 0xC0)
        return nullptr;
    unsigned r = cs->modrm & 7;
    // REX.B supplies the fourth bit of the register number: ModRM 0xC2 with REX.B means register
    // 10.
    if (cs->rex & REX_B) {
        if (!cod_model64())
            cod4_assert(COD4_IE_rex_b);
        r += 8;
    }
    return cg_regs_clobbered(bit(r));
}

namespace {

bool is_mem_leaf(const ExprNode *e) { return e->op == op_const || e->op == op_var || e->op == op_ind; }

// The address kinds whose address may be stored as an immediate.
bool immediate_address(const ExprNode *e)
{
    if (e->op != op_relconst)
        return false;
    unsigned k = cod_symbol_kind(e->sym);
    if (k != kind_data && k != kind_extern && k != kind_udata)
        return false;
    if (e->sym->type && (e->sym->type->ty & mTYcs))
        return false;
    // A C7 store carries at most a 32-bit immediate, even with REX.W, so in these 64-bit settings
    // the address is sent through a register instead.
    if (cod_model64() && ((settings.flags3 & pic_flag) || settings.target_env == 0x4000))
        return false;
    return true;
}

}  // namespace

namespace cod4 {

// The pointer-increment form: *p++ = v with p a register variable.
bool pointer_increment_form(const ExprNode *e1)
{
    if (e1->op != op_ind)
        return false;
    const ExprNode *inc = e1->left;
    if ((inc->op != op_postinc && inc->op != op_postdec) || inc->left->op != op_var)
        return false;
    const Symbol *s = inc->left->sym;
    if (cod_symbol_kind(s) != kind_reg)
        return false;
    // In 16-bit addressing only some registers can serve as a base or index, so a pointer held in
    // another one cannot be used directly.
    if (cod_model16() && !(regvar_mask(s) & index_regs))
        return false;
    // The step must be a constant because build_destination reads its value now and
    // advance_pointer later encodes it in an instruction.
    return inc->right->op == op_const;
}

// Builds the destination template; for the pointer-increment form through
// the post-increment node, returning the increment in *postinc.
CodeItem *build_destination(CodeItem *cs, ExprNode *e1, uint32_t keep, int sz, int32_t *postinc)
{
    *postinc = 0;
    if (!pointer_increment_form(e1))
        return cod_build_operand_ea(cs, e1, keep);
    ExprNode *inc = e1->left;
    Symbol *s = inc->left->sym;
    if (s->sclass == sc_fastpar || s->sclass == sc_shadowreg) {
        // Its arrival registers no longer hold the incoming value.
        for (unsigned r : s->arrival_regs)
            if (r < 24)   // a general or XMM register; 29 is none
                cg_reg_state.param_regs &= ~(1u << r);
    }
    // The step is returned with its sign: a post-decrement by 4 gives -4. Zero means that there is
    // nothing to advance, which is also the result for ordinary destinations.
    int32_t n = (int32_t)expr_value_int(inc->right);
    *postinc = inc->op == op_postdec ? -n : n;
    cg_elem_used(inc->right);
    // The store goes through the variable's own register.
    (void)keep;
    // Only the reg field of the template survives; the other operand fields are rebuilt around the
    // pointer's register with displacement 0.
    uint8_t reg = cs->modrm & 0x38;
    cs->flags = 0;
    cs->rex = 0;
    cs->modrm = reg;
    cs->sib = 0;
    cod_set_reg_indirect(cs, regvar_mask(s));
    cs->kind1 = kind_disp;
    cs->opnd1.value = 0;
    if (!cod_model16() && sz == 2)
        cs->flags |= ci_opsize;
    if (cod_model64() && sz == 8)
        cs->rex |= REX_W;
    if (s->sclass == sc_parameter || s->sclass == sc_regpar)
        cgcod.params_used = 1;
    // The nodes below e1 are marked used here since no operand builder visits them; e1 itself is
    // left to the caller.
    cg_elem_used(inc->left);
    cg_elem_used(inc);
    return nullptr;
}

// Step after the store of the pointer-increment form: the pointer advances.
CodeItem *advance_pointer(CodeItem *list, const CodeItem *cs, int32_t postinc, bool flags_wanted)
{
    // Must be placed after the last store, which still addresses memory through the old pointer.
    // The register is recovered from the template, so this is valid only for the single-register
    // operand of the increment form.
    if (!postinc)
        return list;
    uint32_t used = cod_ea_regs_used(cs);
    unsigned reg = lowest(used);
    bool wide = cod_model64() && ty_size_table[ty_near_ptr] == 8;
    CodeItem t{};
    // LEA adds without changing the flags, so a condition already computed for the caller survives
    // the step.
    if (flags_wanted) {
        t.opcode = 0x8D;
        t.modrm = (uint8_t)(0x80 | (reg & 7) << 3 | (reg & 7));
        if (reg & 8)
            t.rex |= REX_R | REX_B;
        t.kind1 = kind_const;
        t.opnd1.value = postinc;
        if (wide)
            t.rex |= REX_W;
        return emit(list, &t);
    }
    // The one-byte INC and DEC opcodes 40-4F are REX prefixes in 64-bit code, so this model uses
    // the immediate ADD even for a step of 1.
    if (cod_model64()) {
        t.opcode = 0x81;
        t.modrm = (uint8_t)(0xC0 | (reg & 7));
        if (reg & 8)
            t.rex |= REX_B;
        if (wide)
            t.rex |= REX_W;
        t.kind2 = kind_const;
        t.opnd2.value = postinc;
        return emit(list, &t);
    }
    if (postinc == 1)
        return cgen_append_op(list, 0x40 + reg);
    if (postinc == -1)
        return cgen_append_op(list, 0x48 + reg);
    return cgen_append_op_ea_val(list, 0x81, 0xC0 | reg, postinc);
}

}  // namespace cod4

namespace {

// MOV EA, reg for a byte or word store from `reg`.
CodeItem *store_reg(CodeItem *list, CodeItem *cs, unsigned reg, int piece)
{
    // The template is reused for successive pieces, so the bits that depend on register and size
    // are first cleared and then set anew. REX.W is left as the template has it.
    cs->opcode = piece == 1 ? 0x88 : 0x89;
    set_reg_field(cs, reg);
    cs->rex &= ~REX_plain;
    // Without a REX prefix, byte registers 4-7 would mean AH, CH, DH and BH instead of the low
    // bytes of SP, BP, SI and DI.
    if (piece == 1 && cod_model64() && reg >= 4)
        cs->rex |= REX_plain;
    cs->flags &= ~ci_opsize;
    if (piece == 2 && !cod_model16())
        cs->flags |= ci_opsize;
    return emit(list, cs);
}

// The store of a constant or of a symbol's address with no value wanted.
CodeItem *store_immediate(ExprNode *e1, ExprNode *e2, int sz, uint32_t *wanted)
{
    int ws = word_size();
    CodeItem cs{};
    int32_t postinc;
    CodeItem *addr = build_destination(&cs, e1, keep_store, sz, &postinc);
    CodeItem *code = nullptr;
    bool mem32 = (cs.modrm & 0xC0) == 0x80;
    // A register that forms the address must not receive the constant, since it would be
    // overwritten before the store uses it.
    uint32_t avoid = cod_ea_regs_used(&cs);

    // On these processors, a constant bound for memory with a full displacement goes through a
    // register, which avoids an instruction holding both a long displacement and a long immediate.
    // Constants that match none of the forms below fall through to the general code.
    if (e2->op == op_const && speed() && (cpu() == 5 || cpu() == 6) && mem32) {
        uint64_t v = const_bits(e2, 0, (unsigned)sz);
        uint32_t low = (uint32_t)v;
        unsigned reg;
        if (cod_model64() && sz == 8 && low) {
            code = cgen_append_reg_value(nullptr, cod_alloc_regs & ~avoid, low, &reg, LC_quad);
            code = store_reg(code, &cs, reg, 8);
            cg_elem_used(e2);
            goto done;
        }
        if ((sz == ws || (cod_model64() && sz == 4)) && low) {
            code = cgen_append_reg_value(nullptr, cod_alloc_regs & ~avoid, low, &reg, 0);
            code = store_reg(code, &cs, reg, sz);
            cg_elem_used(e2);
            goto done;
        }
        // One zeroed register serves both halves: an 8-byte 0 in the 32-bit model becomes one
        // register load and two 4-byte stores. It is done only if a register outside the address
        // is free.
        if (sz == 2 * ws && v == 0 && const_bits(e2, (unsigned)ws, (unsigned)sz) == 0 &&
            (cg_free_regs() & ~avoid)) {
            code = cgen_append_reg_value(nullptr, cg_free_regs() & ~avoid, 0, &reg, 0);
            code = store_reg(code, &cs, reg, ws);
            cod_ea_next_word(&cs);
            code = store_reg(code, &cs, reg, ws);
            cg_elem_used(e2);
            goto done;
        }
    }

    // Writing a register destination invalidates what is known of its contents; for a variable of
    // more than one word that holds for its whole register mask.
    if ((cs.modrm & 0xC0) == 0xC0) {
        code = cod_clobber_rm_reg(&cs);
        uint32_t vm;
        unsigned vr;
        if (sz > ws && cg_is_reg_variable(e1, &vm, &vr))
            code = codelist_join(code, cg_regs_clobbered(vm));
    }
    cs.opcode = sz == 1 ? 0xC6 : 0xC7;

    if (e2->op == op_relconst) {
        cs.kind2 = (uint8_t)cod_symbol_kind(e2->sym);
        cs.opnd2.s.sym = e2->sym;
        cs.opnd2.s.offset = e2->offset;
        cs.flags |= ci_fix_off;
        if (cod_model64() && sz == 8)
            cs.rex |= REX_W;
        code = emit(code, &cs);
        // The upper part of a far address is the segment. Opcode 8C with reg field 3 stores DS
        // there, and the immediate is removed because this instruction takes none.
        if (sz > ws) {
            cod_ea_next_word(&cs);
            cs.opcode = 0x8C;
            set_reg_field(&cs, 3);
            cs.kind2 = kind_none;
            code = emit(code, &cs);
        }
    } else if (e2->op == op_const) {
        cs.kind2 = kind_const;
        // A register destination is loaded by cod_load_const_reg rather than by an immediate
        // store, one word at a time.
        if ((cs.modrm & 0xC0) == 0xC0) {
            unsigned r = (cs.modrm & 7) | (cs.rex & REX_B ? 8 : 0);
            uint32_t flags = (cod_model64() && sz == 8) ? (uint32_t)LC_quad : sz == 1 ? (uint32_t)LC_byte : 0u;
            if (sz == 1 && (cs.modrm & 7) >= 4 && !cod_model64())
                r = (cs.modrm & 7);   // the high byte register of a register variable
            code = cod_load_const_reg(code, r, (uint32_t)const_bits(e2, 0, (unsigned)sz), flags);
            if (sz > ws && !(cod_model64() && sz == 8)) {
                uint32_t vm;
                unsigned vr;
                if (ws != 2 && ws != 4 && ws != 8)
                    cod4_assert(COD4_IE_assign_word);
                cg_is_reg_variable(e1, &vm, &vr);
                // The second word goes to the variable's other register. With the variable in
                // DX:AX the mask is 5; removing AX leaves 4, hence register 2, DX.
                unsigned hr = lowest(vm & ~bit(r) & cod_alloc_regs);
                code = cod_load_const_reg(code, hr, (uint32_t)const_bits(e2, (unsigned)ws, (unsigned)sz), 0);
            }
        } else if (cod_model64() && sz == 8 && (uint32_t)const_bits(e2, 0, 8) >= 0x80000000u) {
            unsigned reg;
            code = codelist_join(code, cgen_append_reg_value(nullptr, cod_alloc_regs & ~avoid,
                                                             (uint32_t)const_bits(e2, 0, 8), &reg, LC_quad));
            code = store_reg(code, &cs, reg, 8);
        } else {
            // Memory is filled upwards in pieces of at most a word. In the 32-bit model, 7 bytes
            // become pieces of 4, 2 and 1 at offsets 0, 4 and 6.
            int left = sz;
            unsigned at = 0;
            while (left > 0) {
                int piece = left < ws ? left : ws;
                cs.flags &= ~ci_opsize;
                // From the 386 on, 16-bit code can store a doubleword at once; there the
                // operand-size prefix selects 32 bits, the reverse of its meaning in the other
                // models.
                if (cod_model16() && left >= 4 && cpu() >= 3) {
                    piece = 4;
                    cs.flags |= ci_opsize;
                }
                // No store is 3 bytes wide, so the last byte is left to another round.
                if (piece == 3)
                    piece = 2;
                uint64_t pv = const_bits(e2, at, at + (unsigned)piece);
                unsigned reg;
                cs.opcode = piece == 1 ? 0xC6 : 0xC7;
                cs.kind2 = kind_const;
                if (cod_model64() && sz == 16 && (uint32_t)pv >= 0x80000000u) {
                    code = codelist_join(code, cgen_append_reg_value(nullptr, cod_alloc_regs & ~avoid,
                                                                     (uint32_t)pv, &reg, LC_quad));
                    cs.opcode = 0x89;
                    cs.kind2 = kind_none;
                    set_reg_field(&cs, reg);
                } else if (piece <= ws &&   // a doubleword of the 16-bit model: known values are words
                           cgen_reg_with_value((piece == 1 ? cod_byte_regs : cod_alloc_regs) & ~avoid,
                                               (uint32_t)pv, &reg) &&
                           !(piece == 2 && (uint32_t)pv > 0xFFFF)) {
                    // A register already known to hold this piece replaces the immediate, which
                    // shortens the instruction. Clearing kind2 drops the immediate field that the
                    // C6 or C7 form would have.
                    cs.opcode = piece == 1 ? 0x88 : 0x89;
                    cs.kind2 = kind_none;
                    set_reg_field(&cs, reg);
                    if (piece == 1 && cod_model64() && reg >= 4)
                        cs.rex |= REX_plain;
                } else {
                    // Narrow pieces are sign-extended to the operand field: a byte 0xFF is passed
                    // as -1.
                    cs.opnd2.value = piece == 1 ? (int64_t)(int8_t)pv
                                     : piece == 2 ? (int64_t)(int16_t)pv
                                                  : (int64_t)(int32_t)pv;
                }
                if (piece == 2 && !cod_model16())
                    cs.flags |= ci_opsize;
                if (cod_model64() && sz == 8)
                    cs.rex |= REX_W;
                code = emit(code, &cs);
                // A register number left over from this piece would change the /0 that the next C6
                // or C7 needs, so the reg field and its REX bits are cleared.
                cs.rex &= ~(REX_R | REX_plain);
                cs.modrm &= 0xC7;
                left -= piece;
                at += (unsigned)piece;
                if (left > 0)
                    advance_ea(&cs, piece);
            }
        }
    } else {
        cod4_assert(COD4_IE_assign_imm);
    }
    // Reached only by the general forms; the register forms above mark e2 themselves before they
    // jump past this call.
    cg_elem_used(e2);
done:
    code = advance_pointer(code, &cs, postinc, (*wanted & mask_flags) != 0);
    cg_elem_used(e1);
    return codelist_join(addr, code);
}

}  // namespace

// Computes the value first, then the destination's address, then emits the stores, and finally
// moves the value to where the caller wants it. Constants and addresses without a wanted result
// take the shorter way through store_immediate.
CodeItem *cod_gen_assign(ExprNode *e, uint32_t *wanted)
{
    ExprNode *e1 = e->left, *e2 = e->right;
    uint32_t ty1 = e1->eflags;
    unsigned ty = tybasic(ty1);
    int sz = ty_bytes(ty1);
    int ws = word_size();
    uint32_t retregs = *wanted;
    bool flags_wanted = (*wanted & mask_flags) != 0;

    if ((ty_attr(ty1) & TYA_vector) && settings.sse)
        return xmm_gen_assign_op(e, e->op, e1, e2, wanted);
    if (ty_is_float(ty1) && settings.inline8087) {
        if (ty_attr(ty1) & TYA_complex)
            return x87_gen_complex_assign(e, wanted);
        // What passes this test is copied as plain bits by the integer code below: no result is
        // wanted, the source is in memory or constant, and the type is not long double.
        if (retregs || !is_mem_leaf(e2) || (cpu() >= 7 && e2->op != op_const) || ty == ty_ldouble ||
            ty == ty_ildouble)
            return x87_gen_assign_typed(e, wanted);
    }
    if (sz <= 0)
        cod4_assert(COD4_IE_assign_size);

    if (retregs == 0) {
        // A constant that should stay in a register, or a destination whose value is to be reused,
        // takes the register path, because an immediate store leaves no register to remember.
        if ((e2->op == op_const || immediate_address(e2)) && !cg_cse_keep_in_reg(e2) && !is_cse(e1))
            return store_immediate(e1, e2, sz, wanted);
        retregs = cod_alloc_regs & ~(sz > ws ? mask_bp : 0u);
    }
    // Flags alone are wanted, but the value still needs registers on its way to the destination.
    if (retregs == mask_flags)
        retregs = cod_alloc_regs & ~(sz > ws ? mask_bp : 0u);

    bool far_dest = (e1->op == op_ind && (tybasic(e1->left->eflags) == ty_far_ptr ||
                                          tybasic(e1->left->eflags) == ty_huge_ptr)) ||
                    (e1->op == op_var && cod_symbol_kind(e1->sym) == kind_far_data);
    if (sz == 1) {
        // If none of the wanted registers has a byte form, any byte register is taken and
        // cod_move_result brings the value to the wanted one at the end.
        retregs &= cod_byte_regs;
        if (!retregs)
            retregs = cod_byte_regs;
    } else if ((retregs & mask_es) && far_dest) {
        // Storing through a far pointer may need ES for the destination's segment, so the value is
        // kept out of it.
        retregs = cod_alloc_regs;
    } else if (ty == ty_double || ty == ty_double_alias || (retregs & bit(reg_x87_top))) {
        retregs = cod_quad_regs;
    }

    uint32_t varmask = 0;
    unsigned varreg;
    bool into_var = false;
    // Here the value is computed directly in the variable's registers, which makes the later store
    // unnecessary. The high byte at offset 1 is excluded.
    if (optimising() && cg_is_reg_variable(e1, &varmask, &varreg) && cod_var_not_in_expr(e1->sym, e2) &&
        !(sz == 1 && e1->offset == 1)) {
        into_var = true;
        retregs = varmask;
        // When one word of a two-word variable is assigned, the offset tells which half's register
        // to use: 0 the low one, otherwise the high one.
        if (sz <= ws && e1->sym->type && ty_bytes(e1->sym->type->ty) == 2 * ws)
            retregs &= e1->offset ? high_word_regs : low_word_regs_nobp;
    }
    // A leaf destination lets the flags come from the value's computation, since the MOV stores
    // after it do not change them. For other destinations the address code comes in between, so
    // the request stays in *wanted for cod_move_result.
    if ((*wanted & mask_flags) && op_is_leaf(e1->op)) {
        *wanted &= ~mask_flags;
        retregs |= mask_flags;
    }

    CodeItem *value = cg_gen_expr_keep(e2, &retregs, 0, 1);
    uint32_t regs = retregs & ~mask_flags;

    CodeItem cs{};
    int32_t postinc;
    // The value is already in its registers by now, so they are passed as registers that the
    // address computation must preserve.
    CodeItem *addr = build_destination(&cs, e1, keep_store | regs, sz, &postinc);
    if (into_var)
        addr = codelist_join(addr, cg_regs_clobbered(varmask));
    if ((regs & mask_es) && (cs.flags & ci_seg_mask) == ci_seg_es)
        cod4_assert(COD4_IE_assign_es);

    CodeItem *stores = nullptr;
    // True if the destination is the given register itself, where a store would copy it onto
    // itself; the store loops then stop.
    auto dest_is = [&](unsigned reg) {
        return (cs.modrm & 0xC0) == 0xC0 && (unsigned)((cs.modrm & 7) | (cs.rex & REX_B ? 8 : 0)) == reg;
    };
    // The offset goes first from a general register; then opcode 8C with reg field 0 stores ES as
    // the segment in the next word.
    if ((ty == ty_far_ptr || ty == ty_huge_ptr) && (regs & mask_es)) {
        stores = store_reg(stores, &cs, lowest(regs & low_word_regs), ws);
        cod_ea_next_word(&cs);
        cs.opcode = 0x8C;
        set_reg_field(&cs, 0);
        cs.flags &= ~ci_opsize;
        stores = emit(stores, &cs);
    } else if (!cod_model16()) {
        // The words are stored from low to high. An 8-byte value in DX:AX in the 32-bit model
        // stores AX at offset 0 and DX at 4; a 6-byte one ends with a 2-byte piece.
        uint32_t first = sz > ws ? low_word_regs : (cod_alloc_regs | mask_bp);
        unsigned reg = lowest(regs & first ? regs & first : regs);
        int left = sz;
        while (left > 0) {
            if (dest_is(reg))
                break;
            int piece = left < ws ? left : ws;
            stores = store_reg(stores, &cs, reg, piece);
            left -= ws;
            if (left <= 0)
                break;
            cod_ea_next_word(&cs);
            uint32_t hi = regs & high_word_regs & ~bit(reg);
            reg = hi ? lowest(hi) : lowest(regs & ~bit(reg));
        }
    } else {
        bool dbl = ty == ty_double || ty == ty_double_alias;
        // The 16-bit model stores from the highest word down. A double starts at offset 6 with AX,
        // followed by BX at 4, CX at 2 and DX at 0; a 4-byte value in DX:AX stores DX at 2, then
        // AX at 0. For a single byte `at` is negative, so one store ends the loop.
        int at = sz - ws;
        if (at > 0)
            advance_ea(&cs, at);
        unsigned reg = dbl ? reg_ax : lowest(sz > ws && (regs & high_word_regs) ? regs & high_word_regs : regs);
        while (true) {
            if (dest_is(reg))
                break;
            stores = store_reg(stores, &cs, reg, sz < ws ? sz : ws);
            if (at <= 0)
                break;
            at -= ws;
            cod_ea_prev_word(&cs);
            if (dbl)
                reg = reg == reg_ax ? reg_bx : reg == reg_bx ? reg_cx : reg_dx;
            else
                reg = lowest(regs & low_word_regs ? regs & low_word_regs : regs);
        }
    }
    // Uses the flag request saved at the start, because *wanted may have lost it since.
    stores = advance_pointer(stores, &cs, postinc, flags_wanted);
    if (is_cse(e1) || into_var) {
        // Old knowledge of these registers is discarded before the new is recorded; in the reverse
        // order the clobber would also erase the note that they now hold e1.
        stores = codelist_join(stores, cg_regs_clobbered_keep_consts(regs));
        cg_note_value_in_regs(e1, regs, !op_is_leaf(e1->op));
    }
    cg_elem_used(e1);
    CodeItem *moved = cod_move_result(e, regs, wanted);
    return codelist_join4(value, addr, stores, moved);
}
