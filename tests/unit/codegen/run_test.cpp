// Functions compiled by the code generator and run in the emulator
// (through quillan-cgrun), compared with the host compiler's build of the
// same C text over boundary values and a seeded random sweep, with and
// without optimisation and on each processor level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

// The texts of the cases, built by the host compiler; their parameters are
// not all used.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
namespace leaves {
#define __stdcall
#define __pascal
#include "tests/cgrun/cases/leaves.c"
}  // namespace leaves
namespace calls {
#define __cdecl
#include "tests/cgrun/cases/calls.c"
}  // namespace calls
namespace branches {
#include "tests/cgrun/cases/branches.c"
}  // namespace branches
#undef __stdcall
#undef __pascal
#undef __cdecl
#pragma GCC diagnostic pop

namespace {

using runcase::Args;
using runcase::case_path;
using runcase::decimal;
using runcase::disassembly;
using runcase::have_harness;
using runcase::instructions_of;
using runcase::setting_sets;

class RunTest : public runcase::RunTest {};

TEST_P(RunTest, ParametersAndConstants)
{
    check("leaves.c",
          {
              {"first", 2, [](const Args &a) { return decimal(leaves::first(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"second", 2, [](const Args &a) { return decimal(leaves::second(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"third", 3, [](const Args &a) { return decimal(leaves::third(ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t))); }},
              {"big_constant", 1, [](const Args &a) { return decimal(leaves::big_constant(ARG(0, int32_t))); }},
              {"zero_constant", 1, [](const Args &a) { return decimal(leaves::zero_constant(ARG(0, int32_t))); }},
              {"all_ones", 1, [](const Args &a) { return decimal(leaves::all_ones(ARG(0, int32_t))); }},
              {"byte_param", 2, [](const Args &a) { return decimal((int)leaves::byte_param(ARG(0, int32_t), ARG(1, int8_t))); }},
              {"ubyte_param", 1, [](const Args &a) { return decimal((unsigned)leaves::ubyte_param(ARG(0, uint8_t))); }},
              {"short_param", 2, [](const Args &a) { return decimal(leaves::short_param(ARG(0, int32_t), ARG(1, int16_t))); }},
              {"ushort_param", 1, [](const Args &a) { return decimal(leaves::ushort_param(ARG(0, uint16_t))); }},
              {"wide_param", 2, [](const Args &a) { return decimal(leaves::wide_param(ARG(0, int32_t), ARG(1, int64_t))); }},
              {"wide_constant", 1, [](const Args &a) { return decimal(leaves::wide_constant(ARG(0, int32_t))); }},
              {"callee_pops", 2, [](const Args &a) { return decimal(leaves::callee_pops(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"pascal_order", 2, [](const Args &a) { return decimal(leaves::pascal_order(ARG(0, int32_t), ARG(1, int32_t))); }},
          });
}

// Direct calls with register and constant arguments, a call through a
// pointer parameter with a function address pushed, a variadic call, and
// the callee-pops and Pascal-order conventions; the harness also checks
// that the stack is balanced and the callee-saved registers kept.
TEST_P(RunTest, Calls)
{
    check("calls.c",
          {
              {"swap_call", 2, [](const Args &a) { return decimal(calls::swap_call(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"const_args", 1, [](const Args &a) { return decimal(calls::const_args(ARG(0, int32_t))); }},
              {"small_const_args", 1, [](const Args &a) { return decimal(calls::small_const_args(ARG(0, int32_t))); }},
              {"wide_call", 2, [](const Args &a) { return decimal(calls::wide_call(ARG(0, int64_t), ARG(1, int32_t))); }},
              {"byte_call", 2, [](const Args &a) { return decimal((int)calls::byte_call(ARG(0, int8_t), ARG(1, int8_t))); }},
              {"pointer_call", 2, [](const Args &a) { return decimal(calls::pointer_call(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"variadic_call", 2, [](const Args &a) { return decimal(calls::variadic_call(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"std_call", 2, [](const Args &a) { return decimal(calls::std_call(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"std_second", 2, [](const Args &a) { return decimal(calls::std_second(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"pascal_call", 2, [](const Args &a) { return decimal(calls::pascal_call(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"pascal_second", 2, [](const Args &a) { return decimal(calls::pascal_second(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"cdecl_call", 2, [](const Args &a) { return decimal(calls::cdecl_call(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"nested_call", 3, [](const Args &a) { return decimal(calls::nested_call(ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t))); }},
              {"void_call", 1, [](const Args &a) { return decimal(calls::void_call(ARG(0, int32_t))); }},
          });
}

// Conditional jumps on a value of each width, negated, nested and on a
// call's result; reads of initialised static data of each width.
TEST_P(RunTest, BranchesAndStaticData)
{
    check("branches.c",
          {
              {"if_value", 3, [](const Args &a) { return decimal(branches::if_value(ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t))); }},
              {"if_not", 3, [](const Args &a) { return decimal(branches::if_not(ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t))); }},
              {"if_byte", 3, [](const Args &a) { return decimal(branches::if_byte(ARG(0, int8_t), ARG(1, int32_t), ARG(2, int32_t))); }},
              {"if_short", 3, [](const Args &a) { return decimal(branches::if_short(ARG(0, int16_t), ARG(1, int32_t), ARG(2, int32_t))); }},
              {"if_wide", 3, [](const Args &a) { return decimal(branches::if_wide(ARG(0, int64_t), ARG(1, int32_t), ARG(2, int32_t))); }},
              {"if_else", 3, [](const Args &a) { return decimal(branches::if_else(ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t))); }},
              {"if_call", 2, [](const Args &a) { return decimal(branches::if_call(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"read_global", 1, [](const Args &a) { return decimal(branches::read_global(ARG(0, int32_t))); }},
              {"read_byte", 1, [](const Args &a) { return decimal((int)branches::read_byte(ARG(0, int32_t))); }},
              {"read_half", 1, [](const Args &a) { return decimal(branches::read_half(ARG(0, int32_t))); }},
              {"read_wide", 1, [](const Args &a) { return decimal(branches::read_wide(ARG(0, int32_t))); }},
              {"read_static", 1, [](const Args &a) { return decimal(branches::read_static(ARG(0, int32_t))); }},
              {"pass_global", 1, [](const Args &a) { return decimal(branches::pass_global(ARG(0, int32_t))); }},
          });
}

// Frame shapes by disassembly: a function without locals addresses its
// parameters from SP and keeps no frame pointer; the callee-pops return of
// __stdcall and __pascal; the save and restore of a callee-saved register
// the body writes; the caller's removal of the arguments of a variadic call.
TEST(RunShapes, ReturnsAndArgumentRemoval)
{
    if (!have_harness)
        GTEST_SKIP() << "the execution harness is not built: unicorn or capstone is not installed";
    std::string leaves_text = disassembly(case_path("leaves.c"));
    std::vector<std::string> first = instructions_of(leaves_text, "first");
    ASSERT_GE(first.size(), 2u) << leaves_text;
    EXPECT_EQ(first[0], "mov eax, dword ptr [esp + 4]");
    EXPECT_EQ(first[1], "ret ");
    std::vector<std::string> pops = instructions_of(leaves_text, "callee_pops");
    ASSERT_GE(pops.size(), 2u);
    EXPECT_EQ(pops[0], "mov eax, dword ptr [esp + 8]");
    EXPECT_EQ(pops[1], "ret 8");
    // Pascal order: the first parameter is the one pushed first, highest.
    std::vector<std::string> pascal = instructions_of(leaves_text, "pascal_order");
    ASSERT_GE(pascal.size(), 2u);
    EXPECT_EQ(pascal[0], "mov eax, dword ptr [esp + 8]");
    EXPECT_EQ(pascal[1], "ret 8");

    std::string calls_text = disassembly(case_path("calls.c"));
    std::vector<std::string> va = instructions_of(calls_text, "variadic_call");
    ASSERT_GE(va.size(), 3u) << calls_text;
    EXPECT_NE(std::find(va.begin(), va.end(), "add esp, 0x10"), va.end()) << calls_text;
    // EBX carries an argument: pushed first, popped before the return.
    EXPECT_NE(std::find(va.begin(), va.end(), "mov ebx, dword ptr [esp + 0x18]"), va.end()) << calls_text;
    EXPECT_EQ(va[0], "push ebx");
    auto ret = std::find(va.begin(), va.end(), "ret ");
    ASSERT_NE(ret, va.end());
    EXPECT_EQ(*(ret - 1), "pop ebx") << calls_text;
    std::vector<std::string> std_call = instructions_of(calls_text, "std_call");
    for (const std::string &i : std_call)
        EXPECT_EQ(i.find("add esp"), std::string::npos) << i;
}

INSTANTIATE_TEST_SUITE_P(Settings, RunTest, ::testing::ValuesIn(setting_sets));

}  // namespace
