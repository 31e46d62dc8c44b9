// Calls with floating arguments and results compiled by the code generator
// and run in the emulator, compared with the host compiler's build of the
// same text: arguments pushed through the x87 beside integer ones, results
// taken from ST(0), used, compared, converted or dropped, and values kept
// across calls and recursion. Floating parameters receive the bit patterns
// of the arguments, so the boundary values give zeros of both signs, NaNs
// and denormals; special values are run from a table of their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

namespace fc {
typedef long double extended;
#define REAL extended
#define REAL_PART(z) __real__(z)
#include "tests/cgrun/cases/float_call.c"
#undef REAL
#undef REAL_PART
}  // namespace fc

namespace {

using runcase::Args;
using runcase::decimal;
using runcase::floating;

using runcase::D;
using runcase::F;

// A long double from its significand and its sign-and-exponent word.
long double LD(int64_t significand, int64_t top)
{
    uint8_t bytes[sizeof(long double)] = {};
    memcpy(bytes, &significand, 8);
    uint16_t t = (uint16_t)top;
    memcpy(bytes + 8, &t, 2);
    long double v;
    memcpy(&v, bytes, sizeof v);
    return v;
}

typedef __complex__ float cfloat;
typedef __complex__ double cdouble;
typedef __complex__ long double cldouble;

// A complex result as the harness prints it: the real part, a space, the
// imaginary part.
#define PAIR(z) (floating(__real__(z)) + " " + floating(__imag__(z)))

template <typename C, typename T>
C complex_of(T re, T im)
{
    C z;
    __real__ z = re;
    __imag__ z = im;
    return z;
}

class RunFloatCall : public runcase::RunTest {};

#define F1(name) {#name, 1, [](const Args &a) { return floating(fc::name(F(a[0]))); }}
#define D1(name) {#name, 1, [](const Args &a) { return floating(fc::name(D(a[0]))); }}
#define D2(name) {#name, 2, [](const Args &a) { return floating(fc::name(D(a[0]), D(a[1]))); }}
#define L1(name) {#name, 2, [](const Args &a) { return floating(fc::name(LD(a[0], a[1]))); }}

TEST_P(RunFloatCall, EachTypeThereAndBack)
{
    check("float_call.c", {
        F1(f_id), D1(d_id), L1(ld_id), F1(f_pass), D1(d_pass), L1(ld_pass), L1(d_from_ld), F1(ld_from_f),
        D1(f_from_d),
    });
}

TEST_P(RunFloatCall, ComplexValues)
{
    check("float_call.c", {
        {"cf_id", 2, [](const Args &a) { return PAIR(fc::cf_id(complex_of<cfloat>(F(a[0]), F(a[1])))); }},
        {"cd_id", 2, [](const Args &a) { return PAIR(fc::cd_id(complex_of<cdouble>(D(a[0]), D(a[1])))); }},
        {"cl_id", 4, [](const Args &a) { return PAIR(fc::cl_id(complex_of<cldouble>(LD(a[0], a[1]), LD(a[2], a[3])))); }},
        {"cf_pass", 2, [](const Args &a) { return PAIR(fc::cf_pass(complex_of<cfloat>(F(a[0]), F(a[1])))); }},
        {"cd_pass", 2, [](const Args &a) { return PAIR(fc::cd_pass(complex_of<cdouble>(D(a[0]), D(a[1])))); }},
        {"cl_pass", 4, [](const Args &a) { return PAIR(fc::cl_pass(complex_of<cldouble>(LD(a[0], a[1]), LD(a[2], a[3])))); }},
        {"cd_real", 4, [](const Args &a) { return floating(fc::cd_real(ARG(0, int32_t), complex_of<cdouble>(D(a[1]), D(a[2])), D(a[3]))); }},
    });
}

TEST_P(RunFloatCall, ArgumentsBesideIntegers)
{
    check("float_call.c", {
        {"mix", 4, [](const Args &a) { return floating(fc::mix(ARG(0, int32_t), D(a[1]), F(a[2]), ARG(3, int64_t))); }},
        {"mix_consts", 1, [](const Args &a) { return floating(fc::mix_consts(ARG(0, int32_t))); }},
        D2(mix_exprs), D2(deref_arg),
    });
}

TEST_P(RunFloatCall, ResultsUsed)
{
    check("float_call.c", {
        D2(result_in_expr), D1(result_dropped), D1(result_assigned), D1(indirect),
        {"result_compared", 2, [](const Args &a) { return decimal(fc::result_compared(D(a[0]), D(a[1]))); }},
        {"result_to_int", 1, [](const Args &a) { return decimal(fc::result_to_int(D(a[0]))); }},
        {"choose", 3, [](const Args &a) { return floating(fc::choose(ARG(0, int32_t), D(a[1]), D(a[2]))); }},
        {"choose_sum", 3, [](const Args &a) { return floating(fc::choose_sum(ARG(0, int32_t), D(a[1]), D(a[2]))); }},
        {"call_if", 3, [](const Args &a) { return floating(fc::call_if(ARG(0, int32_t), D(a[1]), D(a[2]))); }},
    });
}

TEST_P(RunFloatCall, ValuesLiveAcrossCalls)
{
    check("float_call.c", {D2(live_across), D2(live_deep), D2(nested_calls), D1(recursion), L1(factorial)});
}

TEST_P(RunFloatCall, HelpersOnTheStack)
{
    check("float_call.c", {
        {"u64_to_d", 1, [](const Args &a) { return floating(fc::u64_to_d(ARG(0, uint64_t))); }},
        {"u64_to_ld", 1, [](const Args &a) { return floating(fc::u64_to_ld(ARG(0, uint64_t))); }},
        {"u64_sum", 2, [](const Args &a) { return floating(fc::u64_sum(ARG(0, uint64_t), D(a[1]))); }},
    });
}

// Infinities, NaNs with payloads (signalling ones come back quiet from a
// float or double load, a long double keeps its bits), the smallest and
// largest magnitudes, through calls. The emulator, unlike the x87, keeps a
// signalling NaN that it loads and gives the default NaN when it then
// changes its width, so signalling NaNs go through same-width calls only.
TEST_P(RunFloatCall, SpecialValues)
{
    const int64_t doubles[] = {0x7FF0000000000000LL, (int64_t)0xFFF0000000000000ULL, 0x7FF0000000000001LL,
                               0x7FF8000000000123LL, (int64_t)0xFFF8000000000000ULL, (int64_t)0x8000000000000000ULL,
                               1, 0x000FFFFFFFFFFFFFLL, 0x7FEFFFFFFFFFFFFFLL, 0x0010000000000000LL};
    const int64_t floats[] = {0x7F800000, 0xFF800000, 0x7F800001, 0x7FC00123, 0x80000000, 1, 0x007FFFFF, 0x7F7FFFFF};
    const int64_t extendeds[][2] = {{(int64_t)0x8000000000000000ULL, 0x7FFF}, {(int64_t)0x8000000000000000ULL, 0xFFFF},
                                    {(int64_t)0x8000000000000001ULL, 0x7FFF}, {(int64_t)0xC000000000000123ULL, 0xFFFF},
                                    {1, 0}, {(int64_t)0xFFFFFFFFFFFFFFFFULL, 0x7FFE}, {0, 0x8000}};
    std::vector<runcase::Call> calls;
    std::vector<std::string> wanted;
    for (int64_t d : doubles) {
        bool signalling = (d & 0x7FF8000000000000LL) == 0x7FF0000000000000LL && (d & 0xFFFFFFFFFFFFFLL);
        calls.push_back({"d_pass", {d}});
        wanted.push_back(floating(fc::d_pass(D(d))));
        if (signalling)
            continue;
        calls.push_back({"nested_calls", {d, 0x3FF0000000000000LL}});
        wanted.push_back(floating(fc::nested_calls(D(d), 1.0)));
        calls.push_back({"f_from_d", {d}});
        wanted.push_back(floating(fc::f_from_d(D(d))));
    }
    for (int64_t f : floats) {
        bool signalling = (f & 0x7FC00000) == 0x7F800000 && (f & 0x7FFFFF);
        calls.push_back({"f_pass", {f}});
        wanted.push_back(floating(fc::f_pass(F(f))));
        if (signalling)
            continue;
        calls.push_back({"ld_from_f", {f}});
        wanted.push_back(floating(fc::ld_from_f(F(f))));
    }
    for (const auto &x : extendeds) {
        bool signalling = (x[1] & 0x7FFF) == 0x7FFF && !(x[0] & 0x4000000000000000LL) && (x[0] & 0x3FFFFFFFFFFFFFFFLL);
        calls.push_back({"ld_pass", {x[0], x[1]}});
        wanted.push_back(floating(fc::ld_pass(LD(x[0], x[1]))));
        if (signalling)
            continue;
        calls.push_back({"d_from_ld", {x[0], x[1]}});
        wanted.push_back(floating(fc::d_from_ld(LD(x[0], x[1]))));
    }
    std::vector<std::string> got = runcase::run_all(GetParam(), runcase::case_path("float_call.c"), calls);
    ASSERT_EQ(got.size(), calls.size());
    for (size_t i = 0; i < calls.size(); i++)
        EXPECT_EQ(got[i], wanted[i]) << calls[i].func << " " << calls[i].args[0];
}

INSTANTIATE_TEST_SUITE_P(Settings, RunFloatCall, ::testing::ValuesIn(runcase::setting_sets));

// Under the SSE setting the values are computed in XMM registers and
// still pass through the x87 at calls and returns.
class RunFloatCallSse : public runcase::RunTest {};

TEST_P(RunFloatCallSse, EachTypeThereAndBack)
{
    check("float_call.c", {
        F1(f_id), D1(d_id), L1(ld_id), F1(f_pass), D1(d_pass), L1(ld_pass), L1(d_from_ld), F1(ld_from_f),
        D1(f_from_d), D1(result_assigned), D1(indirect), D1(result_dropped),
    });
}

INSTANTIATE_TEST_SUITE_P(Settings, RunFloatCallSse, ::testing::ValuesIn(runcase::sse_setting_sets));

// Division through the helper that -fd asks for.
TEST(FloatCallHelpers, DivisionHelper)
{
    if (!runcase::have_harness)
        GTEST_SKIP();
    for (const char *settings : {"-fd", "-fd -o"}) {
        std::vector<runcase::Call> calls;
        std::vector<std::string> wanted;
        for (const Args &a : runcase::inputs(2)) {
            calls.push_back({"quotient", a});
            wanted.push_back(floating(fc::quotient(D(a[0]), D(a[1]))));
        }
        std::vector<std::string> got = runcase::run_all(settings, runcase::case_path("float_call.c"), calls);
        ASSERT_EQ(got.size(), calls.size()) << settings;
        for (size_t i = 0; i < calls.size(); i++)
            ASSERT_EQ(got[i], wanted[i]) << settings << ": quotient " << calls[i].args[0] << " " << calls[i].args[1];
    }
    std::vector<std::string> code =
        runcase::instructions_of(runcase::disassembly(runcase::case_path("float_call.c"), "-fd"), "quotient");
    EXPECT_FALSE(runcase::has_instruction_prefix(code, "fdiv")) << "the division is the helper's";
}

// Whether an instruction matches a pattern in which one '*' stands for
// any text (a register the allocator chose, a call's target).
bool matches(const std::string &insn, const std::string &pattern)
{
    size_t star = pattern.find('*');
    if (star == std::string::npos)
        return insn == pattern;
    std::string head = pattern.substr(0, star), tail = pattern.substr(star + 1);
    return insn.size() >= head.size() + tail.size() && insn.compare(0, head.size(), head) == 0 &&
           insn.compare(insn.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether `seq` appears in `code` as consecutive instructions.
bool has_sequence(const std::vector<std::string> &code, const std::vector<std::string> &seq)
{
    for (size_t i = 0; i + seq.size() <= code.size(); i++) {
        size_t k = 0;
        while (k < seq.size() && matches(code[i + k], seq[k]))
            k++;
        if (k == seq.size())
            return true;
    }
    return false;
}

// The argument and result forms: room made below ESP and the value stored
// by its width, floating constants pushed as their words, a double behind
// a pointer pushed from memory high word first, an unused result popped,
// and a value live across a call stored before it and reloaded after.
TEST(FloatCallForms, ArgumentsAndResults)
{
    if (!runcase::have_harness)
        GTEST_SKIP();
    struct Case {
        const char *func;
        std::vector<std::string> seq;
    } cases[] = {
        {"d_pass", {"fld qword ptr [esp + 4]", "sub esp, 8", "fstp qword ptr [esp]", "call *", "add esp, 8"}},
        {"f_pass", {"fld dword ptr [esp + 4]", "sub esp, 4", "fstp dword ptr [esp]"}},
        {"ld_pass", {"fld xword ptr [esp + 4]", "sub esp, 0xc", "fstp xword ptr [esp]"}},
        {"mix_consts", {"push 0x3fff", "push 0xc0000000", "push 0"}},
        {"mix_consts", {"push 0xbf400000", "push 0x40040000", "push 0"}},
        {"through_ptr", {"push dword ptr [e* + 4]", "push dword ptr [e*]"}},
        {"result_dropped", {"call *", "fstp st(0)", "push 0x3f800000", "call *", "fstp st(0)"}},
    };
    std::string text = runcase::disassembly(runcase::case_path("float_call.c"));
    for (const Case &c : cases) {
        std::vector<std::string> code = runcase::instructions_of(text, c.func);
        std::string shown;
        for (const std::string &s : code)
            shown += "\n  " + s;
        EXPECT_TRUE(has_sequence(code, c.seq)) << c.func << ":" << shown;
    }
    // x is stored before the call and loaded again after it.
    std::vector<std::string> live = runcase::instructions_of(text, "live_across");
    size_t call = 0;
    while (call < live.size() && live[call].rfind("call", 0) != 0)
        call++;
    ASSERT_LT(call, live.size());
    bool stored = false, reloaded = false;
    for (size_t i = 0; i < live.size(); i++) {
        bool frame = live[i].find("[ebp - ") != std::string::npos || live[i].find("[esp + ") != std::string::npos;
        stored |= i < call && frame && live[i].rfind("fstp qword ptr", 0) == 0;
        reloaded |= i > call && frame && live[i].rfind("fld qword ptr", 0) == 0;
    }
    EXPECT_TRUE(stored && reloaded) << "live_across";
}

// quillan-cgrun converts its decimal integer arguments to the parameter
// types (an integer to the floating value it names, rounded to the type)
// and prints a floating result exactly: the shortest decimal that reads
// back as the value, signed zeros, infinities and NaN payloads.
TEST(FloatCallCommand, ConvertsArgumentsAndPrintsTheResultExactly)
{
    if (!runcase::have_harness)
        GTEST_SKIP();
#ifdef QUILLAN_CGRUN
    struct Case {
        const char *args, *printed;
    } cases[] = {
        {"d_pass 3", "3"},
        {"f_pass -7", "-7"},
        {"ld_pass 5", "5"},
        // Rounded to the parameter's type once, from the exact integer.
        {"f_pass 16777217", "16777216"},
        {"d_pass 9007199254740993", "9007199254740992"},
        {"ld_pass 9223372036854775807", "9223372036854775807"},
        {"d_pass -9223372036854775808", "-9223372036854775808"},
        // Above the signed range the value is unsigned.
        {"d_pass 18446744073709551615", "18446744073709551616"},
        // Each argument by its own parameter: int, double, float,
        // long long, long double; a complex one takes the value as its
        // real part.
        {"pick5 1 2 3 4000000000000 5", "4000000000011"},
        {"cd_real 1 2 3", "6"},
        {"f_quot 1 10", "0.1"},
        {"d_quot 1 10", "0.1"},
        {"d_quot 0 -1", "-0"},
        {"d_quot 1 0", "inf"},
        {"d_quot -1 0", "-inf"},
        {"d_quot 0 0", "-nan(0x8000000000000)"},
        {"ld_quot 3 2", "1.5"},
        {"ld_quot 1 3", "0.33333333333333333334"},
        {"mix_consts 1", "1000000000004.25"},
    };
    for (const Case &c : cases) {
        std::string cmd = std::string(QUILLAN_CGRUN) + " " + runcase::case_path("float_call.c") + " " + c.args;
        FILE *p = popen(cmd.c_str(), "r");
        ASSERT_TRUE(p);
        std::string out;
        char buf[256];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        EXPECT_EQ(pclose(p), 0) << c.args;
        EXPECT_EQ(out, std::string(c.printed) + "\n") << c.args;
    }
#endif
}

}  // namespace
