// Block exits run in the emulator: switches of every form the 32-bit model
// chooses (jump table from 0 or from the smallest case, compare chain and
// tree, one- and two-register values, signed and unsigned), the tables in
// the data segment and, with -R, in the code segment; gotos forward and
// back; returns with and without a value. Each is compared with the host
// compiler's build of the same text over the case values, their
// neighbours and the boundary values.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Signed overflow wraps in the target's arithmetic: the host build of the
// cases must do the same.
#pragma GCC push_options
#pragma GCC optimize("wrapv")
namespace switches {
#include "tests/cgrun/cases/switches.c"
}  // namespace switches
namespace regvars {
#include "tests/cgrun/cases/regvars.c"
}  // namespace regvars
namespace helpers {
#include "tests/cgrun/cases/helpers.c"
}  // namespace helpers
#pragma GCC pop_options
#pragma GCC diagnostic pop

namespace {

using runcase::Args;
using runcase::decimal;

class ExitRunTest : public runcase::RunTest {
protected:
    // Like check, over the given values (and their neighbours) in the
    // first argument position as well as the usual inputs.
    void check_values(const char *file, const std::vector<runcase::RunCase> &cases, const std::vector<int64_t> &values)
    {
        std::vector<runcase::Call> calls;
        std::vector<std::string> wanted;
        for (const runcase::RunCase &c : cases) {
            std::vector<Args> in = runcase::inputs(c.arity);
            for (int64_t v : values)
                for (int64_t d = -1; d <= 1; d++) {
                    Args a(c.arity, 3);
                    a[0] = (int64_t)((uint64_t)v + (uint64_t)d);
                    in.push_back(a);
                }
            for (const Args &a : in) {
                calls.push_back({c.func, a});
                wanted.push_back(c.host(a));
            }
        }
        std::vector<std::string> got = runcase::run_all(GetParam(), runcase::case_path(file), calls);
        for (size_t i = 0; i < calls.size(); i++) {
            std::string shown;
            for (int64_t x : calls[i].args)
                shown += " " + std::to_string(x);
            std::string g = i < got.size() ? got[i] : got.empty() ? "(nothing)" : "(ended after: " + got.back() + ")";
            ASSERT_EQ(g, wanted[i]) << calls[i].func << shown << " with switches \"" << GetParam() << "\"";
        }
    }
};

TEST_P(ExitRunTest, SwitchesReachTheirCaseOrTheDefault)
{
    check_values("switches.c",
                 {
                     {"dense", 1, [](const Args &a) { return decimal(switches::dense(ARG(0, int32_t))); }},
                     {"dense_from", 1, [](const Args &a) { return decimal(switches::dense_from(ARG(0, int32_t))); }},
                     {"dense_negative", 1, [](const Args &a) { return decimal(switches::dense_negative(ARG(0, int32_t))); }},
                     {"sparse", 1, [](const Args &a) { return decimal(switches::sparse(ARG(0, int32_t))); }},
                     {"three", 1, [](const Args &a) { return decimal(switches::three(ARG(0, int32_t))); }},
                     {"unsigned_dense", 1, [](const Args &a) { return decimal(switches::unsigned_dense(ARG(0, uint32_t))); }},
                     {"unsigned_sparse", 1, [](const Args &a) { return decimal(switches::unsigned_sparse(ARG(0, uint32_t))); }},
                     {"shared_cases", 1, [](const Args &a) { return decimal(switches::shared_cases(ARG(0, int32_t))); }},
                     {"wide_switch", 1, [](const Args &a) { return decimal(switches::wide_switch(ARG(0, int64_t))); }},
                     {"wide_dense", 1, [](const Args &a) { return decimal(switches::wide_dense(ARG(0, int64_t))); }},
                     {"unsigned_wide", 1, [](const Args &a) { return decimal(switches::unsigned_wide(ARG(0, uint64_t))); }},
                     {"no_cases", 1, [](const Args &a) { return decimal(switches::no_cases(ARG(0, int32_t))); }},
                 },
                 {1, 4, 6, 100, 104, -3, 2, -100, 1000, 7, 0xFFFFFFF9ll, 0xFFFFFFFDll, 0x80000000ll, 0xFFFFFFF0ll, 9,
                  0x100000000ll, -0x7FFFFFFFFFFFFFFFll, (int64_t)0x8000000000000000ull, 0xFFFFFFFFll});
}

TEST_P(ExitRunTest, GotosAndReturns)
{
    check_values("switches.c",
                 {
                     {"after_goto", 2, [](const Args &a) { return decimal(switches::after_goto(ARG(0, int32_t), ARG(1, int32_t))); }},
                     {"back_and_forth", 2, [](const Args &a) { return decimal(switches::back_and_forth(ARG(0, int32_t), ARG(1, int32_t))); }},
                     {"goto_next", 1, [](const Args &a) { return decimal(switches::goto_next(ARG(0, int32_t))); }},
                     {"void_return", 1, [](const Args &a) { return decimal(switches::void_return(ARG(0, int32_t))); }},
                 },
                 {});
}

// With --regvars under -o the allocator keeps loop variables in registers
// over the loop or the whole function, with loads and stores where the blocks disagree
// and calls destroying the scratch registers; the jumps on ?:, || and &&
// take each path.
TEST_P(ExitRunTest, RegisterVariablesAndLogicalJumps)
{
    check_values("regvars.c",
                 {
                     {"sum_down", 1, [](const Args &a) { return decimal(regvars::sum_down(ARG(0, int32_t))); }},
                     {"sum_call", 1, [](const Args &a) { return decimal(regvars::sum_call(ARG(0, int32_t))); }},
                     {"mixed", 2, [](const Args &a) { return decimal(regvars::mixed(ARG(0, int32_t), ARG(1, int32_t))); }},
                     {"many", 2, [](const Args &a) { return decimal(regvars::many(ARG(0, int32_t), ARG(1, int32_t))); }},
                     {"call_between", 2, [](const Args &a) { return decimal(regvars::call_between(ARG(0, int32_t), ARG(1, int32_t))); }},
                     {"sw_loop", 1, [](const Args &a) { return decimal(regvars::sw_loop(ARG(0, int32_t))); }},
                     {"jand", 2, [](const Args &a) { return decimal(regvars::jand(ARG(0, int32_t), ARG(1, int32_t))); }},
                     {"jor", 2, [](const Args &a) { return decimal(regvars::jor(ARG(0, int32_t), ARG(1, int32_t))); }},
                     {"jnot_and", 2, [](const Args &a) { return decimal(regvars::jnot_and(ARG(0, int32_t), ARG(1, int32_t))); }},
                     {"jcond", 3, [](const Args &a) { return decimal(regvars::jcond(ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t))); }},
                     {"jnest", 3, [](const Args &a) { return decimal(regvars::jnest(ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t))); }},
                     {"jwide", 2, [](const Args &a) { return decimal(regvars::jwide(ARG(0, int64_t), ARG(1, int32_t))); }},
                     // Constants known in registers at the end of a block
                     // hold in a successor only when every predecessor
                     // leaves the same one.
                     {"merge_consts", 2, [](const Args &a) { return decimal(regvars::merge_consts(ARG(0, int32_t), ARG(1, int32_t))); }},
                     {"loop_const", 1, [](const Args &a) { return decimal(regvars::loop_const(ARG(0, int32_t))); }},
                     {"switch_const", 1, [](const Args &a) { return decimal(regvars::switch_const(ARG(0, int32_t))); }},
                 },
                 {0x100000000ll});
}

// With register candidates under -o the loop of sum_down runs on
// registers alone: no memory operand between the loop's test and its jump
// back.
TEST(ExitShapes, LoopVariablesInRegisters)
{
    if (!runcase::have_harness)
        GTEST_SKIP() << "the execution harness is not built: unicorn or capstone is not installed";
    std::string text = runcase::disassembly(runcase::case_path("regvars.c"), "-o --regvars");
    std::vector<std::string> f = runcase::instructions_of(text, "sum_down");
    size_t test = 0;
    while (test < f.size() && f[test].substr(0, 5) != "test ")
        test++;
    ASSERT_LT(test, f.size()) << text;
    size_t back = test;
    while (back < f.size() && f[back].substr(0, 4) != "jmp ")
        back++;
    ASSERT_LT(back, f.size()) << text;
    for (size_t i = test; i <= back; i++)
        EXPECT_EQ(f[i].find("ptr"), std::string::npos) << f[i] << "\n" << text;
}

// The run-time helpers of two-word division (and multiplication where no
// inline sequence is chosen), their results moved from DX:AX or CX:BX; a
// divisor of 0, and INT64_MIN / -1, which C leaves undefined, are not
// among the inputs.
TEST_P(ExitRunTest, HelperCalls)
{
    auto safe = [](const Args &a) { return a[1] != 0 && !(a[0] == INT64_MIN && a[1] == -1); };
    std::vector<runcase::RunCase> cases = {
        {"mul", 2, [](const Args &a) { return decimal(helpers::mul(ARG(0, int64_t), ARG(1, int64_t))); }},
        {"quotient", 2, [](const Args &a) { return decimal(helpers::quotient(ARG(0, int64_t), ARG(1, int64_t))); }},
        {"remainder", 2, [](const Args &a) { return decimal(helpers::remainder(ARG(0, int64_t), ARG(1, int64_t))); }},
        {"uquotient", 2, [](const Args &a) { return decimal(helpers::uquotient(ARG(0, uint64_t), ARG(1, uint64_t))); }},
        {"uremainder", 2, [](const Args &a) { return decimal(helpers::uremainder(ARG(0, uint64_t), ARG(1, uint64_t))); }},
    };
    std::vector<runcase::Call> calls;
    std::vector<std::string> wanted;
    for (const runcase::RunCase &c : cases)
        for (const Args &a : runcase::inputs(2))
            if (safe(a)) {
                calls.push_back({c.func, a});
                wanted.push_back(c.host(a));
            }
    std::vector<std::string> got = runcase::run_all(GetParam(), runcase::case_path("helpers.c"), calls);
    for (size_t i = 0; i < calls.size(); i++) {
        std::string g = i < got.size() ? got[i] : got.empty() ? "(nothing)" : "(ended after: " + got.back() + ")";
        ASSERT_EQ(g, wanted[i]) << calls[i].func << " " << calls[i].args[0] << " " << calls[i].args[1] << " with \""
                                << GetParam() << "\"";
    }
}

// The tool's settings and -R, which puts the switch tables into the code
// segment after the function's code; under -o also with the harness's
// --regvars, which gives the allocator its candidates.
const char *const exit_settings[] = {"",      "-o", "-o -fa", "-3", "-6 -o", "-R", "-R -o -fa", "-o --regvars",
                                     "-o -fa --regvars", "-6 -o --regvars", "-R -o -fa --regvars"};
INSTANTIATE_TEST_SUITE_P(Settings, ExitRunTest, ::testing::ValuesIn(exit_settings));

// The forms by disassembly: a dense switch jumps through its table after
// one unsigned range check; three cases are always compared; with -R the
// table follows the code and the jump reads it there.
TEST(ExitShapes, SwitchForms)
{
    if (!runcase::have_harness)
        GTEST_SKIP() << "the execution harness is not built: unicorn or capstone is not installed";
    std::string text = runcase::disassembly(runcase::case_path("switches.c"));
    std::vector<std::string> dense = runcase::instructions_of(text, "dense");
    ASSERT_GE(dense.size(), 4u) << text;
    // Case 1 is within a pointer's size of 0: the table starts at 0, so
    // no subtraction comes before the range check.
    EXPECT_EQ(dense[1], "cmp eax, 6");
    EXPECT_EQ(dense[2].substr(0, 3), "ja ");
    EXPECT_EQ(dense[3].substr(0, 20), "jmp dword ptr [eax*4") << text;
    std::vector<std::string> from = runcase::instructions_of(text, "dense_from");
    ASSERT_GE(from.size(), 3u);
    EXPECT_EQ(from[1], "sub eax, 0x64");
    EXPECT_EQ(from[2], "cmp eax, 4");
    std::vector<std::string> three = runcase::instructions_of(text, "three");
    ASSERT_GE(three.size(), 7u);
    for (int i : {1, 3, 5})
        EXPECT_EQ(three[(size_t)i].substr(0, 4), "cmp ") << text;
    // A goto to the next block is no jump; one to a later block is.
    std::vector<std::string> next = runcase::instructions_of(text, "goto_next");
    ASSERT_GE(next.size(), 2u);
    EXPECT_EQ(next[0], "mov eax, dword ptr [esp + 4]") << text;
    EXPECT_EQ(next[1], "ret ");
    std::vector<std::string> later = runcase::instructions_of(text, "after_goto");
    ASSERT_GE(later.size(), 3u);
    EXPECT_EQ(later[2].substr(0, 4), "jmp ") << text;
}

// Optimised for speed, a sparse switch is a compare tree over its cases
// sorted by the switch's signedness: on an int32_t the middle of
// {-100, -1, 3, 7, 1000} is 3 and the upper half is reached by JG; on a
// uint32_t the cases sort as unsigned (-100 and -1 are the largest) and the
// upper half is reached by JA.
TEST(ExitShapes, SparseSwitchTreeBySignedness)
{
    if (!runcase::have_harness)
        GTEST_SKIP() << "the execution harness is not built: unicorn or capstone is not installed";
    std::string text = runcase::disassembly(runcase::case_path("switches.c"), "-fa");
    std::vector<std::string> tree = runcase::instructions_of(text, "sparse");
    ASSERT_GE(tree.size(), 4u) << text;
    EXPECT_EQ(tree[1], "cmp eax, 3") << text;
    EXPECT_EQ(tree[3].substr(0, 3), "jg ") << text;
    std::vector<std::string> utree = runcase::instructions_of(text, "unsigned_sparse");
    ASSERT_GE(utree.size(), 4u) << text;
    EXPECT_EQ(utree[1], "cmp eax, 0x64") << text;
    EXPECT_EQ(utree[3].substr(0, 3), "ja ") << text;
}

}  // namespace
