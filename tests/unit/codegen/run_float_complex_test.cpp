// x87 complex values compiled by the code generator and run in the
// emulator, compared with the host: the host computes each part in the
// x87's extended format (its long double) in the order the target does,
// and rounds the part once when it is stored, as the target does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

namespace {

using runcase::Args;
using runcase::decimal;
using X = long double;

using runcase::D;
using runcase::F;

// A parameter as the target's FLD sees it: through memory in the
// extended format, so that a signalling NaN arrives quiet.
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

int64_t double_bits(X x)
{
    volatile double d = (double)x;
    double v = d;
    int64_t b;
    memcpy(&b, &v, 8);
    return b;
}

int32_t float_bits(X x)
{
    volatile float f = (float)x;
    float v = f;
    int32_t b;
    memcpy(&b, &v, 4);
    return b;
}

struct Cx {
    X re, im;
};

// The part `part & 1` of z stored as a double, or as a float.
std::string dpart(Cx z, int64_t part) { return decimal(double_bits(part & 1 ? z.im : z.re)); }
std::string fpart(Cx z, int64_t part) { return decimal(float_bits(part & 1 ? z.im : z.re)); }

// Doubles at which complex arithmetic behaves differently: zeros of both
// signs, ones, infinities, NaNs, a denormal and the largest value, then a
// seeded sweep of every magnitude.
std::vector<int64_t> double_values()
{
    std::vector<double> v = {0.0, -0.0, 1.0, -1.0, 2.0, 0.5, -3.25, 1e300, -1e-300, 4.9e-324,
                             1.7976931348623157e308, INFINITY, -INFINITY, NAN, -NAN};
    std::vector<int64_t> b;
    for (double d : v) {
        int64_t x;
        memcpy(&x, &d, 8);
        b.push_back(x);
    }
    b.push_back((int64_t)0xFFF8000000000001ULL);   // a negative NaN with a payload
    std::mt19937_64 rng(77);
    for (int i = 0; i < 24; i++) {
        double m = (double)(rng() >> 11) / 9007199254740992.0;
        double d = (rng() & 1 ? -1.0 : 1.0) * std::ldexp(m, (int)(rng() % 200) - 100);
        int64_t x;
        memcpy(&x, &d, 8);
        b.push_back(x);
    }
    return b;
}

// The float values of the same list, as float bit patterns.
std::vector<int64_t> float_values()
{
    std::vector<int64_t> b;
    for (int64_t d : double_values()) {
        float f = (float)D(d);
        uint32_t x;
        memcpy(&x, &f, 4);
        b.push_back(x);
    }
    return b;
}

// A case: its floating arguments (the part selector comes last) and the
// host's answer.
struct Case {
    const char *func;
    int floats;
    std::string (*host)(const Args &);
};

class RunFloatComplexTest : public runcase::RunTest {
protected:
    // Each case over every value in each argument position, the others
    // taken further along the list, and each part.
    void check_values(const std::vector<Case> &cases, const std::vector<int64_t> &values, bool with_part = true)
    {
        std::vector<runcase::Call> calls;
        std::vector<std::string> wanted;
        size_t n = values.size();
        for (const Case &c : cases)
            for (size_t i = 0; i < n; i++)
                for (int64_t part = 0; part < (with_part ? 2 : 1); part++) {
                    Args a;
                    for (int k = 0; k < c.floats; k++)
                        a.push_back(values[(i + 5 * (size_t)k * (i % 3 + 1)) % n]);
                    if (with_part)
                        a.push_back(part);
                    calls.push_back({c.func, a});
                    wanted.push_back(c.host(a));
                }
        std::vector<std::string> got = runcase::run_all(GetParam(), runcase::case_path("float_complex.c"), calls);
        for (size_t i = 0; i < calls.size(); i++) {
            std::string shown;
            for (int64_t x : calls[i].args)
                shown += " " + std::to_string(x);
            std::string g = i < got.size() ? got[i] : got.empty() ? "(nothing)" : "(ended after: " + got.back() + ")";
            ASSERT_EQ(g, wanted[i]) << calls[i].func << shown << " with switches \"" << GetParam() << "\"";
        }
    }
};

#define A LD(a[0])
#define B LD(a[1])
#define C LD(a[2])
#define DD LD(a[3])
#define P2 a[2]
#define P3 a[3]
#define P4 a[4]

TEST_P(RunFloatComplexTest, LoadsStoresAndNegation)
{
    check_values({
        {"c_copy", 2, [](const Args &a) { return dpart({A, B}, P2); }},
        {"c_neg", 2, [](const Args &a) { return dpart({-A, -B}, P2); }},
        {"c_neg_ptr", 2, [](const Args &a) { return dpart({-A, -B}, P2); }},
        {"c_chain", 4, [](const Args &a) {
             Cx t = {A + C, B + DD};
             int64_t v = double_bits(P4 & 1 ? t.im : t.re);
             return decimal(v ^ (int64_t)((uint64_t)v << 1));
         }},
    }, double_values());
}

// Every listed mix of real, imaginary and complex operands, each part in
// the order of operations the x87 code takes.
TEST_P(RunFloatComplexTest, MixedArithmetic)
{
    check_values({
        {"c_add", 4, [](const Args &a) { return dpart({A + C, B + DD}, P4); }},
        {"c_sub", 4, [](const Args &a) { return dpart({A - C, B - DD}, P4); }},
        // The real operand becomes a pair with a zero imaginary part.
        {"c_add_r", 3, [](const Args &a) { return dpart({A + C, B + 0.0L}, P3); }},
        {"r_sub_c", 3, [](const Args &a) { return dpart({C - A, 0.0L - B}, P3); }},
        {"c_sub_i", 3, [](const Args &a) { return dpart({A, B - C}, P3); }},
        {"i_sub_c", 3, [](const Args &a) { return dpart({-A, C - B}, P3); }},
        {"i_sub_r", 2, [](const Args &a) { return dpart({-A, B}, P2); }},
        {"c_mul_r", 3, [](const Args &a) { return dpart({A * C, B * C}, P3); }},
        {"c_div_r", 3, [](const Args &a) { return dpart({A / C, B / C}, P3); }},
        {"r_mul_c", 3, [](const Args &a) { return dpart({A * C, B * C}, P3); }},
        {"c_twice", 2, [](const Args &a) { return dpart({A * 2.0L, B * 2.0L}, P2); }},
        {"i_mul_c", 3, [](const Args &a) { return dpart({-B * C, A * C}, P3); }},
        {"c_mul_i", 3, [](const Args &a) { return dpart({-B * C, A * C}, P3); }},
        {"c_times_i", 2, [](const Args &a) { return dpart({-B, A}, P2); }},
        {"c_div_i", 3, [](const Args &a) { return dpart({B / C, -A / C}, P3); }},
    }, double_values());
}

TEST_P(RunFloatComplexTest, PartsAndConversions)
{
    check_values({
        {"c_real", 2, [](const Args &a) { return decimal(double_bits(A)); }},
        {"c_imag", 2, [](const Args &a) { return decimal(double_bits(B)); }},
    }, double_values(), false);
    check_values({
        {"r_to_c", 1, [](const Args &a) { return dpart({A, 0.0L}, a[1]); }},
        {"i_to_c", 1, [](const Args &a) { return dpart({0.0L, A}, a[1]); }},
        {"c_to_f", 2, [](const Args &a) { return fpart({A, B}, P2); }},
        {"l_sub", 4, [](const Args &a) { return dpart({A - C, B - DD}, P4); }},
    }, double_values());
    check_values({
        {"f_to_c", 2, [](const Args &a) { return dpart({LF(a[0]), LF(a[1])}, P2); }},
        {"f_add", 4, [](const Args &a) { return fpart({LF(a[0]) + LF(a[2]), LF(a[1]) + LF(a[3])}, P4); }},
    }, float_values());
}

// A complex value is true unless both parts compare equal to zero; a NaN
// part makes it true.
TEST_P(RunFloatComplexTest, Conditions)
{
    check_values({
        {"c_true", 2, [](const Args &a) { return decimal(int(!(A == 0 && B == 0))); }},
        {"c_not", 2, [](const Args &a) { return decimal(int(A == 0 && B == 0)); }},
        {"c_bool", 2, [](const Args &a) { return decimal(int(!(A == 0 && B == 0))); }},
        {"c_set_true", 4, [](const Args &a) { return decimal(int(!(A - C == 0 && B - DD == 0))); }},
    }, double_values(), false);
}

// The destination's parts combined with the right operand in memory
// forms (two copies of a real or imaginary multiplier or divisor), and in
// register forms for long double parts.
TEST_P(RunFloatComplexTest, OperatorAssignments)
{
    check_values({
        {"oa_add", 4, [](const Args &a) { return dpart({A + C, B + DD}, P4); }},
        {"oa_sub_r", 3, [](const Args &a) { return dpart({A - C, B - 0.0L}, P3); }},
        {"oa_mul_r", 3, [](const Args &a) { return dpart({A * C, B * C}, P3); }},
        {"oa_div_r", 3, [](const Args &a) { return dpart({A / C, B / C}, P3); }},
        {"oa_add_i", 3, [](const Args &a) { return dpart({A + 0.0L, B + C}, P3); }},
        {"oa_mul_i", 3, [](const Args &a) { return dpart({-(B * C), A * C}, P3); }},
        {"oa_div_i", 3, [](const Args &a) { return dpart({B / C, -(A / C)}, P3); }},
        {"oa_used", 4, [](const Args &a) {
             Cx z = {A - C, B - DD}, t = {z.re + C, z.im + DD};
             int64_t zb = double_bits(P4 & 1 ? z.im : z.re), tb = double_bits(P4 & 1 ? t.im : t.re);
             return decimal(zb ^ (int64_t)((uint64_t)tb << 1));
         }},
        {"l_oa", 4, [](const Args &a) {
             X re = (A - C) * DD, im = (B - DD) * DD;
             return dpart({im / C, -(re / C)}, P4);
         }},
    }, double_values());
    check_values({
        {"f_oa_mul", 3, [](const Args &a) { return fpart({LF(a[0]) * LF(a[2]), LF(a[1]) * LF(a[2])}, P3); }},
    }, float_values());
}

TEST_P(RunFloatComplexTest, AcrossCalls)
{
    check_values({
        {"call_twice", 2, [](const Args &a) { return dpart({A + A, B + B}, P2); }},
        {"call_pending", 4, [](const Args &a) { return dpart({A - (C + C), B - (DD + DD)}, P4); }},
    }, double_values());
    check_values({
        {"call_f_twice", 2, [](const Args &a) { return fpart({LF(a[0]) + LF(a[0]), LF(a[1]) + LF(a[1])}, P2); }},
    }, float_values());
}

// Floating values loaded through an indirection: compared with themselves,
// and negated in place through a pointer.
TEST_P(RunFloatComplexTest, ThroughPointers)
{
    check_values({
        {"nan_or", 2, [](const Args &a) { return decimal(std::isnan(D(a[0])) ? 1 : (int32_t)a[1]); }},
        {"neg_through", 1, [](const Args &a) { return decimal(double_bits(-A)); }},
    }, double_values(), false);
}

// The products and quotients of the run-time helpers: the left operand
// a + bi, the right one c + di, each product, sum and quotient rounded to
// the extended format.
Cx product(X a, X b, X c, X d) { return {a * c - b * d, a * d + b * c}; }
Cx quotient(X a, X b, X c, X d)
{
    X den = c * c + d * d;
    return {(a * c + b * d) / den, (b * c - a * d) / den};
}

// Two complex operands through the helpers: both pairs on the stack, the
// right operand's on top (the divisor's for a quotient); an
// operator-assignment loads the destination's pair last.
TEST_P(RunFloatComplexTest, HelperProductsQuotientsComparisons)
{
    check_values({
        {"c_mul", 4, [](const Args &a) { return dpart(product(A, B, C, DD), P4); }},
        {"oa_mul_c", 4, [](const Args &a) { return dpart(product(C, DD, A, B), P4); }},
        {"c_div", 4, [](const Args &a) { return dpart(quotient(A, B, C, DD), P4); }},
        {"oa_div_c", 4, [](const Args &a) { return dpart(quotient(A, B, C, DD), P4); }},
        {"r_div_c", 3, [](const Args &a) { return dpart(quotient(A, 0.0L, B, C), P3); }},
    }, double_values());
    check_values({
        {"c_eq", 4, [](const Args &a) { return decimal(int(A == C && B == DD)); }},
        {"c_ne", 4, [](const Args &a) { return decimal(A == C && B == DD ? 5 : 3); }},
        {"c_eq_same", 2, [](const Args &a) { return decimal(int(A == A && B == B)); }},
    }, double_values(), false);
    check_values({
        {"f_mul", 4, [](const Args &a) { return fpart(product(LF(a[0]), LF(a[1]), LF(a[2]), LF(a[3])), P4); }},
    }, float_values());
}

// The old value's bits, and the new value's shifted by one.
std::string old_new(int64_t old_bits, int64_t new_bits)
{
    return decimal(old_bits ^ (int64_t)((uint64_t)new_bits << 1));
}

// The old value is the result; the lvalue changes by one, a complex one
// in its real part alone.
TEST_P(RunFloatComplexTest, PostIncrementAndDecrement)
{
    check_values({
        {"c_postinc", 2, [](const Args &a) {
             return old_new(double_bits(P2 & 1 ? B : A), double_bits(P2 & 1 ? B : A + 1.0L));
         }},
        {"c_postdec", 2, [](const Args &a) {
             return old_new(double_bits(P2 & 1 ? B : A), double_bits(P2 & 1 ? B : A - 1.0L));
         }},
        {"l_postdec", 2, [](const Args &a) { return dpart({A + (A - 1.0L), B + B}, P2); }},
    }, double_values());
    check_values({
        {"d_postinc", 1, [](const Args &a) { return old_new(double_bits(A), double_bits(A + 1.0L)); }},
        {"d_postdec", 1, [](const Args &a) { return old_new(double_bits(A), double_bits(A - 1.0L)); }},
        {"ld_postinc", 1, [](const Args &a) { return decimal(double_bits(A - (A + 1.0L))); }},
        {"d_post_test", 1, [](const Args &a) {
             double x = D(a[0]);
             return decimal(x != 0 ? 2 + (double(x - 1.0) < x) : 4);
         }},
    }, double_values(), false);
    check_values({
        {"f_postdec", 1, [](const Args &a) {
             X x = LF(a[0]);
             return decimal(float_bits(x) ^ (int32_t)((uint32_t)float_bits(x - 1.0L) << 1));
         }},
    }, float_values(), false);
}

// Each pending left operand holds a pair: seven and eight values fill the
// stack, ten spill the deepest pair and bring it back for the last
// subtraction.
TEST_P(RunFloatComplexTest, PairsFillingTheStack)
{
    check_values({
        {"live7", 4, [](const Args &a) { return dpart({A - (C - B * A), B - (DD - C * A)}, P4); }},
        {"live8", 4, [](const Args &a) { return dpart({A - (C - (B - DD)), B - (DD - (C - A))}, P4); }},
        {"live10", 4, [](const Args &a) {
             return dpart({A - (C - (B - (DD - A))), B - (DD - (C - (A - C)))}, P4);
         }},
    }, double_values());
}

// The instruction forms: each sequence appears in the function, each
// expected text the beginning of one instruction.
TEST(RunFloatComplexCode, Forms)
{
    if (!runcase::have_harness)
        GTEST_SKIP();
    struct Case {
        const char *switches, *func;
        std::vector<std::string> seq;
    } cases[] = {
        // Both parts against zero, the imaginary part's jumps taken on
        // the first comparison's flags.
        {"", "c_true", {"fldz", "fucompp", "fnstsw ax", "sahf", "fldz", "fucompp", "jne", "jp", "fnstsw ax", "sahf"}},
        // Under SSE the comparisons set the flags themselves.
        {"--sse", "c_true", {"fldz", "fucomip st(1)", "jne", "jp", "fldz", "fucomip st(2)", "fstp st(0)", "fstp st(0)"}},
        {"", "c_neg", {"fchs", "fxch st(1)", "fchs", "fxch st(1)", "fstp qword ptr", "fstp qword ptr"}},
        // Times i is the exchange and one negation, with no product.
        {"-o", "c_times_i", {"fchs", "fxch st(1)", "fstp qword ptr", "fstp qword ptr"}},
        {"", "c_chain", {"fst qword ptr", "fxch st(1)", "fst qword ptr", "fxch st(1)"}},
        {"", "oa_mul_r", {"fld st(0)", "fmul qword ptr", "fstp qword ptr", "fmul qword ptr", "fstp qword ptr"}},
        // A complex post-increment adds to a copy of the old real part
        // under the old pair and stores it alone.
        {"", "c_postinc", {"fld qword ptr", "fld qword ptr", "fld1", "fadd st(2)", "fstp qword ptr"}},
        {"", "c_postdec", {"fld qword ptr", "fld qword ptr", "fld1", "fsubr st(2)", "fstp qword ptr"}},
        {"", "d_postinc", {"fld qword ptr", "fld st(0)", "fld1", "faddp st(1)", "fstp qword ptr"}},
        // The helpers of two complex operands find both pairs on the
        // stack, the divisor's on top for a quotient.
        {"", "c_mul", {"fld qword ptr", "fld qword ptr", "fld qword ptr", "fld qword ptr", "call"}},
        {"", "c_eq", {"fld qword ptr", "fld qword ptr", "fld qword ptr", "fld qword ptr", "call"}},
        {"", "oa_div_c", {"fld qword ptr", "fxch st(2)", "fld qword ptr", "fxch st(2)", "call"}},
    };
    for (const Case &c : cases) {
        std::string text = runcase::disassembly(runcase::case_path("float_complex.c"), c.switches);
        std::vector<std::string> got = runcase::instructions_of(text, c.func);
        auto at = std::search(got.begin(), got.end(), c.seq.begin(), c.seq.end(),
                              [](const std::string &insn, const std::string &want) { return insn.rfind(want, 0) == 0; });
        EXPECT_NE(at, got.end()) << c.func << " under \"" << c.switches << "\"\n" << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, RunFloatComplexTest, ::testing::ValuesIn(runcase::setting_sets));
INSTANTIATE_TEST_SUITE_P(SseSettings, RunFloatComplexTest, ::testing::ValuesIn(runcase::sse_setting_sets));

}  // namespace
