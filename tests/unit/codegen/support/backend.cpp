#include "tests/unit/codegen/support/backend.h"

#include <cstring>

#include "include/tycodes.h"

namespace testsupport {

void BackEndTest::SetUp()
{
    FrontEndTest::SetUp();
    saved_word_size = ty_size_table[ty_near_ptr];
    saved_props = cod_opcode_props;
    saved_props_0f = cod_opcode_props_0f;
    saved_frame_rm = cod_frame_rm;
    saved_stack_align = cod_stack_align;
    saved_long = cod_long_regs;
    saved_long2 = cod_long2_regs;
    saved_quad = cod_quad_regs;
    saved_regsave = cg_default_regsave;
    saved_alloc = cod_alloc_regs;
    saved_byte = cod_byte_regs;
    saved_regs = cg_reg_state;
    memcpy(saved_segments, out_segments, sizeof saved_segments);
    cgen_reset();
    cod3_reset();
    cg_reg_state = RegState{};
    settings.flags4 = 0;
    settings.sse = 0;
    settings.target_cpu = 7;
    settings.target_env = 0x100;
    rec.install();
    target(4);
}

void BackEndTest::TearDown()
{
    ty_size_table[ty_near_ptr] = (int8_t)saved_word_size;
    cod_opcode_props = saved_props;
    cod_opcode_props_0f = saved_props_0f;
    cod_frame_rm = saved_frame_rm;
    cod_stack_align = saved_stack_align;
    cod_long_regs = saved_long;
    cod_long2_regs = saved_long2;
    cod_quad_regs = saved_quad;
    cg_default_regsave = saved_regsave;
    cod_alloc_regs = saved_alloc;
    cod_byte_regs = saved_byte;
    cg_reg_state = saved_regs;
    memcpy(out_segments, saved_segments, sizeof saved_segments);
    writer_hooks_reset();
    cgen_reset();
    cod3_reset();
    FrontEndTest::TearDown();
}

void BackEndTest::target(int word_size)
{
    cod_opcode_props = saved_props;
    cod_opcode_props_0f = saved_props_0f;
    // The tables as they stand before the 32-bit set-up.
    if (cod_opcode_props[0xA0] == 0x45) {
        for (int op = 0xA0; op <= 0xA3; op++)
            cod_opcode_props[op] = 0x43;
        for (int op = 0x80; op <= 0x8F; op++)
            cod_opcode_props_0f[op] = 0x44;
    }
    ty_size_table[ty_near_ptr] = (int8_t)word_size;
    // The parameters at load, before the 32-bit set-up.
    cod_frame_rm = 6;
    cod_long_regs = 0x5;
    cod_long2_regs = 0xA;
    cod_quad_regs = 0xF;
    cod_stack_align = 2;
    if (word_size != 2)
        cod3_setup_target32();
    cod_alloc_regs = word_size == 8 ? 0xFFCF : 0xCF;
    cod_byte_regs = word_size == 8 ? 0xFFCF : 0x0F;
}

CodeItem *BackEndTest::item(uint32_t opcode, uint32_t flags, uint8_t modrm, uint8_t sib, uint8_t rex)
{
    CodeItem *c = code_item_alloc();
    c->opcode = opcode;
    c->flags = flags;
    c->modrm = modrm;
    c->sib = sib;
    c->rex = rex;
    return c;
}

CodeItem *BackEndTest::with1(CodeItem *c, unsigned kind, int64_t value)
{
    c->kind1 = (uint8_t)kind;
    c->opnd1.value = value;
    return c;
}

CodeItem *BackEndTest::with2(CodeItem *c, unsigned kind, int64_t value)
{
    c->kind2 = (uint8_t)kind;
    c->opnd2.value = value;
    return c;
}

std::vector<uint8_t> BackEndTest::encode(CodeItem *list, uint32_t at)
{
    rec.clear();
    out_segments[SEG_code].offset = at;
    uint32_t end = cod_emit_code(list);
    std::vector<uint8_t> &all = rec.bytes[SEG_code];
    if (all.size() < end)
        all.resize(end);   // a reference at the end leaves its field unwritten
    if (all.size() < at)
        return {};
    return std::vector<uint8_t>(all.begin() + at, all.end());
}

}  // namespace testsupport
