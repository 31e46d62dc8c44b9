// Register-state faults run in the emulator against the host's build of
// the same text: a kept register clobbered by an allocation inside a
// conversion or by a call, and a register still taken as a known constant
// after a byte is loaded into it.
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
namespace fcall {
#include "tests/cgrun/cases/faults_call.c"
}  // namespace fcall
namespace fconst {
#include "tests/cgrun/cases/faults_const.c"
}  // namespace fconst
#pragma GCC pop_options

namespace {

using runcase::Args;
using runcase::decimal;

#define CASE1(ns, f, T) {#f, 1, [](const Args &a) { return decimal(ns::f(ARG(0, T))); }}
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

TEST_P(RunRegStateFault, CallSavesLiveOperand)
{
    check("faults_call.c", {CASE2(fcall, live_xor_call, int32_t, int32_t), CASE2(fcall, live_or_call, int64_t, int64_t),
                            CASE2(fcall, live_wide_call, int64_t, int32_t)});
}

TEST_P(RunRegStateFault, ByteLoadForgetsKnownZero)
{
    check("faults_const.c", {CASE1(fconst, zb_eq, uint8_t), CASE1(fconst, zb_ne, uint8_t),
                             CASE2(fconst, zb_sum, uint8_t, uint8_t), CASE1(fconst, zw_eq, uint16_t),
                             CASE2(fconst, zb_mix, uint8_t, int32_t), CASE1(fconst, zs_eq, uint8_t)});
}

INSTANTIATE_TEST_SUITE_P(Settings, RunRegStateFault, ::testing::ValuesIn(settings()));

}  // namespace
