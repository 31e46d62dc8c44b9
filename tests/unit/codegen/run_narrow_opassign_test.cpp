// Operator-assignments and shifts of 8- and 16-bit destinations and
// assignments to bit fields, compiled with optimisation on (the optimizer
// lowers the destinations that the front end widens), run in the emulator
// and compared with the host compiler's build of the same text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

// Signed overflow wraps in the target's arithmetic: the host build of the
// cases must do the same.
#pragma GCC push_options
#pragma GCC optimize("wrapv")
namespace nopa {
#include "tests/cgrun/cases/narrow_opassign.c"
}  // namespace nopa
#pragma GCC pop_options

namespace {

using runcase::Args;
using runcase::decimal;

// The one name gives both the string that identifies the compiled function and the call to the
// host's copy, so the two cannot drift apart. The argument is passed as int32_t whatever the width
// under test.
#define NOPA1(name) {#name, 1, [](const Args &a) { return decimal(nopa::name(ARG(0, int32_t))); }}
#define NOPA2(name) {#name, 2, [](const Args &a) { return decimal(nopa::name(ARG(0, int32_t), ARG(1, int32_t))); }}

// These destinations compile only through the optimizer.
const char *const optimising_sets[] = {"-o", "-o -fa", "-6 -o"};

// The suite is separate from the others so that it can be instantiated with the optimising option
// strings alone.
class RunNarrowOpassign : public runcase::RunTest {};

// Results must wrap to the signed 8-bit range: 127 + 1 stored there reads back as -128.
TEST_P(RunNarrowOpassign, Width_s8)
{
    // The four width tests hold the same 18 rows with only the type suffix changed, so an
    // operation added to one list belongs in the other three too.
    check("narrow_opassign.c",
          {
              NOPA2(l_add_s8),
              NOPA2(g_add_s8),
              NOPA2(l_sub_s8),
              NOPA2(g_sub_s8),
              NOPA2(l_and_s8),
              NOPA2(g_and_s8),
              NOPA2(l_or_s8),
              NOPA2(g_or_s8),
              NOPA2(l_xor_s8),
              NOPA2(g_xor_s8),
              NOPA2(l_mul_s8),
              NOPA2(g_mul_s8),
              NOPA2(l_shl_s8),
              NOPA2(g_shl_s8),
              NOPA2(l_shr_s8),
              NOPA2(g_shr_s8),
              NOPA1(k_shl_s8),
              NOPA1(k_shr_s8),
          });
}

// The upper half of the range tells this width from the signed one: the byte 0xF0 shifted right by
// 4 is 15 here and -1 when signed.
TEST_P(RunNarrowOpassign, Width_u8)
{
    check("narrow_opassign.c",
          {
              NOPA2(l_add_u8),
              NOPA2(g_add_u8),
              NOPA2(l_sub_u8),
              NOPA2(g_sub_u8),
              NOPA2(l_and_u8),
              NOPA2(g_and_u8),
              NOPA2(l_or_u8),
              NOPA2(g_or_u8),
              NOPA2(l_xor_u8),
              NOPA2(g_xor_u8),
              NOPA2(l_mul_u8),
              NOPA2(g_mul_u8),
              NOPA2(l_shl_u8),
              NOPA2(g_shl_u8),
              NOPA2(l_shr_u8),
              NOPA2(g_shr_u8),
              NOPA1(k_shl_u8),
              NOPA1(k_shr_u8),
          });
}

// A product can outgrow the destination by far: 300 * 300 is 90000, which a signed 16-bit
// destination keeps as 24464.
TEST_P(RunNarrowOpassign, Width_s16)
{
    check("narrow_opassign.c",
          {
              NOPA2(l_add_s16),
              NOPA2(g_add_s16),
              NOPA2(l_sub_s16),
              NOPA2(g_sub_s16),
              NOPA2(l_and_s16),
              NOPA2(g_and_s16),
              NOPA2(l_or_s16),
              NOPA2(g_or_s16),
              NOPA2(l_xor_s16),
              NOPA2(g_xor_s16),
              NOPA2(l_mul_s16),
              NOPA2(g_mul_s16),
              NOPA2(l_shl_s16),
              NOPA2(g_shl_s16),
              NOPA2(l_shr_s16),
              NOPA2(g_shr_s16),
              NOPA1(k_shl_s16),
              NOPA1(k_shr_s16),
          });
}

// Going below zero wraps to the top, so 0 - 1 is kept as 65535. The value 0x8000 shifted right by
// 15 is 1 here, against -1 for the signed width.
TEST_P(RunNarrowOpassign, Width_u16)
{
    check("narrow_opassign.c",
          {
              NOPA2(l_add_u16),
              NOPA2(g_add_u16),
              NOPA2(l_sub_u16),
              NOPA2(g_sub_u16),
              NOPA2(l_and_u16),
              NOPA2(g_and_u16),
              NOPA2(l_or_u16),
              NOPA2(g_or_u16),
              NOPA2(l_xor_u16),
              NOPA2(g_xor_u16),
              NOPA2(l_mul_u16),
              NOPA2(g_mul_u16),
              NOPA2(l_shl_u16),
              NOPA2(g_shl_u16),
              NOPA2(l_shr_u16),
              NOPA2(g_shr_u16),
              NOPA1(k_shl_u16),
              NOPA1(k_shr_u16),
          });
}

// A store to a bit field must replace that field's bits and keep its neighbours in the same unit.
// A carry must not leave the field either: an unsigned 3-bit field holding 7 becomes 0 when
// incremented.
TEST_P(RunNarrowOpassign, BitFields)
{
    // Each of the four suffixes has the same eight rows, and the increment is the one that takes a
    // single argument.
    check("narrow_opassign.c",
          {
              NOPA2(bf_set_lo), NOPA2(bf_value_lo),
              NOPA2(bf_add_lo), NOPA2(bf_sub_lo), NOPA2(bf_and_lo), NOPA2(bf_or_lo), NOPA2(bf_xor_lo),
              NOPA1(bf_inc_lo),
              NOPA2(bf_set_mid), NOPA2(bf_value_mid),
              NOPA2(bf_add_mid), NOPA2(bf_sub_mid), NOPA2(bf_and_mid), NOPA2(bf_or_mid), NOPA2(bf_xor_mid),
              NOPA1(bf_inc_mid),
              NOPA2(bf_set_hi), NOPA2(bf_value_hi),
              NOPA2(bf_add_hi), NOPA2(bf_sub_hi), NOPA2(bf_and_hi), NOPA2(bf_or_hi), NOPA2(bf_xor_hi),
              NOPA1(bf_inc_hi),
              NOPA2(bf_set_top), NOPA2(bf_value_top),
              NOPA2(bf_add_top), NOPA2(bf_sub_top), NOPA2(bf_and_top), NOPA2(bf_or_top), NOPA2(bf_xor_top),
              NOPA1(bf_inc_top),
          });
}

// Uses the local list instead of runcase::setting_sets, since every string in it contains -o. Five
// tests over three strings make fifteen runs, and a string added to the list must keep that
// option.
INSTANTIATE_TEST_SUITE_P(Optimising, RunNarrowOpassign, ::testing::ValuesIn(optimising_sets));

}  // namespace
