// Floating code under the SSE setting compiled by the code generator and
// run in the emulator, compared with the host compiler's build of the same
// text: arithmetic and conversions that stay in XMM registers, and the
// comparisons and the conversions to and from the integers of every width
// as that setting generates them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

// The host computes as the XMM registers do: float and double at their
// own precision.
namespace sse_arith {
#include "tests/cgrun/cases/sse_arith.c"
double _inline_fabs(double x) { return fabs(x); }
double _inline_sqrt(double x) { return sqrt(x); }
}  // namespace sse_arith

namespace sse_compare {
#include "tests/cgrun/cases/float_compare.c"
}  // namespace sse_compare

namespace sse_convert {
#include "tests/cgrun/cases/float_convert.c"
double _inline_fabs(double x) { return fabs(x); }
double _inline_rint(double x) { return rint(x); }
double _inline_sqrt(double x) { return sqrt(x); }
long _inline_rndtol(double x) { return (long)llrint(x); }
long long _inline_rndtoll(double x) { return llrint(x); }
short _inline_rndtos(double x) { return (short)llrint(x); }
double _inline_ldexp(double x, int n) { return ldexp(x, n); }
double _inline_yl2x(double x, double y) { return y * log2(x); }
}  // namespace sse_convert

namespace {

using runcase::Args;
using runcase::decimal;

using runcase::D;
using runcase::F;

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

// Stores and operator-assignments of floating variables, made on the x87
// under this setting.
TEST_P(RunSseTest, Stores)
{
#define C sse_compare
    check("float_compare.c", {
        D2(C, st_copy), D2(C, st_used), F2(C, st_float), F2(C, st_float_used), D2(C, st_local),
        D2(C, oa_add), D2(C, oa_sub_used), F2(C, oa_mul), D2(C, oa_div),
    });
#undef C
}

// Conversions between double and the integers of every width at the
// values where they change behaviour; the conversion to int is the SSE
// one, those to the other widths the x87's.
TEST_P(RunSseTest, ConversionsAtTheirBoundaries)
{
    const double two63 = 9223372036854775808.0;
    const double values[] = {
        0.0, -0.0, 0.5, -0.99, 2.5, -3.7, 32767.9, -32768.9, 65535.9, 65536.0,
        2147483647.0, 2147483647.5, -2147483648.0, -2147483648.5, 2147483648.0, -2147483649.0, 4294967295.5,
        two63 - 1024.0, two63, two63 + 2048.0, -two63, 18446744073709549568.0, 18446744073709551616.0,
        INFINITY, -INFINITY, NAN, -NAN, 4.9e-324,
    };
    struct Conv {
        const char *func;
        std::string (*host)(double);
    } convs[] = {
        {"d2i", [](double x) { return decimal(sse_convert::d2i(x)); }},
        {"d2s", [](double x) { return decimal(sse_convert::d2s(x)); }},
        {"d2us", [](double x) { return decimal(sse_convert::d2us(x)); }},
        {"d2ul", [](double x) { return decimal(sse_convert::d2ul(x)); }},
        {"d2ll", [](double x) { return decimal(sse_convert::d2ll(x)); }},
        {"d2ull", [](double x) { return decimal(sse_convert::d2ull(x)); }},
        {"f2i", [](double x) { return decimal(sse_convert::f2i((float)x)); }},
        {"f2ull", [](double x) { return decimal(sse_convert::f2ull((float)x)); }},
    };
    std::vector<runcase::Call> calls;
    std::vector<std::string> wanted;
    for (const Conv &c : convs)
        for (double x : values) {
            int64_t bits;
            if (c.func[0] == 'f') {
                float f = (float)x;
                uint32_t b;
                memcpy(&b, &f, 4);
                bits = b;
            } else {
                memcpy(&bits, &x, 8);
            }
            calls.push_back({c.func, {bits}});
            wanted.push_back(c.host(x));
        }
    // From the integers and back.
    const int64_t ints[] = {0, 1, -1, 32767, -32768, 65535, INT32_MAX, INT32_MIN, (int64_t)UINT32_MAX,
                            INT64_MAX, INT64_MIN, (int64_t)1 << 53, ((int64_t)1 << 53) + 1};
    for (int64_t v : ints) {
        calls.push_back({"s_round", {v}});
        wanted.push_back(decimal(sse_convert::s_round((short)v)));
        calls.push_back({"us_round", {v}});
        wanted.push_back(decimal(sse_convert::us_round((unsigned short)v)));
        calls.push_back({"i_round", {v}});
        wanted.push_back(decimal(sse_convert::i_round((int)v)));
        calls.push_back({"ul_round", {v}});
        wanted.push_back(decimal(sse_convert::ul_round((unsigned long)(uint32_t)v)));
        // The 64-bit integer goes through the x87 in this model, which holds
        // it exactly.
        calls.push_back({"ll_round", {v}});
        wanted.push_back(decimal((long long)(long double)v));
    }
    std::vector<std::string> got = runcase::run_all(GetParam(), runcase::case_path("float_convert.c"), calls);
    for (size_t i = 0; i < calls.size(); i++) {
        std::string g = i < got.size() ? got[i] : got.empty() ? "(nothing)" : "(ended after: " + got.back() + ")";
        EXPECT_EQ(g, wanted[i]) << calls[i].func << " of bits " << calls[i].args[0] << " with switches \""
                                << GetParam() << "\"";
    }
}

// Negation, absolute value and square root as values in XMM registers and
// as bit patterns; the rounding mode the caller set stays in force around
// a truncation.
TEST_P(RunSseTest, UnaryOperators)
{
#define V sse_convert
    check("sse_arith.c", {I2(abs_ii), I1(sqrt_i)});
    check("float_convert.c", {D1(V, neg_bits), D1(V, abs_bits), D1(V, negabs_bits), D2(V, neg_lt), D1(V, cw_kept),
                              D1(V, cw_kept_s)});
#undef V
}

// Complex values under this setting: their parts are made on the x87,
// which holds them in its extended format and rounds each part once when
// it is stored, and leave it for an XMM register when converted to int.
// The host computes each part in its long double, the x87's format.
namespace cx {

using X = long double;

// A parameter as FLD sees it: through the extended format, so that a
// signalling NaN arrives quiet.
X LD(int64_t bits)
{
    volatile X v = D(bits);
    return v;
}
X LF(int64_t bits)
{
    volatile X v = F(bits);
    return v;
}
std::string dbits(X x)
{
    volatile double d = (double)x;
    double v = d;
    int64_t b;
    memcpy(&b, &v, 8);
    return decimal(b);
}
std::string fbits(X x)
{
    volatile float f = (float)x;
    float v = f;
    int32_t b;
    memcpy(&b, &v, 4);
    return decimal(b);
}
bool in_range(double x) { return x > -2147483649.0 && x < 2147483648.0; }
int to_int(X re)
{
    volatile double d = (double)re;
    return in_range(d) ? (int)d : 7;
}
bool truth(X re, X im) { return re != 0 || im != 0; }

}  // namespace cx

TEST_P(RunSseTest, ComplexValues)
{
    using namespace cx;
    check("sse_complex.c", {
        {"cd_part", 3, [](const Args &a) { return dbits(a[2] & 1 ? LD(a[1]) * 1 : LD(a[0])); }},
        {"cf_part", 3, [](const Args &a) { return fbits(a[2] & 1 ? LF(a[1]) * 1 : LF(a[0])); }},
        {"cd_neg_part", 3, [](const Args &a) { return dbits(a[2] & 1 ? -(LD(a[1]) * 1) : -LD(a[0])); }},
        {"cd_scale_part", 4,
         [](const Args &a) { return dbits(a[3] & 1 ? LD(a[1]) * 1 * LD(a[2]) : LD(a[0]) * LD(a[2])); }},
        {"cd_sum_part", 5,
         [](const Args &a) { return dbits(a[4] & 1 ? LD(a[1]) * 1 + LD(a[3]) * 1 : LD(a[0]) + LD(a[2])); }},
        {"cd_to_int", 2, [](const Args &a) { return decimal(to_int(LD(a[0]))); }},
        {"cf_to_int", 2, [](const Args &a) { return decimal(to_int(LF(a[0]))); }},
        {"cd_sum_to_int", 4, [](const Args &a) { return decimal(to_int(LD(a[0]) + LD(a[2]))); }},
        {"cd_truth", 2, [](const Args &a) { return decimal((int)truth(LD(a[0]), LD(a[1]))); }},
        {"cd_not", 2, [](const Args &a) { return decimal((int)!truth(LD(a[0]), LD(a[1]))); }},
        {"cf_truth", 2, [](const Args &a) { return decimal(truth(LF(a[0]), LF(a[1])) ? 3 : 4); }},
        {"id_truth", 1, [](const Args &a) { return decimal(LD(a[0]) != 0 ? 5 : 6); }},
        {"cd_and", 3, [](const Args &a) { return decimal((int)(truth(LD(a[0]), LD(a[1])) && LD(a[2]) != 0)); }},
    });
}

// The same forms at chosen values: the bit sweep above rarely gives a
// double in the int range.
TEST_P(RunSseTest, ComplexValuesAtChosenParts)
{
    using namespace cx;
    const double values[] = {0.0, -0.0, 0.5, -0.99, 2.5, -3.7, 65536.0, 2147483647.0, -2147483648.0,
                             2147483648.0, 1e300, INFINITY, -INFINITY, NAN, 4.9e-324};
    auto bits = [](double x) {
        int64_t b;
        memcpy(&b, &x, 8);
        return b;
    };
    auto fbits_of = [](double x) {
        float f = (float)x;
        uint32_t b;
        memcpy(&b, &f, 4);
        return (int64_t)b;
    };
    std::vector<runcase::Call> calls;
    std::vector<std::string> wanted;
    for (double a : values)
        for (double b : values) {
            int64_t da = bits(a), db = bits(b), fa = fbits_of(a), fb = fbits_of(b);
            calls.push_back({"cd_to_int", {da, db}});
            wanted.push_back(decimal(to_int(LD(da))));
            calls.push_back({"cf_to_int", {fa, fb}});
            wanted.push_back(decimal(to_int(LF(fa))));
            calls.push_back({"cd_sum_to_int", {da, db, db, da}});
            wanted.push_back(decimal(to_int(LD(da) + LD(db))));
            calls.push_back({"cd_truth", {da, db}});
            wanted.push_back(decimal((int)truth(LD(da), LD(db))));
            calls.push_back({"cf_truth", {fa, fb}});
            wanted.push_back(decimal(truth(LF(fa), LF(fb)) ? 3 : 4));
            calls.push_back({"cd_scale_part", {da, db, da, 1}});
            wanted.push_back(dbits(LD(db) * 1 * LD(da)));
        }
    std::vector<std::string> got = runcase::run_all(GetParam(), runcase::case_path("sse_complex.c"), calls);
    for (size_t i = 0; i < calls.size(); i++) {
        std::string g = i < got.size() ? got[i] : got.empty() ? "(nothing)" : "(ended after: " + got.back() + ")";
        EXPECT_EQ(g, wanted[i]) << calls[i].func << " of " << calls[i].args[0] << ", " << calls[i].args[1]
                                << " with switches \"" << GetParam() << "\"";
    }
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
    std::string convert = runcase::disassembly(runcase::case_path("float_convert.c"), runcase::sse_word);
    std::string complex = runcase::disassembly(runcase::case_path("sse_complex.c"), runcase::sse_word);
    struct Case {
        const char *func;
        std::vector<std::string> run;   // consecutive instructions
        bool in_convert = false;   // a function of float_convert.c
        bool in_complex = false;   // a function of sse_complex.c
    } cases[] = {
        // The imaginary part on top of the x87 pair dropped, the real part
        // brought to an XMM register for the truncation.
        {"cd_to_int", {"fstp st(0)", "fstp qword ptr [ebp - 0x10]", "movsd xmm0, qword ptr [ebp - 0x10]",
                       "cvttsd2si eax, xmm0"}, false, true},
        // A value the x87 loaded, wanted in an XMM register.
        {"s_round", {"fild word ptr [ebp + 8]", "fstp qword ptr [ebp - 0x10]", "movsd xmm0, qword ptr [ebp - 0x10]"},
         true},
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
        const std::string &from = c.in_complex ? complex : c.in_convert ? convert : text;
        std::vector<std::string> got = runcase::instructions_of(from, c.func);
        auto at = std::search(got.begin(), got.end(), c.run.begin(), c.run.end());
        EXPECT_NE(at, got.end()) << c.func << "\n" << from;
    }
}

}  // namespace
