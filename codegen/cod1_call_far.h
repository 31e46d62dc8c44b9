// The far and 16-bit forms of calls and argument pushes, shared by the
// call generator's files.
#pragma once
#include <cstdint>

#include "include/code.h"
#include "include/el.h"

// Whether a function type is reached by a far call: a far function or an
// interrupt function (which returns with IRET, popping CS:IP and the flags).
bool cod_far_callee(uint32_t ftype);
// In the 16-bit model the pointer of an indirect call must be far exactly
// when the called function is far; an internal error otherwise.
void cod_check_call_pointer(uint32_t ptr_type, uint32_t ftype);
// CALL FAR through a frame temporary: the far address in the register pair
// `regs` (offset in the low register, segment in the high one) is stored
// there first.
CodeItem *cod_call_far_via_temp(CodeItem *list, uint32_t regs);
// The address of a struct argument in memory into SI, with ES for far
// data, in the 16-bit model; *override gets the segment override the
// pushes through SI need.
CodeItem *cod_struct_arg_address16(ExprNode *a, uint32_t *override);
// Pushes &symbol as a far pointer argument with its segment from a segment
// register: PUSH Sreg, then the offset. *done is false (and no code comes
// back) when the form does not apply: far data or a segment that comes
// from a relocation, or a shared node.
CodeItem *cod_push_far_symbol(ExprNode *e, bool *done);
// Whether a memory argument is pushed by doublewords: the 16-bit model on
// a 386 or later, for more than 2 bytes.
bool cod_push_dwords(unsigned size);
// A far pointer's offset into `reg` and its segment into ES: generated into
// a register pair outside `keep`, then moved.
CodeItem *cod_gen_far_ptr_es(ExprNode *p, unsigned reg, uint32_t keep);
