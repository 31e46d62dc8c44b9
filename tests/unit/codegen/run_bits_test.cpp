// Bit scans and bit-string tests compiled by the code generator and run in
// the emulator, compared with the host's build of the same text under each
// setting (the intrinsics given host bodies of the same meaning); port
// instructions and inline bytes by disassembly.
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
namespace bits {
typedef int int32_t;
typedef unsigned int uint32_t;
// The instructions' meaning: a signed bit number addresses the bit string
// from the pointer, units below it for negative numbers.
int32_t _inline_bsf(uint32_t v) { return __builtin_ctz(v); }
int32_t _inline_bsr(uint32_t v) { return 31 - __builtin_clz(v); }
int32_t _inline_bt(uint32_t *p, int32_t n) { return (int32_t)(p[n >> 5] >> (n & 31)) & 1; }
int32_t _inline_bts(uint32_t *p, int32_t n)
{
    int32_t was = _inline_bt(p, n);
    p[n >> 5] |= 1u << (n & 31);
    return was;
}
int32_t _inline_btr(uint32_t *p, int32_t n)
{
    int32_t was = _inline_bt(p, n);
    p[n >> 5] &= ~(1u << (n & 31));
    return was;
}
int32_t _inline_btc(uint32_t *p, int32_t n)
{
    int32_t was = _inline_bt(p, n);
    p[n >> 5] ^= 1u << (n & 31);
    return was;
}
#include "tests/cgrun/cases/bits.c"
}  // namespace bits
#pragma GCC pop_options

namespace {

using runcase::Args;
using runcase::case_path;
using runcase::decimal;
using runcase::disassembly;
using runcase::have_harness;
using runcase::instructions_of;
using runcase::setting_sets;

#define BIT1(name) {#name, 1, [](const Args &a) { return decimal(bits::name(ARG(0, uint32_t))); }}
#define BIT2(name) {#name, 2, [](const Args &a) { return decimal(bits::name(ARG(0, uint32_t), ARG(1, int32_t))); }}

class RunBits : public runcase::RunTest {};

// BSF and BSR; BT, BTS, BTR and BTC with register and constant bit
// numbers, as 0/1 values and as a condition; a negative constant bit
// number reaches the unit below the pointer.
TEST_P(RunBits, ScansAndBitStrings)
{
    check("bits.c",
          {
              BIT1(scan_forward), BIT1(scan_reverse), BIT2(test_reg),   BIT1(test_const),
              BIT2(test_cond),    BIT2(set_reg),      BIT1(set_const),  BIT1(clear_const),
              BIT2(flip_reg),     BIT2(old_bit),      BIT1(below_unit),
          });
}

INSTANTIATE_TEST_SUITE_P(Settings, RunBits, ::testing::ValuesIn(setting_sets));

// bts(p, 37) addresses the second 4-byte unit with bit 5; a register bit
// number gives BT with a register, its 0/1 value by SBB and NEG.
TEST(RunBitsShapes, BitStringForms)
{
    if (!have_harness)
        GTEST_SKIP() << "the execution harness is not built: unicorn or capstone is not installed";
    std::string text = disassembly(case_path("bits.c"));
    std::vector<std::string> set = instructions_of(text, "set_const");
    EXPECT_TRUE(std::any_of(set.begin(), set.end(), [](const std::string &i) {
        return i.rfind("bts dword ptr [", 0) == 0 && i.find("+ 4], 5") != std::string::npos;
    })) << text;
    std::vector<std::string> reg = instructions_of(text, "test_reg");
    EXPECT_TRUE(runcase::has_instruction_prefix(reg, "bt dword ptr [") && runcase::has_instruction_prefix(reg, "sbb e") && runcase::has_instruction_prefix(reg, "neg e")) << text;
    std::vector<std::string> below = instructions_of(text, "below_unit");
    EXPECT_TRUE(std::any_of(below.begin(), below.end(), [](const std::string &i) {
        return i.rfind("bt dword ptr [", 0) == 0 && i.find("- 8], 0x1f") != std::string::npos;
    })) << text;
}

// A constant port up to 255 is an immediate, a larger one goes through DX;
// the word and long forms carry the operand-size prefix as needed; inline
// bytes are copied as they stand.
TEST(RunBitsShapes, PortsAndInlineBytes)
{
    if (!have_harness)
        GTEST_SKIP() << "the execution harness is not built: unicorn or capstone is not installed";
    std::string text = disassembly(case_path("ports.c"));
    std::vector<std::string> low = instructions_of(text, "in_low");
    ASSERT_GE(low.size(), 1u) << text;
    EXPECT_EQ(low[0], "in al, 0x60");
    std::vector<std::string> high = instructions_of(text, "in_high");
    ASSERT_GE(high.size(), 2u) << text;
    EXPECT_EQ(high[0], "mov edx, 0x3f8");
    EXPECT_EQ(high[1], "in al, dx");
    EXPECT_TRUE(runcase::has_instruction_prefix(instructions_of(text, "in_word"), "in ax, dx")) << text;
    EXPECT_TRUE(runcase::has_instruction_prefix(instructions_of(text, "in_long"), "in eax, 0x40")) << text;
    EXPECT_TRUE(runcase::has_instruction_prefix(instructions_of(text, "out_byte"), "out 0x61, al")) << text;
    EXPECT_TRUE(runcase::has_instruction_prefix(instructions_of(text, "out_word"), "out dx, ax")) << text;
    EXPECT_TRUE(runcase::has_instruction_prefix(instructions_of(text, "out_long"), "out dx, eax")) << text;
    std::vector<std::string> bytes = instructions_of(text, "emitted");
    ASSERT_GE(bytes.size(), 2u) << text;
    EXPECT_EQ(bytes[0], "nop ");
    EXPECT_EQ(bytes[1], "clc ");
}

}  // namespace
