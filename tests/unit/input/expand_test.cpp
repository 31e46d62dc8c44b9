// Macro-call expansion: the token stream that function-like and object-like
// macros give, with "#", "##", variadic arguments, nesting and recursion;
// the text routines of substitution; and the bounds on expansion.
#include "tests/unit/support/input.h"

#include <vector>

namespace {

using testsupport::stdout_to_stderr;

struct StreamCase {
    const char *text;       // definitions and the text that uses them
    const char *tokens;     // what the parser sees
};

class ExpandTest : public testsupport::PreprocessorTest {
protected:
    void expect_streams(const std::vector<StreamCase> &cases)
    {
        for (const StreamCase &c : cases) {
            mode(0, 0);
            EXPECT_EQ(run(c.text), c.tokens) << c.text;
            EXPECT_EQ(blklst_top, nullptr) << c.text;
            EXPECT_EQ(blklst_listing_suspend, 0) << c.text;
        }
    }
};

TEST_F(ExpandTest, FunctionLikeAndObjectLikeCalls)
{
    expect_streams({
        {"#define F (x) x\nF(1)", "( x ) x ( 1 )"},   // a blank makes it object-like
        {"#define F(x) x\nF(1)", "1"},
        {"#define F(x) x\nF + (1)", "F + ( 1 )"},     // no call
        {"#define F(x) x\nF\n(2)", "2"},              // the call may span lines
        {"#define F(x) x\nF /* c */ (3)", "3"},
        {"#define F() done\nF()", "done"},
        {"#define F(a, b) b a\nF( (1,2) , [3] )", "[ 3 ] ( 1 , 2 )"},
        {"#define F(a) -a-\nF(\"x,)\")", "- \"x,)\" -"},
        {"#define g(x) [x]\ng(g(1))", "[ [ 1 ] ]"},
        {"#define N 10\n#define g(x) [x]\ng(N) N", "[ 10 ] 10"},
        // The name of an object-like macro expands to a function-like
        // macro's name that takes its arguments from the text after it.
        {"#define h f2\n#define f2(x) <x>\nh(1)", "< 1 >"},
        // Arguments may run past the end of the replacement text.
        {"#define f(a, b) a-b\n#define h f(1,\nh 2)", "1 - 2"},
        // The letters of a number name no parameter and no macro.
        {"#define F(x) 0x##x\n#define A 1\nF(A)", "10"},
        {"#define x1E 5\n#define I(x) x\nI(0x1E) x1E", "30 5"},
    });
}

TEST_F(ExpandTest, EmptyArgumentsAndEmptyExpansions)
{
    expect_streams({
        {"#define e(x) [x]\ne()", "[ ]"},
        {"#define E\na E b", "a b"},
        {"#define E\n#define F(x) x\nF(E)", ""},
        {"#define e(x, y) x|y\ne(,) e(1,) e(,2)", "| 1 | | 2"},
        {"#define cat(a, b) a ## b\ncat(, y) cat(x, ) [cat(,)]", "y x [ ]"},
    });
}

TEST_F(ExpandTest, StringizingAndPasting)
{
    expect_streams({
        {"#define s(x) #x\ns(a  +  b)", "\"a + b\""},
        {"#define s(x) # x\ns( \"q\\n\" )", "\"\\\"q\\\\n\\\"\""},
        {"#define s(x) #x\ns('\\'')", "\"'\\\\''\""},
        {"#define s(x) #x\ns(\\n)", "\"\\x0A\""},         // outside a literal: as it stands
        {"#define s(x) #x\ns()", "\"\""},
        {"#define N 5\n#define s(x) #x\ns(N)", "\"N\""},  // not expanded first
        {"#define N 5\n#define s(x) #x\n#define xs(x) s(x)\nxs(N)", "\"5\""},
        // A function-like macro's name without "(" keeps the blank after it,
        // also before a "/" that starts no comment.
        {"#define s(x) #x\n#define xs(x) s(x)\n#define f(a) a\nxs(f /2) xs(f/2) xs(f /**/ 2) xs(f 2)",
         "\"f /2\" \"f/2\" \"f 2\" \"f 2\""},
        {"#define cat(a, b) a ## b\n#define xy 42\ncat(x, y)", "42"},
        {"#define cat(a, b) a ## b\ncat(1, 2)", "12"},
        {"#define N 5\n#define cat(a, b) a ## b\ncat(N, 1)", "N1"},
        {"#define cat3(a, b, c) a ## b ## c\ncat3(x, 1 , y)", "x1y"},
        {"#define glue x ## y\nglue", "xy"},
    });
}

TEST_F(ExpandTest, VariadicMacros)
{
    expect_streams({
        {"#define V(...) __VA_ARGS__\nV(1, 2, 3)", "1 , 2 , 3"},
        {"#define V(...) [__VA_ARGS__]\nV()", "[ ]"},
        {"#define W(a, ...) a + __VA_ARGS__\nW(1)", "1 +"},
        {"#define W(a, ...) a + __VA_ARGS__\nW(1, 2, (3, 4))", "1 + 2 , ( 3 , 4 )"},
        {"#define S(...) #__VA_ARGS__\nS(a,b)", "\"a,b\""},
        {"#define G(args...) args\nG(1, 2)", "1"},          // the rest is __VA_ARGS__
    });
}

// A macro met inside its own expansion stays as it is, in every later
// rescan and in the parser's tokens.
TEST_F(ExpandTest, RecursiveMacrosStopAtTheirOwnName)
{
    expect_streams({
        {"#define foo foo + 1\nfoo", "foo + 1"},
        {"#define A B\n#define B A\nA B", "A B"},
        {"#define f(x) x f\nf(1)(2)", "1 f ( 2 )"},
        {"#define f(x) g(x)\n#define g(x) f(x)\nf(1)", "f ( 1 )"},
        {"#define f(x) x + f(x)\nf(f(1))", "1 + f ( 1 ) + f ( 1 + f ( 1 ) )"},
        {"#define m() m\nm()()", "m ( )"},
        // A name right after digits that no number takes is a name of its
        // own, and stops too; letters a number takes stay in it.
        {"#define X 2X\nX", "2 X"},
        {"#define X 7 + 2X\nX", "7 + 2 X"},
        {"#define UL 1UL\nUL", "1"},
    });
}

// The separator keeps an expansion from fusing with what stands next to it.
TEST_F(ExpandTest, ExpansionsDoNotFuseWithTheirNeighbours)
{
    expect_streams({
        {"#define P +\na+P+b", "a + + + b"},
        {"#define M -\n-M", "- -"},
        {"#define E\n+E+", "+ +"},
        {"#define I(x) x\nI(+)+", "+ +"},
    });
}

// An 0xFF byte of the source is stored twice in the replacement text and
// comes out as one.
TEST_F(ExpandTest, ByteFFSurvivesTheReplacementText)
{
    mode(0, 0);
    EXPECT_EQ(run("#define Q \"a\xFF" "b\"\nQ"), "\"a\\xFFb\"");
    MacroDef *q = find("Q");
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ((const char *)q->text, "\"a\xFF\xFF" "b\"");
}

// ---------------------------------------------------------------------------
// The text routines

TEST_F(ExpandTest, TrimmingArgumentsAndExpansions)
{
    struct Case {
        const char *in, *arg, *expansion;
    } cases[] = {
        {"", "", ""},
        {"  a b  ", "a b", "a b"},
        {"\xFE \xFD" "a\xFD\xFE" "b \xFD\xFE ", "ab", "\xFD" "a\xFD\xFE" "b\xFD"},
        {"\xFD", "", "\xFD"},
        {" \xFD \xFD ", "", "\xFD\xFD"},
    };
    for (const Case &c : cases) {
        char *a = heap_strdup(c.in);
        EXPECT_STREQ(blklst_trim_arg(a), c.arg) << c.in;
        heap_free(a);
        char *e = heap_strdup(c.in);
        EXPECT_STREQ(blklst_trim_expansion(e), c.expansion) << c.in;
        heap_free(e);
    }
}

TEST_F(ExpandTest, StringizeEscapesLiteralsAndQuestionMarks)
{
    struct Case {
        const char *arg, *literal;
    } cases[] = {
        // Blank runs were collapsed when the argument was collected.
        {"a \"b\\n\" ?", "\"a \\\"b\\\\n\\\" \\?\""},
        {" \xFD\xFE x \xFE\xFD ", "\"x\""},
        {"\xFCn + \xFE m", "\"n +  m\""},
        {"'\"' \\", "\"'\\\"' \\\""},       // a backslash outside a literal stays single
        {"\"\\\\\" x", "\"\\\"\\\\\\\\\\\" x\""},   // an escaped backslash does not escape the quote
        {"", "\"\""},
    };
    for (const Case &c : cases) {
        char *s = blklst_stringize(c.arg);
        EXPECT_STREQ(s, c.literal) << c.arg;
        heap_free(s);
    }
}

TEST_F(ExpandTest, ArgumentByNumber)
{
    ListCell *args = nullptr;
    list_add_last(const_cast<char *>("a"), &args);
    list_add_last(const_cast<char *>("b"), &args);
    EXPECT_STREQ(blklst_arg_at(1, args), "a");
    EXPECT_STREQ(blklst_arg_at(2, args), "b");
    EXPECT_EQ(blklst_arg_at(3, args), nullptr);
    EXPECT_EQ(blklst_arg_at(0, args), nullptr);
    list_release(&args);
}

// Substitution with arguments that carry no-expansion markers, as a call
// met during a rescan collects them.
TEST_F(ExpandTest, PastingMarkedArguments)
{
    struct Case {
        const char *a, *b, *text;
    } cases[] = {
        {"\xFCr", " 1", "r1"},          // a marked name that ends the left side
        {"", " \xFCy", "\xFCy"},        // nothing on the left: the mark stays
        {"a ", " b", "ab"},
        {"x\xFD", "\xFD y", "xy"},
        {"1 + \xFCr", "2", "1 + r2"},
        {"\xFCr + 1", "2", "\xFCr + 12"},   // the marked name does not end it
    };
    MacroDef *m = pragma_define_macro("", "P");
    m->mflags &= (uint8_t)~MAC_object_like;
    m->text = (unsigned char *)const_cast<char *>("\xFF\x01\xFF\xFB\xFF\x02");
    for (const Case &c : cases) {
        ListCell *args = nullptr;
        list_add_last(heap_strdup(c.a), &args);
        list_add_last(heap_strdup(c.b), &args);
        char *s = blklst_macro_substitute(args, m);
        EXPECT_STREQ(s, c.text) << c.a << "##" << c.b;
        heap_free(s);
    }
    // A parameter without an argument stands for nothing.
    m->text = (unsigned char *)const_cast<char *>("[\xFF\x01|\xFF\x02]");
    ListCell *args = nullptr;
    list_add_last(heap_strdup("1"), &args);
    char *s = blklst_macro_substitute(args, m);
    EXPECT_STREQ(s, "[1|]");
    heap_free(s);
}

// ---------------------------------------------------------------------------
// Bounds

// Parameter numbers stop below the marker values: a 250th parameter would
// be stored as the stringize marker.
TEST_F(ExpandTest, ParameterCountEndsBelowTheMarkerValues)
{
    for (int count : {249, 250}) {
        mode(0, 0);
        std::string params, args;
        for (int i = 1; i <= count; i++) {
            if (i > 1) {
                params += ',';
                args += ',';
            }
            params += 'p';
            params += std::to_string(i);
            args += std::to_string(i);
        }
        std::string text = "#define F(" + params + ") p" + std::to_string(count) + " p1\nF(" +
                           args + ")";
        std::string out;
        std::string tokens = run(text, &out);
        if (count == 249) {
            EXPECT_EQ(tokens, "249 1");
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(out, "Preprocessor error: 250 exceeds maximum of 249 macro parameters\n");
            EXPECT_EQ(find("F"), nullptr);   // refused: F( is not a call
            EXPECT_EQ(tokens.substr(0, 4), "F ( ");
        }
    }
}

// Deep nesting ends with a fatal error instead of exhausting the stack.
TEST_F(ExpandTest, NestingDepthIsBounded)
{
    auto nested_calls = [](int depth) {
        std::string s = "#define f(x) x\n";
        for (int i = 0; i < depth; i++)
            s += "f(";
        s += "1";
        for (int i = 0; i < depth; i++)
            s += ")";
        return s;
    };
    EXPECT_EQ(run(nested_calls(100)), "1");

    auto chain = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; i++)
            s += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
        return s + "M0";
    };
    mode(0, 0);
    EXPECT_EQ(run(chain(200)), "M200");

    const char *message = "Fatal error: macro expansions nested more than 256 levels deep";
    mode(0, 0);
    push(nested_calls(300));
    EXPECT_EXIT((stdout_to_stderr(), read_all()), ::testing::ExitedWithCode(1), message);
    mode(0, 0);
    push(chain(300));
    EXPECT_EXIT((stdout_to_stderr(), read_all()), ::testing::ExitedWithCode(1), message);
}

}  // namespace
