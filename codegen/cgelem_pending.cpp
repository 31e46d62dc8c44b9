// Handlers whose bodies are still to come: each reports an internal error
// of the module until its family lands.
#include "codegen/cgelem_internal.h"

ExprNode *cgelem_not(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_logic); }
ExprNode *cgelem_to_bool(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_logic); }
ExprNode *cgelem_cond(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_logic); }
ExprNode *cgelem_comma(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_logic); }
ExprNode *cgelem_oror(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_logic); }
ExprNode *cgelem_andand(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_logic); }
ExprNode *cgelem_relational(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_logic); }
ExprNode *cgelem_struct_value(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_assign); }
ExprNode *cgelem_negate_assign(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_assign); }
ExprNode *cgelem_post_incdec(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_assign); }
ExprNode *cgelem_assign(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_assign); }
ExprNode *cgelem_opassign(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_assign); }
ExprNode *cgelem_ull_to_double(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_conv); }
ExprNode *cgelem_narrow_half(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_conv); }
ExprNode *cgelem_widen_byte(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_conv); }
ExprNode *cgelem_widen_long(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_conv); }
ExprNode *cgelem_narrow_wide(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_conv); }
ExprNode *cgelem_handle_to_far(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_conv); }
ExprNode *cgelem_near_to_far(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_conv); }
ExprNode *cgelem_real_part(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_conv); }
ExprNode *cgelem_imag_part(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_conv); }
ExprNode *cgelem_high_half(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_conv); }
ExprNode *cgelem_bitfield(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_mem); }
ExprNode *cgelem_indirect(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_mem); }
ExprNode *cgelem_address(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_mem); }
ExprNode *cgelem_strcpy(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_mem); }
ExprNode *cgelem_strcmp(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_mem); }
ExprNode *cgelem_block_memory(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_mem); }
ExprNode *cgelem_param_list(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_mem); }
ExprNode *cgelem_call(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_mem); }
ExprNode *cgelem_eh_marker(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_mem); }
ExprNode *cgelem_pair(ExprNode *, int) { cgelem_assert(CGELEM_IE_pending_mem); }
bool cgelem_compare_chain(ExprNode **) { cgelem_assert(CGELEM_IE_pending_logic); }
