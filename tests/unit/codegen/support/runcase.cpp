#include "tests/unit/codegen/support/runcase.h"

#include "include/settings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "tests/cgrun/format.h"
#ifdef QUILLAN_HAVE_UNICORN
#include "tests/cgrun/harness.h"
#include "parser/nwc.h"
#include "tests/unit/support/fixtures.h"
#endif

namespace runcase {

// A child compiles as a fresh process of the tool would: what earlier tests
// left in the process (error counts, built tables, target set-up) goes
// through the run reset first.
static void fresh_run()
{
    nwc_reset_run();
    testsupport::start_front_end();
}

#ifdef QUILLAN_HAVE_UNICORN
const bool have_harness = true;
#else
const bool have_harness = false;
#endif

const char *const setting_sets[6] = {"", "-o", "-o -fa", "-3", "-6 -o", "-5 -o -fa"};
const char *const sse_word = "--sse";
const char *const sse_setting_sets[4] = {"--sse", "--sse -o", "--sse -o -fa", "--sse -6 -o"};

std::string case_path(const char *name)
{
    return std::string(QUILLAN_SOURCE_DIR) + "/tests/cgrun/cases/" + name;
}

namespace {

[[maybe_unused]] std::vector<std::string> split_switches(const std::string &switches)
{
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
    return words;
}

// The words of a setting string for the compilation; "--sse", which no
// switch of the tool has, turns the SSE setting on in this process (a
// child's) instead.
[[maybe_unused]] std::vector<std::string> compile_words(const std::string &switches)
{
    std::vector<std::string> words;
    for (std::string &w : split_switches(switches)) {
        if (w == sse_word)
            settings.sse = 1;
        else
            words.push_back(w);
    }
    return words;
}

}  // namespace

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
        fresh_run();
        std::vector<std::string> words = compile_words(switches);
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

std::string in_child(const std::function<std::string()> &body, int capture)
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
        if (capture & 1)
            dup2(fds[1], 1);
        if (capture & 2)
            dup2(fds[1], 2);
        fresh_run();
        std::string out = body();
        fflush(stdout);
        if (write(fds[1], out.data(), out.size()) < 0)
            _exit(1);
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
    (void)body;
    (void)capture;
#endif
    return text;
}

// The disassembly of every function of `file`, made in a child process.
std::string disassembly(const std::string &file, const std::string &switches)
{
#ifdef QUILLAN_HAVE_UNICORN
    return in_child([&] {
        cgrun::Program p;
        std::string err = cgrun::compile(file, compile_words(switches), &p);
        return err.empty() ? cgrun::disassemble(p) : err + "\n";
    }, 1);
#else
    (void)file;
    (void)switches;
    return "";
#endif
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

std::vector<int64_t> boundary_values()
{
    return {0, 1, -1, 2, 127, -128, 255, 32767, -32768, 65535, INT32_MAX, INT32_MIN, 0x7FFFFFFFLL + 1,
            (int64_t)0x123456789ABCDEF0LL, INT64_MIN, INT64_MAX};
}

// Inputs of `arity` arguments: the boundary values in each position with
// 0 elsewhere, and a seeded random sweep.
std::vector<std::vector<int64_t>> inputs(int arity, unsigned seed)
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

std::string floating(float v)
{
    uint32_t bits;
    memcpy(&bits, &v, 4);
    if ((bits & 0x7F800000u) == 0x7F800000u && (bits & 0x7FFFFFu))
        bits |= 0x400000u;
    memcpy(&v, &bits, 4);
    return cgrun::format_floating(v);
}

std::string floating(double v)
{
    uint64_t bits;
    memcpy(&bits, &v, 8);
    if ((bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (bits & 0xFFFFFFFFFFFFFull))
        bits |= 0x8000000000000ull;
    memcpy(&v, &bits, 8);
    return cgrun::format_floating(v);
}

std::string floating(long double v) { return cgrun::format_floating(v); }

bool has_instruction(const std::vector<std::string> &code, const std::string &text)
{
    return std::find(code.begin(), code.end(), text) != code.end();
}

bool has_instruction_prefix(const std::vector<std::string> &code, const std::string &prefix)
{
    return std::any_of(code.begin(), code.end(), [&](const std::string &i) { return i.rfind(prefix, 0) == 0; });
}

void RunTest::SetUp()
{
    if (!have_harness)
        GTEST_SKIP() << "the execution harness is not built: unicorn or capstone is not installed";
}

void RunTest::check(const char *file, const std::vector<RunCase> &cases)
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

}  // namespace runcase
