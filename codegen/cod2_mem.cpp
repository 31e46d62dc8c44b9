// The string and block-memory intrinsics on the x86 string instructions:
// string length, compare and copy, memory compare, copy and fill, with
// the segment set-up of the segmented models.
#include "codegen/cod2_util.h"

using namespace cod2;

namespace {

// The shared record of register contents. A set bit in const_valid says that const_value holds
// that register's known constant, so code that changes such a register through a string
// instruction or a multiplication must clear the bit, or later code could rely on a stale value.
RegState &rs = cg_reg_state;
const uint32_t AX = 1u << reg_ax, CX = 1u << reg_cx, BX = 1u << reg_bx, SI = 1u << reg_si,
               DI = 1u << reg_di;

// REX_W widens counts and pointers to 64 bits; in the other models the result is 0 and leaves the
// instruction as it is.
uint8_t wrex() { return cod_model64() ? REX_W : 0; }

CodeItem *op1(CodeItem *list, uint32_t opcode, uint8_t rex = 0)
{
    CodeItem *c = cgen_append_op(nullptr, opcode);
    c->rex |= rex;
    return codelist_join(list, c);
}

// A string instruction after its REP, REPE or REPNE prefix record.
CodeItem *rep(CodeItem *list, uint32_t prefix, uint32_t opcode, uint8_t rex = 0)
{
    return op1(op1(list, prefix), opcode, rex);
}

// The prefix bits are patched into the last item of the list, so the register instruction must be
// the one just appended.
CodeItem *rrx(CodeItem *list, uint32_t opcode, unsigned reg, unsigned rm, uint8_t rex)
{
    list = cod_gen_reg_reg(list, opcode, reg, rm);
    cgen_code_last(list)->rex |= rex;
    return list;
}

// A pointer operand into `reg` (with ES for DI, or `segreg`, when it is
// wider than a word).
CodeItem *pointer_into(ExprNode *e, unsigned reg, uint32_t keep)
{
    uint32_t m = bit(reg);
    if ((int)e_sz(e) > cod_word_size())
        cod2_assert(COD2_IE_not_built);   // far pointers: the segmented models
    // `keep` names the registers already holding earlier operands, which must survive while this
    // one is evaluated.
    return cg_gen_expr_keep(e, &m, keep, 0);
}

// DS for a source pointer of type `pt`; true when DS was changed.
CodeItem *ds_for_source(uint32_t pt, bool *changed, int far16_error)
{
    *changed = false;
    // DS is pushed first, then the source's segment is pushed and popped into DS, which leaves the
    // old DS on the stack. When `changed` comes back true, the caller owes a POP DS (0x1F) after
    // its string instruction. Callers do this after ES is set up, because for a plain pointer ES
    // is copied from DS and must get the old value.
    switch (pt) {
    case ty_ss_ptr:
        *changed = true;
        return codelist_join(op1(nullptr, 0x1E), op1(op1(nullptr, (settings.flags1 & 0x800) ? 0x16 : 0x1E), 0x1F));
    case ty_cs_ptr:
        *changed = true;
        return op1(op1(op1(nullptr, 0x1E), 0x0E), 0x1F);
    case ty_far16_ptr:
        cod2_assert(far16_error);
    case ty_far_ptr: case ty_huge_ptr: case ty_handle_ptr:
        cod2_assert(COD2_IE_not_built);
    default:
        return nullptr;
    }
}

// Turns the flags of CMPSB into -1, 0 or 1. AX must already be 0, for the equal case jumps past
// both SBBs. If the first string is below, carry is set: SBB AX,AX gives -1 and keeps the carry,
// then -1 - (-1) - 1 = -1. If it is above, carry is clear: 0, then 0 - (-1) - 0 = 1.
CodeItem *sign_of_compare(CodeItem *list)
{
    CodeItem *l = cgen_append_fixed_op(nullptr);
    list = cod_gen_jump(list, 0x74, kind_code, l);
    list = codelist_join(list, cg_regs_clobbered(AX));
    list = rrx(list, 0x1B, reg_ax, reg_ax, wrex());
    list = codelist_join(list, op_reg_imm(nullptr, 0x81, 3, reg_ax, -1));
    cgen_code_last(list)->rex |= wrex();
    return codelist_join(list, l);
}

}  // namespace

// SCAS, CMPS, MOVS and STOS address DI through ES, so ES must match the pointer's segment. It is
// set by pushing the segment register and popping ES (0x07). Null means that no code is needed, as
// for a plain pointer in the flat model, and the callers join it like an empty list.
CodeItem *cod_gen_es_for_ptr(uint32_t ptr_type)
{
    bool flat = (settings.target_env & ENV_flat32) != 0;
    uint32_t push;
    switch (tybasic(ptr_type)) {
    case ty_ptr:
        if (flat)
            return nullptr;
        push = 0x1E;
        break;
    case ty_ss_ptr:
        if (flat && !(settings.flags1 & 0x800))
            return nullptr;
        push = 0x16;
        break;
    case ty_cs_ptr:
        push = 0x0E;
        break;
    default:
        return nullptr;
    }
    CodeItem *list = op1(nullptr, push);
    list = op1(list, 0x07);
    return codelist_join(list, cg_regs_clobbered(bit(reg_es)));
}

// REPNE SCASB looks for the zero byte while CX counts down from -1, and the length is recovered
// from CX. For "abc" four bytes are scanned, CX ends at -5, NOT gives 4 and DEC gives 3. For an
// empty string CX ends at -2, then 1, then 0.
CodeItem *cod_gen_strlen(ExprNode *e, uint32_t *wanted)
{
    ExprNode *p = e->left;
    CodeItem *list = pointer_into(p, reg_di, 0);
    list = codelist_join(list, cod_gen_es_for_ptr(p->eflags));
    list = codelist_join(list, cg_regs_clobbered_keep_consts(AX | CX));
    list = cod_load_const_reg(list, reg_ax, 0, LC_byte);
    list = cod_load_const_reg(list, reg_cx, 0xFFFFFFFFu, 0);
    if (cod_model64())
        cgen_code_last(list)->rex |= REX_W;
    list = codelist_join(list, cg_regs_clobbered(CX | DI));
    list = rep(list, 0xF2, 0xAE);
    list = codelist_join(list, op_reg_imm(nullptr, 0xF7, 2, reg_cx, 0));
    // op_reg_imm attaches an immediate operand, but NOT (0xF7 with extension 2) has none, so it is
    // removed again.
    cgen_code_last(list)->kind2 = kind_none;
    cgen_code_last(list)->rex |= wrex();
    // In 64-bit code the byte 0x49 is a REX prefix and no longer DEC CX, hence the longer 0xFF
    // form there.
    CodeItem *dec = cod_model64() ? op_reg_imm(nullptr, 0xFF, 1, reg_cx, 0) : cgen_append_op(nullptr, 0x49);
    dec->kind2 = kind_none;
    dec->rex |= wrex();
    // DEC sets ZF from the final length, so a request for the flags is met here and taken out of
    // `wanted` before the result is moved.
    if (*wanted & mask_flags) {
        dec->flags |= ci_flags_used;
        *wanted &= ~mask_flags;
    }
    list = codelist_join(list, dec);
    return codelist_join(list, cod_move_result(e, CX, wanted));
}

// The length of the second string, terminator included, bounds the comparison. For "ab" the scan
// takes three bytes, CX ends at -4 and NOT gives 3; subtracting that from DI returns it to the
// start for REPE CMPSB. A shorter first string stops the comparison at its own zero byte, so the
// second length is enough.
CodeItem *cod_gen_strcmp(ExprNode *e, uint32_t *wanted)
{
    ExprNode *s1 = e->left, *s2 = e->right;
    CodeItem *list = pointer_into(s1, reg_si, 0);
    list = codelist_join(list, pointer_into(s2, reg_di, SI));
    list = codelist_join(list, cod_gen_es_for_ptr(s2->eflags));
    list = codelist_join(list, cg_regs_clobbered_keep_consts(AX | CX));
    bool ds;
    list = codelist_join(list, ds_for_source(tybasic(s1->eflags), &ds, COD2_IE_strcmp_far16));
    // The whole of AX is cleared, not just the byte that SCASB looks for, because AX is itself the
    // result when the strings are equal.
    list = cod_load_const_reg(list, reg_ax, 0, 0);
    list = cod_load_const_reg(list, reg_cx, 0xFFFFFFFFu, 0);
    list = codelist_join(list, cg_regs_clobbered(CX | SI | DI));
    list = rep(list, 0xF2, 0xAE);
    list = codelist_join(list, op_reg_imm(nullptr, 0xF7, 2, reg_cx, 0));
    cgen_code_last(list)->kind2 = kind_none;
    cgen_code_last(list)->rex |= wrex();
    list = rrx(list, 0x2B, reg_di, reg_cx, wrex());
    list = rep(list, 0xF3, 0xA6);
    if (ds)
        list = op1(list, 0x1F);
    if (*wanted != mask_flags)
        list = sign_of_compare(list);
    *wanted &= ~mask_flags;
    // AX and CX were loaded with known constants and have changed since, so those records are
    // dropped.
    rs.const_valid &= ~(AX | CX);
    return codelist_join(list, cod_move_result(e, AX, wanted));
}

CodeItem *cod_gen_memcmp(ExprNode *e, uint32_t *wanted)
{
    ExprNode *lst = e->left, *count = e->right;
    if (lst->op != op_param)
        cod2_assert(COD2_IE_memcmp_list);
    ExprNode *s1 = lst->left, *s2 = lst->right;
    CodeItem *list = pointer_into(s1, reg_si, 0);
    list = codelist_join(list, pointer_into(s2, reg_di, SI));
    // The parameter node is taken apart here and never generated itself, so it has to be marked as
    // used by hand.
    cg_elem_used(lst);
    uint32_t cm = CX;
    list = codelist_join(list, cg_gen_expr_keep(count, &cm, SI | DI, 0));
    list = codelist_join(list, cod_gen_es_for_ptr(s2->eflags));
    bool ds;
    list = codelist_join(list, ds_for_source(tybasic(s1->eflags), &ds, COD2_IE_memcmp_far16));
    list = codelist_join(list, cg_regs_clobbered(AX));
    // This XOR does two jobs: it gives the result for equal blocks, and it sets ZF. With a count
    // of zero REPE CMPSB compares nothing and leaves the flags alone, so the blocks then count as
    // equal. That is why the flags of the XOR are marked as needed.
    list = cod_gen_reg_reg(list, 0x33, reg_ax, reg_ax);
    cgen_code_last(list)->flags |= ci_flags_used;
    list = codelist_join(list, cg_regs_clobbered(CX | SI | DI));
    list = rep(list, 0xF3, 0xA6);
    if (ds)
        list = op1(list, 0x1F);
    if (*wanted != mask_flags) {
        CodeItem *l = cgen_append_fixed_op(nullptr);
        list = cod_gen_jump(list, 0x74, kind_code, l);
        list = codelist_join(list, cg_regs_clobbered(AX));
        list = cod_gen_reg_reg(list, 0x1B, reg_ax, reg_ax);
        list = codelist_join(list, op_reg_imm(nullptr, 0x81, 3, reg_ax, -1));
        list = codelist_join(list, l);
    }
    *wanted &= ~mask_flags;
    rs.const_valid &= ~(AX | CX);
    return codelist_join(list, cod_move_result(e, AX, wanted));
}

// The source is measured first with DI, then its start moves to SI and the destination takes over
// DI. CX holds the length with the terminator, so REP MOVSB copies the zero byte too. CX and SI
// must be kept while the destination is evaluated.
CodeItem *cod_gen_strcpy(ExprNode *e, uint32_t *wanted)
{
    ExprNode *dst = e->left, *src = e->right;
    cgcod.frame_needs_bp = 1;
    int ws = cod_word_size();
    CodeItem *list = pointer_into(src, reg_di, 0);
    list = codelist_join(list, cod_gen_es_for_ptr(src->eflags));
    list = codelist_join(list, cg_regs_clobbered_keep_consts(AX | CX));
    list = cod_load_const_reg(list, reg_ax, 0, LC_byte);
    list = cod_load_const_reg(list, reg_cx, 0xFFFFFFFFu, 0);
    if (cod_model64())
        cgen_code_last(list)->rex |= REX_W;
    list = codelist_join(list, cg_regs_clobbered(AX | CX | SI | DI));
    list = rep(list, 0xF2, 0xAE);
    list = codelist_join(list, op_reg_imm(nullptr, 0xF7, 2, reg_cx, 0));
    cgen_code_last(list)->kind2 = kind_none;
    cgen_code_last(list)->rex |= wrex();
    list = rrx(list, 0x2B, reg_di, reg_cx, wrex());
    list = cod_gen_reg_move(list, reg_si, reg_di);
    uint32_t st = tybasic(src->eflags);
    bool pushed = false;
    // The old DS and the source segment are both pushed now but popped later, since evaluating the
    // destination may still read through the present DS. The two words stay on the stack
    // meanwhile, and the recorded depth is raised by 2 * ws until the last pop.
    if (st == ty_ss_ptr || st == ty_cs_ptr) {
        list = op1(list, 0x1E);
        list = op1(list, st == ty_cs_ptr ? 0x0E : ((settings.flags1 & 0x800) ? 0x16 : 0x1E));
        list = cgen_append_special_value(list, 2 * ws);
        pushed = true;
    } else if (st == ty_far16_ptr) {
        cod2_assert(COD2_IE_strcpy_far16);
    } else if (st == ty_far_ptr || st == ty_huge_ptr || st == ty_handle_ptr) {
        cod2_assert(COD2_IE_not_built);
    }
    list = codelist_join(list, pointer_into(dst, reg_di, CX | SI));
    list = codelist_join(list, cg_regs_clobbered(AX | CX | SI | DI));
    // When both pointers are plain, ES still has the value set for scanning the source and need
    // not be loaded again.
    if (!(tybasic(dst->eflags) == ty_ptr && st == ty_ptr))
        list = codelist_join(list, cod_gen_es_for_ptr(dst->eflags));
    // The first pop puts the source segment in DS just before the copy; the second, after the
    // copy, restores the old DS.
    if (pushed)
        list = op1(list, 0x1F);
    // The function's value is the destination's start, which must be saved before MOVSB advances
    // DI.
    if (*wanted)
        list = cod_gen_reg_move(list, reg_ax, reg_di);
    list = rep(list, 0xF3, 0xA4);
    if (pushed) {
        list = op1(list, 0x1F);
        list = cgen_append_special_value(list, -2 * ws);
    }
    rs.const_valid &= ~(AX | CX);
    *wanted &= ~mask_flags;
    return codelist_join(list, cod_move_result(e, AX, wanted));
}

CodeItem *cod_gen_memcpy(ExprNode *e, uint32_t *wanted)
{
    ExprNode *dst = e->left, *lst = e->right;
    if (lst->op != op_param)
        cod2_assert(COD2_IE_memcpy_list);
    ExprNode *src = lst->left, *count = lst->right;
    // Source, count and destination are evaluated in that order, and the keep masks grow with it:
    // SI while the count is computed, then SI and CX while the destination is.
    CodeItem *list = pointer_into(src, reg_si, 0);
    uint32_t cm = CX;
    list = codelist_join(list, cg_gen_expr_keep(count, &cm, SI, 0));
    cg_elem_used(lst);
    list = codelist_join(list, pointer_into(dst, reg_di, SI | CX));
    list = codelist_join(list, cod_gen_es_for_ptr(dst->eflags));
    bool ds;
    list = codelist_join(list, ds_for_source(tybasic(src->eflags), &ds, COD2_IE_memcpy_far16));
    if (*wanted) {
        list = codelist_join(list, cg_regs_clobbered(AX));
        list = cod_gen_reg_move(list, reg_ax, reg_di);
    }
    list = codelist_join(list, cg_regs_clobbered(CX | SI | DI));
    if (cod_word_size() != 4 && fast()) {
        list = codelist_join(list, cgen_append_op_ea(nullptr, 0xD1, rm_reg(5, reg_cx)));
        cgen_code_last(list)->rex |= wrex();
        list = rep(list, 0xF3, 0xA5);
        list = cod_gen_reg_reg(list, 0x11, reg_cx, reg_cx);
    }
    list = rep(list, 0xF3, 0xA4);
    if (ds)
        list = op1(list, 0x1F);
    rs.const_valid &= ~CX;
    *wanted &= ~mask_flags;
    return codelist_join(list, cod_move_result(e, AX, wanted));
}

CodeItem *cod_gen_memset(ExprNode *e, uint32_t *wanted)
{
    ExprNode *dst = e->left, *lst = e->right;
    if (lst->op != op_param)
        cod2_assert(COD2_IE_memset_list);
    ExprNode *count = lst->left, *value = lst->right;
    int ws = cod_word_size();
    bool kv = value->op == op_const, kc = count->op == op_const;
    // The low byte of the value is repeated four times: 0x1AB is cut to 0xAB and becomes
    // 0xABABABAB, ready for stores of several bytes.
    uint32_t pattern = kv ? ((uint32_t)const_val(value) & 0xFF) * 0x01010101u : 0;
    int64_t n = kc ? const_val(count) : 0;
    uint8_t rex = wrex();
    if (!cod_model16() && kc && kv && n >= 0 && n <= (ws == 8 ? 48 : 28)) {
        // Unrolled stores through a register that holds the destination.
        uint32_t dm = *wanted & cod_alloc_regs;
        if (!dm)
            dm = cod_alloc_regs;
        CodeItem *list = cg_gen_expr(dst, &dm, 0);
        dm &= ~mask_flags;
        unsigned r = cg_lowest_reg(dm);
        CodeItem st{};
        // Mode 10 always carries a 32-bit displacement, so BP and R13 work as a base too. A low
        // field of 4 would mean that a SIB byte follows, so for SP and R12 one is supplied with
        // that base and no index.
        st.modrm = (uint8_t)(0x80 | (r & 7));
        if ((r & 7) == 4) {
            st.modrm = 0x84;
            st.sib = 0x24;
        }
        if (r & 8)
            st.rex |= REX_B;
        st.kind1 = kind_const;
        auto store = [&](uint32_t opcode, unsigned reg, int32_t off, uint32_t flags, uint8_t xrex, bool imm, int64_t v) {
            CodeItem t = st;
            t.opcode = opcode;
            t.modrm = (uint8_t)((t.modrm & 0xC7) | (reg & 7) << 3);
            if (reg & 8)
                t.rex |= REX_R;
            t.rex |= xrex;
            t.flags |= flags;
            t.opnd1.value = off;
            if (imm) {
                t.kind2 = kind_const;
                t.opnd2.value = v;
            }
            list = cgen_append_copy(list, &t);
        };
        cg_elem_used(count);
        cg_elem_used(value);
        cg_elem_used(lst);
        // One, two or four bytes fit a single store of an immediate and need no second register. A
        // count of zero stores nothing, yet the destination's value is still produced.
        if (n == 1 || n == 2 || n == 4) {
            if (n == 1)
                store(0xC6, 0, 0, 0, 0, true, pattern & 0xFF);
            else if (n == 2)
                store(0xC7, 0, 0, ci_opsize, 0, true, pattern & 0xFFFF);
            else
                store(0xC7, 0, 0, 0, 0, true, pattern);
        } else if (n) {
            unsigned v;
            // The fill register must have a byte form, because an odd count ends in a byte store,
            // and it must differ from the destination register, which is also the result.
            uint32_t vm = cod_byte_regs & ~dm;
            list = cgen_append_reg_value(list, vm, pattern, &v, cod_model64() ? (uint32_t)LC_quad : 0u);
            int32_t off = 0;
            // Whole words come first, then the rest by its bits. With four-byte words and n = 7,
            // the stores go to offset 0 (four bytes), 4 (two bytes) and 6 (one byte).
            for (; off + ws <= n; off += ws)
                store(0x89, v, off, 0, rex, false, 0);
            int64_t rest = n - off;
            if (rest & 4) {
                store(0x89, v, off, 0, 0, false, 0);
                off += 4;
            }
            if (rest & 2) {
                store(0x89, v, off, ci_opsize, 0, false, 0);
                off += 2;
            }
            if (rest & 1) {
                // Without a REX prefix, byte registers 4 to 7 mean AH, CH, DH and BH; with one
                // they are the low bytes of SP, BP, SI and DI.
                store(0x88, v, off, 0, (cod_model64() && v >= 4) ? REX_plain : 0, false, 0);
                off += 1;
            }
        }
        return codelist_join(list, cod_move_result(e, dm, wanted));
    }
    CodeItem *list = nullptr;
    uint32_t stos = 0xAA;
    int64_t rest = 0;
    if (!cod_model16() && kc && kv) {
        stos = 0xAB;
        list = cg_regs_clobbered(CX);
        list = cod_load_const_reg(list, reg_cx, (uint32_t)(n / 4), 0);
        if (cod_model64())
            cgen_code_last(list)->rex |= REX_W;
        rest = n & 3;
        cg_elem_used(count);
    } else {
        uint32_t cm = CX;
        list = cg_gen_expr(count, &cm, 0);
    }
    if (!cod_model16() && kv) {
        list = codelist_join(list, cg_regs_clobbered(AX));
        list = cod_load_const_reg(list, reg_ax, pattern, 0);
        cg_elem_used(value);
    } else {
        uint32_t am = AX;
        list = codelist_join(list, cg_gen_expr_keep(value, &am, CX, 0));
    }
    cg_elem_used(lst);
    list = codelist_join(list, pointer_into(dst, reg_di, CX | AX));
    list = codelist_join(list, cod_gen_es_for_ptr(dst->eflags));
    if (*wanted) {
        // The start is saved in BX and not in AX as for the copies, because AX holds the fill
        // value.
        list = codelist_join(list, cg_regs_clobbered(BX));
        list = cod_gen_reg_move(list, reg_bx, reg_di);
    }
    list = codelist_join(list, cg_regs_clobbered(CX | DI));
    // MOV AH,AL doubles the byte to fill by words. SHR CX,1 leaves an odd byte in the carry, which
    // REP STOSW does not touch; CX is then 0, so ADC CX,CX yields that carry as the count for the
    // closing STOSB. Seven bytes make three words and one byte.
    if (cod_model16() && fast()) {
        list = codelist_join(list, cg_regs_clobbered(AX));
        list = cod_gen_reg_reg(list, 0x8A, 4, 0);
        list = codelist_join(list, cgen_append_op_ea(nullptr, 0xD1, rm_reg(5, reg_cx)));
        list = rep(list, 0xF3, 0xAB);
        list = cod_gen_reg_reg(list, 0x11, reg_cx, reg_cx);
        stos = 0xAA;
    }
    list = rep(list, 0xF3, stos, stos == 0xAB ? rex : 0);
    // Stores the leftover bytes relative to DI, which STOS has left just past the filled part. In
    // the 32-bit model 103 bytes make 25 dwords and a rest of 3: two bytes at DI and one at DI +
    // 2.
    auto tail = [&](uint32_t opcode, unsigned reg, int32_t off, uint32_t flags) {
        CodeItem t{};
        t.opcode = opcode;
        t.modrm = (uint8_t)(0x80 | (reg & 7) << 3 | reg_di);
        t.kind1 = kind_const;
        t.opnd1.value = off;
        t.flags = flags;
        list = cgen_append_copy(list, &t);
    };
    if (rest & 4)
        tail(0x89, reg_ax, 0, 0);
    if (rest & 2)
        tail(0x89, reg_ax, (int32_t)(rest & 4), ci_opsize);
    if (rest & 1)
        tail(0x88, reg_ax, (int32_t)(rest & 6), 0);
    // A finished REP leaves CX at 0, so this is recorded as a known constant for later code to
    // use.
    rs.const_value[reg_cx] = 0;
    rs.const_valid |= CX;
    rs.const_valid &= ~DI;
    *wanted &= ~mask_flags;
    // BX was loaded only when something was wanted, so without a wanted value there is no result
    // to move.
    if (!*wanted)
        return list;
    return codelist_join(list, cod_move_result(e, BX, wanted));
}
