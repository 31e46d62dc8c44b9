// Mixed integer expressions run in the emulator against the host's build
// of the same text: several values live at once, so that the generators'
// register choices, keeps and spills meet each other.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/unit/codegen/support/runcase.h"

#pragma GCC push_options
#pragma GCC optimize("wrapv")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-value"
namespace mix {
#include "tests/cgrun/cases/int_mix.c"
}  // namespace mix
#pragma GCC diagnostic pop
#pragma GCC pop_options

namespace {

using runcase::Args;
using runcase::decimal;

#define CASE3(f, T) {#f, 3, [](const Args &a) { return decimal(mix::f(ARG(0, T), ARG(1, T), ARG(2, T))); }}

class RunIntMix : public runcase::RunTest {};

TEST_P(RunIntMix, LiveValues)
{
    check("int_mix.c", {CASE3(mix_a, int32_t), CASE3(mix_b, uint32_t), CASE3(mix_c, int32_t), CASE3(mix_d, int32_t),
                        CASE3(mix_e, int32_t)});
}

INSTANTIATE_TEST_SUITE_P(Settings, RunIntMix, ::testing::ValuesIn(runcase::setting_sets));

}  // namespace
