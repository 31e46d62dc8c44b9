// Static-data definition records: inline and heap bytes, zero runs with
// their merging and the running offset, addresses, common blocks, the total
// size and the record free list.
#include "tests/unit/support/fixtures.h"

#include "include/dt.h"
#include "include/type.h"
#include "parser/init.h"
#include "repr/backconfig.h"
#include "repr/dt.h"
#include "repr/type.h"

namespace {

using testsupport::stdout_to_stderr;

// The report of internal error `number` of the module.
std::string dt_internal(int number)
{
    return "^Internal error: dt " + std::to_string(number) + "\n$";
}

// Fixture whose list member is the record chain under test. TearDown frees whatever the list holds
// at the end, so a test that builds records elsewhere hands them over by assigning to it.
class DataDefTest : public ::testing::Test {
protected:
    DataDef *list = nullptr;
    CompileSettings saved_settings{};

    void SetUp() override
    {
        testsupport::start_front_end(false);
        saved_settings = settings;
        // Fixed 32-bit sizes make the expected totals constant; the far pointer differs from the
        // others so that a mix-up of pointer codes shows.
        ty_size_table[ty_ptr] = 4;
        ty_size_table[ty_cs_ptr] = 4;
        ty_size_table[ty_int] = 4;
        ty_size_table[ty_far_ptr] = 6;
        settings.ptr_type = ty_ptr;
        typenode_module_init();
        // Appending zeros adds to this global, so it must start at 0 for the exact offsets checked
        // below.
        init_running_offset = 0;
    }

    void TearDown() override
    {
        datadef_free_list(list);
        tytab_reset();
        backconfig_reset();
        settings = saved_settings;
    }

    int length() const
    {
        int n = 0;
        for (DataDef *d = list; d; d = d->next)
            n++;
        return n;
    }
};

TEST_F(DataDefTest, SevenBytesAreHeldInlineAndEightGoToTheHeap)
{
    const char text[] = "abcdefghij";
    // A length of 0 creates no record at all.
    datadef_append_bytes(&list, 0, text);
    EXPECT_EQ(list, nullptr);
    datadef_append_bytes(&list, 7, text);
    datadef_append_bytes(&list, 8, text);
    datadef_append_dword(&list, 0x04030201);

    ASSERT_EQ(length(), 3);
    DataDef *inl = list, *heap = list->next, *dword = heap->next;
    EXPECT_EQ(inl->kind, DD_inline_bytes);
    // The first inline byte is the length, followed by the data, so seven bytes take eight in the
    // record.
    EXPECT_EQ(inl->data.inl[0], 7);
    EXPECT_EQ(memcmp(inl->data.inl + 1, "abcdefg", 7), 0);
    EXPECT_EQ(heap->kind, DD_bytes);
    EXPECT_EQ(heap->size, 8u);
    // The bytes were copied; the record does not point into the caller's buffer.
    EXPECT_NE((const void *)heap->data.bytes, (const void *)text);
    EXPECT_EQ(memcmp(heap->data.bytes, "abcdefgh", 8), 0);
    EXPECT_EQ(dword->kind, DD_inline_bytes);
    EXPECT_EQ(memcmp(dword->data.inl, "\x04\x01\x02\x03\x04", 5), 0);   // little-endian
    // 7 + 8 + 4 = 19; the length bytes of the inline records are not counted.
    EXPECT_EQ(datadef_size(list), 19u);
}

TEST_F(DataDefTest, AdjacentZeroRunsMergeAndRunsSeparatedByBytesStaySeparate)
{
    DataDef *first = datadef_append_zeros(&list, 3);
    datadef_append_zeros(&list, 5);
    datadef_append_zeros(&list, 2);
    datadef_append_bytes(&list, 1, "x");
    datadef_append_zeros(&list, 4);
    // 3 + 5 + 2 + 4 = 14. The single "x" byte does not move the offset, only zero runs do.
    EXPECT_EQ(init_running_offset, 14u);

    datadef_merge_zero_runs(list);
    ASSERT_EQ(length(), 3);
    EXPECT_EQ(list, first);
    EXPECT_EQ(first->kind, DD_zeros);
    // The first record absorbs the two behind it, 3 + 5 + 2 = 10, and keeps its address. The run
    // of 4 after the "x" stays apart, so the total is 10 + 1 + 4 = 15.
    EXPECT_EQ(first->data.count, 10u);
    EXPECT_EQ(first->next->kind, DD_inline_bytes);
    EXPECT_EQ(first->next->next->data.count, 4u);
    EXPECT_EQ(datadef_size(list), 15u);
    EXPECT_FALSE(datadef_is_all_zeros(list));
}

TEST_F(DataDefTest, AppendingNoZerosChangesNothingAndReturnsTheLastRecord)
{
    EXPECT_EQ(datadef_append_zeros(&list, 0), nullptr);
    EXPECT_EQ(list, nullptr);
    datadef_append_bytes(&list, 2, "ab");
    // With nothing to append the last record is returned, and null when the list is empty.
    EXPECT_EQ(datadef_append_zeros(&list, 0), list);
    EXPECT_EQ(length(), 1);
    EXPECT_EQ(init_running_offset, 0u);
}

TEST_F(DataDefTest, SizeCountsAddressesByTheirPointerCodeAndCommonBlocksAsZero)
{
    Symbol *owner = (Symbol *)calloc(1, sizeof(Symbol) + 2);
    datadef_append_string_address(&list, ty_ptr, owner, 3, "hi");
    datadef_append_symbol_address(&list, owner, 8, ty_far_ptr);
    datadef_append_code_offset(&list, 0x10);
    ASSERT_EQ(length(), 3);
    EXPECT_EQ(list->kind, DD_string_addr);
    EXPECT_EQ(list->owner, owner);
    // The length of 3 given above includes the terminating zero of "hi".
    EXPECT_EQ(memcmp(list->data.bytes, "hi", 3), 0);
    EXPECT_EQ(list->next->data.sym, owner);
    EXPECT_EQ(list->next->offset, 8u);
    EXPECT_EQ(list->next->next->ptr_type, ty_cs_ptr);
    // Each address counts by its own pointer code: 4 for ty_ptr, 6 for ty_far_ptr and 4 for
    // ty_cs_ptr. The string's own bytes are not included.
    EXPECT_EQ(datadef_size(list), 4u + 6u + 4u);

    DataDef *common = nullptr;
    datadef_append_zeros(&common, 64);
    EXPECT_TRUE(datadef_is_all_zeros(common));
    datadef_mark_common(common);
    EXPECT_EQ(common->kind, DD_common);
    datadef_concat(&list, common);
    // datadef_last() returns the address of the final link, which is where a further record would
    // be attached.
    EXPECT_EQ(*datadef_last(&list), nullptr);
    // The 64 zeros of the common block add nothing, so the size stays at 14.
    EXPECT_EQ(datadef_size(list), 14u);
    EXPECT_EQ(datadef_size(nullptr), 0u);
    free(owner);
}

TEST_F(DataDefTest, CommonZerosOfASymbolHaveTheSizeOfItsType)
{
    Symbol *s = (Symbol *)calloc(1, sizeof(Symbol) + 2);
    TypeNode *a = typenode_new_with_next(ty_array, typenode_basic_types[ty_int]);
    a->dim = 5;
    typenode_store(&s->type, a);
    datadef_common_zeros(s);
    ASSERT_NE(s->dt, nullptr);
    EXPECT_EQ(s->dt->kind, DD_common);
    // Five elements of the 4-byte int give 20, although the size reported for the record is 0.
    EXPECT_EQ(s->dt->data.count, 20u);
    EXPECT_EQ(datadef_size(s->dt), 0u);
    // Handing the record to the fixture lets TearDown free it after the symbol is gone.
    list = s->dt;
    typenode_release(s->type);
    free(s);
}

TEST_F(DataDefTest, ReleasedRecordsAreReusedZeroed)
{
    // Nine bytes go to the heap, so the pointer and the size are nonzero before the release, and
    // finding them zero afterwards proves the clearing.
    datadef_append_bytes(&list, 9, "123456789");
    DataDef *old = list;
    datadef_free_list(list);
    list = nullptr;
    DataDef *d = datadef_new(DD_head);
    EXPECT_EQ(d, old);
    EXPECT_EQ(d->kind, DD_head);
    EXPECT_EQ(d->data.bytes, nullptr);
    EXPECT_EQ(d->size, 0u);
    list = d;
}

TEST_F(DataDefTest, BadCountsKindsAndCommonMarksAreInternalErrors)
{
    EXPECT_EXIT((stdout_to_stderr(), datadef_append_zeros(&list, -1)), ::testing::ExitedWithCode(1),
                dt_internal(83));
    datadef_append_bytes(&list, 1, "x");
    EXPECT_EXIT((stdout_to_stderr(), datadef_mark_common(list)), ::testing::ExitedWithCode(1),
                dt_internal(176));
    // A null record is refused with the same error as a record that is not a zero run.
    EXPECT_EXIT((stdout_to_stderr(), datadef_mark_common(nullptr)), ::testing::ExitedWithCode(1),
                dt_internal(176));
    list->kind = 8;
    EXPECT_EXIT((stdout_to_stderr(), datadef_size(list)), ::testing::ExitedWithCode(1), dt_internal(203));
    // The valid kind is put back because the record still has to be freed in TearDown. The line
    // that spoiled it ran in the parent, not in the child.
    list->kind = DD_inline_bytes;
}

}  // namespace
