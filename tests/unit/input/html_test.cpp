// The HTML converter and the table of identifier characters.
#include <gtest/gtest.h>

#include <string>

#include "include/bytebuf.h"
#include "input/html.h"

namespace {

// Converts a page; the result must end with exactly one NUL, which is
// dropped here.
std::string convert(const std::string &page, int *last_line = nullptr)
{
    // The size is passed beside the pointer, so a NUL inside the page does not shorten what the
    // reader is given; the converter itself has to stop there.
    HtmlReader r = html_reader_init("page.htm", (const unsigned char *)page.data(), page.size());
    ByteBuffer out;
    html_to_source(&r, &out);
    std::string s((const char *)out.start, out.length());
    // The output length counts the closing NUL, so even an empty page yields one byte. Checking
    // and removing it here lets the tables below give the plain text.
    EXPECT_FALSE(s.empty());
    EXPECT_EQ(s.back(), '\0');
    s.pop_back();
    if (last_line)
        *last_line = r.line;
    return s;
}

// `what` is printed when a case fails; `source` is the expected text without the closing NUL,
// which convert() has already taken off.
struct Case {
    const char *what;
    std::string page;
    std::string source;
};

void check(const Case &c)
{
    EXPECT_EQ(convert(c.page), c.source) << c.what;
}

TEST(HtmlTest, CodeElements)
{
    // Nesting is counted, but surplus ends do not push the count below zero: after two stray
    // </code> a single <code> still opens. The NUL case gives its length, 6 + 1 + 1 + 1 + 7 = 16,
    // because a string built from the bare literal would stop at the NUL. The 0x1A literal is
    // split so that 'b' is not read as a further hex digit.
    const Case cases[] = {
        {"only code is kept", "<p>x</p><code>int a;</code>y", "int a;"},
        {"any case, attributes", "<CoDe class=\"c\">a</cOdE>", "a"},
        {"white space after </", "<code>a</ code>b", "a"},
        {"elements nest", "<code><code>x</code>y</code>z", "xy"},
        {"more ends than starts", "</code></code><code>x</code>y", "x"},
        {"self-closing opens nothing", "<code/>x<code />y", ""},
        {"COL and C are not CODE", "<col>x</col><c>y</c><codex>z</codex>", ""},
        {"'<' that starts no tag", "<code>a < b, c<=d, e<1</code>", "a < b, c<=d, e<1"},
        {"'>' inside a quoted value", "<code title='a>b' id=\"c>d\">x</code>", "x"},
        {"other tags inside code", "<code>a<b>b</b>c</code>", "abc"},
        {"NUL ends the page", std::string("<code>a\0b</code>", 16), "a"},
        {"end marker ends the page", "<code>a\x1A" "b</code>", "a"},
        {"empty page", "", ""},
        {"only line ends", "\n\n\n", "\n\n\n"},
    };
    for (const Case &c : cases)
        check(c);
}

TEST(HtmlTest, LineEndsKeepLineNumbers)
{
    // Dropped markup still gives up its line ends, so the compiler's line numbers match the page.
    // Outside code text CR LF shrinks to LF, while a lone CR stays a CR: the comment holding CR
    // LF, CR and LF leaves "\n\r\n". The tag with three line ends, one of them in a quoted value,
    // puts three LFs before the x.
    const Case cases[] = {
        {"line ends everywhere", "<html>\n<p>\n<code>\nint a;\n</code>\n", "\n\n\nint a;\n\n"},
        {"CR LF kept inside code, LF outside", "a\r\n<code>b\r\n</code>\r\n", "\nb\r\n\n"},
        {"a lone CR counts", "a\r<code>b\rc</code>", "\rb\rc"},
        {"line ends in tags and values", "<code\nid='a\nb'\r\n>x</code>", "\n\n\nx"},
        {"line ends in comments", "<code>a<!-- x\r\n y\r z\n -->b</code>", "a\n\r\nb"},
    };
    for (const Case &c : cases)
        check(c);

    // Code on lines 5 and 20 stays on lines 5 and 20.
    std::string page = "<html>\n<head>\n</head>\n<body>\n<code>int a;</code>\n";
    for (int i = 6; i < 20; i++)
        page += "<p>text</p>\n";
    page += "<code>int b;</code>\n</body>\n";
    int last_line = 0;
    std::string source = convert(page, &last_line);
    EXPECT_EQ(source, std::string(4, '\n') + "int a;" + std::string(15, '\n') + "int b;\n\n");
    EXPECT_EQ(last_line, 22);
}

TEST(HtmlTest, CommentsAndCdata)
{
    // A comment closes at two dashes, optional white space and '>', so dashes followed by other
    // text do not end it. CDATA is copied raw up to "]]>": tags and references in it are not
    // interpreted, and even </code> leaves the element open, which is why the c after it is still
    // output.
    const Case cases[] = {
        {"comment", "<code>a<!-- <code> & -->b</code>", "ab"},
        {"white space before the dashes", "<code>a<! \t-- x -->b</code>", "ab"},
        {"'>' after -- and white space", "<code>a<!-- x -- \t>b</code>", "ab"},
        {"dashes in a comment", "<code>a<!-- x - y -- z --->b</code>", "ab"},
        {"'<!' without dashes is text", "<code>a<!x</code>", "a<!x"},
        {"comment inside a tag", "<code <!-- > -->>x</code>", "x"},
        {"CDATA inside code", "<code><![CDATA[a<b>&amp;</code>]]>c</code>", "a<b>&amp;</code>c"},
        {"CDATA outside code keeps only its line ends", "<![CDATA[a\nb]]>", "\n"},
        {"CDATA line ends become LF",
         "<code><![CDATA[a\r\nb\rc\xE2\x80\xA8" "d\xE2\x80\xA9" "e\xC2\x85" "f]]></code>", "a\nb\nc\nd\ne\nf"},
        {"CDATA is case-sensitive", "<code><![cdata[x]]></code>", "<![cdata[x]]>"},
        {"the end of the page ends CDATA", "<code><![CDATA[x", "x"},
    };
    for (const Case &c : cases)
        check(c);
}

TEST(HtmlTest, CharacterReferences)
{
    // A reference becomes one byte, so &eacute; is 0xE9. A line end or '<' may take the place of
    // the semicolon and is not swallowed: it is then handled as usual. A blank does not end a
    // reference, hence "&amp b;" stays as written.
    const Case cases[] = {
        {"named", "<code>&lt;&gt;&amp;&quot;&eacute;&yuml;</code>", "<>&\"\xE9\xFF"},
        {"numeric", "<code>&#65;&#x41;&#X61;&#x00e9;&#255;</code>", "AAa\xE9\xFF"},
        {"nbsp becomes a blank", "<code>a&nbsp;b&#160;c</code>", "a b c"},
        {"ended by a line end or '<'", "<code>&amp\n&lt\r\n&#65<b></b></code>", "&\n<\r\nA"},
        {"unknown names stay as written", "<code>&foo; &AMP; &amp b; a && b;</code>", "&foo; &AMP; &amp b; a && b;"},
        {"only inside code", "&lt;<code>&lt;</code>&lt;", "<"},
    };
    for (const Case &c : cases)
        check(c);

    // Many '&' without an end on one line: converted without searching the
    // rest of the line again for each one.
    std::string line(200000, '&');
    // With a fresh search of the line for each '&', these 200000 characters would cost about 20
    // billion steps.
    EXPECT_EQ(convert("<code>" + line + "</code>"), line);
}

TEST(HtmlTest, ErrorsEndTheProcess)
{
    // In this style the child process runs the test program anew up to the death test, instead of
    // going on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Error {
        std::string page;
        int line;
        const char *message;
    } errors[] = {
        {"<code>\n<b <i>x</i>", 2, "nested tag"},
        {"<code>\n<b </i>", 2, "nested tag"},
        {"<p\n\nclass=x", 3, "end of file before end of tag"},
        {"<p title=\"a\nb", 2, "end of file before closing \" of string"},
        {"<p title='a", 1, "end of file before closing ' of string"},
        {"<!-- a\n -- b >", 2, "end of file before closing --> of comment"},
        {"<code>&#12", 1, "end of file before end of character entity"},
        {"<code>&#x", 1, "end of file before end of character entity"},
        {"<code>\n&amp", 2, "end of file before end of character entity"},
        {"<code>&#x110000;", 1, "character entity out of range"},
        {"<code>&#99999999999999999999;", 1, "character entity out of range"},
        // A value that needs more than one byte is refused, not cut.
        {"<code>&#x263A;", 1, "character entity out of range"},
        {"<code>&#256;", 1, "character entity out of range"},
        {"<code>&euro;", 1, "character entity out of range"},
        {"<code>&#;", 1, "invalid numeric character reference"},
        {"<code>&#x;", 1, "invalid numeric character reference"},
        {"<code>&#\n", 1, "invalid numeric character reference"},
        {"<code>&#12a;", 1, "invalid numeric character reference"},
        {"<code>&#x1g;", 1, "invalid numeric character reference"},
        // 0 would end the text and 0x1A the file.
        {"<code>&#0;", 1, "invalid numeric character reference"},
        {"<code>&#x1A;", 1, "invalid numeric character reference"},
    };
    // The pattern is anchored at both ends, so the error must be all that reaches stderr. The dot
    // and the parentheses are escaped because they are special in a regular expression.
    for (const Error &e : errors)
        EXPECT_EXIT(convert(e.page), ::testing::ExitedWithCode(1),
                    "^page\\.htm\\(" + std::to_string(e.line) + "\\) : HTML Error: " + e.message + "\n$")
            << e.page;
}

TEST(HtmlTest, ErrorFormat)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The error function needs just the name and the line from the reader, so an empty page will
    // do and the line can be set by hand.
    HtmlReader r = html_reader_init("dir\\x.html", (const unsigned char *)"", 0);
    r.line = 42;
    EXPECT_EXIT(html_error(&r, "%s %d", "text", 7), ::testing::ExitedWithCode(1),
                "^dir\\\\x\\.html\\(42\\) : HTML Error: text 7\n$");
}

TEST(UcnTest, IdentifierCharacters)
{
    // Several values are the last of a run, with the next one up refused below: 0x5A and 0x5B,
    // 0x1F59 and 0x1F5A, 0x9FA5 and 0x9FA6, 0xD7A3 and 0xD7A4.
    for (uint32_t c : {0x41u, 0x5Au, 0x61u, 0xAAu, 0xE9u, 0x1F59u, 0x3007u, 0x4E00u, 0x9FA5u, 0xAC00u, 0xD7A3u})
        EXPECT_TRUE(ucn_is_ident_char(c)) << std::hex << c;
    // Values above 0xFFFF are valid arguments too and are answered with false.
    for (uint32_t c : {0u, 0x40u, 0x5Bu, 0x60u, 0x7Bu, 0xD7u, 0xF7u, 0x1F5Au, 0x9FA6u, 0xD7A4u, 0xFFFFu,
                       0x10000u, 0xFFFFFFFFu})
        EXPECT_FALSE(ucn_is_ident_char(c)) << std::hex << c;
}

}  // namespace
