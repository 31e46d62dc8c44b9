// Assignment, comparison, conversion, operator-assignment and bit-operation operators. The generators are not built yet: each ends the run as an
// internal error of this module, by fixed number.
#include "codegen/cod4.h"

#include "foundation/util.h"

enum : int {
    COD4_cod_gen_assign = 1,
    COD4_cod_gen_compare = 2,
    COD4_cod_gen_convert = 3,
    COD4_cod_gen_opassign = 4,
    COD4_cod_gen_mul_opassign = 5,
    COD4_cod_gen_shift_opassign = 6,
    COD4_cod_gen_bit_scan = 7,
    COD4_cod_gen_bit_string = 8,
    COD4_cod_gen_bit_test = 9,
    COD4_cod_gen_port = 10,
    COD4_cod_gen_inline_bytes = 11,
    COD4_cod_gen_pair = 12,
};

void cod4_assert(int number)
{
    fatal_internal_error("cod4", number);
}

CodeItem *cod_gen_assign(ExprNode *, uint32_t *) { cod4_assert(COD4_cod_gen_assign); }
CodeItem *cod_gen_compare(ExprNode *, uint32_t *) { cod4_assert(COD4_cod_gen_compare); }
CodeItem *cod_gen_convert(ExprNode *, uint32_t *) { cod4_assert(COD4_cod_gen_convert); }
CodeItem *cod_gen_opassign(ExprNode *, uint32_t *) { cod4_assert(COD4_cod_gen_opassign); }
CodeItem *cod_gen_mul_opassign(ExprNode *, uint32_t *) { cod4_assert(COD4_cod_gen_mul_opassign); }
CodeItem *cod_gen_shift_opassign(ExprNode *, uint32_t *) { cod4_assert(COD4_cod_gen_shift_opassign); }
CodeItem *cod_gen_bit_scan(ExprNode *, uint32_t *) { cod4_assert(COD4_cod_gen_bit_scan); }
CodeItem *cod_gen_bit_string(ExprNode *, uint32_t *) { cod4_assert(COD4_cod_gen_bit_string); }
CodeItem *cod_gen_bit_test(ExprNode *, uint32_t *) { cod4_assert(COD4_cod_gen_bit_test); }
CodeItem *cod_gen_port(ExprNode *, uint32_t *) { cod4_assert(COD4_cod_gen_port); }
CodeItem *cod_gen_inline_bytes(ExprNode *, uint32_t *) { cod4_assert(COD4_cod_gen_inline_bytes); }
CodeItem *cod_gen_pair(ExprNode *, uint32_t *) { cod4_assert(COD4_cod_gen_pair); }
