/*
 * Gives nine code generators bodies that consist of a single assertion with COD2_IE_not_built.
 * They read neither the node nor the wanted mask and have no return statement, so they rely on
 * cod2_assert not coming back.
 */
#include "codegen/cod2.h"
CodeItem *cod_gen_indirection(ExprNode *, uint32_t *) { cod2_assert(COD2_IE_not_built); }
CodeItem *cod_gen_strlen(ExprNode *, uint32_t *) { cod2_assert(COD2_IE_not_built); }
CodeItem *cod_gen_strcmp(ExprNode *, uint32_t *) { cod2_assert(COD2_IE_not_built); }
CodeItem *cod_gen_memcmp(ExprNode *, uint32_t *) { cod2_assert(COD2_IE_not_built); }
CodeItem *cod_gen_strcpy(ExprNode *, uint32_t *) { cod2_assert(COD2_IE_not_built); }
CodeItem *cod_gen_memcpy(ExprNode *, uint32_t *) { cod2_assert(COD2_IE_not_built); }
CodeItem *cod_gen_memset(ExprNode *, uint32_t *) { cod2_assert(COD2_IE_not_built); }
CodeItem *cod_gen_struct_assign(ExprNode *, uint32_t *) { cod2_assert(COD2_IE_not_built); }
CodeItem *cod_gen_postincdec(ExprNode *, uint32_t *) { cod2_assert(COD2_IE_not_built); }
