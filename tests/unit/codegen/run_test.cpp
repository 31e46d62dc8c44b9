// Functions compiled by the code generator and run in the emulator
// (through quillan-cgrun), compared with the host compiler's build of the
// same C text over boundary values and a seeded random sweep, with and
// without optimisation and on each processor level.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#ifdef QUILLAN_HAVE_UNICORN
#include "tests/cgrun/harness.h"
#endif

// The texts of the cases, built by the host compiler; their parameters are
// not all used.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
namespace leaves {
#define __stdcall
#define __pascal
#include "tests/cgrun/cases/leaves.c"
}  // namespace leaves
namespace calls {
#define __cdecl
#include "tests/cgrun/cases/calls.c"
}  // namespace calls
namespace branches {
#include "tests/cgrun/cases/branches.c"
}  // namespace branches
#undef __stdcall
#undef __pascal
#undef __cdecl
#pragma GCC diagnostic pop

namespace {

#ifdef QUILLAN_HAVE_UNICORN
const bool have_harness = true;
#else
const bool have_harness = false;
#endif

std::string case_path(const char *name)
{
    return std::string(QUILLAN_SOURCE_DIR) + "/tests/cgrun/cases/" + name;
}

struct Call {
    std::string func;
    std::vector<int64_t> args;
};

// Compiles `file` under `switches` and makes every call, in a child
// process, since a compilation runs the front end's process-wide start-up;
// each result comes back as the line quillan-cgrun would print last.
std::vector<std::string> run_all(const std::string &switches, const std::string &file, const std::vector<Call> &calls)
{
    std::vector<std::string> results;
#ifdef QUILLAN_HAVE_UNICORN
    int fds[2];
    if (pipe(fds) != 0)
        return {"cannot make a pipe"};
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        FILE *out = fdopen(fds[1], "w");
        // Diagnostics and internal errors go down the pipe as well.
        dup2(fds[1], 1);
        std::vector<std::string> words;
        size_t at = 0;
        while (at < switches.size()) {
            size_t next = switches.find(' ', at);
            if (next == std::string::npos)
                next = switches.size();
            if (next > at)
                words.push_back(switches.substr(at, next - at));
            at = next + 1;
        }
        cgrun::Program p;
        std::string err = cgrun::compile(file, words, &p);
        for (const Call &c : calls) {
            if (!err.empty()) {
                fprintf(out, "%s\n", err.c_str());
                continue;
            }
            cgrun::CallResult r = cgrun::call(p, c.func, c.args);
            fprintf(out, "%s\n", r.ok ? cgrun::format_result(p, c.func, r).c_str() : r.error.c_str());
        }
        fflush(out);
        _exit(0);
    }
    close(fds[1]);
    FILE *in = fdopen(fds[0], "r");
    char buf[512];
    std::string pending;
    while (fgets(buf, sizeof buf, in)) {
        std::string line = buf;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        results.push_back(line);
    }
    fclose(in);
    int status = 0;
    waitpid(pid, &status, 0);
#else
    (void)switches;
    (void)file;
    (void)calls;
#endif
    return results;
}

// The disassembly of every function of `file`, made in a child process.
std::string disassembly(const std::string &file)
{
    std::string text;
#ifdef QUILLAN_HAVE_UNICORN
    int fds[2];
    if (pipe(fds) != 0)
        return "cannot make a pipe";
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        cgrun::Program p;
        std::string err = cgrun::compile(file, {}, &p);
        std::string out = err.empty() ? cgrun::disassemble(p) : err + "\n";
        fputs(out.c_str(), stdout);
        fflush(stdout);
        _exit(0);
    }
    close(fds[1]);
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
#else
    (void)file;
#endif
    return text;
}

// The instructions of one function in a disassembly, without addresses.
std::vector<std::string> instructions_of(const std::string &text, const std::string &func)
{
    std::vector<std::string> v;
    size_t at = text.find("\n" + func + ":\n");
    if (at == std::string::npos && text.compare(0, func.size() + 2, func + ":\n") == 0)
        at = 0;
    else if (at == std::string::npos)
        return v;
    else
        at++;
    at = text.find('\n', at) + 1;
    while (at < text.size() && text.compare(at, 2, "  ") == 0) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        v.push_back(line.substr(line.find("  ", 2) + 2));
        at = end + 1;
    }
    return v;
}

// The settings every case runs under: the tool's switches.
const char *const setting_sets[] = {"", "-o", "-o -fa", "-3", "-6 -o"};

std::vector<int64_t> boundary_values()
{
    return {0, 1, -1, 2, 127, -128, 255, 32767, -32768, 65535, INT32_MAX, INT32_MIN, 0x7FFFFFFFLL + 1,
            (int64_t)0x123456789ABCDEF0LL, INT64_MIN, INT64_MAX};
}

// Inputs of `arity` arguments: the boundary values in each position with
// 0 elsewhere, and a seeded random sweep.
std::vector<std::vector<int64_t>> inputs(int arity, unsigned seed = 1234)
{
    std::vector<std::vector<int64_t>> v;
    if (arity == 0) {
        v.push_back({});
        return v;
    }
    for (int pos = 0; pos < arity; pos++)
        for (int64_t b : boundary_values()) {
            std::vector<int64_t> a(arity, 0);
            a[pos] = b;
            v.push_back(a);
        }
    std::mt19937_64 rng(seed);
    for (int i = 0; i < 8; i++) {
        std::vector<int64_t> a;
        for (int k = 0; k < arity; k++)
            a.push_back((int64_t)rng());
        v.push_back(a);
    }
    return v;
}

template <typename T>
std::string decimal(T v)
{
    return std::to_string(v);
}

using Args = std::vector<int64_t>;

struct RunCase {
    const char *func;
    int arity;
    std::string (*host)(const Args &);
};

class RunTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        if (!have_harness)
            GTEST_SKIP() << "the execution harness is not built: unicorn or capstone is not installed";
    }

    void check(const char *file, const std::vector<RunCase> &cases)
    {
        std::vector<Call> calls;
        std::vector<std::string> wanted;
        for (const RunCase &c : cases)
            for (const Args &a : inputs(c.arity)) {
                calls.push_back({c.func, a});
                wanted.push_back(c.host(a));
            }
        std::vector<std::string> got = run_all(GetParam(), case_path(file), calls);
        for (size_t i = 0; i < calls.size(); i++) {
            std::string shown;
            for (int64_t x : calls[i].args)
                shown += " " + std::to_string(x);
            // Lines past the last one the child printed show how it ended.
            std::string g = i < got.size() ? got[i] : got.empty() ? "(nothing)" : "(ended after: " + got.back() + ")";
            ASSERT_EQ(g, wanted[i]) << calls[i].func << shown << " with switches \"" << GetParam() << "\"";
        }
    }
};

// The arguments converted to the parameter types as the call converts
// them.
#define ARG(i, T) ((T)a[i])

TEST_P(RunTest, ParametersAndConstants)
{
    check("leaves.c",
          {
              {"first", 2, [](const Args &a) { return decimal(leaves::first(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"second", 2, [](const Args &a) { return decimal(leaves::second(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"third", 3, [](const Args &a) { return decimal(leaves::third(ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t))); }},
              {"big_constant", 1, [](const Args &a) { return decimal(leaves::big_constant(ARG(0, int32_t))); }},
              {"zero_constant", 1, [](const Args &a) { return decimal(leaves::zero_constant(ARG(0, int32_t))); }},
              {"all_ones", 1, [](const Args &a) { return decimal(leaves::all_ones(ARG(0, int32_t))); }},
              {"byte_param", 2, [](const Args &a) { return decimal((int)leaves::byte_param(ARG(0, int32_t), ARG(1, int8_t))); }},
              {"ubyte_param", 1, [](const Args &a) { return decimal((unsigned)leaves::ubyte_param(ARG(0, uint8_t))); }},
              {"short_param", 2, [](const Args &a) { return decimal(leaves::short_param(ARG(0, int32_t), ARG(1, int16_t))); }},
              {"ushort_param", 1, [](const Args &a) { return decimal(leaves::ushort_param(ARG(0, uint16_t))); }},
              {"wide_param", 2, [](const Args &a) { return decimal(leaves::wide_param(ARG(0, int32_t), ARG(1, int64_t))); }},
              {"wide_constant", 1, [](const Args &a) { return decimal(leaves::wide_constant(ARG(0, int32_t))); }},
              {"callee_pops", 2, [](const Args &a) { return decimal(leaves::callee_pops(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"pascal_order", 2, [](const Args &a) { return decimal(leaves::pascal_order(ARG(0, int32_t), ARG(1, int32_t))); }},
          });
}

// Direct calls with register and constant arguments, a call through a
// pointer parameter with a function address pushed, a variadic call, and
// the callee-pops and Pascal-order conventions; the harness also checks
// that the stack is balanced and the callee-saved registers kept.
TEST_P(RunTest, Calls)
{
    check("calls.c",
          {
              {"swap_call", 2, [](const Args &a) { return decimal(calls::swap_call(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"const_args", 1, [](const Args &a) { return decimal(calls::const_args(ARG(0, int32_t))); }},
              {"small_const_args", 1, [](const Args &a) { return decimal(calls::small_const_args(ARG(0, int32_t))); }},
              {"wide_call", 2, [](const Args &a) { return decimal(calls::wide_call(ARG(0, int64_t), ARG(1, int32_t))); }},
              {"byte_call", 2, [](const Args &a) { return decimal((int)calls::byte_call(ARG(0, int8_t), ARG(1, int8_t))); }},
              {"pointer_call", 2, [](const Args &a) { return decimal(calls::pointer_call(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"variadic_call", 2, [](const Args &a) { return decimal(calls::variadic_call(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"std_call", 2, [](const Args &a) { return decimal(calls::std_call(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"std_second", 2, [](const Args &a) { return decimal(calls::std_second(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"pascal_call", 2, [](const Args &a) { return decimal(calls::pascal_call(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"pascal_second", 2, [](const Args &a) { return decimal(calls::pascal_second(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"cdecl_call", 2, [](const Args &a) { return decimal(calls::cdecl_call(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"nested_call", 3, [](const Args &a) { return decimal(calls::nested_call(ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t))); }},
              {"void_call", 1, [](const Args &a) { return decimal(calls::void_call(ARG(0, int32_t))); }},
          });
}

// Conditional jumps on a value of each width, negated, nested and on a
// call's result; reads of initialised static data of each width.
TEST_P(RunTest, BranchesAndStaticData)
{
    check("branches.c",
          {
              {"if_value", 3, [](const Args &a) { return decimal(branches::if_value(ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t))); }},
              {"if_not", 3, [](const Args &a) { return decimal(branches::if_not(ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t))); }},
              {"if_byte", 3, [](const Args &a) { return decimal(branches::if_byte(ARG(0, int8_t), ARG(1, int32_t), ARG(2, int32_t))); }},
              {"if_short", 3, [](const Args &a) { return decimal(branches::if_short(ARG(0, int16_t), ARG(1, int32_t), ARG(2, int32_t))); }},
              {"if_wide", 3, [](const Args &a) { return decimal(branches::if_wide(ARG(0, int64_t), ARG(1, int32_t), ARG(2, int32_t))); }},
              {"if_else", 3, [](const Args &a) { return decimal(branches::if_else(ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t))); }},
              {"if_call", 2, [](const Args &a) { return decimal(branches::if_call(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"read_global", 1, [](const Args &a) { return decimal(branches::read_global(ARG(0, int32_t))); }},
              {"read_byte", 1, [](const Args &a) { return decimal((int)branches::read_byte(ARG(0, int32_t))); }},
              {"read_half", 1, [](const Args &a) { return decimal(branches::read_half(ARG(0, int32_t))); }},
              {"read_wide", 1, [](const Args &a) { return decimal(branches::read_wide(ARG(0, int32_t))); }},
              {"read_static", 1, [](const Args &a) { return decimal(branches::read_static(ARG(0, int32_t))); }},
              {"pass_global", 1, [](const Args &a) { return decimal(branches::pass_global(ARG(0, int32_t))); }},
          });
}

// Frame shapes by disassembly: a function without locals addresses its
// parameters from SP and keeps no frame pointer; the callee-pops return of
// __stdcall and __pascal; the save and restore of a callee-saved register
// the body writes; the caller's removal of the arguments of a variadic call.
TEST(RunShapes, ReturnsAndArgumentRemoval)
{
    if (!have_harness)
        GTEST_SKIP() << "the execution harness is not built: unicorn or capstone is not installed";
    std::string leaves_text = disassembly(case_path("leaves.c"));
    std::vector<std::string> first = instructions_of(leaves_text, "first");
    ASSERT_GE(first.size(), 2u) << leaves_text;
    EXPECT_EQ(first[0], "mov eax, dword ptr [esp + 4]");
    EXPECT_EQ(first[1], "ret ");
    std::vector<std::string> pops = instructions_of(leaves_text, "callee_pops");
    ASSERT_GE(pops.size(), 2u);
    EXPECT_EQ(pops[0], "mov eax, dword ptr [esp + 8]");
    EXPECT_EQ(pops[1], "ret 8");
    // Pascal order: the first parameter is the one pushed first, highest.
    std::vector<std::string> pascal = instructions_of(leaves_text, "pascal_order");
    ASSERT_GE(pascal.size(), 2u);
    EXPECT_EQ(pascal[0], "mov eax, dword ptr [esp + 8]");
    EXPECT_EQ(pascal[1], "ret 8");

    std::string calls_text = disassembly(case_path("calls.c"));
    std::vector<std::string> va = instructions_of(calls_text, "variadic_call");
    ASSERT_GE(va.size(), 3u) << calls_text;
    EXPECT_NE(std::find(va.begin(), va.end(), "add esp, 0x10"), va.end()) << calls_text;
    // EBX carries an argument: pushed first, popped before the return.
    EXPECT_NE(std::find(va.begin(), va.end(), "mov ebx, dword ptr [esp + 0x18]"), va.end()) << calls_text;
    EXPECT_EQ(va[0], "push ebx");
    auto ret = std::find(va.begin(), va.end(), "ret ");
    ASSERT_NE(ret, va.end());
    EXPECT_EQ(*(ret - 1), "pop ebx") << calls_text;
    std::vector<std::string> std_call = instructions_of(calls_text, "std_call");
    for (const std::string &i : std_call)
        EXPECT_EQ(i.find("add esp"), std::string::npos) << i;
}

INSTANTIATE_TEST_SUITE_P(Settings, RunTest, ::testing::ValuesIn(setting_sets));

}  // namespace
