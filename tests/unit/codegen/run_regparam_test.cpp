// Functions whose last parameter arrives in a register, run in the emulator
// against the host's build of the same text: the parameter is read where
// it arrived, stored into its home slot (by the PUSH that reserves the
// frame or by a store), or, under "--regvars", moved by the prolog into the
// register the allocator gave it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

#define __ddecl
#pragma GCC push_options
#pragma GCC optimize("wrapv")
namespace rp {
#include "tests/cgrun/cases/regparams.c"
}  // namespace rp
#pragma GCC pop_options
#undef __ddecl

namespace {

using runcase::Args;
using runcase::decimal;
using runcase::has_instruction;
using runcase::instructions_of;

const char *const settings_with_regvars[] = {"", "-o", "-o -fa", "-3", "--regvars -o", "--regvars -o -fa",
                                             "--regvars -6 -o"};

class RunRegParam : public runcase::RunTest {};

TEST_P(RunRegParam, RegisterParametersAgreeWithTheHost)
{
    check("regparams.c",
          {
              {"d_sum", 2, [](const Args &a) { return decimal(rp::d_sum(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"d_mix", 3,
               [](const Args &a) { return decimal(rp::d_mix(ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t))); }},
              {"d_home", 2, [](const Args &a) { return decimal(rp::d_home(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"d_only", 1, [](const Args &a) { return decimal(rp::d_only(ARG(0, uint32_t))); }},
              {"d_calls", 2, [](const Args &a) { return decimal(rp::d_calls(ARG(0, int32_t), ARG(1, int32_t))); }},
          });
}

INSTANTIATE_TEST_SUITE_P(Settings, RunRegParam, ::testing::ValuesIn(settings_with_regvars));

// The forms in the code: kept in a register, the loop counter leaves EAX
// for its own register first thing; kept in memory and optimised for speed
// with a one-word frame, the PUSH EAX that reserves the frame is its store.
TEST(RegParamShapes, MoveIntoTheAssignedRegisterOrPushIntoTheHome)
{
    if (!runcase::have_harness)
        GTEST_SKIP() << "no execution harness";
    std::string text = runcase::disassembly(runcase::case_path("regparams.c"), "--regvars -o -fa");
    std::vector<std::string> sum = instructions_of(text, "d_sum");
    ASSERT_FALSE(sum.empty()) << text;
    EXPECT_EQ(sum[0].rfind("mov e", 0), 0u) << text;
    EXPECT_EQ(sum[0].substr(sum[0].size() - 5), ", eax") << text;
    EXPECT_NE(sum[0], "mov eax, eax") << text;
    EXPECT_TRUE(has_instruction(sum, "ret 4")) << text;

    text = runcase::disassembly(runcase::case_path("regparams.c"), "-o -fa");
    std::vector<std::string> home = instructions_of(text, "d_home");
    ASSERT_FALSE(home.empty()) << text;
    EXPECT_EQ(home[0], "push eax") << text;
    EXPECT_FALSE(has_instruction(home, "mov dword ptr [esp], eax")) << text;
    EXPECT_TRUE(has_instruction(home, "add eax, dword ptr [esp]")) << text;
}

}  // namespace
