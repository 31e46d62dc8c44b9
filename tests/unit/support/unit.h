// A translation unit read through the external-declaration loop: the
// settings of the 32-bit Windows target every parser test starts from, the
// global scope levels, and the helpers the parser tests share.
#pragma once
#include <string>

#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "parser/cpp.h"
#include "parser/nwc.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"
#include "tests/unit/support/input.h"

namespace testsupport {

class TranslationUnitTest : public PreprocessorTest {
protected:
    void TearDown() override
    {
        while (scope_stack)
            scopestack_pop();
        settings.cur_linkage = 0;
        nwc_level = 0;
        PreprocessorTest::TearDown();
    }

    // The language flags of C, or of C++ with required prototypes.
    static uint32_t language(bool cpp) { return cpp ? CFG3_cplusplus | CFG3_require_prototypes : 0; }

    // The language of `flags3`, the target's settings with no error limit,
    // and fresh global levels.
    void start_unit(uint32_t flags3, char ansi = 0)
    {
        bool cpp = flags3 & CFG3_cplusplus;
        mode(flags3, ansi);
        settings.flags2 |= CFG2_win32;
        settings.ptr_type = ty_ptr;
        settings.max_errors = 1 << 30;
        settings.default_linkage = settings.cur_linkage = cpp ? 1 : 0;
        settings.far_threshold = 0xFFFF;
        cpp_default_sclass = sc_global;
        while (scope_stack)
            scopestack_pop();
        sym_use_local_table();
        sym_push_global_levels();
    }

    static Symbol *global(const char *name)
    {
        return scopestack_lookup(name, SCOPE_global);
    }

    // How often the diagnostics in `out` hold `needle`.
    static int count_of(const std::string &out, const std::string &needle)
    {
        int n = 0;
        for (size_t p = out.find(needle); p != std::string::npos; p = out.find(needle, p + 1))
            n++;
        return n;
    }
};

// The file-scope levels alone, for tests that call one parser routine
// directly: the scope stack of the process is put aside for the test.
class FileLevelsTest : public PreprocessorTest {
protected:
    ScopeLevel *saved_stack = nullptr;
    std::string printed;   // what the last parse printed

    void SetUp() override
    {
        PreprocessorTest::SetUp();
        saved_stack = scope_stack;
        scope_stack = nullptr;
        nwc_level = 0;
    }

    void TearDown() override
    {
        while (scope_stack)
            scopestack_pop();
        scope_stack = saved_stack;
        nwc_level = 0;
        PreprocessorTest::TearDown();
    }

    // One language mode with fresh file-scope levels, no error limit and
    // the target's default pointer.
    void file_levels(bool cpp, char ansi = 0)
    {
        while (scope_stack)
            scopestack_pop();
        mode(cpp ? (uint32_t)CFG3_cplusplus : 0u, ansi);
        settings.max_errors = 1 << 30;
        settings.ptr_type = ty_ptr;
        typenode_module_init();
        sym_push_global_levels();
    }
};

}  // namespace testsupport
