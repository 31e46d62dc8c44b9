// x87 conversions between floating values and integers, and negation and
// absolute value, compiled by the code generator and run in the emulator,
// compared with the host compiler's build of the same text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/unit/codegen/support/runcase.h"

// The target keeps intermediate values in the x87's extended precision;
// the host's long double is that format. The conversions and the rounding
// intrinsics run on the host in it.
namespace wide {
typedef long double extended;
#define double extended
#define float extended
#include "tests/cgrun/cases/float_convert.c"
double _inline_fabs(double x) { return fabsl(x); }
double _inline_rint(double x) { return rintl(x); }
double _inline_sqrt(double x) { return sqrtl(x); }
long _inline_rndtol(double x) { return (long)llrintl(x); }
long long _inline_rndtoll(double x) { return llrintl(x); }
short _inline_rndtos(double x) { return (short)llrintl(x); }
double _inline_ldexp(double x, int n) { return ldexpl(x, n); }
double _inline_yl2x(double x, double y) { return y * log2l(x); }
#undef double
#undef float
}  // namespace wide

// The bit-pattern functions need double as it is stored.
namespace exact {
#include "tests/cgrun/cases/float_convert.c"
double _inline_fabs(double x) { return fabs(x); }
double _inline_rint(double x) { return rint(x); }
double _inline_sqrt(double x) { return sqrt(x); }
long _inline_rndtol(double x) { return (long)llrint(x); }
long long _inline_rndtoll(double x) { return llrint(x); }
short _inline_rndtos(double x) { return (short)llrint(x); }
double _inline_ldexp(double x, int n) { return ldexp(x, n); }
double _inline_yl2x(double x, double y) { return y * log2(x); }
}  // namespace exact

namespace {

using runcase::Args;
using runcase::decimal;

int64_t bits_of(double d)
{
    int64_t b;
    memcpy(&b, &d, 8);
    return b;
}

using runcase::D;
using runcase::F;

int64_t float_bits(float f)
{
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

// The values at which conversions change behaviour, as double bit
// patterns: zeros, the 16-, 32- and 64-bit limits with their neighbours,
// halves (truncation against rounding), infinities, NaNs and a denormal;
// and a seeded sweep of values of every magnitude up to 2^66.
std::vector<int64_t> double_values()
{
    const double two63 = 9223372036854775808.0;
    std::vector<double> v = {
        0.0, -0.0, 0.5, -0.5, 0.99, -0.99, 1.5, 2.5, -2.5, 3.5, -3.7,
        32767.0, 32767.9, -32768.0, -32768.9, 65535.0, 65535.9, 65536.0,
        2147483647.0, 2147483647.5, -2147483648.0, -2147483648.5, 2147483648.0, -2147483649.0,
        4294967295.0, 4294967295.5, 4294967296.0,
        two63 - 1024.0, two63, two63 + 2048.0, -two63, -two63 - 2048.0,
        18446744073709549568.0, 18446744073709551616.0, 1e19,
        INFINITY, -INFINITY, 4.9e-324, -1e-310, 1.7976931348623157e308,
    };
    std::vector<int64_t> b;
    for (double d : v)
        b.push_back(bits_of(d));
    b.push_back(0x7FF8000000000000LL);             // quiet NaN
    b.push_back((int64_t)0xFFF8000000000001ULL);   // negative quiet NaN with a payload
    std::mt19937_64 rng(4321);
    for (int i = 0; i < 48; i++) {
        double m = (double)(rng() >> 11) / 9007199254740992.0;
        int e = (int)(rng() % 68) - 2;
        b.push_back(bits_of((rng() & 1 ? -1.0 : 1.0) * std::ldexp(m, e)));
    }
    return b;
}

class RunFloatConvertTest : public runcase::RunTest {
protected:
    // Every one-argument case on every value of `values`; two-argument
    // cases on the pairs of neighbouring values.
    void check_values(const std::vector<runcase::RunCase> &cases, const std::vector<int64_t> &values,
                      const std::string &file = runcase::case_path("float_convert.c"))
    {
        std::vector<runcase::Call> calls;
        std::vector<std::string> wanted;
        for (const runcase::RunCase &c : cases)
            for (size_t i = 0; i < values.size(); i++) {
                Args a = {values[i]};
                if (c.arity == 2)
                    a.push_back(values[(i + 1) % values.size()]);
                calls.push_back({c.func, a});
                wanted.push_back(c.host(a));
            }
        std::vector<std::string> got = runcase::run_all(GetParam(), file, calls);
        for (size_t i = 0; i < calls.size(); i++) {
            std::string g = i < got.size() ? got[i] : got.empty() ? "(nothing)" : "(ended after: " + got.back() + ")";
            EXPECT_EQ(g, wanted[i]) << calls[i].func << " of " << D(calls[i].args[0]) << " (bits " << calls[i].args[0]
                                    << ") with switches \"" << GetParam() << "\"";
        }
    }
};

#define W1(name) {#name, 1, [](const Args &a) { return decimal(wide::name(D(a[0]))); }}
#define W2(name) {#name, 2, [](const Args &a) { return decimal(wide::name(D(a[0]), D(a[1]))); }}

TEST_P(RunFloatConvertTest, FloatingToEveryIntegerWidth)
{
    check_values({W1(d2i), W1(d2s), W1(d2us), W1(d2ul), W1(d2ll), W1(d2ull), W2(d2ll_sum)}, double_values());
}

TEST_P(RunFloatConvertTest, FloatToInteger)
{
    std::vector<int64_t> v;
    for (int64_t b : double_values())
        v.push_back(float_bits((float)D(b)));
    check_values({
        {"f2i", 1, [](const Args &a) { return decimal(wide::f2i(F(a[0]))); }},
        {"f2ull", 1, [](const Args &a) { return decimal(wide::f2ull(F(a[0]))); }},
    }, v);
}

// The caller's rounding mode (round to nearest) is back after each
// truncating conversion: the rounding that follows in the same function
// would truncate otherwise.
TEST_P(RunFloatConvertTest, ControlWordRestoredAfterConversion)
{
    check_values({W1(cw_kept), W1(cw_kept_ll), W1(cw_kept_s), W1(cw_kept_ull)}, double_values());
}

// `#pragma mfc` makes the conversions store the truncating control word
// into the frame instead of loading it from a literal.
TEST_P(RunFloatConvertTest, ControlWordStoredInTheFrame)
{
    std::ifstream in(runcase::case_path("float_convert.c"));
    std::stringstream text;
    text << "#pragma mfc\n" << in.rdbuf();
    // One file per process: the settings of this test run side by side.
    std::string path = testing::TempDir() + "float_convert_frame_" + std::to_string(getpid()) + ".c";
    std::ofstream(path) << text.str();
    check_values({W1(d2i), W1(d2s), W1(d2us), W1(d2ll), W1(cw_kept), W1(cw_kept_ll), W1(cw_kept_s)}, double_values(),
                 path);
    std::string code = runcase::disassembly(path, GetParam());
    std::vector<std::string> got = runcase::instructions_of(code, "d2ll");
    std::vector<std::string> seq = {"sub esp, 0xc", "fnstcw word ptr [esp + 8]", "mov word ptr [esp + 0xa], 0xfbf",
                                    "fldcw word ptr [esp + 0xa]", "fistp qword ptr [esp]", "fldcw word ptr [esp + 8]"};
    EXPECT_NE(std::search(got.begin(), got.end(), seq.begin(), seq.end()), got.end()) << code;
    std::remove(path.c_str());
}

TEST_P(RunFloatConvertTest, IntegerToFloating)
{
    check("float_convert.c", {
        {"s_round", 1, [](const Args &a) { return decimal(wide::s_round(ARG(0, int16_t))); }},
        {"us_round", 1, [](const Args &a) { return decimal(wide::us_round(ARG(0, uint16_t))); }},
        {"i_round", 1, [](const Args &a) { return decimal(wide::i_round(ARG(0, int32_t))); }},
        {"ul_round", 1, [](const Args &a) { return decimal(wide::ul_round(ARG(0, uint32_t))); }},
        {"ll_round", 1, [](const Args &a) { return decimal(wide::ll_round(ARG(0, int64_t))); }},
        {"i_eq", 2, [](const Args &a) { return decimal(wide::i_eq(ARG(0, int32_t), D(a[1]))); }},
    });
}

// ldexp scales by FSCALE; y·log2(x) is FYL2X, compared with values on
// either side of exact results.
TEST_P(RunFloatConvertTest, ScaleAndLogarithm)
{
    std::vector<runcase::Call> calls;
    std::vector<std::string> wanted;
    for (double x : {3.5, -1000.25, 0.0, 1e5 + 0.75, -0.125})
        for (int n : {-20, -3, 0, 1, 4, 20, 21}) {
            calls.push_back({"scale_back", {bits_of(x), n}});
            wanted.push_back(decimal(wide::scale_back(x, n)));
        }
    for (double x : {8.0, 0.25, 1024.0, 3.0})
        for (double y : {2.0, -1.5})
            for (double d : {-0.01, 0.01}) {
                double z = y * std::log2(x) + d;
                calls.push_back({"yl2x_lt", {bits_of(x), bits_of(y), bits_of(z)}});
                wanted.push_back(decimal(wide::yl2x_lt(x, y, z)));
            }
    std::vector<std::string> got = runcase::run_all(GetParam(), runcase::case_path("float_convert.c"), calls);
    ASSERT_EQ(got.size(), calls.size());
    for (size_t i = 0; i < calls.size(); i++)
        EXPECT_EQ(got[i], wanted[i]) << calls[i].func << " " << D(calls[i].args[0]) << " " << calls[i].args[1];
}

#define B1(name) {#name, 1, [](const Args &a) { return decimal(exact::name(D(a[0]))); }}

TEST_P(RunFloatConvertTest, NegationAndAbsoluteValueBits)
{
    check_values({B1(neg_bits), B1(abs_bits), B1(negabs_bits), B1(negate_in_place), W2(neg_lt), W2(sqrt_lt),
                  {"neg_sum_bits", 2, [](const Args &a) { return decimal(exact::neg_sum_bits(D(a[0]), D(a[1]))); }}},
                 double_values());
}

// The instruction sequences: the truncating control word around the store
// through the machine stack, sized by the integer; and FCHS and FABS on the
// stack top.
TEST(RunFloatConvertCode, Sequences)
{
    if (!runcase::have_harness)
        GTEST_SKIP();
    struct Case {
        const char *func;
        std::vector<std::string> seq;
    } cases[] = {
        {"d2i", {"sub esp, 8", "fnstcw word ptr [esp + 4]", "fldcw word ptr [0]", "fistp dword ptr [esp]",
                 "fldcw word ptr [esp + 4]", "pop eax", "add esp, 4"}},
        {"d2s", {"push eax", "fnstcw word ptr [esp + 2]", "fldcw word ptr [0]", "fistp word ptr [esp]",
                 "fldcw word ptr [esp + 2]", "pop eax"}},
        {"d2ll", {"sub esp, 0xc", "fnstcw word ptr [esp + 8]", "fldcw word ptr [0]", "fistp qword ptr [esp]",
                  "fldcw word ptr [esp + 8]", "pop eax", "pop edx", "add esp, 4"}},
        {"neg_bits", {"fld qword ptr [ebp + 8]", "fchs "}},
        {"abs_bits", {"fld qword ptr [ebp + 8]", "fabs "}},
    };
    std::string text = runcase::disassembly(runcase::case_path("float_convert.c"));
    for (const Case &c : cases) {
        std::vector<std::string> got = runcase::instructions_of(text, c.func);
        auto at = std::search(got.begin(), got.end(), c.seq.begin(), c.seq.end());
        EXPECT_NE(at, got.end()) << c.func << "\n" << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, RunFloatConvertTest, ::testing::ValuesIn(runcase::setting_sets));

}  // namespace
