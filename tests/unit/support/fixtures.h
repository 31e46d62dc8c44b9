// Set-up shared by the unit tests: the front-end heap and pools, standard
// output in death-test children and under capture, temporary directories
// and files, the C++ switch, hand-made symbols, and diagnostics that carry
// no source position.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/ph.h"
#include "foundation/tk.h"
#include "include/settings.h"
#include "include/srcpos.h"
#include "include/symbol.h"
#include "include/token.h"
#include "input/blklst.h"
#include "input/token.h"
#include "include/tycodes.h"
#include "parser/rtlsym.h"
#include "repr/backconfig.h"
#include "repr/symbol.h"

namespace testsupport {

// Death-test children print their diagnostics where the matcher looks.
inline void stdout_to_stderr()
{
    fflush(stdout);
    dup2(2, 1);
}

// Runs `fn` with standard output captured and returns what it printed.
template <typename Fn>
std::string output_of(Fn fn)
{
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

// Death tests run thread-safe; the front-end heap is started once in the
// process, the memory pools (and, when asked, the list cells) for every test.
inline void start_front_end(bool lists = true)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!phheap_base)
        phheap_startup(0, nullptr);
    mem_startup();
    if (lists)
        list_startup();
}

// A test that starts the front end with an empty table of the current
// function's symbols and puts the settings and that table back afterwards,
// with the basic-type tables as they stand at start-up (16-bit sizes until
// a test or a run rewrites them for the 32-bit target) and the run-time
// symbols not yet built.
class FrontEndTest : public ::testing::Test {
protected:
    CompileSettings saved_settings{};
    SymbolTable saved_func_table{};
    SymbolTable *saved_cur_table = nullptr;

    void SetUp() override
    {
        start_front_end();
        saved_settings = settings;
        saved_func_table = sym_func_table;
        saved_cur_table = sym_cur_table;
        sym_func_table = SymbolTable{0, 0, nullptr};
    }

    void TearDown() override
    {
        settings = saved_settings;
        sym_func_table = saved_func_table;
        sym_cur_table = saved_cur_table;
        tytab_reset();
        backconfig_reset();
        // The run-time symbols are built for the settings of one test.
        rtlsym_reset();
    }
};

inline void set_cplusplus(bool on)
{
    if (on)
        settings.flags3 |= CFG3_cplusplus;
    else
        settings.flags3 &= ~CFG3_cplusplus;
}

// Writes `bytes` to `path`, making the directories on the way.
inline void write_file(const std::string &path, const std::string &bytes)
{
    std::filesystem::path p(path);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh directory below the system's temporary one, named from `prefix`
// ("quillan-pp" gives /tmp/quillan-pp-XXXXXX); empty when none could be made.
inline std::string make_temp_dir(const char *prefix)
{
    std::string templ = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    return mkdtemp(templ.data()) ? templ : std::string();
}

inline void remove_dir(const std::string &dir)
{
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// Symbols made by hand with their names inline, freed with the fixture.
class OwnedSymbols {
public:
    Symbol *make(const char *name, int sclass)
    {
        size_t n = strlen(name);
        Symbol *s = (Symbol *)calloc(1, sizeof(Symbol) + n + 1);
        memcpy(s->name, name, n + 1);
        s->sclass = (int8_t)sclass;
        owned.emplace_back(s, &free);
        return s;
    }

private:
    std::vector<std::unique_ptr<Symbol, decltype(&free)>> owned;
};

// Diagnostics without a source position are never suppressed: no file
// block, no last file position and no replay while a test runs.
class NoSourcePosition {
public:
    void enter()
    {
        file_block = blklst_file_block;
        last_pos = blklst_last_file_pos;
        replay = token_replay_list;
        blklst_file_block = nullptr;
        blklst_last_file_pos = {0, nullptr};
        token_replay_list = nullptr;
    }

    void leave() const
    {
        blklst_file_block = file_block;
        blklst_last_file_pos = last_pos;
        token_replay_list = replay;
    }

private:
    InputBlock *file_block = nullptr;
    SourcePos last_pos{};
    Token *replay = nullptr;
};

}  // namespace testsupport
