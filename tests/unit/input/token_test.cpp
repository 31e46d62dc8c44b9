// Saved token lists and their replay: collecting, push-back, peek, nested
// replays, positions, and the small token utilities.
#include "tests/unit/support/input.h"

#include <vector>

namespace {

using testsupport::reset_input;
using testsupport::stdout_to_stderr;

// Each test feeds source text through start() or start_file(), which leaves the first token
// current, then checks either that token with spell() or all that is left with rest(). The current
// token, the text buffers and the replay state are globals, so a test that reads a second text
// calls reset_input() first.
class TokenTest : public testsupport::InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        // C++ mode makes `try` and `catch` keywords; CollectingAList expects them as #59 and #36,
        // not as identifiers.
        mode(CFG3_cplusplus, 0, 0);
    }

    // Starts reading `text`; the first token becomes the current one.
    void start(const std::string &text)
    {
        push(text);
        token_next();
    }

    // A source file laid out as the file layer keeps it.
    void start_file(const std::string &text)
    {
        // Tokens read this way carry a position whose Sfilptr is &file_slot, which the position
        // tests compare against.
        testsupport::push_file_text(text, &file_slot, 0);
        token_next();
    }

    // The spelling of the current token: identifier text, number, or code.
    static std::string spell()
    {
        switch (token_cur.code) {
        case tok_ident:
            return token_cur.ident;
        case tok_int_const:
            return std::to_string(token_cur.int_value);
        case tok_string:
            // Built from a plain C string, so the text ends at the first NUL: a token holding s,
            // NUL, t is spelled "s" in quotes.
            return "\"" + std::string(token_cur.string) + "\"";
        case tok_lbrace:
            return "{";
        case tok_rbrace:
            return "}";
        case tok_semi:
            return ";";
        case tok_lpar:
            return "(";
        case tok_rpar:
            return ")";
        case tok_ellipsis:
            return "...";
        case tok_eof:
            return "EOF";
        default:
            // A token without a case above shows its numeric code, so an unexpected one is still
            // visible in a failed comparison.
            return "#" + std::to_string(token_cur.code);
        }
    }

    // The rest of the input, token by token, through token_next.
    static std::string rest()
    {
        std::string s;
        // Starts with the current token, not the next one: with b current in `a b c` the result is
        // "b c EOF". The limit of 100 keeps a replay that never ends from hanging the test.
        for (int i = 0; i < 100 && token_cur.code != tok_eof; i++) {
            s += spell() + " ";
            token_next();
        }
        return s + "EOF";
    }

    // A list replayed on its own, spelled.
    static std::string spell_list(Token *list)
    {
        std::string s;
        // Follows the next links without advancing the input, so the current token and the list
        // stay as they were. A null list gives an empty string.
        for (Token *t = list; t; t = t->next) {
            switch (t->code) {
            case tok_ident:
                s += t->ident;
                break;
            case tok_int_const:
                s += std::to_string(t->int_value);
                break;
            case tok_lbrace:
                s += "{";
                break;
            case tok_rbrace:
                s += "}";
                break;
            case tok_semi:
                s += ";";
                break;
            // Parentheses have no case here, unlike in spell(), so expected lists show "(" as #130
            // and ")" as #131.
            default:
                s += "#" + std::to_string(t->code);
            }
            s += " ";
        }
        return s;
    }
};

// ---------------------------------------------------------------------------
// Saved tokens

TEST_F(TokenTest, ShortIdentifiersAreStoredInTheToken)
{
    start("abc abcd \"s\\0t\" 42");
    Token *three = token_duplicate();
    // Three characters and the terminator fit in the token itself, so ident points into the same
    // token.
    EXPECT_EQ(three->ident, three->inline_ident);
    EXPECT_STREQ(three->ident, "abc");
    token_next();
    Token *four = token_duplicate();
    // One character more and the text lies neither in the token nor in the shared buffer, but in
    // storage of its own.
    EXPECT_NE(four->ident, four->inline_ident);
    EXPECT_NE(four->ident, token_ident_buf);
    EXPECT_STREQ(four->ident, "abcd");
    token_next();
    Token *str = token_duplicate();
    EXPECT_NE(str->string, token_string_buf);
    // The length counts the terminator: s, NUL, t, NUL make 4. The comparison needs the explicit
    // length because the text has a NUL inside.
    EXPECT_EQ(std::string(str->string, str->length), std::string("s\0t\0", 4));
    token_next();
    EXPECT_EQ(token_cur.code, tok_int_const);

    // The copies own their text: the shared buffers may change meanwhile.
    three->next = four;
    four->next = str;
    token_set_ident("zzzzzzzz");
    token_replay_begin(three);
    ASSERT_EQ(token_next(), tok_ident);
    EXPECT_STREQ(token_cur.ident, "abc");
    // Replay copies the text back into the shared buffer and brings the hash into line, so code
    // that reads those globals sees the replayed token and not the z's set above.
    EXPECT_EQ(token_cur.ident, token_ident_buf);
    EXPECT_EQ(token_ident_hash, name_hash("abc"));
    ASSERT_EQ(token_next(), tok_ident);
    EXPECT_STREQ(token_cur.ident, "abcd");
    EXPECT_EQ(token_next(), tok_string);
    EXPECT_EQ(token_cur.string, token_string_buf);
    EXPECT_EQ(std::string(token_cur.string, token_cur.length), std::string("s\0t\0", 4));
    EXPECT_EQ(token_replay_list, nullptr);   // the list ended with its last token
    // The number was current when the replay began, so it is not yielded again; the input goes on
    // behind it.
    EXPECT_EQ(token_next(), tok_eof);
    // The tokens were not marked for freeing, so the replay left them to the caller. Freeing the
    // head releases all three through their links.
    token_free_list(three);
}

TEST_F(TokenTest, FreedTokensAreReused)
{
    start("a b");
    Token *t = token_duplicate();
    token_free_list(t);
    // The same address coming back shows the reuse. It also makes t a live token again for the
    // steps below.
    EXPECT_EQ(token_duplicate(), t);

    // A token marked for freeing is recycled once it has been replayed.
    t->tflags = TKF_free_after_replay;
    token_replay_begin(t);
    token_next();
    EXPECT_EQ(token_duplicate(), t);
}

// ---------------------------------------------------------------------------
// Collecting lists

struct CollectCase {
    const char *text;
    // Nonzero takes a ';' that directly follows the closing brace into the list; zero leaves it in
    // the input.
    int semicolon_after_brace;
    const char *list;   // the tokens collected
    const char *after;  // what the following advances yield
};

TEST_F(TokenTest, CollectingAList)
{
    // A list ends with a ';' outside braces or with the '}' that closes the outermost brace,
    // whichever comes first. Parentheses do not count: `f ( { ; } ) ; g` stops after the '}' and
    // leaves `) ; g`. A `try` inside braces does not extend the list to a following `catch`.
    const CollectCase cases[] = {
        {"{ a; } ; x", 1, "{ a ; } ; ", "x EOF"},
        {"{ a; } b", 1, "{ a ; } ", "b EOF"},
        {"{ a; } ; x", 0, "{ a ; } ", "; x EOF"},
        {"{ { a } b } c", 0, "{ { a } b } ", "c EOF"},
        {"a b ; c", 0, "a b ; ", "c EOF"},
        {"f ( { ; } ) ; g", 0, "f #130 { ; } ", ") ; g EOF"},
        // A function try block goes on with its handlers.
        {"try { } catch (int) { } catch (...) { } x", 0,
         "#59 { } #36 #130 #16 #131 { } #36 #130 #163 #131 { } ", "x EOF"},
        {"try { } catch (int) { } ; x", 1, "#59 { } #36 #130 #16 #131 { } ; ", "x EOF"},
        {"{ try { } } catch", 0, "{ #59 { } } ", "#36 EOF"},
    };
    for (const CollectCase &c : cases) {
        start(c.text);
        Token *list = token_collect_list(c.semicolon_after_brace);
        EXPECT_EQ(spell_list(list), c.list) << c.text;
        // Finding out whether a ';' or `catch` follows may mean reading one token too far. That
        // token must still be yielded here, as b is in `{ a; } b`.
        token_next();
        EXPECT_EQ(rest(), c.after) << c.text;
        token_free_list(list);
        reset_input();
    }
}

TEST_F(TokenTest, EndOfLineEndsAListInDirectiveMode)
{
    // Set before start(), which already reads the first token. In this mode the line end arrives
    // as a token of its own, #187, and is kept as the last one of the list.
    lexer_mode = LEX_directive;
    start("a b\nc");
    Token *list = token_collect_list(0);
    EXPECT_EQ(spell_list(list), "a b #187 ");
    token_free_list(list);
}

TEST_F(TokenTest, EndOfFileWhileCollectingOrSkippingIsFatal)
{
    // The block runs in a child process and the pattern is matched against its stderr, hence the
    // redirection of stdout. The input state of this process is not touched.
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            start("{ a ;");
            token_collect_list(0);
        },
        ::testing::ExitedWithCode(1), "Fatal error: premature end of source file");
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            start("a b");
            token_skip_to(tok_semi);
        },
        ::testing::ExitedWithCode(1), "Fatal error: premature end of source file");
}

// ---------------------------------------------------------------------------
// Replay, push-back and peek

TEST_F(TokenTest, PushBackYieldsTheCurrentTokenAgain)
{
    start("a b c");
    token_next();                 // b
    token_push_back();
    // The first b is the token still current after the push-back, the second is the one pushed
    // back.
    EXPECT_EQ(rest(), "b b c EOF");
}

// A replay started while another is active suspends it; the end of the
// inner list resumes the outer one where it stood.
TEST_F(TokenTest, NestedReplayResumesTheSuspendedList)
{
    start("1 2 3 ;");
    Token *outer = token_collect_list(0);
    // The collected list does not depend on the input it came from and stays valid after the
    // reset.
    reset_input();
    start("7 8 ;");
    Token *inner = token_collect_list(0);
    reset_input();
    start("x y");

    token_replay_begin(outer);
    token_next();
    EXPECT_EQ(spell(), "1");
    token_next();
    EXPECT_EQ(spell(), "2");
    token_replay_begin(inner);
    // 2 is still current; then come the inner list, the outer list's remaining `3 ;`, and the
    // input. x was current when the first replay began, so only y is left.
    EXPECT_EQ(rest(), "2 7 8 ; 3 ; y EOF");
    token_free_list(outer);
    token_free_list(inner);
}

TEST_F(TokenTest, PushBackInsideAReplay)
{
    start("a b c ; e");
    Token *list = token_collect_list(0);
    token_replay_begin(list);
    token_next();                 // a
    token_next();                 // b
    // The pushed-back b has to come before the rest of the list, and the list before e from the
    // input.
    token_push_back();
    EXPECT_EQ(rest(), "b b c ; e EOF");
    token_free_list(list);
}

TEST_F(TokenTest, PeekLeavesTheTokensInPlace)
{
    start("a b c");
    EXPECT_EQ(token_peek(), tok_ident);
    EXPECT_EQ(spell(), "a");
    // Peeking has to read b, an identifier too, so the shared buffer must be restored to the
    // current token's text.
    EXPECT_STREQ(token_ident_buf, "a");
    EXPECT_EQ(rest(), "a b c EOF");

    reset_input();
    start("x 1 y");
    // x and 1 differ in kind, so this result cannot be the current token's. A second peek that
    // moved on would report y as tok_ident.
    EXPECT_EQ(token_peek(), tok_int_const);
    EXPECT_EQ(token_peek(), tok_int_const);   // twice: still the same
    EXPECT_EQ(rest(), "x 1 y EOF");
}

// At the last token of a replayed list the peeked token comes from the
// lexer; the advances then yield it and what follows.
TEST_F(TokenTest, PeekAtTheEndOfAReplayedList)
{
    start("a b ; y z");
    Token *list = token_collect_list(0);   // a b ;
    token_replay_begin(list);
    token_next();
    token_next();
    token_next();
    EXPECT_EQ(spell(), ";");
    EXPECT_EQ(token_peek(), tok_ident);
    EXPECT_EQ(spell(), ";");
    EXPECT_EQ(rest(), "; y z EOF");
    token_free_list(list);
}

TEST_F(TokenTest, MarkedListIsFreedAsItIsReplayed)
{
    start("p q ; r");
    Token *list = token_collect_list(0);
    // From here the replay owns the tokens, which is why the test does not free the list at the
    // end.
    token_replay_mark_free(list);
    for (Token *t = list; t; t = t->next)
        EXPECT_EQ(t->tflags & TKF_free_after_replay, TKF_free_after_replay);
    token_replay_begin(list);
    token_next();
    EXPECT_EQ(spell(), "p");
    // The node at the head is reused while the replay goes on. It has already moved on to q, so
    // the rest still comes out whole.
    EXPECT_EQ(token_duplicate(), list);    // "p" went back to the free list
    EXPECT_EQ(rest(), "p q ; r EOF");
}

// ---------------------------------------------------------------------------
// Positions

TEST_F(TokenTest, PositionDuringReplayIsTheTokensOwn)
{
    start_file("a\nb c\nd\ne\nf\n");
    Token *a = token_duplicate();          // read on line 1
    EXPECT_EQ(a->pos.Slinnum, 1u);
    token_next();
    token_next();
    token_next();                          // d, line 3
    EXPECT_EQ(token_srcpos().Slinnum, 3u);
    Token *d = token_duplicate();
    d->next = nullptr;
    a->next = d;
    token_next();                          // e, line 4

    token_replay_begin(a);
    // The position is that of the list's head as soon as the replay begins, before any token is
    // taken from it.
    EXPECT_EQ(token_srcpos().Slinnum, 1u);
    EXPECT_EQ(token_srcpos().Sfilptr, &file_slot);
    token_next();
    EXPECT_EQ(spell(), "a");
    EXPECT_EQ(token_srcpos().Slinnum, 1u);
    token_next();
    // The list has ended: the position is the input's again.
    EXPECT_EQ(spell(), "d");
    EXPECT_EQ(token_srcpos().Slinnum, 4u);
    token_next();
    EXPECT_EQ(spell(), "f");
    token_free_list(a);
}

// Diagnostics during a replay carry the replayed token's line.
TEST_F(TokenTest, DiagnosticsDuringReplayUseTheTokensLine)
{
    start_file("a\nb\nc\n");
    Token *a = token_duplicate();
    token_next();
    a->next = token_duplicate();
    token_next();
    token_replay_begin(a);
    token_next();
    testing::internal::CaptureStdout();
    // 17 selects the message independently of the token asked for, so a missing ';' is reported
    // here as a missing ')'.
    token_expect(tok_semi, 17);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "t.h(1) : Error: ')' expected\n");
    token_free_list(a);
}

// ---------------------------------------------------------------------------
// Utilities

TEST_F(TokenTest, ExpectAndSkip)
{
    start("a ; b c");
    // One capture covers all the calls down to the comparison, so the silent ones are checked too:
    // exactly two messages may appear.
    testing::internal::CaptureStdout();
    token_expect(tok_semi, 17);             // wrong: reports, advances
    EXPECT_EQ(spell(), ";");
    token_expect(tok_semi, 17);             // right: silent, advances
    EXPECT_EQ(spell(), "b");
    token_expect_arg(tok_semi, 47, "b");    // wrong: reports, stays
    EXPECT_EQ(spell(), "b");
    token_expect_arg(tok_ident, 47, "b");   // right: advances
    EXPECT_EQ(spell(), "c");
    token_skip_if(tok_semi);
    EXPECT_EQ(spell(), "c");
    token_skip_if(tok_ident);
    EXPECT_EQ(spell(), "EOF");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: ')' expected\nError: '(' expected following b\n");

    reset_input();
    start("a b ; c");
    token_skip_to(tok_semi);
    EXPECT_EQ(spell(), ";");
    // Already on the ';', so nothing moves. A skip that advanced first would run into the end of
    // the file, which is fatal.
    token_skip_to(tok_semi);
    EXPECT_EQ(spell(), ";");
}

TEST_F(TokenTest, SetIdentAndSetSymbol)
{
    // 1800 characters is the longest identifier accepted; 1801 ends the program.
    std::string name(1800, 'n');
    token_set_ident(name.c_str());
    EXPECT_EQ(token_cur.code, tok_ident);
    EXPECT_EQ(std::string(token_cur.ident), name);
    EXPECT_EQ(token_ident_hash, name_hash(name.c_str()));
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            token_set_ident(std::string(1801, 'n').c_str());
        },
        ::testing::ExitedWithCode(1), "token");

    start("long_name");
    // The name is too long to be stored in the token, so the copy holds separate text at the time
    // it is turned into a symbol token.
    Token *t = token_duplicate();
    // Only the pointer is stored and compared, so any address serves. Nothing here may read
    // through it as a Symbol.
    Symbol *s = reinterpret_cast<Symbol *>(&name);
    token_set_symbol(t, s);
    EXPECT_EQ(t->code, tok_symbol);
    EXPECT_EQ(t->symbol, s);
    token_free_list(t);                     // owns nothing any more
    token_set_symbol(&token_cur, s);
    EXPECT_EQ(token_cur.code, tok_symbol);
}

TEST_F(TokenTest, ExtraSemicolonWarning)
{
    start("a;");
    testing::internal::CaptureStdout();
    token_check_extra_semicolon();          // the current character is ';'
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning 7: possible extraneous ';'\n");
    // Takes the ';', so it is no longer the current character and the second check stays silent.
    token_next();
    testing::internal::CaptureStdout();
    token_check_extra_semicolon();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(TokenTest, IsBlank)
{
    EXPECT_TRUE(token_is_blank(' '));
    EXPECT_TRUE(token_is_blank('\t'));
    EXPECT_TRUE(token_is_blank('\n'));
    EXPECT_FALSE(token_is_blank('\r'));
    EXPECT_FALSE(token_is_blank('x'));
    // In a directive the newline ends the line and must be seen as a token, so it no longer counts
    // as blank; a space still does.
    lexer_mode = LEX_directive;
    EXPECT_FALSE(token_is_blank('\n'));
    EXPECT_TRUE(token_is_blank(' '));
}

TEST_F(TokenTest, StringTableSearch)
{
    for (int i = 0; i < TOKEN_DIRECTIVES; i++)
        EXPECT_EQ(string_table_search(TOKEN_DIRECTIVES, token_directive_names, token_directive_names[i]), i);
    // Near misses: the empty string, names cut short or run on, a different case, and one past the
    // end of the alphabet.
    for (const char *s : {"", "a", "el", "elsei", "endiff", "zz", "Define", "ifdefx"})
        EXPECT_EQ(string_table_search(TOKEN_DIRECTIVES, token_directive_names, s), -1) << s;
    // The entries are in ascending order only as unsigned bytes. With signed characters \x80 and
    // \xff would be negative and belong before "A".
    const char *bytes[] = {"A", "a", "\x7f", "\x80", "\xff"};   // compared as unsigned bytes
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(string_table_search(5, bytes, bytes[i]), i);
    // A count of zero finds nothing, though "A" is the first entry of the array.
    EXPECT_EQ(string_table_search(0, bytes, "A"), -1);
}

}  // namespace
