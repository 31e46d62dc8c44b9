// Integer arithmetic, bitwise, shift, unary, conditional, indirection, intrinsic and small operators. The generators are not built yet: each ends the run as an
// internal error of this module, by fixed number.
#include "codegen/cod2.h"

#include "foundation/util.h"

enum : int {
    COD2_cod_gen_add_bitwise = 1,
    COD2_cod_gen_mul_div = 2,
    COD2_cod_gen_not_bool = 3,
    COD2_cod_gen_complement = 4,
    COD2_cod_gen_byte_swap = 5,
    COD2_cod_gen_conditional = 6,
    COD2_cod_gen_comma = 7,
    COD2_cod_gen_logical_and_or = 8,
    COD2_cod_gen_shift = 9,
    COD2_cod_gen_indirection = 10,
    COD2_cod_gen_strlen = 11,
    COD2_cod_gen_strcmp = 12,
    COD2_cod_gen_memcmp = 13,
    COD2_cod_gen_strcpy = 14,
    COD2_cod_gen_memcpy = 15,
    COD2_cod_gen_memset = 16,
    COD2_cod_gen_struct_assign = 17,
    COD2_cod_gen_negate = 18,
    COD2_cod_gen_abs = 19,
    COD2_cod_gen_postincdec = 20,
    COD2_cod_gen_eh_list = 21,
    COD2_cod_gen_eh_ctor = 22,
    COD2_cod_gen_eh_dtor = 23,
    COD2_cod_gen_empty_unused = 24,
    COD2_cod_gen_halt = 25,
    COD2_cod_gen_effects_only = 26,
    COD2_cod_gen_ptr_touch = 27,
    COD2_cod_gen_unexpected_op = 28,
};

void cod2_assert(int number)
{
    fatal_internal_error("cod2", number);
}

CodeItem *cod_gen_add_bitwise(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_add_bitwise); }
CodeItem *cod_gen_mul_div(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_mul_div); }
CodeItem *cod_gen_not_bool(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_not_bool); }
CodeItem *cod_gen_complement(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_complement); }
CodeItem *cod_gen_byte_swap(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_byte_swap); }
CodeItem *cod_gen_conditional(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_conditional); }
CodeItem *cod_gen_comma(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_comma); }
CodeItem *cod_gen_logical_and_or(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_logical_and_or); }
CodeItem *cod_gen_shift(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_shift); }
CodeItem *cod_gen_indirection(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_indirection); }
CodeItem *cod_gen_strlen(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_strlen); }
CodeItem *cod_gen_strcmp(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_strcmp); }
CodeItem *cod_gen_memcmp(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_memcmp); }
CodeItem *cod_gen_strcpy(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_strcpy); }
CodeItem *cod_gen_memcpy(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_memcpy); }
CodeItem *cod_gen_memset(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_memset); }
CodeItem *cod_gen_struct_assign(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_struct_assign); }
CodeItem *cod_gen_negate(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_negate); }
CodeItem *cod_gen_abs(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_abs); }
CodeItem *cod_gen_postincdec(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_postincdec); }
CodeItem *cod_gen_eh_list(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_eh_list); }
CodeItem *cod_gen_eh_ctor(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_eh_ctor); }
CodeItem *cod_gen_eh_dtor(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_eh_dtor); }
CodeItem *cod_gen_halt(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_halt); }
CodeItem *cod_gen_effects_only(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_effects_only); }
CodeItem *cod_gen_ptr_touch(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_ptr_touch); }
CodeItem *cod_gen_unexpected_op(ExprNode *, uint32_t *) { cod2_assert(COD2_cod_gen_unexpected_op); }

// Operators that generate nothing.
CodeItem *cod_gen_empty(ExprNode *, uint32_t *) { return nullptr; }
