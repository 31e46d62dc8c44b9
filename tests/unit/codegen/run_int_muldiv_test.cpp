// The multiply, divide and remainder generator run in the emulator against
// the host's build of the same text: by variables, by the constants that
// LEA forms, and by the invariant divisors of the multiplier paths, signed
// and unsigned, quotient and remainder; the multiplier sequences by
// disassembly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

#pragma GCC push_options
#pragma GCC optimize("wrapv")
namespace md {
#include "tests/cgrun/cases/int_muldiv.c"
#include "tests/cgrun/cases/int_mulwide.c"
}  // namespace md
#pragma GCC pop_options
#undef SDIV
#undef UDIV
#undef MULS

namespace {

using runcase::Args;
using runcase::case_path;
using runcase::decimal;
using runcase::disassembly;
using runcase::have_harness;
using runcase::instructions_of;

#define CASE1(f, T) {#f, 1, [](const Args &a) { return decimal(md::f(ARG(0, T))); }}
#define CASE2(f, T) {#f, 2, [](const Args &a) { return decimal(md::f(ARG(0, T), ARG(1, T))); }}
#define CASE3(f, T) {#f, 3, [](const Args &a) { return decimal(md::f(ARG(0, T), ARG(1, T), ARG(2, T))); }}
#define SDIV(n) CASE1(sdiv_##n, int32_t), CASE1(smod_##n, int32_t)
#define UDIV(n) CASE1(udiv_##n, uint32_t), CASE1(umod_##n, uint32_t)

class RunIntMulDiv : public runcase::RunTest {};

TEST_P(RunIntMulDiv, Variables)
{
    check("int_muldiv.c",
          {
              CASE2(mul_var, int32_t), CASE2(mul_uvar, uint32_t), CASE3(mul_reg, int32_t), CASE2(div_var, int32_t),
              CASE2(div_neg, int32_t), CASE2(mod_var, int32_t), CASE2(udiv_var, uint32_t),
              CASE2(umod_var, uint32_t), CASE1(mul_wide_const, int64_t), CASE1(mul_wide_small, int64_t),
              CASE2(mul_widen, int32_t), CASE2(mul_uwiden, uint32_t),
              {"mul_zext_wide", 2,
               [](const Args &a) { return decimal(md::mul_zext_wide(ARG(0, uint32_t), ARG(1, uint64_t))); }},
          });
    // A two-word product of two variables is inline from the P6 on; before
    // it the run-time helper does it.
    if (std::string(GetParam()).find("-3") == std::string::npos)
        check("int_mulwide.c", {CASE2(mul_wide, int64_t)});
}

TEST_P(RunIntMulDiv, ConstantFactors)
{
    check("int_muldiv.c",
          {
              CASE1(mul_3, int32_t), CASE1(mul_5, int32_t), CASE1(mul_9, int32_t), CASE1(mul_6, int32_t),
              CASE1(mul_10, int32_t), CASE1(mul_18, int32_t), CASE1(mul_12, int32_t), CASE1(mul_24, int32_t),
              CASE1(mul_20, int32_t), CASE1(mul_40, int32_t), CASE1(mul_36, int32_t), CASE1(mul_72, int32_t),
              CASE1(mul_13, int32_t), CASE1(mul_26, int32_t), CASE1(mul_37, int32_t), CASE1(mul_74, int32_t),
              CASE1(mul_7, int32_t), CASE1(mul_100, int32_t),
          });
}

TEST_P(RunIntMulDiv, InvariantDivisors)
{
    check("int_muldiv.c",
          {
              SDIV(2), SDIV(4), SDIV(1024), SDIV(3), SDIV(5), SDIV(6), SDIV(7), SDIV(10), SDIV(641), SDIV(big),
              SDIV(m3), SDIV(m7), SDIV(m10), SDIV(m641),
              UDIV(2), UDIV(8), UDIV(3), UDIV(5), UDIV(6), UDIV(7), UDIV(10), UDIV(641), UDIV(big), UDIV(top),
              UDIV(high),
          });
}

INSTANTIATE_TEST_SUITE_P(Settings, RunIntMulDiv, ::testing::ValuesIn(runcase::setting_sets));

// With -fa: a signed division by 3 multiplies by 0x55555556 with no
// correcting add; an unsigned division by 6 is one MUL by 0xAAAAAAAB and a
// shift by 2; by 7 the 33-bit multiplier takes SUB, SHR 1, LEA and SHR 2.
// x*13 is two LEAs, and x/2 tests the sign and rounds with INC.
TEST(RunIntMulDivShapes, MultiplierSequences)
{
    if (!have_harness)
        GTEST_SKIP() << "the execution harness is not built: unicorn or capstone is not installed";
    std::string text = disassembly(case_path("int_muldiv.c"), "-o -fa");
    std::vector<std::string> s3 = instructions_of(text, "sdiv_3");
    EXPECT_TRUE(runcase::has_instruction(s3, "mov eax, 0x55555556")) << text;
    EXPECT_FALSE(std::any_of(s3.begin(), s3.end(), [](const std::string &i) { return i.rfind("add edx", 0) == 0; }));
    EXPECT_FALSE(std::any_of(s3.begin(), s3.end(), [](const std::string &i) { return i.rfind("idiv", 0) == 0; }));
    std::vector<std::string> u6 = instructions_of(text, "udiv_6");
    EXPECT_TRUE(runcase::has_instruction(u6, "mov edx, 0xaaaaaaab")) << text;
    EXPECT_TRUE(runcase::has_instruction(u6, "shr edx, 2")) << text;
    std::vector<std::string> u7 = instructions_of(text, "udiv_7");
    EXPECT_TRUE(runcase::has_instruction(u7, "mov edx, 0x24924925")) << text;
    EXPECT_TRUE(runcase::has_instruction(u7, "shr eax, 1")) << text;
    // The sum of the halved difference and the high half, in whichever
    // register the generator picks, then shifted by 2.
    bool sum_then_shift = false;
    for (size_t i = 0; i + 1 < u7.size(); i++) {
        const std::string &lea = u7[i];
        if (lea.rfind("lea ", 0) != 0 || lea.size() < 9)
            continue;
        std::string reg = lea.substr(4, 3);
        std::string addr = lea.substr(lea.find('['));
        if ((addr == "[eax + edx]" || addr == "[edx + eax]") && u7[i + 1] == "shr " + reg + ", 2")
            sum_then_shift = true;
    }
    EXPECT_TRUE(sum_then_shift) << text;
    std::vector<std::string> m13 = instructions_of(text, "mul_13");
    ASSERT_GE(m13.size(), 3u) << text;
    EXPECT_EQ(m13[1].substr(0, 4), "lea ");
    EXPECT_NE(m13[1].find("*4]"), std::string::npos) << text;
    EXPECT_NE(m13[2].find("*8]"), std::string::npos) << text;
    // x*37 is 5x plus eight times 4x, the 4x formed on a copy of x.
    std::vector<std::string> m37 = instructions_of(text, "mul_37");
    ASSERT_FALSE(m37.empty()) << text;
    EXPECT_EQ(m37[0], "mov eax, dword ptr [esp + 4]") << text;
    auto contains = [&](const char *part) {
        return std::any_of(m37.begin(), m37.end(), [&](const std::string &i) { return i.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(contains("[eax + eax*4]")) << text;
    EXPECT_TRUE(contains("*8]")) << text;
    EXPECT_FALSE(contains("shl eax")) << text;
    std::vector<std::string> d2 = instructions_of(text, "sdiv_2");
    ASSERT_GE(d2.size(), 5u) << text;
    EXPECT_EQ(d2[1].substr(0, 5), "test ") << text;
    EXPECT_EQ(d2[2].substr(0, 4), "jns ") << text;
    EXPECT_EQ(d2[3].substr(0, 4), "inc ") << text;
    EXPECT_EQ(d2[4].substr(0, 4), "sar ") << text;
}

}  // namespace
