// Index times a constant in an address: the element is reached through the
// LEA forms of the multiplier, in global data and in the frame; run in the
// emulator against the host compiler's build of the same text, and the
// forms read from the disassembly.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

#pragma GCC push_options
#pragma GCC optimize("wrapv")
namespace sc {
#include "tests/cgrun/cases/scaled.c"
}  // namespace sc
#pragma GCC pop_options

namespace {

using runcase::Args;
using runcase::decimal;

#define CASE2(f) {#f, 2, [](const Args &a) { return decimal(sc::f(ARG(0, int32_t), ARG(1, int32_t))); }}

class RunScaledIndex : public runcase::RunTest {};

TEST_P(RunScaledIndex, MultipliedIndexReachesItsElement)
{
    check("scaled.c", {CASE2(at3),  CASE2(at5),  CASE2(at9),  CASE2(at6),  CASE2(at12), CASE2(at24),
                       CASE2(at10), CASE2(at20), CASE2(at40), CASE2(at18), CASE2(at36), CASE2(at72),
                       CASE2(at15), CASE2(at25), CASE2(at27), CASE2(at45), CASE2(at81), CASE2(sh4),
                       CASE2(sh5),  CASE2(sh6),  CASE2(words3), CASE2(local6), CASE2(local12)});
}

INSTANTIATE_TEST_SUITE_P(Settings, RunScaledIndex, ::testing::ValuesIn(runcase::setting_sets));

bool any_matches(const std::vector<std::string> &code, const char *pattern)
{
    std::regex re(pattern);
    for (const std::string &s : code)
        if (std::regex_search(s, re))
            return true;
    return false;
}

// With the expression optimizer on, the multiplier's steps are the address
// forms: no multiply instruction, and the operand of the access is the last
// step.
TEST(ScaledIndexForms, MultiplierStepsAreTheOperand)
{
    if (!runcase::have_harness)
        GTEST_SKIP() << "no execution harness";
    std::string text = runcase::disassembly(runcase::case_path("scaled.c"), "-o");
    struct Row {
        const char *func;
        const char *lea;       // the first step, or null when it folds into the operand
        const char *operand;   // the operand of the byte access
    } rows[] = {
        {"at3", nullptr, R"(byte ptr \[(e..) \+ \1\*2\])"},
        {"at5", nullptr, R"(byte ptr \[(e..) \+ \1\*4\])"},
        {"at9", nullptr, R"(byte ptr \[(e..) \+ \1\*8\])"},
        {"at6", R"(lea (e..), \[(e..) \+ \2\*2\])", R"(byte ptr \[e..\*2\])"},
        {"at40", R"(lea (e..), \[(e..) \+ \2\*4\])", R"(byte ptr \[e..\*8\])"},
        {"at72", R"(lea (e..), \[(e..) \+ \2\*8\])", R"(byte ptr \[e..\*8\])"},
        {"at15", R"(lea (e..), \[(e..) \+ \2\*4\])", R"(byte ptr \[(e..) \+ \1\*2\])"},
        {"at81", R"(lea (e..), \[(e..) \+ \2\*8\])", R"(byte ptr \[(e..) \+ \1\*8\])"},
        {"sh5", R"(lea e.., \[e..\*8\])", R"(byte ptr \[e..\*4\])"},
        {"local6", R"(lea (e..), \[(e..) \+ \2\*2\])", R"(byte ptr \[esp \+ e..\*2 \+ 0x)"},
    };
    for (const Row &row : rows) {
        std::vector<std::string> code = runcase::instructions_of(text, row.func);
        EXPECT_FALSE(any_matches(code, "^imul ")) << row.func << "\n" << text;
        if (row.lea) {
            EXPECT_TRUE(any_matches(code, row.lea)) << row.func << "\n" << text;
        }
        EXPECT_TRUE(any_matches(code, row.operand)) << row.func << "\n" << text;
    }
}

}  // namespace
