// The relational operators compiled by the code generator and run in the
// emulator, compared with the host compiler's build of the same text under
// each setting: as values and as jump conditions, against registers,
// memory, constants and zero, for each width, signed and unsigned, 64-bit
// and pointers; the value forms by disassembly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wtype-limits"
namespace cmp {
#include "tests/cgrun/cases/compare.c"
}  // namespace cmp
#pragma GCC diagnostic pop

namespace {

using runcase::Args;
using runcase::case_path;
using runcase::decimal;
using runcase::disassembly;
using runcase::have_harness;
using runcase::instructions_of;
using runcase::setting_sets;

// Builds one row of the table given to check: the function's name as a string, its argument count,
// and a lambda that runs the host build in namespace cmp and prints the result. T has to agree
// with the case's parameter type, because the same bits order differently by signedness: 0xff is
// -1 as int8_t and so less than 1, but 255 as uint8_t and so greater.
#define CMP1(name, T) {#name, 1, [](const Args &a) { return decimal(cmp::name(ARG(0, T))); }}
// The order of the casts matters. The argument is cut to 32 bits first and then widened without
// sign, so on a 64-bit host 0xffffffff becomes the address 0x00000000ffffffff and keeps its place
// in the unsigned order of 32-bit addresses. The result points at no real object, so a case may
// compare it but must not read through it. The macro uses the name a freely and works only where
// the lambda's parameter is called that.
#define PTR(i) ((int32_t *)(uintptr_t)(uint32_t)a[i])
// Takes no type argument, since both operands are int32_t pointers made by PTR.
#define CMPP(name) {#name, 2, [](const Args &a) { return decimal(cmp::name(PTR(0), PTR(1))); }}
// One T serves both operands, so the two sides have the same width and signedness; a case with
// mixed operand types would need a row written out by hand, or another macro.
#define CMP2(name, T) {#name, 2, [](const Args &a) { return decimal(cmp::name(ARG(0, T), ARG(1, T))); }}

// Adds nothing to the base fixture, which supplies check. The separate class gives these tests a
// suite name of their own, which the TEST_P bodies and the instantiation below must share.
class RunCompare : public runcase::RunTest {};

// Both operands in registers, as a value and as a jump.
TEST_P(RunCompare, ValuesAndJumps)
{
    // The file named here must be the one included into namespace cmp above, or the two builds
    // would no longer come from the same text. The rows go in pairs, v_ for the result used as a
    // value and j_ for the result used as a jump condition, over six operators and eight operand
    // types, 96 rows in all. A new operand type needs all twelve of its rows.
    check("compare.c",
          {
              CMP2(v_lt_s8, int8_t),
              CMP2(j_lt_s8, int8_t),
              CMP2(v_le_s8, int8_t),
              CMP2(j_le_s8, int8_t),
              CMP2(v_gt_s8, int8_t),
              CMP2(j_gt_s8, int8_t),
              CMP2(v_ge_s8, int8_t),
              CMP2(j_ge_s8, int8_t),
              CMP2(v_eq_s8, int8_t),
              CMP2(j_eq_s8, int8_t),
              CMP2(v_ne_s8, int8_t),
              CMP2(j_ne_s8, int8_t),
              CMP2(v_lt_u8, uint8_t),
              CMP2(j_lt_u8, uint8_t),
              CMP2(v_le_u8, uint8_t),
              CMP2(j_le_u8, uint8_t),
              CMP2(v_gt_u8, uint8_t),
              CMP2(j_gt_u8, uint8_t),
              CMP2(v_ge_u8, uint8_t),
              CMP2(j_ge_u8, uint8_t),
              CMP2(v_eq_u8, uint8_t),
              CMP2(j_eq_u8, uint8_t),
              CMP2(v_ne_u8, uint8_t),
              CMP2(j_ne_u8, uint8_t),
              CMP2(v_lt_s16, int16_t),
              CMP2(j_lt_s16, int16_t),
              CMP2(v_le_s16, int16_t),
              CMP2(j_le_s16, int16_t),
              CMP2(v_gt_s16, int16_t),
              CMP2(j_gt_s16, int16_t),
              CMP2(v_ge_s16, int16_t),
              CMP2(j_ge_s16, int16_t),
              CMP2(v_eq_s16, int16_t),
              CMP2(j_eq_s16, int16_t),
              CMP2(v_ne_s16, int16_t),
              CMP2(j_ne_s16, int16_t),
              CMP2(v_lt_u16, uint16_t),
              CMP2(j_lt_u16, uint16_t),
              CMP2(v_le_u16, uint16_t),
              CMP2(j_le_u16, uint16_t),
              CMP2(v_gt_u16, uint16_t),
              CMP2(j_gt_u16, uint16_t),
              CMP2(v_ge_u16, uint16_t),
              CMP2(j_ge_u16, uint16_t),
              CMP2(v_eq_u16, uint16_t),
              CMP2(j_eq_u16, uint16_t),
              CMP2(v_ne_u16, uint16_t),
              CMP2(j_ne_u16, uint16_t),
              CMP2(v_lt_s32, int32_t),
              CMP2(j_lt_s32, int32_t),
              CMP2(v_le_s32, int32_t),
              CMP2(j_le_s32, int32_t),
              CMP2(v_gt_s32, int32_t),
              CMP2(j_gt_s32, int32_t),
              CMP2(v_ge_s32, int32_t),
              CMP2(j_ge_s32, int32_t),
              CMP2(v_eq_s32, int32_t),
              CMP2(j_eq_s32, int32_t),
              CMP2(v_ne_s32, int32_t),
              CMP2(j_ne_s32, int32_t),
              CMP2(v_lt_u32, uint32_t),
              CMP2(j_lt_u32, uint32_t),
              CMP2(v_le_u32, uint32_t),
              CMP2(j_le_u32, uint32_t),
              CMP2(v_gt_u32, uint32_t),
              CMP2(j_gt_u32, uint32_t),
              CMP2(v_ge_u32, uint32_t),
              CMP2(j_ge_u32, uint32_t),
              CMP2(v_eq_u32, uint32_t),
              CMP2(j_eq_u32, uint32_t),
              CMP2(v_ne_u32, uint32_t),
              CMP2(j_ne_u32, uint32_t),
              CMP2(v_lt_s64, int64_t),
              CMP2(j_lt_s64, int64_t),
              CMP2(v_le_s64, int64_t),
              CMP2(j_le_s64, int64_t),
              CMP2(v_gt_s64, int64_t),
              CMP2(j_gt_s64, int64_t),
              CMP2(v_ge_s64, int64_t),
              CMP2(j_ge_s64, int64_t),
              CMP2(v_eq_s64, int64_t),
              CMP2(j_eq_s64, int64_t),
              CMP2(v_ne_s64, int64_t),
              CMP2(j_ne_s64, int64_t),
              CMP2(v_lt_u64, uint64_t),
              CMP2(j_lt_u64, uint64_t),
              CMP2(v_le_u64, uint64_t),
              CMP2(j_le_u64, uint64_t),
              CMP2(v_gt_u64, uint64_t),
              CMP2(j_gt_u64, uint64_t),
              CMP2(v_ge_u64, uint64_t),
              CMP2(j_ge_u64, uint64_t),
              CMP2(v_eq_u64, uint64_t),
              CMP2(j_eq_u64, uint64_t),
              CMP2(v_ne_u64, uint64_t),
              CMP2(j_ne_u64, uint64_t),
          });
}

// Against zero and a constant.
TEST_P(RunCompare, AgainstConstants)
{
    check("compare.c",
          {
              CMP1(z_lt_s8, int8_t),
              CMP1(k_lt_s8, int8_t),
              CMP1(z_le_s8, int8_t),
              CMP1(k_le_s8, int8_t),
              CMP1(z_gt_s8, int8_t),
              CMP1(k_gt_s8, int8_t),
              CMP1(z_ge_s8, int8_t),
              CMP1(k_ge_s8, int8_t),
              CMP1(z_eq_s8, int8_t),
              CMP1(k_eq_s8, int8_t),
              CMP1(z_ne_s8, int8_t),
              CMP1(k_ne_s8, int8_t),
              CMP1(z_lt_u8, uint8_t),
              CMP1(k_lt_u8, uint8_t),
              CMP1(z_le_u8, uint8_t),
              CMP1(k_le_u8, uint8_t),
              CMP1(z_gt_u8, uint8_t),
              CMP1(k_gt_u8, uint8_t),
              CMP1(z_ge_u8, uint8_t),
              CMP1(k_ge_u8, uint8_t),
              CMP1(z_eq_u8, uint8_t),
              CMP1(k_eq_u8, uint8_t),
              CMP1(z_ne_u8, uint8_t),
              CMP1(k_ne_u8, uint8_t),
              CMP1(z_lt_s16, int16_t),
              CMP1(k_lt_s16, int16_t),
              CMP1(z_le_s16, int16_t),
              CMP1(k_le_s16, int16_t),
              CMP1(z_gt_s16, int16_t),
              CMP1(k_gt_s16, int16_t),
              CMP1(z_ge_s16, int16_t),
              CMP1(k_ge_s16, int16_t),
              CMP1(z_eq_s16, int16_t),
              CMP1(k_eq_s16, int16_t),
              CMP1(z_ne_s16, int16_t),
              CMP1(k_ne_s16, int16_t),
              CMP1(z_lt_u16, uint16_t),
              CMP1(k_lt_u16, uint16_t),
              CMP1(z_le_u16, uint16_t),
              CMP1(k_le_u16, uint16_t),
              CMP1(z_gt_u16, uint16_t),
              CMP1(k_gt_u16, uint16_t),
              CMP1(z_ge_u16, uint16_t),
              CMP1(k_ge_u16, uint16_t),
              CMP1(z_eq_u16, uint16_t),
              CMP1(k_eq_u16, uint16_t),
              CMP1(z_ne_u16, uint16_t),
              CMP1(k_ne_u16, uint16_t),
              CMP1(z_lt_s32, int32_t),
              CMP1(k_lt_s32, int32_t),
              CMP1(z_le_s32, int32_t),
              CMP1(k_le_s32, int32_t),
              CMP1(z_gt_s32, int32_t),
              CMP1(k_gt_s32, int32_t),
              CMP1(z_ge_s32, int32_t),
              CMP1(k_ge_s32, int32_t),
              CMP1(z_eq_s32, int32_t),
              CMP1(k_eq_s32, int32_t),
              CMP1(z_ne_s32, int32_t),
              CMP1(k_ne_s32, int32_t),
              CMP1(z_lt_u32, uint32_t),
              CMP1(k_lt_u32, uint32_t),
              CMP1(z_le_u32, uint32_t),
              CMP1(k_le_u32, uint32_t),
              CMP1(z_gt_u32, uint32_t),
              CMP1(k_gt_u32, uint32_t),
              CMP1(z_ge_u32, uint32_t),
              CMP1(k_ge_u32, uint32_t),
              CMP1(z_eq_u32, uint32_t),
              CMP1(k_eq_u32, uint32_t),
              CMP1(z_ne_u32, uint32_t),
              CMP1(k_ne_u32, uint32_t),
              CMP1(z_lt_s64, int64_t),
              CMP1(k_lt_s64, int64_t),
              CMP1(z_le_s64, int64_t),
              CMP1(k_le_s64, int64_t),
              CMP1(z_gt_s64, int64_t),
              CMP1(k_gt_s64, int64_t),
              CMP1(z_ge_s64, int64_t),
              CMP1(k_ge_s64, int64_t),
              CMP1(z_eq_s64, int64_t),
              CMP1(k_eq_s64, int64_t),
              CMP1(z_ne_s64, int64_t),
              CMP1(k_ne_s64, int64_t),
              CMP1(z_lt_u64, uint64_t),
              CMP1(k_lt_u64, uint64_t),
              CMP1(z_le_u64, uint64_t),
              CMP1(k_le_u64, uint64_t),
              CMP1(z_gt_u64, uint64_t),
              CMP1(k_gt_u64, uint64_t),
              CMP1(z_ge_u64, uint64_t),
              CMP1(k_ge_u64, uint64_t),
              CMP1(z_eq_u64, uint64_t),
              CMP1(k_eq_u64, uint64_t),
              CMP1(z_ne_u64, uint64_t),
              CMP1(k_ne_u64, uint64_t),
          });
}

// One operand in memory, on either side.
TEST_P(RunCompare, AgainstMemory)
{
    // Having the memory operand on either side tests that the condition is turned round whenever
    // the operands are. For 3 and 5, 3 < 5 is true; comparing 5 with 3 instead must test for
    // greater, as keeping less would give false. The == and != rows cannot show such a mistake,
    // since they are symmetric; the four ordering operators can.
    check("compare.c",
          {
              CMP2(m_lt_s8, int8_t),
              CMP2(r_lt_s8, int8_t),
              CMP2(m_le_s8, int8_t),
              CMP2(r_le_s8, int8_t),
              CMP2(m_gt_s8, int8_t),
              CMP2(r_gt_s8, int8_t),
              CMP2(m_ge_s8, int8_t),
              CMP2(r_ge_s8, int8_t),
              CMP2(m_eq_s8, int8_t),
              CMP2(r_eq_s8, int8_t),
              CMP2(m_ne_s8, int8_t),
              CMP2(r_ne_s8, int8_t),
              CMP2(m_lt_u8, uint8_t),
              CMP2(r_lt_u8, uint8_t),
              CMP2(m_le_u8, uint8_t),
              CMP2(r_le_u8, uint8_t),
              CMP2(m_gt_u8, uint8_t),
              CMP2(r_gt_u8, uint8_t),
              CMP2(m_ge_u8, uint8_t),
              CMP2(r_ge_u8, uint8_t),
              CMP2(m_eq_u8, uint8_t),
              CMP2(r_eq_u8, uint8_t),
              CMP2(m_ne_u8, uint8_t),
              CMP2(r_ne_u8, uint8_t),
              CMP2(m_lt_s16, int16_t),
              CMP2(r_lt_s16, int16_t),
              CMP2(m_le_s16, int16_t),
              CMP2(r_le_s16, int16_t),
              CMP2(m_gt_s16, int16_t),
              CMP2(r_gt_s16, int16_t),
              CMP2(m_ge_s16, int16_t),
              CMP2(r_ge_s16, int16_t),
              CMP2(m_eq_s16, int16_t),
              CMP2(r_eq_s16, int16_t),
              CMP2(m_ne_s16, int16_t),
              CMP2(r_ne_s16, int16_t),
              CMP2(m_lt_u16, uint16_t),
              CMP2(r_lt_u16, uint16_t),
              CMP2(m_le_u16, uint16_t),
              CMP2(r_le_u16, uint16_t),
              CMP2(m_gt_u16, uint16_t),
              CMP2(r_gt_u16, uint16_t),
              CMP2(m_ge_u16, uint16_t),
              CMP2(r_ge_u16, uint16_t),
              CMP2(m_eq_u16, uint16_t),
              CMP2(r_eq_u16, uint16_t),
              CMP2(m_ne_u16, uint16_t),
              CMP2(r_ne_u16, uint16_t),
              CMP2(m_lt_s32, int32_t),
              CMP2(r_lt_s32, int32_t),
              CMP2(m_le_s32, int32_t),
              CMP2(r_le_s32, int32_t),
              CMP2(m_gt_s32, int32_t),
              CMP2(r_gt_s32, int32_t),
              CMP2(m_ge_s32, int32_t),
              CMP2(r_ge_s32, int32_t),
              CMP2(m_eq_s32, int32_t),
              CMP2(r_eq_s32, int32_t),
              CMP2(m_ne_s32, int32_t),
              CMP2(r_ne_s32, int32_t),
              CMP2(m_lt_u32, uint32_t),
              CMP2(r_lt_u32, uint32_t),
              CMP2(m_le_u32, uint32_t),
              CMP2(r_le_u32, uint32_t),
              CMP2(m_gt_u32, uint32_t),
              CMP2(r_gt_u32, uint32_t),
              CMP2(m_ge_u32, uint32_t),
              CMP2(r_ge_u32, uint32_t),
              CMP2(m_eq_u32, uint32_t),
              CMP2(r_eq_u32, uint32_t),
              CMP2(m_ne_u32, uint32_t),
              CMP2(r_ne_u32, uint32_t),
              CMP2(m_lt_s64, int64_t),
              CMP2(r_lt_s64, int64_t),
              CMP2(m_le_s64, int64_t),
              CMP2(r_le_s64, int64_t),
              CMP2(m_gt_s64, int64_t),
              CMP2(r_gt_s64, int64_t),
              CMP2(m_ge_s64, int64_t),
              CMP2(r_ge_s64, int64_t),
              CMP2(m_eq_s64, int64_t),
              CMP2(r_eq_s64, int64_t),
              CMP2(m_ne_s64, int64_t),
              CMP2(r_ne_s64, int64_t),
              CMP2(m_lt_u64, uint64_t),
              CMP2(r_lt_u64, uint64_t),
              CMP2(m_le_u64, uint64_t),
              CMP2(r_le_u64, uint64_t),
              CMP2(m_gt_u64, uint64_t),
              CMP2(r_gt_u64, uint64_t),
              CMP2(m_ge_u64, uint64_t),
              CMP2(r_ge_u64, uint64_t),
              CMP2(m_eq_u64, uint64_t),
              CMP2(r_eq_u64, uint64_t),
              CMP2(m_ne_u64, uint64_t),
              CMP2(r_ne_u64, uint64_t),
          });
}

// Pointers compare as unsigned addresses.
TEST_P(RunCompare, Pointers)
{
    // Signed and unsigned order part when the top bit is set: 0x80000000 is above 0x1000 as an
    // address but below it as a signed number. The host gives the unsigned answer because PTR
    // widens without sign.
    check("compare.c",
          {
              CMPP(p_lt), CMPP(p_le), CMPP(p_gt), CMPP(p_ge), CMPP(p_eq), CMPP(p_ne),
          });
}

// Runs every TEST_P of RunCompare once for each entry of setting_sets. The shape tests below are
// plain TESTs outside this list and choose their own options, since the instructions they expect
// depend on them.
INSTANTIATE_TEST_SUITE_P(Settings, RunCompare, ::testing::ValuesIn(setting_sets));

// A truth value is made by SETcc and MOVZX; a signed sign test against
// zero is a shift and needs no comparison; an unsigned > compares the
// operands the other way round and tests the carry.
TEST(RunCompareShapes, ValueForms)
{
    // GTEST_SKIP returns from the test body, so nothing below asks for a disassembly when there is
    // no harness, and the test is reported as skipped, not passed.
    if (!have_harness)
        GTEST_SKIP() << "the execution harness is not built: unicorn or capstone is not installed";
    // All four value forms are read from this one listing, which is also printed whole when a
    // check fails.
    std::string p386 = disassembly(case_path("compare.c"), "-3");
    // Narrowing the listing to one function keeps a matching instruction in some other case from
    // satisfying the check.
    std::vector<std::string> lt = instructions_of(p386, "v_lt_s32");
    // The space after the mnemonic matters: "setl " does not accept setle. SETcc writes only a
    // byte, so MOVZX is needed to widen the 0 or 1 to a full register. The two are looked for
    // separately, so their order is not checked.
    EXPECT_TRUE(runcase::has_instruction_prefix(lt, "setl ") && runcase::has_instruction_prefix(lt, "movzx ")) << p386;
    std::vector<std::string> sign = instructions_of(p386, "z_lt_s32");
    // The sign bit is itself the answer to v < 0. Shifted down logically by 31, -5 (0xfffffffb)
    // gives 1 and 5 gives 0; an arithmetic shift would give -1 for the negative value. The shift
    // count is not checked here.
    EXPECT_TRUE(runcase::has_instruction_prefix(sign, "shr e") && !runcase::has_instruction_prefix(sign, "cmp ")) << p386;
    std::vector<std::string> nonneg = instructions_of(p386, "z_ge_s32");
    // SHL moves the sign bit into the carry, SBB of a register with itself turns the carry into 0
    // or -1, and INC makes that 1 or 0. For -5 the carry is 1, giving -1 and then 0; for 7 it is
    // 0, giving 0 and then 1.
    EXPECT_TRUE(runcase::has_instruction_prefix(nonneg, "shl e") && runcase::has_instruction_prefix(nonneg, "sbb e") && runcase::has_instruction_prefix(nonneg, "inc e")) << p386;
    std::vector<std::string> ugt = instructions_of(p386, "v_gt_u32");
    // a > b is tested as b < a: for 5 > 3, comparing 3 with 5 borrows and SETB gives 1, while for
    // 3 > 3 there is no borrow and it gives 0. "seta" has no space after it, so setae is refused
    // as well.
    EXPECT_TRUE(runcase::has_instruction_prefix(ugt, "setb ") && !runcase::has_instruction_prefix(ugt, "seta")) << p386;
}

// A signed long long condition compares the high words with a signed jump
// each way, then the low words with an unsigned one; no truth value is
// made.
TEST(RunCompareShapes, TwoWordJumps)
{
    // The guard is repeated because a skip ends only the test it stands in.
    if (!have_harness)
        GTEST_SKIP() << "the execution harness is not built: unicorn or capstone is not installed";
    // No options are passed, so these jump forms are those of the default setting, unlike the
    // value forms above.
    std::string text = disassembly(case_path("compare.c"));
    std::vector<std::string> lt = instructions_of(text, "j_lt_s64");
    // The high words settle the answer if they differ: JG leaves with false, JL with true. If they
    // are equal, JAE on the low words leaves with false. That jump must be unsigned because a low
    // word has no sign: with equal high words, low words 0x80000000 and 1 are not in "less" order,
    // though a signed jump would say so. The bare "set" refuses every SETcc.
    EXPECT_TRUE(runcase::has_instruction_prefix(lt, "jg ") && runcase::has_instruction_prefix(lt, "jl ") && runcase::has_instruction_prefix(lt, "jae ") && !runcase::has_instruction_prefix(lt, "set")) << text;
    std::vector<std::string> ge = instructions_of(text, "j_ge_s64");
    // The mirror of the case above: JL leaves with false, JG with true, and JB on the low words
    // with false. Equal operands take none of the three jumps and come out true, whereas for <
    // they take JAE and come out false.
    EXPECT_TRUE(runcase::has_instruction_prefix(ge, "jl ") && runcase::has_instruction_prefix(ge, "jg ") && runcase::has_instruction_prefix(ge, "jb ") && !runcase::has_instruction_prefix(ge, "set")) << text;
}

}  // namespace
