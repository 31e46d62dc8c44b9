// Moving a memory operand by an offset: an operand through registers alone
// has no displacement field and takes the form with one; the absolute
// forms and the forms that already have one keep their form; the offset
// reaches the encoded instruction.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codegen/cod1.h"
#include "tests/unit/codegen/support/backend.h"

namespace {

using testsupport::BackEndTest;

class EaOffsetTest : public BackEndTest {};

TEST_F(EaOffsetTest, OperandForms)
{
    struct Case {
        int word;
        uint8_t modrm, sib;
        unsigned kind;
        int32_t offset;
        uint8_t want_modrm;
        unsigned want_kind;
        int64_t want_value;
    } cases[] = {
        {4, 0x00, 0, kind_disp, 7, 0x80, kind_disp, 7},         // [eax] -> [eax+7]
        {4, 0x04, 0x98, kind_disp, 4, 0x84, kind_disp, 4},      // [eax+ebx*4]
        {4, 0x04, 0x24, kind_const, -4, 0x84, kind_const, -4},  // [esp]
        {4, 0x07, 0, kind_none, 8, 0x87, kind_const, 8},        // [edi] of a checked pointer
        {4, 0x40, 0, kind_const, 12, 0x80, kind_const, 14},     // [eax+2]: the byte field widened
        {4, 0x80, 0, kind_disp, 4, 0x80, kind_disp, 0x14},      // [eax+0x10]
        {4, 0x05, 0, kind_const, 4, 0x05, kind_const, 0x1004},  // absolute
        {4, 0x04, 0x85, kind_const, 4, 0x04, kind_const, 0x24}, // [eax*4+disp32]
        {4, 0x00, 0, kind_disp, 0, 0x00, kind_disp, 0},         // no offset: [eax] stays
        {2, 0x07, 0, kind_disp, 2, 0x87, kind_disp, 2},         // [bx] -> [bx+2]
        {2, 0x05, 0, kind_disp, 6, 0x85, kind_disp, 6},         // [di] -> [di+6]
        {2, 0x06, 0, kind_const, 2, 0x06, kind_const, 0x102},   // absolute
    };
    for (const Case &c : cases) {
        target(c.word);
        CodeItem *item = BackEndTest::item(0x8B, 0, c.modrm, c.sib);
        item->kind1 = c.kind;
        int64_t start = c.want_value - c.offset;
        if (c.kind == kind_none)
            start = 0;
        item->opnd1.value = start;
        cod_ea_add_offset(item, c.offset);
        EXPECT_EQ(item->modrm, c.want_modrm) << "word " << c.word << " modrm " << (int)c.modrm << " sib " << (int)c.sib;
        EXPECT_EQ(item->kind1, c.want_kind) << "modrm " << (int)c.modrm;
        EXPECT_EQ(item->opnd1.value, c.want_value) << "modrm " << (int)c.modrm;
        EXPECT_EQ(item->sib, c.sib);
    }
}

// The next and the previous word of [ecx]: MOV EAX,[ECX+4] and back to
// MOV EAX,[ECX+0].
TEST_F(EaOffsetTest, WordStepsEncodeTheDisplacement)
{
    target(4);
    CodeItem *item = BackEndTest::item(0x8B, 0, 0x01);
    item->kind1 = kind_const;
    cod_ea_next_word(item);
    EXPECT_EQ(encode(item), (std::vector<uint8_t>{0x8B, 0x81, 4, 0, 0, 0}));
    cod_ea_prev_word(item);
    EXPECT_EQ(item->opnd1.value, 0);
    EXPECT_EQ(item->modrm, 0x81);
}

}  // namespace
