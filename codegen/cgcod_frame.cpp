// Stack frame layout: where each frame area lies relative to the frame
// base.
#include "codegen/cgcod_frame.h"

#include "codegen/cod3.h"
#include "foundation/util.h"

CgFrameLayout cg_layout = {};

void cg_layout_reset()
{
    cg_layout = CgFrameLayout{};
}

int32_t cg_align_frame_offset(int32_t offset, int32_t alignment, int32_t bias)
{
    if (offset > 0)
        fatal_internal_error("cgcod", CGCOD_align_positive);
    if (alignment > cod_stack_align)
        alignment = cod_stack_align;
    if (alignment) {
        int64_t distance = (int64_t)bias - offset;
        if (distance < 0)
            fatal_internal_error("cgcod", CGCOD_align_distance);
        int64_t r = distance % alignment;
        if (r)
            offset -= alignment - (int32_t)r;
    }
    return offset;
}
