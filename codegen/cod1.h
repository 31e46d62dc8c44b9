// Addressing modes, result moves and the removal of pushed arguments.
#pragma once
#include <cstdint>

struct CodeItem;
struct ExprNode;

void cod_set_ea_base_index(CodeItem *c, int base, int index, int scale, int32_t disp);
CodeItem *cod_move_result(ExprNode *e, uint32_t result_regs, uint32_t *wanted);
CodeItem *cod_gen_pop_args(CodeItem *list, int32_t bytes, uint32_t keep);
