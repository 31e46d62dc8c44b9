// Register arguments of calls beyond single scalars: structures whose
// eight-byte parts travel in registers, the complex float of the 8-byte-slot
// model in one integer register, and the registers of earlier arguments
// that later code overwrote, stored into register-save slots and reloaded
// after the last argument.
#pragma once
#include <cstdint>
#include <vector>

struct CodeItem;
struct ExprNode;
struct TypeNode;

// A register of an earlier argument stored while later code needed it, and
// its register-save slot.
struct SpilledReg {
    unsigned reg;
    int32_t slot;
};

// The struct type of an argument passed by value (the operand of the
// by-value node, or the node's own type), or null.
TypeNode *cod_arg_struct_type(const ExprNode *e);
// The basic type code recorded for the k-th (0 or 1) eight-byte part of a
// structure type; 0 when none is recorded.
unsigned cod_struct_part_code(const TypeNode *t, int k);
// Stores each register of `regs` into a register-save slot of its own and
// records it in `spilled`.
CodeItem *cod_spill_arg_regs(uint32_t regs, std::vector<SpilledReg> &spilled);
// The mask of the registers in `spilled`.
uint32_t cod_spilled_mask(const std::vector<SpilledReg> &spilled);
// A structure argument in `r1` and, unless it is none, `r2`: each part is
// loaded from the structure's memory by its recorded type (the whole
// structure as one word in the 8-byte-slot model). The address is formed
// without the registers of `kept`.
CodeItem *cod_gen_struct_reg_arg(ExprNode *e, unsigned r1, unsigned r2, uint32_t kept);
// A complex float in the integer register r: the real part in the low
// half, the imaginary part in the high half.
CodeItem *cod_gen_cfloat_reg_arg(ExprNode *e, unsigned r, uint32_t kept, std::vector<SpilledReg> &spilled);
