// Floating code under the SSE setting compiled by the code generator and
// run in the emulator, compared with the host compiler's build of the same
// text: arithmetic and conversions that stay in XMM registers, and the
// comparisons and the conversions to and from the integers of every width
// as that setting generates them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

// The host computes as the XMM registers do: float and double at their
// own precision.
namespace sse_arith {
#include "tests/cgrun/cases/sse_arith.c"
}  // namespace sse_arith

namespace sse_compare {
#include "tests/cgrun/cases/float_compare.c"
}  // namespace sse_compare

namespace {

using runcase::Args;
using runcase::decimal;

double D(int64_t bits)
{
    double d;
    memcpy(&d, &bits, 8);
    return d;
}

float F(int64_t bits)
{
    uint32_t low = (uint32_t)bits;
    float f;
    memcpy(&f, &low, 4);
    return f;
}

class RunSseTest : public runcase::RunTest {};

#define A sse_arith
#define I1(name) {#name, 1, [](const Args &a) { return decimal(A::name(ARG(0, int32_t))); }}
#define I2(name) {#name, 2, [](const Args &a) { return decimal(A::name(ARG(0, int32_t), ARG(1, int32_t))); }}
#define I3(name) \
    {#name, 3, [](const Args &a) { return decimal(A::name(ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t))); }}
#define D1(ns, name) {#name, 1, [](const Args &a) { return decimal(ns::name(D(a[0]))); }}
#define D2(ns, name) {#name, 2, [](const Args &a) { return decimal(ns::name(D(a[0]), D(a[1]))); }}
#define F1(ns, name) {#name, 1, [](const Args &a) { return decimal(ns::name(F(a[0]))); }}
#define F2(ns, name) {#name, 2, [](const Args &a) { return decimal(ns::name(F(a[0]), F(a[1]))); }}

TEST_P(RunSseTest, DoubleArithmetic)
{
    check("sse_arith.c", {
        I2(add_ii), I2(sub_ii), I2(mul_ii), I2(div_ii), I2(neg_ii), I3(nested_ii),
        D2(A, add_dd), D2(A, sub_dd), D2(A, mul_dd), D2(A, div_dd), D1(A, neg_d), D1(A, d2i),
    });
}

TEST_P(RunSseTest, FloatArithmeticAndConversions)
{
    check("sse_arith.c", {
        F2(A, f_add), I2(f_mul), I2(f_div), I1(f_neg), F1(A, f2i), I1(f_from_i), I2(f_to_d), I2(d_to_f),
    });
}

// The comparisons are made on the x87 under this setting, by FUCOMI.
TEST_P(RunSseTest, Comparisons)
{
#define C sse_compare
    check("float_compare.c", {
        D2(C, d_lt), D2(C, d_le), D2(C, d_gt), D2(C, d_ge), D2(C, d_eq), D2(C, d_ne), D2(C, d_not_lt),
        D2(C, j_lt), D2(C, j_eq), D2(C, j_ge),
        D1(C, z_eq), D1(C, z_ne), D1(C, z_lt), D1(C, z_ge), D1(C, one_lt), D1(C, one_gt), D1(C, one_eq),
        F2(C, f_lt), F2(C, f_eq),
    });
#undef C
}

INSTANTIATE_TEST_SUITE_P(Settings, RunSseTest, ::testing::ValuesIn(runcase::sse_setting_sets));

// The instructions of the SSE forms: operands loaded by the moves of
// their types, sign masks through a general register (and the scratch area
// for eight bytes), and the float conversions without a double between.
TEST(RunSseCode, Forms)
{
    if (!runcase::have_harness)
        GTEST_SKIP();
    std::string text = runcase::disassembly(runcase::case_path("sse_arith.c"), runcase::sse_word);
    struct Case {
        const char *func;
        std::vector<std::string> run;   // consecutive instructions
    } cases[] = {
        {"add_dd", {"movsd xmm0, qword ptr [ebp + 8]", "movsd xmm1, qword ptr [ebp + 0x10]", "addsd xmm0, xmm1",
                    "cvttsd2si eax, xmm0"}},
        {"neg_d", {"movsd xmm0, qword ptr [ebp + 8]", "xor eax, eax", "mov dword ptr [ebp - 0x10], eax",
                   "mov eax, 0x80000000", "mov dword ptr [ebp - 0xc], eax", "movsd xmm1, qword ptr [ebp - 0x10]",
                   "xorpd xmm0, xmm1", "cvttsd2si eax, xmm0"}},
        {"f_neg", {"mov eax, 0x80000000", "movd xmm2, eax", "xorps xmm0, xmm2", "cvttss2si eax, xmm0"}},
        {"f2i", {"movss xmm0, dword ptr [esp + 4]", "cvttss2si eax, xmm0"}},
        {"f_from_i", {"mov eax, dword ptr [esp + 4]", "cvtsi2ss xmm0, eax", "cvttss2si eax, xmm0"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> got = runcase::instructions_of(text, c.func);
        auto at = std::search(got.begin(), got.end(), c.run.begin(), c.run.end());
        EXPECT_NE(at, got.end()) << c.func << "\n" << text;
    }
}

}  // namespace
