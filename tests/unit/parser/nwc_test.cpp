// The program driver's end of run: the D file's close is checked.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "include/settings.h"
#include "input/file.h"
#include "parser/nwc.h"

namespace {

// /dev/full opens normally but refuses writes. The ten bytes fit in the 32768-byte buffer, so the
// failure first appears when the close flushes them. Reaching _exit(0) would mean that it went
// unnoticed, and the status check would fail.
TEST(NwcDeath, FailedWriteOfTheDFileEndsTheRunWithStatusOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            fflush(stdout);
            dup2(2, 1);
            settings.output_name = const_cast<char *>("x.d");
            file_d_stream = fopen("/dev/full", "w");
            setvbuf(file_d_stream, nullptr, _IOFBF, 32768);
            fputs("module x;\n", file_d_stream);
            nwc_close_d_file();
            _exit(0);
        },
        ::testing::ExitedWithCode(1), "^Fatal error: error writing output file 'x.d'\n$");
}

TEST(Nwc, ClosingWithoutADFileDoesNothing)
{
    // The stream is a global, so it is put back afterwards.
    FILE *saved = file_d_stream;
    file_d_stream = nullptr;
    nwc_close_d_file();
    EXPECT_EQ(file_d_stream, nullptr);
    file_d_stream = saved;
}

}  // namespace
