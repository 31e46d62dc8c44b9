// The integer add, subtract, bitwise, negation, complement and not
// generators, compiled and run in the emulator and compared with the host
// compiler's build of the same text under every switch setting; the
// instruction shapes where the shape is the point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

// Signed overflow wraps in the target's arithmetic: the host build of the
// cases must do the same.
#pragma GCC push_options
#pragma GCC optimize("wrapv")
namespace arith {
#include "tests/cgrun/cases/int_arith.c"
}  // namespace arith
#pragma GCC pop_options

namespace {

using runcase::Args;
using runcase::case_path;
using runcase::decimal;
using runcase::disassembly;
using runcase::have_harness;
using runcase::instructions_of;

// Results are printed as integers, bytes included.
#define CASE1(f, T) {#f, 1, [](const Args &a) { return decimal(+arith::f(ARG(0, T))); }}
#define CASE2(f, T) {#f, 2, [](const Args &a) { return decimal(+arith::f(ARG(0, T), ARG(1, T))); }}
#define CASE3(f, T) {#f, 3, [](const Args &a) { return decimal(arith::f(ARG(0, T), ARG(1, T), ARG(2, T))); }}

class RunIntArith : public runcase::RunTest {};

TEST_P(RunIntArith, OneWord)
{
    check("int_arith.c",
          {
              CASE2(add_mem, int32_t), CASE2(sub_mem, int32_t), CASE2(and_mem, int32_t), CASE2(xor_mem, int32_t),
              CASE2(or_mem, uint32_t), CASE1(add_one, int32_t), CASE1(add_minus_one, int32_t),
              CASE1(sub_const, int32_t), CASE1(and_const, uint32_t), CASE1(xor_const, uint32_t),
              CASE1(or_const, int32_t), CASE3(add_reg, int32_t), CASE3(sub_reg, int32_t),
              CASE2(sum_plus_const, int32_t), CASE2(scaled_plus_const, int32_t), CASE2(shifted_plus_const, int32_t),
              CASE2(premul_each, int32_t), CASE2(shift_index, int32_t),
              CASE1(neg, int32_t), CASE1(com, int32_t), CASE1(not_var, int32_t), CASE2(not_reg, int32_t),
              CASE2(bool_reg, int32_t), CASE3(mixed, int32_t), CASE1(test_and, int32_t),
              CASE2(test_and_reg, int32_t),
          });
}

TEST_P(RunIntArith, TwoWords)
{
    check("int_arith.c",
          {
              CASE2(add_wide, int64_t), CASE2(sub_wide, int64_t), CASE2(and_wide, uint64_t),
              CASE2(xor_wide, uint64_t), CASE2(or_wide, int64_t), CASE1(add_wide_const, int64_t),
              CASE1(sub_wide_const, int64_t), CASE1(and_wide_const, uint64_t), CASE3(add_wide_reg, int64_t),
              CASE2(wide_regs, int64_t),
              CASE1(neg_wide, int64_t), CASE3(neg_wide_scheduled, int64_t), CASE1(com_wide, uint64_t),
              CASE1(not_wide, int64_t),
          });
}

TEST_P(RunIntArith, BytesAndShorts)
{
    check("int_arith.c",
          {
              CASE2(add_byte, int8_t), CASE2(xor_byte, uint8_t), CASE1(and_byte_const, uint8_t),
              CASE2(sub_short, int16_t), CASE1(or_short_const, uint16_t), CASE1(neg_short, int16_t),
              CASE1(com_byte, uint8_t), CASE1(not_byte, int8_t), CASE1(not_short, int16_t),
          });
}

INSTANTIATE_TEST_SUITE_P(Settings, RunIntArith, ::testing::ValuesIn(runcase::setting_sets));

// x + 1 is INC; a long long add is ADD then ADC on the high words; a sum
// plus a constant is one three-operand LEA; a multiple of 12 is formed by
// LEA [b + b*2] and then scaled by 4 in the final LEA; !x of a variable
// compares it with 1 and makes the boolean from the carry.
TEST(RunIntArithShapes, IncAdcAndLea)
{
    if (!have_harness)
        GTEST_SKIP() << "the execution harness is not built: unicorn or capstone is not installed";
    std::string text = disassembly(case_path("int_arith.c"));
    std::vector<std::string> inc = instructions_of(text, "add_one");
    EXPECT_TRUE(runcase::has_instruction(inc, "inc eax")) << text;
    std::vector<std::string> wide = instructions_of(text, "add_wide");
    ASSERT_GE(wide.size(), 4u) << text;
    EXPECT_EQ(wide[2].substr(0, 8), "add eax,") << text;
    EXPECT_EQ(wide[3].substr(0, 8), "adc edx,") << text;
    std::vector<std::string> wc = instructions_of(text, "add_wide_const");
    EXPECT_TRUE(runcase::has_instruction(wc, "add eax, 0x23456789")) << text;
    EXPECT_TRUE(runcase::has_instruction(wc, "adc edx, 1")) << text;
    std::vector<std::string> sum = instructions_of(text, "sum_plus_const");
    EXPECT_TRUE(std::any_of(sum.begin(), sum.end(), [](const std::string &s) {
        return s.rfind("lea ", 0) == 0 && s.find(" + 8]") != std::string::npos;
    })) << text;
    std::vector<std::string> sc = instructions_of(text, "scaled_plus_const");
    std::vector<std::string> leas;
    for (const std::string &i : sc)
        if (i.rfind("lea ", 0) == 0)
            leas.push_back(i);
    ASSERT_EQ(leas.size(), 2u) << text;
    EXPECT_NE(leas[0].find("*2]"), std::string::npos) << text;
    EXPECT_NE(leas[1].find("*4 + 8]"), std::string::npos) << text;
    // An and whose value only sets the flags tests the variable in place.
    std::vector<std::string> ta = instructions_of(text, "test_and");
    ASSERT_FALSE(ta.empty()) << text;
    EXPECT_EQ(ta[0], "test dword ptr [esp + 4], 0x104") << text;
    std::vector<std::string> nv = instructions_of(text, "not_var");
    ASSERT_GE(nv.size(), 3u) << text;
    EXPECT_EQ(nv[0], "cmp dword ptr [esp + 4], 1") << text;
    EXPECT_EQ(nv[1], "sbb eax, eax") << text;
}

}  // namespace
