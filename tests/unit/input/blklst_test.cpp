// The input stack and the expanded-line buffer.
#include "tests/unit/support/input.h"

namespace {

using testsupport::stdout_to_stderr;

// Every test starts and ends with an empty stack and an empty listing.
class BlklstTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::start_front_end();
        reset();
        // The lexer's character classes decide where separators print.
        settings.ansi = 0;
        settings.flags3 = 0;
        settings.dbcs = 0;
        testsupport::fresh_keywords();
    }

    void TearDown() override
    {
        // Text blocks are popped the ordinary way, which frees heap texts;
        // file blocks built by a test are unlinked by the test itself.
        while (blklst_top && blklst_top->kind != BLK_file)
            blklst_pop(blklst_top);
        reset();
    }

    static void reset()
    {
        testsupport::empty_input_stack();
        cmd_preinclude_files = nullptr;
        settings.flags2 = 0;
        settings.expand_listing = 0;
        heap_free(blklst_listing_buf);
        blklst_listing_buf = nullptr;
        blklst_listing_len = 0;
        blklst_listing_cap = 0;
        blklst_listing_suspend = 0;
        blklst_listing_lines = 0;
    }

    // Reads characters until the end of input.
    static std::string read_all()
    {
        std::string s;
        for (int c; (c = blklst_getc()) != 0;)
            s += (char)c;
        return s;
    }

    // A file block as the file layer leaves it, linked on top by hand: the
    // whole-file buffer is owned by the block and freed when it is popped.
    static InputBlock *file_block(uint32_t line, SourceFile **slot)
    {
        InputBlock *b = (InputBlock *)mem_alloc_zeroed(sizeof(InputBlock));
        b->kind = BLK_file;
        b->to_free = (unsigned char *)heap_alloc(8);
        memset(b->to_free, 0, 8);
        b->text = b->to_free + 1;
        b->pos = {line, slot};
        testsupport::link_file_block(b);
        return b;
    }

    static void start_listing()
    {
        settings.flags2 = CFG2_expand;
        settings.expand_listing = 1;
    }

    static std::string flushed()
    {
        char *data = nullptr;
        size_t size = 0;
        FILE *f = open_memstream(&data, &size);
        blklst_listing_flush(f);
        fclose(f);
        std::string s(data, size);
        free(data);
        return s;
    }
};

// ---------------------------------------------------------------------------
// Input stack

TEST_F(BlklstTest, EmptyStackGivesZeroOnEveryRead)
{
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(blklst_getc(), 0);
        EXPECT_EQ(blklst_cur_char, 0);
    }
    blklst_ungetc('x');   // there is nothing to put it back into
    EXPECT_EQ(blklst_getc(), 0);
}

// A macro text that ends inside a token is read as one stream with what
// lies below it; heap texts are freed on the way (the sanitizer run would
// report a leak or a double free).
TEST_F(BlklstTest, TextBlocksReadSeamlesslyIntoTheBlockBelow)
{
    blklst_push_text(BLK_static, "cd+e");
    blklst_push_text(BLK_text, heap_strdup("ab"));
    blklst_push(0, BLK_text, heap_strdup("x"));
    EXPECT_EQ(read_all(), "xabcd+e");
    EXPECT_EQ(blklst_top, nullptr);
    EXPECT_EQ(blklst_getc(), 0);
}

// 0xFF leaves the fast path but is an ordinary character; the marker bytes
// pass unchanged.
TEST_F(BlklstTest, MarkerBytesAndFFAreCharacters)
{
    blklst_push_text(BLK_static, "\xFF" "a\xFC\xFD\xFE\xFF");
    EXPECT_EQ(read_all(), "\xFF" "a\xFC\xFD\xFE\xFF");
}

TEST_F(BlklstTest, PopAndUngetRestoreReadPositions)
{
    char below[] = "123";
    blklst_push_text(BLK_argument, below);
    EXPECT_EQ(blklst_getc(), '1');
    blklst_push_text(BLK_static, "Z");
    EXPECT_EQ(blklst_getc(), 'Z');
    blklst_push_text(BLK_static, "Y");
    blklst_pop(blklst_top);          // "Y" unread
    EXPECT_EQ(blklst_getc(), '2');   // "Z" ends, reading resumes after '1'
    blklst_ungetc('2');
    EXPECT_EQ(blklst_getc(), '2');
    blklst_ungetc('q');              // the byte is replaced in the text
    EXPECT_EQ(blklst_getc(), 'q');
    EXPECT_EQ(blklst_getc(), '3');
    blklst_ungetc(0);                // nothing happens for 0
    EXPECT_EQ(blklst_getc(), 0);
    EXPECT_STREQ(below, "1q3");
}

TEST_F(BlklstTest, FreedBlocksAreReused)
{
    blklst_push_text(BLK_static, "a");
    InputBlock *first = blklst_top;
    first->bflags = 0x40;
    blklst_pop(first);
    blklst_push_text(BLK_static, "b");
    EXPECT_EQ(blklst_top, first);
    EXPECT_EQ(blklst_top->bflags, 0);   // cleared on reuse
    EXPECT_EQ(blklst_top->next, nullptr);
}

TEST_F(BlklstTest, BadKindsAndMissingBlocksAreInternalErrors)
{
    for (int kind : {0, 1, 6, 255}) {
        EXPECT_EXIT((stdout_to_stderr(), blklst_push(0, kind, "x")),
                    ::testing::ExitedWithCode(1), "Internal error: blklst 88\n")
            << kind;
        EXPECT_EXIT((stdout_to_stderr(), blklst_push_text(kind, "x")),
                    ::testing::ExitedWithCode(1), "Internal error: blklst 88\n")
            << kind;
    }
    // A file block needs the file step.
    EXPECT_EXIT((stdout_to_stderr(), blklst_push_text(BLK_file, "x")),
                ::testing::ExitedWithCode(1), "Internal error: blklst 88\n");
    EXPECT_EXIT((stdout_to_stderr(), blklst_pop(nullptr)),
                ::testing::ExitedWithCode(1), "Internal error: blklst 116\n");

    for (int kind : {0, 1, 6}) {
        blklst_push_text(BLK_static, "x");
        blklst_top->kind = (uint8_t)kind;
        EXPECT_EXIT((stdout_to_stderr(), blklst_pop(blklst_top)),
                    ::testing::ExitedWithCode(1), "Internal error: blklst 119\n")
            << kind;
        blklst_top->kind = BLK_static;
        blklst_pop(blklst_top);
    }

    // Only the top block can be popped.
    blklst_push_text(BLK_static, "a");
    InputBlock *lower = blklst_top;
    blklst_push_text(BLK_static, "b");
    EXPECT_EXIT((stdout_to_stderr(), blklst_pop(lower)),
                ::testing::ExitedWithCode(1), "Internal error: blklst 116\n");
}

// Popping file blocks keeps the current file block and the position that
// diagnostics print.
TEST_F(BlklstTest, FilePopKeepsCurrentFileAndPosition)
{
    SourceFile *files[2] = {nullptr, nullptr};
    EXPECT_EQ(blklst_srcpos().Sfilptr, nullptr);
    InputBlock *main_file = file_block(7, &files[0]);
    InputBlock *header = file_block(3, &files[1]);
    blklst_push_text(BLK_static, "m");
    EXPECT_EQ(blklst_current_file(), header);

    blklst_pop(blklst_top);
    blklst_pop(header);
    EXPECT_EQ(blklst_current_file(), main_file);
    EXPECT_EQ(blklst_srcpos().Slinnum, 7u);
    EXPECT_EQ(blklst_last_file_pos.Slinnum, 3u);
    EXPECT_EQ(blklst_last_file_pos.Sfilptr, &files[1]);

    blklst_pop(main_file);
    EXPECT_EQ(blklst_current_file(), nullptr);
    EXPECT_EQ(blklst_srcpos().Slinnum, 7u);
    EXPECT_EQ(blklst_srcpos().Sfilptr, &files[0]);
    EXPECT_EQ(blklst_getc(), 0);
}

// The next pre-include file needs a block below the one that ended.
TEST_F(BlklstTest, PendingPreincludeWithoutBlockIsInternalError)
{
    static char name[] = "pre.h";
    ListCell cell = {nullptr, 1, name};
    file_block(1, nullptr);
    cmd_preinclude_files = &cell;
    EXPECT_EXIT((stdout_to_stderr(), blklst_pop(blklst_top)),
                ::testing::ExitedWithCode(1), "Internal error: blklst 138\n");
    cmd_preinclude_files = nullptr;
    blklst_pop(blklst_top);
}

// ---------------------------------------------------------------------------
// File blocks read through the file layer

class BlklstFileTest : public BlklstTest {
protected:
    std::filesystem::path dir;

    void SetUp() override
    {
        BlklstTest::SetUp();
        dir = testsupport::make_temp_dir("blklst_test");
        ASSERT_FALSE(dir.empty());
        settings.dbgexpr = 0;
        settings.dbgexpr_line = 0;
        settings.dbgexpr_file = nullptr;
    }

    void TearDown() override
    {
        settings.dbgexpr = 0;
        settings.dbgexpr_file = nullptr;
        testsupport::remove_dir(dir);
        BlklstTest::TearDown();
    }

    std::string file(const char *name, const char *text)
    {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static const char *current_name()
    {
        SourcePos pos = blklst_srcpos();
        return pos.Sfilptr && *pos.Sfilptr ? (*pos.Sfilptr)->name : "";
    }
};

// After the last line the block is popped, and its position stays the one
// diagnostics print.
TEST_F(BlklstFileTest, PositionOfAFileOutlivesItsBlock)
{
    std::string path = file("one.h", "x;\n");
    blklst_push(8, BLK_file, path.c_str());
    EXPECT_EQ(blklst_current_file(), blklst_top);
    EXPECT_EQ(blklst_getc(), 'x');
    EXPECT_EQ(blklst_srcpos().Slinnum, 1u);
    uint32_t *line = &blklst_top->pos.Slinnum;
    EXPECT_EQ(read_all(), ";\n");
    EXPECT_EQ(blklst_top, nullptr);
    EXPECT_EQ(blklst_current_file(), nullptr);
    // The line as the file layer left it when it found the end.
    EXPECT_EQ(blklst_srcpos().Slinnum, *line);
    EXPECT_NE(blklst_srcpos().Slinnum, 0u);
    EXPECT_STREQ(current_name(), path.c_str());
    EXPECT_EQ(blklst_getc(), 0);
}

// An include file pushed in the middle of a line is read before the rest of
// that line; then the includer's position is current again.
TEST_F(BlklstFileTest, IncludeFileInterruptsTheLineBelow)
{
    std::string main_path = file("main.c", "a1\nb2\n");
    std::string inc_path = file("inc.h", "i\n\nj\n");
    blklst_push(8, BLK_file, main_path.c_str());
    EXPECT_EQ(blklst_getc(), 'a');
    blklst_push(3, BLK_file, inc_path.c_str());
    EXPECT_EQ(blklst_getc(), 'i');
    EXPECT_STREQ(current_name(), inc_path.c_str());
    EXPECT_EQ(blklst_getc(), '\n');
    EXPECT_EQ(blklst_getc(), '\n');
    EXPECT_EQ(blklst_getc(), 'j');
    EXPECT_EQ(blklst_srcpos().Slinnum, 3u);
    EXPECT_EQ(blklst_getc(), '\n');
    EXPECT_EQ(blklst_getc(), '1');
    EXPECT_STREQ(current_name(), main_path.c_str());
    EXPECT_EQ(blklst_srcpos().Slinnum, 1u);
    EXPECT_EQ(read_all(), "\nb2\n");
}

// The debugger-expression text is read once, at the end of the requested
// line of the main source file.
TEST_F(BlklstFileTest, DebuggerExpressionTextFollowsItsLine)
{
    static char expr[] = "E;";
    settings.dbgexpr = 1;
    settings.dbgexpr_line = 2;
    settings.dbgexpr_file = expr;
    blklst_dbgexpr_raised = 0;
    std::string inc_path = file("inc.h", "i\ni\n");
    std::string main_path = file("main.c", "a\nb\nc\n");
    blklst_push(8, BLK_file, main_path.c_str());
    EXPECT_EQ(blklst_getc(), 'a');
    // Line 2 of another file does not count.
    blklst_push(3, BLK_file, inc_path.c_str());
    EXPECT_EQ(read_all(), "i\ni\n\nb\nE;c\n");
    EXPECT_EQ(settings.dbgexpr, 0);
    EXPECT_EQ(blklst_dbgexpr_raised, 1);
    blklst_dbgexpr_raised = 0;
}

// ---------------------------------------------------------------------------
// Expanded-line buffer

TEST_F(BlklstTest, ListingCollectsCharactersReadInExpandMode)
{
    blklst_push_text(BLK_static, "ab");
    EXPECT_EQ(read_all(), "ab");
    EXPECT_EQ(blklst_listing_buf, nullptr);   // nothing without "-e"
    EXPECT_EQ(flushed(), "");

    start_listing();
    blklst_push_text(BLK_static, "c\xFD" "d");
    blklst_push_text(BLK_static, "\xFF" "b");   // the slow path appends too
    blklst_push_text(BLK_static, "a");
    EXPECT_EQ(read_all(), "a\xFF" "bc\xFD" "d");
    EXPECT_STREQ(blklst_listing_buf, "a\xFF" "bcd");   // never the placeholder

    blklst_listing_suspend = 1;
    blklst_listing_putc('x');
    blklst_listing_unputc();
    EXPECT_STREQ(blklst_listing_buf, "a\xFF" "bcd");
    blklst_listing_suspend = 0;
    blklst_listing_unputc();
    EXPECT_STREQ(blklst_listing_buf, "a\xFF" "bc");
}

// A character after a line end starts a new line; a long line grows the
// buffer.
TEST_F(BlklstTest, ListingStartsNewLineAfterLineEnd)
{
    start_listing();
    std::string longline(500, 'x');
    blklst_listing_puts(longline.c_str());
    blklst_listing_puts(";\n");
    EXPECT_EQ(blklst_listing_len, 502u);
    EXPECT_EQ(blklst_listing_lines, 0u);
    blklst_listing_putc('y');
    EXPECT_STREQ(blklst_listing_buf, "y");
    EXPECT_EQ(blklst_listing_lines, 1u);
    blklst_listing_puts("\f");
    blklst_listing_putc(0);   // a line end is closed even for a 0
    EXPECT_EQ(blklst_listing_len, 0u);
    EXPECT_EQ(blklst_listing_lines, 2u);
}

// Separators become a blank only between characters that would fuse.
TEST_F(BlklstTest, FlushTurnsSeparatorsIntoBlanksOnlyWhereTokensFuse)
{
    struct Case {
        const char *buffer, *printed;
    } cases[] = {
        {"int a[\xFE" "10\xFE];\n", "int a[10];\n"},   // #define N 10
        {"a+\xFE+\xFE+b\n", "a+ + +b\n"},            // #define P +
        {"\xFE" "a\xFE", "a\n"},                     // first and last dropped
        {"a\xFE\xFE\xFE" "b", "a b\n"},              // a run counts once
        {"a \xFE" "b", "a b\n"},                     // blank already there
        {"a\xFE-", "a-\n"},
        {"x\ry", "xy\n"},                          // carriage returns left out
    };
    start_listing();
    for (const Case &c : cases) {
        blklst_listing_len = 0;
        blklst_listing_puts(c.buffer);
        EXPECT_EQ(flushed(), c.printed) << c.buffer;
    }
}

} // namespace
