// What the files of the SSE code generator share.
#pragma once
#include <cstdint>

#include "codegen/cgcod.h"
#include "codegen/cgxmm.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/code.h"
#include "include/el.h"
#include "include/tycodes.h"
#include "include/type.h"

namespace cgxmm {

constexpr unsigned xmm0 = 16;   // register number of XMM0

inline uint32_t bit(unsigned r) { return 1u << r; }
inline bool is_xmm(unsigned r) { return r >= xmm0 && r < xmm0 + 8; }
inline unsigned ty_of(const ExprNode *e) { return tybasic(e->eflags); }
inline unsigned size_of(unsigned ty) { return (unsigned)ty_size_table[ty]; }

// The XMM registers of a wanted mask, or all of them when it has none.
inline uint32_t xmm_part(uint32_t wanted)
{
    uint32_t m = wanted & mask_xmm;
    return m ? m : mask_xmm;
}

// OP reg, rm with both operands registers (mod 3); XMM registers are given
// by register number and enter the fields less 16.
CodeItem *xmm_reg_reg(CodeItem *list, uint32_t opcode, unsigned reg, unsigned rm);

// The sign mask of a 4- or 8-byte floating value.
inline uint64_t sign_mask(unsigned size) { return size == 8 ? 0x8000000000000000ull : 0x80000000ull; }

// XORPS, or XORPD for 8-byte values.
inline uint32_t xor_opcode(unsigned size) { return size == 8 ? 0x660F57 : 0x0F57; }

}  // namespace cgxmm
