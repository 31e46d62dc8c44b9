// Array elements and structure fields of each size, indexed by parameters
// and constants, written and read back, compiled by the code generator and
// run in the emulator against the host compiler's build of the same text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

namespace ar {
#include "tests/cgrun/cases/arrays.c"
}  // namespace ar

namespace {

using runcase::Args;
using runcase::decimal;
using runcase::setting_sets;

class RunArray : public runcase::RunTest {};

TEST_P(RunArray, ElementsAndFields)
{
    check("arrays.c",
          {
              {"at8", 2, [](const Args &a) { return decimal(ar::at8(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"at16", 2, [](const Args &a) { return decimal(ar::at16(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"at32", 2, [](const Args &a) { return decimal(ar::at32(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"at64", 2, [](const Args &a) { return decimal(ar::at64(ARG(0, int32_t), ARG(1, int64_t))); }},
              {"const_idx", 1, [](const Args &a) { return decimal(ar::const_idx(ARG(0, int32_t))); }},
              {"local_arr", 2, [](const Args &a) { return decimal(ar::local_arr(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"ptr_idx", 2, [](const Args &a) { return decimal(ar::ptr_idx(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"gmember", 1, [](const Args &a) { return decimal(ar::gmember(ARG(0, int32_t))); }},
          });
}

INSTANTIATE_TEST_SUITE_P(Settings, RunArray, ::testing::ValuesIn(setting_sets));

}  // namespace

namespace {

bool any_has(const std::vector<std::string> &code, const std::string &part)
{
    for (const std::string &s : code)
        if (s.find(part) != std::string::npos)
            return true;
    return false;
}

// With the expression optimizer on, a global element is addressed as
// [index*size + symbol] with no register for the array's address, a frame
// element as [frame pointer + index*size + offset], and a pointer element as
// [base + index*size].
TEST(ArrayAddressForms, ScaledIndexOperands)
{
    if (!runcase::have_harness)
        GTEST_SKIP() << "no execution harness";
    std::string text = runcase::disassembly(runcase::case_path("arrays.c"), "-o");
    std::vector<std::string> at32 = runcase::instructions_of(text, "at32");
    EXPECT_TRUE(any_has(at32, "mov dword ptr [e")) << text;
    EXPECT_TRUE(any_has(at32, "*4]"));
    EXPECT_FALSE(any_has(at32, "lea "));
    EXPECT_TRUE(any_has(runcase::instructions_of(text, "at16"), "*2]"));
    EXPECT_TRUE(any_has(runcase::instructions_of(text, "at64"), "*8"));
    std::vector<std::string> local = runcase::instructions_of(text, "local_arr");
    EXPECT_TRUE(any_has(local, "*4 + 0x"));
    EXPECT_TRUE(any_has(local, "*2 + 0x"));
}

}  // namespace
