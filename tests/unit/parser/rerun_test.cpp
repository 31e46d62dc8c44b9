// The whole tool run several times in one process, as the fuzz target runs
// it: every end of a run comes back through the armed return point, and
// the reset of every module makes the next run give what a fresh process
// gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/util.h"
#include "parser/nwc.h"
#include "tests/unit/support/fixtures.h"

namespace {

struct Run {
    int status;
    std::string out;   // standard output
    std::string d;     // the D file, empty when none was written
};

std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Run run_tool(std::vector<std::string> args, const char *d_name)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (d_name)
        unlink(d_name);
    fflush(stdout);
    int saved = dup(1);
    FILE *capture = tmpfile();
    dup2(fileno(capture), 1);
    Run r{};
    try {
        r.status = nwc_main((int)args.size(), argv.data());
    } catch (const UtilRunEnd &end) {
        r.status = end.status;
    }
    nwc_reset_run();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    r.out = file_text("/proc/self/fd/" + std::to_string(fileno(capture)));
    fclose(capture);
    if (d_name)
        r.d = file_text(d_name);
    return r;
}

// The runs of the child: a header with a counted error, one that ends with
// a fatal error (an include file that is missing, with the input stack
// still full), a clean C++ header, one that ends inside an asm block, a
// start without arguments, then the first header again.
bool reruns_agree()
{
    testsupport::write_file("a.h", "#define N 3\n"
                                   "struct s { int a; unsigned b : 3; };\n"
                                   "typedef struct s S;\n"
                                   "int f(int);\n"
                                   "undefined_t x;\n");
    testsupport::write_file("b.h", "#define M 1\n#include \"missing.h\"\nint g;\n");
    testsupport::write_file("c.h", "struct t { int m; };\nextern \"C\" int h(int);\nint k;\n");
    // Too many errors inside an asm block: the run ends with operands of
    // the inline assembler still live.
    std::string asm_block = "static void f(void)\n{\n    __asm {\n";
    for (int i = 0; i < 14; i++)
        asm_block += "        int 1, 2, " + std::to_string(i) + "\n";
    testsupport::write_file("d.h", asm_block + "    }\n}\n");
    // What earlier tests left in this process goes first, under the
    // untracked heap; from here on every block is tracked.
    nwc_reset_run();
    heap_track_blocks();
    util_arm_return_point(true);

    Run first = run_tool({"quillan", "a.h"}, "a.d");
    Run fatal = run_tool({"quillan", "b.h"}, "b.d");
    Run cpp = run_tool({"quillan", "-cpp", "c.h"}, "c.d");
    Run in_asm = run_tool({"quillan", "d.h"}, "d.d");
    Run banner = run_tool({"quillan"}, nullptr);
    Run again = run_tool({"quillan", "a.h"}, "a.d");

    bool ok = true;
    auto check = [&](bool c, const char *what) {
        if (!c) {
            fprintf(stderr, "failed: %s\n", what);
            ok = false;
        }
    };
    check(first.status == 1, "the counted error gives status 1");
    check(first.d.find("struct s") != std::string::npos, "the first run writes the struct");
    check(fatal.status == 1, "the fatal error gives status 1");
    check(fatal.out.find("Fatal error") != std::string::npos, "the fatal error is reported");
    check(fatal.d.find("M = 1") != std::string::npos, "the D file keeps what came before the fatal error");
    check(cpp.status == 0, "the C++ header converts without error");
    check(in_asm.status == 1 && in_asm.out.find("Fatal error: too many errors") != std::string::npos,
          "too many errors in an asm block end the run");
    check(banner.status == 1 && !banner.out.empty(), "a start without arguments prints the banner");
    check(again.status == first.status, "the status is the same again");
    check(again.out == first.out, "the diagnostics are the same again");
    check(again.d == first.d, "the D file is the same again");
    util_arm_return_point(false);
    return ok;
}

}  // namespace

TEST(RerunDeath, TheToolRunsAgainInOneProcessWithTheSameResults)
{
    std::string dir = testsupport::make_temp_dir("quillan-rerun");
    ASSERT_NE(dir, "");
    EXPECT_EXIT(
        {
            if (chdir(dir.c_str()) != 0)
                _exit(2);
            _exit(reruns_agree() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    testsupport::remove_dir(dir);
}
