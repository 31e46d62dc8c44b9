// Register-state faults run in the emulator against the host's build of
// the same text: a kept register clobbered by an allocation inside a
// conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

#pragma GCC push_options
#pragma GCC optimize("wrapv")
namespace fkeep {
#include "tests/cgrun/cases/faults_keep.c"
}  // namespace fkeep
#pragma GCC pop_options

namespace {

using runcase::Args;
using runcase::decimal;

#define CASE2(ns, f, T, U) {#f, 2, [](const Args &a) { return decimal(ns::f(ARG(0, T), ARG(1, U))); }}

// The shared settings and the Pentium setting without the scheduler.
std::vector<const char *> settings()
{
    std::vector<const char *> v(std::begin(runcase::setting_sets), std::end(runcase::setting_sets));
    v.push_back("-53 -o -fa");
    return v;
}

class RunRegStateFault : public runcase::RunTest {};

TEST_P(RunRegStateFault, WidenedConstantKeepsLiveHighWord)
{
    check("faults_keep.c", {CASE2(fkeep, keep_or_and, int64_t, int64_t), CASE2(fkeep, keep_xor_sub, int64_t, int64_t),
                            CASE2(fkeep, keep_add_or, int64_t, int64_t)});
}

INSTANTIATE_TEST_SUITE_P(Settings, RunRegStateFault, ::testing::ValuesIn(settings()));

}  // namespace
