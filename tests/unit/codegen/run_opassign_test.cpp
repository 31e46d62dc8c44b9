// Operator-assignments compiled by the code generator and run in the
// emulator, compared with the host compiler's build of the same text under
// each setting; the immediate and carry forms by disassembly.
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
namespace opa {
#include "tests/cgrun/cases/opassign.c"
}  // namespace opa
#pragma GCC pop_options

namespace {

using runcase::Args;
using runcase::case_path;
using runcase::decimal;
using runcase::disassembly;
using runcase::have_harness;
using runcase::instructions_of;
using runcase::setting_sets;

#define OPA1(name, T) {#name, 1, [](const Args &a) { return decimal(opa::name(ARG(0, T))); }}
#define OPA2(name, T) {#name, 2, [](const Args &a) { return decimal(opa::name(ARG(0, T), ARG(1, T))); }}
#define OPA3(name, T) {#name, 3, [](const Args &a) { return decimal(opa::name(ARG(0, T), ARG(1, T), ARG(2, T))); }}

class RunOpassign : public runcase::RunTest {};

// A local or global destination with a register value, the value of the
// assignment used.
TEST_P(RunOpassign, RegisterValues)
{
    check("opassign.c",
          {
              OPA2(l_add_s32, int32_t),
              OPA2(g_add_s32, int32_t),
              OPA2(l_sub_s32, int32_t),
              OPA2(g_sub_s32, int32_t),
              OPA2(l_and_s32, int32_t),
              OPA2(g_and_s32, int32_t),
              OPA2(l_xor_s32, int32_t),
              OPA2(g_xor_s32, int32_t),
              OPA2(l_or_s32, int32_t),
              OPA2(g_or_s32, int32_t),
              OPA2(l_add_u32, uint32_t),
              OPA2(g_add_u32, uint32_t),
              OPA2(l_sub_u32, uint32_t),
              OPA2(g_sub_u32, uint32_t),
              OPA2(l_and_u32, uint32_t),
              OPA2(g_and_u32, uint32_t),
              OPA2(l_xor_u32, uint32_t),
              OPA2(g_xor_u32, uint32_t),
              OPA2(l_or_u32, uint32_t),
              OPA2(g_or_u32, uint32_t),
              OPA2(l_add_s64, int64_t),
              OPA2(g_add_s64, int64_t),
              OPA2(l_sub_s64, int64_t),
              OPA2(g_sub_s64, int64_t),
              OPA2(l_and_s64, int64_t),
              OPA2(g_and_s64, int64_t),
              OPA2(l_xor_s64, int64_t),
              OPA2(g_xor_s64, int64_t),
              OPA2(l_or_s64, int64_t),
              OPA2(g_or_s64, int64_t),
              OPA2(l_add_u64, uint64_t),
              OPA2(g_add_u64, uint64_t),
              OPA2(l_sub_u64, uint64_t),
              OPA2(g_sub_u64, uint64_t),
              OPA2(l_and_u64, uint64_t),
              OPA2(g_and_u64, uint64_t),
              OPA2(l_xor_u64, uint64_t),
              OPA2(g_xor_u64, uint64_t),
              OPA2(l_or_u64, uint64_t),
              OPA2(g_or_u64, uint64_t),
          });
}

// Constant values and memory values; the negation in place.
TEST_P(RunOpassign, ConstantAndMemoryValues)
{
    check("opassign.c",
          {
              OPA1(c_add_s32, int32_t),
              OPA1(c_sub_s32, int32_t),
              OPA1(c_and_s32, int32_t),
              OPA1(c_xor_s32, int32_t),
              OPA1(c_or_s32, int32_t),
              OPA1(c_add_u32, uint32_t),
              OPA1(c_sub_u32, uint32_t),
              OPA1(c_and_u32, uint32_t),
              OPA1(c_xor_u32, uint32_t),
              OPA1(c_or_u32, uint32_t),
              OPA1(c_add_s64, int64_t),
              OPA1(c_sub_s64, int64_t),
              OPA1(c_and_s64, int64_t),
              OPA1(c_xor_s64, int64_t),
              OPA1(c_or_s64, int64_t),
              OPA1(c_add_u64, uint64_t),
              OPA1(c_sub_u64, uint64_t),
              OPA1(c_and_u64, uint64_t),
              OPA1(c_xor_u64, uint64_t),
              OPA1(c_or_u64, uint64_t),
              OPA2(m_add_s32, int32_t),
              OPA2(m_sub_s32, int32_t),
              OPA2(m_and_s32, int32_t),
              OPA2(m_xor_s32, int32_t),
              OPA2(m_or_s32, int32_t),
              OPA2(m_add_u32, uint32_t),
              OPA2(m_sub_u32, uint32_t),
              OPA2(m_and_u32, uint32_t),
              OPA2(m_xor_u32, uint32_t),
              OPA2(m_or_u32, uint32_t),
              OPA2(m_add_s64, int64_t),
              OPA2(m_sub_s64, int64_t),
              OPA2(m_and_s64, int64_t),
              OPA2(m_xor_s64, int64_t),
              OPA2(m_or_s64, int64_t),
              OPA2(m_add_u64, uint64_t),
              OPA2(m_sub_u64, uint64_t),
              OPA2(m_and_u64, uint64_t),
              OPA2(m_xor_u64, uint64_t),
              OPA2(m_or_u64, uint64_t),
              // Negation wraps on the target; the host's is computed unsigned.
              {"n_s32", 1, [](const Args &a) { return decimal((int32_t)(0u - (uint32_t)a[0])); }},
              {"n_s64", 1, [](const Args &a) { return decimal((int64_t)(0ull - (uint64_t)a[0])); }},
              OPA1(n_u32, uint32_t),
              OPA1(n_u64, uint64_t),
              OPA1(decrement, int32_t),
          });
}

// A carry condition added or subtracted by ADC or SBB, and the flags of an
// operator-assignment as a condition.
TEST_P(RunOpassign, CarryAndFlags)
{
    check("opassign.c",
          {
              OPA3(carry_add, uint32_t), OPA3(carry_sub, uint32_t), OPA3(carry_add_ge, uint32_t),
              OPA3(carry_sub_lt, uint32_t), OPA2(cond_of_opassign, int32_t),
          });
}

INSTANTIATE_TEST_SUITE_P(Settings, RunOpassign, ::testing::ValuesIn(setting_sets));

// += 1 is INC and -= 1 is DEC on the memory operand; a 64-bit constant is
// added word by word with ADD and ADC; an unsigned comparison is added by
// ADC without a truth value in a register.
TEST(RunOpassignShapes, ImmediateAndCarryForms)
{
    if (!have_harness)
        GTEST_SKIP() << "the execution harness is not built: unicorn or capstone is not installed";
    std::string text = disassembly(case_path("opassign.c"));
    std::vector<std::string> inc = instructions_of(text, "c_add_s32");
    EXPECT_TRUE(runcase::has_instruction_prefix(inc, "inc dword ptr [") && runcase::has_instruction_prefix(inc, "add dword ptr [")) << text;
    std::vector<std::string> dec = instructions_of(text, "c_sub_s32");
    EXPECT_TRUE(runcase::has_instruction_prefix(dec, "dec dword ptr [")) << text;
    std::vector<std::string> wide = instructions_of(text, "c_add_s64");
    EXPECT_TRUE(runcase::has_instruction_prefix(wide, "add dword ptr [") && runcase::has_instruction_prefix(wide, "adc dword ptr [")) << text;
    std::vector<std::string> carry = instructions_of(text, "carry_add_ge");
    EXPECT_TRUE(runcase::has_instruction_prefix(carry, "sbb dword ptr [") && !runcase::has_instruction_prefix(carry, "set")) << text;
    std::vector<std::string> carry2 = instructions_of(text, "carry_sub_lt");
    EXPECT_TRUE(runcase::has_instruction_prefix(carry2, "sbb dword ptr [") && !runcase::has_instruction_prefix(carry2, "set")) << text;
}

}  // namespace
