// The operand kinds whose operand value holds a Symbol in its second word,
// one row per kind.
#include "include/code.h"

const uint8_t code_kind_has_symbol[OPERAND_KINDS] = {
    0,  //  0 kind_none
    0,  //  1 kind_const
    0,  //  2 kind_expr
    1,  //  3 kind_func
    1,  //  4 kind_data
    1,  //  5 kind_reg
    1,  //  6 kind_pseudo_reg
    1,  //  7 kind_auto
    1,  //  8 kind_regvar_frame
    1,  //  9 kind_param
    1,  // 10 kind_extern
    0,  // 11 kind_code
    0,  // 12 kind_block
    1,  // 13 kind_udata
    0,  // 14 kind_cse
    0,  // 15 kind_switch
    0,  // 16 kind_float_save
    0,  // 17 kind_disp
    0,  // 18 kind_seg_offset
    0,  // 19 kind_ctor
    0,  // 20 kind_dtor
    0,  // 21 kind_reg_save
    0,  // 22 kind_bytes
    0,  // 23 kind_x87_temp
    1,  // 24 kind_far_data
    1,  // 25 kind_cs_data
    0,  // 26 kind_local_size
    1,  // 27 kind_sym27
    1,  // 28 kind_bp_rel
    0,  // 29 kind_position
    0,  // 30 kind_block_addr
    0,  // 31 kind_alloca
    1,  // 32 kind_stack_rel
    0,  // 33 kind_last
};
