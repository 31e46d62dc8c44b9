// The directives: #define with its stored text and its errors, redefinition
// and #undef, conditional compilation with the skipping of false groups,
// #line, #error, #ident, #pragma, and #include with its search and bounds.
#include "tests/unit/support/input.h"

#include <vector>

namespace {

using testsupport::stdout_to_stderr;

// Directive text goes in as a string or as a file, and the tests compare what comes out: the
// tokens, the printed messages, and the macro entries, include lists and counters left behind.
// Many tests are tables whose loop calls mode() to choose the dialect, then reads the row's text,
// then looks at the result, so the order within a loop matters. Input that ends the run is pushed
// first and read inside EXPECT_EXIT, in a child process, so the parent test goes on with its own
// state intact.
class DirectiveTest : public testsupport::PreprocessorTest {
protected:
    // The entries appended to the main source file's macro list by `text`;
    // the tokens go to *tokens.
    std::vector<MacroDef *> defined_by(const std::string &text, std::string *out,
                                       std::string *tokens)
    {
        // Entry 0 of the file table serves as the main source file here, and its macro list is the
        // one that grows.
        SourceFile *file = filetab_files[0];
        // The tail must be taken before the run. It points at the link that the next entry will be
        // stored in, so afterwards *tail is the first new entry and older ones are left out. A
        // null tail means the list has had no entry yet, and the walk starts at its head.
        MacroDef **tail = file->macros_tail;
        *tokens = run(text, out);
        std::vector<MacroDef *> v;
        for (MacroDef *m = tail ? *tail : file->macros; m; m = m->file_next)
            v.push_back(m);
        return v;
    }

    // The search resumes one character after the last match, so overlapping matches would count
    // too.
    static int count(const std::string &s, const std::string &what)
    {
        int n = 0;
        for (size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1))
            n++;
        return n;
    }
};

// An object-like macro and one with empty parentheses both give an empty string here. The
// object-like flag is what tells "#define X" from "#define F() x".
std::string params_of(const MacroDef *m)
{
    std::string s;
    for (ListCell *c = m->params; c; c = c->next) {
        if (!s.empty())
            s += ',';
        s += (const char *)c->data;
    }
    return s;
}

// ---------------------------------------------------------------------------
// #define

TEST_F(DirectiveTest, DefineStoresTheReplacementTextWithMarkers)
{
    enum { OBJ = MAC_object_like, VAR = MAC_variadic, PASTE = MAC_has_paste };
    // In the expected text a parameter stands as 0xFF and its number, counted from 1. With
    // parameters a,b the body "a ## b" becomes FF 01, the paste pair FF FB, then FF 02, and the
    // blanks around ## are gone. No zero byte occurs, so a plain string comparison sees the whole
    // text.
    struct Case {
        const char *line;
        char ansi;
        uint32_t flags3;
        const char *text;       // null: nothing is defined
        int mflags;             // of object-like, variadic, contains-a-paste
        const char *params;
        const char *message;    // printed, or null
    } cases[] = {
        {"#define F (x) x", 0, 0, "(x) x", OBJ, "", nullptr},
        {"#define F(x) x", 0, 0, "\xFF\x01", 0, "x", nullptr},
        {"#define F() x", 0, 0, "x", 0, "", nullptr},
        {"#define S(a) #a", 0, 0, "\xFF\xFA\x01", 0, "a", nullptr},
        {"#define S(a) # a", 0, 0, "\xFF\xFA\x01", 0, "a", nullptr},
        {"#define S(a) #b", 0, 0, "#b", 0, "a", "# must be followed by a parameter"},
        {"#define S(a) #1 a", 0, 0, "#1 \xFF\x01", 0, "a", "# must be followed by a parameter"},
        {"#define S(a) a #", 0, 0, "\xFF\x01 #", 0, "a", "# must be followed by a parameter"},
        {"#define H # x", 0, 0, "# x", OBJ, "", nullptr},
        {"#define P(a,b) a ## b", 0, 0, "\xFF\x01\xFF\xFB\xFF\x02", PASTE, "a,b", nullptr},
        {"#define P(a,b) a /**/ ## /**/ b", 0, 0, "\xFF\x01\xFF\xFB\xFF\x02", PASTE, "a,b", nullptr},
        {"#define E ## x", 0, 0, "x", OBJ, "", "## cannot appear at beginning or end"},
        {"#define E x ##", 0, 0, "x", OBJ | PASTE, "", "## cannot appear at beginning or end"},
        {"#define V(...) __VA_ARGS__", 0, 0, "\xFF\x01", VAR, "__VA_ARGS__", nullptr},
        {"#define V(a, ...) a", 'c', 0, "\xFF\x01", VAR, "a,__VA_ARGS__", nullptr},
        {"#define V(...) x", 'Y', 0, nullptr, 0, "", "')' expected"},
        {"#define G(args...) args", 0, 0, "\xFF\x01", VAR, "args,__VA_ARGS__", nullptr},
        {"#define G(args...) args", 'c', 0, nullptr, 0, "", "')' expected"},
        {"#define Q(a) \"a # b\" 'a'", 0, 0, "\"a # b\" 'a'", 0, "a", nullptr},
        {"#define D(y) \"\\\\\" y", 0, 0, "\"\\\\\" \xFF\x01", 0, "y", nullptr},
        {"#define X  a /* c */  b // d", 0, 0, "a b", OBJ, "", nullptr},
        {"#define X /* c */ a\t\t", 0, 0, "a", OBJ, "", nullptr},
        {"#define X", 0, 0, "", OBJ, "", nullptr},
        {"#define F(L) 10L L 1e+L", 0, 0, "10L \xFF\x01 1e+L", 0, "L", nullptr},
        {"#define F(x) s.x", 0, 0, "s.\xFF\x01", 0, "x", nullptr},
        {"#define F(a, a) a", 0, 0, "\xFF\x01", 0, "a,a", "'a' is already defined"},
        {"#define F(a", 0, 0, nullptr, 0, "", "')' expected"},
        {"#define F(a b) x", 0, 0, nullptr, 0, "", "')' expected"},
        {"#define F(1) x", 0, 0, nullptr, 0, "", "identifier expected"},
        {"#define F(a,) x", 0, 0, nullptr, 0, "", "identifier expected"},
        {"#define", 0, 0, nullptr, 0, "", "identifier expected"},
        {"#define 3 x", 0, 0, nullptr, 0, "", "identifier expected"},
        {"%:define S(a) %:a", 0, CFG3_digraphs, "\xFF\xFA\x01", 0, "a", nullptr},
        {"%:define P(a,b) a%:%:b", 0, CFG3_digraphs, "\xFF\x01\xFF\xFB\xFF\x02", PASTE, "a,b",
         nullptr},
        {"%:define O %:%x", 0, CFG3_digraphs, "%:%x", OBJ, "", nullptr},
    };
    for (const Case &c : cases) {
        mode(c.flags3, c.ansi);
        std::string out;
        // The extra line proves that the directive consumed exactly its own line. Even after an
        // error the rest of that line must yield no tokens, and "next" must still arrive.
        EXPECT_EQ(run(std::string(c.line) + "\nnext", &out), "next") << c.line;
        // An expected message may be any part of the output, while a row without one demands
        // complete silence.
        if (c.message)
            EXPECT_NE(out.find(c.message), std::string::npos) << c.line << "\n" << out;
        else
            EXPECT_EQ(out, "") << c.line;
        char name[32] = "";
        // The blank in the format skips white space, and the set stops at "(", a digit or a blank,
        // so "#define F(x) x" gives "F". For "#define 3 x" nothing matches, the name stays empty
        // and the lookup is skipped. The width of 31 leaves room for the final zero in the 32
        // bytes.
        sscanf(strstr(c.line, "define") + 6, " %31[A-Za-z_]", name);
        MacroDef *m = *name ? find(name) : nullptr;
        // A refused definition may still leave an entry in the table, so the test accepts either
        // no entry or one without the defined flag.
        if (!c.text) {
            EXPECT_TRUE(!m || !(m->mflags & MAC_defined)) << c.line;
            continue;
        }
        // This has to be an ASSERT because the checks after it dereference the entry.
        ASSERT_NE(m, nullptr) << c.line;
        EXPECT_STREQ((const char *)m->text, c.text) << c.line;
        // Other flag bits may be set as well, so the comparison is limited to the three that the
        // table describes.
        EXPECT_EQ(m->mflags & (OBJ | VAR | PASTE), c.mflags) << c.line;
        EXPECT_TRUE(m->mflags & MAC_defined) << c.line;
        EXPECT_EQ(params_of(m), c.params) << c.line;
    }
}

// A body too long for the buffer ends the run.
TEST_F(DirectiveTest, ReplacementTextHasAMaximumLength)
{
    // The two lengths sit on either side of the limit: 16368 characters are stored whole, and one
    // more is fatal.
    run("#define L " + std::string(16368, 'x'));
    EXPECT_EQ(strlen((const char *)find("L")->text), 16368u);
    push("#define L " + std::string(16369, 'x'));
    EXPECT_EXIT((stdout_to_stderr(), read_all()), ::testing::ExitedWithCode(1),
                "Fatal error: maximum macro text length of 16368 exceeded");
}

// A redefinition replaces the entry silently unless strict ANSI mode is on;
// the D writer hears of every definition; the file's list keeps them all.
TEST_F(DirectiveTest, RedefinitionRules)
{
    // Strict mode compares more than the stored text. X(a) a and X(b) b both store FF 01, yet the
    // changed parameter name is an error, while extra blanks around the same body are not. Giving
    // a keyword a second macro meaning is not reported either.
    struct Case {
        const char *text;
        char ansi;
        const char *result;     // the tokens of the last line
        bool error;             // "'X' is already defined"
    } cases[] = {
        {"#define X 1\n#define X 2\nX", 0, "2", false},
        {"#define X 1\n#define X 2\nX", 'c', "2", true},
        {"#define X 1\n#define X  1 \nX", 'c', "1", false},
        {"#define X(a) a\n#define X(b) b\nX(3)", 'c', "3", true},
        {"#define X(a) a\n#define X(a) a\nX(3)", 'c', "3", false},
        {"#define X(a) a\n#define X a\nX(3)", 'c', "a ( 3 )", true},
        {"#define X\n#define X()\nX()", 'c', "", true},
        {"#define int long\n#define int short\nint", 'c', "short", false},
    };
    for (const Case &c : cases) {
        mode(0, c.ansi);
        std::string out, tokens;
        std::vector<MacroDef *> list = defined_by(c.text, &out, &tokens);
        EXPECT_EQ(tokens, c.result) << c.text;
        EXPECT_EQ(out.find("already defined") != std::string::npos, c.error) << c.text << out;
        // Both definitions must be on the list, even when the second repeats the first word for
        // word. It is an ASSERT because list[1] is read next.
        ASSERT_EQ(list.size(), 2u) << c.text;
        // The name must now lead to the second entry itself, so a redefinition adds a new entry
        // and leaves the first one on the file's list.
        EXPECT_EQ(find(list[1]->name), list[1]) << c.text;
    }

    mode(0, 0);
    capture_d_output();
    quillan_include_depth = 1;
    run("#define X 1\n#define X 2");
    EXPECT_EQ(d_output(), "const X = 1;\nconst X = 2;\n");
}

// "defined" and the protected predefined macros can be neither defined nor
// undefined.
TEST_F(DirectiveTest, ProtectedNamesAreRefused)
{
    const char *lines[] = {
        "#define defined 1", "#undef defined", "#define __DATE__ 1",
        "#undef __DATE__", "#define __LINE__ 1", "#undef __LINE__",
    };
    for (const char *line : lines) {
        mode(0, 0);
        // The protected entries are set up again for each line, after mode(), and their addresses
        // are kept for the comparison at the end of the loop.
        MacroDef *date = pragma_define_protected("\"today\"", "__DATE__");
        MacroDef *lineno = pragma_define_protected(nullptr, "__LINE__");
        MacroDef *def = find("defined");
        std::string out;
        // The second line shows that the refusal had no effect: __DATE__ still expands to its text
        // and "defined" is still passed through as a plain name.
        EXPECT_EQ(run(std::string(line) + "\n__DATE__ defined", &out), "\"today\" defined") << line;
        std::string name = strchr(line, ' ') + 1;
        // For "#undef defined" there is no second blank. find() then returns npos and substr()
        // keeps the whole rest, which is the name.
        name = name.substr(0, name.find(' '));
        EXPECT_EQ(out, "Preprocessor error: macro '" + name + "' can't be #undef'd or #define'd\n")
            << line;
        // Comparing addresses catches an entry that was replaced by an equal one, which a
        // comparison of texts would miss.
        EXPECT_EQ(find("__DATE__"), date);
        EXPECT_EQ(find("__LINE__"), lineno);
        EXPECT_EQ(find("defined"), def);
        EXPECT_FALSE(def->mflags & MAC_defined);
    }
}

// ---------------------------------------------------------------------------
// #undef

TEST_F(DirectiveTest, UndefKeepsKeywordsAndTheFileList)
{
    std::string out;
    EXPECT_EQ(run("#define X 1\n#undef X\nX"), "X");
    // The macro hides the keyword just while it is defined. The entry must keep its keyword code
    // through both directives, or the last "int" would come back as an ordinary identifier.
    EXPECT_EQ(run("#define int long\nint\n#undef int\nint"), "long int");
    EXPECT_EQ(find("int")->keyword_code, tok_int);

    // An unknown name gets an undefined entry; each change is on the list.
    std::string tokens;
    std::vector<MacroDef *> list =
        defined_by("#undef Y\n#define A 1\n#undef A\n#define A 2\nA", &out, &tokens);
    EXPECT_EQ(out, "");
    EXPECT_EQ(tokens, "2");
    // The four entries are Y undefined, A as 1, A undefined and A as 2. An #undef appends an entry
    // of its own and leaves the earlier one unchanged, so the text "1" can still be read from the
    // list.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_STREQ(list[0]->name, "Y");
    EXPECT_EQ(list[0]->mflags & MAC_defined, 0);
    EXPECT_STREQ((const char *)list[1]->text, "1");
    EXPECT_EQ(list[2]->mflags & MAC_defined, 0);
    EXPECT_STREQ((const char *)list[3]->text, "2");
    EXPECT_EQ(find("A"), list[3]);
    EXPECT_TRUE(lexer_mode & LEX_macro_changed);

    // The bad operand gives one message, and the 4 after it is dropped with the rest of the line.
    EXPECT_EQ(run("#undef 3 4\nz", &out), "z");
    EXPECT_EQ(out, "Preprocessor error: identifier expected\n");
    mode(0, 'c');
    EXPECT_EQ(run("#undef Z junk\nz", &out), "z");
    EXPECT_EQ(out, "Preprocessor error: end of line expected\n");
}

// A long sorted run of #define lines, with #undef and redefinitions among
// them after the table has rebuilt parts of its trees: each name expands
// to its last definition and an undefined one stays a name.
TEST_F(DirectiveTest, LongSortedRunsOfDefinitions)
{
    std::string text, expect;
    char line[64];
    const int n = 2000;
    // Zero padding to four digits makes the names ascend in text order as well as in number, which
    // is what gives the table sorted input.
    for (int i = 0; i < n; i++) {
        snprintf(line, sizeof line, "#define N%04dA %d\n", i, i);
        text += line;
    }
    for (int i = 0; i < n; i += 97) {
        snprintf(line, sizeof line, "#undef N%04dA\n#define N%04dA x%d\n", i, i, i);
        text += line;
    }
    text += "#undef N0500A\n";
    // The lookups step by 50 and the redefinitions by 97, and below 2000 the two meet just at 0.
    // So N0000A must give x0, N0050A gives 50, and N0500A, undefined last, gives its own name.
    for (int i = 0; i < n; i += 50) {
        snprintf(line, sizeof line, "N%04dA ", i);
        text += line;
        if (i == 500)
            snprintf(line, sizeof line, "N0500A ");
        else if (i % 97 == 0)
            snprintf(line, sizeof line, "x%d ", i);
        else
            snprintf(line, sizeof line, "%d ", i);
        expect += line;
    }
    // Tokens are joined by single blanks with none at the end, so the last blank is removed.
    expect.pop_back();
    EXPECT_EQ(run(text), expect);
}

// ---------------------------------------------------------------------------
// Conditional compilation

struct CondCase {
    const char *text;
    const char *tokens;
    std::string messages;   // every line printed, in order
};

// Each constant is a complete printed line with its newline, so a row lists several messages by
// joining them in the order they appear, as in e28 + e30 + e30.
const std::string e19 = "Preprocessor error: identifier expected\n";
const std::string e20 = "Lexical error: unrecognized preprocessing directive\n";
const std::string e22 = "Preprocessor error: end of line expected\n";
const std::string e28 = "Preprocessor error: '#endif' found without '#if'\n";
const std::string e30 = "Preprocessor error: '#else' or '#elif' found without '#if'\n";

TEST_F(DirectiveTest, ConditionalGroups)
{
    // The first true group wins and later conditions no longer matter: with conditions 0, 0, 2, 1
    // the third group is read, since any nonzero value is true, and both the fourth and the #else
    // are skipped. An undefined name in a condition counts as 0. An #elseif ends a true group and
    // what follows it is skipped, without a message in this mode.
    const CondCase cases[] = {
        {"#if 0\na\n#elif 1\nb\n#else\nc\n#endif\nd", "b d", ""},
        {"#if 1\na\n#elif 1\nb\n#else\nc\n#endif", "a", ""},
        {"#if 0\na\n#elif 0\nb\n#else\nc\n#endif", "c", ""},
        {"#if 0\na\n#elif 0\nb\n#elif 2\nc\n#elif 1\nd\n#else\ne\n#endif", "c", ""},
        {"#define N 3\n#if N\nyes\n#endif", "yes", ""},
        {"#define X\n#ifdef X\na\n#else\nb\n#endif\n#ifndef X\nc\n#else\nd\n#endif", "a d", ""},
        {"#ifdef int\na\n#endif\nb", "b", ""},
        // Nested conditionals in a false group are counted; their #else
        // and #elif mean nothing.
        {"#if 0\n#if 1\na\n#else\nb\n#endif\nc\n#elif 1\nd\n#else\ne\n#endif", "d", ""},
        {"#if 1\n#if 0\na\n#else\nb\n#endif\n#endif", "b", ""},
        {"#if 0\n#ifdef X\n#elif 1\n#endif\n#else\nz\n#endif", "z", ""},
        // Lines that are no directives, and literals, hide nothing.
        {"#if 0\n'#endif'\n\"#endif\"\n# /* c */ endif\ny", "y", ""},
        {"#if 0\n#foo\n# 12\n#\n#endif\nz", "z", ""},
        {"#if 0\n/*\n#endif\n*/\n#endif\nz", "z", ""},
        {"#if 0\n#define X /*\n#endif\n*/\n#endif\nz", "z", ""},
        // A comment that starts after text on a line is not seen.
        {"#if 0\nx /* a\n#endif */\ny\n#endif\nz", "y z", e28},
        // Errors.
        {"#if 0\n#else\n#else\n#endif\nz", "z", e30},
        {"#if 1\n#else\n#else\nb\n#endif\nz", "z", e30},
        {"#if 0\n#else\n#elif 1\nb\n#endif\nz", "b z", e30},
        {"#endif\n#else\n#elif 1\nz", "z", e28 + e30 + e30},
        {"#if 1 junk\na\n#endif\nb", "a b", e22 + e28},   // no level was pushed
        {"#ifdef 3\na\n#endif", "a", e19 + e28},
        {"#ifdef\na", "a", e19},
        {"#if x\na\n#endif\nb", "b", ""},
        // Unknown directives: the rest of the line is read as tokens.
        {"#foo bar\nx", "bar x", e20},
        {"#if 1\na\n#elseif 1\nb\n#endif", "a", ""},
        // A "#" alone is ignored; the next line reads as usual.
        {"#define N 1\n#\nint N", "int 1", ""},
        // A directive runs wherever "#" and its name stand.
        {"a #define X 1\nX", "a 1", ""},
        {"#pragma pack(1) /* x\n*/\nz", "z", ""},
        {"#ident \"v1\"\nx", "x", ""},
        {"#ident 3\nx", "x", "Preprocessor error: string expected\n"},
    };
    for (const CondCase &c : cases) {
        mode(0, 0);
        std::string out;
        EXPECT_EQ(run(c.text, &out), c.tokens) << c.text;
        EXPECT_EQ(out, c.messages) << c.text;
        // The level count must come out even in the error rows too. A stray #endif or #else must
        // not take it below zero, and an #if that was refused must not have raised it.
        EXPECT_EQ(pragma_cond_depth, 0) << c.text;
    }
}

// Strict ANSI mode: comments and literals of a false group's lines are
// followed, and unknown directives are reported there too.
TEST_F(DirectiveTest, ConditionalGroupsInStrictMode)
{
    const CondCase cases[] = {
        {"#if 0\nx /* a\n#endif */\ny\n#endif\nz", "z", ""},
        {"#if 0\nx \"/*\"\n#endif\nz", "z", ""},
        {"#if 0\nx don't\n#endif\nz", "z", ""},        // a literal ends at the line end
        {"#if 0\n#include <a/*b.h>\n#endif\nz", "z", ""},
        {"#if 0\n#line 1 \"/*\"\n#endif\nz", "z", ""},
        {"#if 0\n#foo\n#endif\nz", "z", e20},
        {"#if 1\na\n#elseif 1\nb\n#endif", "a", e20},
        {"#ifdef X junk\n#endif\nz", "z", "Preprocessor error: end of line expected\n"},
        {"#ident \"v\"\nz", "z", "Preprocessor error: unrecognized pragma\n"},
    };
    for (const CondCase &c : cases) {
        mode(0, 'c');
        std::string out;
        EXPECT_EQ(run(c.text, &out), c.tokens) << c.text;
        EXPECT_EQ(out, c.messages) << c.text;
        EXPECT_EQ(pragma_cond_depth, 0) << c.text;
    }
}

TEST_F(DirectiveTest, EndOfInputInsideAConditional)
{
    std::string out;
    EXPECT_EQ(run("#if 1\na"), "a");
    // Reaching the end in a group that is being read leaves the level open. The report comes from
    // the separate balance check called below, which needs this count to be still 1.
    EXPECT_EQ(pragma_cond_depth, 1);
    testing::internal::CaptureStdout();
    pragma_if_balance_check();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Preprocessor error: end of file found before '#endif'\n");

    mode(0, 0);
    // The input ends with two levels open, but in a group that is being read, so the end is an
    // ordinary end of input.
    push("#if 0\na\n#else\n#if 1\n");
    EXPECT_EQ(read_all(), "");
    mode(0, 0);
    // Here the input ends while a false group is being skipped. The search for its #endif cannot
    // finish, so this is fatal at once and does not wait for the balance check.
    push("#if 0\na\n");
    EXPECT_EXIT((stdout_to_stderr(), read_all()), ::testing::ExitedWithCode(1),
                "end of file found before '#endif'\nFatal error: premature end of source file");
}

// Conditionals of any length and depth take no stack: a long #elif chain
// and deep nesting are read in loops.
TEST_F(DirectiveTest, LongChainsAndDeepNesting)
{
    std::string text = "#if 0\n";
    for (int i = 0; i < 100000; i++)
        text += "#elif 0\n";
    text += "#else\nok\n#endif\n";
    EXPECT_EQ(run(text), "ok");

    // These 1000 levels go well past the limit of 256 tested below, and they are accepted because
    // each #if is finished at the end of its own line.
    text.clear();
    for (int i = 0; i < 1000; i++)
        text += "#if 1\n";
    text += "x\n";
    for (int i = 0; i < 1000; i++)
        text += "#endif\n";
    EXPECT_EQ(run(text), "x");
    EXPECT_EQ(pragma_cond_depth, 0);

    // Directives that run inside one another's lines are bounded.
    text.clear();
    // All 300 stand on one line, so each #if meets the next one before it has finished its own
    // line. That nesting of running directives is what the limit of 256 counts.
    for (int i = 0; i < 300; i++)
        text += "#if 1 ";
    push(text);
    EXPECT_EXIT((stdout_to_stderr(), read_all()), ::testing::ExitedWithCode(1),
                "Fatal error: directives nested more than 256 levels deep");
}

// With "-e" every identifier that a directive reads without expansion is
// given back to the expanded-line buffer, so the buffer's hold comes out
// even.
TEST_F(DirectiveTest, ExpandedLineHoldIsBalanced)
{
    settings.flags2 = CFG2_expand;
    settings.expand_listing = 1;
    EXPECT_EQ(run("#define F(a, b) a\n#ifdef F\n#undef F\n#endif\n#if 0\nx\n#else\ny\n"
                  "#endif\n#ifndef F\nz\n#endif\n"),
              "y z");
    // While the hold is nonzero, characters are neither added to the buffer nor taken back. One
    // left over from any of these directives would silence the listing from there on.
    EXPECT_EQ(blklst_listing_suspend, 0);
}

// ---------------------------------------------------------------------------
// #line, #error

TEST_F(DirectiveTest, LineSetsTheNextLinesNumberAndFile)
{
    pragma_define_protected(nullptr, "__LINE__");
    pragma_define_protected(nullptr, "__FILE__");
    // A #line gives the number of the line after it, and without a file name it keeps the last
    // one, so y is at 7 of b.h. The number may come from a macro, and 12_34 reads as 1234. That
    // line is 1234, the #define of LN is 1235 and its use is 1236, which is what __LINE__ in the
    // body yields: the line of use, not of definition.
    write("m.h", "a __LINE__\n#line 100 \"b.h\"\nx __LINE__ __FILE__\n#line 7\ny __LINE__ __FILE__\n"
                 "#define N 40\n#line N\n__LINE__\n#line 12_34\n__LINE__\n"
                 "#define LN(x) x __LINE__\nLN(2)\n");
    push_main("m.h");
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_all(), "a 1 x 100 \"b.h\" y 7 \"b.h\" 40 1234 2 1236");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"#line x\nz\n", "Preprocessor error: line number expected"},
        {"#line 10x\nz\n", "Preprocessor error: unrecognized token"},
        {"#line 10 20\nz\n", "Lexical error: end of line expected"},
        {"#line 10 \"n.h\" 2\nz\n", "Lexical error: end of line expected"},
        {"#line 5 L\"w.h\"\nz\n", "Preprocessor error: string expected"},
    };
    for (const Case &c : cases) {
        mode(0, 0);
        write("e.h", c.text);
        push_main("e.h");
        testing::internal::CaptureStdout();
        // Whatever is wrong with the directive, the rest of its line is dropped and the next line
        // is read as usual.
        EXPECT_EQ(read_all(), "z") << c.text;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.message), std::string::npos) << c.text << out;
    }
}

TEST_F(DirectiveTest, ErrorPrintsTheLineAndEndsTheRun)
{
    write("f.h", "a\n#error text goes \\\n  on here\nb\n");
    push_main("f.h");
    EXPECT_EXIT((stdout_to_stderr(), read_all()), ::testing::ExitedWithCode(1),
                "Error f\\.h 3: text goes   on here\n");
    mode(0, 0);
    // The tab and blank after the name are skipped, and the 100 characters are cut to 79. The
    // pattern has text before the run of x and a newline after it, so exactly 79 must be printed.
    // With no file pushed, the position prints as "preprocessed 0".
    push("#error\t " + std::string(100, 'x') + "\nb");
    EXPECT_EXIT((stdout_to_stderr(), read_all()), ::testing::ExitedWithCode(1),
                "Error preprocessed 0: x{79}\n");
}

// ---------------------------------------------------------------------------
// #include

TEST_F(DirectiveTest, IncludeSearchesAndReadsOnAfterTheFile)
{
    write("inc_main.h", "#include \"sub/a.h\"\nafter_a\n#include <c.h> // note\nafter_c\n"
                    "#define H \"sub/a.h\"\n#include H\nend\n");
    write("sub/a.h", "in_a\n#include \"b.h\"\n");   // next to its includer
    // This file has no final newline. Its last token must still end there and not run into the
    // text that follows the #include.
    write("sub/b.h", "in_b");
    write("inc/c.h", "in_c\n");
    list_add_last(mem_copy_string("inc"), &cmd_include_dirs);
    capture_d_output();
    push_main("inc_main.h");
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_all(), "in_a in_b after_a in_c after_c in_a in_b end");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(lexer_mode & LEX_included);

    // The D writer hears of each include of the main file once.
    std::string d = d_output();
    // The main file includes sub/a.h twice, once by name and once through the macro H, and each
    // use is written. The header b.h is included from a.h and not from the main file, so it must
    // not appear.
    EXPECT_EQ(count(d, "import a;\n"), 2) << d;
    EXPECT_EQ(count(d, "import std.c.c;\n"), 1) << d;
    EXPECT_EQ(count(d, "import b;\n"), 0) << d;

    // Every include is recorded with its includer.
    SourceFile *main_file = filetab_find("inc_main.h");
    SourceFile *a = filetab_find("sub/a.h");
    ASSERT_NE(main_file, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(list_length(main_file->includes), 3);
    EXPECT_EQ(main_file->includes->data, a);
    EXPECT_EQ(main_file->includes->next->data, filetab_find("inc/c.h"));
    // The file a.h was read twice and recorded its include of b.h each time, so repeated includes
    // are not merged in these lists.
    EXPECT_EQ(list_length(a->includes), 2);
    EXPECT_EQ(file_include_depth, 0);
}

TEST_F(DirectiveTest, IncludeOfAOnceFileIsRecordedButNotRead)
{
    write("once_main.h", "#include \"o.h\"\nmid\n#include \"o.h\"\nend\n");
    write("o.h", "in_o\n");
    push_main("once_main.h");
    // Reading token by token stops the input after "mid", before the second #include has been
    // processed. That is the moment at which the flag can be set and still take effect.
    EXPECT_EQ(token_next(), tok_ident);
    EXPECT_STREQ(token_cur.ident, "in_o");
    EXPECT_EQ(token_next(), tok_ident);
    EXPECT_STREQ(token_cur.ident, "mid");
    SourceFile *o = filetab_find("o.h");
    ASSERT_NE(o, nullptr);
    o->fflags |= SF_once;
    EXPECT_EQ(read_all(), "end");
    // Both includes are on the list although the second one produced no tokens.
    EXPECT_EQ(list_length(filetab_find("once_main.h")->includes), 2);
    o->fflags &= ~SF_once;
}

TEST_F(DirectiveTest, IncludeAliasesNameAnotherFile)
{
    write("real.h", "real\n");
    write("alias_main.h", "#include \"alias.h\"\n#include <real.h>\n");
    list_add_last(mem_copy_string("."), &cmd_include_dirs);
    // The existing list is set aside so that the lookup sees this test's pair alone, and it is put
    // back at the end.
    ListCell *saved = pragma_include_aliases[0];
    pragma_include_aliases[0] = nullptr;
    // Names and replacements are consecutive cells, so the order of these two calls matters. The
    // file asks for "alias.h" and the list says "ALIAS.H", so the match ignores case.
    list_add_last(const_cast<char *>("ALIAS.H"), &pragma_include_aliases[0]);
    list_add_last(const_cast<char *>("real.h"), &pragma_include_aliases[0]);
    push_main("alias_main.h");
    // The main file is already on the stack. The empty text adds nothing, and run() reads through
    // to the file below it.
    EXPECT_EQ(run(""), "real real");
    list_release(&pragma_include_aliases[0]);
    pragma_include_aliases[0] = saved;
}

TEST_F(DirectiveTest, IncludeErrors)
{
    std::string out;
    // A bad or missing file name is an ordinary error: the line is dropped and reading continues,
    // unlike a file that cannot be opened, which ends the run below.
    EXPECT_EQ(run("#include junk\nz\n#include\nw", &out), "z w");
    EXPECT_EQ(out, "Preprocessor error: filespec string expected\n"
                   "Preprocessor error: filespec string expected\n");

    // The message shows the name without its outer blanks, so they are trimmed before the file is
    // looked for.
    write("err_main.h", "#include \" nope.h \"\n");
    push_main("err_main.h");
    EXPECT_EXIT((stdout_to_stderr(), read_all()), ::testing::ExitedWithCode(1),
                "Fatal error: unable to open input file 'nope.h'");

    mode(0, 0);
    // A file that includes itself without a condition would never end, so the depth limit is what
    // stops it.
    write("self.h", "#include \"self.h\"\n");
    push_main("self.h");
    EXPECT_EXIT((stdout_to_stderr(), read_all()), ::testing::ExitedWithCode(1),
                "Fatal error: include files nested more than 256 levels deep");

    // The interrupt flag is polled at every #include.
    mode(0, 0);
    write("x.h", "x\n");
    push("#include \"x.h\"\n");
    // The flag is set inside the statement, and so in the child process, which leaves the parent's
    // flag clear. It is set before any reading starts, so the first #include finds it and the run
    // ends with status 255.
    EXPECT_EXIT((util_interrupt_flag = 1, read_all()), ::testing::ExitedWithCode(255), "");
}

}  // namespace
