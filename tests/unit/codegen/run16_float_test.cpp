// Floats and doubles compiled for the 16-bit small model with the inline
// x87 and run in real mode, compared with the host compiler's build of the
// same text over zeros of both signs, NaNs, denormals, infinities and a
// random sweep: parameters pushed as words, results in DX:AX and
// AX:BX:CX:DX, loads and stores through memory, the four words of double
// constants, comparisons, conversions to and from int16_t, int32_t and
// their unsigned forms, and
// calls passing and returning floating values; without the inline x87 the
// same functions through the floating helpers, with post-increments and
// values kept in registers across helper calls. Also the forms of the
// 16-bit double loads and flag tests without the inline x87.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

// The x87 evaluates in extended precision; the host's long double is that
// format, and each result is rounded to its type as the target rounds it
// when it leaves the x87.
namespace float16 {
typedef long double extended;
#define double extended
#define float extended
#include "tests/cgrun/cases/float16.c"
#undef double
#undef float
}  // namespace float16

// Without the inline x87 every operation is a run-time helper whose result
// leaves the x87 rounded to its type: the host's own double and float.
namespace float16_ieee {
#include "tests/cgrun/cases/float16.c"
}  // namespace float16_ieee

namespace {

using runcase::Args;
using runcase::D;
using runcase::decimal;
using runcase::F;
using runcase::floating;

// Whether the run uses the inline x87 (extended intermediates) or the
// helpers (each result rounded to its type); set by each test from its
// settings.
bool inline_x87 = true;
#define X_CALL(f, ...) (inline_x87 ? (double)float16::f(__VA_ARGS__) : (double)float16_ieee::f(__VA_ARGS__))
#define X_CALLF(f, ...) (inline_x87 ? (float)float16::f(__VA_ARGS__) : (float)float16_ieee::f(__VA_ARGS__))
#define X_CALLI(f, ...) (inline_x87 ? (int64_t)float16::f(__VA_ARGS__) : (int64_t)float16_ieee::f(__VA_ARGS__))
#define DD(f, ...) {#f, 0, [](const Args &) { return floating(X_CALL(f)); }}
#define D1(f) {#f, 1, [](const Args &a) { return floating(X_CALL(f, D(a[0]))); }}
#define D2(f) {#f, 2, [](const Args &a) { return floating(X_CALL(f, D(a[0]), D(a[1]))); }}
#define D3(f) {#f, 3, [](const Args &a) { return floating(X_CALL(f, D(a[0]), D(a[1]), D(a[2]))); }}
#define F1(f) {#f, 1, [](const Args &a) { return floating(X_CALLF(f, F(a[0]))); }}
#define F2(f) {#f, 2, [](const Args &a) { return floating(X_CALLF(f, F(a[0]), F(a[1]))); }}
#define I1(f) {#f, 1, [](const Args &a) { return decimal(X_CALLI(f, D(a[0]))); }}
#define I2(f) {#f, 2, [](const Args &a) { return decimal(X_CALLI(f, D(a[0]), D(a[1]))); }}
#define IF1(f) {#f, 1, [](const Args &a) { return decimal(X_CALLI(f, F(a[0]))); }}
#define IF2(f) {#f, 2, [](const Args &a) { return decimal(X_CALLI(f, F(a[0]), F(a[1]))); }}

class Run16Float : public runcase::RunTest {
  protected:
    void SetUp() override
    {
        runcase::RunTest::SetUp();
        inline_x87 = std::string(GetParam()).find("-f") != std::string::npos;
    }
};

TEST_P(Run16Float, LoadsStoresAndConstants)
{
    check("float16.c", {
        D1(d_ret), F1(f_ret), DD(d_const), {"f_const", 0, [](const Args &) { return floating(X_CALLF(f_const)); }},
        D1(d_global), F2(f_global), D2(d_locals),
    });
}

TEST_P(Run16Float, Arithmetic)
{
    check("float16.c", {
        D2(d_add), D2(d_sub), D2(d_mul), D2(d_div), D1(d_neg), D3(d_mix), F2(f_add), F2(f_mul), F2(f_sub), F2(f_div), F1(f_neg),
        {"fd_mix", 2, [](const Args &a) { return floating(X_CALL(fd_mix, F(a[0]), D(a[1]))); }},
    });
}

TEST_P(Run16Float, Comparisons)
{
    check("float16.c", {
        I2(d_lt), I2(d_le), I2(d_eq), I2(d_ne), IF2(f_gt), I1(d_neg_lt), IF1(f_neg_lt), I1(d_truth), IF1(f_not), I2(d_branch),
    });
}

TEST_P(Run16Float, Conversions)
{
    check("float16.c", {
        I1(d_to_s), I1(d_to_l),
        {"s_to_d", 1, [](const Args &a) { return floating(X_CALL(s_to_d, ARG(0, int16_t))); }},
        {"l_to_d", 1, [](const Args &a) { return floating(X_CALL(l_to_d, ARG(0, int32_t))); }},
        {"f_to_d", 1, [](const Args &a) { return floating(X_CALL(f_to_d, F(a[0]))); }},
        I1(d_to_us), I1(d_to_ul),
        {"us_to_d", 1, [](const Args &a) { return floating(X_CALL(us_to_d, ARG(0, uint16_t))); }},
        {"ul_to_d", 1, [](const Args &a) { return floating(X_CALL(ul_to_d, ARG(0, uint32_t))); }},
        {"d_to_f", 1, [](const Args &a) { return floating(X_CALLF(d_to_f, D(a[0]))); }},
        {"s_half", 1, [](const Args &a) { return decimal(X_CALLI(s_half, ARG(0, int16_t))); }},
        {"l_third", 1, [](const Args &a) { return decimal(X_CALLI(l_third, ARG(0, int32_t))); }},
    });
}

TEST_P(Run16Float, Calls)
{
    check("float16.c", {
        D2(d_call), D2(d_call_sum), F2(f_call),
        {"d_args", 4,
         [](const Args &a) {
             return floating(X_CALL(d_args, ARG(0, int16_t), D(a[1]), ARG(2, int32_t), F(a[3])));
         }},
        {"d_pass", 2, [](const Args &a) { return floating(X_CALL(d_pass, D(a[0]), F(a[1]))); }},
    });
}

TEST_P(Run16Float, PostIncrementsAndValuesKeptAcrossHelpers)
{
    check("float16.c", {
        D1(d_post), F1(f_post),
        {"d_repeat", 2, [](const Args &a) { return floating(X_CALL(d_repeat, D(a[0]), ARG(1, int16_t))); }},
    });
}

// The 8087 (with FWAIT and the helpers for conversions and comparisons)
// and the 386, with and without optimisation, and scheduled for the
// Pentium Pro with register variables (a float result read back in words
// from where FSTP stored it).
// Without the inline x87 the same functions call the floating helpers.
const char *const float16_settings[] = {"-ms -f", "-ms -f -o", "-ms -f -3", "-ms -f -3 -o", "-ms -f -6 -o --regvars",
                                        "-ms", "-ms -o", "-ms -3 -o", "-ms -o --regvars"};
INSTANTIATE_TEST_SUITE_P(Model16, Run16Float, ::testing::ValuesIn(float16_settings));

// Doubles read through a pointer, and doubles shared as common
// subexpressions (the harness's "--cse"), without the inline x87: the
// four-word loads, flag tests and pushes of the indirection, and a shared
// double kept in AX-DX, pushed from there and reloaded word by word.
class Run16Double : public Run16Float {};

TEST_P(Run16Double, ThroughPointersAndShared)
{
    check("float16.c", {
        {"d_through", 2, [](const Args &a) { return floating(X_CALL(d_through, D(a[0]), ARG(1, int16_t))); }},
        {"d_through_truth", 2,
         [](const Args &a) { return decimal(X_CALLI(d_through_truth, D(a[0]), ARG(1, int16_t))); }},
        D2(d_shared), D2(d_shared_quotient),
    });
}

const char *const double16_settings[] = {"-ms", "-ms -o", "-ms --cse", "-ms --cse -o", "-ms --cse -3 -o",
                                         "-ms -f", "-ms -f -o"};
INSTANTIATE_TEST_SUITE_P(Model16, Run16Double, ::testing::ValuesIn(double16_settings));

}  // namespace

namespace {

// Without the inline x87 a double is four words: a leaf loads AX from the
// word at +6, BX from +4, CX from +2 and DX from +0; a constant loads its
// words in the same order; a left operand of a helper goes onto the stack
// highest word first, from memory or from AX, BX, CX and DX.
TEST(Run16FloatForms, DoublesAsFourWordsWithoutTheInlineX87)
{
    if (!runcase::have_harness)
        GTEST_SKIP() << "the execution harness is not built";
    for (const char *settings : {"-ms", "-ms -o"}) {
        SCOPED_TRACE(settings);
        std::string text = runcase::disassembly(runcase::case_path("float16.c"), settings);
        std::vector<std::string> c = runcase::instructions_of(text, "d_const");
        ASSERT_GE(c.size(), 4u) << text;
        EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 4),
                  (std::vector<std::string>{"mov ax, 0xc093", "mov bx, 0x4a45", "mov cx, 0x6d5c", "mov dx, 0xfaad"}));
        // d_add: x at [bp+4] pushed, y at [bp+0xc] loaded, the helper called.
        std::vector<std::string> add = runcase::instructions_of(text, "d_add");
        const std::vector<std::string> add_words = {
            "push word ptr [bp + 0xa]", "push word ptr [bp + 8]", "push word ptr [bp + 6]",
            "push word ptr [bp + 4]", "mov ax, word ptr [bp + 0x12]", "mov bx, word ptr [bp + 0x10]",
            "mov cx, word ptr [bp + 0xe]", "mov dx, word ptr [bp + 0xc]"};
        auto at = std::search(add.begin(), add.end(), add_words.begin(), add_words.end());
        ASSERT_NE(at, add.end()) << text;
        ASSERT_NE(at + 8, add.end());
        EXPECT_EQ((at + 8)->rfind("call", 0), 0u);
        // d_mix: the sum x + y comes back in AX-DX and is pushed as the left
        // operand of the product.
        std::vector<std::string> mix = runcase::instructions_of(text, "d_mix");
        const std::vector<std::string> pushed = {"push ax", "push bx", "push cx", "push dx"};
        EXPECT_NE(std::search(mix.begin(), mix.end(), pushed.begin(), pushed.end()), mix.end()) << text;
    }
}

}  // namespace

#ifdef QUILLAN_HAVE_UNICORN
#include "tests/cgrun/harness.h"

namespace {

// Each floating helper of the 16-bit run called on its own: its result
// where the helper table puts it, the registers the table says it saves
// kept, the bytes it pops and an x87 stack left empty. A double is AX (the
// highest word) to DX; the left double of two is pushed highest word
// first; a float is DX:AX, a second one CX:BX. Left 1.1, right 0.3.
struct HelperRow {
    const char *name;
    uint16_t in[4];                 // AX BX CX DX
    std::vector<uint16_t> pushed;
    uint8_t result;                 // which of AX BX CX DX hold the result
    uint16_t out[4];
    uint8_t kept;                   // bits over AX BX CX DX SI DI BP ES
    int popped;
    int flags;                      // ZF PF CF after a comparison, or -1
};

constexpr uint8_t KEEP_ALL = 0xFF, KEEP_HIGH = 0xF0, KEEP_BC = 0xF6;
#define LEFT {0x3FF1, 0x9999, 0x9999, 0x999A}
#define RIGHT {0x3FD3, 0x3333, 0x3333, 0x3333}
#define FLOATS {0xCCCD, 0x999A, 0x3E99, 0x3F8C}
constexpr int ZF = 0x40, PF = 0x04, CF = 0x01;

const HelperRow helper_rows[] = {
    {"_DADD@", RIGHT, LEFT, 0xF, {0x3FF6, 0x6666, 0x6666, 0x6667}, KEEP_HIGH, 8, -1},
    {"_DSUB@", RIGHT, LEFT, 0xF, {0x3FE9, 0x9999, 0x9999, 0x999A}, KEEP_HIGH, 8, -1},
    {"_DMUL@", RIGHT, LEFT, 0xF, {0x3FD5, 0x1EB8, 0x51EB, 0x851F}, KEEP_HIGH, 8, -1},
    {"_DDIV@", RIGHT, LEFT, 0xF, {0x400D, 0x5555, 0x5555, 0x5556}, KEEP_HIGH, 8, -1},
    {"_FADD@", FLOATS, {}, 0x9, {0x3334, 0, 0, 0x3FB3}, KEEP_HIGH, 0, -1},
    {"_FSUB@", FLOATS, {}, 0x9, {0xCCCD, 0, 0, 0x3F4C}, KEEP_HIGH, 0, -1},
    {"_FMUL@", FLOATS, {}, 0x9, {0xF5C3, 0, 0, 0x3EA8}, KEEP_HIGH, 0, -1},
    {"_FDIV@", FLOATS, {}, 0x9, {0xAAAA, 0, 0, 0x406A}, KEEP_HIGH, 0, -1},
    {"_DCMP@", RIGHT, LEFT, 0, {}, KEEP_ALL, 8, 0},
    {"_DCMPEXC@", {0x7FF8, 0, 0, 0}, LEFT, 0, {}, KEEP_ALL, 8, ZF | PF | CF},
    // 0.3 against 1.1: below.
    {"_FCMP@", {0x999A, 0xCCCD, 0x3F8C, 0x3E99}, {}, 0, {}, KEEP_ALL, 0, CF},
    {"_FCMPEXC@", FLOATS, {}, 0, {}, KEEP_ALL, 0, 0},
    {"_DTST0@", {0x8000, 0, 0, 0}, {}, 0, {}, KEEP_ALL, 0, ZF},
    {"_DTST0EXC@", {0xBFD3, 0x3333, 0x3333, 0x3333}, {}, 0, {}, KEEP_ALL, 0, CF},
    {"_FTST0@", {0xCCCD, 7, 8, 0x3F8C}, {}, 0, {}, KEEP_ALL, 0, 0},
    {"_FTST0EXC@", {0, 7, 8, 0xFFC0}, {}, 0, {}, KEEP_ALL, 0, ZF | PF | CF},
    {"_DBLINT@", {0xC006, 0, 0, 0}, {}, 0x1, {0xFFFE}, KEEP_BC, 0, -1},
    {"_DBLUNS@", {0x40EF, 0xFFFC, 0xCCCC, 0xCCCD}, {}, 0x1, {0xFFFF}, KEEP_BC, 0, -1},
    {"_DBLLNG@", {0xC0F8, 0x6A08, 0, 0}, {}, 0x9, {0x7960, 0, 0, 0xFFFE}, KEEP_BC, 0, -1},
    {"_DBLULNG@", {0x41ED, 0xCD65, 0x0016, 0x6666}, {}, 0x9, {0x2800, 0, 0, 0xEE6B}, KEEP_BC, 0, -1},
    {"_DBLFLT@", {0x3FF1, 0x9999, 0x9999, 0x999A}, {}, 0x9, {0xCCCD, 0, 0, 0x3F8C}, KEEP_BC, 0, -1},
    {"_INTDBL@", {0xFFFE, 1, 2, 3}, {}, 0xF, {0xC000, 0, 0, 0}, KEEP_HIGH, 0, -1},
    {"_UNSDBL@", {0xFFFE, 1, 2, 3}, {}, 0xF, {0x40EF, 0xFFC0, 0, 0}, KEEP_HIGH, 0, -1},
    {"_LNGDBL@", {0x7960, 1, 2, 0xFFFE}, {}, 0xF, {0xC0F8, 0x6A00, 0, 0}, KEEP_HIGH, 0, -1},
    {"_ULNGDBL@", {0x2800, 1, 2, 0xEE6B}, {}, 0xF, {0x41ED, 0xCD65, 0, 0}, KEEP_HIGH, 0, -1},
    {"_FLTDBL@", {0xCCCD, 1, 2, 0x3F8C}, {}, 0xF, {0x3FF1, 0x9999, 0xA000, 0}, KEEP_HIGH, 0, -1},
};

TEST(Run16FloatHelpers, ResultsKeptRegistersAndPoppedBytes)
{
    for (const HelperRow &row : helper_rows) {
        SCOPED_TRACE(row.name);
        uint16_t regs[8] = {row.in[0], row.in[1], row.in[2], row.in[3], 0x1111, 0x2222, 0x3333, 0x4444};
        cgrun::Helper16Run r = cgrun::run_float_helper16(row.name, regs, row.pushed);
        ASSERT_EQ(r.error, "");
        for (unsigned i = 0; i < 8; i++) {
            if (i < 4 && (row.result >> i & 1)) {
                EXPECT_EQ(r.regs[i], row.out[i]) << "result register " << i;
            } else if (row.kept >> i & 1) {
                EXPECT_EQ(r.regs[i], regs[i]) << "kept register " << i;
            }
        }
        EXPECT_EQ(r.popped, row.popped);
        EXPECT_EQ(r.x87_depth, 0u);
        if (row.flags >= 0) {
            EXPECT_EQ(r.flags & (ZF | PF | CF), row.flags);
        }
    }
}

}  // namespace
#endif
