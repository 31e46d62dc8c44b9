// String and character literals with their escapes and prefixes, the
// joining of adjacent strings, and numeric literals with their types.
#include "tests/unit/support/input.h"

#include <cmath>
#include <vector>

#include "include/tycodes.h"

namespace {

using testsupport::reset_input;
using testsupport::stdout_to_stderr;

// Feeds short source texts to the lexer and checks the token code, value, type, stored bytes and
// printed diagnostics that come back. Table-driven tests pass their rows through first(), which
// resets the input, pushes the text and reads one token with stdout captured; the details are then
// taken from the global token_cur, so they must be checked before the next read. Mode flags,
// lexer_mode, settings and ty_size_table are globals too, and a test sets them before the read
// they should affect. Tests about token sequences push one text and call token_read directly, and
// fatal errors are provoked in a child process.
class LiteralTest : public testsupport::InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        // Tests start from the default mode, with no flags and strict ANSI off. The base set-up
        // runs first so that this call has the last word.
        mode(0, 0, 0);
    }

    void TearDown() override
    {
        // ty_size_table is a global that outlives the test. Tests for 16-bit targets set the size
        // of int to 2, and restoring it here rather than in the test body also covers a body that
        // returns early.
        ty_size_table[ty_int] = 4;
        InputTest::TearDown();
    }

    // The first token of `text` and what the diagnostics printed.
    int first(const std::string &text, std::string *out = nullptr)
    {
        // lexer_mode is saved around reset_input() and put back, so a mode chosen by the caller,
        // such as LEX_directive, still holds for the read below.
        uint32_t m = lexer_mode;
        reset_input();
        lexer_mode = m;
        // Capturing starts after the reset and ends right after the read, so `out` holds only what
        // pushing and reading this one token printed.
        testing::internal::CaptureStdout();
        push(text);
        int code = token_read(TR_expand);
        std::string printed = testing::internal::GetCapturedStdout();
        if (out)
            *out = printed;
        return code;
    }

    static std::string bytes()
    {
        // The length is given explicitly because the bytes may contain zeros, both from escapes
        // and from wide units. It counts bytes and includes the terminating unit: "ab" gives 3,
        // L"ab" gives 6.
        return std::string(token_cur.string, token_cur.length);
    }
};

// Builds the expected bytes of a 16-bit literal by copying the units in the host's byte order. The
// terminating 0 is not added here, so callers list it: {'a', 0} gives four bytes, 61 00 00 00 on a
// little-endian host.
std::string u16(std::initializer_list<uint16_t> units)
{
    std::string s;
    for (uint16_t u : units)
        s.append((const char *)&u, 2);
    return s;
}

// The 32-bit counterpart of u16(): four bytes per unit, with the terminator again listed by the
// caller.
std::string u32(std::initializer_list<uint32_t> units)
{
    std::string s;
    for (uint32_t u : units)
        s.append((const char *)&u, 4);
    return s;
}

// ---------------------------------------------------------------------------
// String literals

struct StringCase {
    const char *text;
    // Built with an explicit length, since constructing from a plain char pointer would stop at
    // the first zero and lose the terminator.
    std::string bytes;     // with the terminating unit
    const char *message;   // printed diagnostics
};

TEST_F(LiteralTest, NarrowStringEscapes)
{
    // Raw strings hand the escapes to the lexer unprocessed. An octal escape takes at most three
    // digits, so "\0101" is \010 (8, backspace) followed by "1". "\x4142" takes 414, keeps 0x14
    // and leaves "2". "\400" is 256, which does not fit a byte and is stored as 0 with an error.
    // The expected "\x14" "2" is split so that the host compiler does not read the 2 as another
    // hex digit.
    const StringCase cases[] = {
        {R"("ab")", std::string("ab\0", 3), ""},
        {R"("")", std::string("\0", 1), ""},
        {R"("\a\b\f\n\r\t\v")", std::string("\a\b\f\n\r\t\v\0", 8), ""},
        {R"("\\\'\"\?")", std::string("\\'\"?\0", 5), ""},
        {R"("\101\0\7\0101")", std::string("A\0\7\b" "1\0", 6), ""},
        {R"("\x41g")", std::string("Ag\0", 3), ""},
        // Three hex digits at most; the narrow literal keeps the low byte.
        {R"("\x4142")", std::string("\x14" "2\0", 3), ""},
        {R"("\xg")", std::string("xg\0", 3), ""},
        {R"("\400")", std::string("\0\0", 2), "Lexical error: number is not representable\n"},
        {R"("\q")", std::string("q\0", 2), "Lexical error: undefined escape sequence\n"},
        // A universal character name in a narrow literal keeps its low byte.
        {R"("\u00e9")", std::string("\xE9\0", 2), ""},
        {R"("\U0001F600")", std::string("\0\0", 2),
         "Lexical error: disallowed universal character name \\U0001F600\n"},
        {R"("\u00e")", std::string("\x0E\0", 2), "Lexical error: '\"' is not a hex digit\n"},
        {"\"ab\\\ncd\"", std::string("abcd\0", 5), ""},
        {"\"ab\\\r\r\ncd\"", std::string("abcd\0", 5), ""},
        // A newline ends nothing: it is dropped with an error.
        {"\"ab\ncd\"", std::string("abcd\0", 5), "Lexical error: unterminated string\n"},
        // The placeholder byte of a macro text is dropped.
        {"\"a\xFD" "b\"", std::string("ab\0", 3), ""},
        // A length-prefixed string.
        {R"("\pabc")", std::string("\3abc\0", 5), ""},
        {R"("\Pab")", std::string("\2ab\0", 4), ""},
        {R"("a\p")", std::string("ap\0", 3), "Lexical error: undefined escape sequence\n"},
    };
    for (const StringCase &c : cases) {
        std::string out;
        // Even the rows with a diagnostic must yield a string token: these errors are reported and
        // the literal is still finished.
        EXPECT_EQ(first(c.text, &out), tok_string) << c.text;
        EXPECT_EQ(bytes(), c.bytes) << c.text;
        EXPECT_EQ(token_cur.lit_type, ty_char) << c.text;
        EXPECT_EQ(out, c.message) << c.text;
    }
}

TEST_F(LiteralTest, EscapeRulesThatDependOnTheMode)
{
    std::string out;
    // Strict ANSI mode: "\x" needs a digit, and "\p" is no length prefix.
    mode(0, 0, 'Y');
    first(R"("\xg")", &out);
    // The same text passes silently in the default mode, where "\x" without a digit just gives the
    // letter x.
    EXPECT_EQ(out, "Lexical error: 'g' is not a hex digit\n");
    first(R"("\pab")", &out);
    EXPECT_EQ(bytes(), std::string("pab\0", 4));
    EXPECT_EQ(out, "Lexical error: undefined escape sequence\n");

    // C allows "$", "@" and "`" and no surrogates; C++ no basic characters.
    mode(0, 0, 0);
    // 0x24, 0x40 and 0x60 are the accepted values below 0xA0 in this test. The bound shows in the
    // pair further down: 009F is rejected and 00A0 is accepted. The message prints the name with
    // eight digits even when the source used the four-digit form.
    first(R"("\u0024\u0040\u0060")", &out);
    EXPECT_EQ(bytes(), std::string("$@`\0", 4));
    EXPECT_EQ(out, "");
    first(R"("\uD800")", &out);
    EXPECT_EQ(out, "Lexical error: disallowed universal character name \\U0000D800\n");
    first(R"("\u009F")", &out);
    EXPECT_EQ(out, "Lexical error: disallowed universal character name \\U0000009F\n");
    mode(CFG3_cplusplus, 0, 0);
    first(R"("\u0041")", &out);
    EXPECT_EQ(out, "Lexical error: disallowed universal character name \\U00000041\n");
    first(R"("\u00A0\u0024")", &out);
    EXPECT_EQ(out, "");

    // No "undefined escape sequence" while the expanded-line buffer is
    // suspended (false groups, rescanned texts).
    reset_input();
    // The steps of first() are written out here so that the flag is set between the reset and the
    // read. The text is the same "\q" that prints an error in NarrowStringEscapes.
    blklst_listing_suspend = 1;
    testing::internal::CaptureStdout();
    push(R"("\q")");
    token_read(TR_expand);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    blklst_listing_suspend = 0;
}

struct PrefixCase {
    const char *text;
    int lit_type;
    std::string bytes;
};

TEST_F(LiteralTest, PrefixesGiveTypeUnitsAndLength)
{
    // "\x" stops after three digits here too. In u8 text a universal name becomes UTF-8 (00e9
    // gives C3 A9) while "\xFF" stays one byte. F0 9F 98 80 is U+1F600: less 0x10000 it is 0xF600,
    // whose upper ten bits 0x3D and lower ten bits 0x200 give the surrogates D83D and DE00. A raw
    // string ends only at the full sequence of parenthesis, delimiter and quote, so R"xy(a)x)xy"
    // keeps "a)x".
    const PrefixCase cases[] = {
        {R"("ab")", ty_char, std::string("ab\0", 3)},
        {R"(u8"ab")", ty_char, std::string("ab\0", 3)},
        {R"(L"ab")", ty_ushort, u16({'a', 'b', 0})},
        {R"(u"ab")", ty_char16, u16({'a', 'b', 0})},
        {R"(U"ab")", ty_dchar, u32({'a', 'b', 0})},
        // Escapes keep their whole value in the wide and UTF forms.
        {R"(L"\x414\u00e9")", ty_ushort, u16({0x414, 0xE9, 0})},
        {R"(u"\xFF\u20AC")", ty_char16, u16({0xFF, 0x20AC, 0})},
        {R"(U"\xFF\u20AC")", ty_dchar, u32({0xFF, 0x20AC, 0})},
        {R"(u8"\u00e9\xFF")", ty_char, std::string("\xC3\xA9\xFF\0", 4)},
        // UTF-8 source text: "u" and "U" convert it, "L" stores each byte.
        {"u\"\xC3\xA9\xF0\x9F\x98\x80\"", ty_char16, u16({0xE9, 0xD83D, 0xDE00, 0})},
        {"U\"\xC3\xA9\xF0\x9F\x98\x80\"", ty_dchar, u32({0xE9, 0x1F600, 0})},
        {"L\"\xC3\xA9\"", ty_ushort, u16({0xC3, 0xA9, 0})},
        // Length-prefixed wide strings count units.
        {R"(L"\pabc")", ty_ushort, u16({3, 'a', 'b', 'c', 0})},
        {R"(u"\p\u00e9")", ty_char16, u16({1, 0xE9, 0})},
        {R"(U"\pxy")", ty_dchar, u32({2, 'x', 'y', 0})},
        // Raw strings keep backslashes and newlines.
        {"R\"(a\\n\nb)\"", ty_char, std::string("a\\n\nb\0", 6)},
        {R"(R"xy(a)x)xy")", ty_char, std::string("a)x\0", 4)},
        {R"(R"x()x)x")", ty_char, std::string(")x\0", 3)},
        {R"~(LR"(\)")~", ty_ushort, u16({'\\', 0})},
        {R"~(u8R"d(")")d")~", ty_char, std::string("\")\"\0", 4)},
        {R"~(uR"(\u00e9)")~", ty_char16, u16({'\\', 'u', '0', '0', 'e', '9', 0})},
    };
    for (const PrefixCase &c : cases) {
        std::string out;
        EXPECT_EQ(first(c.text, &out), tok_string) << c.text;
        EXPECT_EQ(token_cur.lit_type, c.lit_type) << c.text;
        // The token length is in bytes for the wide types as well, so it is compared with the byte
        // count of the expected string and not with its number of units.
        EXPECT_EQ(token_cur.length, c.bytes.size()) << c.text;
        EXPECT_EQ(bytes(), c.bytes) << c.text;
        EXPECT_EQ(out, "") << c.text;
    }
    // With CFG4_wchar_kw set, an L literal has the type ty_wchar instead of ty_ushort.
    mode(0, CFG4_wchar_kw, 0);
    EXPECT_EQ(first(R"(L"a")"), tok_string);
    EXPECT_EQ(token_cur.lit_type, ty_wchar);
}

TEST_F(LiteralTest, NoPrefixBeforeOtherIdentifiers)
{
    // One text, read token by token, so the order of the checks is the order of the source.
    // Letters that form no known prefix must come back as an identifier, with the quoted literal
    // as a separate token after them.
    push(R"(u9"a" R'x' LL"b")");
    EXPECT_EQ(token_read(TR_expand), tok_ident);
    EXPECT_STREQ(token_ident_buf, "u9");
    EXPECT_EQ(token_read(TR_expand), tok_string);
    // There are no raw character constants.
    EXPECT_EQ(token_read(TR_expand), tok_ident);
    EXPECT_STREQ(token_ident_buf, "R");
    EXPECT_EQ(token_read(TR_expand), tok_int_const);
    EXPECT_EQ(token_cur.int_value, 'x');
    EXPECT_EQ(token_read(TR_expand), tok_ident);
    EXPECT_STREQ(token_ident_buf, "LL");
    EXPECT_EQ(token_read(TR_expand), tok_string);
}

TEST_F(LiteralTest, StringDiagnostics)
{
    // 0xC3 starts a two-byte UTF-8 sequence, but "(" is no continuation byte. In the last row the
    // space is reported and still stays part of the delimiter, so the string ends at )a b". All
    // three rows still give a string token.
    struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"u\"\xC3(\"", "Lexical error: bad UTF-8 sequence invalid UTF-8 sequence\n"},
        // The delimiter starts again after 16 characters: here it is "7".
        {R"(R"12345678901234567(x)7")",
         "Lexical error: max of 16 characters in string exceeded\n"},
        {R"(R"a b(x)a b")", "Lexical error: valid d-char's are ASCII except for ( ) space \\ \\t \\v \\f \\n, not x20\n"},
    };
    for (const auto &c : cases) {
        std::string out;
        EXPECT_EQ(first(c.text, &out), tok_string) << c.text;
        EXPECT_EQ(out, c.message) << c.text;
    }
    // A narrow length-prefixed string holds at most 255 characters.
    std::string out;
    // The count has to fit in the leading byte, and 256 does not. The error leaves the text whole:
    // 1 count byte, 256 characters and 1 terminator make the 258 bytes checked below.
    first("\"\\p" + std::string(256, 'a') + "\"", &out);
    EXPECT_EQ(out, "Lexical error: pascal string length 256 is longer than 255\n");
    EXPECT_EQ(token_cur.length, 258u);
    first("\"\\p" + std::string(255, 'a') + "\"", &out);
    EXPECT_EQ(out, "");
    // The cast is needed where char is signed: the count byte 255 would otherwise compare as -1.
    EXPECT_EQ((unsigned char)token_cur.string[0], 255);
}

TEST_F(LiteralTest, LongStringsGrowTheBufferUpToTheLimit)
{
    std::string body(64998, 'x');
    EXPECT_EQ(first("\"" + body + "\""), tok_string);
    EXPECT_EQ(token_cur.length, 64999u);
    // Built from the bare pointer, this string ends at the first zero, so the comparison also
    // proves that the text is terminated right after its last character.
    EXPECT_EQ(std::string(token_cur.string), body);
    // The lexer exits the process on a fatal error, so the read runs in a death-test child. Death
    // tests match only stderr, which is why the child first redirects the diagnostics from stdout.
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            push("\"" + std::string(65000, 'x') + "\"");
            token_read(TR_expand);
        },
        ::testing::ExitedWithCode(1),
        "Lexical error: max of 65000 characters in string exceeded\nFatal error: out of memory");
}

TEST_F(LiteralTest, EndOfInputInsideALiteralIsFatal)
{
    // The third text has a closing parenthesis and a quote but lacks the delimiter x between them,
    // so the raw string goes on to the end of input. The fourth ends while its delimiter is still
    // being read.
    for (const char *text : {"\"abc", "'a", "R\"x(abc)\"", "R\"abc"}) {
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                push(text);
                token_read(TR_expand);
            },
            ::testing::ExitedWithCode(1),
            "Lexical error: unterminated string\nFatal error: premature end of source file")
            << text;
    }
}

// Double-byte characters are stored as pairs: the second byte is never an
// escape or a closing quote.
TEST_F(LiteralTest, DoubleByteCharactersInStrings)
{
    settings.dbcs = 1;
    token_set_codepage(1);
    // The source bytes are 81 5C 78 between the quotes. 0x5C is also the backslash; taken as an
    // escape, it would join the x into a hex escape without digits.
    EXPECT_EQ(first("\"\x81\\x\""), tok_string);
    EXPECT_EQ(bytes(), std::string("\x81\\x\0", 4));
    EXPECT_EQ(first("L\"\x81\\\""), tok_string);
    // A wide literal packs the pair into one unit with the lead byte on top: 0x81 and 0x5C give
    // 0x815C. Had 0x5C been read as an escape, it would have swallowed the closing quote.
    EXPECT_EQ(bytes(), u16({0x815C, 0}));
}

TEST_F(LiteralTest, BracketedFileNamesInFileNameMode)
{
    // Both names contain a backslash followed by a letter that is an escape in ordinary strings,
    // \t and \b, so a translated name would show up as a changed byte count.
    token_filename_mode = 1;
    push(R"(<sys\types.h> "a\b.h")");
    EXPECT_EQ(token_read(0), tok_filename);
    EXPECT_EQ(bytes(), std::string("sys\\types.h\0", 12));
    // A quoted name in file-name mode takes no escapes either.
    EXPECT_EQ(token_read(0), tok_string);
    EXPECT_EQ(bytes(), std::string("a\\b.h\0", 6));
    // With the mode off again, "<" is an ordinary operator, and the same kind of text no longer
    // forms a file name.
    token_filename_mode = 0;
    push("<a>");
    EXPECT_EQ(token_read(0), tok_lt);
}

// ---------------------------------------------------------------------------
// Character constants

struct CharCase {
    const char *text;
    uint32_t flags1, flags3, flags4;
    // Signed and 64 bits wide, so that -1 from a sign-extended char and 0xFFFFFFFF from four
    // packed bytes remain different values.
    int64_t value;
    int lit_type;
    const char *message;
};

TEST_F(LiteralTest, CharacterConstants)
{
    // A single '\xff' is sign-extended to -1 unless one of the two unsigned-char flags is set;
    // only CFG3_char_eq_uchar also changes the type. Several narrow characters are packed with the
    // first one highest: 'ab' is 0x61 * 256 + 0x62 = 0x6162. Too many characters give an error and
    // the value 0. L'ab' keeps just its first character, and L'\xffff' likewise keeps 0xFFF, the
    // three digits of its escape, and drops the last f.
    const CharCase cases[] = {
        {"'a'", 0, 0, 0, 'a', ty_char, ""},
        {"'\\n'", 0, 0, 0, 10, ty_char, ""},
        {"'\\xff'", 0, 0, 0, -1, ty_char, ""},
        {"'\\xff'", CFG1_char_unsigned, 0, 0, 255, ty_char, ""},
        {"'\\xff'", 0, CFG3_char_eq_uchar, 0, 255, ty_uchar, ""},
        {"'ab'", 0, 0, 0, 0x6162, ty_int, ""},
        {"'ab'", 0, CFG3_char_eq_uchar, 0, 0x6162, ty_uint, ""},
        {"'abcd'", 0, 0, 0, 0x61626364, ty_int, ""},
        {"'\\xff\\xff\\xff\\xff'", 0, 0, 0, 0xFFFFFFFF, ty_int, ""},
        {"'abcde'", 0, 0, 0, 0, ty_int, "Lexical error: max of 4 characters in string exceeded\n"},
        {"u8'a'", 0, 0, 0, 'a', ty_char, ""},
        {"L'a'", 0, 0, 0, 'a', ty_ushort, ""},
        {"L'a'", 0, 0, CFG4_wchar_kw, 'a', ty_wchar, ""},
        {"L'\\xffff'", 0, 0, 0, 0xFFF, ty_ushort, ""},
        {"L'\\u20AC'", 0, 0, 0, 0x20AC, ty_ushort, ""},
        {"L'ab'", 0, 0, 0, 'a', ty_ushort, ""},
        {"u'\\u20AC'", 0, 0, 0, 0x20AC, ty_char16, ""},
        {"u'\xE2\x82\xAC'", 0, 0, 0, 0x20AC, ty_char16, ""},
        {"U'\\u20AC'", 0, 0, 0, 0x20AC, ty_dchar, ""},
        {"U'ab'", 0, 0, 0, 0, ty_int, "Lexical error: max of 4 characters in string exceeded\n"},
    };
    for (const CharCase &c : cases) {
        // All three flag words are written for each row, so a flag set by one row cannot leak into
        // the next.
        settings.flags1 = c.flags1;
        settings.flags3 = c.flags3;
        settings.flags4 = c.flags4;
        std::string out;
        EXPECT_EQ(first(c.text, &out), tok_int_const) << c.text;
        EXPECT_EQ(token_cur.int_value, c.value) << c.text;
        EXPECT_EQ(token_cur.lit_type, c.lit_type) << c.text;
        EXPECT_EQ(out, c.message) << c.text;
    }
}

TEST_F(LiteralTest, MultiCharacterConstantsWithA16BitInt)
{
    // With a two-byte int, 'ab' still fits and stays ty_int, while the three bytes of 'abc' move
    // the constant to ty_long.
    ty_size_table[ty_int] = 2;
    EXPECT_EQ(first("'ab'"), tok_int_const);
    EXPECT_EQ(token_cur.lit_type, ty_int);
    EXPECT_EQ(first("'abc'"), tok_int_const);
    EXPECT_EQ(token_cur.lit_type, ty_long);
    EXPECT_EQ(token_cur.int_value, 0x616263);
}

// ---------------------------------------------------------------------------
// Joining adjacent string literals

struct ConcatCase {
    const char *text;
    uint32_t flags4;
    int type;
    std::string bytes;
    const char *message;
};

TEST_F(LiteralTest, AdjacentStringsAreJoined)
{
    // Inner terminators are dropped: "ab" "cd" is 5 bytes. The first prefixed piece sets the type,
    // and narrow pieces on either side are converted to it: for u the bytes C3 A9 are decoded to
    // 0xE9, for L they become two units. A piece with a different prefix is reported and left out,
    // but joining goes on, so u"a" U"b" u"c" gives "ac".
    const ConcatCase cases[] = {
        {R"("ab" "cd" ;)", 0, ty_char, std::string("abcd\0", 5), ""},
        {R"("a";)", 0, ty_char, std::string("a\0", 2), ""},
        {R"(L"a" L"b";)", 0, ty_ushort, u16({'a', 'b', 0}), ""},
        {R"("a" L"b";)", CFG4_wchar_kw, ty_wchar, u16({'a', 'b', 0}), ""},
        {R"(L"a" "b";)", CFG4_wchar_kw, ty_wchar, u16({'a', 'b', 0}), ""},
        {"\"\xC3\xA9\" u\"b\";", 0, ty_char16, u16({0xE9, 'b', 0}), ""},
        {"\"\xC3\xA9\" L\"b\";", 0, ty_ushort, u16({0xC3, 0xA9, 'b', 0}), ""},
        {"u\"a\" \"\xC3\xA9\";", 0, ty_char16, u16({'a', 0xE9, 0}), ""},
        {R"("a" U"b" "c";)", 0, ty_dchar, u32({'a', 'b', 'c', 0}), ""},
        {R"(L"a" u"b";)", 0, ty_ushort, u16({'a', 0}),
         "Error: concatenated string literal types do not match\n"},
        {R"(u"a" U"b" u"c";)", 0, ty_char16, u16({'a', 'c', 0}),
         "Error: concatenated string literal types do not match\n"},
    };
    for (const ConcatCase &c : cases) {
        settings.flags4 = c.flags4;
        // first() reads only the first string. token_string_concat() starts from that current
        // token and reads on until it meets something that is not a string.
        EXPECT_EQ(first(c.text), tok_string) << c.text;
        // The starting values differ from the expected results, so an output the call failed to
        // set would be noticed.
        int type = -1;
        uint32_t length = 0;
        testing::internal::CaptureStdout();
        char *s = token_string_concat(&type, &length);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(type, c.type) << c.text;
        EXPECT_EQ(std::string(s, length), c.bytes) << c.text;
        EXPECT_EQ(out, c.message) << c.text;
        EXPECT_EQ(token_cur.code, tok_semi) << c.text;   // the token after the strings
        // The joined text is a buffer owned by the caller and has to be released.
        mem_release(s);
    }
}

TEST_F(LiteralTest, NarrowStringRequiresANarrowResult)
{
    uint32_t length;
    first(R"("a" "b")");
    testing::internal::CaptureStdout();
    char *s = token_narrow_string(&length);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(std::string(s, length), std::string("ab\0", 3));
    mem_release(s);

    first(R"(L"a")");
    testing::internal::CaptureStdout();
    // The wide string is an error but not a fatal one: the call returns, and its result is
    // released as in the good case.
    s = token_narrow_string(&length);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: string literal must be a narrow string literal\n");
    mem_release(s);

    first("x");
    // With an identifier as the current token there is no string to return, and the call ends the
    // process. The pattern only asks that the output contains the word "token".
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            token_narrow_string(&length);
        },
        ::testing::ExitedWithCode(1), "token");
}

// ---------------------------------------------------------------------------
// Integer literals

struct IntCase {
    const char *text;
    uint64_t value;
    int lit_type;
    const char *message;
};

TEST_F(LiteralTest, IntegerRadixesAndTypes)
{
    // An unsuffixed decimal goes from int straight to long long: 2147483648 is ty_llong. Hex,
    // octal and binary try the unsigned type of the same size first, so 0x80000000 is ty_uint.
    // Values beyond 64 bits are clamped to UINT64_MAX with an error. A trailing h makes the digits
    // hexadecimal, even in 0b1h, which is 0xB1 and not binary 1. Without that h, 09 and 12a fail
    // at the semicolon.
    const IntCase cases[] = {
        {"0", 0, ty_int, ""},
        {"7", 7, ty_int, ""},
        {"123", 123, ty_int, ""},
        {"2147483647", 0x7FFFFFFF, ty_int, ""},
        {"2147483648", 0x80000000, ty_llong, ""},
        {"4294967295", 0xFFFFFFFF, ty_llong, ""},
        {"9223372036854775807", 0x7FFFFFFFFFFFFFFF, ty_llong, ""},
        {"9223372036854775808", 0x8000000000000000, ty_llong, "Lexical error: number is not representable\n"},
        {"18446744073709551616", UINT64_MAX, ty_llong, "Lexical error: number is not representable\n"},
        {"017", 15, ty_int, ""},
        {"0x7fffffff", 0x7FFFFFFF, ty_int, ""},
        {"0x80000000", 0x80000000, ty_uint, ""},
        {"0XFFFFFFFF", 0xFFFFFFFF, ty_uint, ""},
        {"0x100000000", 0x100000000, ty_llong, ""},
        {"0x8000000000000000", 0x8000000000000000, ty_ullong, ""},
        {"0xFFFFFFFFFFFFFFFF", UINT64_MAX, ty_ullong, ""},
        {"0x10000000000000000", UINT64_MAX, ty_ullong, "Lexical error: number is not representable\n"},
        {"037777777777", 0xFFFFFFFF, ty_uint, ""},
        {"0b1010", 10, ty_int, ""},
        {"0B11111111111111111111111111111111", 0xFFFFFFFF, ty_uint, ""},
        {"0FFh", 255, ty_int, ""},
        {"1Ah", 26, ty_int, ""},
        {"0b1h", 0xB1, ty_int, ""},
        {"0FFFFFFFFh", 0xFFFFFFFF, ty_uint, ""},
        {"1u", 1, ty_uint, ""},
        {"1U", 1, ty_uint, ""},
        {"4294967296u", 0x100000000, ty_ullong, ""},
        {"1l", 1, ty_long, ""},
        {"2147483648L", 0x80000000, ty_llong, ""},
        {"0x80000000L", 0x80000000, ty_ulong, ""},
        {"0x100000000L", 0x100000000, ty_llong, ""},
        {"1ul", 1, ty_ulong, ""},
        {"1LU", 1, ty_ulong, ""},
        {"1ll", 1, ty_llong, ""},
        {"0xFFFFFFFFFFFFFFFFLL", UINT64_MAX, ty_ullong, ""},
        {"9223372036854775808LL", 0x8000000000000000, ty_llong, ""},
        {"1ull", 1, ty_ullong, ""},
        {"1lul", 1, ty_ullong, ""},
        {"1uu", 1, ty_uint, "Lexical error: unrecognized token\n"},
        {"1lll", 1, ty_llong, "Lexical error: unrecognized token\n"},
        {"018", 1, ty_int, "Lexical error: octal digit expected\n"},
        {"09", 0, ty_int, "Lexical error: ';' is not a hex digit\n"},
        {"0x;", 0, ty_int, "Lexical error: ';' is not a hex digit\n"},
        {"0b;", 0, ty_int, "Lexical error: 0 or 1 expected\n"},
        {"12a;", 12, ty_int, "Lexical error: ';' is not a hex digit\n"},
    };
    for (const IntCase &c : cases) {
        std::string out;
        EXPECT_EQ(first(std::string(c.text) + ";", &out), tok_int_const) << c.text;
        EXPECT_EQ((uint64_t)token_cur.int_value, c.value) << c.text;
        EXPECT_EQ(token_cur.lit_type, c.lit_type) << c.text;
        EXPECT_EQ(out, c.message) << c.text;
        // The added semicolon must be the very next token. This shows that surplus suffix letters,
        // as in 1uu, and bad digits, as in 018, were consumed with the number.
        EXPECT_EQ(token_read(TR_expand), tok_semi) << c.text;
    }
}

TEST_F(LiteralTest, IntegerLiteralsEndWhereTheirSyntaxEnds)
{
    // A number ends at the first character its syntax cannot take, and the rest starts a new token
    // without needing a space: 1LL2 is 1LL and 2, and 1x is 1 and x.
    push("1LL2 0xg 0b1g 1x");
    EXPECT_EQ(token_read(TR_expand), tok_int_const);
    EXPECT_EQ(token_cur.lit_type, ty_llong);
    EXPECT_EQ(token_read(TR_expand), tok_int_const);
    EXPECT_EQ(token_cur.int_value, 2);
    // Capturing covers only the read of "0xg". The bad digit is reported but not consumed, so "g"
    // follows as an identifier.
    testing::internal::CaptureStdout();
    EXPECT_EQ(token_read(TR_expand), tok_int_const);
    EXPECT_EQ(token_cur.int_value, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Lexical error: 'g' is not a hex digit\n");
    EXPECT_EQ(token_read(TR_expand), tok_ident);
    EXPECT_STREQ(token_ident_buf, "g");
    EXPECT_EQ(token_read(TR_expand), tok_int_const);
    EXPECT_EQ(token_cur.int_value, 1);
    EXPECT_EQ(token_read(TR_expand), tok_ident);   // "g" after a binary literal
    EXPECT_EQ(token_read(TR_expand), tok_int_const);
    EXPECT_EQ(token_read(TR_expand), tok_ident);
    EXPECT_STREQ(token_ident_buf, "x");
}

TEST_F(LiteralTest, IntegerTypesInDirectivesStrictModeAnd16BitTargets)
{
    std::string out;
    lexer_mode = LEX_directive;
    // In a directive the smallest type is long, so plain 1 is ty_long and 1u is ty_ulong.
    // 0x80000000 is the exception and still gets ty_uint.
    const IntCase directive[] = {
        {"1", 1, ty_long, ""},
        {"1u", 1, ty_ulong, ""},
        {"0x7FFFFFFF", 0x7FFFFFFF, ty_long, ""},
        {"0x80000000", 0x80000000, ty_uint, ""},
        {"1L", 1, ty_long, ""},
    };
    for (const IntCase &c : directive) {
        EXPECT_EQ(first(c.text, &out), tok_int_const) << c.text;
        EXPECT_EQ(token_cur.lit_type, c.lit_type) << c.text;
    }
    // first() carries lexer_mode over its reset, so it has to be cleared here or the rows below
    // would be read as directives too.
    lexer_mode = 0;

    mode(0, 0, 'Y');
    // Strict mode has neither binary literals nor the h suffix. The leading 0 makes these texts
    // octal, and the first letter after it is an error that leaves the value 0.
    const IntCase strict[] = {
        {"0b1", 0, ty_int, "Lexical error: octal digit expected\n"},
        {"0a", 0, ty_int, "Lexical error: octal digit expected\n"},
        {"0FFh", 0, ty_int, "Lexical error: octal digit expected\n"},
    };
    for (const IntCase &c : strict) {
        EXPECT_EQ(first(c.text, &out), tok_int_const) << c.text;
        EXPECT_EQ((uint64_t)token_cur.int_value, c.value) << c.text;
        EXPECT_EQ(out, c.message) << c.text;
    }

    mode(0, 0, 0);
    ty_size_table[ty_int] = 2;
    // Int now ends at 32767 and unsigned int at 65535, and long is the next step: 32768 is
    // ty_long, 0x8000 is ty_uint and 65536u is ty_ulong. 4294967296 is too big for a 32-bit long,
    // which is reported while the value is kept whole. 1LL keeps its type and value but prints two
    // errors.
    const IntCase small[] = {
        {"32767", 32767, ty_int, ""},
        {"32768", 32768, ty_long, ""},
        {"0x7FFF", 0x7FFF, ty_int, ""},
        {"0x8000", 0x8000, ty_uint, ""},
        {"0x10000", 0x10000, ty_long, ""},
        {"0x80000000", 0x80000000, ty_ulong, ""},
        {"1u", 1, ty_uint, ""},
        {"65536u", 65536, ty_ulong, ""},
        {"1L", 1, ty_long, ""},
        {"0x80000000L", 0x80000000, ty_ulong, ""},
        {"1ul", 1, ty_ulong, ""},
        {"4294967296", 0x100000000, ty_long, "Lexical error: number is not representable\n"},
        {"1LL", 1, ty_llong,
         "Lexical error: long long not supported for ANSI or 16 bit compiles\n"
         "Lexical error: number is not representable\n"},
    };
    for (const IntCase &c : small) {
        EXPECT_EQ(first(c.text, &out), tok_int_const) << c.text;
        EXPECT_EQ((uint64_t)token_cur.int_value, c.value) << c.text;
        EXPECT_EQ(token_cur.lit_type, c.lit_type) << c.text;
        EXPECT_EQ(out, c.message) << c.text;
    }
}

// ---------------------------------------------------------------------------
// Floating literals

struct FloatCase {
    const char *text;
    int code;
    // Held as long double and narrowed at the comparison, so one column serves both the float and
    // the double rows.
    long double value;
    const char *message;
};

TEST_F(LiteralTest, FloatingLiterals)
{
    // A leading zero does not make a floating literal octal: 017e1 is 17 * 10 = 170. In hex forms
    // the exponent is a power of two: 0x1.8p1 is 1.5 * 2 = 3. In 0xAp0f the f comes after the
    // exponent and is therefore a suffix, not a digit. A missing exponent is an error, but the
    // value read so far is kept.
    const FloatCase cases[] = {
        {"3.0", tok_double_const, 3.0, ""},
        {"3.", tok_double_const, 3.0, ""},
        {".5", tok_double_const, 0.5, ""},
        {"3.0f", tok_float_const, 3.0, ""},
        {"2.5F", tok_float_const, 2.5, ""},
        {"1e5", tok_double_const, 1e5, ""},
        {"12e5", tok_double_const, 12e5, ""},
        {"1E3", tok_double_const, 1e3, ""},
        {"1e+2", tok_double_const, 100, ""},
        {"1.5e-2", tok_double_const, 0.015, ""},
        {"1.5e5f", tok_float_const, 150000, ""},
        {"017e1", tok_double_const, 170, ""},
        {"09.5", tok_double_const, 9.5, ""},
        {"0x1.8p1", tok_double_const, 3.0, ""},
        {"0x1p-2", tok_double_const, 0.25, ""},
        {"0x.8p0", tok_double_const, 0.5, ""},
        {"0xAp0f", tok_float_const, 10, ""},
        {"0x1.8", tok_double_const, 1.5,
         "Lexical error: binary exponent part required for hex floating constants\n"},
        {"1e", tok_double_const, 1.0, "Lexical error: exponent expected\n"},
        {"1e+", tok_double_const, 1.0, "Lexical error: exponent expected\n"},
        {"1e999", tok_double_const, HUGE_VAL, "Warning 24: number is not representable\n"},
    };
    for (const FloatCase &c : cases) {
        std::string out;
        EXPECT_EQ(first(std::string(c.text) + ";", &out), c.code) << c.text;
        // real_value has a separate member for each precision, and the token code tells which one
        // to read.
        if (c.code == tok_float_const) {
            EXPECT_EQ(token_cur.real_value.f, (float)c.value) << c.text;
            EXPECT_EQ(token_cur.lit_type, ty_float) << c.text;
        } else {
            EXPECT_EQ(token_cur.real_value.d, (double)c.value) << c.text;
            EXPECT_EQ(token_cur.lit_type, ty_double) << c.text;
        }
        EXPECT_EQ(out, c.message) << c.text;
        EXPECT_EQ(token_read(TR_expand), tok_semi) << c.text;
    }
}

TEST_F(LiteralTest, LongDoubleLiteralsByTarget)
{
    EXPECT_EQ(first("0.1L"), tok_real80_const);
    EXPECT_EQ(token_cur.real_value.x, 0.1L);   // the 80-bit value, not the double's
    // 0.1 has no exact binary form, so the two precisions round differently. A lexer that went
    // through double would fail here. The check relies on a host whose long double is wider than
    // its double.
    EXPECT_NE(token_cur.real_value.x, (long double)0.1);
    EXPECT_EQ(token_cur.lit_type, ty_ldouble);

    settings.target_env = 0x200;
    // For this target the literal is held with double precision in real_value.d and has its own
    // token code, while the type remains ty_ldouble.
    EXPECT_EQ(first("0.1l"), tok_ldouble_const);
    EXPECT_EQ(token_cur.real_value.d, 0.1);
    EXPECT_EQ(token_cur.lit_type, ty_ldouble);
}

TEST_F(LiteralTest, FloatingDiagnosticsInStrictMode)
{
    mode(0, 0, 'Y');
    std::string out;
    EXPECT_EQ(first("1e999", &out), tok_double_const);
    EXPECT_EQ(out, "");   // no range warning in strict mode
    // In strict mode 09 is read as the floating value 9.0. The default mode gives the integer 0
    // and an error for the same digits, because it looks for a hexadecimal number ending in h.
    EXPECT_EQ(first("09", &out), tok_double_const);
    EXPECT_EQ(token_cur.real_value.d, 9.0);
    EXPECT_EQ(first("017e1", &out), tok_double_const);
    EXPECT_EQ(token_cur.real_value.d, 170.0);
}

}  // namespace
