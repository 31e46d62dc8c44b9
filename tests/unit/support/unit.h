// A translation unit read through the external-declaration loop: the
// settings of the 32-bit Windows target every parser test starts from, the
// global scope levels, and the helpers the parser tests share.
#pragma once
#include <cstring>
#include <string>

#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "parser/cpp.h"
#include "parser/nwc.h"
#include "parser/struct.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"
#include "tests/unit/support/input.h"

namespace testsupport {

// The struct tag `name` seen through the scope levels of `mask`, past a
// non-tag symbol that hides it; null where there is none.
inline Symbol *file_tag(const char *name, uint32_t mask)
{
    Symbol *s = scopestack_lookup(name, mask);
    if (s && s->sclass != sc_struct && s->hidden)
        s = s->hidden;
    return s && s->sclass == sc_struct ? s : nullptr;
}

// The member `name` of `tag`, found by walking its member list in order.
inline Symbol *member_of(Symbol *tag, const char *name)
{
    for (ListCell *c = tag->sinfo->members; c; c = c->next)
        if (!strcmp(((Symbol *)c->data)->name, name))
            return (Symbol *)c->data;
    return nullptr;
}

class TranslationUnitTest : public PreprocessorTest {
protected:
    void TearDown() override
    {
        // A test that stops inside a class body leaves no class open.
        struct_current_class = nullptr;
        sym_current_class = nullptr;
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

    // A C++ unit as a full run starts it: the target's packing, the keyword
    // sets and array new of C++, and a fresh macro table.
    void start_cpp_run()
    {
        start_unit(language(true));
        settings.pack = settings.struct_align = 7;
        settings.flags4 |= CFG4_bool_kw | CFG4_wchar_kw | CFG4_array_new;
        fresh_keywords(true);
    }

    // Puts `text` in the source file "t.h" and starts reading it.
    void open_main(const std::string &text)
    {
        write("t.h", text + "\n");
        push_main("t.h");
    }

    // Reads external declarations to the end of the input; returns what the
    // diagnostics printed.
    static std::string read_declarations()
    {
        return output_of([] {
            token_next();
            nwc_extdecl_loop(0);
        });
    }

    // Reads `text` from "t.h" as a C++ unit of a full run; returns the
    // diagnostics.
    std::string parse_cpp_unit(const std::string &text)
    {
        start_cpp_run();
        open_main(text);
        return read_declarations();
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
