// Addressing modes, result moves and the removal of pushed arguments. They
// come with the code generator proper; until then reaching one ends the run
// as an internal error, by fixed number.
#include "codegen/cod1.h"

#include "foundation/util.h"

enum : int {
    COD1_set_ea_base_index = 1,
    COD1_move_result = 2,
    COD1_gen_pop_args = 3,
};

[[noreturn]] static void cod1_assert(int number)
{
    fatal_internal_error("cod1", number);
}

void cod_set_ea_base_index(CodeItem *, int, int, int, int32_t) { cod1_assert(COD1_set_ea_base_index); }
CodeItem *cod_move_result(ExprNode *, uint32_t, uint32_t *) { cod1_assert(COD1_move_result); }
CodeItem *cod_gen_pop_args(CodeItem *, int32_t, uint32_t) { cod1_assert(COD1_gen_pop_args); }
