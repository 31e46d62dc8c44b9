// The file layer: search, reading and logical lines, the source name and the
// output names.
#include "tests/unit/support/fixtures.h"

#include <climits>

#include "foundation/err.h"
#include "foundation/getcmd.h"
#include "foundation/tdbx.h"
#include "foundation/util.h"
#include "include/inblock.h"
#include "include/list.h"
#include "input/file.h"
#include "input/filename.h"

namespace fs = std::filesystem;

namespace {

using testsupport::stdout_to_stderr;

// The directory of the running test; a death-test child that ends inside
// the code under test removes its own on exit.
std::string current_dir;

// Runs from TearDown and once more through atexit. Clearing the name after the removal makes the
// second run do nothing.
void remove_current_dir()
{
    if (!current_dir.empty()) {
        testsupport::remove_dir(current_dir);
        current_dir.clear();
    }
}

// One logical line as read_lines saw it, with the line number the block held right after that line
// was read.
struct Line {
    std::string text;
    unsigned number;
};

// Every test runs in a fresh directory of its own, with the settings, the
// include list and the input-stack state restored afterwards.
class FileTest : public ::testing::Test {
protected:
    // SetUp copies the whole struct and TearDown writes it back, so a test may set a field of the
    // settings and leave it changed.
    CompileSettings saved_settings{};
    ListCell *saved_dirs = nullptr;
    std::string saved_cwd;

    void SetUp() override
    {
        testsupport::start_front_end();
        // atexit adds an entry for each call, and SetUp runs before each test, so this flag keeps
        // the registration to one per process.
        static bool registered = false;
        if (!registered) {
            atexit(remove_current_dir);
            registered = true;
        }
        saved_settings = settings;
        saved_dirs = cmd_include_dirs;
        cmd_include_dirs = nullptr;
        settings.ansi = 0;
        settings.flags3 = 0;
        settings.dbcs = 0;
        settings.verbosity = 1;
        settings.max_errors = 100;
        settings.output_dir = nullptr;
        blklst_file_block = nullptr;
        blklst_top = nullptr;
        // Taken before the change of directory, because TearDown has to return here. The tests
        // name their files relative to the fresh directory.
        saved_cwd = fs::current_path();
        current_dir = testsupport::make_temp_dir("quillan-file");
        // An empty name means no directory was made, and changing to it would throw, so the test
        // stops here first.
        ASSERT_NE(current_dir, "");
        fs::current_path(current_dir);
    }

    void TearDown() override
    {
        // The process leaves the directory before it is removed; otherwise it would stand in a
        // directory that no longer exists.
        fs::current_path(saved_cwd);
        remove_current_dir();
        settings = saved_settings;
        cmd_include_dirs = saved_dirs;
        blklst_file_block = nullptr;
        blklst_top = nullptr;
    }

    static void write(const std::string &path, const std::string &bytes)
    {
        testsupport::write_file(path, bytes);
    }

    static void add_include_dir(const char *dir)
    {
        list_add_last(mem_copy_string(dir), &cmd_include_dirs);
    }

    // Opens the file as the input stack would and collects its logical
    // lines with their numbers, up to the end of the file.
    static std::vector<Line> read_lines(const char *name, int flags = 8)
    {
        // Zeroed by the braces, so the opening starts from a block with nothing but its kind set.
        // The block is a local and lives as long as this call.
        InputBlock block{};
        block.kind = BLK_file;
        // The default flag 8 takes the name as given, with no search: IncludeSearchOrder shows
        // that it even returns a path that does not exist.
        file_open_source(flags, &block, name);
        // The text starts one byte after the start of the allocation. The two pointers are
        // therefore kept apart, and to_free is the one to free.
        EXPECT_EQ(block.text, block.to_free + 1);
        EXPECT_EQ(block.text[0], 0);   // the empty line before the first
        // file_next_line takes no argument and reads from this global, so it must be set before
        // the loop. With null it ends in an internal error, as MisuseIsAnInternalError checks.
        blklst_file_block = &block;
        std::vector<Line> lines;
        while (file_next_line()) {
            EXPECT_EQ(block.text, block.to_free + 1);
            // Copied at once, since the next line is put at the same place, to_free + 1. The copy
            // stops at the first NUL, so a NUL left inside a line would cut the expected text
            // short.
            lines.push_back({std::string((const char *)block.text), block.pos.Slinnum});
        }
        // The global must not keep the address of a local block once this function returns.
        blklst_file_block = nullptr;
        heap_free(block.to_free);
        return lines;
    }

    static std::vector<std::string> texts(const std::vector<Line> &lines)
    {
        std::vector<std::string> v;
        for (const Line &l : lines)
            v.push_back(l.text);
        return v;
    }

    // The found path of `name`, or "" when file_find_include fails (the
    // name must then be unchanged).
    static std::string find(int flags, const char *name, int expect_type = 1)
    {
        // Passed by address: on success the search puts another string there, and on failure it
        // must leave the pointer alone.
        char *n = const_cast<char *>(name);
        int type = file_find_include(flags, &n);
        if (!type) {
            // This compares addresses, not text: a failed search must hand back the very pointer
            // it was given.
            EXPECT_EQ(n, name);
            return "";
        }
        EXPECT_EQ(type, expect_type) << name;
        // Copied before the release, because a found path is a string that the caller owns and
        // gives back with mem_release.
        std::string found = n;
        mem_release(n);
        return found;
    }
};

using V = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Logical lines

TEST_F(FileTest, PhysicalLineEnds)
{
    struct Case {
        const char *what;
        // A std::string built with an explicit length, as in the two NUL cases, keeps the bytes
        // after a NUL; a plain literal would end there.
        std::string bytes;
        V lines;
    } cases[] = {
        {"CR before LF dropped, a lone CR kept", "a\r\nb\rc\r\n", {"a\n", "b\rc\n"}},
        {"last line without newline", "x\ny", {"x\n", "y\n"}},
        {"empty file reads as one empty line", "", {"\n"}},
        {"only newlines", "\n\n\n", {"\n", "\n", "\n"}},
        {"end marker inside a line ends the file there", "ab\x1A" "cd\nef\n", {"ab\n"}},
        {"end marker at a line start", "a\n\x1A" "b\n", {"a\n"}},
        {"end marker first", "\x1A" "abc\n", {"\n"}},
        {"marker bytes of the input stack stay as they are",
         "/* \xFC\xFD\xFE\xFF */ \"\xFE\xFF\"\n\xFF\n", {"/* \xFC\xFD\xFE\xFF */ \"\xFE\xFF\"\n", "\xFF\n"}},
        {"a NUL inside a line reads as a blank", std::string("a\0b\nc\n", 6), {"a b\n", "c\n"}},
        {"a NUL at a line's end", std::string("#include \"x.h\"\0", 15), {"#include \"x.h\" \n"}},
    };
    for (const Case &c : cases) {
        write("t.h", c.bytes);
        EXPECT_EQ(texts(read_lines("t.h")), c.lines) << c.what;
    }
}

TEST_F(FileTest, SplicesAdvanceTheLineNumber)
{
    write("t.h", "a\\\nb\nc\\\r\nd\\\ne\nf\n");
    std::vector<Line> lines = read_lines("t.h");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "ab\n");
    EXPECT_EQ(lines[0].number, 2u);   // the number of the line's last physical line
    EXPECT_EQ(lines[1].text, "cde\n");
    EXPECT_EQ(lines[1].number, 5u);
    EXPECT_EQ(lines[2].text, "f\n");
    EXPECT_EQ(lines[2].number, 6u);

    // A splice right before the end of the file ends it without the
    // unfinished line.
    write("u.h", "x\ny\\\n");
    EXPECT_EQ(texts(read_lines("u.h")), V{"x\n"});
}

TEST_F(FileTest, TrigraphsOnlyUnderAStrictLevel)
{
    // Written with "\?" so that the compiler sees no trigraphs here.
    const std::string line1 = "?\?=define X ?\?/\n";
    // The first group has three question marks: the first stays as text, and the other two with
    // "=" give "#", so the result starts with "1 ?#".
    const std::string line2 = "1 ?\?\?= ?\?( ?\?) ?\?' ?\?< ?\?! ?\?> ?\?- ?\?x\n";
    write("t.h", line1 + line2);
    EXPECT_EQ(texts(read_lines("t.h")), (V{line1, line2}));
    settings.ansi = 'Y';
    settings.flags3 = CFG3_cplusplus;   // no complaint about the last line here
    // The trigraph at the end of line1 turns into a backslash and then splices, so trigraphs are
    // replaced before splices are looked for. The pair before "x" is no trigraph and stays.
    EXPECT_EQ(texts(read_lines("t.h")), V{"#define X 1 ?# [ ] ^ { | } ~ ?\?x\n"});
}

TEST_F(FileTest, BackslashAsSecondByteOfADoubleByteCharacter)
{
    write("t.h", "\x81\\\nx\\\ny\n\x81" "a\\\nz\n");
    token_set_codepage(1);
    EXPECT_EQ(texts(read_lines("t.h")), (V{"\x81\\\n", "xy\n", "\x81" "az\n"}));
    token_set_codepage(0);
    // With page 0 each byte stands alone, so the backslash after 0x81 splices as well and the
    // first three physical lines become one.
    EXPECT_EQ(texts(read_lines("t.h")), (V{"\x81xy\n", "\x81" "az\n"}));
}

TEST_F(FileTest, DoubleByteCharactersArePairedAcrossSplices)
{
    // The second backslash follows a lead byte that comes after a splice:
    // it is a trail byte, so no splice is made there.
    write("t.h", "\x81" "b\\\n\x81\\\nq\n");
    token_set_codepage(1);
    // Pairs are counted from the start of the logical line: 0x81 with "b", then a splice, then
    // 0x81 with the second backslash. That newline therefore ends the line, and "q" is a line of
    // its own.
    EXPECT_EQ(texts(read_lines("t.h")), (V{"\x81" "b\x81\\\n", "q\n"}));
    token_set_codepage(0);
    EXPECT_EQ(texts(read_lines("t.h")), (V{"\x81" "b\x81q\n"}));
}

TEST_F(FileTest, ALogicalLineOfManySplicesIsJoinedInOnePass)
{
    // 80,000 physical lines joined by splices, under a double-byte code
    // page: each splice checks only the bytes added since the last one.
    const int n = 80000;
    // The expected text grows alongside the input: 80,000 times "ab" gives 160,000 letters, and
    // "end" follows.
    std::string bytes, joined;
    for (int i = 0; i < n; i++) {
        bytes += "ab\\\n";
        joined += "ab";
    }
    bytes += "end\n";
    write("t.h", bytes);
    token_set_codepage(1);
    std::vector<Line> lines = read_lines("t.h");
    // Set back before the assertions, because a failed ASSERT leaves the test at once and TearDown
    // does not call token_set_codepage.
    token_set_codepage(0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, joined + "end\n");
    // The line takes in the n spliced physical lines and the one with "end", so its number is
    // 80,001.
    EXPECT_EQ(lines[0].number, (uint32_t)n + 1);
}

TEST_F(FileTest, MissingFinalNewlineUnderStrictC)
{
    // The complaint needs three things together: the strict level, no C++ flag, and a last line
    // that has text but no newline. Each unreported case lacks one of them.
    struct Case {
        std::string bytes;
        char ansi;
        uint32_t flags3;
        bool reported;
    } cases[] = {
        {"int x;", 'Y', 0, true},
        {"int x;", 0, 0, false},
        {"int x;", 'Y', CFG3_cplusplus, false},
        {"int x;\n", 'Y', 0, false},
        {"", 'Y', 0, false},   // an empty file has no last line
    };
    for (const Case &c : cases) {
        write("t.c", c.bytes);
        settings.ansi = c.ansi;
        settings.flags3 = c.flags3;
        // The count is a global that runs on across tests, so the difference is checked, and the
        // old value is put back at the end of each turn.
        int before = err_count;
        testing::internal::CaptureStdout();
        std::vector<Line> lines = read_lines("t.c");
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(err_count - before, c.reported ? 1 : 0) << c.bytes;
        EXPECT_EQ(out.find("last line in file had no \\n") != std::string::npos, c.reported) << out;
        // Must stop the test when it fails, since back() on an empty vector is undefined.
        ASSERT_FALSE(lines.empty());
        // The newline is supplied even where the file has none, whether or not that is reported.
        EXPECT_EQ(lines.back().text.back(), '\n');
        err_count = before;
    }
}

// ---------------------------------------------------------------------------
// Opening and reading

TEST_F(FileTest, OpenEntersTheFileAndTracesIncludes)
{
    write("main.h", "m\n");
    write("sub/inc.h", "i\n");

    // The two blocks stand for an input stack two files deep: main.h is open and being read while
    // sub/inc.h is opened on top of it.
    InputBlock main_block{};
    main_block.kind = BLK_file;
    settings.verbosity = 2;
    int depth = file_include_depth;
    testing::internal::CaptureStdout();
    file_open_source(8, &main_block, "main.h");
    // Set between the two opens, so that the second one finds main.h as the file being read. The
    // include list of main.h is checked for sub/inc.h below.
    blklst_file_block = &main_block;
    InputBlock inc_block{};
    inc_block.kind = BLK_file;
    // Bit 0x10 marks a name that is already a found path, so "sub/inc.h" is opened as it stands.
    file_open_source(3 | 0x10, &inc_block, "sub/inc.h");
    std::string trace = testing::internal::GetCapturedStdout();
    // The indent shows the nesting: no blank for the outer file and one for the file it includes.
    EXPECT_EQ(trace, "'main.h'\n 'sub/inc.h'\n");
    EXPECT_EQ(file_include_depth, depth + 2);

    // Sfilptr points to a place that holds the SourceFile pointer, hence the extra dereference.
    // The file table must give the same objects for the two names.
    SourceFile *main_file = *main_block.pos.Sfilptr;
    SourceFile *inc_file = *inc_block.pos.Sfilptr;
    EXPECT_EQ(filetab_find("main.h"), main_file);
    EXPECT_EQ(filetab_find("sub/inc.h"), inc_file);
    EXPECT_TRUE(main_file->fflags & SF_main);
    EXPECT_FALSE(inc_file->fflags & SF_main);
    ASSERT_NE(main_file->includes, nullptr);
    EXPECT_EQ(main_file->includes->data, inc_file);

    // Both files end: the depth returns.
    blklst_file_block = &inc_block;
    // The lines themselves do not matter. Each file is read until the call returns 0, the inner
    // one first, as nested includes would end.
    while (file_next_line()) {
    }
    blklst_file_block = &main_block;
    while (file_next_line()) {
    }
    EXPECT_EQ(file_include_depth, depth);
    // Asking again after the end changes nothing.
    EXPECT_EQ(file_next_line(), 0);
    EXPECT_EQ(file_include_depth, depth);
    heap_free(inc_block.to_free);
    heap_free(main_block.to_free);
}

TEST_F(FileTest, HtmlSourcesAreConverted)
{
    write("page.htm", "<html>\n<body>\n<CODE>int x;\n</CODE>\n</body>\n");
    // Five lines go in and five come out: text outside the code element is blanked but its
    // newlines stay, so line numbers still match the page. The tag is accepted in capitals here
    // and in small letters below.
    EXPECT_EQ(texts(read_lines("page.htm")), (V{"\n", "\n", "int x;\n", "\n", "\n"}));
    // Empty and all-newline pages stay within their buffers.
    write("empty.html", "");
    EXPECT_EQ(texts(read_lines("empty.html")), V{"\n"});
    write("nl.HTML", "\n\n");
    EXPECT_EQ(texts(read_lines("nl.HTML")), (V{"\n", "\n"}));
    // A converted text ends with its line end: nothing to report.
    write("strict.htm", "<code>int y;</code>\n");
    // With flags3 still 0 from SetUp, this is the combination under which a missing last newline
    // would be reported.
    settings.ansi = 'Y';
    int before = err_count;
    EXPECT_EQ(texts(read_lines("strict.htm")), V{"int y;\n"});
    EXPECT_EQ(err_count, before);
}

TEST_F(FileTest, FatalReadErrors)
{
    // A file whose size does not fit 32 bits: refused, never wrapped to its
    // low bits (here 1).
    std::ofstream("big.h").put('x');
    // The file is 4,294,967,297 bytes long but holds one written byte. The rest is a hole on file
    // systems that support it, so the test takes little disk space.
    fs::resize_file("big.h", (1ull << 32) + 1);
    // The block runs in a child process. A death test matches its pattern against stderr, while
    // the messages go to stdout, so the child redirects stdout before it does anything else.
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            read_lines("big.h");
        },
        ::testing::ExitedWithCode(1), "Fatal error: unable to open input file 'big.h'");
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            read_lines("missing.h");
        },
        ::testing::ExitedWithCode(1), "Fatal error: unable to open input file 'missing.h'");
    // A directory can exist under the name and still not be read as a source; it gets the same
    // message as a missing file.
    fs::create_directory("dir.h");
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            read_lines("dir.h");
        },
        ::testing::ExitedWithCode(1), "Fatal error: unable to open input file 'dir.h'");
}

// Reading a line with no file block to read from, and deriving the output
// names with no source name, are faults of the caller.
TEST_F(FileTest, MisuseIsAnInternalError)
{
    // The pattern is anchored at both ends, so the message must be the whole output. The globals
    // set to null inside the block change in the child and not in this process.
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            blklst_file_block = nullptr;
            file_next_line();
        },
        ::testing::ExitedWithCode(1), "^Internal error: file 701\n$");
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            settings.source_name = nullptr;
            file_init_outputs();
        },
        ::testing::ExitedWithCode(1), "^Internal error: file 393\n$");
}

// ---------------------------------------------------------------------------
// Search

TEST_F(FileTest, IncludeSearchOrder)
{
    // Empty files are enough, since this test compares paths and reads no contents. The copies of
    // a.h in three directories show which place is searched first.
    write("src/main.h", "");
    write("src/a.h", "");
    write("inc1/a.h", "");
    write("inc2/a.h", "");
    write("inc2/b.h", "");
    write("inc1/c.h", "");
    write("inc1/Sub/X.h", "");
    fs::create_directory("inc1/d");
    // The order of these two calls is the search order: a.h exists in both directories and inc1
    // wins.
    add_include_dir("inc1");
    add_include_dir("inc2");

    // The includer is src/main.h.
    SourceFile *main_file = filetab_add("src/main.h");
    // No file is opened for this block. Its kind and its entry in the file table are enough for
    // the search to work out the includer's directory, "src".
    InputBlock includer{};
    includer.kind = BLK_file;
    includer.pos.Sfilptr = filetab_index_of(main_file);
    blklst_file_block = &includer;

    EXPECT_EQ(find(3, "a.h"), "src/a.h");          // the includer's directory first
    EXPECT_EQ(find(6, "a.h"), "inc1/a.h");        // angle: the include list only
    EXPECT_EQ(find(3, "b.h"), "inc2/b.h");        // then the list, in order
    // There is no c.hpp anywhere, so the search goes on with the name c.h and finds it in the
    // include list.
    EXPECT_EQ(find(3, "c.hpp"), "inc1/c.h");      // x.hpp falls back to x.h
    EXPECT_EQ(find(3, "nothere.hpp"), "");
    EXPECT_EQ(find(6, "nothere.h"), "");
    // The file is matched without regard to case, but the result is the list directory joined to
    // the name as written, not the spelling on disk.
    EXPECT_EQ(find(6, "sub\\x.H"), "inc1/sub\\x.H");   // any case, either separator
    EXPECT_EQ(find(6, "d", 2), "inc1/d");          // a directory counts as found
    EXPECT_EQ(find(3 | 0x10, "SRC\\A.H"), "SRC\\A.H");  // already found: as given
    // With 0x10 no directory is searched. The name is tried from the current directory, which has
    // no a.h, so this fails although three other directories have one.
    EXPECT_EQ(find(3 | 0x10, "a.h"), "");
    std::string absolute = (fs::current_path() / "inc2" / "b.h").string();
    EXPECT_EQ(find(6, absolute.c_str()), absolute);
    // This flag skips the check for existence, so a missing file still counts as found with type
    // 1. The failure comes later, when the file is opened.
    EXPECT_EQ(find(8, "not/even/there.h"), "not/even/there.h");

    settings.flags3 = CFG3_no_include_env;   // -HS: quoted names skip the includer
    EXPECT_EQ(find(3, "a.h"), "inc1/a.h");

    // An empty include list lets angle names search the includer's directory.
    settings.flags3 = 0;
    cmd_include_dirs = nullptr;
    EXPECT_EQ(find(6, "a.h"), "src/a.h");
    blklst_file_block = nullptr;
    EXPECT_EQ(find(6, "inc1/a.h"), "inc1/a.h");   // no file read: as given
}

// ---------------------------------------------------------------------------
// The source name and the output names

TEST_F(FileTest, DefaultSourceExtension)
{
    // Together the cases give the order .c, .cpp, .htm, .html. A name with a dot in its last part,
    // even a bare trailing one, is left alone, and a name with no match comes back unchanged. "F"
    // finds f.html but keeps its own capital.
    struct Case {
        V files;
        const char *name;
        const char *result;
    } cases[] = {
        {{"f.c", "f.html", "f.cxx"}, "f", "f.c"},
        {{"f.html", "f.cpp", "f.htm"}, "f", "f.cpp"},
        {{"f.htm", "f.html"}, "f", "f.htm"},
        {{"f.html"}, "F", "F.html"},
        {{}, "f", "f"},
        {{"f.c"}, "f.h", "f.h"},
        {{"f.c"}, "f.", "f."},
    };
    for (const Case &c : cases) {
        fs::path dir = "case";
        // Files left from the case before would match as well, so each case starts with an empty
        // directory.
        fs::remove_all(dir);
        fs::create_directory(dir);
        for (const std::string &f : c.files)
            write("case/" + f, "");
        std::string name = std::string("case/") + c.name;
        char *result = file_default_source_ext(name.c_str());
        EXPECT_EQ(std::string(result), std::string("case/") + c.result);
        heap_free(result);
    }
    fs::create_directory("g.cpp");   // only a regular file counts
    write("g.c", "");
    char *g = file_default_source_ext("g");
    EXPECT_STREQ(g, "g.c");
    heap_free(g);

    // The cast is needed for the list to have one element type; a bare nullptr next to a string
    // literal would not compile here.
    for (const char *name : {(const char *)nullptr, ""})
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                file_default_source_ext(name);
            },
            ::testing::ExitedWithCode(1), "Command line error: no input file specified");
}

TEST_F(FileTest, IsDirectory)
{
    fs::create_directory("d");
    write("f", "");
    // A name that ends in a colon or a separator counts as a directory without a look at the disk,
    // so "nope/" passes though it does not exist. Other names must exist as one, in any case.
    for (const char *name : {"x:", "nope/", "nope\\", "d", "D"})
        EXPECT_TRUE(file_is_directory(name)) << name;
    for (const char *name : {"f", "missing", ""})
        EXPECT_FALSE(file_is_directory(name)) << name;
    EXPECT_EQ(file_type(nullptr), 0);
}

TEST_F(FileTest, OutputNames)
{
    write("src/foo.h", "");
    fs::create_directory("outdir");
    settings.source_name = const_cast<char *>("src/foo.h");
    // An empty name or a directory takes the source's base name, here "foo", and a name without an
    // extension gets ".d". A relative name goes below output_dir, but a rooted one, one with a
    // drive letter, or one that is itself a directory does not: "OUTDIR" stays outside "out".
    struct Case {
        const char *given;
        const char *output_dir;
        const char *result;
    } cases[] = {
        {"", nullptr, "foo.d"},
        {"", "out", "out/foo.d"},
        {"bar", nullptr, "bar.d"},
        {"bar.x", nullptr, "bar.x"},
        {"bar", "out", "out/bar.d"},
        {"sub/bar.x", "out/", "out/sub/bar.x"},
        {"/abs/bar", "out", "/abs/bar.d"},
        {"\\abs\\bar", "out", "\\abs\\bar.d"},
        {"c:bar", "out", "c:bar.d"},
        {"outdir", nullptr, "outdir/foo.d"},
        {"OUTDIR", "out", "OUTDIR/foo.d"},
        {"newdir/", nullptr, "newdir/foo.d"},
        {"src/foo.d", nullptr, "src/foo.d"},
    };
    for (const Case &c : cases) {
        settings.output_dir = const_cast<char *>(c.output_dir);
        char *name = const_cast<char *>(c.given);
        // The pointer is replaced by a string that the caller must release, also where the text is
        // the same as before, as with "bar.x".
        file_output_name("d", &name);
        EXPECT_STREQ(name, c.result) << c.given << " in " << (c.output_dir ? c.output_dir : "(none)");
        mem_release(name);
    }
    // Null means that this output is not wanted and stays null, unlike "", which asks for the
    // default name.
    char *none = nullptr;
    file_output_name("d", &none);
    EXPECT_EQ(none, nullptr);
}

TEST_F(FileTest, OutputThatIsTheSourceIsRefused)
{
    write("src/foo.h", "int x;\n");
    write("other.h", "int x;\n");
    // Two more names for the source file that resemble it in no part of their spelling. They are
    // refused because they lead to the same file.
    fs::create_hard_link("src/foo.h", "hard.h");
    fs::create_symlink(fs::absolute("src/foo.h"), "soft.h");
    settings.source_name = const_cast<char *>("src/foo.h");

    char *name = const_cast<char *>("other.h");
    // Being present already and having the same contents as the source is no reason for refusal;
    // what counts is whether it is the same file.
    file_output_name("d", &name);
    EXPECT_STREQ(name, "other.h");
    mem_release(name);

    for (const char *given : {"src/foo.h", "./SRC/FOO.H", "src\\foo.h", "hard.h", "soft.h"})
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                char *n = const_cast<char *>(given);
                file_output_name("d", &n);
            },
            ::testing::ExitedWithCode(1), "Command line error: duplicate file names 'src/foo.h'")
            << given;
    // Through the output directory too.
    settings.output_dir = const_cast<char *>("src");
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            char *n = const_cast<char *>("foo.h");
            file_output_name("d", &n);
        },
        ::testing::ExitedWithCode(1), "Command line error: duplicate file names 'src/foo.h'");
    // The refusals must have come before anything was written, so the source still has its text.
    std::ifstream in("src/foo.h");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "int x;\n");
}

TEST_F(FileTest, InitOutputsOpensTheDFile)
{
    // The case on disk differs from the case in the settings on purpose, for the source as well as
    // for the directory "out".
    write("Src/Foo.h", "");
    fs::create_directory("out");
    // On the heap, unlike the literals below, because this string is passed to mem_release at the
    // end.
    settings.source_name = heap_strdup("src/foo.h");
    settings.output_name = const_cast<char *>("");
    settings.output_dir = const_cast<char *>("OUT");
    settings.dep_name = nullptr;
    settings.list_name = const_cast<char *>("");
    // This global is not part of the settings, so TearDown would not put it back.
    const char *saved_tdb = tdb_name;

    file_init_outputs();
    ASSERT_NE(file_d_stream, nullptr);
    fputs("module foo;\n", file_d_stream);
    // The text may still sit in the stream's buffer. The close writes it out, so it must come
    // before the file is read back below.
    fclose(file_d_stream);
    file_d_stream = nullptr;

    EXPECT_STREQ(settings.source_name, "src/foo.h");
    EXPECT_NE(filetab_find("SRC/FOO.H"), nullptr);
    // The name is built from the spelling in the settings, "OUT" and "foo", while the file opened
    // is the one in the existing directory "out".
    EXPECT_STREQ(settings.output_name, "OUT/foo.d");
    EXPECT_STREQ(settings.list_name, "OUT/foo.lst");
    // The dependency name was null, so no such output is set up, whereas the empty list name
    // received a default.
    EXPECT_EQ(settings.dep_name, nullptr);
    EXPECT_STREQ(tdb_name, "OUT/pvlk.tdb");
    std::ifstream in("out/foo.d");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "module foo;\n");
    // Released here, before TearDown overwrites the settings and the last pointers to these
    // strings are lost.
    mem_release(settings.source_name);
    mem_release(settings.output_name);
    mem_release(settings.list_name);
    mem_release(const_cast<char *>(tdb_name));
    tdb_name = saved_tdb;
}

TEST_F(FileTest, UnopenableOutputIsACommandLineError)
{
    // A null name gives a null stream and no error, which lets an output that is not wanted pass
    // through.
    EXPECT_EQ(file_open_output("w", nullptr), nullptr);
    // Missing parent directories are not created on the way, so the open fails and the run ends
    // with the name in the message.
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            file_open_output("w", "no/such/dir/x.d");
        },
        ::testing::ExitedWithCode(1), "Command line error: unable to open output file 'no/such/dir/x.d'");
}

}  // namespace
