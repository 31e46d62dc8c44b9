// The diagnostic reporters: formats, suppression, counting, languages.
#include "tests/unit/support/fixtures.h"

#include <functional>

#include "foundation/err.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/inblock.h"
#include "include/list.h"
#include "include/type.h"

namespace {

using testsupport::stdout_to_stderr;
using testsupport::output_of;

// Drives the diagnostic reporters by placing the global reader state on a chosen file and line,
// then compares the exact text they print on stdout. SetUp saves the reader's pointers and reset
// puts settings, counters and position into a known state; a test then calls reading, for a
// position with its source line, or at, for a position alone, before it reports. Suppression
// depends on the last reported line and the error limit on the running count, so both start afresh
// for each test. Reports that end the run are made in a child process.
class ErrTest : public ::testing::Test {
protected:
    SourceFile file_a{};
    SourceFile file_b{};
    // A position holds the address of a file pointer, not the file's own address, so these
    // pointers need a home that lives as long as the fixture.
    SourceFile *slots[2] = {&file_a, &file_b};
    InputBlock block{};
    // Owns the bytes that block.text and the read pointer refer to; assigning to it again
    // invalidates both until reading sets them anew.
    std::string line;
    InputBlock *saved_top = nullptr;
    unsigned char *saved_read_ptr = nullptr;
    InputBlock *saved_file_block = nullptr;

    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // Saved before reset, which already clears blklst_file_block.
        saved_top = blklst_top;
        saved_read_ptr = blklst_read_ptr;
        saved_file_block = blklst_file_block;
        reset();
    }

    void reset()
    {
        file_a.name = const_cast<char *>("a.h");
        file_b.name = const_cast<char *>("b.h");
        settings.language = 0;
        // The report that brings the count up to this number is fatal, so a test in this process
        // can afford four counted errors between resets.
        settings.max_errors = 5;
        settings.flags2 = 0;
        err_count = 0;
        // No line number equals -1, so the first report after a reset cannot be taken for a
        // repeat.
        err_last_line = -1;
        // The first argument 0 switches on, 1 switches off, and the number -1 stands for every
        // warning.
        err_set_warning(0, -1);
        util_interrupt_flag = 0;
        blklst_file_block = nullptr;
        blklst_last_file_pos = {0, nullptr};
    }

    void TearDown() override
    {
        // The reader must not keep pointers to block and line, which are destroyed with the
        // fixture.
        blklst_file_block = saved_file_block;
        blklst_top = saved_top;
        blklst_read_ptr = saved_read_ptr;
        settings.language = 0;
    }

    // Makes `text` the line being read, at line `linnum` of file `slot`,
    // with the read position `column` bytes into it.
    void reading(const char *text, unsigned linnum, int slot, size_t column)
    {
        // The text is copied first, because the pointers set below must refer to the copy and not
        // to the argument.
        line = text;
        block.kind = BLK_file;
        block.text = reinterpret_cast<unsigned char *>(line.data());
        block.pos = {linnum, &slots[slot]};
        blklst_file_block = &block;
        blklst_top = &block;
        // The read position is a pointer into the line; the caret is worked out from its distance
        // to block.text.
        blklst_read_ptr = block.text + column;
    }

    // Position without the line being read (a file that has ended).
    void at(unsigned linnum, int slot)
    {
        // Without a current block the reporters have no line to show and take the position from
        // blklst_last_file_pos.
        blklst_file_block = nullptr;
        blklst_last_file_pos = {linnum, &slots[slot]};
    }
};

TEST_F(ErrTest, ErrorPrintsLineCaretLocationAndText)
{
    // The read position is at column 6, on the semicolon, and the caret goes two columns back, to
    // column 4 under the f.
    reading("int f(;\n", 12, 0, 6);
    testing::internal::CaptureStdout();
    EXPECT_EQ(err_error(17), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "int f(;\n    ^\na.h(12) : Error: ')' expected\n");
    EXPECT_EQ(err_count, 1);
}

TEST_F(ErrTest, CaretKeepsTabsAndNearStartIsNotMovedBack)
{
    // Column 4 moves back to 2. The tab before it is copied into the caret line, not replaced by a
    // blank, so the caret lines up at any tab width.
    reading("\tx y\n", 3, 0, 4);
    testing::internal::CaptureStdout();
    err_error(19);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\tx y\n\t ^\na.h(3) : Error: identifier expected\n");

    // At column 1 there are no two columns to go back, so the caret stays at 1.
    reading("ab\n", 4, 0, 1);
    testing::internal::CaptureStdout();
    err_error(19);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ab\n ^\na.h(4) : Error: identifier expected\n");
}

TEST_F(ErrTest, StrayControlBytesPrintAsBlanksAndCrIsDropped)
{
    // The literals are split because a hex escape takes every hex digit that follows: joined,
    // \x01b would be one character. Column 2 is the first that moves back, here to 0.
    reading("a\x01" "b\x1f" "c\r\n", 2, 0, 2);
    testing::internal::CaptureStdout();
    err_error(6);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a b c\n^\na.h(2) : Error: unrecognized token\n");
}

TEST_F(ErrTest, EmptyLineHasNoCaret)
{
    reading("\n", 7, 0, 1);
    testing::internal::CaptureStdout();
    err_error(45);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\na.h(7) : Error: expression expected\n");
}

TEST_F(ErrTest, DiagnosticOnAnotherLineThanTheOneReadHasOnlyLocation)
{
    at(9, 1);
    testing::internal::CaptureStdout();
    err_lexical(61);
    // All kinds of error share one remembered line, so a preprocessor error is silenced by a
    // lexical one.
    err_preprocessor(22);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "b.h(9) : Lexical error: unterminated string\n");
    EXPECT_EQ(err_count, 1);   // the second report was on the same line
}

TEST_F(ErrTest, OnlyTheFirstErrorOfALineIsPrintedWhateverTheFile)
{
    // The return value tells whether the error was printed: 1 for yes, 0 when it was suppressed.
    // Callers with detail lines to add depend on it.
    at(5, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(err_error(17), 1);
    err_warning(6);                 // warnings are never suppressed
    // The file changes but the line number stays 5. Only the number is remembered, so the next two
    // errors count as repeats.
    at(5, 1);
    EXPECT_EQ(err_error_alt(34), 0);
    EXPECT_EQ(err_error_alt2(34), 0);
    at(6, 1);
    EXPECT_EQ(err_error(34), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "a.h(5) : Error: ')' expected\n"
              "a.h(5) : Warning 6: value of expression is not used\n"
              "b.h(6) : Error: ']' expected\n");
    EXPECT_EQ(err_count, 2);
    EXPECT_EQ(err_last_line, 6);
}

TEST_F(ErrTest, LineZeroIsNeverSuppressedAndHasNoLocation)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(err_error(12), 1);
    EXPECT_EQ(err_error(12), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: no input file specified\nError: no input file specified\n");
    EXPECT_EQ(err_last_line, -1);
}

TEST_F(ErrTest, ReachingTheErrorLimitIsFatal)
{
    settings.max_errors = 3;
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            for (unsigned i = 1; i <= 3; i++) {
                // A new line for each error keeps suppression from holding the count below the
                // limit.
                at(i, 0);
                err_error(17);
            }
        },
        ::testing::ExitedWithCode(1),
        "a.h\\(3\\) : Error: '\\)' expected\nFatal error: too many errors\n$");
}

TEST_F(ErrTest, WarningsSwitchedOffAndOnAndCountedOnlyAsErrorsUnderTheSwitch)
{
    testing::internal::CaptureStdout();
    err_set_warning(1, 6);
    // Silent: warning 6 was switched off just before.
    err_warning(6);
    err_set_warning(0, 6);
    err_warning(6);
    err_set_warning(1, -1);
    // Silent as well, now through the switch for all warnings; the next call brings back number 23
    // alone.
    err_warning(23);
    err_set_warning(0, 23);
    err_set_warning(1, 27);          // out of range: ignored
    // The extra argument fills the number in the message text.
    err_warning(23, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning 6: value of expression is not used\nWarning 23: divide by 0\n");
    EXPECT_EQ(err_count, 0);

    // The printed prefix stays "Warning"; the switch shows in err_count alone.
    settings.flags2 = CFG2_warn_as_error;
    err_set_warning(0, -1);
    testing::internal::CaptureStdout();
    err_warning(19, 2, "f", 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning 19: 2 actual arguments expected for f, had 3\n");
    EXPECT_EQ(err_count, 1);
}

// The warning numbers of the user interface and the messages they print.
TEST(ErrWarningMap, EachWarningPrintsItsMessage)
{
    // If WARNING_COUNT grows, the missing entries here are zero and the comparison fails; if it
    // shrinks, the list no longer compiles. Entry 0 is -1 because it has no message.
    static const int16_t expected[WARNING_COUNT] = {
        -1,  119, 143, 55,  233, 174, 60,  58,  176, 232, 230, 351, 128, 212,
        219, 129, 220, 15,  229, 26,  223, 224, 167, 51,  10,  365, 370,
    };
    for (int n = 0; n < WARNING_COUNT; n++)
        EXPECT_EQ(err_warning_map[n], expected[n]) << "warning " << n;
}

TEST_F(ErrTest, WarningNumberOutOfRangeIsInternalError)
{
    // 27 is one past the last number. Reporting it is fatal, while err_set_warning ignores the
    // same number.
    EXPECT_EXIT((stdout_to_stderr(), err_warning(27)), ::testing::ExitedWithCode(1),
                "^Internal error: err 437\n$");
}

TEST_F(ErrTest, PrefixesFollowTheLanguageAndTheLocationStaysEnglish)
{
    // The strings include the punctuation exactly: the French lexical and warning prefixes have no
    // blank after the colon, the others do.
    struct Case {
        int language;
        const char *error, *lexical, *warning;
    } cases[] = {
        {1, "a.h(1) : Fehler: ", "a.h(2) : Lexikalischer Fehler: ", "Warnung 7: "},
        {2, "a.h(1) : Erreur : ", "a.h(2) : Erreur de lexique :", "Avertissement 7 :"},
        {3, "a.h(1) : エラー: ", "a.h(2) : 語句エラー: ", "警告 7: "},
    };
    for (const Case &c : cases) {
        // Two counted errors in each of three languages would make six and pass the limit of five.
        // reset also sets the language to 0, so it has to run before the case's language is
        // chosen.
        reset();
        settings.language = c.language;
        testing::internal::CaptureStdout();
        at(1, 0);
        err_error(17);
        at(2, 0);
        err_lexical(17);
        at(0, 0);
        err_warning(7);
        std::string out = testing::internal::GetCapturedStdout();
        // msg_text is asked while the case's language is still set, so both sides use the same
        // translation.
        std::string want1 = std::string(c.error) + msg_text(17) + "\n";
        std::string want2 = std::string(c.lexical) + msg_text(17) + "\n";
        std::string want3 = std::string(c.warning) + msg_text(58) + "\n";
        EXPECT_EQ(out, want1 + want2 + want3) << "language " << c.language;
    }
}

TEST_F(ErrTest, FatalAndCommandLineErrorsEndTheRunWithStatusOne)
{
    // A position is set on purpose: the patterns begin with the prefix, which shows that fatal
    // errors print no location.
    at(4, 0);
    EXPECT_EXIT((stdout_to_stderr(), err_report_fatal(93, 1024)), ::testing::ExitedWithCode(1),
                "^Fatal error: max of 1024 include files exceeded\n$");
    EXPECT_EXIT((stdout_to_stderr(), err_fatal_out_of_memory()), ::testing::ExitedWithCode(1),
                "^Fatal error: out of memory\n$");
    EXPECT_EXIT((stdout_to_stderr(), err_cmdline(1, "-Q")), ::testing::ExitedWithCode(1),
                "^Command line error: unrecognized parameter '-Q'$");
    // Matching the prefix alone leaves the message after it free to be in any language.
    settings.language = 3;   // the fatal prefix has no Japanese text
    EXPECT_EXIT((stdout_to_stderr(), err_report_fatal(25)), ::testing::ExitedWithCode(1),
                "^Fatal error: ");
}

TEST_F(ErrTest, InterruptEndsTheRunAtTheNextCountedReport)
{
    // Set in the child alone: the flag would end the next test of this
    // process at its first poll.
    EXPECT_EXIT((util_interrupt_flag = 1, err_error(17)), ::testing::ExitedWithCode(255), "");
}

TEST_F(ErrTest, ContinuationLineHasNoPrefix)
{
    // Both variants format like printf and end the line themselves.
    testing::internal::CaptureStdout();
    err_continue_line("%s: %s", "Had", "int");
    err_continue_line_alt("and: %s", "char *");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Had: int\nand: char *\n");
}

// ---------------------------------------------------------------------------
// Type-detail reporters

class ErrTypeDetailTest : public ErrTest {
protected:
    uint32_t saved_flags3 = 0;
    uint32_t saved_ptr_type = 0;
    // Owns the symbols that sym creates, so tests can hold plain pointers to them until the
    // fixture ends.
    testsupport::OwnedSymbols symbols;
    // A few types, built in place: int, char, char *, a C function (int)
    // returning int and one (char *) returning void.
    TypeNode int_t{}, char_t{}, char_ptr{}, void_t{}, f_int{}, f_charp{};
    Param p_int{}, p_charp{};
    FuncInfo alias_info{};

    void SetUp() override
    {
        // The base part must run first: it sets the error limit to 5, which is raised again below.
        ErrTest::SetUp();
        // Printable C++ names are built with the front end's allocator.
        testsupport::start_front_end();
        // Read after the front end has started, so TearDown returns to the values it left and not
        // to those before it.
        saved_flags3 = settings.flags3;
        saved_ptr_type = settings.ptr_type;
        // With no flag set the types print in C mode; a test that needs C++ sets its flag itself.
        settings.flags3 = 0;
        settings.ptr_type = ty_ptr;
        settings.max_errors = 1000;
        int_t.ty = ty_int;
        char_t.ty = ty_char;
        void_t.ty = ty_void;
        char_ptr.ty = ty_ptr;
        // next leads from a type to the one it is made from: from a pointer to what it points to,
        // from a function to what it returns.
        char_ptr.next = &char_t;
        p_int.type = &int_t;
        p_charp.type = &char_ptr;
        f_int.ty = ty_cfunc;
        f_int.tflags = TF_prototype | TF_fixed;
        f_int.next = &int_t;
        f_int.params = &p_int;
        // Copied after f_int is complete, so the type code and prototype flags carry over and just
        // the return type and the parameters differ.
        f_charp = f_int;
        f_charp.next = &void_t;
        f_charp.params = &p_charp;
    }

    void TearDown() override
    {
        // Undone in the reverse order of SetUp, the base part last.
        settings.flags3 = saved_flags3;
        settings.ptr_type = saved_ptr_type;
        ErrTest::TearDown();
    }

    Symbol *sym(const char *name, int sclass, TypeNode *type = nullptr)
    {
        // The type is optional: symbols that are just named in a message, such as members, have
        // none.
        Symbol *s = symbols.make(name, sclass);
        s->type = type;
        return s;
    }

    Symbol *class_sym(const char *name, TypeNode *type) { return sym(name, sc_struct, type); }

};

TEST_F(ErrTypeDetailTest, TypeMismatchLabelsFollowTheMessage)
{
    // Message 144 treats the types as equals and labels them "Had" and "and"; the cast messages
    // have a direction and use "from" and "to".
    struct Case {
        MessageId id;
        const char *want;
    } cases[] = {
        {144, "Error: type mismatch\nHad: int \nand: char *\n"},
        {114, "Error: illegal cast\nfrom: int \nto  : char *\n"},
        {116, "Error: need explicit cast to convert\nfrom: int \nto  : char *\n"},
        {122, "Error: need explicit cast for function parameter 2 to get\nfrom: int \nto  : char *\n"},
        {364, "Error: reinterpret_cast cannot cast away constness\nfrom: int \nto  : char *\n"},
    };
    for (const Case &c : cases) {
        int result = 0;
        EXPECT_EQ(output_of([&] { result = err_type_mismatch(c.id, &int_t, &char_ptr, 2); }), c.want);
        EXPECT_EQ(result, 1);
    }
    // A null second type drops the second detail line.
    EXPECT_EQ(output_of([&] { err_type_mismatch(144, &f_int, nullptr); }),
              "Error: type mismatch\nHad: int C func(int)\n");
}

TEST_F(ErrTypeDetailTest, SuppressedErrorHasNoDetailLines)
{
    Symbol *f = sym("f", sc_extern, &f_int);
    Symbol *cls = class_sym("C", &int_t);
    at(8, 0);
    std::string out = output_of([&] {
        // This one call prints; the six after it must hold back their headline and their type
        // lines alike.
        EXPECT_EQ(err_type_mismatch(144, &int_t, &char_ptr), 1);
        EXPECT_EQ(err_type_mismatch(144, &int_t, &char_ptr), 0);
        err_ambiguous_symbol(f, nullptr);
        err_redeclared(&int_t, &char_ptr, f);
        err_override_return_type(f, f);
        err_no_ctor_match(nullptr, cls);
        err_not_member(nullptr, cls, "m");
    });
    EXPECT_EQ(out, "a.h(8) : Error: type mismatch\nHad: int \nand: char *\n");
    EXPECT_EQ(err_count, 1);
}

TEST_F(ErrTypeDetailTest, AmbiguousSymbolsShowTheFunctionsTheyStandFor)
{
    Symbol *f = sym("f", sc_extern, &f_int);
    Symbol *g = sym("g", sc_extern, &f_charp);
    Symbol *alias = sym("g", sc_funcalias, &f_int);
    alias_info.alias_of = g;
    // The alias is declared with the type of f but leads to g. The output shows g(char *), so name
    // and parameters come from the target.
    alias->finfo = &alias_info;
    EXPECT_EQ(output_of([&] { err_ambiguous_symbol(f, alias); }),
              "Error: ambiguous reference to symbol\nHad: f(int)\nand: g(char *)\n");
    // A null second symbol stands for a built-in operator.
    EXPECT_EQ(output_of([&] { err_ambiguous_symbol(alias, nullptr); }),
              "Error: ambiguous reference to symbol\nHad: g(char *)\nand: Built-in operator\n");
}

TEST_F(ErrTypeDetailTest, NotMemberChoosesTheMessageByClassStateAndSuggestion)
{
    TypeNode defined{};
    defined.ty = ty_struct;
    TypeNode forward{};
    forward.ty = ty_struct;
    // A class that is declared but not defined selects the "undefined class" wording.
    forward.tflags = TF_forward | TF_size_open;
    Symbol *suggestion = sym("count", sc_member);
    struct Case {
        TypeNode *class_type;
        Symbol *suggestion;
        const char *want;
    } cases[] = {
        {&defined, nullptr, "Error: 'cnt' is not a member of 'C'\n"},
        {&defined, suggestion, "Error: 'cnt' is not a member of 'C', did you mean 'count'?\n"},
        {&forward, nullptr, "Error: 'cnt' is not a member of undefined class 'C'\n"},
        {&forward, suggestion, "Error: 'cnt' is not a member of undefined class 'C', did you mean 'count'?\n"},
    };
    for (const Case &c : cases) {
        Symbol *cls = class_sym("C", c.class_type);
        EXPECT_EQ(output_of([&] { err_not_member(c.suggestion, cls, "cnt"); }), c.want);
    }
}

TEST_F(ErrTypeDetailTest, DeclarationReportsShowTheOldTypeThenTheNewOne)
{
    Symbol *x = sym("x", sc_global, &int_t);
    // The first argument is the new type and the second the old one, while the output lists the
    // old one first.
    EXPECT_EQ(output_of([&] { err_redeclared(&char_ptr, &int_t, x); }),
              "Error: 'x' previously declared as something else\n"
              "It was declared as: int \n"
              "It is now declared: char *\n");

    // TearDown restores the flags, so C++ mode does not reach the next test.
    settings.flags3 = CFG3_cplusplus;
    Symbol *base_f = sym("f", sc_extern, &f_int);
    Symbol *derived_f = sym("g", sc_extern, &f_charp);
    EXPECT_EQ(output_of([&] { err_override_return_type(base_f, derived_f); }),
              "Error: return type of overriding function 'g' differs from that of 'f'\n"
              "It was declared as: void C func(char *)\n"
              "It is now declared: int C func(int)\n");
}

TEST_F(ErrTypeDetailTest, CallReportsListTheArgumentTypes)
{
    ExprNode a1{}, a2{};
    a1.type = &int_t;
    a2.type = &char_ptr;
    // Built from the tail, because each cell holds the address of the next one.
    ListCell second{nullptr, 1, &a2};
    ListCell first{&second, 1, &a1};
    Symbol *cls = class_sym("C", &int_t);
    EXPECT_EQ(output_of([&] { err_no_ctor_match(&first, cls); }),
              "Error: cannot find constructor for class matching C::C(int,char *)\n");
    // Starting at the second cell gives a list of one argument.
    EXPECT_EQ(output_of([&] { err_no_function_match(&second, "put"); }),
              "Error: no match for function 'put(char *)'\n");
    // A null list prints as empty parentheses.
    EXPECT_EQ(output_of([&] { err_no_function_match(nullptr, "put"); }), "Error: no match for function 'put()'\n");
    Symbol *member = sym("m", sc_member);
    EXPECT_EQ(output_of([&] { err_no_class_instance(member, cls); }),
              "Error: no instance of class 'C' for member 'm'\n");
}

}  // namespace
