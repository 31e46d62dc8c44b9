// Relocation of code lists from a precompiled-header image, over a range
// of addresses that stands for the image's old place.
#include <gtest/gtest.h>

#include <cstdint>

#include "include/block.h"
#include "tests/unit/codegen/support/backend.h"

namespace {

using testsupport::BackEndTest;
using testsupport::stdout_to_stderr;

class PchRelocateTest : public BackEndTest {
protected:
    // The records and blocks as they lie now; the image was written
    // `delta` bytes higher.
    CodeItem records[6]{};
    BasicBlock block{};
    static constexpr uintptr_t delta = 0x100000;

    void SetUp() override
    {
        BackEndTest::SetUp();
        uintptr_t lo = (uintptr_t)records, hi = (uintptr_t)(records + 6);
        cod3_state.pch_start = lo + delta;
        cod3_state.pch_end = hi + delta;
        cod3_state.pch_delta = delta;
    }

    template <typename T>
    static T *old(T *p) { return (T *)((uintptr_t)p + delta); }
};

TEST_F(PchRelocateTest, LinksAndTargetsInTheOldRangeAreLowered)
{
    CodeItem &jmp = records[0], &mov = records[1], &bytes = records[2], &table = records[3], &reg = records[4];
    jmp.opcode = 0xE9;
    jmp.kind2 = kind_code;
    jmp.opnd2.code = old(&records[4]);
    jmp.next = old(&mov);
    mov.opcode = 0x8B;   // MOV EAX, [EBP + disp32] whose operand names a block
    mov.modrm = 0x85;
    mov.kind1 = kind_block;
    mov.opnd1.block = old((BasicBlock *)&records[5]);
    mov.next = old(&bytes);
    bytes.opcode = op_data;
    bytes.kind1 = kind_bytes;
    bytes.opnd1.b.length = 4;
    bytes.opnd1.b.bytes = old((uint8_t *)&records[5]);
    bytes.next = old(&table);
    table.opcode = op_data;
    table.flags = op_jump_table_flags;
    table.opnd1.block = old((BasicBlock *)&records[3]);
    table.next = old(&reg);
    // A register form keeps its operand fields whatever its kinds say.
    reg.opcode = 0x8B;
    reg.modrm = 0xC1;
    reg.kind1 = kind_code;
    reg.opnd1.code = old(&records[1]);
    reg.next = nullptr;

    CodeItem *head = old(&jmp);
    cod_pch_relocate_code(&head);
    EXPECT_EQ(head, &jmp);
    EXPECT_EQ(jmp.next, &mov);
    EXPECT_EQ(jmp.opnd2.code, &records[4]);
    EXPECT_EQ(mov.next, &bytes);
    EXPECT_EQ((void *)mov.opnd1.block, (void *)&records[5]);
    EXPECT_EQ((void *)bytes.opnd1.b.bytes, (void *)&records[5]);
    EXPECT_EQ((void *)table.opnd1.block, (void *)&records[3]);
    EXPECT_EQ(table.next, &reg);
    EXPECT_EQ(reg.opnd1.code, old(&records[1]));
}

TEST_F(PchRelocateTest, PointersOutsideTheRangeStay)
{
    CodeItem &a = records[0], &b = records[1];
    a.opcode = 0xEB;
    a.kind2 = kind_code;
    a.opnd2.code = (CodeItem *)cod3_state.pch_end;   // the end is outside
    a.next = old(&b);
    b.opcode = 0xE8;
    b.kind2 = kind_block;
    b.opnd2.block = &block;   // below the range
    CodeItem *head = old(&a);
    cod_pch_relocate_code(&head);
    EXPECT_EQ(a.opnd2.code, (CodeItem *)cod3_state.pch_end);
    EXPECT_EQ(b.opnd2.block, &block);

    CodeItem *empty = nullptr;
    cod_pch_relocate_code(&empty);   // an empty list is left alone
    EXPECT_EQ(empty, nullptr);
}

TEST_F(PchRelocateTest, OperandKindsThatCannotStandThereAreInternalErrors)
{
    EXPECT_EXIT((stdout_to_stderr(), cod_pch_relocate_code(nullptr)), ::testing::ExitedWithCode(1),
                "Internal error: cod3 14");
    records[0].opcode = 0x8B;   // a displacement without an operand kind
    records[0].modrm = 0x45;
    CodeItem *head = &records[0];
    EXPECT_EXIT((stdout_to_stderr(), cod_pch_relocate_code(&head)), ::testing::ExitedWithCode(1),
                "Internal error: cod3 16");
    records[0] = CodeItem{};
    records[0].opcode = 0xE9;   // a jump without a target kind
    EXPECT_EXIT((stdout_to_stderr(), cod_pch_relocate_code(&head)), ::testing::ExitedWithCode(1),
                "Internal error: cod3 16");
}

}  // namespace
