// Integer functions compiled for the 16-bit small model and run in real
// mode in one 64 KiB segment, compared with the host compiler's build of
// the same text, with and without optimisation: one-word int16_t and
// uint16_t values in AX, two-word int32_t values in DX:AX, comparisons,
// branches, loops, division, conversions, operator assignments, locals,
// structures and arrays in the frame, globals and calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

// Signed overflow wraps in the target's arithmetic: the host build of the
// cases must do the same.
#pragma GCC push_options
#pragma GCC optimize("wrapv")
namespace arith16 {
#include "tests/cgrun/cases/arith16.c"
}  // namespace arith16
namespace cond16 {
#include "tests/cgrun/cases/cond16.c"
}  // namespace cond16
namespace frame16 {
#include "tests/cgrun/cases/frame16.c"
}  // namespace frame16
namespace ops16 {
#include "tests/cgrun/cases/ops16.c"
}  // namespace ops16
namespace conv16 {
#include "tests/cgrun/cases/conv16.c"
}  // namespace conv16
namespace globals16 {
#include "tests/cgrun/cases/globals16.c"
}  // namespace globals16
namespace shift16 {
#include "tests/cgrun/cases/shift16.c"
}  // namespace shift16
namespace long16 {
#include "tests/cgrun/cases/long16.c"
}  // namespace long16
#pragma GCC pop_options

namespace {

using runcase::Args;
using runcase::decimal;

#define CASE1(ns, f, T) {#f, 1, [](const Args &a) { return decimal(+ns::f(ARG(0, T))); }}
#define CASE2(ns, f, T) {#f, 2, [](const Args &a) { return decimal(+ns::f(ARG(0, T), ARG(1, T))); }}
#define CASE2M(ns, f, T, U) {#f, 2, [](const Args &a) { return decimal(+ns::f(ARG(0, T), ARG(1, U))); }}
#define CASE3(ns, f, T) {#f, 3, [](const Args &a) { return decimal(+ns::f(ARG(0, T), ARG(1, T), ARG(2, T))); }}

const char *const model16_settings[] = {"-ms", "-ms -o", "-ms -o --regvars", "-ms -3 -o"};
// The forms of two-word shifts and multiplies that need the 386.
const char *const model16_386_settings[] = {"-ms -3", "-ms -3 -o", "-ms -6 -o --regvars"};

class Run16 : public runcase::RunTest {};

TEST_P(Run16, OneWordArithmetic)
{
    check("arith16.c",
          {
              CASE2(arith16, add16, int16_t), CASE2(arith16, sub16, int16_t), CASE2(arith16, and16, uint16_t),
              CASE2(arith16, or16, uint16_t), CASE2(arith16, xor16, uint16_t), CASE1(arith16, add16_const, int16_t),
              CASE1(arith16, sub16_one, int16_t), CASE1(arith16, and16_const, uint16_t),
              CASE1(arith16, neg16, int16_t), CASE1(arith16, com16, uint16_t), CASE1(arith16, not16, int16_t),
              CASE3(arith16, mixed16, int16_t), CASE2(arith16, mul16, int16_t),
              CASE1(arith16, mul16_const, uint16_t), CASE2(arith16, shl16, int16_t),
              CASE2(arith16, sar16, int16_t), CASE1(arith16, shr16, uint16_t),
              CASE1(arith16, sar16_const, int16_t),
          });
}

TEST_P(Run16, TwoWordArithmetic)
{
    check("arith16.c",
          {
              CASE2(arith16, add32, int32_t), CASE2(arith16, sub32, int32_t), CASE2(arith16, and32, uint32_t),
              CASE2(arith16, or32, uint32_t), CASE2(arith16, xor32, uint32_t), CASE1(arith16, add32_const, int32_t),
              CASE1(arith16, sub32_const, int32_t), CASE1(arith16, and32_const, uint32_t),
              CASE1(arith16, neg32, int32_t), CASE1(arith16, com32, uint32_t), CASE1(arith16, not32, int32_t),
              CASE3(arith16, mixed32, int32_t), CASE2(arith16, widen16, int16_t),
              CASE2(arith16, widen16u, uint16_t), CASE1(arith16, narrow32, int32_t),
              CASE1(arith16, shl32_const, int32_t), CASE1(arith16, sar32_const, int32_t),
          });
}

TEST_P(Run16, ComparisonsAndBranches)
{
    check("cond16.c",
          {
              CASE2(cond16, lt16, int16_t), CASE2(cond16, ge16, int16_t), CASE2(cond16, eq16, int16_t),
              CASE2(cond16, ltu16, uint16_t), CASE1(cond16, gtu16_const, uint16_t),
              CASE2(cond16, ne32, int32_t), CASE2(cond16, gtu32, uint32_t), CASE2(cond16, max16, int16_t),
              CASE2(cond16, minu16, uint16_t), CASE2(cond16, max32, int32_t), CASE1(cond16, sign16, int16_t),
              CASE1(cond16, sign32, int32_t), CASE2(cond16, both16, int16_t), CASE3(cond16, either16, int16_t),
              CASE3(cond16, range16, int16_t),
          });
}

TEST_P(Run16, Loops)
{
    check("cond16.c",
          {
              CASE1(cond16, sum16, int16_t), CASE2M(cond16, sum32, int16_t, int32_t),
              CASE1(cond16, bits16, uint16_t), CASE1(cond16, steps16, uint16_t), CASE1(cond16, fib32, int16_t),
          });
}

TEST_P(Run16, LocalsAndArraysInTheFrame)
{
    check("frame16.c",
          {
              CASE2(frame16, locals16, int16_t), CASE2M(frame16, locals32, int32_t, int16_t),
              CASE2(frame16, array_const16, int16_t), CASE2(frame16, array_index16, int16_t),
              CASE1(frame16, array_sum16, uint16_t), CASE2M(frame16, array32, int32_t, int16_t),
              CASE2(frame16, bytes8, int16_t),
          });
}

TEST_P(Run16, DivisionAndConversions)
{
    check("ops16.c",
          {
              CASE2(ops16, div16, int16_t), CASE2(ops16, mod16, int16_t), CASE2(ops16, divu16, uint16_t),
              CASE2(ops16, modu16, uint16_t), CASE1(ops16, div16_const, int16_t), CASE1(ops16, mod16_const, int16_t),
              CASE1(ops16, divu16_const, uint16_t), CASE2(ops16, mul16to32, int16_t), CASE1(ops16, cast8, int16_t), CASE2(ops16, narrow8, int16_t),
              CASE1(ops16, castu8, int16_t), CASE1(ops16, ext16, int16_t), CASE1(ops16, extu16, uint16_t),
              CASE1(ops16, trunc32, int32_t), CASE1(ops16, shr32_one, uint32_t),
          });
}

TEST_P(Run16, AssignmentsBranchesAndTheFrame)
{
    check("ops16.c",
          {
              CASE2(ops16, opassign16, int16_t), CASE2(ops16, opassign32, int32_t), CASE1(ops16, postinc32, int32_t),
              CASE1(ops16, postdec16, int16_t), CASE1(ops16, ternary32, int32_t), CASE2(ops16, if_lt32, int32_t),
              CASE2(ops16, if_geu32, uint32_t), CASE2(ops16, struct16, int16_t), CASE1(ops16, through_ptr, int16_t),
              CASE1(ops16, switch16, int16_t),
          });
}

TEST_P(Run16, PairsUnderPressure)
{
    check("ops16.c",
          {
              CASE3(ops16, pairs32, int32_t), CASE2(ops16, pairs32_more, int32_t),
              {"words16", 4,
               [](const Args &a) {
                   return decimal(ops16::words16(ARG(0, int16_t), ARG(1, int16_t), ARG(2, int16_t), ARG(3, int16_t)));
               }},
          });
}

// The arguments go where each convention has them, and the stack is
// balanced after a Pascal function pops its own and after a far return.
TEST_P(Run16, CallingConventions)
{
    check("conv16.c",
          {
              {"c_order", 3,
               [](const Args &a) { return decimal(conv16::c_order(ARG(0, int16_t), ARG(1, int32_t), ARG(2, int16_t))); }},
              CASE3(conv16, pascal_order, int16_t), CASE2M(conv16, pascal_wide, int32_t, int16_t),
              CASE2(conv16, far_call, int16_t),
          });
}

// Globals, static locals, a constant table and a switch table at their
// offsets in the one segment, and calls between the functions.
TEST_P(Run16, SymbolsAndCalls)
{
    check("globals16.c",
          {
              CASE1(globals16, glob16, int16_t), CASE1(globals16, glob32, int32_t),
              CASE1(globals16, read_table, int16_t), CASE2(globals16, garr_at, int16_t),
              CASE2M(globals16, garr32_at, int16_t, int32_t), CASE1(globals16, via_ptr, int16_t),
              CASE1(globals16, static_local, int16_t), CASE1(globals16, caller, int16_t),
              CASE1(globals16, caller32, int32_t), CASE2M(globals16, calls_mixed, int16_t, int32_t),
              CASE1(globals16, forward, int16_t), CASE1(globals16, tri_call, int16_t),
              CASE1(globals16, switch_table, int16_t),
          });
}

// Two-word shifts by constants of every range and by variable counts: bit
// by bit in CX before the 386, with SHLD and SHRD from it; counts of a
// word or more shift the other word by the rest.
const std::vector<runcase::RunCase> two_word_shifts = {
    CASE1(shift16, shr32_12, uint32_t), CASE1(shift16, shr32_16, uint32_t),
    CASE1(shift16, shr32_20, uint32_t), CASE1(shift16, sar32_8, int32_t),
    CASE1(shift16, sar32_16, int32_t), CASE1(shift16, sar32_30, int32_t),
    CASE1(shift16, shl32_3, int32_t), CASE1(shift16, shl32_16, int32_t),
    CASE1(shift16, shl32_25, int32_t), CASE2M(shift16, shl32_var, int32_t, int16_t),
    CASE2M(shift16, sar32_var, int32_t, int16_t), CASE2M(shift16, shr32_var, uint32_t, int16_t),
    CASE2M(shift16, shl32_high, int32_t, int16_t), CASE2M(shift16, sar32_high, int32_t, int16_t),
    CASE2M(shift16, shr32_high, uint32_t, int16_t), CASE1(shift16, shl32_2, int32_t),
    CASE1(shift16, shr32_4, uint32_t), CASE2(shift16, mul32, int32_t),
    CASE1(shift16, mul32_const, uint32_t), CASE2M(shift16, shift_test, int32_t, int16_t),
    {"shift_pair", 3,
     [](const Args &a) { return decimal(shift16::shift_pair(ARG(0, int32_t), ARG(1, int32_t), ARG(2, int16_t))); }},
};

TEST_P(Run16, TwoWordShifts) { check("shift16.c", two_word_shifts); }

// Two-word products, quotients and remainders through _LMUL@, _LDIV@ and
// _ULDIV@ (one division giving both), signed two-word comparisons through
// _LCMP@ as values and as branches, and one-word quotients and remainders
// by powers of two, which need the 286 for the shifts of the short form.
TEST_P(Run16, LongHelpersAndPowersOfTwo)
{
    check("long16.c",
          {
              CASE2(long16, lmul, int32_t), CASE1(long16, lmul_const, int32_t), CASE2(long16, ldiv, int32_t),
              CASE2(long16, lmod, int32_t), CASE1(long16, ldiv_const, int32_t), CASE1(long16, lmod_const, int32_t),
              CASE2(long16, uldiv, uint32_t), CASE2(long16, ulmod, uint32_t), CASE2(long16, ldivmod, int32_t),
              CASE3(long16, lmix, int32_t), CASE2(long16, llt, int32_t), CASE2(long16, lge, int32_t),
              CASE2(long16, lgt_branch, int32_t), CASE2(long16, lle_branch, int32_t),
              CASE1(long16, div16_8, int16_t), CASE1(long16, mod16_8, int16_t), CASE1(long16, div16_2, int16_t),
              CASE1(long16, div16_1024, int16_t),
          });
}

INSTANTIATE_TEST_SUITE_P(Model16, Run16, ::testing::ValuesIn(model16_settings));

}  // namespace

namespace {

class Run16On386 : public runcase::RunTest {};

TEST_P(Run16On386, TwoWordShiftsAndMultiplies) { check("shift16.c", two_word_shifts); }

INSTANTIATE_TEST_SUITE_P(Model16, Run16On386, ::testing::ValuesIn(model16_386_settings));

}  // namespace
