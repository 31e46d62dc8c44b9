// Result moves, flag tests, conditional jumps, saving registers by PUSH and
// POP, and the removal of pushed arguments.
#include "codegen/cg87.h"
#include "codegen/cgcod.h"
#include "codegen/cgxmm.h"
#include "codegen/cod1.h"
#include "codegen/cgcod_frame.h"
#include "codegen/cod3.h"
#include "codegen/cod4.h"
#include "codegen/cod3_exit.h"
#include "codegen/cod4.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "repr/el.h"
#include "include/settings.h"
#include "include/type.h"

namespace {

unsigned type_size(uint32_t ty) { return (unsigned)ty_size_table[tybasic(ty)]; }
bool is_float(uint32_t ty)
{
    unsigned c = tybasic(ty);
    return c >= 17 && c <= 26;
}

}  // namespace


constexpr uint32_t high_word_set = 0x1000006;   // CX DX ES

namespace {

// MOV between general registers and the scratch area for a value of
// `size` bytes: one MOV for a value of a word (REX.W for eight bytes in the
// 64-bit model); for two words the low register at +0 and the high one at
// the next word (+4, or +8 for 16 bytes in the 64-bit model, the only one
// with a register pair that wide).
CodeItem *scratch_words(CodeItem *list, uint32_t opcode, uint32_t regs, unsigned size)
{
    if (size == 16 && !cod_model64())
        cod1_assert(COD1_xmm);
    if (size <= 4 || (cod_model64() && size == 8)) {
        list = x87_gen_temp_operand(list, opcode, cg_lowest_reg(regs), 0);
        if (size == 8)
            cgen_code_orrex(cgen_code_last(list), REX_W);
        return list;
    }
    uint32_t high = cod_pair_high(regs);
    int32_t word = size == 16 ? 8 : 4;
    list = x87_gen_temp_operand(list, opcode, cg_lowest_reg(regs & ~high), 0);
    if (size == 16)
        cgen_code_orrex(cgen_code_last(list), REX_W);
    list = x87_gen_temp_operand(list, opcode, cg_lowest_reg(high), word);
    if (size == 16)
        cgen_code_orrex(cgen_code_last(list), REX_W);
    return list;
}

// A move into or out of XMM registers: the value is stored into the
// scratch area from where it is and loaded from there where it goes, by
// the SSE moves of its type or by MOV.
CodeItem *move_through_scratch(CodeItem *list, uint32_t ty, uint32_t from, uint32_t to)
{
    unsigned code = tybasic(ty), size = type_size(ty);
    if (from & mask_xmm)
        list = x87_gen_temp_operand(list, xmm_store_opcode(code), cg_lowest_reg(from & mask_xmm) - 16, 0);
    else
        list = scratch_words(list, 0x89, from, size);
    if (to & mask_xmm)
        list = x87_gen_temp_operand(list, xmm_load_opcode(code), cg_lowest_reg(to & mask_xmm) - 16, 0);
    else
        list = scratch_words(list, 0x8B, to, size);
    return list;
}

// A complex float or double held in two XMM registers (the real part in the
// lower) or in general registers (laid out as in memory: the real part in
// the low word or register), moved to the other class or to two other XMM
// registers, through the scratch area: both parts are stored before either
// is loaded, so that new registers may overlap the old ones. The new
// registers come from `wanted`, a second XMM register from the others when
// it has one alone; *to receives them.
CodeItem *move_complex(CodeItem *list, unsigned code, uint32_t from, uint32_t wanted, uint32_t *to)
{
    unsigned part = code == ty_cfloat ? ty_float : ty_double, psize = type_size(part);
    auto two = [](uint32_t xmm) { return (xmm & (xmm - 1)) != 0; };
    if (from & mask_xmm) {
        if (!two(from & mask_xmm))
            cod1_assert(COD1_xmm);
        unsigned re = cg_lowest_reg(from & mask_xmm);
        unsigned im = cg_lowest_reg(from & mask_xmm & ~(1u << re));
        list = x87_gen_temp_operand(list, xmm_store_opcode(part), re - 16, 0);
        list = x87_gen_temp_operand(list, xmm_store_opcode(part), im - 16, (int32_t)psize);
    } else {
        list = scratch_words(list, 0x89, from, 2 * psize);
    }
    if (wanted & mask_xmm) {
        uint32_t m1 = wanted & mask_xmm;
        unsigned r1, r2;
        list = codelist_join(list, cg_alloc_regs(&m1, &r1, part));
        uint32_t m2 = wanted & mask_xmm & ~(1u << r1);
        if (!m2)
            m2 = mask_xmm & ~(1u << r1);
        list = codelist_join(list, cg_alloc_regs(&m2, &r2, part));
        unsigned lo = r1 < r2 ? r1 : r2, hi = r1 < r2 ? r2 : r1;
        list = x87_gen_temp_operand(list, xmm_load_opcode(part), lo - 16, 0);
        list = x87_gen_temp_operand(list, xmm_load_opcode(part), hi - 16, (int32_t)psize);
        *to = (1u << lo) | (1u << hi);
    } else {
        uint32_t m = wanted;
        unsigned r;
        list = codelist_join(list, cg_alloc_regs(&m, &r, code));
        list = scratch_words(list, 0x8B, m, 2 * psize);
        *to = m;
    }
    return list;
}

// The flags of an XMM value compared with a zero in another XMM register:
// ZF is clear when the value is true. A complex value is in two registers,
// the real part in the lower: a nonzero or unordered real part ends the
// test, else the imaginary part is compared. An unordered comparison sets
// ZF as equality does, but a NaN is true: on parity a TEST of the stack
// pointer, which is never zero, clears ZF, so that a caller that reads ZF
// alone sees the value as true, as one that also tests parity does.
CodeItem *test_xmm(uint32_t regs, uint32_t type, unsigned reg)
{
    unsigned code = tybasic(type);
    bool complex = code == ty_cfloat || code == ty_cdouble;
    bool dbl = code == ty_double || code == ty_double_alias || code == ty_idouble || code == ty_cdouble;
    uint32_t xor_op = dbl ? 0x660F57 : 0x0F57, cmp_op = dbl ? 0x660F2E : 0x0F2E;
    uint32_t parts = regs & mask_xmm;
    uint32_t m = mask_xmm & ~parts;
    unsigned z;
    CodeItem *list = cg_alloc_regs(&m, &z, complex ? (dbl ? ty_double : ty_float) : type);
    list = cod_gen_reg_reg(list, xor_op, z - 16, z - 16);
    list = cod_gen_reg_reg(list, cmp_op, z - 16, reg - 16);
    cgen_code_orflags(cgen_code_last(list), ci_flags_used);
    if (complex) {
        uint32_t imag = parts & ~(1u << reg);
        if (!imag)
            cod1_assert(COD1_xmm);
        CodeItem *decided = cgen_append_fixed_op(nullptr);
        list = cod_gen_jump(list, 0x75, kind_code, decided);
        list = cod_gen_jump(list, 0x7A, kind_code, decided);
        list = cod_gen_reg_reg(list, cmp_op, z - 16, cg_lowest_reg(imag) - 16);
        cgen_code_orflags(cgen_code_last(list), ci_flags_used);
        list = codelist_join(list, decided);
    }
    CodeItem *done = cgen_append_fixed_op(nullptr);
    list = cod_gen_jump(list, 0x7B, kind_code, done);
    CodeItem *t = cod_gen_test_reg(nullptr, reg_sp);
    if (cod_model64())
        cgen_code_orrex(t, REX_W);
    cgen_code_orflags(t, ci_flags_used);
    list = codelist_join(list, t);
    return codelist_join(list, done);
}

// A register pair into another, no source overwritten before it is read:
// high word to high word first, unless the new high register is the old
// low one, then the low word first. (Two pairs whose words trade places
// are one set of registers, which the result move leaves as it is.)
CodeItem *move_pair(CodeItem *list, unsigned dh, unsigned dl, unsigned sh, unsigned sl)
{
    if (dh == sl) {
        list = cod_gen_reg_move(list, dl, sl);
        return cod_gen_reg_move(list, dh, sh);
    }
    list = cod_gen_reg_move(list, dh, sh);
    return cod_gen_reg_move(list, dl, sl);
}

}  // namespace

// ES when the pair has it (a far pointer's segment), else DX, else the
// lowest of the high-word registers the allocator pairs (BX and CX in the
// 16-bit model).
uint32_t cod_pair_high(uint32_t regs)
{
    if (regs & mask_es)
        return mask_es;
    if (regs & (1u << reg_dx))
        return 1u << reg_dx;
    uint32_t h = regs & (cod_model16() ? 0x100000Au : high_word_set);
    return h & (~h + 1);
}

CodeItem *cod_gen_test_result(uint32_t regs, uint32_t type, int keep_value)
{
    if (!(regs & (cod_alloc_regs | mask_xmm | mask_bp)))
        cod1_assert(COD1_test_regs);
    unsigned reg = cg_lowest_reg(regs & (cod_alloc_regs | mask_xmm | mask_bp));
    unsigned size = type_size(type);
    int ws = cod_word_size();
    CodeItem *list = nullptr;
    if (regs & mask_xmm)
        return test_xmm(regs, type, reg);
    if (size == 1) {
        if (!((1u << reg) & cod_byte_regs))
            cod1_assert(COD1_byte_regs);
        list = cod_gen_reg_reg(nullptr, 0x84, reg, reg);
        if (cod_model64() && reg >= 4)
            cgen_code_orrex(list, REX_plain);
        return list;
    }
    if (cod_model16() && size == 8) {
        // AX (the highest word) ORed with BX, CX and DX; into a scratch
        // copy of AX when the value is kept.
        if ((regs & cod_alloc_regs) != cod_quad_regs)
            cod1_assert(COD1_test_regs);
        unsigned h = reg_ax;
        if (keep_value) {
            uint32_t m = cod_alloc_regs & ~cod_quad_regs;
            list = cg_alloc_regs(&m, &h, ty_int);
            list = cod_gen_reg_move(list, h, reg_ax);
        } else {
            list = cg_regs_clobbered(1u << reg_ax);
        }
        if (is_float(type))
            list = cod_gen_reg_reg(list, 0xD1, 4, h);
        for (unsigned r : {reg_bx, reg_cx, reg_dx})
            list = cod_gen_reg_reg(list, 0x0B, h, r);
        cgen_code_orflags(cgen_code_last(list), ci_flags_used);
        return list;
    }
    if ((int)size > ws) {
        uint32_t high = cod_pair_high(regs);
        uint32_t low = regs & ~high & (cod_alloc_regs | mask_bp);
        if (!high || !low)
            cod1_assert(COD1_test_regs);
        unsigned h = cg_lowest_reg(high), l = cg_lowest_reg(low);
        // A far pointer's segment word goes to a scratch register: the
        // segment register itself cannot be ORed into, and a 32-bit
        // register holding it is zero-extended from its low half.
        unsigned code = tybasic(type);
        bool far = code == ty_far_ptr || code == ty_huge_ptr || (ty_attr_table[code] & TYA_far_ptr);
        if (keep_value || far) {
            uint32_t m = cod_alloc_regs & ~regs;
            unsigned t;
            list = cg_alloc_regs(&m, &t, ty_int);
            if (far && !cod_model16() && h != reg_es)
                list = cod_gen_reg_reg(list, 0x0FB7, t, h);
            else
                list = cod_gen_reg_move(list, t, h);
            h = t;
        } else {
            list = cg_regs_clobbered(1u << h);
        }
        if (is_float(type))
            list = cod_gen_reg_reg(list, 0xD1, 4, h);
        list = cod_gen_reg_reg(list, 0x0B, h, l);
        cgen_code_orflags(cgen_code_last(list), ci_flags_used);
        return list;
    }
    if (is_float(type)) {
        // The sign bit shifted out, so that -0.0 tests as zero; into a
        // scratch copy when the value is kept.
        if (keep_value) {
            uint32_t m = cod_alloc_regs & ~regs;
            unsigned t;
            list = cg_alloc_regs(&m, &t, ty_int);
            list = cod_gen_reg_move(list, t, reg);
            reg = t;
        } else {
            list = cg_regs_clobbered(1u << reg);
        }
        list = cod_gen_reg_reg(list, 0xD1, 4, reg);
        if (size == 8 && cod_model64())
            cgen_code_orrex(cgen_code_last(list), REX_W);
        cgen_code_orflags(cgen_code_last(list), ci_flags_used);
        return list;
    }
    list = cod_gen_test_reg(nullptr, reg);
    if (size == 2 && !cod_model16())
        cgen_code_orflags(list, ci_opsize);
    if (size == 8 && cod_model64())
        cgen_code_orrex(list, REX_W);
    return list;
}

CodeItem *cod_move_result(ExprNode *e, uint32_t result, uint32_t *wanted)
{
    if (*wanted == 0)
        return nullptr;
    if (!e || !result)
        cod1_assert(COD1_move_result);
    bool flags = (*wanted & mask_flags) != 0;
    uint32_t w = *wanted & (cod_alloc_regs | mask_xmm | mask_es | mask_bp | mask_stack | 0x18000000u);
    // A result that is the flags themselves (a helper's comparison) is
    // where the flags are wanted already.
    if (result == mask_flags && !w) {
        *wanted = mask_flags;
        return nullptr;
    }
    // A value on the x87 stack, or one wanted there, is moved by the x87
    // result code, which also sets the flags from it.
    if ((w | result) & 0x18000000u)
        return x87_fix_result(e, result, wanted);
    uint32_t ty = e->eflags;
    if (tybasic(ty) == ty_struct)
        ty = (w & high_word_set) ? 33u : (uint32_t)ty_near_ptr;
    unsigned size = type_size(ty);
    int ws = cod_word_size();
    if (size == 1 && !(result & cod_byte_regs))
        cod1_assert(COD1_byte_regs);
    CodeItem *list = nullptr;
    uint32_t final_regs = result;
    if ((result & ~w) == 0 || w == 0) {
        final_regs = result;
    } else if (cod_model16() && size == 8) {
        // Four words between AX-DX and the stack; AX-DX is the only set of
        // registers that holds them.
        if (w & mask_stack) {
            if ((result & cod_alloc_regs) != cod_quad_regs)
                cod1_assert(COD1_move_result);
            for (unsigned r : {reg_ax, reg_bx, reg_cx, reg_dx}) {
                list = cod_gen_push_reg(list, r);
                list = cgen_append_special_value(list, ws);
            }
            cgcod.pushed_bytes += 8;
            // AX-DX still hold the value the pushes copied: a shared one
            // is kept there for its later uses.
            cg_note_value_in_regs(e, cod_quad_regs, !op_is_leaf(e->op));
            final_regs = mask_stack;
        } else {
            if (result != mask_stack || (w & ~mask_stack) != cod_quad_regs)
                cod1_assert(COD1_move_result);
            uint32_t m = cod_quad_regs;
            unsigned r;
            list = cg_alloc_regs(&m, &r, ty);
            for (unsigned q : {reg_dx, reg_cx, reg_bx, reg_ax})
                list = cod_gen_pop_reg(list, q);
            list = cgen_append_special_value(list, -8);
            cgcod.pushed_bytes -= 8;
            cg_note_value_in_regs(e, cod_quad_regs, true);
            final_regs = cod_quad_regs;
        }
    } else {
        if (w & mask_stack)
            cod1_assert(COD1_xmm);
        uint32_t m = w;
        unsigned r;
        // Into the registers of the value's own class when the caller
        // takes them, else across.
        if (result & mask_xmm)
            m = (m & mask_xmm) ? m & mask_xmm : m;
        else if (m & mask_xmm)
            m = (m & ~mask_xmm) ? m & ~mask_xmm : m;
        unsigned code = tybasic(ty);
        if ((code == ty_cfloat || code == ty_cdouble) && ((result | m) & mask_xmm)) {
            list = move_complex(nullptr, code, result, m, &m);
        } else {
            list = cg_alloc_regs(&m, &r, ty);
            if ((result & mask_xmm) || (m & mask_xmm)) {
                list = move_through_scratch(list, ty, result, m);
            } else if ((int)size > ws) {
                uint32_t rh = cod_pair_high(result), mh = cod_pair_high(m);
                unsigned sh = cg_lowest_reg(rh), sl = cg_lowest_reg(result & ~rh);
                unsigned dh = cg_lowest_reg(mh), dl = cg_lowest_reg(m & ~mh);
                list = move_pair(list, dh, dl, sh, sl);
            } else {
                list = cod_gen_reg_move(list, r, cg_lowest_reg(result));
            }
        }
        cg_note_value_in_regs(e, m, !op_is_leaf(e->op));
        final_regs = m;
    }
    *wanted = final_regs;
    if (flags) {
        list = codelist_join(list, cod_gen_test_result(final_regs, ty, w != 0));
        *wanted |= mask_flags;
    }
    return list;
}

namespace {

// The conversions whose operand is tested in its place.
bool op_is_conversion_tested(unsigned op)
{
    switch (op) {
    case 103: case 110: case 111: case 113: case 114: case 116: case 117: case 129:
        return true;
    default:
        return false;
    }
}

}  // namespace

CodeItem *cod_gen_cond_jump(ExprNode *e, uint32_t jcond, unsigned kind, void *target)
{
    int32_t clean = cgcod.stack_clean;
    cgcod.stack_clean++;
    CodeItem *list = cg_gen_comma_prefix(&e);
    cgcod.stack_clean = clean;
    if (!e->count && (e->op == op_not || e->op == op_bool)) {
        if (e->op == op_not)
            jcond ^= 1;
        list = codelist_join(list, cod_gen_cond_jump(e->left, jcond, kind, target));
        cg_elem_used(e);
        return list;
    }
    if (!e->count && op_is_conversion_tested(e->op)) {
        list = codelist_join(list, cod_gen_cond_jump(e->left, jcond, kind, target));
        cg_elem_used(e);
        return list;
    }
    RegState &rs = cg_reg_state;
    if (!e->count && e->op == op_cond) {
        // c ? a : b: a jumps on its own sense, and so does b.
        ExprNode *colon = e->right;
        if (!colon || (colon->op != op_colon && colon->op != op_colon2))
            cod1_assert(COD1_cond_jump);
        CodeItem *l1 = cgen_append_fixed_op(nullptr), *l2 = cgen_append_fixed_op(nullptr);
        list = codelist_join(list, cod_gen_cond_jump(e->left, jcond & 2, kind_code, l1));
        RegState saved = rs;
        list = codelist_join(list, cod_gen_cond_jump(colon->left, jcond, kind, target));
        list = cod_gen_jump(list, 0xE9, kind_code, l2);
        RegState first = rs;
        rs = saved;
        list = codelist_join(list, l1);
        list = codelist_join(list, cod_gen_cond_jump(colon->right, jcond, kind, target));
        list = codelist_join(list, l2);
        cg_merge_reg_state(&saved);
        cg_merge_reg_state(&first);
        cg_elem_used(colon);
        cg_elem_used(e);
        return list;
    }
    if (!e->count && (e->op == op_oror || e->op == op_andand)) {
        // a || b jumping when true: both jump to the target; jumping when
        // false: a true a skips b. && the other way round.
        bool on_true = jcond & 1;
        bool both = (e->op == op_oror) == on_true;
        CodeItem *skip = nullptr;
        if (both) {
            list = codelist_join(list, cod_gen_cond_jump(e->left, jcond, kind, target));
        } else {
            skip = cgen_append_fixed_op(nullptr);
            list = codelist_join(list, cod_gen_cond_jump(e->left, (jcond & 2) | (on_true ? 0 : 1), kind_code, skip));
        }
        RegState saved = rs;
        list = codelist_join(list, cod_gen_cond_jump(e->right, jcond, kind, target));
        cg_merge_reg_state(&saved);
        if (skip)
            list = codelist_join(list, skip);
        cg_elem_used(e);
        return list;
    }
    if (!e->count && e->op >= op_le && e->op <= op_ge) {
        // Two-word signed operands compare high words, then low words.
        unsigned lt = tybasic(e->left->eflags), rt = tybasic(e->right->eflags);
        unsigned wide = cod_model16() ? (unsigned)ty_long : cod_word_size() == 4 ? (unsigned)ty_llong : 0u;
        if (wide && lt == wide && rt == wide)
            return codelist_join(list, cod_gen_compare_for_jump(e, jcond, kind, target));
    }
    if ((ty_attr_table[tybasic(e->eflags)] & TYA_real) && !op_is_relational(e->op)) {
        // A floating value is true when it compares unequal to zero: a NaN
        // is true and -0.0 false, which the flags of its bits do not tell.
        ExprNode *ne = expr_make_binary_be(op_ne, ty_int, e, expr_make_const_be(e->eflags & 0xFF, 0));
        list = codelist_join(list, cod_gen_cond_jump(ne, jcond, kind, target));
        ne->left = nullptr;
        expr_free_tree(ne);
        return list;
    }
    uint32_t word = cod_cond_jump_opcode(e);
    if (!(jcond & 1))
        word ^= 0x101;
    uint32_t m = mask_flags;
    list = codelist_join(list, cg_gen_expr(e, &m, 1));
    if (!(jcond & 2))
        list = codelist_join(list, cg_save_live_cses(1));
    return cod_gen_jump(list, word, kind, target);
}

int32_t cod_gen_push_pop_regs(uint32_t mask, CodeItem **pushes, CodeItem **pops)
{
    mask &= cod_alloc_regs | mask_xmm | mask_es | mask_bp | 0x18000000u;
    int32_t bytes = 0;
    int ws = cod_word_size();
    for (unsigned r = 0; r < 29; r++) {
        if (!(mask & (1u << r)))
            continue;
        if (r == reg_es) {
            *pushes = cgen_append_op(*pushes, 0x06);
            *pops = codelist_join(cgen_append_op(nullptr, 0x07), *pops);
            bytes += ws;
        } else if (r == reg_x87_top || r == reg_x87_pair) {
            // Kept in frame temporaries; the model is not changed.
            x87_save_regvars(1u << r, pops, pushes);
        } else if (r >= 16 || cod_model64()) {
            // Stored into a register-save slot of the frame and reloaded
            // from it; SP does not move.
            int32_t slot;
            *pushes = cod_gen_xmm_spill(&cg_layout.regsave, &slot, r, *pushes);
            *pops = codelist_join(cod_gen_xmm_reload(&cg_layout.regsave, slot, r, nullptr), *pops);
        } else {
            *pushes = cod_gen_push_reg(*pushes, r);
            *pops = codelist_join(cod_gen_pop_reg(nullptr, r), *pops);
            bytes += ws;
        }
    }
    return bytes;
}

int32_t cod_gen_push_pop_regs_new(uint32_t mask, CodeItem **pushes, CodeItem **pops)
{
    *pushes = nullptr;
    *pops = nullptr;
    return cod_gen_push_pop_regs(mask, pushes, pops);
}

CodeItem *cod_gen_pop_args(CodeItem *list, int32_t bytes, uint32_t keep)
{
    if (bytes == 0 || (cgcod.stack_clean == 0 && cod_stack_align != 16))
        return list;
    int ws = cod_word_size();
    if (bytes == ws && (settings.flags4 & CMD4_opt_space)) {
        uint32_t m = cod_alloc_regs & ~keep & cg_reg_state.used_regs & ~cg_reg_state.regvar_regs &
                     ~cgcod.keep_regs;
        if (m) {
            unsigned r;
            list = codelist_join(list, cg_alloc_regs(&m, &r, ty_int));
            list = cod_gen_pop_reg(list, r);
        } else {
            list = cod_gen_sp_adjust(list, -bytes);
        }
    } else {
        list = cod_gen_sp_adjust(list, -bytes);
    }
    cgcod.pushed_bytes -= bytes;
    return cgen_append_special_value(list, -bytes);
}

void cod_gen_ee_code()
{
    cod1_assert(COD1_ee_code);
}
