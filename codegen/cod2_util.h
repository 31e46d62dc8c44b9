// Small helpers shared by the operator generators of this module.
#pragma once
#include <cstdint>
#include <cstring>

#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod2.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "repr/el.h"

namespace cod2 {

inline unsigned ty_sz(uint32_t ty) { return (unsigned)ty_size_table[tybasic(ty)]; }
inline unsigned e_sz(const ExprNode *e) { return ty_sz(e->eflags); }
inline bool ty_is_float(uint32_t ty) { return (ty_attr_table[tybasic(ty)] & (TYA_real | TYA_imaginary | TYA_complex)) != 0; }
inline bool ty_uns(uint32_t ty) { return (ty_attr_table[tybasic(ty)] & (TYA_unsigned | TYA_pointer)) != 0; }
inline bool ty_farptr(uint32_t ty) { return (ty_attr_table[tybasic(ty)] & TYA_far_ptr) != 0; }
inline bool ty_sse(uint32_t ty) { return (ty_attr_table[tybasic(ty)] & TYA_xmm) != 0; }

// The register groups of two-word values, as the allocator pairs them.
inline uint32_t high_regs() { return cg_high_word_regs; }
constexpr uint32_t low_regs = 0xE9;   // AX BX BP SI DI

inline uint32_t bit(unsigned r) { return 1u << r; }
inline bool fast() { return (settings.flags4 & CMD4_opt_fa) != 0; }
inline unsigned cpu() { return settings.target_cpu; }

// A register operand: ModRM mod 3 with REX bits in the addressing word.
inline uint32_t rm_reg(unsigned ext, unsigned r)
{
    uint32_t ea = 0xC0 | (ext & 7) << 3 | (r & 7);
    if (r & 8)
        ea |= (uint32_t)REX_B << 16;
    if (ext & 8)
        ea |= (uint32_t)REX_R << 16;
    return ea;
}

// OP reg, imm with a register operand.
inline CodeItem *op_reg_imm(CodeItem *list, uint32_t opcode, unsigned ext, unsigned r, int64_t v)
{
    return cgen_append_op_ea_val(list, opcode, rm_reg(ext, r), v);
}

// A REX prefix for a byte register numbered 4 or more in the 64-bit model.
inline void byte_rex(CodeItem *c, unsigned r)
{
    if (cod_model64() && r >= 4)
        c->rex |= REX_plain;
}

inline bool is_const(const ExprNode *e) { return e->op == op_const; }
// A constant's value, extended from its type's size by its signedness.
inline int64_t const_val(const ExprNode *e)
{
    unsigned n = e_sz(e);
    if (n == 0 || n > 8)
        n = 8;
    uint64_t v = 0;
    memcpy(&v, e->value, n);
    if (n < 8) {
        uint64_t m = (1ull << (8 * n)) - 1;
        v &= m;
        if (!ty_uns(e->eflags) && (v >> (8 * n - 1)) & 1)
            v |= ~m;
    }
    return (int64_t)v;
}
inline bool fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// An operand that can be addressed in place without evaluating code that
// could call out: a variable, or an unshared indirection through a
// variable or a variable plus a constant.
inline bool simple_mem(const ExprNode *e)
{
    if (e->op == op_var)
        return true;
    if (e->op != op_ind || e->count)
        return false;
    const ExprNode *a = e->left;
    if (a->op == op_var)
        return true;
    return a->op == op_add && !a->count && a->left->op == op_var && a->right->op == op_const;
}

// Moves a memory operand `offset` bytes on; an operand through a register
// without displacement gets the displacement form.
inline void ea_offset(CodeItem *c, int32_t offset)
{
    cod_ea_add_offset(c, offset);
}

// The two words of a register pair, as the result move reads them (in the
// 16-bit model BX is the high word of BX:SI and the low word of CX:BX).
inline unsigned pair_high(uint32_t m) { return cg_lowest_reg(cod_pair_high(m)); }
inline unsigned pair_low(uint32_t m) { return cg_lowest_reg(m & low_regs & ~cod_pair_high(m)); }

}  // namespace cod2
