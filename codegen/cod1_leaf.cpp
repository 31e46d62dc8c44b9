// The leaf loader: constants and variables into registers, or into the
// condition flags alone.
#include <cstring>

#include "codegen/cg87.h"
#include "codegen/cgcod.h"
#include "codegen/cgxmm.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"

namespace {

unsigned expr_size(const ExprNode *e) { return (unsigned)ty_size_table[tybasic(e->eflags)]; }
bool is_float_code(unsigned c) { return c >= 17 && c <= 26; }

// The 32-bit word of a constant at byte offset `at`.
uint32_t const_word(const ExprNode *e, unsigned at, unsigned size)
{
    uint32_t v = 0;
    unsigned n = size - at < 4 ? size - at : 4;
    memcpy(&v, e->value + at, n);
    return v;
}

bool const_is_true(const ExprNode *e)
{
    unsigned size = expr_size(e);
    for (unsigned i = 0; i < size && i < EXPR_VALUE_SIZE; i++)
        if (e->value[i])
            return true;
    return false;
}

}  // namespace

CodeItem *cod_gen_load_leaf(ExprNode *e, uint32_t *wanted)
{
    if (!e)
        cod1_assert(COD1_null_expr);
    if (*wanted == 0)
        return nullptr;
    uint32_t ty = e->eflags;
    unsigned code = tybasic(ty);
    if (code == ty_struct)
        return cod_gen_symbol_address(e, wanted);
    // With x87 code inline a floating value wanted on the x87 stack goes to
    // the x87 loader; one wanted elsewhere, or any without x87 code, is
    // loaded as its bytes.
    if (settings.inline8087 && code >= ty_cfloat && code <= ty_cldouble)
        return x87_load_complex(e, wanted);
    if (settings.inline8087 && is_float_code(code) && (*wanted & (1u << reg_x87_top)))
        return x87_gen_load_op(e, wanted, 0, nullptr, -1);
    unsigned size = expr_size(e);
    int ws = cod_word_size();
    RegState &rs = cg_reg_state;
    CodeItem cs{};

    if (*wanted == mask_flags) {
        if (e->op == op_const) {
            uint32_t op = const_is_true(e) ? 0x09 : 0x39;
            CodeItem *list = cod_gen_reg_reg(nullptr, op, reg_sp, reg_sp);
            if (cod_model64())
                cgen_code_orrex(list, REX_W);
            return list;
        }
        // A floating value is tested with its sign bit shifted out, so that
        // -0.0 tests as zero: a float (a double too on 64-bit targets) is
        // loaded and shifted left by one; in a wider value the highest word
        // is shifted before the lower words are ORed in.
        bool single = code == ty_float || code == ty_ifloat;
        bool dbl = code == ty_double || code == ty_double_alias || code == ty_idouble;
        if ((int)size <= ws && ((single && !cod_model16()) || (dbl && cod_model64()))) {
            uint32_t m = cod_alloc_regs;
            unsigned r;
            CodeItem *list = cg_alloc_regs(&m, &r, ty_int);
            list = codelist_join(list, cod_gen_ea_instr(e, &cs, 0x8B, r, 0, 0, 0));
            CodeItem *shl = cgen_append_op_ea(nullptr, 0xD1, 0xC0 | 4 << 3 | (r & 7) | (r & 8 ? (uint32_t)REX_B << 16 : 0));
            if (dbl)
                cgen_code_orrex(shl, REX_W);
            cgen_code_orflags(shl, ci_flags_used);
            return codelist_join(list, shl);
        }
        if ((int)size <= ws) {
            CodeItem *list = cod_gen_ea_instr(e, &cs, size == 1 ? 0x80 : 0x81, 7, 0, 0, 0);
            CodeItem *last = cgen_code_last(list);
            if ((last->opcode == 0x38 || last->opcode == 0x39) && (last->modrm >> 6) == 3)
                last->opcode = last->opcode == 0x38 ? 0x84 : 0x85;
            last->kind2 = kind_const;
            last->opnd2.value = 0;
            return list;
        }
        if ((int)size <= 2 * ws) {
            uint32_t m = cod_alloc_regs;
            unsigned r;
            CodeItem *list = cg_alloc_regs(&m, &r, ty_int);
            // The 16-bit segment word of a 32-bit far pointer is widened
            // by MOVZX.
            uint32_t high_op = ws == 4 && size < 8 ? 0x0FB7 : 0x8B;
            list = codelist_join(list, cod_gen_ea_instr(e, &cs, high_op, r, ws, 0, 0));
            if (is_float_code(code))
                list = codelist_join(list, cgen_append_op_ea(nullptr, 0xD1, 0xC0 | 4 << 3 | (r & 7)));
            list = codelist_join(list, cod_gen_ea_instr(e, &cs, 0x0B, r, 0, 0, 0));
            cgen_code_orflags(cgen_code_last(list), ci_flags_used);
            return list;
        }
        if (size == 8 && cod_model16()) {
            // Four words: the highest loaded (its sign bit shifted out for
            // a floating value), every lower word ORed in.
            uint32_t m = cod_alloc_regs;
            unsigned r;
            CodeItem *list = cg_alloc_regs(&m, &r, ty_int);
            list = codelist_join(list, cod_gen_ea_instr(e, &cs, 0x8B, r, 6, 0, 0));
            if (is_float_code(code))
                list = codelist_join(list, cgen_append_op_ea(nullptr, 0xD1, 0xC0 | 4 << 3 | (r & 7)));
            for (int at = 4; at >= 0; at -= 2)
                list = codelist_join(list, cod_gen_ea_instr(e, &cs, 0x0B, r, at, 0, 0));
            cgen_code_orflags(cgen_code_last(list), ci_flags_used);
            return list;
        }
        if (is_float_code(code) && size == (unsigned)ty_size_table[ty_ldouble])
            return x87_gen_load_op(e, wanted, 0, nullptr, -1);
        cod1_assert(COD1_leaf_size);
    }

    CodeItem *list = nullptr;
    uint32_t result = 0;
    if (e->op == op_const) {
        unsigned r;
        if ((int)size <= ws) {
            uint32_t v = const_word(e, 0, size);
            if (size < 4)
                v &= (1u << (8 * size)) - 1;
            uint32_t m = *wanted & (cod_alloc_regs | mask_xmm | mask_es | mask_bp);
            if (size == 1)
                m &= cod_byte_regs;
            // A constant wanted in an XMM register is loaded into a general
            // one, and the result move takes it across.
            if (!m || (m & mask_xmm))
                m = size == 1 ? cod_byte_regs : cod_alloc_regs;
            if (!cgen_reg_with_value(m & ~rs.regvar_regs, v, &r)) {
                uint32_t saved = rs.const_valid;
                list = cg_alloc_regs(&m, &r, ty);
                rs.const_valid = saved;
                uint32_t flags = 0;
                if (size == 1)
                    flags = LC_byte;
                else if (size == 2 && ws == 4 && !((1u << r) & rs.regvar_regs) &&
                         !(settings.flags4 & CMD4_opt_fa))
                    flags = LC_word16;
                list = cod_load_const_reg(list, r, v, flags);
            } else {
                cg_regs_clobbered_keep_consts(0);
                // The register already holds the constant: it serves as
                // written here, for a shared constant is noted in it.
                cgcod.unsaved_preserved &= ~(1u << r);
                rs.used_regs |= 1u << r;
            }
            result = 1u << r;
        } else if ((int)size <= 2 * ws) {
            uint32_t m = *wanted & (cod_alloc_regs | mask_es);
            if (!m)
                m = cod_quad_regs;
            uint32_t saved = rs.const_valid;
            list = cg_alloc_regs(&m, &r, ty);
            rs.const_valid = saved;
            uint32_t hi_mask = cod_pair_high(m);
            unsigned hr = cg_lowest_reg(hi_mask), lr = cg_lowest_reg(m & ~hi_mask);
            if (hr == reg_es) {
                // No immediate reaches ES: the high half goes through a
                // free register first.
                uint32_t sm = cod_alloc_regs & ~m;
                unsigned sr;
                list = codelist_join(list, cg_alloc_regs(&sm, &sr, ty_int));
                rs.const_valid = saved;
                list = cod_load_const_reg(list, sr, const_word(e, ws, size), 0);
                list = cod_gen_reg_reg(list, 0x8E, 0, sr);   // MOV ES, sr
            } else {
                list = cod_load_const_reg(list, hr, const_word(e, ws, size), 0);
            }
            list = cod_load_const_reg(list, lr, const_word(e, 0, size), 0);
            result = m;
        } else if (size == 8 && cod_model16()) {
            // AX the highest word, BX the next, CX the next, DX the lowest.
            uint32_t m = cod_quad_regs;
            uint32_t saved = rs.const_valid;
            list = cg_alloc_regs(&m, &r, ty);
            rs.const_valid = saved;
            const unsigned regs[4] = {reg_ax, reg_bx, reg_cx, reg_dx};
            for (unsigned k = 0; k < 4; k++)
                list = cod_load_const_reg(list, regs[k], const_word(e, 6 - 2 * k, size) & 0xFFFF, 0);
            result = cod_quad_regs;
        } else {
            cod1_assert(COD1_leaf_size);
        }
        return codelist_join(list, cod_move_result(e, result, wanted));
    }

    // A register parameter still in its arrival register.
    Symbol *s = e->sym;
    if ((s->sclass == sc_fastpar || s->sclass == sc_shadowreg) && e->offset == 0 && (int)size <= ws &&
        s->arrival_regs[0] < 32 && (rs.param_regs & (1u << s->arrival_regs[0]))) {
        unsigned r = s->arrival_regs[0];
        cgcod.unsaved_preserved &= ~(1u << r);
        rs.used_regs |= 1u << r;
        return cod_move_result(e, 1u << r, wanted);
    }

    uint32_t m = *wanted & (cod_alloc_regs | mask_xmm | mask_es | mask_bp);
    if (!m)
        m = cod_alloc_regs;
    unsigned r;
    uint32_t vm;
    unsigned vr;
    if (size == 1) {
        m &= cod_byte_regs;
        if (!m)
            m = cod_byte_regs;
        list = cg_alloc_regs(&m, &r, ty);
        list = codelist_join(list, cod_gen_ea_instr(e, &cs, 0x8A, r, 0, 0, 0));
    } else if (m & mask_xmm) {
        m &= mask_xmm;
        list = cg_alloc_regs(&m, &r, ty);
        // MOVD from a variable that lives in a general register.
        bool general = cg_is_reg_variable(e, &vm, &vr) && !(vm & mask_xmm);
        list = codelist_join(list, cod_gen_ea_instr(e, &cs, general ? 0x660F6E : xmm_load_opcode(tybasic(ty)),
                                                    r - 16, 0, 0, 0));
    } else if ((int)size <= ws) {
        list = cg_alloc_regs(&m, &r, ty);
        list = codelist_join(list, cod_gen_ea_instr(e, &cs, 0x8B, r, 0, 0x40000000u, 0));
    } else if ((int)size <= 2 * ws && (m & mask_es) && (m & cod_alloc_regs) &&
               (code == ty_far_ptr || code == ty_huge_ptr) && !cg_is_reg_variable(e, &vm, &vr)) {
        // A far pointer wanted with ES: offset and segment by one LES.
        m &= cod_alloc_regs;
        list = cg_alloc_regs(&m, &r, ty_near_ptr);
        list = codelist_join(list, cg_regs_clobbered(mask_es));
        list = codelist_join(list, cod_gen_ea_instr(e, &cs, 0xC4, r, 0, 0, 0));
        m = (1u << r) | mask_es;
    } else if ((int)size <= 2 * ws) {
        m &= cod_alloc_regs;
        if (!m)
            m = cod_quad_regs;
        list = cg_alloc_regs(&m, &r, ty);
        uint32_t hi_mask = cod_pair_high(m);
        unsigned hr = cg_lowest_reg(hi_mask), lr = cg_lowest_reg(m & ~hi_mask);
        list = codelist_join(list, cod_gen_ea_instr(e, &cs, 0x8B, hr, ws, 0, 0));
        if (ws == 4 && size < 8)
            cgen_code_orflags(cgen_code_last(list), ci_opsize);   // the segment word
        list = codelist_join(list, cod_gen_ea_instr(e, &cs, 0x8B, lr, 0, 0, 0));
    } else if (size == 8 && cod_model16()) {
        if (*wanted & mask_stack) {
            // Wanted on the stack: pushed from the highest word down.
            for (int at = 6; at >= 0; at -= 2) {
                list = codelist_join(list, cod_gen_ea_instr(e, &cs, 0xFF, 6, at, 0, 0));
                list = cgen_append_special_value(list, ws);
                cgcod.pushed_bytes += ws;
            }
            *wanted = mask_stack;
            return list;
        }
        // AX the word at +6, BX +4, CX +2, DX +0.
        m = cod_quad_regs;
        list = cg_alloc_regs(&m, &r, ty);
        const unsigned regs[4] = {reg_ax, reg_bx, reg_cx, reg_dx};
        for (unsigned k = 0; k < 4; k++)
            list = codelist_join(list, cod_gen_ea_instr(e, &cs, 0x8B, regs[k], 6 - 2 * (int)k, 0, 0));
        m = cod_quad_regs;
    } else {
        cod1_assert(COD1_leaf_size);
    }
    return codelist_join(list, cod_move_result(e, m, wanted));
}
