// The D output stream: what reaches the file, in what order, and after
// which ends of the run.
#include "tests/unit/support/fixtures.h"

#include <fstream>
#include <iterator>

#include "foundation/util.h"
#include "input/file_dstream.h"

namespace {

class DStream : public ::testing::Test {
protected:
    std::string dir, path;
    FILE *f = nullptr;

    void SetUp() override
    {
        dir = testsupport::make_temp_dir("quillan-dstream-");
        path = dir + "/x.d";
        file_d_reset();
        f = file_d_open(path.c_str());
        ASSERT_NE(f, nullptr);
    }

    void TearDown() override
    {
        if (f)
            fclose(f);
        file_d_reset();
        testsupport::remove_dir(dir);
    }

    std::string contents()
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    void close()
    {
        EXPECT_EQ(fclose(f), 0);
        f = nullptr;
    }

    void echo(const std::string &line, bool comment_open)
    {
        file_d_echo_write(f, line.data(), line.size(), comment_open);
    }
};

// Nothing reaches the file line by line; everything does at the close, in
// the order written, also text many times the buffer's size.
TEST_F(DStream, BuffersAndKeepsTheOrder)
{
    std::string want;
    fputs("module x;\n", f);
    want += "module x;\n";
    EXPECT_EQ(contents(), "");
    for (int i = 0; i < 20000; i++) {
        std::string line = "//C     int f" + std::to_string(i) + "(int);\n";
        echo(line, false);
        fprintf(f, "int  f%d(int);\n", i);
        fputc('\n', f);
        want += line + "int  f" + std::to_string(i) + "(int);\n\n";
    }
    // Full buffers went out whole; the rest waits.
    std::string part = contents();
    EXPECT_GT(part.size(), 0u);
    EXPECT_LT(part.size(), want.size());
    EXPECT_EQ(part, want.substr(0, part.size()));
    std::string big(100000, 'x');
    fwrite(big.data(), 1, big.size(), f);
    want += big;
    close();
    EXPECT_EQ(contents(), want);
}

// Text written while the echo is inside an open block comment follows the
// first echoed line that leaves it; the flush writes held text too.
TEST_F(DStream, TextInsideAnOpenCommentFollowsIt)
{
    echo("//C     int f(int a); \n", false);
    echo("/* first line\n", true);
    fputs("extern (C):\nint  f(int a);\n", f);
    echo("   middle\n", true);
    fputs("int  g();\n", f);
    echo("   last */\n", false);
    fputs("const K = 1;\n", f);
    echo("/* again\n", true);
    fputs("int x;\n", f);
    file_d_flush();
    EXPECT_EQ(contents(),
              "//C     int f(int a); \n/* first line\n   middle\n   last */\n"
              "extern (C):\nint  f(int a);\nint  g();\nconst K = 1;\n/* again\nint x;\n");
    close();
}

// Another stream gets echoed lines as they stand.
TEST(DStreamOther, EchoToAnotherStreamIsPlain)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *m = open_memstream(&buf, &len);
    file_d_echo_write(m, "/* open\n", 8, true);
    fputs("int a;\n", m);
    fclose(m);
    EXPECT_EQ(std::string(buf, len), "/* open\nint a;\n");
    free(buf);
}

// The exit path of an internal error writes out the buffer.
TEST_F(DStream, InternalErrorWritesTheBuffer)
{
    EXPECT_EXIT(
        {
            testsupport::stdout_to_stderr();
            fputs("module x;\n", f);
            echo("//C     int a;\n", false);
            fatal_internal_error("x", 1);
        },
        ::testing::ExitedWithCode(1), "^Internal error: x 1\n$");
    EXPECT_EQ(contents(), "module x;\n//C     int a;\n");
}

// A write that fails shows in the stream's error indicator and its close.
TEST(DStreamFull, FailedWritesAreReported)
{
    file_d_reset();
    FILE *f = file_d_open("/dev/full");
    ASSERT_NE(f, nullptr);
    std::string big(70000, 'x');
    fwrite(big.data(), 1, big.size(), f);
    fputs("more\n", f);
    EXPECT_NE(ferror(f), 0);
    EXPECT_NE(fclose(f), 0);
    file_d_reset();
}

}  // namespace
