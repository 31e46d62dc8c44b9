// Instruction records and code lists: the record pool, the joins, and the
// builders that append one record.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "include/block.h"
#include "tests/unit/codegen/support/backend.h"

namespace {

using testsupport::BackEndTest;

// Checks how instruction records are allocated, linked, filled and recycled. Builders take a list,
// append a record and return the head; passing null starts a new list, which is how most tests get
// a single record to inspect. Freed records go back to a pool in cgen_state and are handed out
// again, so several tests compare record addresses and not just contents. Register constants in
// cg_reg_state and the optimiser flags in settings also steer what some builders emit, and target
// switches the memory model that others depend on.
class CgenTest : public BackEndTest {
protected:
    // Flattens a list into its record addresses, so one comparison checks order, identity and
    // length.
    static std::vector<CodeItem *> items(CodeItem *list)
    {
        std::vector<CodeItem *> v;
        for (; list; list = list->next)
            v.push_back(list);
        return v;
    }
    static CodeItem *op(uint32_t opcode) { return cgen_append_op(nullptr, opcode); }
};

TEST_F(CgenTest, FreedListsAreReusedHeadFirstAndZeroed)
{
    CodeItem *a = op(0x90), *b = op(0x91), *c = op(0x92);
    CodeItem *d = op(0x93), *e = op(0x94);
    CodeItem *list = codelist_join3(a, b, c);
    // These values are left behind on purpose: they must be gone when the records come back from
    // the pool.
    a->flags = 0xFFFF;
    b->opnd2.value = -1;
    code_list_free(list);
    code_list_free(d);   // a second list goes in front of the first
    // After both frees the pool reads d, a, b, c, and allocation takes from its front.
    EXPECT_EQ(code_item_alloc(), d);
    CodeItem *first = code_item_alloc();
    EXPECT_EQ(first, a);
    EXPECT_EQ(first->flags, 0u);
    EXPECT_EQ(first->opcode, 0u);
    EXPECT_EQ(first->next, nullptr);
    CodeItem *second = code_item_alloc();
    EXPECT_EQ(second, b);
    EXPECT_EQ(second->opnd2.value, 0);
    EXPECT_EQ(code_item_alloc(), c);
    EXPECT_NE(code_item_alloc(), e);   // e was never freed: the pool gives a fresh record
    code_list_free(nullptr);            // changes nothing
    // The four freed records have been taken again and the fresh one came from outside the list,
    // so nothing is left.
    EXPECT_EQ(cgen_state.free_list, nullptr);
}

// Only the exact data opcode owns bytes, and a jump-table entry holds a
// block that is not the record's: freeing either releases nothing of it.
TEST_F(CgenTest, FreeingReleasesOnlyTheBytesOfDataRecords)
{
    // Static storage, not a heap block: releasing it along with the record would be an invalid
    // free.
    static uint8_t foreign[8];
    BasicBlock block{};
    CodeItem *marker = item(0x136);
    marker->opnd1.b.length = 8;
    marker->opnd1.b.bytes = foreign;
    // This record has the data opcode, so only its flags tell the free routine that it owns no
    // bytes.
    CodeItem *entry = item(op_data, op_jump_table_flags);
    entry->opnd1.block = &block;
    entry->opnd1.b.bytes = (uint8_t *)&block;   // even a block address in the bytes' place stays
    const uint8_t data[] = {1, 2, 3};
    CodeItem *list = cgen_append_bytes(codelist_join(marker, entry), data, sizeof data);
    CodeItem *bytes = cgen_code_last(list);
    ASSERT_EQ(bytes->opcode, op_data);
    code_list_free(list);
    // Freed records stay in the pool and are zeroed only when handed out again, so their pointers
    // can still be compared here.
    EXPECT_EQ(marker->opnd1.b.bytes, foreign);
    EXPECT_EQ(entry->opnd1.block, &block);
}

TEST_F(CgenTest, JoinsKeepOrderAndTakeEmptyListsAnywhere)
{
    EXPECT_EQ(codelist_join(nullptr, nullptr), nullptr);
    // The opcodes serve only as distinct tags; the joins look at links, not at what a record
    // encodes.
    CodeItem *a = op(1), *b = op(2), *c = op(3), *d = op(4), *e = op(5), *f = op(6);
    EXPECT_EQ(codelist_join(nullptr, b), b);
    EXPECT_EQ(codelist_join3(nullptr, b, nullptr), b);
    EXPECT_EQ(items(b), (std::vector<CodeItem *>{b}));
    b->next = nullptr;
    CodeItem *all = codelist_join6(a, nullptr, b, c, nullptr, codelist_join(d, codelist_join(e, f)));
    EXPECT_EQ(items(all), (std::vector<CodeItem *>{a, b, c, d, e, f}));
    EXPECT_EQ(codelist_join4(nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(cgen_code_last(all), f);
    EXPECT_EQ(cgen_code_last(nullptr), nullptr);
}

TEST_F(CgenTest, FlagAndRexHelpersTouchTheLastRecordOnly)
{
    cgen_code_orflags(nullptr, ci_opsize);   // nothing to touch
    cgen_code_orrex(nullptr, REX_W);
    // The first record must stay untouched, which shows that the helpers walk to the end instead
    // of changing the head.
    CodeItem *list = codelist_join(op(1), op(2));
    cgen_code_orflags(list, ci_opsize);
    cgen_code_orrex(list, REX_W);
    EXPECT_EQ(list->flags, 0u);
    EXPECT_EQ(list->next->flags, (uint32_t)ci_opsize);
    EXPECT_EQ(list->next->rex, REX_W);
}

TEST_F(CgenTest, BuildersFillOnlyWhatTheyName)
{
    int sym_stand_in;
    // The packed address splits by byte from the low end: ModRM 0x45, SIB 0x05, REX 0x06, spare
    // 0xAB.
    CodeItem *list = cgen_append_op_ea(nullptr, 0x8B, 0xAB060545);
    EXPECT_EQ(list->modrm, 0x45);
    EXPECT_EQ(list->sib, 0x05);
    EXPECT_EQ(list->rex, 0x06);
    EXPECT_EQ(list->spare, 0xAB);
    EXPECT_EQ(list->flags, 0u);

    target(8);   // REX bits are allowed in the 64-bit model only
    // The low byte, 0x25, is the SIB. Bits 16 and 18 are set, giving REX.B (1) plus REX.X (2),
    // which is 3.
    CodeItem *ms = cgen_append_op_modrm_sib(nullptr, 0x8B, 0x04, 0x50025);
    EXPECT_EQ(ms->rex, 3);   // B from bit 16, X from bit 18
    EXPECT_EQ(ms->sib, 0x25);
    target(4);

    // This builder fills the second operand with a symbol at offset 0 and sets no flags, unlike
    // the value, slot and two-operand builders below, which set ci_fix_off.
    CodeItem *imm = cgen_append_op_ea_imm(nullptr, 0xE8, 0, kind_func, &sym_stand_in);
    EXPECT_EQ(imm->flags, 0u);
    EXPECT_EQ(imm->kind1, kind_none);
    EXPECT_EQ(imm->kind2, kind_func);
    EXPECT_EQ(imm->opnd2.s.offset, 0u);
    EXPECT_EQ((void *)imm->opnd2.s.sym, (void *)&sym_stand_in);

    CodeItem *val = cgen_append_op_ea_val(nullptr, 0x81, 0xC1, 0x12345678);
    EXPECT_EQ(val->flags, (uint32_t)ci_fix_off);
    EXPECT_EQ(val->kind2, kind_const);
    EXPECT_EQ(val->opnd2.value, 0x12345678);

    // The slot goes in the first operand, where the address is described; the second stays empty.
    CodeItem *fl = cgen_append_op_ea_fl(nullptr, 0x89, 0x85, kind_cse, 3);
    EXPECT_EQ(fl->flags, (uint32_t)ci_fix_off);
    EXPECT_EQ(fl->kind1, kind_cse);
    EXPECT_EQ(fl->opnd1.slot, 3);
    EXPECT_EQ(fl->kind2, kind_none);

    CodeItem *two = cgen_append_op_2ea(nullptr, 0xC7, 0x85, kind_auto, 8, kind_const, -1);
    EXPECT_EQ(two->flags, (uint32_t)ci_fix_off);
    EXPECT_EQ(two->kind1, kind_auto);
    EXPECT_EQ(two->opnd1.slot, 8);
    EXPECT_EQ(two->kind2, kind_const);
    EXPECT_EQ(two->opnd2.value, -1);

    CodeItem *nop = cgen_append_fixed_op(nullptr);
    EXPECT_EQ(nop->opcode, op_nop);
}

TEST_F(CgenTest, BytesAreCopiedIntoTheRecord)
{
    uint8_t buf[] = {0x0F, 0x0B, 0xCC};
    CodeItem *c = cgen_append_bytes(nullptr, buf, sizeof buf);
    // Changing the source after the call shows that the record holds its own copy, which freeing
    // the list then releases.
    buf[0] = 0;
    EXPECT_EQ(c->opcode, op_data);
    EXPECT_EQ(c->kind1, kind_bytes);
    ASSERT_EQ(c->opnd1.b.length, 3u);
    EXPECT_EQ(c->opnd1.b.bytes[0], 0x0F);
    EXPECT_EQ(c->opnd1.b.bytes[2], 0xCC);
    code_list_free(c);
}

TEST_F(CgenTest, LineRecordsGoAtTheEndOrInFront)
{
    SourcePos pos{42, nullptr};
    CodeItem *empty = nullptr;
    // The list is passed by address because a line record can become the new head, as it does for
    // an empty list here.
    cgen_append_linnum_to(&empty, pos);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->opcode, ps_line);
    EXPECT_EQ(empty->opnd1.pos.Slinnum, 42u);
    EXPECT_EQ(empty->next, nullptr);

    CodeItem *body = op(0x90);
    CodeItem *list = body;
    cgen_append_linnum_to(&list, pos);
    // With a non-empty list this call puts the record in front, while cgen_append_linnum_at below
    // adds its record at the end.
    EXPECT_EQ(list->opcode, ps_line);
    EXPECT_EQ(list->next, body);
    cgen_append_linnum_at(&list, SourcePos{43, nullptr});
    EXPECT_EQ(cgen_code_last(list)->opnd1.pos.Slinnum, 43u);
}

TEST_F(CgenTest, StackDepthRecordsAreLeftOutForZeroAndInTheSixteenBitModel)
{
    CodeItem *list = op(0x90);
    // Zero adds no record, and the list comes back as it was.
    EXPECT_EQ(cgen_append_special_value(list, 0), list);
    EXPECT_EQ(list->next, nullptr);
    cgen_append_special_value(list, -8);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->next->opcode, ps_stack_adjust);
    EXPECT_EQ(list->next->opnd1.value, -8);
    cgen_append_special_value2(list, 2);
    EXPECT_EQ(cgen_code_last(list)->opcode, ps_x87_result);
    EXPECT_EQ(cgen_code_last(list)->opnd1.value, 2);
    // In this model even non-zero values add nothing, so an empty list stays null.
    target(2);
    EXPECT_EQ(cgen_append_special_value(nullptr, 4), nullptr);
    EXPECT_EQ(cgen_append_special_value2(nullptr, 1), nullptr);
}

TEST_F(CgenTest, KnownRegisterConstantsAreFoundLowestFirst)
{
    // 99 is no register number, so it shows whether a failed search wrote to the result.
    unsigned reg = 99;
    EXPECT_FALSE(cgen_reg_with_value(0xFF, 7, &reg));
    // Bits 1 and 3 are set. A constant counts only while its register's bit is set here, whatever
    // const_value holds.
    cg_reg_state.const_valid = 0x0A;   // CX and BX
    cg_reg_state.const_value[1] = 7;
    cg_reg_state.const_value[3] = 7;
    EXPECT_TRUE(cgen_reg_with_value(0xFF, 7, &reg));
    EXPECT_EQ(reg, 1u);
    // The first argument is a mask of allowed registers: 0x08 leaves only register 3, although
    // register 1 holds the same value.
    EXPECT_TRUE(cgen_reg_with_value(0x08, 7, &reg));
    EXPECT_EQ(reg, 3u);
    reg = 99;
    // 0x05 allows registers 0 and 2, neither of which has a known constant.
    EXPECT_FALSE(cgen_reg_with_value(0x05, 7, &reg));
    EXPECT_EQ(reg, 99u);
    // A register already holding the value is reused: nothing is loaded.
    CodeItem *list = op(0x90);
    EXPECT_EQ(cgen_append_reg_value(list, 0x08, 7, &reg, 0), list);
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(reg, 3u);
    EXPECT_EQ(cgen_append_elem_code(list, nullptr, nullptr, 0), list);
}

// Immediates that a register is known to hold become the register form
// when optimising.
TEST_F(CgenTest, CopiesTurnKnownImmediatesIntoRegisters)
{
    cg_reg_state.const_valid = 0x40;   // SI holds 0x1234
    cg_reg_state.const_value[6] = 0x1234;
    // The optimising flag is still off, so the immediate stays although SI is known to hold it.
    CodeItem *plain = cgen_append_op_ea_val(nullptr, 0x81, 0xF8 | 0x3, 0x1234);   // CMP EBX, 0x1234
    EXPECT_EQ(plain->opcode, 0x81u);
    settings.flags4 |= 0x2;
    CodeItem *c = cgen_append_op_ea_val(nullptr, 0x81, 0xF8 | 0x3, 0x1234);
    // The operation number 7 in the ModRM reg field gives the register opcode: 7 * 8 + 1 = 0x39.
    // That frees the reg field for the source, so 0xFB becomes 0xF3.
    EXPECT_EQ(c->opcode, 0x39u);   // CMP r/m32, r32
    EXPECT_EQ(c->modrm, 0xF3);     // reg ESI, r/m EBX
    EXPECT_EQ(c->kind2, kind_none);
    // In a byte instruction register number 6 means DH, not the low byte of SI, so the immediate
    // must stay.
    CodeItem *b = cgen_append_op_ea_val(nullptr, 0x80, 0xC0 | 0x1, 0x1234);   // the byte form wants AL-BL
    EXPECT_EQ(b->opcode, 0x80u);
}

TEST_F(CgenTest, MisusedBuildersAreInternalErrors)
{
    using testsupport::stdout_to_stderr;
    // A REX prefix is refused outside the 64-bit model.
    CodeItem t{};
    t.rex = REX_W;
    EXPECT_EXIT((stdout_to_stderr(), cgen_append_copy(nullptr, &t)), ::testing::ExitedWithCode(1),
                "Internal error: cgen 1");
    // 0x8D is LEA, which cannot be encoded without a ModRM operand, so the plain opcode builder
    // rejects it.
    EXPECT_EXIT((stdout_to_stderr(), cgen_append_op(nullptr, 0x8D)), ::testing::ExitedWithCode(1),
                "Internal error: cgen 2");
    EXPECT_EXIT((stdout_to_stderr(), cgen_append_op_ea_fl(nullptr, 0x8B, 0, 34, 0)),
                ::testing::ExitedWithCode(1), "Internal error: cgen 3");
    // Both kinds are unacceptable here, and error 3 shows that the first operand is checked before
    // the second.
    EXPECT_EXIT((stdout_to_stderr(), cgen_append_op_2ea(nullptr, 0x8B, 0, 40, 0, 34, 0)),
                ::testing::ExitedWithCode(1), "Internal error: cgen 3");
    // With an acceptable first kind the check reaches the second operand, which has its own
    // number, 4.
    EXPECT_EXIT((stdout_to_stderr(), cgen_append_op_2ea(nullptr, 0x8B, 0, 1, 0, 34, 0)),
                ::testing::ExitedWithCode(1), "Internal error: cgen 4");
}

}  // namespace
