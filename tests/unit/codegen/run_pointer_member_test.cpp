// Stores and loads through a pointer held in a register (two-word values
// and their second words, members at offsets past the first word, a
// negation in place of a double member) and elements of member arrays of
// global structures and unions, with and without optimisation, run in the
// emulator against the host's build of the same text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

namespace members {
#include "tests/cgrun/cases/pointer_members.c"
}  // namespace members

namespace {

using runcase::Args;
using runcase::decimal;

#define CASE1(f, T) {#f, 1, [](const Args &a) { return decimal(members::f(ARG(0, T))); }}
#define CASE2(f, T, U) {#f, 2, [](const Args &a) { return decimal(members::f(ARG(0, T), ARG(1, U))); }}

class RunPointerMember : public runcase::RunTest {};

TEST_P(RunPointerMember, ThroughARegister)
{
    check("pointer_members.c", {CASE2(ll_store, int64_t, int32_t), CASE2(ll_shift_add, int64_t, int32_t),
                                CASE2(hi_field, int32_t, int32_t), CASE1(ll_local, int64_t),
                                CASE2(d_store, int32_t, int32_t), CASE2(d_negate, int32_t, int32_t)});
}

TEST_P(RunPointerMember, MemberArrays)
{
    check("pointer_members.c", {CASE1(union_word, int32_t), CASE2(member_array, int32_t, int32_t),
                                CASE2(element_member, int32_t, int32_t),
                                CASE2(pointer_member_array, int32_t, int32_t)});
}

INSTANTIATE_TEST_SUITE_P(Settings, RunPointerMember, ::testing::ValuesIn(runcase::setting_sets));

}  // namespace
