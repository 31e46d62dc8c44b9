// The message table (foundation/errmsgs2.cpp): its cells, their printf
// conversions, the prefix rows, UTF-8 storage and the lookup msg_text.
#include "tests/unit/support/fixtures.h"

#include <cstdint>

#include "foundation/err.h"

namespace {

// Checks the message table from two sides: some tests read the cells msg_table[row][lang]
// directly, others go through msg_text, which picks the column from settings.language. The helpers
// before the tests reduce a text to its printf conversions, check its UTF-8 and say which cells
// are expected to be null. Null cells matter throughout, because the lookup answers them with the
// English column, so direct readers have to skip or expect them. Lookup tests assign the global
// settings.language and rely on the fixture to put it back. The names here follow the column order
// and only label failures.
const char *const language_name[MSG_LANGUAGES] = {"English", "German", "French", "Japanese"};

using testsupport::stdout_to_stderr;

// Sets the message language for one test and restores it afterwards.
class MsgTable : public ::testing::Test {
protected:
    // SetUp only saves the value; tests assign settings.language themselves. TearDown also runs
    // after a failed ASSERT, so a test that stops early does not leak its language into the next
    // one.
    void SetUp() override { saved_language = settings.language; }
    void TearDown() override { settings.language = saved_language; }
    uint32_t saved_language = 0;
};

// The printf conversions of a text, in order, each as written ("%08X",
// "%ld", ...). "%%" is a literal percent sign and is not listed. A '%' that
// does not start a complete conversion is returned as "%?<rest>" so that it
// shows up as a mismatch.
std::vector<std::string> conversions(const char *text)
{
    std::vector<std::string> out;
    for (const char *p = text; *p; p++) {
        if (*p != '%')
            continue;
        // start keeps the position of the '%' while p moves on. For "%%" the continue leaves p on
        // the second '%', which the loop's own p++ then skips, so it cannot open a conversion.
        const char *start = p++;
        if (*p == '%')
            continue;
        // The test for *p is needed because strchr also finds the terminating zero; without it a
        // text ending in '%' would be read past its end.
        while (*p && strchr("-+ #0", *p))
            p++;
        while (*p >= '0' && *p <= '9')
            p++;
        if (*p == '.') {
            p++;
            while (*p >= '0' && *p <= '9')
                p++;
        }
        // Takes h, hh, l or ll: a second letter is consumed only if it equals the first.
        if (*p == 'h' || *p == 'l') {
            char c = *p++;
            if (*p == c)
                p++;
        } else if (*p && strchr("Lzjt", *p)) {
            p++;
        }
        // p stays on the conversion letter and the loop's p++ steps over it. For "%08X" the flag
        // loop takes 0, the width loop takes 8, and the range from start to p + 1 gives the whole
        // "%08X".
        if (*p && strchr("diouxXcspfeEgGn", *p)) {
            out.emplace_back(start, p + 1);
        } else {
            // Stopping here is required: p may already be on the terminating zero, and another p++
            // would pass it. A form the parser does not know, such as "%*d", also ends here, as
            // "%?*d".
            out.push_back(std::string("%?") + std::string(start + 1));
            break;
        }
    }
    return out;
}

std::string join(const std::vector<std::string> &v)
{
    std::string s;
    for (const std::string &x : v)
        s += (s.empty() ? "" : " ") + x;
    return s;
}

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool valid_utf8(const char *text)
{
    // Bytes are read as unsigned, since a signed char of 0x80 or more would be negative and fail
    // the lead byte masks below.
    const unsigned char *p = (const unsigned char *)text;
    while (*p) {
        unsigned c = *p++;
        if (c < 0x80)
            continue;
        int extra;
        uint32_t cp, min;
        // min is the smallest code point that needs this length, which exposes overlong forms: C0
        // 80 decodes to 0, below 0x80, and is rejected.
        if ((c & 0xE0) == 0xC0) {
            extra = 1; cp = c & 0x1F; min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2; cp = c & 0x0F; min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3; cp = c & 0x07; min = 0x10000;
        } else {
            // A continuation byte without a lead byte, or a byte from 0xF8 up.
            return false;
        }
        // A text cut off inside a sequence fails here, because the terminating zero is no
        // continuation byte, so p never passes the end.
        for (int i = 0; i < extra; i++) {
            if ((*p & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: C3 A9 starts with cp = 3 and becomes 3 * 64 +
            // 0x29 = 0xE9.
            cp = (cp << 6) | (*p++ & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
    }
    return true;
}

// Rows 72 and 85 have no translation at all, and row 90 lacks only the Japanese one. English is
// never null, as it is the fallback.
bool english_only_cell(int row, int lang)
{
    if (lang == 0)
        return false;
    if (row == 72 || row == 85)
        return true;
    return row == 90 && lang == 3;
}

TEST_F(MsgTable, ConversionParserSelfCheck)
{
    EXPECT_EQ(join(conversions("%d actual arguments expected for %s, had %d")), "%d %s %d");
    EXPECT_EQ(join(conversions("\\U%08X and 0x%lx and x%02x, %p, %ld, %u, %c")),
              "%08X %lx %02x %p %ld %u %c");
    EXPECT_EQ(join(conversions("100%% sure, %s")), "%s");
    // A conversion ends at its letter, so "%svariable" yields "%s" and the rest is plain text.
    EXPECT_EQ(join(conversions("'%s' is not a %svariable")), "%s %s");
    EXPECT_EQ(join(conversions("trailing %")), "%?");
    EXPECT_NE(conversions("%d %s"), conversions("%s %d"));
}

TEST_F(MsgTable, EveryRowHasEnglishText)
{
    for (int row = 0; row < MSG_COUNT; row++) {
        // ASSERT rather than EXPECT, because the next check dereferences the cell.
        ASSERT_NE(msg_table[row][0], nullptr) << "row " << row;
        if (row != 85) {
            EXPECT_NE(msg_table[row][0][0], '\0') << "row " << row;
        }
    }
    EXPECT_STREQ(msg_table[85][0], "");
}

TEST_F(MsgTable, NullCellsExactlyWhereEnglishOnly)
{
    int nulls = 0;
    for (int row = 0; row < MSG_COUNT; row++)
        for (int lang = 1; lang < MSG_LANGUAGES; lang++) {
            const char *cell = msg_table[row][lang];
            if (english_only_cell(row, lang)) {
                EXPECT_EQ(cell, nullptr) << "row " << row << " " << language_name[lang];
                nulls++;
            } else {
                ASSERT_NE(cell, nullptr) << "row " << row << " " << language_name[lang];
                EXPECT_NE(cell[0], '\0') << "row " << row << " " << language_name[lang];
            }
        }
    // 3 for row 72, 3 for row 85 and 1 for row 90. The counter follows english_only_cell, not the
    // table, so a change to that helper has to be matched here.
    EXPECT_EQ(nulls, 7);
}

TEST_F(MsgTable, TranslationsKeepTheEnglishConversions)
{
    for (int row = 0; row < MSG_COUNT; row++) {
        // Arguments are passed by position, so a translation must keep both the order and the
        // exact spelling of the conversions; a swapped "%s" and "%d" would misread them.
        std::vector<std::string> english = conversions(msg_table[row][0]);
        for (int lang = 1; lang < MSG_LANGUAGES; lang++) {
            const char *cell = msg_table[row][lang];
            if (cell == nullptr)
                continue;
            EXPECT_EQ(join(conversions(cell)), join(english))
                << "row " << row << " " << language_name[lang] << ": " << cell;
        }
    }
}

TEST_F(MsgTable, EnglishConversionsAreTheDocumentedKinds)
{
    // Spelling must match exactly, so "%X" fails although "%08X" is listed. Malformed "%?" entries
    // fail too, which the comparison with the English text alone would miss if both had the same
    // defect.
    const char *const allowed[] = {"%s", "%d", "%u", "%c", "%ld", "%lx", "%p", "%08X", "%02x"};
    for (int row = 0; row < MSG_COUNT; row++)
        for (const std::string &c : conversions(msg_table[row][0])) {
            bool ok = false;
            for (const char *a : allowed)
                ok = ok || c == a;
            EXPECT_TRUE(ok) << "row " << row << ": " << c;
        }
}

TEST_F(MsgTable, TranslatedCellsAreValidUtf8)
{
    // In the English loop further down the cast to unsigned char matters: where char is signed, a
    // byte 0xC3 would be -61 and pass as below 0x80.
    for (int row = 0; row < MSG_COUNT; row++)
        for (int lang = 0; lang < MSG_LANGUAGES; lang++) {
            const char *cell = msg_table[row][lang];
            if (cell != nullptr) {
                EXPECT_TRUE(valid_utf8(cell)) << "row " << row << " " << language_name[lang];
            }
        }
    // English is plain ASCII.
    for (int row = 0; row < MSG_COUNT; row++)
        for (const char *p = msg_table[row][0]; *p; p++)
            EXPECT_LT((unsigned char)*p, 0x80) << "row " << row;
}

TEST_F(MsgTable, NoCellHoldsALineEnd)
{
    // Reporters add the newline themselves; "\n" inside texts is a backslash
    // followed by n.
    for (int row = 0; row < MSG_COUNT; row++)
        for (int lang = 0; lang < MSG_LANGUAGES; lang++) {
            const char *cell = msg_table[row][lang];
            if (cell != nullptr) {
                EXPECT_EQ(strchr(cell, '\n'), nullptr) << "row " << row << " " << language_name[lang];
                EXPECT_EQ(strchr(cell, '\r'), nullptr) << "row " << row << " " << language_name[lang];
            }
        }
}

TEST_F(MsgTable, PrefixRowsInAllLanguages)
{
    struct Row {
        int row;
        // One text per language in column order; nullptr demands a null cell, it does not mean
        // "not checked".
        const char *text[MSG_LANGUAGES];
    };
    // Trailing blanks are part of the expected text and differ between rows: French row 14 ends in
    // a blank, while the other French prefixes end at the colon.
    const Row rows[] = {
        {14, {"Error: ", "Fehler: ", "Erreur : ", "エラー: "}},
        {25, {"too many errors", "Zu viele Fehler", "trop d'erreurs", "エラーが多すぎる"}},
        {67, {"Command line error: ", "Fehler in der Befehlszeile: ",
              "erreur de ligne de commande :", "コマンドラインエラー: "}},
        {69, {"Warning %d: ", "Warnung %d: ", "Avertissement %d :", "警告 %d: "}},
        {70, {"Lexical error: ", "Lexikalischer Fehler: ", "Erreur de lexique :", "語句エラー: "}},
        {71, {"Preprocessor error: ", "Präprozessorfehler: ", "Erreur du préprocesseur :",
              "プリプロセッサエラー: "}},
        {90, {"Fatal error: ", "Schwerer Fehler: ", "Erreur fatale :", nullptr}},
    };
    for (const Row &r : rows)
        for (int lang = 0; lang < MSG_LANGUAGES; lang++) {
            if (r.text[lang] == nullptr)
                EXPECT_EQ(msg_table[r.row][lang], nullptr) << "row " << r.row;
            else
                EXPECT_STREQ(msg_table[r.row][lang], r.text[lang])
                    << "row " << r.row << " " << language_name[lang];
        }
    EXPECT_STREQ(msg_table[72][0], "%s(%d) : ");
}

TEST_F(MsgTable, ExactEnglishRows)
{
    // Sample rows from 0 to 395 tie ids to texts, so a row inserted or dropped among them shows up
    // as a mismatch.
    EXPECT_STREQ(msg_table[0][0], "C/C++ Compiler");
    EXPECT_STREQ(msg_table[8][0], "disallowed universal character name \\U%08X");
    EXPECT_STREQ(msg_table[9][0], "\\U%08X is not a universal identifier character");
    EXPECT_STREQ(msg_table[15][0], "unrecognized pragma");
    EXPECT_STREQ(msg_table[26][0], "%d actual arguments expected for %s, had %d");
    EXPECT_STREQ(msg_table[60][0], "value of expression is not used");
    EXPECT_STREQ(msg_table[62][0], "error writing output file '%s'");
    EXPECT_STREQ(msg_table[66][0], "out of memory");
    // A real backslash and n, not a line end.
    EXPECT_STREQ(msg_table[74][0], "last line in file had no \\n");
    EXPECT_EQ(strlen(msg_table[74][0]), strlen("last line in file had no ") + 2);
    EXPECT_STREQ(msg_table[94][0], "locale \"%s\" not supported by operating system");
    EXPECT_STREQ(msg_table[98][0],
                 "valid d-char's are ASCII except for ( ) space \\ \\t \\v \\f \\n, not x%02x");
    EXPECT_STREQ(msg_table[130][0], "segment size is 0x%lx, exceeding 64Kb");
    EXPECT_STREQ(msg_table[261][0], "linkage specs are \"C\", \"C++\", and \"Pascal\", not \"%s\"");
    EXPECT_STREQ(msg_table[370][0], "%s is obsolete, us %s instead");
    EXPECT_STREQ(msg_table[395][0], "unrecognized character entity");
}

TEST_F(MsgTable, BackslashesSurviveInTranslations)
{
    // The texts that show a backslash keep it in every language.
    const int rows[] = {8, 9, 74, 98};
    for (int row : rows) {
        int english = 0;
        for (const char *p = msg_table[row][0]; *p; p++)
            english += *p == '\\';
        for (int lang = 1; lang < MSG_LANGUAGES; lang++) {
            int n = 0;
            // There is no null check, so a row may be listed above only if it is translated into
            // every language.
            for (const char *p = msg_table[row][lang]; *p; p++)
                n += *p == '\\';
            EXPECT_EQ(n, english) << "row " << row << " " << language_name[lang];
        }
    }
}

TEST_F(MsgTable, LookupByLanguage)
{
    for (uint32_t lang = 0; lang < (uint32_t)MSG_LANGUAGES; lang++) {
        settings.language = lang;
        // EXPECT_EQ compares pointers here: msg_text has to return the table's own cell, not a
        // copy.
        EXPECT_EQ(msg_text(14), msg_table[14][lang]);
        EXPECT_EQ(msg_text(395), msg_table[395][lang]);
    }
    // Literal texts also pin which number means which language, which the pointer comparisons
    // above cannot show.
    settings.language = 1;
    EXPECT_STREQ(msg_text(14), "Fehler: ");
    settings.language = 2;
    EXPECT_STREQ(msg_text(69), "Avertissement %d :");
    settings.language = 0;
    EXPECT_STREQ(msg_text(0), "C/C++ Compiler");
}

TEST_F(MsgTable, NullCellFallsBackToEnglish)
{
    for (uint32_t lang = 1; lang < (uint32_t)MSG_LANGUAGES; lang++) {
        settings.language = lang;
        EXPECT_EQ(msg_text(72), msg_table[72][0]);
        EXPECT_STREQ(msg_text(72), "%s(%d) : ");
        // The fallback for row 85 is an empty string, so the caller still gets a usable pointer.
        EXPECT_EQ(msg_text(85), msg_table[85][0]);
        EXPECT_STREQ(msg_text(85), "");
    }
    // The fallback is decided per cell: row 90 is null in Japanese but has its own French text.
    settings.language = 3;
    EXPECT_STREQ(msg_text(90), "Fatal error: ");
    settings.language = 2;
    EXPECT_STREQ(msg_text(90), "Erreur fatale :");
}

TEST_F(MsgTable, UnknownLanguageUsesEnglish)
{
    // 4 is the first value past the last column; 0xFFFFFFFF would turn into -1 in a signed
    // comparison and slip under an upper bound.
    const uint32_t values[] = {4, 255, 0xFFFFFFFFu};
    for (uint32_t v : values) {
        settings.language = v;
        EXPECT_EQ(msg_text(14), msg_table[14][0]);
        EXPECT_EQ(msg_text(395), msg_table[395][0]);
    }
}

TEST_F(MsgTable, IdAboveTableIsInternalError)
{
    // MSG_COUNT is the first invalid id. The call ends the process, so it runs in a child whose
    // stderr is matched; the anchors allow no other output.
    EXPECT_EXIT({ stdout_to_stderr(); msg_text(MSG_COUNT); }, ::testing::ExitedWithCode(1),
                "^Internal error: errmsgs2 37\n$");
}

TEST_F(MsgTable, NegativeIdIsInternalError)
{
    // A negative id must end in the same internal error as one that is too large.
    EXPECT_EXIT({ stdout_to_stderr(); msg_text(-1); }, ::testing::ExitedWithCode(1),
                "^Internal error: errmsgs2 37\n$");
}

TEST_F(MsgTable, TermIsHarmless)
{
    // Called twice to show that repeating it does no harm and that lookups still work afterwards.
    msg_term();
    msg_term();
    // This test sets no language, so the expected column repeats the lookup's rule for unknown
    // values; row 0 has a text in every language.
    EXPECT_STREQ(msg_text(0), msg_table[0][settings.language < 4 ? settings.language : 0]);
}

}  // namespace
