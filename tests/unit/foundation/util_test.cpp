// Internal errors, the exit path, the console interrupt, the heap wrappers
// and the character helpers.
#include "tests/unit/support/fixtures.h"

#include <csignal>
#include <cstdint>

#include "foundation/util.h"
#include "input/file.h"

namespace {

using testsupport::stdout_to_stderr;

// Checks number, character and heap helpers in process, and checks calls that end the program in
// death-test children, where exit status and error output can be matched. Death tests match only
// stderr, so statements that expect a message first call stdout_to_stderr. Children that go
// through several steps use private statuses such as 9 to show which step failed.
class UtilDeath : public ::testing::Test {
protected:
    // The threadsafe style runs the test again in a new process, so setup placed before an
    // EXPECT_EXIT also takes effect in the child.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST(Util, Log2OfPowersOfTwoOnly)
{
    struct {
        uint64_t v;
        int want;
    } cases[] = {{0, -1}, {1, 0}, {2, 1}, {6, -1}, {1ull << 40, 40}, {1ull << 63, 63}, {~0ull, -1}};
    for (auto &c : cases)
        EXPECT_EQ(bits_log2_exact(c.v), c.want) << c.v;
}

TEST(Util, CharacterClasses)
{
    for (int c = 0; c < 128; c++) {
        // Tab through carriage return (9 to 13) fall between the two ranges and are not stray.
        bool stray = (c >= 1 && c <= 8) || (c >= 0x0E && c <= 0x1F);
        EXPECT_EQ(char_is_stray(c), stray) << c;
        EXPECT_EQ(char_is_nul_cr_del(c), c == 0 || c == '\r' || c == 0x7F) << c;
    }
}

TEST(Util, HeapWrappersAllowEmptyRequests)
{
    void *p = heap_alloc_array(0, 16);   // may be null; must not end the run
    heap_free_array(p);
    p = heap_calloc_array(16, 0);
    heap_free(p);
    EXPECT_EQ(heap_strdup(nullptr), nullptr);
    char *s = heap_strdup("abc");
    EXPECT_STREQ(s, "abc");
    s = static_cast<char *>(heap_realloc_array(s, 4, 100));
    EXPECT_STREQ(s, "abc");
    heap_free(s);
}

TEST_F(UtilDeath, OverflowingArrayRequestIsOutOfMemoryNotAShortBlock)
{
    // With a 64-bit size_t this is 2^63 + 1: times 2 it wraps to 2, times 4 to 4, so an unchecked
    // product would yield a tiny block.
    size_t big = SIZE_MAX / 2 + 2;
    EXPECT_EXIT((stdout_to_stderr(), (void)heap_alloc_array(big, 2)), ::testing::ExitedWithCode(1),
                "^Fatal error: out of memory\n$");
    EXPECT_EXIT((stdout_to_stderr(), (void)heap_calloc_array(big, 4)), ::testing::ExitedWithCode(1),
                "^Fatal error: out of memory\n$");
    EXPECT_EXIT((stdout_to_stderr(), (void)heap_realloc_array(nullptr, 3, big)),
                ::testing::ExitedWithCode(1), "^Fatal error: out of memory\n$");
}

TEST_F(UtilDeath, InternalErrorPrintsOneLineAndEndsWithStatusOne)
{
    EXPECT_EXIT((stdout_to_stderr(), fatal_internal_error("tk", 263)), ::testing::ExitedWithCode(1),
                "^Internal error: tk 263\n$");
}

TEST_F(UtilDeath, ExitPathStatuses)
{
    EXPECT_EXIT(fatal_exit(255), ::testing::ExitedWithCode(255), "");
    EXPECT_EXIT(fatal_exit_error(), ::testing::ExitedWithCode(1), "");
}

TEST_F(UtilDeath, ExitPathReleasesTheUniqueNameOnce)
{
    // The child derives its temporary name from this: "a.h" gives the prefix "?%a_h", with the dot
    // replaced.
    settings.source_name = const_cast<char *>("a.h");
    EXPECT_EXIT(
        {
            char *name = file_temp_name();
            if (strncmp(name, "?%a_h", 5) != 0)
                _exit(9);
            file_free_temp_name();   // the normal end releases it first
            fatal_exit(4);           // the exit path finds nothing left
        },
        ::testing::ExitedWithCode(4), "");
    settings.source_name = nullptr;
}

TEST_F(UtilDeath, ConsoleInterruptSetsTheFlagThatThePollingPointsRead)
{
    // Status 8 would mean that the second poll returned. Without a handler, SIGQUIT would kill the
    // child by signal, which ExitedWithCode rejects.
    EXPECT_EXIT(
        {
            console_ctrl_install();
            file_check_interrupt();    // not set yet: goes on
            raise(SIGINT);
            if (util_interrupt_flag != 1)
                _exit(9);
            raise(SIGQUIT);
            file_check_interrupt();
            _exit(8);
        },
        ::testing::ExitedWithCode(255), "");
}

}  // namespace
