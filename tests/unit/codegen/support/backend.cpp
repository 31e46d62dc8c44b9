/*
 * Puts the code generator into one known state before each back-end test and puts the saved state
 * back afterwards. SetUp saves, resets, installs the recorder and selects the 32-bit model, which
 * a test can change through target. The static helpers build code records and fill their operands,
 * and encode runs a list through cod_emit_code, whose writes reach rec through the object-writer
 * hooks.
 */
#include "tests/unit/codegen/support/backend.h"

#include <cstring>

#include "codegen/cg87.h"
#include "codegen/cgcod_frame.h"
#include "codegen/cgreg.h"
#include "codegen/cod1_helper.h"
#include "codegen/cod4.h"
#include "include/tycodes.h"

namespace testsupport {

// The code generator's per-run state, as a fresh process has it: what one
// test's function leaves (allocation masks, frame and layout, x87 stack,
// register-use vectors, helper references) must not reach the next.
static void generator_reset()
{
    cgcod_reset();
    cgreg_reset();
    cg_frame_reset();
    cg_layout_reset();
    cg87_reset();
    cod4_reset();
    cod1_helper_reset();
}

void BackEndTest::SetUp()
{
    FrontEndTest::SetUp();
    // Saving comes before the resets below, and target reads saved.props, so neither can move
    // ahead of this line.
    saved.save();
    saved_regsave = cg_default_regsave;
    saved_regs = cg_reg_state;
    cgen_reset();
    cod3_reset();
    generator_reset();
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
    writer_hooks_reset();
    cgen_reset();
    cod3_reset();
    generator_reset();
    saved.restore();
    cg_default_regsave = saved_regsave;
    cg_reg_state = saved_regs;
    FrontEndTest::TearDown();
}

void BackEndTest::target(int word_size)
{
    // Starting from the saved tables keeps a call independent of the model chosen before: a switch
    // from 4 to 2 does not build on what the 32-bit set-up left.
    cod_opcode_props = saved.props;
    cod_opcode_props_0f = saved.props_0f;
    opcode_props_before_setup32();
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

CodeItem *BackEndTest::sym1(CodeItem *c, unsigned kind, Symbol *s, uint32_t offset)
{
    c->kind1 = (uint8_t)kind;
    c->opnd1.s.offset = offset;
    c->opnd1.s.sym = s;
    return c;
}

CodeItem *BackEndTest::sym2(CodeItem *c, unsigned kind, Symbol *s, uint32_t offset)
{
    c->kind2 = (uint8_t)kind;
    c->opnd2.s.offset = offset;
    c->opnd2.s.sym = s;
    return c;
}

std::vector<uint8_t> BackEndTest::encode(CodeItem *list, uint32_t at)
{
    // Drops the bytes and references of an earlier encode, so look at rec before encoding again.
    rec.clear();
    out_segments[SEG_code].offset = at;
    uint32_t end = cod_emit_code(list);
    std::vector<uint8_t> &all = rec.bytes[SEG_code];
    if (all.size() < end)
        all.resize(end);   // a reference at the end leaves its field unwritten
    if (all.size() < at)
        return {};
    // The recorder fills the gap below `at` with zeros and the slice cuts it off: 3 bytes emitted
    // at 0x100 make a vector of 0x103 bytes and a result of 3.
    return std::vector<uint8_t>(all.begin() + at, all.end());
}

}  // namespace testsupport
