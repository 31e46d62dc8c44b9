// Floating comparisons compiled without the inline x87 (through the
// run-time comparison helpers, which the harness gives as x87 code) and run
// in the emulator, compared with the host compiler's build of the same
// text over zeros of both signs, NaNs, infinities and a random sweep.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/unit/codegen/support/runcase.h"

namespace float_helper_compare {
#include "tests/cgrun/cases/float_helper_compare.c"
}  // namespace float_helper_compare

namespace {

using runcase::Args;
using runcase::D;
using runcase::decimal;
using runcase::F;

class RunFloatHelperCompareTest : public runcase::RunTest {};

#define C float_helper_compare
#define D1(name) {#name, 1, [](const Args &a) { return decimal(C::name(D(a[0]))); }}
#define D2(name) {#name, 2, [](const Args &a) { return decimal(C::name(D(a[0]), D(a[1]))); }}
#define F1(name) {#name, 1, [](const Args &a) { return decimal(C::name(F(a[0]))); }}
#define F2(name) {#name, 2, [](const Args &a) { return decimal(C::name(F(a[0]), F(a[1]))); }}

TEST_P(RunFloatHelperCompareTest, ComparisonsThroughTheHelpers)
{
    check("float_helper_compare.c", {
        D2(h_lt), D2(h_le), D2(h_gt), D2(h_ge), D2(h_eq), D2(h_ne), D2(h_jlt), D2(h_jge), D2(h_jne),
        D1(h_zlt), D1(h_zge), D1(h_zeq), D1(h_zne), F2(h_flt), F2(h_fgt), F2(h_feq), F1(h_fzle), F1(h_fzeq),
    });
}

// The same comparisons under the switches that turn the inline x87 off, in
// both orders of optimisation.
const char *const helper_settings[] = {"-mp -f-", "-mp -f- -o"};
INSTANTIATE_TEST_SUITE_P(Settings, RunFloatHelperCompareTest, ::testing::ValuesIn(helper_settings));

}  // namespace
