// Routines that the frame code calls and that other parts of the back end
// provide; until they are built each ends the run as an internal error.
#pragma once
#include <cstdint>

struct BasicBlock;
struct CodeItem;

// Structured exception handling: the frame's exception registration.
CodeItem *seh_gen_prolog();
CodeItem *seh_gen_epilog();
int32_t seh_frame_size();
void seh_pin_context_locals();
CodeItem *seh_gen_sindex(uint32_t opcode);
CodeItem *seh_gen_except_entry(BasicBlock *b);
CodeItem *seh_gen_set_trylevel(intptr_t index);
CodeItem *seh_gen_local_unwind(BasicBlock *b, intptr_t index);
