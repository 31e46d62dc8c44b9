// The run-time helper of each conversion done without the inline x87:
// (operator, helper number) pairs, searched in order.
#include "codegen/cod4_shared.h"

namespace cod4 {

const ConversionHelper conversion_helpers[16] = {
    {op_d2l, 24},   {op_l2d, 25},   {op_d2s, 26},   {op_s2d, 27},   {op_d2us, 28},  {op_us2d, 29},
    {op_d2ul, 30},  {op_ul2d, 31},  {op_d2f, 32},   {op_f2d, 33},   {op_d2ll, 34},  {op_ll2d, 35},
    {op_d2ull, 36}, {op_ull2d, 37}, {op_handle2far, 39}, {op_cvt123, 40},
};

}  // namespace cod4
