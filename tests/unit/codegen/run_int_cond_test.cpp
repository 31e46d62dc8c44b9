// The conditional, comma and logical generators run in the emulator
// against the host's build of the same text; the constant-true-branch form
// by disassembly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

#pragma GCC push_options
#pragma GCC optimize("wrapv")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-value"
namespace cnd {
#include "tests/cgrun/cases/int_cond.c"
}  // namespace cnd
#pragma GCC diagnostic pop
#pragma GCC pop_options

namespace {

using runcase::Args;
using runcase::case_path;
using runcase::decimal;
using runcase::disassembly;
using runcase::have_harness;
using runcase::instructions_of;

#define CASE(f, n, ...) {#f, n, [](const Args &a) { return decimal(cnd::f(__VA_ARGS__)); }}

class RunIntCond : public runcase::RunTest {};

TEST_P(RunIntCond, Values)
{
    check("int_cond.c",
          {
              CASE(cond_var, 3, ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t)),
              CASE(cond_const_true, 2, ARG(0, int32_t), ARG(1, int32_t)),
              CASE(cond_consts, 1, ARG(0, int32_t)),
              CASE(cond_expr, 3, ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t)),
              CASE(cond_wide, 3, ARG(0, int32_t), ARG(1, int64_t), ARG(2, int64_t)),
              CASE(cond_on_wide, 3, ARG(0, int64_t), ARG(1, int32_t), ARG(2, int32_t)),
              CASE(cond_nested, 3, ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t)),
              CASE(comma, 2, ARG(0, int32_t), ARG(1, int32_t)),
              CASE(and_and, 2, ARG(0, int32_t), ARG(1, int32_t)),
              CASE(or_or, 2, ARG(0, int32_t), ARG(1, int32_t)),
              CASE(and_expr, 2, ARG(0, int32_t), ARG(1, int32_t)),
              CASE(or_wide, 2, ARG(0, int64_t), ARG(1, int32_t)),
              CASE(logic_value, 3, ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t)),
          });
}

INSTANTIATE_TEST_SUITE_P(Settings, RunIntCond, ::testing::ValuesIn(runcase::setting_sets));

// c ? 7 : b loads 7 between the test and the jump with a MOV, which keeps
// the flags, and only the false path loads b.
TEST(RunIntCondShapes, ConstantTrueBranch)
{
    if (!have_harness)
        GTEST_SKIP() << "the execution harness is not built: unicorn or capstone is not installed";
    std::string text = disassembly(case_path("int_cond.c"));
    std::vector<std::string> v = instructions_of(text, "cond_const_true");
    ASSERT_GE(v.size(), 4u) << text;
    EXPECT_EQ(v[0], "cmp dword ptr [esp + 4], 0") << text;
    EXPECT_EQ(v[1], "mov eax, 7") << text;
    EXPECT_EQ(v[2].substr(0, 4), "jne ") << text;
    EXPECT_EQ(v[3], "mov eax, dword ptr [esp + 8]") << text;
}

}  // namespace
