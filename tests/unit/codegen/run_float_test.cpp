// x87 arithmetic and comparisons compiled by the code generator and run in
// the emulator, compared with the host compiler's build of the same text.
// Floating parameters receive the bit patterns of the arguments, so the
// boundary values give zeros of both signs, NaNs and denormals and the
// random sweep arbitrary finite and infinite values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

namespace float_compare {
#include "tests/cgrun/cases/float_compare.c"
}  // namespace float_compare

// The x87 keeps intermediate results in extended precision; the host's
// long double is that format.
namespace float_arith {
typedef long double extended;
#define double extended
#define float extended
#include "tests/cgrun/cases/float_arith.c"
#undef double
#undef float
}  // namespace float_arith

namespace {

using runcase::Args;
using runcase::decimal;

using runcase::D;
using runcase::F;

class RunFloatTest : public runcase::RunTest {};

#define D1(ns, name) {#name, 1, [](const Args &a) { return decimal(ns::name(D(a[0]))); }}
#define D2(ns, name) {#name, 2, [](const Args &a) { return decimal(ns::name(D(a[0]), D(a[1]))); }}
#define D3(ns, name) {#name, 3, [](const Args &a) { return decimal(ns::name(D(a[0]), D(a[1]), D(a[2]))); }}
#define F2(ns, name) {#name, 2, [](const Args &a) { return decimal(ns::name(F(a[0]), F(a[1]))); }}
#define F3(ns, name) {#name, 3, [](const Args &a) { return decimal(ns::name(F(a[0]), F(a[1]), F(a[2]))); }}
#define C float_compare
#define X float_arith

TEST_P(RunFloatTest, Comparisons)
{
    check("float_compare.c", {
        D2(C, d_lt), D2(C, d_le), D2(C, d_gt), D2(C, d_ge), D2(C, d_eq), D2(C, d_ne), D2(C, d_not_lt),
        D2(C, j_lt), D2(C, j_eq), D2(C, j_ge),
        D1(C, z_eq), D1(C, z_ne), D1(C, z_lt), D1(C, z_ge), D1(C, one_lt), D1(C, one_gt), D1(C, one_eq),
        F2(C, f_lt), F2(C, f_eq),
        {"fd_lt", 2, [](const Args &a) { return decimal(C::fd_lt(F(a[0]), D(a[1]))); }},
        {"df_gt", 2, [](const Args &a) { return decimal(C::df_gt(D(a[0]), F(a[1]))); }},
        D3(C, ld_add_lt), D3(C, ld_mul_eq), D2(C, ld_mix),
        {"i_lt", 2, [](const Args &a) { return decimal(C::i_lt(ARG(0, int32_t), ARG(1, int32_t))); }},
        {"i_add_lt", 3, [](const Args &a) { return decimal(C::i_add_lt(ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t))); }},
        {"i_sub_eq", 3, [](const Args &a) { return decimal(C::i_sub_eq(ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t))); }},
        {"s_mul_lt", 3, [](const Args &a) { return decimal(C::s_mul_lt(ARG(0, int16_t), ARG(1, int16_t), ARG(2, int16_t))); }},
        {"ll_gt", 2, [](const Args &a) { return decimal(C::ll_gt(ARG(0, int64_t), ARG(1, int32_t))); }},
    });
}

TEST_P(RunFloatTest, Arithmetic)
{
    check("float_arith.c", {
        D3(X, add_lt), D3(X, sub_lt), D3(X, mul_lt), D3(X, div_lt), D3(X, div_eq), D2(X, rsub_lt), D2(X, twice_lt),
        D3(X, nested_lt), D3(X, nested_sub), D3(X, nested_div), D2(X, sum_zero),
        F3(X, f_add_lt), F3(X, f_mul_ge), F2(X, f_twice),
        {"s_float_add", 3, [](const Args &a) { return decimal(X::s_float_add(ARG(0, int16_t), ARG(1, int16_t), ARG(2, int16_t))); }},
        {"ll_mix", 2, [](const Args &a) { return decimal(X::ll_mix(ARG(0, int64_t), D(a[1]))); }},
        {"id_mul", 3, [](const Args &a) { return decimal(X::id_mul(ARG(0, int32_t), D(a[1]), D(a[2]))); }},
        {"id_div", 2, [](const Args &a) { return decimal(X::id_div(ARG(0, int32_t), D(a[1]))); }},
    });
}

TEST_P(RunFloatTest, Stores)
{
    check("float_compare.c", {
        D2(C, st_copy), D2(C, st_used), F2(C, st_float), F2(C, st_float_used),
        {"st_narrow", 2, [](const Args &a) { return decimal(C::st_narrow(D(a[0]), F(a[1]))); }},
        D2(C, st_ld), D2(C, st_ld_used), D2(C, st_local),
        D2(C, oa_add), D2(C, oa_sub_used), F2(C, oa_mul), D2(C, oa_div), D2(C, oa_ld), D2(C, oa_ld_used),
    });
}

// Past eight values the deepest registers are spilled to frame temporaries
// and brought back when their operation comes.
TEST_P(RunFloatTest, ValuesBeyondTheEightRegisters)
{
    check("float_arith.c", {D3(X, live7), D3(X, live8), D3(X, live9), D3(X, live12)});
}

// The operand forms: memory operands at their own width for conversions of
// variables, integer memory operands, built-in constant loads, and the
// comparison forms by quietness, zero and constant.
TEST(RunFloatCode, OperandAndComparisonForms)
{
    if (!runcase::have_harness)
        GTEST_SKIP();
    struct Case {
        const char *file, *func;
        std::vector<std::string> head;
    } cases[] = {
        {"float_arith.c", "add_lt", {"fld qword ptr [esp + 4]", "fadd qword ptr [esp + 0xc]", "fcomp qword ptr [esp + 0x14]", "fnstsw ax", "sahf "}},
        {"float_arith.c", "rsub_lt", {"fld qword ptr [esp + 4]", "fld1 ", "fsubrp st(1)", "fcomp qword ptr [esp + 0xc]"}},
        {"float_arith.c", "twice_lt", {"fld qword ptr [esp + 4]", "fadd st(0), st(0)", "fcomp qword ptr [esp + 0xc]"}},
        {"float_arith.c", "f_twice", {"fld dword ptr [esp + 4]", "fadd st(0), st(0)", "fcomp dword ptr [esp + 8]"}},
        {"float_arith.c", "id_mul", {"fild dword ptr [esp + 4]", "fmul qword ptr [esp + 8]"}},
        {"float_compare.c", "d_eq", {"fld qword ptr [esp + 4]", "fld qword ptr [esp + 0xc]", "fucompp ", "fnstsw ax", "sahf "}},
        {"float_compare.c", "z_eq", {"fld qword ptr [esp + 4]", "fldz ", "fucompp ", "fnstsw ax", "sahf "}},
        {"float_compare.c", "z_lt", {"fld qword ptr [esp + 4]", "ftst ", "fnstsw ax", "sahf ", "fstp st(0)"}},
        {"float_compare.c", "fd_lt", {"fld dword ptr [esp + 4]", "fcomp qword ptr [esp + 8]"}},
        {"float_compare.c", "ld_add_lt", {"fld qword ptr [esp + 4]", "fadd qword ptr [esp + 0xc]", "fcomp qword ptr [esp + 0x14]"}},
        {"float_compare.c", "i_lt", {"fild dword ptr [esp + 4]", "ficomp dword ptr [esp + 8]"}},
        {"float_compare.c", "s_mul_lt", {"fild word ptr [esp + 8]", "fimul word ptr [esp + 4]", "ficomp word ptr [esp + 0xc]"}},
        {"float_compare.c", "ll_gt", {"fild qword ptr [esp + 4]", "ficomp dword ptr [esp + 0xc]"}},
    };
    for (const Case &c : cases) {
        std::string text = runcase::disassembly(runcase::case_path(c.file));
        std::vector<std::string> got = runcase::instructions_of(text, c.func);
        ASSERT_GE(got.size(), c.head.size()) << c.func << "\n" << text;
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + (long)c.head.size()), c.head) << c.func;
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, RunFloatTest, ::testing::ValuesIn(runcase::setting_sets));

}  // namespace
