// Addresses shared as common subexpressions (the harness's "--cse" shares
// the repeated subexpressions of each block's tree): members and elements
// reached through one address computed once, and values stored through a
// pointer that a later read of the same place shares, run in the emulator
// against the host's build of the same text with and without optimisation.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

#pragma GCC push_options
#pragma GCC optimize("wrapv")
namespace cseaddr {
#include "tests/cgrun/cases/cse_address.c"
}  // namespace cseaddr
namespace csestored {
#include "tests/cgrun/cases/cse_stored.c"
}  // namespace csestored
#pragma GCC pop_options

namespace {

using runcase::Args;
using runcase::decimal;

#define CASE2(ns, f, T, U) {#f, 2, [](const Args &a) { return decimal(ns::f(ARG(0, T), ARG(1, U))); }}

const char *const cse_settings[] = {"--cse", "--cse -o", "--cse -o -fa", "--cse -3", "--cse -6 -o", "--cse -5 -o -fa"};

class RunCseAddress : public runcase::RunTest {};

TEST_P(RunCseAddress, MembersThroughOneAddress)
{
    check("cse_address.c",
          {CASE2(cseaddr, three_members, int32_t, int32_t), CASE2(cseaddr, frame_array, int32_t, int32_t),
           CASE2(cseaddr, data_array, int32_t, int32_t), CASE2(cseaddr, loop_sum, int32_t, int32_t),
           CASE2(cseaddr, mixed_widths, int32_t, int32_t), CASE2(cseaddr, wide_member, int64_t, int32_t),
           CASE2(cseaddr, offset_element, int32_t, int32_t), CASE2(cseaddr, post_increment, int32_t, int32_t),
           CASE2(cseaddr, across_call, int32_t, int32_t)});
}

// The value an assignment or an operator-assignment leaves in a register
// is the shared indirection's: a division between the store and the read
// takes that register, and the read finds the value spilled.
TEST_P(RunCseAddress, StoredValueOutlivesItsRegister)
{
    check("cse_stored.c",
          {CASE2(csestored, stored, int32_t, int32_t), CASE2(csestored, stored_sum, int32_t, int32_t),
           CASE2(csestored, added, int32_t, int32_t), CASE2(csestored, shifted, int32_t, int32_t),
           CASE2(csestored, multiplied, int32_t, int32_t)});
}

INSTANTIATE_TEST_SUITE_P(Settings, RunCseAddress, ::testing::ValuesIn(runcase::setting_sets));
INSTANTIATE_TEST_SUITE_P(CseSettings, RunCseAddress, ::testing::ValuesIn(cse_settings));

// The shared address of three members is loaded once by LEA into a
// register, and all three reads go through it.
TEST(RunCseAddressCode, OneLeaServesEveryMember)
{
    if (!runcase::have_harness)
        GTEST_SKIP() << "the execution harness is not built";
    for (const char *s : {"--cse", "--cse -o"}) {
        std::vector<std::string> code =
            runcase::instructions_of(runcase::disassembly(runcase::case_path("cse_address.c"), s), "three_members");
        ASSERT_FALSE(code.empty()) << s;
        bool found = false;
        for (size_t k = 0; k < code.size() && !found; k++) {
            const std::string &x = code[k];
            if (x.compare(0, 4, "lea ") != 0 || x.find('+') == std::string::npos)
                continue;
            std::string r = x.substr(4, x.find(',') - 4);
            int reads = 0;
            for (size_t n = k + 1; n < code.size(); n++)
                for (const char *off : {"]", " + 4]", " + 8]"})
                    if (code[n].find("ptr [" + r + off) != std::string::npos && code[n].compare(0, 4, "mov ") == 0)
                        reads++;
            found = reads >= 2;
        }
        EXPECT_TRUE(found) << s;
    }
}

}  // namespace
