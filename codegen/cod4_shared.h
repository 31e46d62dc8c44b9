// What the files of this module share: the settings and register groups
// the generators test, and small readers of nodes and types.
#pragma once
#include <cstdint>

#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod2.h"
#include "codegen/cod3.h"
#include "codegen/cod4.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"

namespace cod4 {

constexpr uint32_t low_word_regs = 0xE9;        // AX BX BP SI DI
constexpr uint32_t low_word_regs_nobp = 0xC9;   // AX BX SI DI
constexpr uint32_t high_word_regs = 0x1000006;  // CX DX ES
constexpr uint32_t index_regs = 0xC8;           // BX SI DI
constexpr uint32_t mask_ax = 1u << reg_ax, mask_cx = 1u << reg_cx, mask_dx = 1u << reg_dx,
                   mask_bx = 1u << reg_bx;
constexpr uint32_t keep_store = 0x80000000u;    // the destination of a store
constexpr uint32_t keep_load = 0x40000000u;     // an operand that is only read
constexpr uint32_t pic_flag = 0x80000;          // position-independent code (flags3)

inline unsigned ty_code(const ExprNode *e) { return tybasic(e->eflags); }
inline int ty_bytes(uint32_t ty) { return ty_size_table[tybasic(ty)]; }
inline int expr_bytes(const ExprNode *e) { return ty_size_table[tybasic(e->eflags)]; }
inline uint32_t ty_attr(uint32_t ty) { return ty_attr_table[tybasic(ty)]; }
inline bool ty_is_float(uint32_t ty) { return (ty_attr(ty) & (TYA_real | TYA_complex | TYA_imaginary)) != 0; }
inline bool ty_is_unsigned_or_ptr(uint32_t ty) { return (ty_attr(ty) & (TYA_unsigned | TYA_pointer)) != 0; }
inline bool is_cse(const ExprNode *e) { return e->count != 0; }
inline int word_size() { return cod_word_size(); }
inline bool speed() { return (settings.flags4 & CMD4_opt_fa) != 0; }
inline bool optimising() { return (settings.flags4 & (CMD4_opt_fa | CMD4_opt_space)) != 0; }
inline unsigned cpu() { return settings.target_cpu; }
inline uint32_t bit(unsigned r) { return 1u << r; }

// The 64-bit word of a constant at byte `at` of its value.
uint64_t const_bits(const ExprNode *e, unsigned at, unsigned size);

// The ModRM reg field of a template set to `reg`, with REX.R for 8-15.
void set_reg_field(CodeItem *c, unsigned reg);

// Moves a template's memory operand by `n` bytes; an operand through a
// register without a displacement gets one.
void advance_ea(CodeItem *c, int32_t n);

// Appends a copy of the template.
inline CodeItem *emit(CodeItem *list, const CodeItem *c) { return cgen_append_copy(list, c); }

// The pointer-increment form of a store destination (*p++ = v, p a
// register variable), the destination template built through it or
// normally, and the increment that follows the store.
bool pointer_increment_form(const ExprNode *e1);
CodeItem *build_destination(CodeItem *cs, ExprNode *e1, uint32_t keep, int sz, int32_t *postinc);
CodeItem *advance_pointer(CodeItem *list, const CodeItem *cs, int32_t postinc, bool flags_wanted);

// A NOP that jumps may target.
inline CodeItem *jump_target() { return cgen_append_fixed_op(nullptr); }

// The lowest register of `mask`.
inline unsigned lowest(uint32_t mask) { return cg_lowest_reg(mask); }

// The registers of a register variable and its number.
inline uint32_t regvar_mask(const Symbol *s) { return s->regsave; }

// The run-time helper of a conversion without the inline x87.
struct ConversionHelper {
    uint8_t op;
    uint8_t helper;
};
extern const ConversionHelper conversion_helpers[16];

}  // namespace cod4

