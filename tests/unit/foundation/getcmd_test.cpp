// The command line: switches, errors, file arguments, response expansion,
// include directories and the predefined macros.
//
// cmd_parse reserves the front-end heap and creates the macro table, so it
// runs once per process: every case that calls it runs in a death-test
// child, which checks what it must and ends with status 0, or prints the
// mismatches and ends with status 2.
#include "tests/unit/support/fixtures.h"

#include <cstdint>
#include <regex>

#include "foundation/err.h"
#include "foundation/getcmd.h"
#include "foundation/go.h"
#include "include/macrodef.h"
#include "include/tycodes.h"
#include "input/pragma.h"
#include "parser/template_internal.h"

namespace {

using testsupport::stdout_to_stderr;

// The mismatches one case found.
struct Checker {
    // Collects one line per mismatch and does not stop at the first, so a failing child reports
    // everything it found. An empty string means that the case passed.
    std::string errors;

    void fail(const std::string &what) { errors += what + "\n"; }

    // The wide type lets ints, enum values and unsigned words be passed alike and compared by
    // value.
    void eq(const char *what, long long actual, long long expected)
    {
        if (actual != expected)
            fail(std::string(what) + ": got " + std::to_string(actual) + ", want " +
                 std::to_string(expected));
    }
    void hex(const char *what, uint32_t actual, uint32_t expected)
    {
        // Compares the whole word, so an unexpected extra bit fails too; use bits where other bits
        // are free to vary.
        if (actual != expected) {
            char buf[128];
            snprintf(buf, sizeof buf, "%s: got %#x, want %#x", what, actual, expected);
            fail(buf);
        }
    }
    // Bits `on` set and bits `off` clear in a word.
    void bits(const char *what, uint32_t word, uint32_t on, uint32_t off)
    {
        // The masks are tested apart. With word 0x5, on 0x1 and off 0x4, the first test passes and
        // the second fails because 0x4 is set. Bits in neither mask are ignored, and a mask of 0
        // makes its test pass.
        if ((word & on) != on || (word & off) != 0) {
            char buf[160];
            snprintf(buf, sizeof buf, "%s = %#x: want %#x set and %#x clear", what, word, on, off);
            fail(buf);
        }
    }
    void text(const char *what, const char *actual, const char *expected)
    {
        // Two nulls are equal and a null differs from any string, the empty one included. This
        // lets a case ask for a name that was not set at all by passing nullptr.
        bool same = actual && expected ? strcmp(actual, expected) == 0 : actual == expected;
        if (!same)
            fail(std::string(what) + ": got " + (actual ? actual : "(null)") + ", want " +
                 (expected ? expected : "(null)"));
    }
    void list(const char *what, ListCell *l, std::vector<std::string> expected)
    {
        // The cells hold C strings. Copying them into a vector makes the comparison cover number,
        // order and text at once, and a null list becomes an empty vector.
        std::vector<std::string> got;
        for (; l; l = l->next)
            got.push_back(static_cast<const char *>(l->data));
        if (got != expected) {
            // The brackets show blanks at the ends of an entry, which matter in the INCLUDE cases.
            std::string g;
            for (auto &s : got)
                g += "[" + s + "]";
            fail(std::string(what) + ": got " + g);
        }
    }

    static MacroDef *macro(const char *name)
    {
        // The slot is looked up by hash and name together, so the hash must come from the same
        // name. The entry may be null, which the callers below test before they read its flags.
        return *pragma_macro_slot(name_hash(name), name);
    }
    // A defined macro with this text; protected or not as asked.
    void defined(const char *name, const char *text, bool is_protected = false)
    {
        // Having an entry is not enough: one without MAC_defined counts as undefined. The early
        // return keeps the text comparison away from a null entry.
        MacroDef *m = macro(name);
        if (!m || !(m->mflags & MAC_defined)) {
            fail(std::string(name) + " is not defined");
            return;
        }
        // The parameter hides the method of the same name, hence the explicit this.
        this->text(name, reinterpret_cast<const char *>(m->text), text);
        // Protection is checked on request alone; a case that does not ask accepts a protected
        // macro as well.
        if (is_protected && !(m->mflags & MAC_protected))
            fail(std::string(name) + " is not protected");
    }
    void is_protected(const char *name)
    {
        // Looks at the flag alone, for macros whose text changes from run to run.
        MacroDef *m = macro(name);
        if (!m || !(m->mflags & MAC_protected))
            fail(std::string(name) + " is not protected");
    }
    void absent(const char *name)
    {
        // A name without an entry and an entry without MAC_defined both pass. To tell them apart a
        // test has to read the entry itself, as is done for the defined operator.
        MacroDef *m = macro(name);
        if (m && (m->mflags & MAC_defined))
            fail(std::string(name) + " is defined");
    }
    // Protected and without text: computed at each use.
    void dynamic(const char *name)
    {
        MacroDef *m = macro(name);
        // A null text is what tells these from macros with an empty text: a macro given as -Dx=
        // has text of length zero and would fail here.
        if (!m || !(m->mflags & MAC_defined) || !(m->mflags & MAC_protected) || m->text)
            fail(std::string(name) + " is not a dynamic macro");
    }
    void matches(const char *name, const char *pattern)
    {
        MacroDef *m = macro(name);
        // A missing macro and a missing text both become an empty string, which fails any pattern
        // that asks for at least one character.
        const char *t = m && m->text ? reinterpret_cast<const char *>(m->text) : "";
        // regex_match must cover the whole text, so the patterns need no anchors.
        if (!std::regex_match(t, std::regex(pattern)))
            fail(std::string(name) + " = " + t + " does not match " + pattern);
    }
};

// A plain function pointer, so the lambdas passed as checks cannot capture. Values worked out at
// run time reach them through static locals of the test.
typedef void (*CheckFn)(Checker &);

// Labels a failure with the command line that caused it, as the shared loops give no other hint.
std::string joined(const std::vector<const char *> &args)
{
    std::string s;
    for (const char *a : args)
        s += std::string(" ") + a;
    return s;
}

// Runs cmd_parse on the arguments (after the program name) with INCLUDE
// set to `include` or unset.
void run_cmd(const std::vector<const char *> &args, const char *include = nullptr)
{
    // Done before parsing, because a death test matches stderr while the messages and the banner
    // go to stdout.
    stdout_to_stderr();
    // INCLUDE is set or removed in either case, so the environment in which the tests are started
    // cannot add directories to the lists.
    if (include)
        setenv("INCLUDE", include, 1);
    else
        unsetenv("INCLUDE");
    // Built like the argument vector of main: program name first, null pointer last. The null is
    // not counted, hence size minus one in the call below.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("quillan"));
    // The casts drop const from string literals, so cmd_parse must not write into the arguments.
    for (const char *a : args)
        argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);
    cmd_parse(argv.data(), (int)argv.size() - 1);
}

void expect_parse(const std::vector<const char *> &args, CheckFn check, const char *include = nullptr)
{
    // The child parses, runs the check and leaves through _exit, which skips exit handlers and
    // static destructors. Status 2 marks a mismatch and stays distinct from status 1, with which a
    // command line error ends. The mismatches go to stderr, which the death test shows when the
    // status is wrong.
    EXPECT_EXIT(
        {
            run_cmd(args, include);
            Checker c;
            check(c);
            if (!c.errors.empty())
                fputs(c.errors.c_str(), stderr);
            _exit(c.errors.empty() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "")
        << joined(args);
}

// The text as a regular expression that matches it literally.
std::string literal(const std::string &s)
{
    // Puts a backslash before characters that have a meaning in a pattern, so "-Dx+1" becomes
    // "-Dx\+1". Without it the messages with brackets, dots or plus signs would match something
    // else or nothing.
    std::string r;
    for (char ch : s) {
        if (strchr("\\^$.|?*+()[]{}", ch))
            r += '\\';
        r += ch;
    }
    return r;
}

void expect_cmd_error(const std::vector<const char *> &args, const std::string &message)
{
    // The pattern is not anchored, so it finds the message anywhere in the output; the status of 1
    // has to match too.
    EXPECT_EXIT(run_cmd(args), ::testing::ExitedWithCode(1),
                literal("Command line error: " + message))
        << joined(args);
}

class GetcmdTest : public ::testing::Test {
protected:
    // This style starts the test program anew for each death test and runs the current test up to
    // the statement in question. Each cmd_parse call thus gets a fresh process, and anything a
    // test computes before the statement must come out the same in parent and child.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// One command line, without the program name, and the check to run once it has been parsed.
struct SwitchCase {
    std::vector<const char *> args;
    CheckFn check;
};

TEST_F(GetcmdTest, DefaultWin32RunOfACHeader)
{
    expect_parse({"t.h"}, [](Checker &c) {
        // No -m switch was given, so this letter is the default model, and the values that follow
        // are what it implies.
        c.eq("model_letter", settings.model_letter, 'N');
        c.hex("target_env", settings.target_env, 0x100);
        c.eq("model", settings.model, 0);
        c.eq("target_cpu", settings.target_cpu, 7);
        c.eq("tune_cpu", settings.tune_cpu, 7);
        // Alignments are kept as the size minus one: 7 stands for 8 bytes, the number that
        // __DEFALIGN reports for the same run.
        c.eq("struct_align", settings.struct_align, 7);
        c.eq("pack", settings.pack, 7);
        c.eq("ptr_type", settings.ptr_type, ty_ptr);
        c.eq("inline8087", settings.inline8087, 1);
        c.hex("winflags", settings.winflags, 0x10);
        // The second mask proves that the default run leaves these off; the tests of single
        // switches build on it.
        c.bits("flags1", settings.flags1, 0, CFG1_stack_check | CFG1_opt_R | CFG1_far_vtables);
        c.bits("flags2", settings.flags2, CFG2_comdat | CFG2_win32, CFG2_opt_NL | CFG2_expand);
        c.bits("flags3", settings.flags3,
               CFG3_opt_NF | 0x10 | CFG3_autoprototype | CFG3_digraphs,
               CFG3_cplusplus | CFG3_eh | CFG3_rtti | CFG3_require_prototypes);
        c.bits("flags4", settings.flags4, CFG4_opt_Ad | CFG4_opt_As | CFG4_opt_Ai | 0x8000000,
               CFG4_bool_kw | CFG4_wchar_kw | CFG4_array_new | CFG4_opt_Ak | CFG4_opt_Av |
                   CFG4_alt_tokens | 0x3);
        c.eq("default_linkage", settings.default_linkage, 0);
        c.eq("cur_linkage", settings.cur_linkage, 0);
        c.eq("verbosity", settings.verbosity, 1);
        c.eq("max_errors", settings.max_errors, 5);
        c.hex("far_threshold", settings.far_threshold, 0xFFFF);
        c.text("source_name", settings.source_name, "t.h");
        c.text("output_name", settings.output_name, "");
        // Null, unlike the output name: no directory argument was seen.
        c.text("output_dir", settings.output_dir, nullptr);
        c.eq("int size", ty_size_table[ty_int], 4);
        // Without an optimizer switch the word stays 0; the first such switch starts from a
        // different value.
        c.eq("go_flags", go_flags, 0);
        // Empty because run_cmd removed INCLUDE and there was no -I.
        c.list("include dirs", cmd_include_dirs, {});
        c.list("pre-includes", cmd_preinclude_files, {});
    });
}

TEST_F(GetcmdTest, LanguageModeAndItsSettings)
{
    const SwitchCase cases[] = {
        {{"t.cpp"}, [](Checker &c) {
             // The extension alone selects C++ here, and the mode brings its own set of flags; the
             // default C run is the counterpart.
             c.bits("flags3", settings.flags3,
                    CFG3_cplusplus | CFG3_require_prototypes | CFG3_digraphs, CFG3_relaxed_types);
             c.bits("flags4", settings.flags4,
                    CFG4_bool_kw | CFG4_wchar_kw | CFG4_alt_tokens | CFG4_array_new, 0);
             // C++ linkage is 1, where the C run has 0.
             c.eq("cur_linkage", settings.cur_linkage, 1);
         }},
        {{"T.CXX"}, [](Checker &c) { c.bits("flags3", settings.flags3, CFG3_cplusplus, 0); }},
        {{"-cpp", "t.h"}, [](Checker &c) { c.bits("flags3", settings.flags3, CFG3_cplusplus, 0); }},
        {{"-c", "-c-", "t.h"}, [](Checker &c) { c.bits("flags3", settings.flags3, 0, CFG3_cplusplus); }},
        // -r- clears, but C++ mode sets it again.
        {{"-r-", "t.h"}, [](Checker &c) {
             c.bits("flags3", settings.flags3, 0, CFG3_require_prototypes);
         }},
        {{"-r-", "t.cpp"}, [](Checker &c) {
             c.bits("flags3", settings.flags3, CFG3_require_prototypes, 0);
         }},
        // A strict level in C++ turns on exceptions and RTTI (and the
        // pre-include of typeinfo.h); in C it allows no digraphs.
        {{"-A", "t.cpp"}, [](Checker &c) {
             // The bare switch stores the same letter as -A99.
             c.eq("ansi", settings.ansi, 'c');
             c.bits("flags3", settings.flags3, CFG3_eh | CFG3_rtti, 0);
             c.list("pre-includes", cmd_preinclude_files, {"typeinfo.h"});
         }},
        {{"-A", "t.h"}, [](Checker &c) { c.bits("flags3", settings.flags3, 0, CFG3_digraphs); }},
        {{"-A89", "t.h"}, [](Checker &c) { c.eq("ansi", settings.ansi, 'Y'); }},
        {{"-A95", "t.h"}, [](Checker &c) { c.eq("ansi", settings.ansi, '_'); }},
        {{"-A99", "t.h"}, [](Checker &c) { c.eq("ansi", settings.ansi, 'c'); }},
        // C mode clears exceptions, RTTI and the C++ keyword bits.
        {{"-Aerbw", "t.h"}, [](Checker &c) {
             // The switches were accepted and then undone by the C mode, so the order is parsing
             // first and mode settings after. The level stays 0 because the letter form selects
             // features and no standard.
             c.bits("flags3", settings.flags3, 0, CFG3_eh | CFG3_rtti);
             c.bits("flags4", settings.flags4, 0, CFG4_bool_kw | CFG4_wchar_kw);
             c.eq("ansi", settings.ansi, 0);
         }},
        {{"-Aer", "t.cpp"}, [](Checker &c) {
             c.bits("flags3", settings.flags3, CFG3_eh | CFG3_rtti, 0);
         }},
        // '-' clears all ten feature bits; -Ad's bit is inverted afterwards.
        {{"-A-", "t.cpp"}, [](Checker &c) {
             c.bits("flags4", settings.flags4, CFG4_opt_Ad,
                    CFG4_array_new | CFG4_opt_As | CFG4_opt_Ak | CFG4_opt_Av | CFG4_opt_Ai);
         }},
        {{"-Ad", "t.cpp"}, [](Checker &c) { c.bits("flags4", settings.flags4, 0, CFG4_opt_Ad); }},
        {{"-NV", "t.cpp"}, [](Checker &c) { c.bits("flags1", settings.flags1, CFG1_far_vtables, 0); }},
        {{"-NV", "t.h"}, [](Checker &c) { c.bits("flags1", settings.flags1, 0, CFG1_far_vtables); }},
        {{"-Jm", "t.h"}, [](Checker &c) {
             // The two flags move in opposite directions: relaxed types come on and
             // autoprototyping goes off. In C++ the relaxed flag stays clear.
             c.bits("flags3", settings.flags3, CFG3_relaxed_types, CFG3_autoprototype);
         }},
        {{"-Jm", "t.cpp"}, [](Checker &c) { c.bits("flags3", settings.flags3, 0, CFG3_relaxed_types); }},
        {{"-p", "t.h"}, [](Checker &c) { c.bits("flags3", settings.flags3, 0, CFG3_autoprototype); }},
        {{"-p-", "t.h"}, [](Checker &c) { c.bits("flags3", settings.flags3, CFG3_autoprototype, 0); }},
        // stdcall by default in C on Win32 turns autoprototyping back on,
        // unless -Ps.
        {{"-p", "-Pz", "t.h"}, [](Checker &c) {
             c.bits("flags3", settings.flags3, CFG3_autoprototype, 0);
             // 5 is the code for stdcall; plain -P gives 2.
             c.eq("default_linkage", settings.default_linkage, 5);
         }},
        {{"-p", "-Pz", "-Ps", "t.h"}, [](Checker &c) {
             // -p had cleared the flag, and with -Ps nothing sets it again.
             c.bits("flags3", settings.flags3, 0, CFG3_autoprototype);
         }},
        {{"-P", "t.h"}, [](Checker &c) {
             c.eq("default_linkage", settings.default_linkage, 2);
             // The two defaults exclude each other. The next two cases give both switches in
             // either order to show that the later one wins and clears the other's bit.
             c.bits("flags4", settings.flags4, CFG4_pascal_default, CFG4_stdcall_default);
         }},
        {{"-Pz", "-P", "t.h"}, [](Checker &c) {
             c.bits("flags4", settings.flags4, CFG4_pascal_default, CFG4_stdcall_default);
         }},
        {{"-P", "-Pz", "t.h"}, [](Checker &c) {
             c.bits("flags4", settings.flags4, CFG4_stdcall_default, CFG4_pascal_default);
         }},
        // In C++ the default function types change instead of the linkage.
        {{"-P", "t.cpp"}, [](Checker &c) {
             // The linkage keeps its C++ value, so the effect has to be looked for in the table of
             // function types.
             c.eq("default_linkage", settings.default_linkage, 1);
             // The table is indexed by memory model. Models 0 and 2 take the near type and the
             // others the far one, so the whole table has to follow the switch.
             for (int m = 0; m < (int)TY_MODELS; m++)
                 c.eq("default func", ty_default_func_table[m],
                      m == 0 || m == 2 ? ty_pascal_func : ty_far_pascal_func);
         }},
        {{"-Pz", "t.cpp"}, [](Checker &c) {
             for (int m = 0; m < (int)TY_MODELS; m++)
                 c.eq("default func", ty_default_func_table[m],
                      m == 0 || m == 2 ? ty_std_func : ty_far_std_func);
         }},
        {{"-P", "t.h"}, [](Checker &c) {
             // In C the same switch leaves the table at the C function types, as it acts through
             // default_linkage.
             for (int m = 0; m < (int)TY_MODELS; m++)
                 c.eq("default func", ty_default_func_table[m],
                      m == 0 || m == 2 ? ty_cfunc : ty_far_cfunc);
         }},
    };
    // Every case parses in its own child, so no setting carries over from one to the next.
    for (const SwitchCase &sc : cases)
        expect_parse(sc.args, sc.check);
}

TEST_F(GetcmdTest, MemoryModelsAndProcessors)
{
    const SwitchCase cases[] = {
        {{"-ml", "t.h"}, [](Checker &c) {
             // Model 3 is a 16-bit one, and the rest follows from it: ints of 2 bytes, far data
             // pointers, processor 0 and alignment 2, stored as 1.
             c.eq("model", settings.model, 3);
             c.hex("target_env", settings.target_env, 0x200);
             c.eq("target_cpu", settings.target_cpu, 0);
             c.eq("struct_align", settings.struct_align, 1);
             c.eq("ptr_type", settings.ptr_type, ty_far_ptr);
             c.hex("winflags", settings.winflags, 0x810);
             c.eq("inline8087", settings.inline8087, 0);
             c.eq("int size", ty_size_table[ty_int], 2);
             // Near pointers are 2 bytes even though the default pointer of this model is far.
             c.eq("near pointer size", ty_size_table[ty_near_ptr], 2);
             c.bits("flags2", settings.flags2, 0, CFG2_win32);
         }},
        {{"-m", "t.h"}, [](Checker &c) {
             // -m without a letter selects S and not the N of a run without -m.
             c.eq("model_letter", settings.model_letter, 'S');
             c.eq("model", settings.model, 0);
             c.eq("ptr_type", settings.ptr_type, ty_ptr);
         }},
        {{"-mmo", "t.h"}, [](Checker &c) {
             // The first letter after -m picks the model and the next one the target; the target
             // in turn raises the processor to 2.
             c.eq("model", settings.model, 1);
             c.hex("target_env", settings.target_env, 0x80);
             c.eq("target_cpu", settings.target_cpu, 2);
         }},
        {{"-mcd", "t.h"}, [](Checker &c) {
             // Here the second letter changes the target but leaves model 2 in place.
             c.eq("model", settings.model, 2);
             c.hex("target_env", settings.target_env, 0x200);
         }},
        {{"-mv", "t.h"}, [](Checker &c) {
             c.eq("model", settings.model, 4);
             c.hex("winflags", settings.winflags, 0x1814);
         }},
        {{"-mr", "t.h"}, [](Checker &c) {
             c.eq("model", settings.model, 3);
             c.hex("target_env", settings.target_env, 4);
             c.eq("target_cpu", settings.target_cpu, 2);
         }},
        {{"-mZ", "t.h"}, [](Checker &c) { c.hex("target_env", settings.target_env, 2); }},
        {{"-mt", "t.h"}, [](Checker &c) {
             c.hex("target_env", settings.target_env, 0x10);
             c.eq("model", settings.model, 0);
         }},
        {{"-mf", "t.h"}, [](Checker &c) {
             // A flat target that is not Win32: ints have 4 bytes as in the default run, but the
             // alignment drops to 4, stored as 3, and stdcall becomes the default linkage. An
             // explicit -P overrides that linkage in the next case.
             c.hex("target_env", settings.target_env, 0x40);
             c.eq("struct_align", settings.struct_align, 3);
             c.eq("default_linkage", settings.default_linkage, 5);
             c.bits("flags3", settings.flags3, CFG3_opt_NF, 0x10);
             c.eq("int size", ty_size_table[ty_int], 4);
         }},
        {{"-mf", "-P", "t.h"}, [](Checker &c) { c.eq("default_linkage", settings.default_linkage, 2); }},
        {{"-mx", "t.h"}, [](Checker &c) {
             c.hex("target_env", settings.target_env, 1);
             c.eq("struct_align", settings.struct_align, 3);
             c.eq("inline8087", settings.inline8087, 0);
         }},
        {{"-mp", "t.h"}, [](Checker &c) { c.hex("target_env", settings.target_env, 8); }},
        {{"-mnu", "t.h"}, [](Checker &c) { c.hex("winflags", settings.winflags, 0x18); }},
        // -a wins over the model's default, even for -mn.
        {{"-a4", "t.h"}, [](Checker &c) {
             // 4 is stored as 3, and pack starts out with the same value. -a16 gives 15 in the
             // same way, even when a model switch follows it.
             c.eq("struct_align", settings.struct_align, 3);
             c.eq("pack", settings.pack, 3);
         }},
        {{"-a", "t.h"}, [](Checker &c) { c.eq("struct_align", settings.struct_align, 0); }},
        {{"-a16", "-ml", "t.h"}, [](Checker &c) { c.eq("struct_align", settings.struct_align, 15); }},
        {{"-56", "t.h"}, [](Checker &c) {
             // With two digits the target and the tuning part company: code may use processor 5
             // while tuning stays at 7. The single digit of the next case sets both to 3.
             c.eq("target_cpu", settings.target_cpu, 5);
             c.eq("tune_cpu", settings.tune_cpu, 7);
         }},
        {{"-3", "t.h"}, [](Checker &c) {
             c.eq("target_cpu", settings.target_cpu, 3);
             c.eq("tune_cpu", settings.tune_cpu, 3);
         }},
        {{"-2", "-ml", "t.h"}, [](Checker &c) { c.eq("target_cpu", settings.target_cpu, 2); }},
        // Stack checks go with 4-byte pointers, -R with the flat targets.
        {{"-s", "-R", "t.h"}, [](Checker &c) {
             c.bits("flags1", settings.flags1, 0, CFG1_stack_check | CFG1_opt_R);
         }},
        {{"-s", "-R", "-ml", "t.h"}, [](Checker &c) {
             c.bits("flags1", settings.flags1, CFG1_stack_check | CFG1_opt_R, 0);
         }},
        // C++ exceptions force -S off the Win32 target.
        {{"-EH", "-mx", "t.cpp"}, [](Checker &c) { c.bits("flags1", settings.flags1, CFG1_opt_S, 0); }},
        {{"-EH", "t.cpp"}, [](Checker &c) { c.bits("flags1", settings.flags1, 0, CFG1_opt_S); }},
        // Fast floating point needs the inline coprocessor code.
        {{"-ml", "-ff", "t.h"}, [](Checker &c) {
             // The -ml model starts with this at 0, so the 1 comes from -ff.
             c.eq("inline8087", settings.inline8087, 1);
             c.bits("flags4", settings.flags4, CFG4_fast_float, 0);
         }},
        {{"-ml", "-ff", "-f-", "t.h"}, [](Checker &c) {
             // The later -f- takes back both effects of -ff. The following case reverses the order
             // and gets both, so the last switch decides.
             c.eq("inline8087", settings.inline8087, 0);
             c.bits("flags4", settings.flags4, 0, CFG4_fast_float);
         }},
        {{"-f-", "-ff", "t.h"}, [](Checker &c) {
             c.eq("inline8087", settings.inline8087, 1);
             c.bits("flags4", settings.flags4, CFG4_fast_float, 0);
         }},
        {{"-ml", "-fd", "-fa", "-fw", "t.h"}, [](Checker &c) {
             // The three options add up, and they too turn on the inline coprocessor code that -ml
             // leaves off.
             c.eq("inline8087", settings.inline8087, 1);
             c.bits("flags4", settings.flags4, 0x10 | 0x1, 0);
             c.bits("flags3", settings.flags3, CFG3_opt_fw, 0);
         }},
    };
    // One child per case, as in the other switch tables.
    for (const SwitchCase &sc : cases)
        expect_parse(sc.args, sc.check);
}

TEST_F(GetcmdTest, OtherSwitches)
{
    const SwitchCase cases[] = {
        {{"-Bg", "t.h"}, [](Checker &c) { c.eq("language", settings.language, 1); }},
        {{"-Bf", "t.h"}, [](Checker &c) { c.eq("language", settings.language, 2); }},
        {{"-Bj", "-Bx", "t.h"}, [](Checker &c) { c.eq("language", settings.language, 3); }},
        {{"-Bj", "-B", "t.h"}, [](Checker &c) { c.eq("language", settings.language, 0); }},
        {{"-C", "t.h"}, [](Checker &c) { c.bits("flags1", settings.flags1, CFG1_no_inline, 0); }},
        {{"-C", "-C-", "t.h"}, [](Checker &c) { c.bits("flags1", settings.flags1, 0, CFG1_no_inline); }},
        {{"-dfoo.dep", "-lfoo.lst", "t.h"}, [](Checker &c) {
             // The name is attached to the switch letter; the text after it is taken unchanged.
             c.text("dep_name", settings.dep_name, "foo.dep");
             c.text("list_name", settings.list_name, "foo.lst");
         }},
        {{"-dx", "-d-", "-l-", "t.h"}, [](Checker &c) {
             // A lone '-' after the letter withdraws the name, leaving null and not an empty
             // string.
             c.text("dep_name", settings.dep_name, nullptr);
             c.text("list_name", settings.list_name, nullptr);
         }},
        {{"-e", "t.h"}, [](Checker &c) {
             // One switch sets two things, a flag and a separate field, and both have to be in
             // step.
             c.bits("flags2", settings.flags2, CFG2_expand, 0);
             c.eq("expand_listing", settings.expand_listing, 1);
         }},
        {{"-EC", "-EL", "t.cpp"}, [](Checker &c) { c.bits("flags3", settings.flags3, 0x4000 | 0x2000, 0); }},
        {{"-ER", "t.cpp"}, [](Checker &c) { c.bits("flags3", settings.flags3, CFG3_rtti, 0); }},
        {{"-ER", "-ER-", "t.cpp"}, [](Checker &c) { c.bits("flags3", settings.flags3, 0, CFG3_rtti); }},
        {{"-gx", "t.h"}, [](Checker &) {}},
        {{"-GT100", "t.h"}, [](Checker &c) { c.eq("far_threshold", settings.far_threshold, 100); }},
        {{"-GT7", "-GT", "t.h"}, [](Checker &c) { c.hex("far_threshold", settings.far_threshold, 0xFFFF); }},
        {{"-hi", "-hc", "t.h"}, [](Checker &c) { c.eq("dwriter", settings.dwriter, 9); }},
        {{"-hs", "-ht", "t.h"}, [](Checker &c) { c.eq("dwriter", settings.dwriter, 6); }},
        {{"-Hx", "-H", "t.h"}, [](Checker &) {}},
        {{"-j", "t.h"}, [](Checker &c) { c.eq("dbcs", settings.dbcs, 1); }},
        {{"-j0", "t.h"}, [](Checker &c) { c.eq("dbcs", settings.dbcs, 1); }},
        {{"-j2", "t.h"}, [](Checker &c) { c.eq("dbcs", settings.dbcs, 3); }},
        {{"-J", "t.h"}, [](Checker &c) { c.bits("flags1", settings.flags1, CFG1_char_unsigned, 0); }},
        {{"-Jb", "t.h"}, [](Checker &c) { c.bits("flags4", settings.flags4, CFG4_opt_Jb, 0); }},
        {{"-Jb", "-Jb-", "t.h"}, [](Checker &c) { c.bits("flags4", settings.flags4, 0, CFG4_opt_Jb); }},
        {{"-NC", "t.h"}, [](Checker &c) { c.bits("flags2", settings.flags2, 0, CFG2_comdat); }},
        {{"-ND", "-NF", "-Nt", "t.h"}, [](Checker &c) {
             // Switches that differ in letter case are different switches: -NF and -Nt set
             // separate flags in separate words.
             c.bits("flags4", settings.flags4, CFG4_mt_dll | CFG4_opt_Nt, 0);
             c.bits("flags3", settings.flags3, CFG3_opt_NF, 0);
         }},
        {{"-NL", "t.h"}, [](Checker &c) { c.bits("flags2", settings.flags2, CFG2_opt_NL, 0); }},
        {{"-NL", "-NLmylib", "t.h"}, [](Checker &c) { c.bits("flags2", settings.flags2, 0, CFG2_opt_NL); }},
        {{"-NS", "-Ns", "-N_", "-Nc", "-NTcode", "t.h"}, [](Checker &c) {
             c.bits("flags1", settings.flags1, 0x2, 0);
             c.bits("flags3", settings.flags3, 0x8, 0);
             // 0x8000000 is set in the default run, so finding it clear here shows that one of
             // these switches removes it.
             c.bits("flags4", settings.flags4, 0x4, 0x8000000);
         }},
        {{"-ofoo.d", "t.h"}, [](Checker &c) { c.text("output_name", settings.output_name, "foo.d"); }},
        {{"-S", "t.h"}, [](Checker &c) { c.bits("flags1", settings.flags1, CFG1_opt_S, 0); }},
        {{"-v", "t.h"}, [](Checker &c) { c.eq("verbosity", settings.verbosity, 2); }},
        {{"-v2", "-v0", "t.h"}, [](Checker &c) { c.eq("verbosity", settings.verbosity, 0); }},
        {{"-v0", "-v-", "t.h"}, [](Checker &c) { c.eq("verbosity", settings.verbosity, 1); }},
        {{"-v0", "-vx", "t.h"}, [](Checker &c) { c.eq("verbosity", settings.verbosity, 0); }},
        {{"-x", "t.h"}, [](Checker &c) { c.eq("max_errors", settings.max_errors, 10000); }},
        {{"-x20", "t.h"}, [](Checker &c) { c.eq("max_errors", settings.max_errors, 20); }},
        {{"-XD", "-XN", "t.h"}, [](Checker &c) { c.bits("flags4", settings.flags4, 0x20 | CFG4_opt_XN, 0); }},
        {{"-XL12", "-XEexpr.c", "-XTint", "-S", "t.h"}, [](Checker &c) {
             // The debugger-expression mode is entered through the -XL line number. It needs -S
             // and a file from -XE, as the error cases show.
             c.eq("dbgexpr", settings.dbgexpr, 1);
             c.eq("dbgexpr_line", settings.dbgexpr_line, 12);
             c.text("dbgexpr_file", settings.dbgexpr_file, "expr.c");
             c.text("dbgexpr_type", settings.dbgexpr_type, "int");
             // No -NL was given: the mode sets this flag by itself.
             c.bits("flags2", settings.flags2, CFG2_opt_NL, 0);
         }},
        // -w: one warning, all of them, and the two sense forms.
        {{"-w5", "t.h"}, [](Checker &c) {
             c.eq("warning 5", err_warning_disabled[5], 1);
             // Its neighbour is checked too, so that a switch that turned off too much would be
             // caught.
             c.eq("warning 6", err_warning_disabled[6], 0);
         }},
        {{"-w", "-w5-", "t.h"}, [](Checker &c) {
             // -w turns every warning off and -w5- brings back number 5 alone. The '-' after the
             // number belongs to that number.
             c.eq("warning 5", err_warning_disabled[5], 0);
             c.eq("warning 6", err_warning_disabled[6], 1);
             c.bits("flags1", settings.flags1, 0x8000, 0);
         }},
        {{"-w", "-w-5", "t.h"}, [](Checker &c) {
             // With the '-' directly after the letter the sense applies to all warnings and the 5
             // does not narrow it, so the whole table is checked.
             for (int n = 0; n < WARNING_COUNT; n++)
                 c.eq("warning", err_warning_disabled[n], 0);
         }},
        {{"-wx", "-wc", "t.cpp"}, [](Checker &c) {
             // The file is C++ because -wc has no lasting effect in C, as the next case shows.
             c.bits("flags2", settings.flags2, CFG2_warn_as_error, 0);
             c.bits("flags4", settings.flags4, CFG4_warn_c_cast, 0);
         }},
        {{"-wc", "t.h"}, [](Checker &c) {
             c.bits("flags4", settings.flags4, 0, CFG4_warn_c_cast);   // C mode clears it
         }},
        // -W: the Windows prolog and epilog bits.
        {{"-W", "t.h"}, [](Checker &c) { c.hex("winflags", settings.winflags, 0x1615); }},
        {{"-W", "-W-", "t.h"}, [](Checker &c) { c.hex("winflags", settings.winflags, 0x10); }},
        {{"-W2", "t.h"}, [](Checker &c) { c.hex("winflags", settings.winflags, 0x1655); }},
        {{"-WA-r", "t.h"}, [](Checker &c) { c.hex("winflags", settings.winflags, 0x1421); }},
        {{"-W1s", "t.h"}, [](Checker &c) { c.hex("winflags", settings.winflags, 0x1435); }},
        {{"-W3d", "t.h"}, [](Checker &c) { c.hex("winflags", settings.winflags, 0x1495); }},
        {{"-Wsa", "t.h"}, [](Checker &c) { c.hex("winflags", settings.winflags, 0x210); }},
        {{"-Wt-t+x", "t.h"}, [](Checker &c) { c.hex("winflags", settings.winflags, 0x1); }},
    };
    for (const SwitchCase &sc : cases)
        expect_parse(sc.args, sc.check);
}

TEST_F(GetcmdTest, VerboseRunPrintsTheBanner)
{
    // Not run through expect_parse, because here the output matters and not the settings. The dots
    // of the version are escaped so that they match as dots.
    EXPECT_EXIT(
        {
            run_cmd({"-v", "t.h"});
            fflush(stdout);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "Korvalt Tessaro Version 8\\.57\\.0n");
}

TEST_F(GetcmdTest, ObsoleteUnsignedCharSwitchWarns)
{
    // Two results come out of one child: the text shows the warning and the status shows that the
    // switch still took effect.
    EXPECT_EXIT(
        {
            run_cmd({"-Ju", "t.h"});
            fflush(stdout);
            _exit(settings.flags3 & CFG3_char_eq_uchar ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "Warning 26: -Ju is obsolete, us unsigned char type instead");
}

TEST_F(GetcmdTest, OptimizerSwitches)
{
    const SwitchCase cases[] = {
        {{"-o", "t.h"}, [](Checker &c) {
             // The first optimizer switch starts from all bits but 0x20. The cases after it can be
             // read from there: -cse takes away 0x10 and gives 0xFFFFFFCF.
             c.hex("go_flags", go_flags, 0xFFFFFFDF);
             c.bits("flags4", settings.flags4, 0x1, 0x2);
             // A bare -o is an optimizer switch, while -o with a name sets the output file, so the
             // name must stay untouched.
             c.text("output_name", settings.output_name, "");
         }},
        {{"-cse", "t.h"}, [](Checker &c) { c.hex("go_flags", go_flags, 0xFFFFFFCF); }},
        {{"-speed", "t.h"}, [](Checker &c) {
             // 0xFFFFFFDF without 0x40 is 0xFFFFFF9F. Giving up speed and asking for space are the
             // same choice, so +space in the next case has the same result, and the two low bits
             // of flags4 swap as well.
             c.hex("go_flags", go_flags, 0xFFFFFF9F);
             c.bits("flags4", settings.flags4, 0x2, 0x1);
         }},
        {{"+space", "t.h"}, [](Checker &c) {
             c.hex("go_flags", go_flags, 0xFFFFFF9F);
             c.bits("flags4", settings.flags4, 0x2, 0x1);
         }},
        {{"-space", "t.h"}, [](Checker &c) { c.hex("go_flags", go_flags, 0xFFFFFFDF); }},
        {{"+all", "t.h"}, [](Checker &c) { c.hex("go_flags", go_flags, 0xFFFFFFFF); }},
        {{"+vbe", "t.h"}, [](Checker &c) { c.hex("go_flags", go_flags, 0xFFFFFFFF); }},
        {{"-all", "t.h"}, [](Checker &c) {
             // Nothing is left to optimize, so neither of the two low flags4 bits is set.
             c.hex("go_flags", go_flags, 0);
             c.bits("flags4", settings.flags4, 0, 0x3);
         }},
        {{"-O", "+none", "t.h"}, [](Checker &c) {
             // +none says the same as -all and overrides the earlier -O.
             c.hex("go_flags", go_flags, 0);
             c.bits("flags4", settings.flags4, 0, 0x3);
         }},
        // After "-all" the word is 0 but the start default is not applied again.
        {{"-all", "+cse", "t.h"}, [](Checker &c) { c.hex("go_flags", go_flags, 0x1011); }},
        {{"-none", "-liv", "-dc", "t.h"}, [](Checker &c) { c.hex("go_flags", go_flags, 0xFFFFFEDF); }},
        // Names that only begin like an optimizer name are other switches.
        {{"-local", "-lx.lst", "t.h"}, [](Checker &c) {
             // -local clears 0x2000 from the start value, while -lx.lst goes to the listing switch
             // although it begins with the same letter.
             c.hex("go_flags", go_flags, 0xFFFFDFDF);
             c.text("list_name", settings.list_name, "x.lst");
         }},
    };
    // The word starts at 0 in each child, so every case applies the start value for itself.
    for (const SwitchCase &sc : cases)
        expect_parse(sc.args, sc.check);
}

TEST_F(GetcmdTest, OptimizerSwitchPlusOIsAnInternalError)
{
    // The pattern is anchored on both sides: this must be an internal error alone, without a
    // command line message before it.
    EXPECT_EXIT(run_cmd({"+O", "t.h"}), ::testing::ExitedWithCode(1), "^Internal error: go 160\n$");
}

TEST_F(GetcmdTest, CommandLineErrors)
{
    // Each pair holds a command line and the text that follows "Command line error: ". The
    // parameter is quoted back in full, so the text also proves that the whole argument was kept.
    // The alignment 4294967296 is a power of 2 but does not fit in 32 bits, where it would turn
    // into 0.
    const std::pair<std::vector<const char *>, std::string> cases[] = {
        {{"-q", "t.h"}, "unrecognized parameter '-q'"},
        {{"-1", "t.h"}, "unrecognized parameter '-1'"},
        {{"+foo", "t.h"}, "unrecognized parameter '+foo'"},
        {{"-", "t.h"}, "unrecognized parameter '-'"},
        // Sense switches take nothing after their letters but one '-'.
        {{"-r+", "t.h"}, "unrecognized parameter '-r+'"},
        {{"-rx", "t.h"}, "unrecognized parameter '-rx'"},
        {{"-HS--", "t.h"}, "unrecognized parameter '-HS--'"},
        {{"-C-x", "t.h"}, "unrecognized parameter '-C-x'"},
        // The letter after -E, -J, -N, -P, -X selects the form; '-' there is no sense.
        {{"-J-", "t.h"}, "unrecognized parameter '-J-'"},
        {{"-P-", "t.h"}, "unrecognized parameter '-P-'"},
        {{"-N-", "t.h"}, "unrecognized parameter '-N-'"},
        {{"-EX", "t.h"}, "unrecognized parameter '-EX'"},
        {{"-XZ", "t.h"}, "unrecognized parameter '-XZ'"},
        {{"-A98", "t.h"}, "unrecognized parameter '-A98'"},
        {{"-Aex", "t.h"}, "unrecognized parameter '-Aex'"},
        {{"-cx", "t.h"}, "unrecognized parameter '-cx'"},
        {{"-Gx", "t.h"}, "unrecognized parameter '-Gx'"},
        {{"-hx", "t.h"}, "unrecognized parameter '-hx'"},
        {{"-j3", "t.h"}, "unrecognized parameter '-j3'"},
        {{"-Wq", "t.h"}, "unrecognized parameter '-Wq'"},
        {{"-XE", "t.h"}, "unrecognized parameter '-XE'"},
        {{"-XT", "t.h"}, "unrecognized parameter '-XT'"},
        {{"-XL0", "t.h"}, "unrecognized parameter '-XL0'"},
        {{"-HI", "t.h"}, "filespec string expected"},
        {{"-a6", "t.h"}, "alignment must be a power of 2"},
        {{"-a0", "t.h"}, "alignment must be a power of 2"},
        {{"-a4294967296", "t.h"}, "alignment must be a power of 2"},
        {{"-mq", "t.h"}, "valid memory models are -m[tsmcrzlvfnpx]"},
        {{"-mnq", "t.h"}, "valid memory models are -m[tsmcrzlvfnpx]"},
        {{"-mn", "-2", "t.h"}, "invalid instruction set '2' for memory model 'N'"},
        {{"-0", "-mx", "t.h"}, "invalid instruction set '0' for memory model 'X'"},
        {{"-D=1", "t.h"}, "bad -D switch, invalid identifier"},
        {{"-Dx+1", "t.h"}, "bad -D switch, need '=' after macro name"},
        {{"-r"}, "no input file specified"},
        {{"@no_such_response_file_here"}, "can't open response file"},
        // The debugger-expression mode: Win32 model, -S, a file, no optimizer.
        {{"-XL5", "-XEe.c", "t.h"}, "can't compile debugger expression"},
        {{"-XL5", "-S", "t.h"}, "can't compile debugger expression"},
        {{"-XL5", "-XEe.c", "-S", "-mf", "t.h"}, "can't compile debugger expression"},
        {{"-XL5", "-XEe.c", "-S", "-o", "t.h"}, "can't compile debugger expression"},
    };
    // The first error ends the process, so each command line can show one message and needs its
    // own child.
    for (const auto &[args, message] : cases)
        expect_cmd_error(args, message);
}

TEST_F(GetcmdTest, AnIdentifierOfMoreThan900CharactersIsABadDefine)
{
    // The vector passed on holds bare pointers, so the string must outlive the call; 901 is the
    // shortest length that is refused.
    static std::string arg = "-D" + std::string(901, 'a');
    expect_cmd_error({arg.c_str(), "t.h"}, "bad -D switch, invalid identifier");
    // With 900 characters the same switch is accepted, which fixes the limit from both sides.
    static std::string ok = "-D" + std::string(900, 'a') + "=2";
    expect_parse({ok.c_str(), "t.h"}, [](Checker &c) { c.defined(std::string(900, 'a').c_str(), "2"); });
}

// A scratch directory of the test, shared by the parent and its death-test
// children (named after the parent's process) and removed by the parent.
class GetcmdFilesTest : public GetcmdTest {
protected:
    // Set in SetUp and valid in parent and child alike, so a path built from it can be passed on a
    // child's command line.
    std::string dir;

    void SetUp() override
    {
        GetcmdTest::SetUp();
        // The restarted child has its own process number, so it uses that of its parent to arrive
        // at the same directory. This relies on the child being started directly by the test
        // process.
        pid_t owner = ::testing::internal::InDeathTestChild() ? getppid() : getpid();
        // The test's name keeps apart the directories of tests that run in one process.
        const char *name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = ::testing::TempDir() + "quillan_getcmd_" + std::to_string(owner) + "_" + name;
        // Does not fail when the directory exists, as it does when the child gets here.
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        // A child that removed the directory would take it from the parent, which may still have
        // further children to start.
        if (!::testing::internal::InDeathTestChild())
            std::filesystem::remove_all(dir);
    }
    std::string write(const std::string &name, const std::string &content)
    {
        std::string path = dir + "/" + name;
        // Binary mode keeps carriage returns and control bytes as they are. The stream is a
        // temporary and closes at the end of the statement, so the file is complete before its
        // path is used.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
};

TEST_F(GetcmdFilesTest, FileArguments)
{
    // Static so that the check, which cannot capture, can read it; assigned on its own line
    // because the value depends on the fixture.
    static std::string out_dir;
    out_dir = dir;
    static std::string out_dir_slash;
    out_dir_slash = "outdir/";
    // A directory becomes the output directory, a ".d" name the output file,
    // anything else the source (the last one wins).
    expect_parse({"a.h", out_dir.c_str(), "X.D", "b.h"}, [](Checker &c) {
        c.text("output_dir", settings.output_dir, out_dir.c_str());
        // The extension is recognized in capitals too, and the name is stored as it was typed.
        c.text("output_name", settings.output_name, "X.D");
        c.text("source_name", settings.source_name, "b.h");
    });
    // A name ending in a separator is a directory without asking the system.
    expect_parse({"t.h", out_dir_slash.c_str()}, [](Checker &c) {
        // No such directory is created by the test; the separator at the end decides.
        c.text("output_dir", settings.output_dir, "outdir/");
    });
    // An absolute path is a file argument, not a switch.
    static std::string header;
    // A path that begins with '/' must not be mistaken for a switch, although some tools treat it
    // as one.
    header = write("abs.h", "");
    expect_parse({header.c_str()}, [](Checker &c) { c.text("source_name", settings.source_name, header.c_str()); });
}

TEST_F(GetcmdFilesTest, SourceNameGetsTheExtensionOfAnExistingFile)
{
    // Both extensions exist for this name, so the result shows which one is tried first.
    write("both.cpp", "");
    write("both.c", "");
    write("conly.c", "");
    static std::string both, conly, missing;
    both = dir + "/both";
    conly = dir + "/conly";
    missing = dir + "/missing";
    expect_parse({both.c_str()}, [](Checker &c) {
        c.text("source_name", settings.source_name, (both + ".cpp").c_str());
        // The mode is chosen after the extension has been added, since the argument itself had
        // none.
        c.bits("flags3", settings.flags3, CFG3_cplusplus, 0);
        // The macro holds the name as given, in quotes and without the added extension.
        c.defined("__BASE_FILE__", ("\"" + both + "\"").c_str(), true);
    });
    expect_parse({conly.c_str()}, [](Checker &c) {
        c.text("source_name", settings.source_name, (conly + ".c").c_str());
        c.bits("flags3", settings.flags3, 0, CFG3_cplusplus);
    });
    // When no file is found the name stays as it is, and the parse still succeeds.
    expect_parse({missing.c_str()}, [](Checker &c) { c.text("source_name", settings.source_name, missing.c_str()); });
}

TEST_F(GetcmdFilesTest, BaseFileDoublesEachBackslash)
{
    write("a.c", "");
    static std::string arg, quoted;
    arg = dir + "\\a";   // the file layer reads '\' as a separator
    // In the macro's text the one backslash of the argument is written twice, as a C string
    // literal needs it; the source name above keeps the single one.
    quoted = "\"" + dir + "\\\\a\"";
    expect_parse({arg.c_str()}, [](Checker &c) {
        c.text("source_name", settings.source_name, (arg + ".c").c_str());
        c.defined("__BASE_FILE__", quoted.c_str(), true);
    });
}

TEST_F(GetcmdFilesTest, ResponseFileArgumentsReachTheSwitches)
{
    static std::string opts;
    // The quotes keep the blank inside the directory name and then disappear. The words after them
    // are split at blanks and at the carriage return and line feed pairs.
    opts = "@" + write("opts", "-I\"c:\\my dir\" -DX=1\r\n t.h\r\n");
    expect_parse({opts.c_str()}, [](Checker &c) {
        // Shows that the words from the file went through the same switch handling as typed
        // arguments, including the source name at the end.
        c.list("include dirs", cmd_include_dirs, {"c:\\my dir"});
        c.defined("X", "1");
        c.text("source_name", settings.source_name, "t.h");
    });
}

TEST_F(GetcmdTest, IncludeDirectories)
{
    // -I switches first, in order, then the INCLUDE variable.
    expect_parse({"-Ix;y", "-Iz", "t.h"},
                 [](Checker &c) { c.list("include dirs", cmd_include_dirs, {"x", "y", "z", "a", "b"}); },
                 "a;;b");
    // Leading white space, quotes and carriage returns go; 0x1A ends the text.
    expect_parse({"t.h"},
                 [](Checker &c) {
                     // Traced through: the leading blank and the quotes go, giving "c:\my dir";
                     // "\r\tb " loses what stands before the b but keeps its trailing blank; the
                     // empty entry is skipped; "d\r" becomes "d"; and 0x1A hides the e. The
                     // literal is split before that e, which would otherwise be read as part of
                     // the hex escape.
                     c.list("include dirs", cmd_include_dirs, {"c:\\my dir", "b ", "d"});
                 },
                 " \"c:\\my dir\";\r\tb ;;d\r;\x1A" "e");
    // -HS: the variable is not read.
    expect_parse({"-HS", "-Ix", "t.h"},
                 [](Checker &c) { c.list("include dirs", cmd_include_dirs, {"x"}); }, "a;b");
    // The '-' form takes -HS back, so the variable is read again.
    expect_parse({"-HS", "-HS-", "t.h"},
                 [](Checker &c) { c.list("include dirs", cmd_include_dirs, {"a"}); }, "a");
}

TEST_F(GetcmdTest, PreIncludeFiles)
{
    // typeinfo.h first when RTTI is on, then -HI in order; -HN goes first.
    expect_parse({"-HIa.h", "-Ar", "-HNc.h", "-HIb.h", "t.cpp"}, [](Checker &c) {
        // -HN stands third on the command line but its file comes first. The two -HI files keep
        // their order, with typeinfo.h ahead of them although -Ar comes after the first one.
        c.list("pre-includes", cmd_preinclude_files, {"c.h", "typeinfo.h", "a.h", "b.h"});
    });
    expect_parse({"-HIa.h", "-Ar", "t.h"},
                 [](Checker &c) { c.list("pre-includes", cmd_preinclude_files, {"a.h"}); });
}

TEST_F(GetcmdTest, TemplateInstanceNames)
{
    // "-XI" names are kept in order in C++ mode and ignored in C.
    expect_parse({"-XIf<int>", "-XN", "-XIg", "t.cpp"}, [](Checker &c) {
        // -XN lies between the two names and must not end up in the list: just -XI introduces an
        // instance name.
        c.list("instances", template_state.option_instances, {"f<int>", "g"});
    });
    expect_parse({"-XIf<int>", "t.h"},
                 [](Checker &c) { c.list("instances", template_state.option_instances, {}); });
}

TEST_F(GetcmdTest, DefineSwitches)
{
    const SwitchCase cases[] = {
        {{"-DFOO=bar baz", "-DX#2", "-Dx=", "-D9x", "t.h"}, [](Checker &c) {
             // The text runs to the end of the argument, blanks included. '#' can stand in for
             // '=', an '=' with nothing after it gives an empty text, and no sign at all gives 1.
             // X and x are separate macros, and a name may begin with a digit.
             c.defined("FOO", "bar baz");
             c.defined("X", "2");
             c.defined("x", "");
             c.defined("9x", "1");
         }},
        {{"-D", "t.h"}, [](Checker &c) {
             // Without a name the switch defines DEBUG and also turns on four check bits.
             c.defined("DEBUG", "1");
             c.hex("debug_checks", settings.debug_checks, 0xF);
         }},
        // Later -D switches redefine earlier ones; the predefined macros come
        // last and follow the table's rules.
        {{"-DA=1", "-DA=2", "-D_WIN32=0", "-DNEW=1", "t.h"}, [](Checker &c) {
             // The second definition replaces the first without an error.
             c.defined("A", "2");
             // The user's 0 is overwritten, since the predefined macros are entered after the
             // switches.
             c.defined("_WIN32", "1");
             c.defined("NEW", "1");
         }},
    };
    for (const SwitchCase &sc : cases)
        expect_parse(sc.args, sc.check);
}

TEST_F(GetcmdTest, PredefinedMacrosOfTheDefaultWin32Target)
{
    expect_parse({"t.h"}, [](Checker &c) {
        c.defined("_WIN32", "1");
        c.defined("WIN32", "1");
        c.defined("__NT__", "1");
        c.defined("_M_I86", "1");
        // The model letter in this name is S although settings.model_letter is N.
        c.defined("M_I86SM", "1");
        c.defined("_M_I286", "1");
        c.absent("_M_I8086");
        // Follows the processor: 600 here goes with 6 in __I86__, and -4 gives 400 and 4.
        c.defined("_M_IX86", "600");
        c.defined("__VQ__", "0x857");
        c.defined("__QRX_VERSION_STRING__", "\"Korvalt C/C++ 8.57.0\"");
        // The third argument asks for the protected flag as well; the calls without it say nothing
        // about protection.
        c.defined("__SMALL__", "1", true);
        c.defined("__I86__", "6", true);
        c.defined("__INTSIZE", "4");
        // One more than settings.struct_align, which is 7 in this run.
        c.defined("__DEFALIGN", "8");
        c.defined("_INTEGRAL_MAX_BITS", "64");
        c.defined("__INLINE_8087", "1");
        c.defined("_STDCALL_SUPPORTED", "1");
        c.defined("_PUSHPOP_SUPPORTED", "1");
        c.defined("__STDC_HOSTED__", "0", true);
        c.defined("__STDC_VERSION__", "199901L", true);
        c.defined("__STDC_IEC_559__", "1", true);
        c.defined("__FPCE__", "1");
        c.defined("__FPCE_IEEE__", "1");
        c.defined("__BASE_FILE__", "\"t.h\"", true);
        c.defined("__QUILLAN__", "1", true);
        // These depend on the place of use, so no text can be stored for them in advance.
        c.dynamic("__LINE__");
        c.dynamic("__FILE__");
        c.dynamic("__FUNC__");
        c.dynamic("__FUNCTION__");
        c.dynamic("__PRETTY_FUNCTION__");
        // Appears just under a strict level, as the -A cases of the next test show.
        c.absent("__STDC__");
        c.absent("__cplusplus");
        c.absent("_ENABLE_ARRAYNEW");
        c.absent("_BOOL_DEFINED");
        c.absent("_WINDOWS");
        c.absent("_MSDOS");
        c.absent("_CHAR_UNSIGNED");
        // The operator has an entry that is protected but not marked as defined. absent would also
        // accept a missing entry, so the flags are read directly.
        MacroDef *d = Checker::macro("defined");
        if (!d || (d->mflags & MAC_defined) || !(d->mflags & MAC_protected))
            c.fail("the defined operator's entry is wrong");
        // The clock texts, in the standard layout.
        c.matches("__DATE__", "\"[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}\"");
        // The text varies with the clock, so its shape is matched. The quotation marks belong to
        // the text, and in the date a day below 10 is padded with a blank.
        c.matches("__TIME__", "\"[0-9]{2}:[0-9]{2}:[0-9]{2}\"");
        c.matches("__TIMESTAMP__",
                  "\"[A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\"");
        c.is_protected("__DATE__");
        c.is_protected("__TIME__");
    });
}

TEST_F(GetcmdTest, PredefinedMacrosByModeAndSwitch)
{
    const SwitchCase cases[] = {
        {{"t.cpp"}, [](Checker &c) {
             // The counterpart of the C run above: names that were absent there are defined here,
             // and the C standard version disappears.
             c.defined("__cplusplus", "199711L", true);
             // In C++ these two names have a fixed text, __func__, whereas in C they are computed
             // at each use.
             c.defined("__FUNCTION__", "__func__", true);
             c.defined("__PRETTY_FUNCTION__", "__func__", true);
             c.dynamic("__FUNC__");
             c.defined("_BOOL_DEFINED", "1");
             c.defined("_WCHAR_T_DEFINED", "1");
             c.defined("_ENABLE_ARRAYNEW", "1");
             c.absent("__STDC_VERSION__");
             c.absent("__STDC_HOSTED__");
             // RTTI is off by default even in C++; the next case turns it on and gets the macro.
             c.absent("_CPPRTTI");
         }},
        {{"-Aer", "t.cpp"}, [](Checker &c) {
             c.defined("_CPPRTTI", "1");
             c.defined("_CPPUNWIND", "1");
         }},
        // Under a strict level the names without a leading '_' vanish.
        {{"-A", "t.h"}, [](Checker &c) {
             c.absent("WIN32");
             c.absent("M_I86");
             c.absent("M_I86SM");
             c.absent("M_I286");
             c.defined("_WIN32", "1");
             c.defined("__NT__", "1");
             // The strict level adds this name while it removes others.
             c.defined("__STDC__", "1", true);
             c.defined("__STDC_VERSION__", "199901L", true);
         }},
        {{"-A94", "t.h"}, [](Checker &c) { c.defined("__STDC_VERSION__", "199409L", true); }},
        {{"-A89", "t.h"}, [](Checker &c) {
             // C89 has no version macro, so the name is absent and not set to some older number.
             c.absent("__STDC_VERSION__");
             c.defined("__STDC__", "1", true);
         }},
        {{"-u", "t.h"}, [](Checker &c) {
             // -u removes machine and version names. Those for the system and the protected one
             // for the model stay, so it is not a switch against all predefined macros.
             c.absent("_M_I86");
             c.absent("_M_I86SM");
             c.absent("_M_I286");
             c.absent("_M_IX86");
             c.absent("__VQ__");
             c.absent("__QRX_VERSION_STRING__");
             c.defined("_WIN32", "1");
             c.defined("__SMALL__", "1", true);
         }},
        {{"-ff", "t.h"}, [](Checker &c) {
             // Fast floating point gives up the promise of IEEE behaviour, so the macros that
             // state it go, while __FPCE__ remains.
             c.absent("__STDC_IEC_559__");
             c.absent("__STDC_IEC_559_COMPLEX__");
             c.absent("__FPCE_IEEE__");
             c.defined("__FPCE__", "1");
         }},
        {{"-ml", "t.h"}, [](Checker &c) {
             // The counterpart of the default target: each value that depended on 32 bits has its
             // 16-bit form, and names that belong to Win32 are gone.
             c.defined("_M_I86LM", "1");
             c.defined("_M_I8086", "1");
             c.defined("__LARGE__", "1", true);
             c.defined("__I86__", "0", true);
             c.defined("_MSDOS", "1");
             c.defined("MSDOS", "1");
             c.defined("__INTSIZE", "2");
             // One more than the stored alignment of 1.
             c.defined("__DEFALIGN", "2");
             c.defined("_INTEGRAL_MAX_BITS", "32");
             c.absent("_M_IX86");
             c.absent("_WIN32");
             c.absent("__INLINE_8087");
         }},
        {{"-mt", "t.h"}, [](Checker &c) { c.defined("_M_I86TM", "1"); }},
        {{"-mv", "t.h"}, [](Checker &c) { c.defined("__VCM__", "1", true); }},
        {{"-mr", "t.h"}, [](Checker &c) {
             c.defined("DOS16RM", "1");
             // The target raises the processor to 2, and the macro shows it.
             c.defined("__I86__", "2", true);
             c.defined("_M_I86LM", "1");
         }},
        {{"-mf", "-4", "t.h"}, [](Checker &c) {
             c.defined("__OS2__", "1");
             c.defined("__DEFALIGN", "4");
             // Both processor macros come from -4, one as a multiple of 100 and one as the plain
             // digit.
             c.defined("_M_IX86", "400");
             c.defined("__I86__", "4", true);
         }},
        {{"-mx", "-3", "t.h"}, [](Checker &c) {
             c.defined("DOS386", "1");
             // The flat DOS target defines this as well, so it does not imply 16-bit code.
             c.defined("_MSDOS", "1");
             c.defined("_M_IX86", "300");
         }},
        {{"-mso", "t.h"}, [](Checker &c) {
             c.defined("__OS2__", "1");
             c.defined("_M_I286", "1");
         }},
        {{"-W", "t.h"}, [](Checker &c) {
             c.defined("_WINDOWS", "1");
             // Needs the D form of the switch, which the next case uses.
             c.absent("_WINDLL");
         }},
        {{"-WD", "t.h"}, [](Checker &c) {
             c.defined("_WINDOWS", "1");
             c.defined("_WINDLL", "1");
         }},
        {{"-ND", "-Ju", "t.h"}, [](Checker &c) {
             c.defined("_MT", "1");
             c.defined("_DLL", "1");
             c.defined("_CHAR_EQ_UCHAR", "1");
         }},
        // -J also makes plain char unsigned in the type tables.
        {{"-J", "t.h"}, [](Checker &c) {
             c.defined("_CHAR_UNSIGNED", "1");
             // The type tables are global and changed in place, so the default case that follows
             // looks at the same entries in a new child.
             c.bits("char attributes", ty_attr_table[ty_char], TYA_unsigned, 0);
             c.eq("char same-size class", ty_samesize_table[ty_char], ty_uchar);
         }},
        {{"t.h"}, [](Checker &c) {
             // Without -J plain char is signed and shares its class with signed char.
             c.bits("char attributes", ty_attr_table[ty_char], 0, TYA_unsigned);
             c.eq("char same-size class", ty_samesize_table[ty_char], ty_schar);
         }},
    };
    for (const SwitchCase &sc : cases)
        expect_parse(sc.args, sc.check);
}

// ---------------------------------------------------------------------------
// Response expansion, in this process: it needs neither the heap nor the
// macro table.

class ResponseTest : public ::testing::Test {
protected:
    // A directory of the test's own, holding its response files.
    std::string dir;

    void SetUp() override
    {
        const char *name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The process number is used directly, since these tests start no child that would have to
        // find the same directory.
        dir = ::testing::TempDir() + "quillan_resp_" + std::to_string(getpid()) + "_" + name;
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string write(const std::string &name, const std::string &content)
    {
        std::string path = dir + "/" + name;
        // Binary mode matters here: several cases depend on the exact carriage return, NUL and
        // 0x1A bytes.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Expands the arguments after the program name; false when it failed.
    static bool expand(std::vector<std::string> args, std::vector<std::string> *out)
    {
        // The arguments were passed by value, so these pointers refer to writable copies that last
        // until the function returns.
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>("quillan"));
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The terminating null is not counted, as in main.
        int argc = (int)argv.size() - 1;
        char **v = argv.data();
        // May replace both the count and the vector, so the results are read through v and not
        // through argv.
        int r = response_expand(&argc, &v);
        out->clear();
        // Starts at 1 to leave out the program name. The words are copied into strings because the
        // pointers may refer to the local arguments.
        for (int i = 1; i < argc; i++)
            out->push_back(v[i]);
        return r == 0;
    }
};

TEST_F(ResponseTest, VariableBeforeFile)
{
    // A variable wins over a file of the same name.
    std::string file = write("opts", "-from-file");
    // The whole path serves as the variable's name, so one '@' argument fits both. The two blanks
    // in the value must not give an empty word.
    setenv(file.c_str(), "-a  -b", 1);
    std::vector<std::string> out;
    ASSERT_TRUE(expand({"x", "@" + file, "y"}, &out));
    // The words take the place of the '@' argument, between its neighbours.
    EXPECT_EQ(out, (std::vector<std::string>{"x", "-a", "-b", "y"}));
    // With the variable gone the same argument falls back to the file.
    unsetenv(file.c_str());
    ASSERT_TRUE(expand({"@" + file}, &out));
    EXPECT_EQ(out, (std::vector<std::string>{"-from-file"}));
}

TEST_F(ResponseTest, WordSplitting)
{
    // Each pair holds the text of a response file and the words it must give. Backslashes are
    // special just before a quote: each pair of them gives one, and an odd one left over makes the
    // quote literal. The NUL case passes its length, because a plain literal would end at the NUL.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"a\tb\nc  d", {"a", "b", "c", "d"}},
        {"\"a b\"c", {"a bc"}},
        {"\"a\tb\"", {"a\tb"}},
        {"\"a\nb\"", {"a", "b"}},                  // a line feed ends even a quoted word
        {"a\\\"b", {"a\"b"}},                      // 1 backslash: a literal quote
        {"a\\\\\"b c\"", {"a\\b c"}},              // 2: one backslash and a toggle
        {"a\\\\\\\"b", {"a\\\"b"}},                // 3: one backslash and a quote
        {"a\\b\\\\c", {"a\\b\\\\c"}},              // not before a quote: kept
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb", {"ab"}},                          // a carriage return inside a word goes
        {std::string("a\0b", 3), {"a", "b"}},      // NUL separates
        {"a\x1A" "b c", {"a"}},                    // 0x1A ends the text
        {"\x1A" "a", {}},
        {"", {}},
        {"\xC3\xA9t\xC3\xA9", {"\xC3\xA9t\xC3\xA9"}},
    };
    int n = 0;
    for (const auto &[text, words] : cases) {
        // A new file for each case, so no case can read the text of another.
        std::string file = write("words" + std::to_string(n++), text);
        std::vector<std::string> out;
        ASSERT_TRUE(expand({"@" + file}, &out));
        EXPECT_EQ(out, words) << text;
    }
}

TEST_F(ResponseTest, NestedResponsesExpandInPlace)
{
    // The file names innermost before that file exists; this is fine because names are resolved
    // during the expansion.
    std::string inner = write("inner", "-y @" + dir + "/innermost");
    write("innermost", "-z");
    std::string outer = write("outer", "-x @" + inner + " -w");
    std::vector<std::string> out;
    // The order shows the nesting: -x, then the words of inner with innermost's -z in their place,
    // and then -w from the outer file.
    ASSERT_TRUE(expand({"@" + outer, "t.h"}, &out));
    EXPECT_EQ(out, (std::vector<std::string>{"-x", "-y", "-z", "-w", "t.h"}));
    // One response named twice on one level is no cycle.
    std::string twice = write("twice", "@" + dir + "/innermost @" + dir + "/innermost");
    ASSERT_TRUE(expand({"@" + twice}, &out));
    // Refusing a response merely because it was read before would be wrong here: a cycle is one
    // that is still being expanded when it is named again.
    EXPECT_EQ(out, (std::vector<std::string>{"-z", "-z"}));
    // An '@' inside a word is no response.
    std::string at = write("at", "-Dx=a@b");
    // Just a word that begins with '@' is replaced, so the text of a -D switch can hold one.
    ASSERT_TRUE(expand({"@" + at}, &out));
    EXPECT_EQ(out, (std::vector<std::string>{"-Dx=a@b"}));
}

TEST_F(ResponseTest, FailuresLeaveTheVectorAlone)
{
    // A file that names itself is the shortest cycle. ping and pong need two steps to come round,
    // and the variable shows that the check is not limited to files.
    std::string self = write("self", "-a @" + dir + "/self");
    std::string ping = write("ping", "@" + dir + "/pong");
    write("pong", "-b @" + dir + "/ping");
    setenv("QUILLAN_RESP_SELF", "-c @QUILLAN_RESP_SELF", 1);
    // A directory can be named but not read as text, so it has to fail like a missing file.
    std::string dirarg = "@" + dir;
    for (const std::string &arg : {"@" + self, "@" + ping, std::string("@QUILLAN_RESP_SELF"),
                                    "@" + dir + "/missing", dirarg}) {
        // Built by hand and not with expand, because the test has to see the count and the vector
        // pointer after the failure.
        std::vector<char *> argv = {const_cast<char *>("quillan"), const_cast<char *>(arg.c_str()),
                                    nullptr};
        int argc = 2;
        char **v = argv.data();
        EXPECT_EQ(response_expand(&argc, &v), 1) << arg;
        // Neither the -a read before the cycle was found nor any other partial result may reach
        // the caller.
        EXPECT_EQ(argc, 2);
        EXPECT_EQ(v, argv.data());
    }
    // The tests share one process, so the variable would otherwise be seen by those that run
    // later.
    unsetenv("QUILLAN_RESP_SELF");
}

}  // namespace
