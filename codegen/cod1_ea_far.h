// Memory operands of the segmented models: far and huge pointers, the
// segment of a symbol that lives in a segment of its own, the segment
// override of a pointer type, and the two-register forms of the 16-bit
// model.
#pragma once
#include <cstdint>

struct CodeItem;
struct ExprNode;

// Whether the type word is a far or a huge pointer.
bool cod_ea_far_type(uint32_t ty);
// The segment-override flags an address of pointer type `ty` needs: SS for
// a stack-segment pointer when SS is not DS, CS for a code-segment pointer.
uint32_t cod_ea_pointer_segment(uint32_t ty);
// The symbol's segment loaded into ES through a register allocated outside
// `keep` (MOV r, seg sym; MOV ES, r); the record gets the ES override.
CodeItem *cod_ea_symbol_segment(CodeItem *c, ExprNode *e, uint32_t keep);
// A far or huge pointer loaded into ES and one of BX, SI, DI outside
// `keep`; the record addresses ES:[r + disp]. ES in `keep` is an internal
// error.
CodeItem *cod_ea_far_pointer(CodeItem *c, ExprNode *base, uint32_t keep, int32_t disp);
// Whether a sum of two words can be addressed through a legal 16-bit pair
// (BX with SI or DI) left free by `keep`.
bool cod_ea_pair16_free(uint32_t keep);
// The sum's operands in BX and SI or DI (or SI or DI and BX); the record
// addresses [base + index + disp].
CodeItem *cod_ea_pair16(CodeItem *c, ExprNode *sum, uint32_t keep, int32_t disp);
// The registers that can take the segment word of a far address that is a
// common subexpression, outside `keep` (0: none is free).
uint32_t cod_ea_far_cse_high_regs(uint32_t keep);
// For a far address that is a common subexpression, the segment word
// beside its offset: a register of cod_ea_far_cse_high_regs receives the
// segment register the record addresses through (MOV r, Sreg); the code
// is appended to *list and the register's mask returned. When `override`
// is given it receives the segment-override flags that name that segment
// from a plain [r] (0 for DS).
uint32_t cod_ea_far_cse_segment(const CodeItem *c, uint32_t keep, CodeItem **list, uint32_t *override = nullptr);
