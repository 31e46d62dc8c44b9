// The table of source files: the key, lookup without regard to case and a
// leading "./", slots, and the limit of entries.
#include "tests/unit/support/fixtures.h"

#include "input/filename.h"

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
