// Running C texts through the execution harness from unit tests: each
// compilation and its calls happen in a child process (a compilation runs
// the front end's process-wide start-up), and the results are compared with
// the host compiler's build of the same text over boundary values and a
// seeded random sweep, under each of the tool's switch settings.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace runcase {

extern const bool have_harness;

struct Call {
    std::string func;
    std::vector<int64_t> args;
};

using Args = std::vector<int64_t>;

// The path of a case text under tests/cgrun/cases.
std::string case_path(const char *name);

// Compiles `file` under `switches` and makes every call; each result is the
// line quillan-cgrun would print last (a diagnostic or internal error
// instead when the compilation fails).
std::vector<std::string> run_all(const std::string &switches, const std::string &file, const std::vector<Call> &calls);

// Runs `body` in a child process (a compilation changes process-wide state
// and may end the process) and returns the text it gives back; with
// `capture` bit 1 the child's standard output, with bit 2 its standard
// error, goes into that text as well.
std::string in_child(const std::function<std::string()> &body, int capture = 0);

// The disassembly of every function of `file`, compiled under `switches`.
std::string disassembly(const std::string &file, const std::string &switches = "");

// The instructions of one function in a disassembly, without addresses.
std::vector<std::string> instructions_of(const std::string &text, const std::string &func);

// Whether a function's instructions hold one that is `text`, or one that
// begins with `prefix`.
bool has_instruction(const std::vector<std::string> &code, const std::string &text);
bool has_instruction_prefix(const std::vector<std::string> &code, const std::string &prefix);

// The settings every case runs under: the tool's switches.
extern const char *const setting_sets[6];

// A word of a setting string that no switch has: the child process turns
// the SSE setting (floating point in XMM registers) on before it compiles.
extern const char *const sse_word;
// Settings with the SSE setting on.
extern const char *const sse_setting_sets[4];

std::vector<int64_t> boundary_values();

// Inputs of `arity` arguments: the boundary values in each position with
// 0 elsewhere, and a seeded random sweep.
std::vector<std::vector<int64_t>> inputs(int arity, unsigned seed = 1234);

template <typename T>
std::string decimal(T v)
{
    return std::to_string(v);
}

// The line a floating result prints as, for the host's value of it: a
// float or double NaN quiet, as the x87 delivers every one of them.
// A double and a float from the bit patterns the run tests pass (a float's
// in the low 32 bits).
inline double D(int64_t bits)
{
    double d;
    memcpy(&d, &bits, 8);
    return d;
}
inline float F(int64_t bits)
{
    uint32_t low = (uint32_t)bits;
    float f;
    memcpy(&f, &low, 4);
    return f;
}

std::string floating(float v);
std::string floating(double v);
std::string floating(long double v);

struct RunCase {
    const char *func;
    int arity;
    std::string (*host)(const Args &);
};

// A test run under each switch setting; `check` compiles `file` once per
// setting and compares every case over its inputs. Each test file derives
// its own fixture from it and instantiates it over `setting_sets`.
class RunTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override;
    void check(const char *file, const std::vector<RunCase> &cases);
};

}  // namespace runcase

// The arguments converted to the parameter types as the call converts
// them.
#define ARG(i, T) ((T)a[i])
