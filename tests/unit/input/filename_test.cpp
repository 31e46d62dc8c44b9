// The table of source files: the key, lookup without regard to case and a
// leading "./", slots, and the limit of entries.
#include "tests/unit/support/fixtures.h"

#include "include/list.h"
#include "include/srcpos.h"
#include "input/filename.h"
#include "input/pragma.h"

namespace {

using testsupport::stdout_to_stderr;

// The table lives for the whole process: each test uses names of its own.
class FiletabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::start_front_end(false);
    }
};

TEST_F(FiletabTest, Key)
{
    // Length plus the complete 4-byte groups, little-endian, with the case
    // bit of every byte cleared; the tail does not count.
    EXPECT_EQ(filetab_hash(""), 0u);
    EXPECT_EQ(filetab_hash("abc"), 3u);
    EXPECT_EQ(filetab_hash("abcd"), 4u + 0x44434241u);
    EXPECT_EQ(filetab_hash("abcdefg"), 7u + 0x44434241u);
    EXPECT_EQ(filetab_hash("abcdEFGH"), 8u + 0x44434241u + 0x48474645u);
    EXPECT_EQ(filetab_hash("ABCD"), filetab_hash("abcd"));
    // The sum wraps at 32 bits.
    EXPECT_EQ(filetab_hash("\xff\xff\xff\xff\xff\xff\xff\xff"), 8u + 2u * 0xdfdfdfdfu);
}

TEST_F(FiletabTest, LookupIgnoresCaseAndLeadingDot)
{
    EXPECT_EQ(filetab_find("key/never-entered.h"), nullptr);
    SourceFile *a = filetab_add("./Key/Alpha.h");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, "Key/Alpha.h");
    EXPECT_EQ(a->key, filetab_hash("Key/Alpha.h"));
    EXPECT_EQ(a->fflags, 0u);
    EXPECT_EQ(a->includes, nullptr);
    EXPECT_EQ(a->macros, nullptr);
    EXPECT_EQ(a->macros_tail, nullptr);

    for (const char *name : {"key/alpha.h", "KEY/ALPHA.H", "./key/alpha.h", ".\\Key/Alpha.h"}) {
        EXPECT_EQ(filetab_find(name), a) << name;
        EXPECT_EQ(filetab_add(name), a) << name;
    }
    // Only one leading "./" is dropped.
    EXPECT_EQ(filetab_find("././key/alpha.h"), nullptr);

    // Same key, told apart by the names.
    SourceFile *b1 = filetab_add("key/same1");
    SourceFile *b2 = filetab_add("key/same2");
    EXPECT_EQ(b1->key, b2->key);
    EXPECT_NE(b1, b2);
    EXPECT_EQ(filetab_find("KEY/SAME2"), b2);
}

TEST_F(FiletabTest, SlotsStayPut)
{
    SourceFile *a = filetab_add("slots/a.h");
    SourceFile **slot = filetab_index_of(a);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(*slot, a);
    EXPECT_EQ(slot, &filetab_files[slot - filetab_files]);
    filetab_add("slots/b.h");
    EXPECT_EQ(filetab_index_of(a), slot);

    SourceFile stranger{};
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            filetab_index_of(&stranger);
        },
        ::testing::ExitedWithCode(1), "^Internal error: filename 83\n$");
}

TEST_F(FiletabTest, CompareNames)
{
    EXPECT_EQ(filetab_compare_names("./A/b.H", "a/B.h"), 0);
    EXPECT_EQ(filetab_compare_names("a.h", ".\\A.H"), 0);
    EXPECT_NE(filetab_compare_names("a.h", "a.hpp"), 0);
    EXPECT_NE(filetab_compare_names("a.h", "b.h"), 0);
}

// A loaded table as an image holds it: the pointers inside the image name
// the range it was written for, `recorded`; relocation moves them into
// `image`, where the bytes are, and leaves the others.
struct FakeTableImage {
    SourceFile files[2];
    SourceFile *slots[2];
    ListCell cell;
    char names[2][16];
};

TEST_F(FiletabTest, ALoadedTableIsRelocatedMergedAndRebound)
{
    static FakeTableImage image;
    static FakeTableImage recorded;
    memset(&image, 0, sizeof image);
    intptr_t offset = (intptr_t)((uintptr_t)&recorded - (uintptr_t)&image);
    auto at_recorded = [&](void *p) { return (void *)((uintptr_t)p + (uintptr_t)offset); };
    strcpy(image.names[0], "img/Main.h");
    strcpy(image.names[1], "img/inc.h");
    static SourceFile outside_file;   // in the current heap: stays
    for (int i = 0; i < 2; i++) {
        image.files[i].name = (char *)at_recorded(image.names[i]);
        image.slots[i] = (SourceFile *)at_recorded(&image.files[i]);
    }
    image.files[0].fflags = SF_main | SF_from_image;
    image.files[1].fflags = SF_once;
    image.files[1].words[0] = 7;
    image.files[0].includes = (ListCell *)at_recorded(&image.cell);
    image.cell.data = at_recorded(&image.files[1]);
    image.files[1].sym_lists[0] = (Symbol *)&outside_file;

    PragmaImageRange saved = pragma_ph_range;
    pragma_ph_range = {(uintptr_t)&recorded, sizeof recorded, offset};
    EXPECT_EQ(filetab_relocate_ptr(at_recorded(&image.cell)), &image.cell);
    EXPECT_EQ(filetab_relocate_ptr(&outside_file), &outside_file);
    EXPECT_EQ(filetab_relocate_ptr(nullptr), nullptr);
    filetab_relocate_lists(image.slots, 2);
    pragma_ph_range = saved;

    EXPECT_EQ(image.slots[0], &image.files[0]);
    EXPECT_STREQ(image.files[1].name, "img/inc.h");
    EXPECT_EQ(image.files[0].includes, &image.cell);
    EXPECT_EQ(image.cell.data, &image.files[1]);
    EXPECT_EQ(image.files[1].sym_lists[0], (Symbol *)&outside_file);

    // The current table already knows one of the names.
    SourceFile *known = filetab_add("IMG/INC.H");
    filetab_merge_loaded(image.slots, 2);
    SourceFile *main_file = filetab_find("img/main.h");
    ASSERT_NE(main_file, nullptr);
    EXPECT_NE(main_file, &image.files[0]);
    EXPECT_EQ(main_file->fflags, (uint32_t)SF_main);   // the once and main bits only
    EXPECT_EQ(known->fflags, (uint32_t)SF_once);
    EXPECT_EQ(known->words[0], 7u);
    // The include list now names the current table's entry.
    ASSERT_NE(main_file->includes, nullptr);
    EXPECT_EQ(main_file->includes->data, known);
    filetab_nop(nullptr);
}

TEST_F(FiletabTest, RebindingANameTheTableLacksIsAnInternalError)
{
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            static SourceFile absent;
            static char name[] = "rebind/never-entered.h";
            absent.name = name;
            static ListCell cell;
            cell.data = &absent;
            filetab_rebind_list(&cell);
            exit(3);
        },
        ::testing::ExitedWithCode(1), "Internal error: filename");
}

TEST_F(FiletabTest, AtMost1024Files)
{
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            SourceFile *first = filetab_add("limit/first.h");
            char name[32];
            for (int i = 0; filetab_count < FILETAB_MAX; i++) {
                snprintf(name, sizeof name, "limit/%d.h", i);
                filetab_add(name);
            }
            // A name already entered is still found when the table is full.
            if (filetab_add("LIMIT/FIRST.H") != first)
                exit(3);
            filetab_add("limit/one-too-many.h");
            exit(4);
        },
        ::testing::ExitedWithCode(1), "Fatal error: max of 1024 include files exceeded");
}

}  // namespace
