// The scanner: operators, keywords by language mode, identifiers, comments,
// marker bytes, directives after "#", and the lexical diagnostics.
#include "tests/unit/support/input.h"

#include <vector>

namespace {

using testsupport::reset_input;
using testsupport::stdout_to_stderr;

// Every test starts with an empty input stack, a fresh macro table and the
// keywords of the language mode it asks for.
class LexerTest : public testsupport::InputTest {
protected:
    // The base class is set up first; then mode() selects plain C outside strict ANSI mode. Tests
    // needing another language call mode() again, with the flags3 bits, the flags4 bits and the
    // ANSI switch in that order.
    void SetUp() override
    {
        InputTest::SetUp();
        mode(0, 0, 0);
    }

    // A source file laid out as the file layer keeps it, read line by line.
    void push_file(const std::string &text) { testsupport::push_file_text(text, &file_slot, 80); }

    // The codes up to the end of input.
    static std::vector<int> read_codes(int flags = TR_expand)
    {
        // The count of 10000 bounds the loop, so a scanner that never reports the end of input
        // makes the comparison fail instead of hanging the run.
        std::vector<int> codes;
        for (int i = 0; i < 10000; i++) {
            int code = token_read(flags);
            if (code == tok_eof)
                break;
            codes.push_back(code);
        }
        return codes;
    }

    // The text goes on top of the input stack and reading runs to the end of everything below it,
    // so the result covers `text` alone just when the stack was empty before. Reading to the end
    // empties it, which lets loops call this again without a reset.
    std::vector<int> lex(const std::string &text, int flags = TR_expand)
    {
        push(text);
        return read_codes(flags);
    }

    // The codes, with what the diagnostics printed.
    std::vector<int> lex_output(const std::string &text, std::string *out, int flags = TR_expand)
    {
        // Diagnostics go to stdout, so the capture has to begin before the first token is read and
        // is collected once the input is used up.
        testing::internal::CaptureStdout();
        std::vector<int> codes = lex(text, flags);
        *out = testing::internal::GetCapturedStdout();
        return codes;
    }
};

using Codes = std::vector<int>;

// ---------------------------------------------------------------------------
// Operators and punctuators

struct OperatorCase {
    // `text` is scanned as a complete input and `codes` lists the expected tokens without the end
    // of input.
    const char *text;
    Codes codes;
};

TEST_F(LexerTest, EveryOperatorAndPunctuatorInC)
{
    // The scanner takes the longest operator it can and starts afresh behind it: "<<==" gives
    // "<<=" and "=", and "a+++b" gives "++" before "+". The sequences that are single tokens under
    // other language switches are listed here with their split readings, so a switch that leaks
    // into plain C shows up.
    const OperatorCase cases[] = {
        {"*", {tok_star}}, {"&", {tok_and}}, {"-", {tok_minus}}, {"!", {tok_not}},
        {"~", {tok_tilde}}, {"++", {tok_plpl}}, {"(", {tok_lpar}}, {")", {tok_rpar}},
        {"?", {tok_question}}, {":", {tok_colon}}, {",", {tok_comma}}, {"--", {tok_minmin}},
        {"{", {tok_lbrace}}, {".", {tok_dot}}, {"[", {tok_lbracket}}, {"]", {tok_rbracket}},
        {"->", {tok_arrow}}, {"/", {tok_div}}, {"%", {tok_mod}}, {"^", {tok_xor}},
        {"|", {tok_or}}, {"||", {tok_oror}}, {"&&", {tok_andand}}, {"<<", {tok_shl}},
        {">>", {tok_shr}}, {"}", {tok_rbrace}}, {"=", {tok_assign}}, {"+=", {tok_addass}},
        {"-=", {tok_minass}}, {"*=", {tok_mulass}}, {"/=", {tok_divass}}, {"%=", {tok_modass}},
        {">>=", {tok_shrass}}, {"<<=", {tok_shlass}}, {"&=", {tok_andass}}, {"^=", {tok_xorass}},
        {"|=", {tok_orass}}, {";", {tok_semi}}, {"+", {tok_plus}}, {"...", {tok_ellipsis}},
        {"<=", {tok_le}}, {">", {tok_gt}}, {"<", {tok_lt}}, {">=", {tok_ge}},
        {"==", {tok_eqeq}}, {"!=", {tok_ne}},
        // The floating-point comparisons, longest match first.
        {"!<>=", {tok_unord}}, {"<>", {tok_lg}}, {"<>=", {tok_leg}}, {"!>", {tok_ule}},
        {"!>=", {tok_ul}}, {"!<", {tok_uge}}, {"!<=", {tok_ug}}, {"!<>", {tok_ue}},
        // Longest match, then the rest.
        {"a+++b", {tok_ident, tok_plpl, tok_plus, tok_ident}},
        {"x!<>=y", {tok_ident, tok_unord, tok_ident}},
        {"<<==", {tok_shlass, tok_assign}},
        {"->>", {tok_arrow, tok_gt}},
        // The C++ operators are two tokens in C.
        {"::", {tok_colon, tok_colon}},
        {"->*", {tok_arrow, tok_star}},
        {".*", {tok_dot, tok_star}},
        // Without digraphs these are ordinary operators.
        {"<%", {tok_lt, tok_mod}},
        {"%>", {tok_mod, tok_gt}},
        {"<:", {tok_lt, tok_colon}},
        {":>", {tok_colon, tok_gt}},
    };
    for (const OperatorCase &c : cases) {
        EXPECT_EQ(lex(c.text), c.codes) << c.text;
        // Once the end of input is reported the text block must be gone from the stack, or the
        // next case would read on into it.
        EXPECT_EQ(blklst_top, nullptr) << c.text;
    }
}

TEST_F(LexerTest, CppOperatorsDigraphsAndFloatingComparisonsInCpp)
{
    // Both switches are needed: one joins "::", "->*" and ".*", the other turns on the digraphs.
    // In "<::" the digraph "<:" is matched first, which leaves a single ':' over.
    mode(CFG3_cplusplus | CFG3_digraphs, 0, 0);
    const OperatorCase cases[] = {
        {"::", {tok_colcol}},
        {"->*", {tok_arrowstar}},
        {".*", {tok_dotstar}},
        {"a::b", {tok_ident, tok_colcol, tok_ident}},
        {"<%", {tok_lbrace}},
        {"%>", {tok_rbrace}},
        {"<:", {tok_lbracket}},
        {":>", {tok_rbracket}},
        {"<::", {tok_lbracket, tok_colon}},
        {"x!<>=y", {tok_ident, tok_unord, tok_ident}},
        {"!<=", {tok_ug}},
    };
    for (const OperatorCase &c : cases)
        EXPECT_EQ(lex(c.text), c.codes) << c.text;
}

TEST_F(LexerTest, TwoDotsAreDroppedWithAnError)
{
    // Two dots are neither "..." nor two member operators: both are consumed with one error, and
    // scanning goes on at b.
    std::string out;
    EXPECT_EQ(lex_output("a..b", &out), (Codes{tok_ident, tok_ident}));
    EXPECT_EQ(out, "Lexical error: unrecognized token\n");
}

// ---------------------------------------------------------------------------
// Keywords

struct KeywordCase {
    // The two flag words and `ansi` are handed to mode(); `code` is the token the name must then
    // give, tok_ident where that mode does not have the keyword.
    const char *name;
    uint32_t flags3, flags4;
    char ansi;
    int code;
};

TEST_F(LexerTest, KeywordsByLanguageMode)
{
    // Many names appear twice, once with the needed switch and once without, since a keyword
    // missing from a mode must remain usable as an ordinary name. For bool and wchar_t the switch
    // by itself is not enough: with it set in C they are still identifiers.
    const uint32_t CPP = CFG3_cplusplus;
    const KeywordCase cases[] = {
        {"int", 0, 0, 0, tok_int},
        {"while", 0, 0, 'Y', tok_while},
        {"sizeof", CPP, 0, 0, tok_sizeof},
        {"_Complex", 0, 0, 0, tok_complex},
        {"__restrict", CPP, 0, 0, tok_restrict},
        {"__invariant", 0, 0, 0, tok_invariant},
        {"_Far16", 0, 0, 0, tok_far16},
        {"__jupiter", 0, 0, 'Y', tok_ddecl},
        // C only.
        {"_Bool", 0, 0, 0, tok_bool},
        {"_Bool", CPP, 0, 0, tok_ident},
        {"inline", 0, 0, 0, tok_inline},
        {"restrict", 0, 0, 0, tok_restrict},
        {"restrict", CPP, 0, 0, tok_ident},
        // C++ only.
        {"class", 0, 0, 0, tok_ident},
        {"class", CPP, 0, 0, tok_class},
        {"inline", CPP, 0, 0, tok_inline},
        {"overload", CPP, 0, 0, tok_overload},
        {"nullptr", 0, 0, 0, tok_ident},
        {"nullptr", CPP, 0, 0, tok_nullptr},
        {"thread_local", CPP, 0, 0, tok_thread_local},
        {"__typemask", CPP, 0, 0, tok_typemask},
        // bool and wchar_t need their switches, and C++.
        {"bool", CPP, 0, 0, tok_ident},
        {"bool", CPP, CFG4_bool_kw, 0, tok_bool},
        {"true", CPP, CFG4_bool_kw, 0, tok_true},
        {"false", CPP, CFG4_bool_kw, 0, tok_false},
        {"bool", 0, CFG4_bool_kw, 0, tok_ident},
        {"wchar_t", CPP, 0, 0, tok_ident},
        {"wchar_t", CPP, CFG4_wchar_kw, 0, tok_wchar_t},
        {"wchar_t", 0, CFG4_wchar_kw, 0, tok_ident},
        // Alternative tokens.
        {"and", 0, 0, 0, tok_ident},
        {"and", 0, CFG4_alt_tokens, 0, tok_andand},
        {"bitor", 0, CFG4_alt_tokens, 0, tok_or},
        {"or", 0, CFG4_alt_tokens, 0, tok_oror},
        {"xor", 0, CFG4_alt_tokens, 0, tok_xor},
        {"compl", 0, CFG4_alt_tokens, 0, tok_tilde},
        {"bitand", 0, CFG4_alt_tokens, 0, tok_and},
        {"and_eq", 0, CFG4_alt_tokens, 0, tok_andass},
        {"or_eq", 0, CFG4_alt_tokens, 0, tok_orass},
        {"xor_eq", 0, CFG4_alt_tokens, 0, tok_xorass},
        {"not", 0, CFG4_alt_tokens, 0, tok_not},
        {"not_eq", CPP, CFG4_alt_tokens, 0, tok_ne},
        // Fewer underscores and "asm" only outside strict ANSI mode.
        {"__cdecl", 0, 0, 'Y', tok_cdecl},
        {"_cdecl", 0, 0, 0, tok_cdecl},
        {"_cdecl", 0, 0, 'Y', tok_ident},
        {"cdecl", 0, 0, 0, tok_cdecl},
        {"cdecl", 0, 0, 'Y', tok_ident},
        {"pascal", 0, 0, 0, tok_pascal},
        {"far", 0, 0, 0, tok_far},
        {"huge", 0, 0, 0, tok_huge},
        {"near", 0, 0, 0, tok_near},
        {"_try", 0, 0, 0, tok__try},
        {"_inline", 0, 0, 0, tok_inline},
        {"_asm", 0, 0, 0, tok__asm},
        {"stdcall", 0, 0, 0, tok_ident},   // only the first five lose both underscores
        {"asm", 0, 0, 0, tok_asm},
        {"asm", 0, 0, 'Y', tok_ident},
    };
    for (const KeywordCase &c : cases) {
        // The mode is chosen anew before each name, because the keywords depend on all three
        // settings and the case before may have left others. The braces in Codes{c.code} make a
        // list of one element; parentheses would make a vector of that length.
        mode(c.flags3, c.flags4, c.ansi);
        EXPECT_EQ(lex(c.name), Codes{c.code}) << c.name << " flags3 " << c.flags3 << " flags4 "
                                             << c.flags4 << " ansi " << (int)c.ansi;
    }
}

TEST_F(LexerTest, KeywordsAreIdentifiersWithoutExpansionAndInDirectives)
{
    // Keyword lookup depends on the caller's flags and on the scanner's mode: without TR_expand,
    // or in directive mode even with it, "int" comes back as a name with its text in
    // token_ident_buf.
    EXPECT_EQ(lex("int", 0), Codes{tok_ident});
    lexer_mode = LEX_directive;
    EXPECT_EQ(lex("int"), Codes{tok_ident});
    EXPECT_STREQ(token_ident_buf, "int");
}

// ---------------------------------------------------------------------------
// Identifiers

TEST_F(LexerTest, IdentifierTextAndHash)
{
    ASSERT_EQ(lex("ab_9 "), Codes{tok_ident});
    EXPECT_EQ(token_cur.ident, token_ident_buf);
    EXPECT_STREQ(token_ident_buf, "ab_9");
    // The hash is the first character shifted by 16, plus the length shifted by 8, plus the last
    // character. For "ab_9" that is 0x610000 + 0x400 + 0x39 = 0x610439. It has to agree with
    // name_hash, or a macro entered under one sum would not be found under the other.
    EXPECT_EQ(token_ident_hash, ((uint32_t)'a' << 16) + (4u << 8) + '9');
    EXPECT_EQ(token_ident_hash, name_hash("ab_9"));   // the macro table's own sum
}

TEST_F(LexerTest, IdentifierSpanningTwoBlocksIsOneToken)
{
    // The block pushed last is read first, so "ab" comes before "cd+". The end of a block does not
    // end an identifier: the name goes on in the block below until a character that cannot belong
    // to it.
    push("cd+");
    push("ab");
    EXPECT_EQ(token_read(TR_expand), tok_ident);
    EXPECT_STREQ(token_ident_buf, "abcd");
    EXPECT_EQ(token_read(TR_expand), tok_plus);
}

TEST_F(LexerTest, DollarSignOnlyOutsideStrictMode)
{
    EXPECT_EQ(lex("a$b"), Codes{tok_ident});
    EXPECT_STREQ(token_ident_buf, "a$b");

    // In strict mode '$' is no identifier character, so it separates two names and is itself
    // reported and skipped.
    mode(0, 0, 'Y');
    std::string out;
    EXPECT_EQ(lex_output("a$b", &out), (Codes{tok_ident, tok_ident}));
    EXPECT_EQ(out, "Lexical error: unrecognized token\n");
}

// One row per identifier length, placed on both sides of the points where the buffer fills.
struct LengthCase {
    size_t length;
    int errors;            // how often error 5 is reported
    size_t stored;         // length of the text kept
};

// The buffer keeps 900 characters; past that the text keeps its first three
// characters followed by what is read after, and the error repeats each
// time the buffer fills again.
TEST_F(LexerTest, IdentifierOf900CharactersAndError5)
{
    // On overflow three characters stay and 897 more fit. So 901 leaves 3 + 1 = 4, 1000 leaves 3 +
    // 100 = 103, and 1797 leaves 3 + 897 = 900, just full again; character 1798 then brings the
    // second error and 4 once more.
    const LengthCase cases[] = {
        {900, 0, 900},
        {901, 1, 4},
        {1000, 1, 103},
        {1797, 1, 900},
        {1798, 2, 4},
    };
    for (const LengthCase &c : cases) {
        std::string name;
        // The letters run through the alphabet, so a tail taken from the wrong place in the name
        // would not compare equal.
        for (size_t i = 0; i < c.length; i++)
            name += (char)('a' + i % 26);
        std::string out;
        EXPECT_EQ(lex_output(name + ";", &out), (Codes{tok_ident, tok_semi})) << c.length;
        std::string expected;
        for (int i = 0; i < c.errors; i++)
            expected += "Lexical error: identifier is longer than 254 chars\n";
        EXPECT_EQ(out, expected) << c.length;
        // The expected text is the first three characters and the last stored - 3 of the name: for
        // length 1000 these are the final 100, from index 900 on.
        std::string kept = name.substr(0, 3) + name.substr(c.length - (c.stored - 3));
        if (c.errors == 0)
            kept = name;
        EXPECT_EQ(std::string(token_ident_buf), kept) << c.length;
        // The hash is that of the shortened text, so it must start again with the buffer and
        // cannot carry over the length of the dropped characters.
        EXPECT_EQ(token_ident_hash, name_hash(kept.c_str())) << c.length;
    }
}

TEST_F(LexerTest, UniversalCharacterNamesInIdentifiers)
{
    mode(CFG3_cplusplus, 0, 0);
    std::string out;
    // This pass checks that both names are read without a message. Afterwards the buffer holds
    // "x", so the text of the first name is checked below by reading a single token.
    EXPECT_EQ(lex_output("caf\\u00e9 x", &out), (Codes{tok_ident, tok_ident}));
    EXPECT_EQ(out, "");
    // The identifier holds the character in UTF-8, with its hash.
    push("caf\\u00e9;");
    EXPECT_EQ(token_read(TR_expand), tok_ident);
    EXPECT_STREQ(token_ident_buf, "caf\xC3\xA9");
    EXPECT_EQ(token_ident_hash, name_hash("caf\xC3\xA9"));

    struct {
        const char *text;
        const char *ident;
        const char *message;
    } cases[] = {
        {"\\u00e9t\\u00e9;", "\xC3\xA9t\xC3\xA9", ""},
        {"a\\u00d7;", "a\xC3\x97", "Lexical error: \\U000000D7 is not a universal identifier character\n"},
        {"a\\u0041;", "aA", "Lexical error: disallowed universal character name \\U00000041\n"},
        {"a\\u00g;", "a", "Lexical error: 'g' is not a hex digit\n"},
        {"a\\q;", "a", "Lexical error: unrecognized token\n"},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStdout();
        push(c.text);
        int code = token_read(TR_expand);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, tok_ident) << c.text;
        EXPECT_STREQ(token_ident_buf, c.ident) << c.text;
        EXPECT_EQ(printed, c.message) << c.text;
        // One token was read, so the ';' and any rest of the escape are still waiting and must go
        // before the next case.
        reset_input();
    }
}

// ---------------------------------------------------------------------------
// Comments

TEST_F(LexerTest, CommentsAreSkipped)
{
    const OperatorCase cases[] = {
        {"a/* x */b", {tok_ident, tok_ident}},
        {"a/*/ x */b", {tok_ident, tok_ident}},
        {"a/**/b", {tok_ident, tok_ident}},
        {"a/* ** / */b", {tok_ident, tok_ident}},
        {"a// x\nb", {tok_ident, tok_ident}},
        {"a//\nb", {tok_ident, tok_ident}},
        {"a/ /b", {tok_ident, tok_div, tok_div, tok_ident}},
        {"a/=b", {tok_ident, tok_divass, tok_ident}},
    };
    for (const OperatorCase &c : cases) {
        std::string out;
        EXPECT_EQ(lex_output(c.text, &out), c.codes) << c.text;
        EXPECT_EQ(out, "") << c.text;
    }
}

TEST_F(LexerTest, NestedCommentWarnsOnce)
{
    std::string out;
    EXPECT_EQ(lex_output("a/* x /* y */b", &out), (Codes{tok_ident, tok_ident}));
    EXPECT_EQ(out, "Warning 3: comments do not nest\n");
    EXPECT_STREQ(token_ident_buf, "b");
}

// In a source file the comment readers work on the line buffer; the
// position of a warning is the line being read.
TEST_F(LexerTest, CommentsInAFileSpanLines)
{
    push_file("a /* one\ntwo /* three\n*/ b // rest /* x\nc\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_codes(), (Codes{tok_ident, tok_ident, tok_ident}));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("t.h(2) : Warning 3: comments do not nest\n"), std::string::npos) << out;
    EXPECT_STREQ(token_ident_buf, "c");
}

TEST_F(LexerTest, LineCommentKeepsTheNewlineWhenNewlinesAreTokens)
{
    lexer_mode = LEX_directive;
    EXPECT_EQ(lex("a // x\nb"), (Codes{tok_ident, tok_eol, tok_ident}));
    reset_input();
    lexer_mode = LEX_directive;
    push_file("a // x\nb\n");
    // The file ends its second line with a newline, which gives the final tok_eol; the pushed text
    // above has none behind b.
    EXPECT_EQ(read_codes(), (Codes{tok_ident, tok_eol, tok_ident, tok_eol}));
}

TEST_F(LexerTest, UnterminatedCommentReportsItsFirstLine)
{
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            push_file("int a;\nint /* open\nmore\n");
            read_codes();
        },
        ::testing::ExitedWithCode(1),
        "Lexical error: end of file found before end of comment, line 2\n"
        "Fatal error: premature end of source file");
}

// ---------------------------------------------------------------------------
// Blanks, newlines, marker bytes, stray characters

TEST_F(LexerTest, NewlinesAreTokensInDirectiveAndAssemblerModes)
{
    EXPECT_EQ(lex("a\nb"), (Codes{tok_ident, tok_ident}));
    // The same text must give the newline token in each of the three modes, with the tab, vertical
    // tab, form feed and carriage return before it skipped as blanks.
    for (uint32_t m : {LEX_directive, LEX_asm_form2, LEX_asm_form4}) {
        lexer_mode = m;
        EXPECT_EQ(lex("a \t\v\f\r\nb"), (Codes{tok_ident, tok_eol, tok_ident})) << m;
    }
    // In assembler mode ';' starts a comment; the newline stays.
    lexer_mode = LEX_asm_form2 | LEX_asm_block;
    // The comment runs from ';' up to the newline, so "eax, 1" vanishes and tok_eol still ends the
    // statement. The last ';' hides nothing but the end of the text and gives no token.
    EXPECT_EQ(lex("mov ; eax, 1\nx;"), (Codes{tok_ident, tok_eol, tok_ident}));
    lexer_mode = 0;
    EXPECT_EQ(lex("a;"), (Codes{tok_ident, tok_semi}));
}

TEST_F(LexerTest, BackslashNewlineBetweenTokens)
{
    // A backslash before LF or CR LF is dropped together with the line end, but the names on
    // either side are not joined. Before a lone CR it does not count as a continuation: the
    // backslash is reported and the CR passes as a blank.
    EXPECT_EQ(lex("a\\\nb"), (Codes{tok_ident, tok_ident}));
    EXPECT_EQ(lex("a\\\r\nb"), (Codes{tok_ident, tok_ident}));
    std::string out;
    EXPECT_EQ(lex_output("a\\\rb", &out), (Codes{tok_ident, tok_ident}));
    EXPECT_EQ(out, "Lexical error: unrecognized token\n");
}

TEST_F(LexerTest, StrayCharactersAreReportedAndSkipped)
{
    // Control characters get a message with their decimal code, the others a general one. In both
    // groups one character is skipped, which ends the name before it, and scanning resumes at b.
    // The literals are split because b would otherwise be taken as a hex digit.
    struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"a\x01" "b", "Lexical error: illegal character, ascii 1 decimal\n"},
        {"a\x1f" "b", "Lexical error: illegal character, ascii 31 decimal\n"},
        {"a@b", "Lexical error: unrecognized token\n"},
        {"a`b", "Lexical error: unrecognized token\n"},
        {"a\x7f" "b", "Lexical error: unrecognized token\n"},
        {"a\xff" "b", "Lexical error: unrecognized token\n"},
    };
    for (const auto &c : cases) {
        std::string out;
        EXPECT_EQ(lex_output(c.text, &out), (Codes{tok_ident, tok_ident})) << c.text;
        EXPECT_EQ(out, c.message) << c.text;
    }
    // Byte 0x1A ends the input instead of being reported, so b is never reached.
    EXPECT_EQ(lex("a\x1a" "b"), Codes{tok_ident});   // the end-of-file character
}

// The placeholder and separator bytes of macro texts are skipped; bytes of
// the same value in a source file form no token, and reach literals and
// comments unchanged.
TEST_F(LexerTest, MarkerBytesFromTextsAndFromFiles)
{
    std::string out;
    // From a pushed text the two bytes pass silently, yet they still separate the names: the
    // buffer ends with "b", not "ab".
    EXPECT_EQ(lex_output("a\xFE\xFD" "b", &out), (Codes{tok_ident, tok_ident}));
    EXPECT_EQ(out, "");
    EXPECT_STREQ(token_ident_buf, "b");

    push_file("a\xFE\xFD\xFC" "b /* \xFC\xFD\xFE */ \"\xFC\xFD\xFE\"\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_codes(), (Codes{tok_ident, tok_ident, tok_string}));
    out = testing::internal::GetCapturedStdout();
    // The length counts the closing NUL: three bytes and the terminator make 4.
    EXPECT_EQ(token_cur.length, 4u);
    EXPECT_STREQ(token_cur.string, "\xFC\xFD\xFE");
    // One error per byte; the line rule prints the first.
    EXPECT_EQ(err_count, 1);
    EXPECT_NE(out.find("t.h(1) : Lexical error: unrecognized token"), std::string::npos) << out;
}

// ---------------------------------------------------------------------------
// Directive names after "#"

TEST_F(LexerTest, DirectiveNamesAfterHash)
{
    // The index is the name's place in the alphabetical list of directives, and -1 means that the
    // name is not in it. The whole name has to match: "#definex" is not "#define" and "# el" is no
    // shortened "#else". Blanks and comments may stand between '#' and the name.
    struct {
        const char *text;
        int index;
    } cases[] = {
        {"#define", 0}, {"#elif", 1}, {"#else", 2}, {"#elseif", 3}, {"#endif", 4},
        {"#error", 5}, {"#ident", 6}, {"#if", 7}, {"#ifdef", 8}, {"#ifndef", 9},
        {"#include", 10}, {"#line", 11}, {"#pragma", 12}, {"#undef", 13},
        {"#  \t/* c */ ifdef X", 8}, {"#definex", -1}, {"#foo", -1}, {"# el", -1},
    };
    for (const auto &c : cases) {
        push(c.text);
        EXPECT_EQ(token_read(0), tok_directive) << c.text;
        EXPECT_EQ(token_cur.directive, c.index) << c.text;
        reset_input();
    }
    mode(0, 0, 0);
    // The digraph switch is set directly, after mode() has run, so the scanner must look at it
    // while reading. With it "%:" stands for '#'.
    settings.flags3 = CFG3_digraphs;
    push("%:include");
    EXPECT_EQ(token_read(0), tok_directive);
    EXPECT_EQ(token_cur.directive, 10);
}

// An empty directive, and one without a name, read on with the caller's
// flags: keywords stay keywords.
TEST_F(LexerTest, EmptyDirectiveAndMissingName)
{
    // The newline that ends the empty directive gives no token here, and the first token of the
    // next line is returned in its place.
    EXPECT_EQ(lex("#\nint x"), (Codes{tok_int, tok_ident}));
    EXPECT_EQ(lex("# // note\nint"), (Codes{tok_int}));
    std::string out;
    // After the error the offending token is not lost: the 1 is returned as a constant, and in the
    // case below '/' as a division.
    EXPECT_EQ(lex_output("#1 int", &out), (Codes{tok_int_const, tok_int}));
    EXPECT_EQ(out, "Lexical error: identifier expected\n");
    EXPECT_EQ(lex_output("# / x", &out), (Codes{tok_div, tok_ident}));
    EXPECT_EQ(out, "Lexical error: identifier expected\n");
}

// ---------------------------------------------------------------------------
// Macro names met by the lexer

// __LINE__ is a dynamic macro: expanded where it is read, unless it comes
// after the no-expansion marker or lies wholly inside a rescanned text.
TEST_F(LexerTest, DynamicMacroAndTheRulesAgainstExpansion)
{
    // The macro table is fresh for each test, so __LINE__ has to be entered before the scanner can
    // expand it.
    pragma_define_protected(nullptr, "__LINE__");
    push_file("x\n__LINE__;\n");
    EXPECT_EQ(token_read(TR_expand), tok_ident);
    EXPECT_EQ(token_read(TR_expand), tok_int_const);
    EXPECT_EQ(token_cur.int_value, 2);
    EXPECT_EQ(token_read(TR_expand), tok_semi);
    EXPECT_EQ(token_read(TR_expand), tok_eof);

    // A marker byte in a source file is no marker.
    reset_input();
    push_file("\xFC__LINE__\n");
    testing::internal::CaptureStdout();
    // The stray byte is reported and skipped, and the name behind it still expands, unlike in the
    // macro text below.
    EXPECT_EQ(token_read(TR_expand), tok_int_const);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("unrecognized token"), std::string::npos);

    // In a macro text it keeps the name that follows from expanding.
    reset_input();
    push_file("x\n");
    EXPECT_EQ(token_read(TR_expand), tok_ident);   // line 1 is being read
    // Blocks are read in the reverse order of the pushes, so the text with the marker comes first
    // and its final "__LI" is completed by "NE__" from here. The file below both supplies the line
    // number, 1.
    push("NE__;");
    push("\xFC__LINE__ __LINE__ __LINE__ __LI");
    EXPECT_EQ(token_read(TR_expand), tok_ident);
    EXPECT_STREQ(token_ident_buf, "__LINE__");
    EXPECT_EQ(token_read(TR_expand), tok_int_const);
    EXPECT_EQ(token_cur.int_value, 1);

    // A rescanned text carries the block flag 0x40: a name read wholly
    // inside it is not expanded; one that runs on below it is.
    blklst_top->bflags |= 0x40;
    // Third name: it begins and ends inside the flagged block, so it stays a name. The fourth
    // starts there but ends in the block below, so it expands, and the ';' behind it shows that
    // nothing was lost.
    EXPECT_EQ(token_read(TR_expand), tok_ident);
    EXPECT_STREQ(token_ident_buf, "__LINE__");
    EXPECT_EQ(token_read(TR_expand), tok_int_const);
    EXPECT_EQ(token_read(TR_expand), tok_semi);
}

TEST_F(LexerTest, FunctionLikeMacroWithoutParenthesisIsAnIdentifier)
{
    static char param[] = "x";
    // The macro starts out object-like. Clearing that bit and adding one parameter turns it into a
    // function-like macro, which needs a '(' to be called.
    MacroDef *f = pragma_define_macro("x", "f");
    f->mflags &= (uint8_t)~MAC_object_like;
    list_add_last(param, &f->params);
    // The scanner has to look past the blank for a '('. Finding '+', it returns the name
    // unexpanded, and the '+' must still come as the next token.
    EXPECT_EQ(lex("f + 1"), (Codes{tok_ident, tok_plus, tok_int_const}));
    EXPECT_EQ(lex("f;"), (Codes{tok_ident, tok_semi}));
}

// ---------------------------------------------------------------------------
// The expanded-line buffer ("-e")

TEST_F(LexerTest, IdentifiersReachTheExpandedLineWhole)
{
    settings.flags2 = CFG2_expand;
    settings.expand_listing = 1;
    push("int  x=a1;");
    read_codes();
    // The line must match the input character for character, both blanks included, although the
    // scanner returns tokens without blanks. The zero below shows that each hold placed on the
    // listing while reading was released.
    EXPECT_STREQ(blklst_listing_buf, "int  x=a1;");
    EXPECT_EQ(blklst_listing_suspend, 0);

    // Read without expansion, the name is held back for the caller.
    reset_input();
    push("name rest");
    EXPECT_EQ(token_read(0), tok_ident);
    EXPECT_EQ(blklst_listing_suspend, 1);
    pragma_listing_ident();
    EXPECT_EQ(blklst_listing_suspend, 0);
    EXPECT_STREQ(blklst_listing_buf, "name ");
}

// ---------------------------------------------------------------------------
// Small utilities of the scanner

TEST_F(LexerTest, TokenNeedsSpace)
{
    // `fuse` is true where two tokens ending in `a` and starting with `b` would run together if
    // printed without a blank, as two name characters or '-' and '>' do.
    struct {
        int a, b;
        bool fuse;
    } cases[] = {
        {'a', 'b', true}, {'a', '1', true}, {'1', '_', true}, {'+', '+', true},
        {'-', '>', true}, {'<', '=', true}, {'.', '.', true}, {'|', '|', true},
        {'a', '+', false}, {'+', 'a', false}, {'(', '(', false}, {'+', '(', false},
        {'a', ';', false}, {'~', '~', false}, {' ', 'a', false},
        {'&', '&', false}, {'!', '=', false},   // '&' and '!' are not operator characters
    };
    for (const auto &c : cases)
        EXPECT_EQ(token_needs_space(c.a, c.b), c.fuse) << (char)c.a << (char)c.b;
}

TEST_F(LexerTest, CodePagesSetTheLeadBytes)
{
    // The bytes sit at the edges of the ranges: page 1 has lead bytes from 0x81 to 0x9F and from
    // 0xE0 to 0xFC, pages 2 and 3 from 0x81 to 0xFE, and page 0 has none.
    struct {
        int page;
        std::vector<int> lead, not_lead;
    } cases[] = {
        {0, {}, {0x81, 0xE0, 0xFE}},
        {1, {0x81, 0x9F, 0xE0, 0xFC}, {0x80, 0xA0, 0xDF, 0xFD, 0xFF}},
        {2, {0x81, 0xA0, 0xFE}, {0x80, 0xFF}},
        {3, {0x81, 0xFE}, {0x80, 0xFF}},
    };
    for (const auto &c : cases) {
        token_set_codepage(c.page);
        for (int b : c.lead)
            EXPECT_TRUE(token_class(b) & CC_lead) << c.page << " " << b;
        for (int b : c.not_lead)
            EXPECT_FALSE(token_class(b) & CC_lead) << c.page << " " << b;
    }
    // A page number past the last one ends the process with status 1, so this runs in a child
    // process.
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            token_set_codepage(4);
        },
        ::testing::ExitedWithCode(1), "token");
}

TEST_F(LexerTest, UnknownLocaleIsReportedAndChangesNothing)
{
    // Page 1 is set first to have a state worth keeping: 0x81 is a lead byte there and 0xA0 is
    // not. Page 0 would fail the first check at the end and page 2 the second.
    token_set_codepage(1);
    testing::internal::CaptureStdout();
    token_set_locale("no_such_locale.XYZ");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: locale \"no_such_locale.XYZ\" not supported by operating system\n");
    EXPECT_TRUE(token_class(0x81) & CC_lead);
    EXPECT_FALSE(token_class(0xA0) & CC_lead);
}

TEST_F(LexerTest, StartupFinishesTheCharacterClasses)
{
    // In C the basic-character class is left unset even for letters; it is filled in after the
    // switch to C++ below.
    EXPECT_FALSE(token_class('a') & CC_basic);
    EXPECT_TRUE(token_class('$') & CC_ident);
    EXPECT_TRUE(token_class(0xFF) & CC_buffer_end);
    EXPECT_TRUE(token_class(0) & CC_buffer_end);
    mode(CFG3_cplusplus, 0, 'Y');
    EXPECT_FALSE(token_class('$') & CC_ident);
    // C++ has 96 basic source characters: 52 letters, 10 digits, 29 punctuation marks, the blank,
    // and tab, vertical tab, form feed and newline. Counting over all 256 byte values also catches
    // a character marked by mistake.
    int basic = 0;
    for (int c = 0; c < 256; c++)
        basic += (token_class(c) & CC_basic) ? 1 : 0;
    EXPECT_EQ(basic, 96);
    for (int c : {'a', 'Z', '0', ' ', '_', '{', '#', '\\', '"', '\'', '\t', '\v', '\f', '\n'})
        EXPECT_TRUE(token_class(c) & CC_basic) << c;
    for (int c : {(int)'$', (int)'@', (int)'`', (int)'\r', 0})
        EXPECT_FALSE(token_class(c) & CC_basic) << c;
}

TEST_F(LexerTest, TokenPositionIsTheLineBeingRead)
{
    push_file("a\n\nb\n");
    EXPECT_EQ(token_read(TR_expand), tok_ident);
    EXPECT_EQ(token_cur.pos.Slinnum, 1u);
    EXPECT_EQ(token_read(TR_expand), tok_ident);
    EXPECT_EQ(token_cur.pos.Slinnum, 3u);
    EXPECT_EQ(token_cur.pos.Sfilptr, &file_slot);
}

}  // namespace
