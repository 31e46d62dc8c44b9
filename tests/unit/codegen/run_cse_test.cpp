// Values shared as common subexpressions (the harness's "--cse" shares the
// repeated subexpressions of each block's tree), run in the emulator
// against the host's build of the same text: short and char values reused
// from their register under a widening, and values spilled to the frame's
// CSE area; the frame reserves only the slots in use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

#pragma GCC push_options
#pragma GCC optimize("wrapv")
namespace csenarrow {
#include "tests/cgrun/cases/cse_narrow.c"
}  // namespace csenarrow
namespace csekept {
#include "tests/cgrun/cases/cse_kept.c"
}  // namespace csekept
namespace csearr {
#include "tests/cgrun/cases/arrays.c"
}  // namespace csearr
namespace csecvt {
#include "tests/cgrun/cases/convert.c"
}  // namespace csecvt
// The conversions of these functions round a double the same way in
// double and in the x87's extended precision.
namespace csefc {
#include "tests/cgrun/cases/float_convert.c"
double _inline_fabs(double x) { return fabs(x); }
double _inline_rint(double x) { return rint(x); }
double _inline_sqrt(double x) { return sqrt(x); }
long _inline_rndtol(double x) { return (long)llrint(x); }
long long _inline_rndtoll(double x) { return llrint(x); }
short _inline_rndtos(double x) { return (short)llrint(x); }
double _inline_ldexp(double x, int n) { return ldexp(x, n); }
double _inline_yl2x(double x, double y) { return y * log2(x); }
}  // namespace csefc
#pragma GCC pop_options

namespace {

using runcase::Args;
using runcase::decimal;

#define N2(f, R) {#f, 2, [](const Args &a) { return decimal((R)csenarrow::f(ARG(0, int32_t), ARG(1, int32_t))); }}

const char *const cse_settings[] = {"--cse", "--cse -o", "--cse -o -fa", "--cse -3", "--cse -6 -o", "--cse -5 -o -fa"};

class RunCse : public runcase::RunTest {};

// A shared short or char read again as an int is extended from the
// register that holds it, whether it was stored to memory, assigned to a
// local or taken from a narrowing.
TEST_P(RunCse, NarrowValueWidenedFromItsRegister)
{
    check("cse_narrow.c", {N2(stored_s16, int32_t), N2(stored_u16, uint32_t), N2(stored_s8, int32_t),
                           N2(stored_u8, uint32_t), N2(local_s16, int32_t), N2(local_u16, uint32_t),
                           N2(mixed_widths, int32_t), N2(product_spilled, int32_t), N2(narrow_spilled, int32_t)});
    check("arrays.c", {{"const_idx", 1, [](const Args &a) { return decimal(csearr::const_idx(ARG(0, int32_t))); }}});
    check("convert.c",
          {{"mem_s16_to_s32", 1, [](const Args &a) { return decimal(csecvt::mem_s16_to_s32(ARG(0, int16_t))); }},
           {"mem_u16_to_s32", 1, [](const Args &a) { return decimal(csecvt::mem_u16_to_s32(ARG(0, uint16_t))); }},
           {"mem_s8_to_s32", 1, [](const Args &a) { return decimal(csecvt::mem_s8_to_s32(ARG(0, int8_t))); }},
           {"mem_u8_to_u32", 1, [](const Args &a) { return decimal(csecvt::mem_u8_to_u32(ARG(0, uint8_t))); }}});
}

// A short converted from a double is shared with its later widening.
TEST_P(RunCse, ConvertedShortWidened)
{
    if (!runcase::have_harness)
        GTEST_SKIP() << "the execution harness is not built";
    std::vector<runcase::Call> calls;
    std::vector<std::string> wanted;
    for (double d : {0.0, 1.5, -2.5, 3.7, -3.7, 123.25, -1234.5, 15999.9, -15999.9, 20000.0}) {
        int64_t bits;
        memcpy(&bits, &d, sizeof bits);
        calls.push_back({"cw_kept_s", {bits}});
        wanted.push_back(decimal(csefc::cw_kept_s(d)));
    }
    std::vector<std::string> got = runcase::run_all(GetParam(), runcase::case_path("float_convert.c"), calls);
    ASSERT_EQ(got.size(), calls.size()) << (got.empty() ? "" : got.back());
    for (size_t i = 0; i < calls.size(); i++)
        EXPECT_EQ(got[i], wanted[i]) << "cw_kept_s, call " << i << ", switches \"" << GetParam() << "\"";
}

// A shared quotient, remainder or product whose first use is a zero test
// is kept for its later uses and still tested; a shared int whose
// register becomes the low word of its widening to a long long stays
// available for its later uses; a shared constant found in a register is
// noted there inside code that keeps registers.
TEST_P(RunCse, SharedValuesKeptForLaterUses)
{
#define F2(f, T0, T1) {#f, 2, [](const Args &a) { return decimal(csekept::f(ARG(0, T0), ARG(1, T1))); }}
    check("cse_kept.c", {F2(quotient_tested, int32_t, int32_t), F2(byte_quotient_tested, int32_t, int32_t),
                          F2(product_tested, int32_t, int32_t), F2(remainder_tested, int32_t, int32_t),
                          F2(widened_compared, int16_t, int64_t), F2(widened_then_narrow, int16_t, int64_t),
                          F2(widened_sum, int16_t, int64_t)});
    check("cse_kept.c",
          {{"loop_from_shared_zero", 1, [](const Args &a) { return decimal(csekept::loop_from_shared_zero(ARG(0, int32_t))); }},
           {"shift_then_shared_zero", 1,
            [](const Args &a) { return decimal(csekept::shift_then_shared_zero(ARG(0, int32_t))); }}});
#undef F2
}

INSTANTIATE_TEST_SUITE_P(CseSettings, RunCse, ::testing::ValuesIn(cse_settings));

// The shared product spilled across the divisions takes one slot of the
// CSE area, and the frame holds that one word, not the spill table's
// capacity.
TEST(RunCseFrame, AreaSizedBySlotsInUse)
{
    if (!runcase::have_harness)
        GTEST_SKIP() << "the execution harness is not built";
    std::string shared = runcase::disassembly(runcase::case_path("cse_narrow.c"), "--cse");
    std::vector<std::string> code = runcase::instructions_of(shared, "product_spilled");
    ASSERT_FALSE(code.empty()) << shared;
    EXPECT_EQ(code[0], "enter 4, 0") << shared;
    EXPECT_TRUE(runcase::has_instruction_prefix(code, "mov dword ptr [ebp - 4], e")) << shared;
}

}  // namespace
