// Spelling suggestions and strict UTF-8 decoding.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/spell.h"
#include "foundation/utf.h"

namespace {

const char ident_alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

// A lookup that knows a set of words and counts the candidates it is asked
// about.
struct Dictionary {
    std::set<std::string> words;
    long asked = 0;
};

void *dictionary_lookup(const char *candidate, void *context)
{
    Dictionary *d = static_cast<Dictionary *>(context);
    d->asked++;
    auto it = d->words.find(candidate);
    return it == d->words.end() ? nullptr : (void *)&*it;
}

const char *suggest(Dictionary &d, const char *word)
{
    const std::string *s = (const std::string *)spell_suggest(ident_alphabet, &d, dictionary_lookup, word);
    return s ? s->c_str() : nullptr;
}

void *record_lookup(const char *candidate, void *context)
{
    static_cast<std::vector<std::string> *>(context)->push_back(candidate);
    return nullptr;
}

TEST(Spell, FindsWordsOneAndTwoEditsAway)
{
    Dictionary d;
    d.words = {"count"};
    for (const char *w : {"cuont", "coun", "counts", "Count", "cnout", "ount", "cxounty"})
        EXPECT_STREQ(suggest(d, w), "count") << w;
    for (const char *w : {"tnuoc", "c", ""})
        EXPECT_EQ(suggest(d, w), nullptr) << w;

    // "cnout" is two edits away: the one-edit search alone misses it.
    EXPECT_EQ(spell_search(0, ident_alphabet, &d, dictionary_lookup, 5, "cnout"), nullptr);
    EXPECT_NE(spell_search(0, ident_alphabet, &d, dictionary_lookup, 5, "cuont"), nullptr);
}

TEST(Spell, CandidateOrder)
{
    std::vector<std::string> seen;
    EXPECT_EQ(spell_search(0, "xy", &seen, record_lookup, 2, "ab"), nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "a",                             // deletions
                                              "ba",                                  // transposition
                                              "xb", "yb", "ax", "ay",                // replacements
                                              "xab", "yab", "axb", "ayb", "abx", "aby"}));  // insertions

    // Without an alphabet only deletions and transpositions remain.
    seen.clear();
    spell_search(0, "", &seen, record_lookup, 3, "abc");
    EXPECT_EQ(seen, (std::vector<std::string>{"bc", "ac", "ab", "bac", "acb"}));

    // Two edits go depth first: all edits of "b" before those of "a".
    seen.clear();
    spell_search(1, "x", &seen, record_lookup, 2, "ab");
    std::vector<std::string> of_b = {"", "x", "xb", "bx"};
    std::vector<std::string> of_a = {"", "x", "xa", "ax"};
    ASSERT_GE(seen.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 4), of_b);
    EXPECT_EQ(std::vector<std::string>(seen.begin() + 4, seen.begin() + 8), of_a);

    // The search stops at the first result: the first candidate, "b", is
    // known, so nothing after it is asked.
    Dictionary d;
    d.words = {"b"};
    EXPECT_NE(spell_search(0, "xy", &d, dictionary_lookup, 2, "ab"), nullptr);
    EXPECT_EQ(d.asked, 1);
}

TEST(Spell, EmptyWordAsksNothing)
{
    std::vector<std::string> seen;
    EXPECT_EQ(spell_search(0, ident_alphabet, &seen, record_lookup, 0, ""), nullptr);
    EXPECT_EQ(spell_suggest(ident_alphabet, &seen, record_lookup, ""), nullptr);
    EXPECT_TRUE(seen.empty());
}

TEST(Spell, LongWordsAreSearchedWithoutOverrun)
{
    // Words longer than the stack buffer, one edit away.
    std::string target(200, 'k');
    target[100] = 'Z';
    Dictionary d;
    d.words = {target};
    std::string deleted = target.substr(0, 50) + target.substr(51);
    std::string inserted = target + "_";
    std::string swapped = target;
    std::swap(swapped[99], swapped[100]);
    for (const std::string &w : {deleted, inserted, swapped})
        EXPECT_STREQ(suggest(d, w.c_str()), target.c_str());
}

TEST(Spell, TwoEditSearchCoversOrdinaryIdentifiers)
{
    // Twenty characters are still searched two edits deep.
    Dictionary d;
    d.words = {"abcdefghijklmnopqr"};
    EXPECT_STREQ(suggest(d, "QQabcdefghijklmnopqr"), "abcdefghijklmnopqr");
    EXPECT_STREQ(suggest(d, "abcdefghijklmnopqrQQ"), "abcdefghijklmnopqr");
}

// Knows only "count"; gives up the search with a bogus result once far more
// candidates were asked than a one-edit search of 250 characters makes, so
// that an unbounded search fails the test instead of running for hours.
void *count_lookup(const char *candidate, void *context)
{
    long asked = ++*static_cast<long *>(context);
    if (asked > 100000)
        return (void *)candidate;
    return strcmp(candidate, "count") == 0 ? (void *)candidate : nullptr;
}

TEST(Spell, OverlongUndefinedNameIsCheap)
{
    std::string name(250, 'q');
    for (size_t i = 0; i < name.size(); i++)
        name[i] = ident_alphabet[(i * 7) % 63];
    long asked = 0;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(spell_suggest(ident_alphabet, &asked, count_lookup, name.c_str()), nullptr);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(ms, 50) << asked << " candidates";
}

TEST(Spell, OneSuggestionAsksABoundedNumberOfCandidates)
{
    // A 20-character name that nothing matches: the two-edit search would
    // ask some 6.7 million candidates; the bound ends it sooner, and the
    // next search starts with the whole bound again.
    Dictionary d;
    d.words = {"count"};
    std::string name = "q0000000000000000001";
    EXPECT_EQ(suggest(d, name.c_str()), nullptr);
    EXPECT_GT(d.asked, 1000000);
    EXPECT_LE(d.asked, 3000000);
    d.asked = 0;
    EXPECT_STREQ(suggest(d, "cnout"), "count");
    // A twelve-character word two edits away at the end of the search.
    d.words = {"abcdefghijkl__"};
    EXPECT_STREQ(suggest(d, "abcdefghijkl"), "abcdefghijkl__");
}

// ---------------------------------------------------------------------------
// UTF-8

TEST(Utf, DecodeValidSequences)
{
    struct {
        std::vector<unsigned char> bytes;
        uint32_t want;
        size_t len;
    } cases[] = {
        {{0x41}, 0x41, 1},
        {{0x00}, 0x00, 1},
        {{0xC3, 0xA9}, 0xE9, 2},
        {{0xC2, 0x80}, 0x80, 2},
        {{0xDF, 0xBF}, 0x7FF, 2},
        {{0xE0, 0xA0, 0x80}, 0x800, 3},
        {{0xE2, 0x82, 0xAC}, 0x20AC, 3},
        {{0xEF, 0xBF, 0xBD}, 0xFFFD, 3},
        {{0xF0, 0x90, 0x80, 0x80}, 0x10000, 4},
        {{0xF0, 0x9F, 0x98, 0x80}, 0x1F600, 4},
        {{0xF4, 0x8F, 0xBF, 0xBF}, 0x10FFFF, 4},
    };
    for (auto &c : cases) {
        // Decode from an offset inside a longer text with a trailing byte.
        std::vector<unsigned char> text = {'x'};
        text.insert(text.end(), c.bytes.begin(), c.bytes.end());
        text.push_back('y');
        uint32_t cp = 0xDEAD;
        size_t index = 1;
        EXPECT_EQ(utf_decode_char(&cp, &index, text.size(), text.data()), nullptr) << std::hex << c.want;
        EXPECT_EQ(cp, c.want);
        EXPECT_EQ(index, 1 + c.len) << std::hex << c.want;
    }
}

TEST(Utf, DecodeRejectsMalformedSequences)
{
    std::vector<std::vector<unsigned char>> cases = {
        {0x80},                          // continuation byte as lead
        {0xBF, 0x80},
        {0xC0, 0x80},                    // overlong
        {0xC1, 0xBF},
        {0xE0, 0x9F, 0xBF},              // overlong three-byte form
        {0xF0, 0x8F, 0xBF, 0xBF},        // overlong four-byte form
        {0xED, 0xA0, 0x80},              // surrogate
        {0xED, 0xBF, 0xBF},
        {0xEF, 0xBF, 0xBE},              // U+FFFE
        {0xEF, 0xBF, 0xBF},              // U+FFFF
        {0xF4, 0x90, 0x80, 0x80},        // above U+10FFFF
        {0xF7, 0xBF, 0xBF, 0xBF},
        {0xF8, 0x88, 0x80, 0x80, 0x80},  // five-byte form
        {0xFE, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
        {0xFF},
        {0xC3, 0x41},                    // follower not 10xxxxxx
        {0xE2, 0x82, 0xC0},
        {0xE2, 0x82},                    // runs past the end
        {0xF0, 0x9F, 0x98},
        {0xC3},
    };
    for (auto &c : cases) {
        uint32_t cp = 0;
        size_t index = 0;
        const char *err = utf_decode_char(&cp, &index, c.size(), c.data());
        EXPECT_STREQ(err, "invalid UTF-8 sequence") << std::hex << (int)c[0] << " len " << c.size();
        EXPECT_EQ(cp, c[0]);
        EXPECT_EQ(index, 1u);
    }
}

TEST(Utf, ValidCodePoints)
{
    struct {
        uint32_t c;
        bool valid;
    } cases[] = {
        {0, true},         {0xD7FF, true},    {0xD800, false},   {0xDFFF, false},
        {0xE000, true},    {0xFFFD, true},    {0xFFFE, false},   {0xFFFF, false},
        {0x10000, true},   {0x10FFFF, true},  {0x110000, false}, {0xFFFFFFFF, false},
    };
    for (auto &c : cases)
        EXPECT_EQ(utf_valid_code_point(c.c), c.valid) << std::hex << c.c;
}

TEST(UtfDeath, IndexOutsideTextAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const unsigned char text[] = {'a', 'b'};
    uint32_t cp;
    size_t at_end = 2, beyond = 7;
    EXPECT_EXIT(utf_decode_char(&cp, &at_end, 2, text), ::testing::KilledBySignal(SIGABRT), "i >= 0 && i < len");
    EXPECT_EXIT(utf_decode_char(&cp, &beyond, 2, text), ::testing::KilledBySignal(SIGABRT), "i >= 0 && i < len");
}

}  // namespace
