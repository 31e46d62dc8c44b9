// Functions reduced from the random differential runs of tools/cgdiff.py,
// compiled by the code generator and run in the emulator, compared with the
// host compiler's build of the same text: a switch on a value narrower than
// a word, the flags of a short shifted left, a byte product under register
// pressure, a division by an operand addressed through a register that the
// sign extension before the divide would destroy, and local aggregates
// copied from static images placed after other data; in the 16-bit model
// also a word shifted by 8 in a register without byte halves.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

// The generated texts compare values whose range makes the result known.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wtype-limits"
#pragma GCC push_options
#pragma GCC optimize("wrapv")
namespace cgdiff32 {
#include "tests/cgrun/cases/cgdiff_cases.c"
}  // namespace cgdiff32
namespace cgdiff16 {
#include "tests/cgrun/cases/cgdiff16_cases.c"
}  // namespace cgdiff16
#pragma GCC pop_options
#pragma GCC diagnostic pop

namespace {

using runcase::Args;
using runcase::decimal;
using runcase::setting_sets;

#define CASE1(ns, f, T) {#f, 1, [](const Args &a) { return decimal(+ns::f(ARG(0, T))); }}
#define CASE2(ns, f, T) {#f, 2, [](const Args &a) { return decimal(+ns::f(ARG(0, T), ARG(1, T))); }}

class RunCgdiff : public runcase::RunTest {};

TEST_P(RunCgdiff, NarrowSwitchValues)
{
    check("cgdiff_cases.c",
          {
              CASE1(cgdiff32, switch_short, int32_t), CASE1(cgdiff32, switch_byte, int32_t),
              CASE1(cgdiff32, switch_ubyte_table, int32_t), CASE1(cgdiff32, switch_ushort_const, int32_t),
          });
}

TEST_P(RunCgdiff, ShortShiftAsCondition)
{
    check("cgdiff_cases.c",
          {
              CASE1(cgdiff32, shl_short_test, int32_t), CASE1(cgdiff32, shl_short_select, int32_t),
          });
}

TEST_P(RunCgdiff, ByteProductUnderPressure)
{
    check("cgdiff_cases.c",
          {
              {"byte_product_pressure", 3,
               [](const Args &a) {
                   return decimal(cgdiff32::byte_product_pressure(ARG(0, int64_t), ARG(1, uint64_t), ARG(2, uint8_t)));
               }},
          });
}

TEST_P(RunCgdiff, DivisionThroughPointer)
{
    check("cgdiff_cases.c",
          {
              CASE2(cgdiff32, mod_through_pointer, int32_t), CASE2(cgdiff32, divu_through_pointer, uint32_t),
          });
}

TEST_P(RunCgdiff, LocalAggregateImages)
{
    check("cgdiff_cases.c",
          {
              CASE1(cgdiff32, local_image, int32_t), CASE1(cgdiff32, local_image_wide, int32_t),
          });
}

TEST_P(RunCgdiff, ZeroResultsTakeTheOperatorsType)
{
    check("cgdiff_cases.c",
          {
              CASE1(cgdiff32, zero_product_compared, int32_t), CASE1(cgdiff32, zero_product_pair, int32_t),
              CASE1(cgdiff32, and_wide_zero, int32_t),
          });
}

INSTANTIATE_TEST_SUITE_P(Settings, RunCgdiff, ::testing::ValuesIn(setting_sets));

const char *const model16_settings[] = {"-ms", "-ms -o", "-ms -2", "-ms -3", "-ms -3 -o", "-ms -o --regvars"};

class RunCgdiff16 : public runcase::RunTest {};

TEST_P(RunCgdiff16, NarrowSwitchShiftByEightAndLocalImages)
{
    check("cgdiff16_cases.c",
          {
              CASE1(cgdiff16, switch_byte16, int16_t), CASE1(cgdiff16, switch_ubyte16, int16_t),
              CASE1(cgdiff16, switch_tree16, int16_t), CASE1(cgdiff16, switch_dense_negative16, int16_t),
              CASE1(cgdiff16, shl8_index16, int16_t),
              CASE1(cgdiff16, local_image16, int16_t), CASE1(cgdiff16, local_image32, int16_t),
              {"dword_zero_store16", 2,
               [](const Args &a) { return decimal(+cgdiff16::dword_zero_store16(ARG(0, int16_t), ARG(1, int32_t))); }},
          });
}

INSTANTIATE_TEST_SUITE_P(Model16, RunCgdiff16, ::testing::ValuesIn(model16_settings));

}  // namespace
