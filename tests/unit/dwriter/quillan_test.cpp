// The D writer's module header, emit test, include hooks, line echo and
// macro constants, driven through the hooks with hand-made input blocks
// and macro entries; the D stream is a memory stream.
#include "tests/unit/support/fixtures.h"

#include <cstddef>

#include "dwriter/quillan.h"
#include "include/inblock.h"
#include "include/macrodef.h"
#include "input/file.h"

namespace {

// Values for the second argument of quillan_include_open. The quoted and angle values share bit
// 0x10, which the main file's value lacks, and differ in their lower bits, 3 and 6.
enum : unsigned {
    INC_main = 8,
    INC_quoted = 3 | 0x10,
    INC_angle = 6 | 0x10,
};

// Fixture that points the writer's output at memory and gives it one hand-made input block. The
// writer works on globals, so SetUp saves those it replaces and TearDown puts them back; otherwise
// one test's state would reach the next.
class Quillan : public ::testing::Test {
protected:
    // open_memstream keeps the addresses of these two and updates them on a flush or close, so
    // they are stale after a plain write. The buffer belongs to the fixture and is freed in
    // TearDown.
    char *buf = nullptr;
    size_t len = 0;
    FILE *saved_stream = nullptr;
    uint32_t saved_dwriter = 0;
    char *saved_source = nullptr;
    InputBlock *saved_file_block = nullptr, *saved_top = nullptr;
    unsigned char *saved_read_ptr = nullptr;
    InputBlock block{};
    // Backing store of the current line. The block's text and the read pointer point into it, so
    // it must live as long as they are used, and each echo replaces the previous line.
    std::vector<unsigned char> line;

    void SetUp() override
    {
        // Runs before the globals are saved, so TearDown returns to the state just after this
        // start.
        testsupport::start_front_end(false);
        saved_stream = file_d_stream;
        saved_dwriter = settings.dwriter;
        saved_source = settings.source_name;
        saved_file_block = blklst_file_block;
        saved_top = blklst_top;
        saved_read_ptr = blklst_read_ptr;
        file_d_stream = open_memstream(&buf, &len);
        ASSERT_NE(file_d_stream, nullptr);
        settings.dwriter = 0;
        // The writer's whole state, the closed main file too, as a run starts.
        quillan_reset();
        // The same block serves as the file block and as the top of the input stack, as if no
        // macro or other text were being read on top of the file.
        block.kind = BLK_file;
        blklst_file_block = &block;
        blklst_top = &block;
    }

    void TearDown() override
    {
        // The close must come before the free: it flushes what is pending, which can still write
        // to the buffer or move it.
        fclose(file_d_stream);
        free(buf);
        file_d_stream = saved_stream;
        settings.dwriter = saved_dwriter;
        settings.source_name = saved_source;
        blklst_file_block = saved_file_block;
        blklst_top = saved_top;
        blklst_read_ptr = saved_read_ptr;
        quillan_reset();
    }

    // Returns everything written since SetUp, not just the latest piece. The flush brings buf and
    // len up to date. Tests that run through a table note len before each case and compare only
    // the text after it.
    std::string out()
    {
        fflush(file_d_stream);
        return std::string(buf, len);
    }

    // Makes the text the current line of the file block and echoes it.
    void echo(const char *text)
    {
        // The extra byte copies the terminating zero, so the scan of the line has an end.
        line.assign(text, text + strlen(text) + 1);
        block.text = line.data();
        blklst_read_ptr = block.text;
        quillan_echo_line();
    }

    // The main file is open and its first line has been echoed.
    void main_file_started(const char *first_line = "\n")
    {
        // Opening raises the include depth to 1, and the echo marks the first line as seen; macros
        // are not written before that. The default first line is empty but still puts a newline
        // into the output, which a test comparing the whole output must count.
        quillan_include_open("main.h", INC_main);
        echo(first_line);
    }
};

// A macro entry with its name stored inline, as the macro table keeps it.
struct Macro {
    // Owned by this object and freed in the destructor. A copy would free it a second time, so
    // macros are built in place as locals.
    MacroDef *def;
    std::vector<unsigned char> text;

    Macro(const char *name, const char *body, uint8_t flags = MAC_defined | MAC_object_like)
    {
        size_t n = strlen(name);
        // The name runs on past the end of the struct, so n bytes are added; its terminator relies
        // on the struct already holding at least one byte of name. The zeroed memory leaves the
        // text pointer null when body is null, a case the tests use.
        def = static_cast<MacroDef *>(calloc(1, sizeof(MacroDef) + n));
        memcpy(reinterpret_cast<char *>(def) + offsetof(MacroDef, name), name, n + 1);
        def->mflags = flags;
        if (body) {
            text.assign(body, body + strlen(body) + 1);
            def->text = text.data();
        }
    }
    ~Macro() { free(def); }
};

// ---------------------------------------------------------------------------
// Module header

TEST_F(Quillan, ModuleHeaderNamesSourceAndDottedModule)
{
    // Both kinds of slash become dots, and empty, "." and ".." parts are dropped rather than
    // resolved: "./out/../w.d" gives "out.w", not "w". Just a final ".d" is removed, so "name.x.d"
    // keeps its ".x" and "dir.v2" keeps its dot.
    struct {
        const char *output, *module;
    } cases[] = {
        {"winbase.d", "winbase"},
        {"winbase", "winbase"},
        {"out/winbase.d", "out.winbase"},
        {"out\\sub\\winbase.d", "out.sub.winbase"},
        {"/tmp/x/winbase.d", "tmp.x.winbase"},
        {"./out/../w.d", "out.w"},
        {"a//b\\/c.d", "a.b.c"},
        {"dir.v2/name", "dir.v2.name"},
        {"dir.v2/name.x.d", "dir.v2.name.x"},
    };
    char source[] = "src/winbase.h";
    settings.source_name = source;
    for (auto &c : cases) {
        fflush(file_d_stream);
        size_t start = len;
        // Cleared in each round, so that the 7 checked below must come from this call and not from
        // the one before.
        quillan_linkage = 0;
        quillan_begin_module(c.output);
        std::string want = std::string("/* Converted to D from src/winbase.h by quillan */\nmodule ") +
                           c.module + ";\n";
        EXPECT_EQ(out().substr(start), want) << c.output;
        EXPECT_EQ(quillan_linkage, 7) << c.output;
    }
}

// ---------------------------------------------------------------------------
// Include hooks

TEST_F(Quillan, WithoutSwitchesOnlyTheMainFileIncludesImport)
{
    quillan_include_open("src/main.h", INC_main);   // depth 0 before: nothing
    EXPECT_EQ(quillan_should_emit(), 1);
    // Written before any line was echoed, as for a pre-include file.
    quillan_include_open("pre\\defs.h", INC_quoted);
    EXPECT_EQ(quillan_should_emit(), 0);
    quillan_include_close();
    // An angle include keeps its directories as package parts below std.c, so "sys/types.h"
    // becomes std.c.types here only because the last part of the path is used.
    quillan_include_open("sys/types.h", INC_angle);
    EXPECT_EQ(quillan_should_emit(), 0);
    quillan_include_open("inner.h", INC_quoted);    // nested: no import
    quillan_include_open("deep.h", INC_angle);      // nested: no import
    quillan_include_close();
    quillan_include_close();
    quillan_include_close();
    quillan_include_open("vector", INC_angle);      // no extension
    quillan_include_close();
    // The directory is dropped before the extension is looked for, so the dot in "dir.v" does no
    // harm and the import is plain winnt.
    quillan_include_open("dir.v/winnt.h", INC_quoted);
    quillan_include_close();
    EXPECT_EQ(out(), "import defs;\n"
                     "import std.c.types;\n"
                     "import std.c.vector;\n"
                     "import winnt;\n");
    // Five includes were opened and closed inside the main file, which is still open, so one level
    // remains.
    EXPECT_EQ(quillan_include_depth, 1);
    EXPECT_EQ(quillan_angle_depth, 0);
    EXPECT_EQ(quillan_should_emit(), 1);
}

TEST_F(Quillan, HiTranslatesQuotedIncludesAndImportsOuterAngleOnes)
{
    // In this mode quoted includes are translated in place and angle ones are imported, unless
    // they are already inside an angle include.
    settings.dwriter = DW_hi;
    quillan_include_open("main.h", INC_main);
    quillan_include_open("windows.h", INC_angle);
    EXPECT_EQ(quillan_should_emit(), 0);
    quillan_include_open("quoted.h", INC_quoted);   // inside an angle include
    EXPECT_EQ(quillan_should_emit(), 0);
    // The quoted file counts too, because it lies inside an angle include. Its own close then
    // takes the depth from 2 to 1, and text stays suppressed until windows.h itself is closed.
    EXPECT_EQ(quillan_angle_depth, 2);
    quillan_include_close();
    quillan_include_close();
    EXPECT_EQ(quillan_angle_depth, 0);
    quillan_include_open("q.h", INC_quoted);        // translated in place
    EXPECT_EQ(quillan_should_emit(), 1);
    // The include depth is already 2, yet the import is written: what matters here is that no
    // angle include is open, not how deep the nesting is.
    quillan_include_open("stdio.h", INC_angle);     // from translated text
    quillan_include_close();
    quillan_include_close();
    quillan_include_close();                        // the main file
    EXPECT_EQ(out(), "import std.c.windows;\n"
                     "import std.c.stdio;\n");
    EXPECT_EQ(quillan_include_depth, 0);
    EXPECT_EQ(quillan_angle_depth, 0);
}

TEST_F(Quillan, HsTranslatesEverythingAndImportsNothing)
{
    settings.dwriter = DW_hs;
    quillan_include_open("main.h", INC_main);
    quillan_include_open("windows.h", INC_angle);
    quillan_include_open("quoted.h", INC_quoted);
    EXPECT_EQ(quillan_should_emit(), 1);
    quillan_include_close();
    quillan_include_close();
    quillan_include_open("q.h", INC_quoted);
    quillan_include_close();
    EXPECT_EQ(out(), "");
}

TEST_F(Quillan, CloseBelowZeroIsAnInternalError)
{
    // The statement runs in a child process, so the exit does not end the test run. The death test
    // matches standard error, hence the redirection, and the flush first keeps earlier buffered
    // output out of the match. The depth is 0 after the reset, so the very first close fails.
    EXPECT_EXIT((fflush(stdout), dup2(2, 1), quillan_include_close()), ::testing::ExitedWithCode(1),
                "^Internal error: quillan 370\n$");
}

// ---------------------------------------------------------------------------
// Line echo

TEST_F(Quillan, EchoOfSingleLines)
{
    struct {
        const char *line, *want;
        int in_comment_after;
    } cases[] = {
        {"int x;\n", "//C     int x;\n", 0},
        {"int x;\r\n", "//C     int x;\n", 0},
        {"\n", "\n", 0},
        {"  \t\n", "  \t\n", 0},
        {"// note\n", "// note\n", 0},
        {"int x; // note\n", "//C     int x; // note\n", 0},
        {"// a /* b\n", "// a /* b\n", 0},
        {"a = b * c / d;\n", "//C     a = b * c / d;\n", 0},
        {"/* c */\n", "/* c */\n", 0},
        {"/* see http://x.org */\n", "/* see http://x.org */\n", 0},
        {"/*/ x\n", "/*/ x\n", 1},
        // Code, then a comment that stays open: two lines.
        {"int x; /* open\n", "//C     int x; \n/* open\n", 1},
        {"x; /* a */ y; /* b\n", "//C     x; /* a */ y; \n/* b\n", 1},
        // A comment closed on the line stays with its code.
        {"int x; /* c */ int y;\n", "//C     int x; /* c */ int y;\n", 0},
        // A closed comment before code is a line of its own.
        {"/* c */ int y;\n", "/* c */\n//C      int y;\n", 0},
        {"/* c */  \n", "/* c */\n  \n", 0},
        {"/* a */ /* b */ x;\n", "/* a */\n /* b */\n//C      x;\n", 0},
        // Literals are not recognised.
        {"char *s = \"/*\";\n", "//C     char *s = \"\n/*\";\n", 1},
    };
    main_file_started("\n");
    for (auto &c : cases) {
        fflush(file_d_stream);
        size_t start = len;
        // Some cases leave a comment open, which would make the next case start inside it.
        quillan_in_comment = 0;
        echo(c.line);
        EXPECT_EQ(out().substr(start), c.want) << c.line;
        EXPECT_EQ(quillan_in_comment, c.in_comment_after) << c.line;
    }
}

// Shared by two tests, so that their expected outputs differ just by what the mode does with code.
const char *const comment_lines[] = {
    "int a; /* start\n",
    "middle // x\n",
    "end */ int b;\n",
    "int c;\n",
    "// note\n",
    "\n",
    "/* one */\n",
};

TEST_F(Quillan, BlockCommentSpanningLines)
{
    main_file_started("int first;\n");
    for (const char *l : comment_lines)
        echo(l);
    // The third line is split at the comment's end. The blank before "int b" stays with the code,
    // which is why six blanks follow "//C" there and five elsewhere.
    EXPECT_EQ(out(), "//C     int first;\n"
                     "//C     int a; \n"
                     "/* start\n"
                     "middle // x\n"
                     "end */\n"
                     "//C      int b;\n"
                     "//C     int c;\n"
                     "// note\n"
                     "\n"
                     "/* one */\n");
}

TEST_F(Quillan, HcDropsCodeButKeepsComments)
{
    settings.dwriter = DW_hc;
    main_file_started("int first;\n");
    for (const char *l : comment_lines)
        echo(l);
    EXPECT_EQ(out(), "/* start\n"
                     "middle // x\n"
                     "end */\n"
                     "// note\n"
                     "\n"
                     "/* one */\n");
}

TEST_F(Quillan, TextThatIsNotTranslatedIsNotEchoedAndKeepsTheCommentFlag)
{
    main_file_started("/* open\n");
    quillan_include_open("a.h", INC_quoted);
    echo("*/ int hidden;\n");
    echo("int more;\n");
    EXPECT_EQ(quillan_in_comment, 1);
    quillan_include_close();
    echo("still */ int z;\n");
    EXPECT_EQ(out(), "/* open\n"
                     "import a;\n"
                     "still */\n"
                     "//C      int z;\n");
}

TEST_F(Quillan, HsEchoesIncludedLines)
{
    settings.dwriter = DW_hs;
    main_file_started("int a;\n");
    quillan_include_open("b.h", INC_angle);
    echo("int b;\n");
    EXPECT_EQ(out(), "//C     int a;\n//C     int b;\n");
}

TEST_F(Quillan, EchoWithoutFileBlockOnlyMarksTheFirstLine)
{
    quillan_include_open("main.h", INC_main);
    // With no file block there is no line to echo, but the call still has to open the way for
    // macros; the constant written below shows that it did.
    blklst_file_block = nullptr;
    quillan_echo_line();
    EXPECT_EQ(quillan_first_line_seen, 1);
    Macro m("N", "1");
    quillan_define_macro(m.def);
    EXPECT_EQ(out(), "const N = 1;\n");
}

// ---------------------------------------------------------------------------
// Macros

TEST_F(Quillan, MacroTextsAndTheirLines)
{
    // A single L is dropped and a double one becomes D's L, which makes a 64-bit constant; U is
    // kept, and case and order do not matter, so "10lLu" gives "10UL". Text that fits no form
    // writes nothing: "-1UL" is no integer because of its sign and no floating constant because of
    // its suffix. The last two strings are split so that the hex escape does not swallow the
    // following "2" or "b".
    struct {
        const char *text, *want;
    } cases[] = {
        {"10", "const M = 10;\n"},
        {"10UL", "const M = 10U;\n"},
        {"10ULL", "const M = 10UL;\n"},
        {"10LL", "const M = 10L;\n"},
        {"10L", "const M = 10;\n"},
        {"10u", "const M = 10U;\n"},
        {"10lLu", "const M = 10UL;\n"},
        {"0x10UL", "const M = 0x10U;\n"},
        {"0x1F", "const M = 0x1F;\n"},
        {"0b101", "const M = 0b101;\n"},
        {"0b101u", "const M = 0b101U;\n"},
        {"017", "const M = 017;\n"},
        {"+5", "const M = +5;\n"},
        {"10uu", ""},
        {"10LLL", ""},
        {"10Ux", ""},
        // Floating constants keep their text.
        {"1.5", "const M = 1.5;\n"},
        {"1.5f", "const M = 1.5f;\n"},
        {"1e10", "const M = 1e10;\n"},
        {".5L", "const M = .5L;\n"},
        // No minus sign in the integer form: these are floating texts.
        {"-1", "const M = -1;\n"},
        {"-1L", "const M = -1L;\n"},
        {"-1UL", ""},
        {"1.5e", ""},
        {"1.5ff", ""},
        {"0x", ""},
        {"(1)", ""},
        {"1+2", ""},
        {"1 2", ""},
        // A single identifier becomes an alias; other letter texts nothing.
        {"unsigned", "alias unsigned M;\n"},
        {"_Foo1", "alias _Foo1 M;\n"},
        {"L", "alias L M;\n"},
        {"unsigned int", ""},
        {"L'a'", ""},
        {"nan(1)", ""},
        // A paste marker of the stored text.
        {"1\xFF\xFB" "2", ""},
        {"a\xFF\xFB" "b", ""},
    };
    main_file_started();
    for (auto &c : cases) {
        fflush(file_d_stream);
        size_t start = len;
        Macro m("M", c.text);
        quillan_define_macro(m.def);
        EXPECT_EQ(out().substr(start), c.want) << c.text;
    }
}

TEST_F(Quillan, OnlyPlainObjectLikeMacrosWithTextAreWritten)
{
    // Each row fails for one reason: the object-like bit is missing, one extra flag is set, or the
    // text is empty or null. None may add to the output.
    struct {
        const char *text;
        uint8_t flags;
    } cases[] = {
        {"10", MAC_defined},                                      // function-like
        {"10", MAC_defined | MAC_object_like | MAC_protected},
        {"10", MAC_defined | MAC_object_like | MAC_variadic},
        {"10", MAC_defined | MAC_object_like | MAC_keyword},
        {"", MAC_defined | MAC_object_like},
        {nullptr, MAC_defined | MAC_object_like},
    };
    main_file_started();
    for (auto &c : cases) {
        Macro m("M", c.text, c.flags);
        quillan_define_macro(m.def);
    }
    // This flag alone does not bar a macro; the text holds no paste marker, so the constant is
    // written.
    Macro with_paste_flag("P", "7", MAC_defined | MAC_object_like | MAC_has_paste);
    quillan_define_macro(with_paste_flag.def);
    // The leading newline is the echo of the default first line, not part of the macro's output.
    EXPECT_EQ(out(), "\nconst P = 7;\n");
}

TEST_F(Quillan, MacrosWrittenOnlyAfterTheFirstLineAndWhileTranslated)
{
    settings.dwriter = DW_hs;
    Macro early("EARLY", "1");
    quillan_define_macro(early.def);   // before any echo, even with -hs
    // Back to the mode without switches before the main file opens, so that x.h below is imported
    // and its macro stays hidden.
    settings.dwriter = 0;
    main_file_started("#define A 1\n");
    Macro a("A", "1");
    quillan_define_macro(a.def);
    quillan_include_open("x.h", INC_quoted);
    Macro hidden("HIDDEN", "2");
    quillan_define_macro(hidden.def);
    quillan_include_close();
    Macro again("A", "3");               // a redefinition gets its own line
    quillan_define_macro(again.def);
    EXPECT_EQ(out(), "//C     #define A 1\n"
                     "const A = 1;\n"
                     "import x;\n"
                     "const A = 3;\n");
}

// The whole road of a small header: header lines, echo, import, macros.
TEST_F(Quillan, SmallHeaderEndToEnd)
{
    char source[] = "winbase.h";
    settings.source_name = source;
    quillan_begin_module("winbase.d");
    quillan_include_open("winbase.h", INC_main);
    // The line is echoed before its include opens, so the import follows the directive it came
    // from.
    echo("#include <windows.h>\n");
    quillan_include_open("windows.h", INC_angle);
    echo("#define HIDDEN 1\n");
    quillan_include_close();
    struct {
        const char *line, *name, *text;
    } defs[] = {
        {"#define MAX_PATH_LEN 260\n", "MAX_PATH_LEN", "260"},
        {"#define WIDE_FLAG 0x10UL /* wide */\n", "WIDE_FLAG", "0x10UL"},
        {"#define HANDLE_T PVOID\n", "HANDLE_T", "PVOID"},
    };
    for (auto &d : defs) {
        // Echo first, then define: each D declaration lands directly below the C line it was made
        // from.
        echo(d.line);
        Macro m(d.name, d.text);
        quillan_define_macro(m.def);
    }
    // The expected text ends with the last alias, so closing the module adds nothing. The stream
    // must stay open here, since out() flushes it and TearDown closes it.
    quillan_end_module();
    EXPECT_EQ(out(), "/* Converted to D from winbase.h by quillan */\n"
                     "module winbase;\n"
                     "//C     #include <windows.h>\n"
                     "import std.c.windows;\n"
                     "//C     #define MAX_PATH_LEN 260\n"
                     "const MAX_PATH_LEN = 260;\n"
                     "//C     #define WIDE_FLAG 0x10UL /* wide */\n"
                     "const WIDE_FLAG = 0x10U;\n"
                     "//C     #define HANDLE_T PVOID\n"
                     "alias PVOID HANDLE_T;\n");
}

// ---------------------------------------------------------------------------
// Indentation

TEST_F(Quillan, IndentWritesBlanks)
{
    // Zero and negative counts write nothing, so the three blanks all come from the first call.
    quillan_indent(3);
    quillan_indent(0);
    quillan_indent(-2);
    EXPECT_EQ(out(), "   ");
}

}  // namespace
