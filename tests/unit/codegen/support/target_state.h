// The encoder's target state that back-end and inline-assembler tests
// change: the word size, the opcode property tables, the frame and register
// parameters of the memory model, and the output segments. A test saves it
// at set-up and puts it back at tear-down.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>

#include "codegen/cgcod.h"
#include "codegen/cod3.h"
#include "dwriter/out.h"
#include "include/tycodes.h"

namespace testsupport {

struct SavedTarget {
    int word_size = 0;
    std::array<uint8_t, 256> props{}, props_0f{};
    int frame_rm = 0, stack_align = 0;
    uint32_t long_regs = 0, long2_regs = 0, quad_regs = 0, alloc_regs = 0, byte_regs = 0;
    SegmentRecord segments[SEG_COUNT]{};

    void save()
    {
        word_size = ty_size_table[ty_near_ptr];
        props = cod_opcode_props;
        props_0f = cod_opcode_props_0f;
        frame_rm = cod_frame_rm;
        stack_align = cod_stack_align;
        long_regs = cod_long_regs;
        long2_regs = cod_long2_regs;
        quad_regs = cod_quad_regs;
        alloc_regs = cod_alloc_regs;
        byte_regs = cod_byte_regs;
        memcpy(segments, out_segments, sizeof segments);
    }

    void restore() const
    {
        ty_size_table[ty_near_ptr] = (int8_t)word_size;
        cod_opcode_props = props;
        cod_opcode_props_0f = props_0f;
        cod_frame_rm = frame_rm;
        cod_stack_align = stack_align;
        cod_long_regs = long_regs;
        cod_long2_regs = long2_regs;
        cod_quad_regs = quad_regs;
        cod_alloc_regs = alloc_regs;
        cod_byte_regs = byte_regs;
        memcpy(out_segments, segments, sizeof segments);
    }
};

// Puts the opcode property tables back as they stand before the 32-bit
// set-up, where that set-up has changed them.
inline void opcode_props_before_setup32()
{
    if (cod_opcode_props[0xA0] == 0x45) {
        for (int op = 0xA0; op <= 0xA3; op++)
            cod_opcode_props[op] = 0x43;
        for (int op = 0x80; op <= 0x8F; op++)
            cod_opcode_props_0f[op] = 0x44;
    }
}

}  // namespace testsupport
