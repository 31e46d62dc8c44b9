// Shared subexpressions (the harness's "--cse" shares the repeated
// subexpressions of each block's tree): values stored through a pointer
// that a later read of the same place shares, run in the emulator against
// the host's build of the same text with and without optimisation.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

#pragma GCC push_options
#pragma GCC optimize("wrapv")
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

}  // namespace
