// The programs of the execution harness built with the scheduler and
// without it: processor level 5 (the Pentium rules, with the split pass)
// and the P6 level, each with -fa, against the same levels tuned for a
// processor the scheduler leaves alone (tuning level 3). Only the
// scheduler reads the tuning level, so the two builds differ by it alone,
// and every call must give the same result.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

namespace {

struct Func {
    std::string name;
    int arity;
};

// The functions a case text defines, with their parameter counts.
std::vector<Func> functions_of(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string text = ss.str();
    std::vector<Func> out;
    static const std::regex def(R"((?:^|\n)[A-Za-z_][\w \t\*]*?\b([A-Za-z_]\w*)[ \t]*\(([^()]*)\)[ \t\n]*\{)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), def); it != std::sregex_iterator(); ++it) {
        std::string params = (*it)[2];
        params.erase(0, params.find_first_not_of(" \t\n"));
        int arity = 0;
        if (!params.empty() && params != "void") {
            arity = 1;
            for (char c : params)
                arity += c == ',';
            if (params.find("...") != std::string::npos)
                arity--;
        }
        out.push_back({(*it)[1], arity});
    }
    return out;
}

// Small arguments, so that the loops of the cases end quickly: each of a
// few values in each position with 0 elsewhere, and a seeded random sweep.
std::vector<runcase::Args> small_inputs(int arity)
{
    std::vector<runcase::Args> v;
    if (arity == 0)
        return {{}};
    for (int pos = 0; pos < arity; pos++)
        for (int64_t b : {1, -1, 2, 7, -100, 255}) {
            runcase::Args a(arity, 0);
            a[pos] = b;
            v.push_back(a);
        }
    std::mt19937 rng(38);
    for (int i = 0; i < 6; i++) {
        runcase::Args a;
        for (int k = 0; k < arity; k++)
            a.push_back((int64_t)(rng() % 2001) - 1000);
        v.push_back(a);
    }
    return v;
}

// A run that stopped in the emulator names the address where it stopped,
// which moves with the code.
bool same_result(const std::string &a, const std::string &b)
{
    const std::string stopped = "emulation stopped";
    return a == b || (a.rfind(stopped, 0) == 0 && b.rfind(stopped, 0) == 0);
}

TEST(SchedHarnessTest, ScheduledProgramsComputeTheSame)
{
    if (!runcase::have_harness)
        GTEST_SKIP() << "the execution harness is not built";
    const std::pair<const char *, const char *> pairs[] = {{"-5 -o -fa", "-53 -o -fa"}, {"-6 -o -fa", "-63 -o -fa"}};
    std::vector<std::string> files;
    for (const auto &e : std::filesystem::directory_iterator(runcase::case_path("")))
        if (e.path().extension() == ".c")
            files.push_back(e.path().string());
    ASSERT_FALSE(files.empty());
    for (const std::string &file : files) {
        std::vector<runcase::Call> calls;
        for (const Func &f : functions_of(file))
            for (const runcase::Args &a : small_inputs(f.arity))
                calls.push_back({f.name, a});
        ASSERT_FALSE(calls.empty()) << file;
        for (const auto &p : pairs) {
            std::vector<std::string> with = runcase::run_all(p.first, file, calls);
            std::vector<std::string> without = runcase::run_all(p.second, file, calls);
            // A compilation that fails ends both runs alike.
            if (with.size() != calls.size() || without.size() != calls.size()) {
                EXPECT_EQ(with, without) << file << ": " << p.first << " against " << p.second;
                continue;
            }
            for (size_t i = 0; i < calls.size(); i++) {
                std::string shown;
                for (int64_t x : calls[i].args)
                    shown += " " + std::to_string(x);
                EXPECT_TRUE(same_result(with[i], without[i]))
                    << calls[i].func << shown << " in " << file << ": " << p.first << " gives " << with[i] << ", "
                    << p.second << " gives " << without[i];
            }
        }
    }
}

}  // namespace
