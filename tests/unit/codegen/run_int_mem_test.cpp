// Indirection, post-increment and post-decrement, and structure copies run
// in the emulator against the host's build of the same text; the copy and
// update shapes by disassembly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

#pragma GCC push_options
#pragma GCC optimize("wrapv")
namespace mem {
#include "tests/cgrun/cases/int_mem.c"
#include "tests/cgrun/cases/int_copy.c"
}  // namespace mem
#pragma GCC pop_options

namespace {

using runcase::Args;
using runcase::case_path;
using runcase::decimal;
using runcase::disassembly;
using runcase::have_harness;
using runcase::instructions_of;

#define CASE1(f, T) {#f, 1, [](const Args &a) { return decimal(mem::f(ARG(0, T))); }}

class RunIntMem : public runcase::RunTest {};

TEST_P(RunIntMem, IndirectionAndUpdates)
{
    check("int_mem.c",
          {
              CASE1(read_ind, int32_t), CASE1(read_two, int32_t), CASE1(read_wide, int32_t),
              CASE1(sym_offset, int32_t), CASE1(test_ind, int32_t), CASE1(test_wide, int32_t), CASE1(post_inc, int32_t),
              CASE1(post_dec, int32_t), CASE1(post_flags, int32_t), CASE1(post_unsigned, uint32_t),
          });
}

TEST_P(RunIntMem, StructureCopies)
{
    check("int_copy.c",
          {CASE1(copy12, int32_t), CASE1(copy30, int32_t), CASE1(copy_value, int32_t), CASE1(copy_chain, int32_t)});
}

INSTANTIATE_TEST_SUITE_P(Settings, RunIntMem, ::testing::ValuesIn(runcase::setting_sets));

size_t count(const std::vector<std::string> &v, const std::string &prefix)
{
    return (size_t)std::count_if(v.begin(), v.end(), [&](const std::string &s) { return s.rfind(prefix, 0) == 0; });
}

// A 12-byte copy is three MOVSD without REP; a 30-byte one is ECX := 7,
// REP MOVSD and two MOVSB. x-- loads the old value and decrements memory;
// on the Pentium with -fa the change is made on the register copy, stored,
// and undone.
TEST(RunIntMemShapes, CopiesAndUpdates)
{
    if (!have_harness)
        GTEST_SKIP() << "the execution harness is not built: unicorn or capstone is not installed";
    std::string copies = disassembly(case_path("int_copy.c"));
    std::vector<std::string> c12 = instructions_of(copies, "copy12");
    EXPECT_EQ(count(c12, "movsd"), 3u) << copies;
    EXPECT_EQ(count(c12, "rep"), 0u) << copies;
    std::vector<std::string> c30 = instructions_of(copies, "copy30");
    EXPECT_EQ(count(c30, "mov ecx, 7"), 1u) << copies;
    EXPECT_EQ(count(c30, "rep movsd"), 1u) << copies;
    EXPECT_EQ(count(c30, "movsb"), 2u) << copies;
    std::string text = disassembly(case_path("int_mem.c"));
    std::vector<std::string> dec = instructions_of(text, "post_dec");
    ASSERT_GE(dec.size(), 2u) << text;
    EXPECT_EQ(dec[0], "mov eax, dword ptr [esp + 4]") << text;
    EXPECT_EQ(dec[1], "dec dword ptr [esp + 4]") << text;
    std::string p5 = disassembly(case_path("int_mem.c"), "-6 -o -fa");
    std::vector<std::string> pdec = instructions_of(p5, "post_dec");
    ASSERT_GE(pdec.size(), 4u) << p5;
    EXPECT_EQ(pdec[0], "mov eax, dword ptr [esp + 4]") << p5;
    EXPECT_EQ(pdec[1], "dec eax") << p5;
    EXPECT_EQ(pdec[2], "mov dword ptr [esp + 4], eax") << p5;
    EXPECT_EQ(pdec[3], "inc eax") << p5;
}

}  // namespace
