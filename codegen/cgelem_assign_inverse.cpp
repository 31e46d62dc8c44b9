// The inverse of each conversion operator 95-130: the conversion that takes
// a value back to the converted operand's type; 0 where there is none.
#include "codegen/cgelem_internal.h"

extern const uint8_t cgelem_inverse_conversion[op_cvt130 - op_cvt95 + 1] = {
    op_bool,      // op_cvt95
    op_l2d,       // op_d2l
    op_d2l,       // op_l2d
    op_s2d,       // op_d2s
    op_d2s,       // op_s2d
    op_us2d,      // op_d2us
    op_d2us,      // op_us2d
    op_ul2d,      // op_d2ul
    op_d2ul,      // op_ul2d
    op_ll2d,      // op_d2ll
    op_d2ll,      // op_ll2d
    op_ull2d,     // op_d2ull
    op_d2ull,     // op_ull2d
    op_f2d,       // op_d2f
    op_d2f,       // op_f2d
    op_l2s,       // op_s2l
    op_l2s,       // op_us2l
    op_s2l,       // op_l2s
    op_s2c,       // op_uc2s
    op_s2c,       // op_sc2s
    op_sc2s,      // op_s2c
    op_ll2l,      // op_ul2ll
    op_ll2l,      // op_l2ll
    op_l2ll,      // op_ll2l
    op_cent2ll,   // op_ull2cent
    op_cent2ll,   // op_ll2cent
    op_ll2cent,   // op_cent2ll
    op_none,      // op_handle2far
    op_none,      // op_cvt123
    op_near2far,  // op_far2near
    op_far2near,  // op_near2far
    op_far16_2near, // op_near2far16
    op_near2far16,  // op_far16_2near
    op_d2ld,      // op_ld2d
    op_ld2d,      // op_d2ld
    op_ull2d,     // op_cvt130
};
