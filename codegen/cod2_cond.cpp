// The conditional operator, the comma operator, and logical and and or:
// control flow inside an expression, with the register state and the
// pushed-byte count made the same on every path that meets.
#include <cstring>
#include <utility>

#include "codegen/cg87.h"
#include "codegen/cod2_util.h"
#include "codegen/cod3_exit.h"
#include "codegen/cod4.h"

using namespace cod2;

namespace {

// Alias of the global register model, so assigning to rs rewinds or replaces the state that the
// shared cg_ and cod_ helpers work from.
RegState &rs = cg_reg_state;

// Copies node by node in order and leaves the source list as it was; a null list gives null. It
// exists because a node has a single next link, so the same instructions can't be placed on two
// paths without a second set of nodes.
CodeItem *copy_list(const CodeItem *list)
{
    CodeItem *out = nullptr;
    for (const CodeItem *c = list; c; c = c->next)
        out = cgen_append_copy(out, c);
    return out;
}

// Callers that test for one particular jump mask the result with 0xFF, because the opcode sits in
// the low byte.
uint32_t jump_word(ExprNode *e)
{
    return cod_cond_jump_opcode(e);
}

bool wordsize_int(ExprNode *e)
{
    return (int)e_sz(e) <= cod_word_size() && !ty_is_float(e->eflags);
}

}  // namespace

// The left side is generated with no result wanted, so only its side effects remain. The right
// side runs afterwards and its registers become the result through wanted.
CodeItem *cod_gen_comma(ExprNode *e, uint32_t *wanted)
{
    uint32_t none = 0;
    CodeItem *l = cg_gen_expr(e->left, &none, 0);
    return codelist_join(l, cg_gen_expr(e->right, wanted, 0));
}

// Picks the first of four code shapes that fits: reuse the tested value, compute from a carry
// mask, preload a constant, or branch around two full arms. Comma operands in front of the
// condition are stripped first, since the shape tests look at the bare condition, and their code
// leads the list in each shape. Wherever one arm can be skipped, the register state is saved at
// the jump and merged back at the join.
CodeItem *cod_gen_conditional(ExprNode *e, uint32_t *wanted)
{
    ExprNode *c = e->left, *colon = e->right;
    CodeItem *prefix = cg_gen_comma_prefix(&c);
    ExprNode *a = colon->left, *b = colon->right;
    cgcod.stack_clean++;
    bool flags = (*wanted & mask_flags) != 0;
    CodeItem *list;

    if (!op_is_relational(c->op) && a == c && wordsize_int(c)) {
        // c ? c : b: c is evaluated once and its value kept when true.
        CodeItem *l = cgen_append_fixed_op(nullptr);
        // One evaluation of c has to supply both the flags for the jump and the value to keep, so
        // a general register is added when the caller named none.
        uint32_t m = *wanted | mask_flags;
        if (!(m & (cod_alloc_regs | mask_bp)))
            m |= cod_alloc_regs;
        CodeItem *ccode = cg_gen_expr(c, &m, 0);
        uint32_t regs = m & ~mask_flags;
        // The saves go in ahead of the jump so that they run on both paths.
        CodeItem *saves = cg_save_live_cses(0);
        uint32_t jc = jump_word(c);
        ccode = codelist_join(ccode, saves);
        ccode = cod_gen_jump(ccode, jc, kind_code, l);
        cg_elem_used(a);
        RegState saved = rs;
        int32_t pushed = cgcod.pushed_bytes;
        unsigned r = cg_lowest_reg(regs);
        // Code for b is reached only when c was zero, so r is recorded as holding 0 and b may make
        // use of that. The snapshot is taken before this, because on the jumping path r is
        // nonzero.
        if (bit(r) & (cod_alloc_regs | mask_bp)) {
            rs.const_value[r] = 0;
            rs.const_valid |= bit(r);
        }
        // b is asked for in the very registers that hold c, so both paths deliver the result in
        // one place.
        uint32_t bm = regs | (flags ? (uint32_t)mask_flags : 0u);
        CodeItem *bcode = cg_gen_expr(b, &bm, 0);
        cg_merge_reg_state(&saved);
        if (cgcod.pushed_bytes != pushed)
            cod2_assert(COD2_IE_cond_repeat_push);
        cg_elem_used(colon);
        *wanted = bm;
        list = codelist_join4(prefix, ccode, bcode, l);
    } else if (op_is_relational(c->op) && wordsize_int(c) && (int)e_sz(e) <= cod_word_size() && !c->count &&
               ((jump_word(c) & 0xFF) == 0x72 || (jump_word(c) & 0xFF) == 0x73) && a->op == op_const &&
               b->op == op_const) {
        // c ? E : F without a jump: the comparison leaves 0 or -1.
        uint32_t m = *wanted & (cod_alloc_regs | mask_bp);
        if (!m)
            m = cod_alloc_regs;
        // 0x72 is jb and 0x73 is jae. The register becomes -1 when the carry is set, which for jae
        // means the condition is false, so the two constants trade places below.
        bool ae = (jump_word(c) & 0xFF) == 0x73;
        cod_compare_in_cond = 1;
        CodeItem *ccode = cg_gen_expr(c, &m, 0);
        m &= ~mask_flags;
        unsigned r = cg_lowest_reg(m & (cod_alloc_regs | mask_bp));
        unsigned size = e_sz(e);
        // Sign-extends from the operand width, so that a byte constant stored as 255 is recognised
        // as -1 by the tests below.
        auto cut = [size](int64_t v) -> int64_t {
            if (size == 1)
                return (int8_t)v;
            if (size == 2)
                return (int16_t)v;
            return (int32_t)v;
        };
        int64_t ev = cut(const_val(a)), fv = cut(const_val(b));
        if (ae)
            std::swap(ev, fv);
        bool byte = size == 1;
        CodeItem *ops;
        // With the values 0 and -1 the mask only needs inverting: NOT turns -1 into 0 and 0 into
        // -1. NOT takes no immediate, hence the cleared kind2.
        if (ev == 0 && fv == -1) {
            ops = op_reg_imm(nullptr, byte ? 0xF6 : 0xF7, 2, r, 0);
            ops->kind2 = kind_none;
        } else {
            // Computes (mask AND (ev - fv)) + fv. For x < y ? 5 : 3 the mask is ANDed with 2 and 3
            // is added, giving 5 or 3. Byte wraparound is harmless: 127 and -128 differ by 255,
            // cut to -1, and -1 + -128 is 127 in the low byte.
            ops = op_reg_imm(nullptr, byte ? 0x80 : 0x81, 4, r, cut(ev - fv));
            // The one-byte INC and DEC forms exist only outside 64-bit mode, where 0x40 to 0x4F
            // are REX prefixes instead.
            if (fv == 1 && !cod_model64())
                ops = cgen_append_op(ops, 0x40 + r);
            else if (fv == -1 && !cod_model64())
                ops = cgen_append_op(ops, 0x48 + r);
            else
                ops = codelist_join(ops, op_reg_imm(nullptr, byte ? 0x80 : 0x81, 0, r, fv));
        }
        // In 64-bit code the byte registers numbered 4 to 7 need a REX prefix to mean SPL to DIL
        // rather than AH to BH, so each instruction in the list is passed through.
        if (byte)
            for (CodeItem *x = ops; x; x = x->next)
                byte_rex(x, r);
        cg_elem_used(a);
        cg_elem_used(b);
        cg_elem_used(colon);
        list = codelist_join3(prefix, ccode, ops);
        list = codelist_join(list, cod_move_result(e, bit(r), wanted));
    } else if (!op_is_relational(c->op) && c->op != op_not && c->op != op_bool && c->op != op_cond &&
               c->op != op_oror && c->op != op_andand && a->op == op_const && wordsize_int(c) &&
               (*wanted & (cod_alloc_regs | mask_bp)) && wordsize_int(a)) {
        // c ? k : b: k is loaded before the jump without touching the flags.
        CodeItem *l = cgen_append_fixed_op(nullptr);
        uint32_t fm = mask_flags;
        CodeItem *ccode = cg_gen_expr(c, &fm, 0);
        // Registers that hold register variables are avoided when another wanted one is available,
        // since k is written before it is known whether b will run.
        uint32_t cand = *wanted & (cod_alloc_regs | mask_bp);
        if (cand & ~rs.regvar_regs)
            cand &= ~rs.regvar_regs;
        unsigned r;
        uint32_t v = (uint32_t)const_val(a);
        // The load sits between the test of c and its jump, so it must keep the flags; the usual
        // XOR of a register with itself to make zero would destroy them.
        CodeItem *load = cgen_append_reg_value(nullptr, cand, v, &r, LC_keep_flags);
        if (cod_model64() && e_sz(a) == 8 && load)
            cgen_code_last(load)->rex |= REX_W;
        CodeItem *saves = cg_save_live_cses(0);
        ccode = codelist_join3(ccode, load, saves);
        ccode = cod_gen_jump(ccode, jump_word(c), kind_code, l);
        cg_elem_used(a);
        RegState saved = rs;
        int32_t pushed = cgcod.pushed_bytes;
        uint32_t bm = bit(r);
        CodeItem *bcode = cg_gen_expr(b, &bm, 0);
        cg_merge_reg_state(&saved);
        // At the join r holds k on one path and b on the other, so no constant may stay recorded
        // for it.
        rs.const_valid &= ~bit(r);
        if (cgcod.pushed_bytes != pushed)
            cod2_assert(COD2_IE_cond_const_push);
        cg_elem_used(colon);
        list = codelist_join4(prefix, ccode, bcode, l);
        list = codelist_join(list, cod_move_result(e, bit(r), wanted));
    } else {
        // l1 starts the false arm b and l2 is the end. The condition jumps to l1 when false,
        // otherwise a runs and jumps over b.
        CodeItem *l1 = cgen_append_fixed_op(nullptr), *l2 = cgen_append_fixed_op(nullptr);
        CodeItem *jump = cod_gen_cond_jump(c, 0, kind_code, l1);
        RegState s0 = rs;
        int32_t pushed0 = cgcod.pushed_bytes;
        // Each branch starts from the x87 model before the jump; the end
        // takes the model after a.
        X87Slot x87_0[8];
        memcpy(x87_0, cg87.stack, sizeof x87_0);
        int32_t depth0 = cg87.depth;
        uint32_t am;
        CodeItem *acode;
        // Whatever follows the join sees one set of flags for both arms. An arm whose own jump is
        // not jne (0x75) would leave flags with another meaning, so it is computed as a value and
        // then moved into what the caller wants.
        if (flags && (jump_word(a) & 0xFF) != 0x75) {
            am = *wanted & ~mask_flags;
            if (!am)
                am = cod_alloc_regs;
            acode = cg_gen_expr(a, &am, 0);
            acode = codelist_join(acode, cod_move_result(a, am & ~mask_flags, wanted));
            am = *wanted;
        } else {
            am = *wanted;
            acode = cg_gen_expr(a, &am, 0);
        }
        if ((settings.flags4 & 0x400) && colon->op == op_colon2) {
            acode = codelist_join3(cgen_append_op(nullptr, ps_call_begin), acode, cgen_append_op(nullptr, ps_call_end));
        }
        RegState s1 = rs;
        int32_t pushed1 = cgcod.pushed_bytes;
        X87Slot x87_1[8];
        memcpy(x87_1, cg87.stack, sizeof x87_1);
        int32_t depth1 = cg87.depth;
        // b runs straight after the condition, never after a, so registers, pushed bytes and x87
        // stack are rewound to the jump before b is generated.
        rs = s0;
        cgcod.pushed_bytes = pushed0;
        memcpy(cg87.stack, x87_0, sizeof x87_0);
        cg87.depth = depth0;
        // The registers a ended up in are imposed on b. That is why a has to be generated first.
        uint32_t bw = (am & ~mask_flags) | (flags ? (uint32_t)mask_flags : 0u);
        CodeItem *bcode;
        if (flags && (jump_word(b) & 0xFF) != 0x75 && (bw & ~mask_flags)) {
            uint32_t bm = bw & ~mask_flags;
            bcode = cg_gen_expr(b, &bm, 0);
            bcode = codelist_join(bcode, cod_move_result(b, bm & ~mask_flags, &bw));
        } else {
            bcode = cg_gen_expr(b, &bw, 0);
        }
        *wanted = (bw & ~mask_flags) | (flags ? (uint32_t)mask_flags : 0u);
        cg_merge_reg_state(&s0);
        cg_merge_reg_state(&s1);
        // The arms must leave equal x87 depth and pushed bytes, as the code after the join can
        // assume only one layout.
        if (cg87.depth != depth1)
            cod2_assert(COD2_IE_cond_x87);
        if (cgcod.pushed_bytes != pushed1)
            cod2_assert(COD2_IE_cond_push);
        memcpy(cg87.stack, x87_1, sizeof x87_1);
        // The copied slots describe arm a; with the result on the x87 top, that slot is set to
        // stand for the whole expression.
        if (*wanted & bit(reg_x87_top))
            x87_model_set(e, 0, 0);
        cg_elem_used(colon);
        list = codelist_join3(prefix, jump, acode);
        list = cod_gen_jump(list, 0xE9, kind_code, l2);
        list = codelist_join4(list, l1, bcode, l2);
    }
    cgcod.stack_clean--;
    return list;
}

// l1 is the label for a true outcome and l2 for a false one. With || a true left side jumps to l1,
// with && a false one jumps to l2, and otherwise the right side decides. The state saved after
// that first jump describes the path on which the right side never runs.
CodeItem *cod_gen_logical_and_or(ExprNode *e, uint32_t *wanted)
{
    ExprNode *e1 = e->left, *e2 = e->right;
    bool is_or = e->op == op_oror;
    cgcod.stack_clean++;
    CodeItem *l1 = cgen_append_fixed_op(nullptr), *l2 = cgen_append_fixed_op(nullptr);
    CodeItem *jump1 = is_or ? cod_gen_cond_jump(e1, 1, kind_code, l1) : cod_gen_cond_jump(e1, 0, kind_code, l2);
    RegState saved = rs;
    int32_t pushed = cgcod.pushed_bytes;
    CodeItem *list;
    bool flags = (*wanted & mask_flags) != 0;
    // Only side effects are wanted, so both labels land together at the end and no value is built.
    if (*wanted == 0) {
        uint32_t none = 0;
        CodeItem *c2 = cg_gen_expr(e2, &none, 0);
        // Here the state e2 left behind is dropped instead of merged and the state at the jump
        // stands, but the registers e2 used still count as used.
        if (expr_calls_flagged(e2)) {
            uint32_t used = rs.used_regs;
            rs = saved;
            rs.used_regs |= used;
        } else {
            cg_merge_reg_state(&saved);
        }
        if (cgcod.pushed_bytes != pushed)
            cod2_assert(COD2_IE_andor_effects_push);
        list = codelist_join4(jump1, c2, l1, l2);
    } else if (e2->op == op_call && tybasic(e2->eflags) == ty_bool && e_sz(e2) == e_sz(e) && !flags) {
        // The call's boolean result is the value on its path.
        uint32_t m = *wanted;
        CodeItem *c2 = cg_gen_expr(e2, &m, 0);
        cg_merge_reg_state(&saved);
        if (cgcod.pushed_bytes != pushed)
            cod2_assert(COD2_IE_andor_call_push);
        if (e_sz(e) > 4)
            cod2_assert(COD2_IE_andor_call_wide);
        uint32_t rm = m & cod_alloc_regs;
        if (!rm)
            rm = cod_alloc_regs;
        unsigned r;
        CodeItem *alloc = cg_alloc_regs(&rm, &r, e->eflags);
        CodeItem *k = cod_load_const_reg(nullptr, r, is_or ? 1 : 0, 0);
        rs.const_valid &= ~bit(r);
        // The constant is attached behind l1 and is the short-circuit value: 1 for ||, 0 for &&.
        // In the && layout l2 is placed just before l1, so its jump falls into the same load.
        l1 = codelist_join(l1, k);
        CodeItem *l3 = cgen_append_fixed_op(nullptr);
        if (is_or) {
            list = codelist_join4(jump1, c2, alloc, l2);
            list = cod_gen_jump(list, 0xE9, kind_code, l3);
            list = codelist_join3(list, l1, l3);
        } else {
            list = codelist_join3(jump1, c2, alloc);
            list = cod_gen_jump(list, 0xE9, kind_code, l3);
            list = codelist_join4(list, l2, l1, l3);
        }
        *wanted = bit(r);
    } else {
        // A true e2 joins the l1 path and a false one falls through to l2, so the code at l2 loads
        // 0 and the code at l1 loads 1 for both operators.
        CodeItem *jump2 = cod_gen_cond_jump(e2, 1, kind_code, l1);
        cg_merge_reg_state(&saved);
        if (cgcod.pushed_bytes != pushed)
            cod2_assert(COD2_IE_andor_push);
        if (e_sz(e) > 4)
            cod2_assert(COD2_IE_andor_wide);
        uint32_t rm = *wanted & (cod_alloc_regs | mask_bp);
        if (!rm)
            rm = cod_alloc_regs;
        unsigned r;
        CodeItem *alloc = cg_alloc_regs(&rm, &r, ty_int);
        // Only one of the two loads runs, so the code that frees the register has to appear in
        // front of each.
        CodeItem *alloc2 = copy_list(alloc);
        uint32_t lc = flags ? (uint32_t)LC_set_flags : 0u;
        CodeItem *zero = cod_load_const_reg(nullptr, r, 0, lc);
        // The two loads lie on separate paths. Forgetting the 0 keeps the load of 1 from building
        // on it, and forgetting the 1 afterwards leaves no constant claimed at the join.
        rs.const_valid &= ~bit(r);
        CodeItem *one = cod_load_const_reg(nullptr, r, 1, lc);
        rs.const_valid &= ~bit(r);
        CodeItem *l3 = cgen_append_fixed_op(nullptr);
        list = codelist_join4(jump1, jump2, l2, codelist_join(alloc, zero));
        list = cod_gen_jump(list, 0xE9, kind_code, l3);
        list = codelist_join4(list, l1, codelist_join(alloc2, one), l3);
        *wanted = bit(r) | (flags ? (uint32_t)mask_flags : 0u);
    }
    cgcod.stack_clean--;
    return list;
}
