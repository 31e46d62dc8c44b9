// The shift generator run in the emulator against the host's build of the
// same text: one- and two-word values by constants below, at and above
// the word width and by variable counts; the shapes of the immediate form
// and of the two-word variable shift by disassembly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

#pragma GCC push_options
#pragma GCC optimize("wrapv")
namespace sh {
#include "tests/cgrun/cases/int_shift.c"

uint32_t _inline_rol(uint32_t v, int32_t n) { return n ? v << n | v >> (32 - n) : v; }
uint32_t _inline_ror(uint32_t v, int32_t n) { return n ? v >> n | v << (32 - n) : v; }
}  // namespace sh
#pragma GCC pop_options

namespace {

using runcase::Args;
using runcase::case_path;
using runcase::decimal;
using runcase::disassembly;
using runcase::have_harness;
using runcase::instructions_of;

#define CASE1(f, T) {#f, 1, [](const Args &a) { return decimal(+sh::f(ARG(0, T))); }}
#define CASE2(f, T, U) {#f, 2, [](const Args &a) { return decimal(+sh::f(ARG(0, T), ARG(1, U))); }}

class RunIntShift : public runcase::RunTest {};

TEST_P(RunIntShift, OneWord)
{
    check("int_shift.c",
          {
              CASE1(shl_3, int32_t), CASE1(shr_1, uint32_t), CASE1(sar_1, int32_t), CASE1(shr_31, uint32_t),
              CASE1(sar_17, int32_t), CASE2(shl_var, int32_t, int32_t), CASE2(sar_var, int32_t, int32_t),
              CASE2(shr_var, uint32_t, int32_t), CASE2(shift_mix, int32_t, int32_t),
              CASE1(rol_5, uint32_t), CASE1(ror_1, uint32_t), CASE2(rol_var, uint32_t, int32_t),
              CASE2(ror_var, uint32_t, int32_t), CASE1(shr_byte, uint8_t), CASE1(shl_byte, int8_t),
              CASE2(sar_short, int16_t, int32_t), CASE1(shl_short, uint16_t),
          });
}

TEST_P(RunIntShift, TwoWords)
{
    check("int_shift.c",
          {
              CASE1(shl_w1, int64_t), CASE1(shl_w3, int64_t), CASE1(sar_w4, int64_t), CASE1(shr_w2, uint64_t),
              CASE1(shl_w20, int64_t), CASE1(sar_w20, int64_t), CASE1(shr_w20, uint64_t), CASE1(shl_w32, int64_t),
              CASE1(sar_w32, int64_t), CASE1(shr_w32, uint64_t), CASE1(shl_w40, int64_t), CASE1(sar_w40, int64_t),
              CASE1(shr_w63, uint64_t), CASE2(shl_wvar, int64_t, int32_t), CASE2(sar_wvar, int64_t, int32_t),
              CASE2(shr_wvar, uint64_t, int32_t),
          });
}

INSTANTIATE_TEST_SUITE_P(Settings, RunIntShift, ::testing::ValuesIn(runcase::setting_sets));

// x << 3 is the immediate form; a long long << n tests CL against 32 and
// takes SHLD and SHL below it, SHL, MOV and XOR at or above it; a shift by
// 40 is SHL of the low word by 8 moved up, with no SHLD.
TEST(RunIntShiftShapes, ImmediateAndTwoWordForms)
{
    if (!have_harness)
        GTEST_SKIP() << "the execution harness is not built: unicorn or capstone is not installed";
    std::string text = disassembly(case_path("int_shift.c"));
    EXPECT_TRUE(runcase::has_instruction(instructions_of(text, "shl_3"), "shl eax, 3")) << text;
    std::vector<std::string> v = instructions_of(text, "shl_wvar");
    auto at = std::find(v.begin(), v.end(), "test cl, 0x20");
    ASSERT_NE(at, v.end()) << text;
    ASSERT_GE(v.end() - at, 8);
    EXPECT_EQ(at[1].substr(0, 4), "jne ");
    EXPECT_EQ(at[2], "shld edx, eax, cl");
    EXPECT_EQ(at[3], "shl eax, cl");
    EXPECT_EQ(at[4].substr(0, 4), "jmp ");
    EXPECT_EQ(at[5], "shl eax, cl");
    EXPECT_EQ(at[6], "mov edx, eax");
    EXPECT_EQ(at[7], "xor eax, eax");
    std::vector<std::string> w40 = instructions_of(text, "shl_w40");
    EXPECT_TRUE(runcase::has_instruction(w40, "shl eax, 8")) << text;
    EXPECT_TRUE(runcase::has_instruction(w40, "mov edx, eax")) << text;
    EXPECT_FALSE(std::any_of(w40.begin(), w40.end(), [](const std::string &i) { return i.rfind("shld", 0) == 0; }));
}

}  // namespace
