// Structures passed by value, compiled by the code generator and run in the
// emulator against the host compiler's build of the same text: two, four
// and six words, sizes that are not a multiple of the word, globals,
// locals and pointed-to structures, beside scalar arguments; and returned.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

namespace sa {
#include "tests/cgrun/cases/structs.c"
}  // namespace sa
namespace cr {
#include "tests/cgrun/cases/cpp_returns.cpp"
}  // namespace cr

namespace {

using runcase::Args;
using runcase::decimal;
using runcase::disassembly;
using runcase::instructions_of;
using runcase::setting_sets;

class RunStructArg : public runcase::RunTest {};

#define CASE2(f) {#f, 2, [](const Args &a) { return decimal(sa::f(ARG(0, int32_t), ARG(1, int32_t))); }}

TEST_P(RunStructArg, CalleeSeesTheCopy)
{
    check("structs.c", {CASE2(pass_two), CASE2(pass_four), CASE2(pass_six), CASE2(pass_small), CASE2(pass_ten),
                        CASE2(pass_mixed), CASE2(pass_local), CASE2(pass_ptr)});
}

// A returned structure of one or two words comes back in registers, the
// returned value turned into the scalar of its size; a larger one through
// the caller's object.
TEST_P(RunStructArg, ReturnedStructures)
{
    check("structs.c", {CASE2(ret_one), CASE2(ret_small), CASE2(ret_two), CASE2(ret_four)});
    check("cpp_returns.cpp",
          {{"ret_four_rvo", 2, [](const Args &a) { return decimal(cr::ret_four_rvo(ARG(0, int32_t), ARG(1, int32_t))); }},
           {"ret_two_adl", 2, [](const Args &a) { return decimal(cr::ret_two_adl(ARG(0, int32_t), ARG(1, int32_t))); }}});
}

INSTANTIATE_TEST_SUITE_P(Settings, RunStructArg, ::testing::ValuesIn(setting_sets));

size_t count_prefix(const std::vector<std::string> &code, const std::string &prefix)
{
    size_t n = 0;
    for (const std::string &s : code)
        n += s.rfind(prefix, 0) == 0;
    return n;
}

// Up to four words of a variable are pushed straight from memory; six words
// take a loop counted in ECX; a pointed-to structure goes through ESI.
TEST(StructArgForms, PushesAndLoop)
{
    if (!runcase::have_harness)
        GTEST_SKIP() << "no execution harness";
    std::string text = disassembly(runcase::case_path("structs.c"));
    std::vector<std::string> four = instructions_of(text, "pass_four");
    EXPECT_EQ(count_prefix(four, "push dword ptr ["), 4u);
    EXPECT_EQ(count_prefix(four, "loop"), 0u);
    std::vector<std::string> six = instructions_of(text, "pass_six");
    EXPECT_EQ(count_prefix(six, "mov ecx, 6"), 1u);
    EXPECT_EQ(count_prefix(six, "push dword ptr [esi + 0x14]"), 1u);
    EXPECT_EQ(count_prefix(six, "sub esi, 4"), 1u);
    EXPECT_EQ(count_prefix(six, "loop"), 1u);
    std::vector<std::string> ptr = instructions_of(text, "pass_ptr");
    EXPECT_EQ(count_prefix(ptr, "push dword ptr [esi + 0xc]"), 1u);
    EXPECT_EQ(count_prefix(ptr, "push dword ptr [esi]"), 1u);
}

}  // namespace
