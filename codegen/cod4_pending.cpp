// Generators of this module that are not built yet: each ends the run as
// an internal error.
#include "codegen/cod4.h"

CodeItem *cod_gen_bit_scan(ExprNode *, uint32_t *) { cod4_assert(COD4_IE_not_built); }
CodeItem *cod_gen_bit_string(ExprNode *, uint32_t *) { cod4_assert(COD4_IE_not_built); }
CodeItem *cod_gen_bit_test(ExprNode *, uint32_t *) { cod4_assert(COD4_IE_not_built); }
CodeItem *cod_gen_port(ExprNode *, uint32_t *) { cod4_assert(COD4_IE_not_built); }
CodeItem *cod_gen_inline_bytes(ExprNode *, uint32_t *) { cod4_assert(COD4_IE_not_built); }
CodeItem *cod_gen_pair(ExprNode *, uint32_t *) { cod4_assert(COD4_IE_not_built); }

