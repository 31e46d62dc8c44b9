// Multiplicative and shift operator-assignments compiled by the code
// generator and run in the emulator, compared with the host compiler's
// build of the same text under each setting; the instruction forms by
// disassembly.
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
namespace ms {
#include "tests/cgrun/cases/mulshift.c"
namespace wide {
#include "tests/cgrun/cases/mulwide.c"
}  // namespace wide
}  // namespace ms
#pragma GCC pop_options

namespace {

using runcase::Args;
using runcase::case_path;
using runcase::decimal;
using runcase::disassembly;
using runcase::have_harness;
using runcase::instructions_of;
using runcase::setting_sets;

// The fixture adds nothing to RunTest. It gives the three TEST_P bodies below a suite name of
// their own, which the instantiation then pairs with the option strings. Each body passes check()
// a source file to compile and a table of rows, where a row holds the function's name, its number
// of arguments and a lambda that calls the host's copy of that function in namespace ms. The
// lambda gives its result as text through decimal().
class RunMulShift : public runcase::RunTest {};

// *= by a register and a constant, /= and %= by a register and by powers
// of two.
TEST_P(RunMulShift, Multiplicative)
{
    // The name, the count and the ARG indices of a row are written by hand and must agree, as no
    // compile-time check ties them together. The ARG type matters as much as the function: the
    // bits 0xFFFFFFFE divided by 2 give -1 as int32_t but 2147483647 as uint32_t. Signed powers of
    // two need rows of their own because C rounds towards zero: -9 / 8 is -1 and -9 % 8 is -1,
    // while a bare shift by 3 gives -2 and a bare mask with 7 gives 7.
    check("mulshift.c",
          {
              {"mul_s32", 2, [](const Args &a) { return decimal(ms::mul_s32(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"gmul_s32", 2, [](const Args &a) { return decimal(ms::gmul_s32(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"cmul_s32", 1, [](const Args &a) { return decimal(ms::cmul_s32(ARG(0, int32_t))); }},
              {"mul_u32", 2, [](const Args &a) { return decimal(ms::mul_u32(ARG(0, uint32_t), ARG(1, uint32_t))); }},
              {"gmul_u32", 2, [](const Args &a) { return decimal(ms::gmul_u32(ARG(0, uint32_t), ARG(1, uint32_t))); }},
              {"cmul_u32", 1, [](const Args &a) { return decimal(ms::cmul_u32(ARG(0, uint32_t))); }},
              {"div_s32", 2, [](const Args &a) { return decimal(ms::div_s32(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"mod_s32", 2, [](const Args &a) { return decimal(ms::mod_s32(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"cdiv2_s32", 1, [](const Args &a) { return decimal(ms::cdiv2_s32(ARG(0, int32_t))); }},
              {"cmod2_s32", 1, [](const Args &a) { return decimal(ms::cmod2_s32(ARG(0, int32_t))); }},
              {"cdiv8_s32", 1, [](const Args &a) { return decimal(ms::cdiv8_s32(ARG(0, int32_t))); }},
              {"cmod8_s32", 1, [](const Args &a) { return decimal(ms::cmod8_s32(ARG(0, int32_t))); }},
              {"cdiv1024_s32", 1, [](const Args &a) { return decimal(ms::cdiv1024_s32(ARG(0, int32_t))); }},
              {"cmod1024_s32", 1, [](const Args &a) { return decimal(ms::cmod1024_s32(ARG(0, int32_t))); }},
              {"div_u32", 2, [](const Args &a) { return decimal(ms::div_u32(ARG(0, uint32_t), ARG(1, uint32_t))); }},
              {"mod_u32", 2, [](const Args &a) { return decimal(ms::mod_u32(ARG(0, uint32_t), ARG(1, uint32_t))); }},
              {"cdiv2_u32", 1, [](const Args &a) { return decimal(ms::cdiv2_u32(ARG(0, uint32_t))); }},
              {"cmod2_u32", 1, [](const Args &a) { return decimal(ms::cmod2_u32(ARG(0, uint32_t))); }},
              {"cdiv8_u32", 1, [](const Args &a) { return decimal(ms::cdiv8_u32(ARG(0, uint32_t))); }},
              {"cmod8_u32", 1, [](const Args &a) { return decimal(ms::cmod8_u32(ARG(0, uint32_t))); }},
              {"cdiv1024_u32", 1, [](const Args &a) { return decimal(ms::cdiv1024_u32(ARG(0, uint32_t))); }},
              {"cmod1024_u32", 1, [](const Args &a) { return decimal(ms::cmod1024_u32(ARG(0, uint32_t))); }},
          });
}

// long long *= is inline from the Pentium Pro on; below it, it is a call
// of a run-time helper, which the harness does not link.
TEST_P(RunMulShift, WideMultiply)
{
    // The parameter is the option string itself, so this is a plain substring search: "-3" is
    // found wherever it stands among the other options. GTEST_SKIP returns from the body, so
    // check() is not reached for such a setting.
    if (std::string(GetParam()).find("-3") != std::string::npos)
        GTEST_SKIP() << "a run-time helper call";
    // These functions sit in a source file apart from mulshift.c, which the other two tests run
    // under every setting without a skip. A 64-bit product keeps the low words' full product and
    // adds the cross products into the high word: 0x100000002 * 3 has the low word 6 and the high
    // word 3, which is 0x300000006.
    check("mulwide.c",
          {
              {"mul_s64", 2, [](const Args &a) { return decimal(ms::wide::mul_s64(ARG(0, int64_t), ARG(1, int64_t))); }},
              {"gmul_s64", 2, [](const Args &a) { return decimal(ms::wide::gmul_s64(ARG(0, int64_t), ARG(1, int64_t))); }},
              {"cmul_s64", 1, [](const Args &a) { return decimal(ms::wide::cmul_s64(ARG(0, int64_t))); }},
              {"mul_u64", 2, [](const Args &a) { return decimal(ms::wide::mul_u64(ARG(0, uint64_t), ARG(1, uint64_t))); }},
              {"gmul_u64", 2, [](const Args &a) { return decimal(ms::wide::gmul_u64(ARG(0, uint64_t), ARG(1, uint64_t))); }},
              {"cmul_u64", 1, [](const Args &a) { return decimal(ms::wide::cmul_u64(ARG(0, uint64_t))); }},
          });
}

// <<= and >>= by a register count and by constants of one and more bits,
// in memory and in a register, signed and unsigned, one and two words.
TEST_P(RunMulShift, Shifts)
{
    // The shift count is read as int32_t in every two-argument row, also where the shifted value
    // is unsigned or two words wide. The signed and unsigned rows differ in the right shift:
    // 0xFFFFFFF8 >> 1 is -4 when the sign is copied in and 0x7FFFFFFC when zero is. The two-word
    // rows also show whether bits cross between the halves: 0x80000000 << 1 is 0x100000000 there
    // but 0 in one word.
    check("mulshift.c",
          {
              {"shl_s32", 2, [](const Args &a) { return decimal(ms::shl_s32(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"gshl_s32", 2, [](const Args &a) { return decimal(ms::gshl_s32(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"cshl1_s32", 1, [](const Args &a) { return decimal(ms::cshl1_s32(ARG(0, int32_t))); }},
              {"cshl3_s32", 1, [](const Args &a) { return decimal(ms::cshl3_s32(ARG(0, int32_t))); }},
              {"cshl7_s32", 1, [](const Args &a) { return decimal(ms::cshl7_s32(ARG(0, int32_t))); }},
              {"vshl_s32", 1, [](const Args &a) { return decimal(ms::vshl_s32(ARG(0, int32_t))); }},
              {"shr_s32", 2, [](const Args &a) { return decimal(ms::shr_s32(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"gshr_s32", 2, [](const Args &a) { return decimal(ms::gshr_s32(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"cshr1_s32", 1, [](const Args &a) { return decimal(ms::cshr1_s32(ARG(0, int32_t))); }},
              {"cshr3_s32", 1, [](const Args &a) { return decimal(ms::cshr3_s32(ARG(0, int32_t))); }},
              {"cshr7_s32", 1, [](const Args &a) { return decimal(ms::cshr7_s32(ARG(0, int32_t))); }},
              {"vshr_s32", 1, [](const Args &a) { return decimal(ms::vshr_s32(ARG(0, int32_t))); }},
              {"shl_u32", 2, [](const Args &a) { return decimal(ms::shl_u32(ARG(0, uint32_t), ARG(1, int32_t))); }},
              {"gshl_u32", 2, [](const Args &a) { return decimal(ms::gshl_u32(ARG(0, uint32_t), ARG(1, int32_t))); }},
              {"cshl1_u32", 1, [](const Args &a) { return decimal(ms::cshl1_u32(ARG(0, uint32_t))); }},
              {"cshl3_u32", 1, [](const Args &a) { return decimal(ms::cshl3_u32(ARG(0, uint32_t))); }},
              {"cshl7_u32", 1, [](const Args &a) { return decimal(ms::cshl7_u32(ARG(0, uint32_t))); }},
              {"vshl_u32", 1, [](const Args &a) { return decimal(ms::vshl_u32(ARG(0, uint32_t))); }},
              {"shr_u32", 2, [](const Args &a) { return decimal(ms::shr_u32(ARG(0, uint32_t), ARG(1, int32_t))); }},
              {"gshr_u32", 2, [](const Args &a) { return decimal(ms::gshr_u32(ARG(0, uint32_t), ARG(1, int32_t))); }},
              {"cshr1_u32", 1, [](const Args &a) { return decimal(ms::cshr1_u32(ARG(0, uint32_t))); }},
              {"cshr3_u32", 1, [](const Args &a) { return decimal(ms::cshr3_u32(ARG(0, uint32_t))); }},
              {"cshr7_u32", 1, [](const Args &a) { return decimal(ms::cshr7_u32(ARG(0, uint32_t))); }},
              {"vshr_u32", 1, [](const Args &a) { return decimal(ms::vshr_u32(ARG(0, uint32_t))); }},
              {"shl_s64", 2, [](const Args &a) { return decimal(ms::shl_s64(ARG(0, int64_t), ARG(1, int32_t))); }},
              {"gshl_s64", 2, [](const Args &a) { return decimal(ms::gshl_s64(ARG(0, int64_t), ARG(1, int32_t))); }},
              {"cshl1_s64", 1, [](const Args &a) { return decimal(ms::cshl1_s64(ARG(0, int64_t))); }},
              {"cshl3_s64", 1, [](const Args &a) { return decimal(ms::cshl3_s64(ARG(0, int64_t))); }},
              {"cshl7_s64", 1, [](const Args &a) { return decimal(ms::cshl7_s64(ARG(0, int64_t))); }},
              {"vshl_s64", 1, [](const Args &a) { return decimal(ms::vshl_s64(ARG(0, int64_t))); }},
              {"shr_s64", 2, [](const Args &a) { return decimal(ms::shr_s64(ARG(0, int64_t), ARG(1, int32_t))); }},
              {"gshr_s64", 2, [](const Args &a) { return decimal(ms::gshr_s64(ARG(0, int64_t), ARG(1, int32_t))); }},
              {"cshr1_s64", 1, [](const Args &a) { return decimal(ms::cshr1_s64(ARG(0, int64_t))); }},
              {"cshr3_s64", 1, [](const Args &a) { return decimal(ms::cshr3_s64(ARG(0, int64_t))); }},
              {"cshr7_s64", 1, [](const Args &a) { return decimal(ms::cshr7_s64(ARG(0, int64_t))); }},
              {"vshr_s64", 1, [](const Args &a) { return decimal(ms::vshr_s64(ARG(0, int64_t))); }},
              {"shl_u64", 2, [](const Args &a) { return decimal(ms::shl_u64(ARG(0, uint64_t), ARG(1, int32_t))); }},
              {"gshl_u64", 2, [](const Args &a) { return decimal(ms::gshl_u64(ARG(0, uint64_t), ARG(1, int32_t))); }},
              {"cshl1_u64", 1, [](const Args &a) { return decimal(ms::cshl1_u64(ARG(0, uint64_t))); }},
              {"cshl3_u64", 1, [](const Args &a) { return decimal(ms::cshl3_u64(ARG(0, uint64_t))); }},
              {"cshl7_u64", 1, [](const Args &a) { return decimal(ms::cshl7_u64(ARG(0, uint64_t))); }},
              {"vshl_u64", 1, [](const Args &a) { return decimal(ms::vshl_u64(ARG(0, uint64_t))); }},
              {"shr_u64", 2, [](const Args &a) { return decimal(ms::shr_u64(ARG(0, uint64_t), ARG(1, int32_t))); }},
              {"gshr_u64", 2, [](const Args &a) { return decimal(ms::gshr_u64(ARG(0, uint64_t), ARG(1, int32_t))); }},
              {"cshr1_u64", 1, [](const Args &a) { return decimal(ms::cshr1_u64(ARG(0, uint64_t))); }},
              {"cshr3_u64", 1, [](const Args &a) { return decimal(ms::cshr3_u64(ARG(0, uint64_t))); }},
              {"cshr7_u64", 1, [](const Args &a) { return decimal(ms::cshr7_u64(ARG(0, uint64_t))); }},
              {"vshr_u64", 1, [](const Args &a) { return decimal(ms::vshr_u64(ARG(0, uint64_t))); }},
          });
}

// Runs each TEST_P above once for every option string in the shared list. The shape test below is
// a plain TEST, so it runs once and chooses its own options.
INSTANTIATE_TEST_SUITE_P(Settings, RunMulShift, ::testing::ValuesIn(setting_sets));

// i *= 10 is one IMUL with an immediate; an unsigned /= clears EDX and
// uses DIV; a two-word <<= 3 in memory is three passes of SHL and RCL; a
// signed /= 8 preferring speed is CDQ, AND, ADD and SAR; a Pentium Pro
// multiplies long longs inline.
TEST(RunMulShiftShapes, InstructionForms)
{
    // The listings come from the harness as well, so without it there is nothing to inspect, and
    // the test reports a skip instead of a failure.
    if (!have_harness)
        GTEST_SKIP() << "the execution harness is not built: unicorn or capstone is not installed";
    // One listing made with the default options serves the next three shape checks;
    // instructions_of() picks a single function out of it.
    std::string plain = disassembly(case_path("mulshift.c"));
    // The prefix stops after the first letter of the operand, so any 32-bit register may be the
    // destination, while a form that starts with a memory operand does not match.
    EXPECT_TRUE(runcase::has_instruction_prefix(instructions_of(plain, "cmul_s32"), "imul e")) << plain;
    std::vector<std::string> udiv = instructions_of(plain, "div_u32");
    // DIV divides the 64-bit pair EDX:EAX, so EDX must be zero for a one-word dividend. With 1
    // left in EDX, 0 / 2 would come out as 0x80000000, and a value in EDX not below the divisor
    // would raise a divide error. The prefix "div e" cannot match IDIV, because the comparison
    // starts at the first letter.
    EXPECT_TRUE(runcase::has_instruction_prefix(udiv, "xor edx, edx") && runcase::has_instruction_prefix(udiv, "div e")) << plain;
    std::vector<std::string> wide = instructions_of(plain, "cshl3_s64");
    // Each pass shifts the low word with SHL, which leaves its top bit in the carry, and RCL then
    // takes that carry into the high word. For 0xA0000000 << 3 the high word goes 1, 2, 5 and the
    // low word ends as 0. One RCL belongs to each bit of the count, so exactly three must appear,
    // and the prefix demands that they work on memory. The call rfind(text, 0) == 0 is true only
    // for a match at the start.
    EXPECT_EQ(std::count_if(wide.begin(), wide.end(), [](const std::string &i) { return i.rfind("rcl dword ptr [", 0) == 0; }), 3)
        << plain;

    // The division shape belongs to the setting that prefers speed, so the same source is compiled
    // again instead of reusing the plain listing.
    std::string fast = disassembly(case_path("mulshift.c"), "-o -fa");
    std::vector<std::string> d8 = instructions_of(fast, "cdiv8_s32");
    // SAR alone rounds down, while C division rounds towards zero, so a negative dividend needs 7
    // added first. CDQ fills EDX with the sign, and the AND turns that into 7 for a negative value
    // and 0 otherwise. For -9 the sum is -2 and the shift gives -1; for 9 nothing is added and the
    // result is 1.
    EXPECT_TRUE(runcase::has_instruction_prefix(d8, "cdq") && runcase::has_instruction_prefix(d8, "and edx, 7") && runcase::has_instruction_prefix(d8, "sar eax, 3") && !runcase::has_instruction_prefix(d8, "idiv")) << fast;

    // The 64-bit functions are in their own source file, and the inline product depends on the
    // processor option, so this check needs a third listing.
    std::string ppro = disassembly(case_path("mulwide.c"), "-6");
    std::vector<std::string> m64 = instructions_of(ppro, "mul_s64");
    // IMUL is enough for a cross product because only its low 32 bits reach the high word; the low
    // words need the one-operand MUL, which leaves all 64 bits in EDX:EAX. The prefixes name ECX,
    // EAX and EBX, so a change in register choice fails this check even if the product is still
    // right.
    EXPECT_TRUE(runcase::has_instruction_prefix(m64, "imul ecx, eax") && runcase::has_instruction_prefix(m64, "mul ebx") && !runcase::has_instruction_prefix(m64, "call")) << ppro;
}

}  // namespace
