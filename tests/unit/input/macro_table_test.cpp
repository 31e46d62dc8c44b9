// The macro table, the dynamic macros and the collection of a macro call's
// arguments.
#include "tests/unit/support/input.h"

#include <string>
#include <vector>

namespace {

using testsupport::no_text;
using testsupport::stdout_to_stderr;

class MacroTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::start_front_end();
        settings.ansi = 0;
        settings.flags2 = 0;
        settings.flags3 = 0;
        settings.dbcs = 0;
        testsupport::fresh_keywords();   // a fresh table with the C keywords
        settings.expand_listing = 0;
        settings.language = 0;
        settings.max_errors = 100;
        err_count = 0;
        err_last_line = -1;
        err_set_warning(0, -1);
        empty_stack();
    }

    void TearDown() override
    {
        while (blklst_top && blklst_top->kind != BLK_file)
            blklst_pop(blklst_top);
        empty_stack();
        err_count = 0;
        settings.ansi = 0;
    }

    static void empty_stack() { testsupport::empty_input_stack(); }

    static MacroDef *find(const char *name)
    {
        return *pragma_macro_slot(name_hash(name), name);
    }

    // A function-like macro with the given parameter names.
    static MacroDef *function_macro(const char *name, std::vector<const char *> params,
                                    bool variadic = false)
    {
        MacroDef *m = pragma_define_keyword(0, name);
        m->mflags = MAC_defined | (variadic ? MAC_variadic : 0);
        m->params = nullptr;
        for (const char *p : params)
            list_add_last(const_cast<char *>(p), &m->params);
        return m;
    }

    // Reads what follows a macro's name: the text is pushed and its first
    // character becomes the current one, as after the name was read.
    static void input(const char *text)
    {
        blklst_push_text(BLK_static, text);
        blklst_getc();
    }

    static std::string rest()
    {
        std::string s;
        if (blklst_cur_char)
            s += (char)blklst_cur_char;
        for (int c; (c = blklst_getc()) != 0;)
            s += (char)c;
        return s;
    }

    static std::vector<std::string> take(ListCell *args)
    {
        std::vector<std::string> v;
        for (ListCell *c = args; c; c = c->next)
            v.push_back((const char *)c->data);
        list_release_with(heap_free, &args);
        return v;
    }
};

// ---------------------------------------------------------------------------
// Entries

TEST_F(MacroTableTest, DefineAndRedefine)
{
    char text[] = "10";
    MacroDef *n = pragma_define_macro(text, "N");
    EXPECT_EQ(find("N"), n);
    EXPECT_STREQ((const char *)n->text, "10");
    EXPECT_NE((void *)n->text, (void *)text);   // a copy
    EXPECT_EQ(n->mflags, MAC_defined | MAC_object_like);
    EXPECT_STREQ(n->name, "N");

    MacroDef *p = pragma_define_protected("1", "P");
    EXPECT_EQ(p->mflags, MAC_defined | MAC_object_like | MAC_protected);
    // Redefining keeps the entry and its other flags.
    EXPECT_EQ(pragma_define_macro("2", "P"), p);
    EXPECT_STREQ((const char *)p->text, "2");
    EXPECT_TRUE(p->mflags & MAC_protected);

    MacroDef *d = pragma_define_protected(nullptr, "__LINE__");
    EXPECT_EQ(d->text, nullptr);
    EXPECT_EQ(find("__LINE__"), d);
    EXPECT_EQ(find("__FILE__"), nullptr);
}

TEST_F(MacroTableTest, KeywordEntriesAndMacrosShareTheTable)
{
    MacroDef *k = pragma_define_keyword(16, "int");
    EXPECT_EQ(k->mflags, MAC_keyword);   // not a macro
    EXPECT_EQ(k->text, nullptr);
    EXPECT_EQ(k->keyword_code, 16);

    // A macro of a keyword's name keeps the keyword flag and code.
    EXPECT_EQ(pragma_define_macro("long", "int"), k);
    EXPECT_EQ(k->mflags, MAC_keyword | MAC_defined | MAC_object_like);
    EXPECT_EQ(k->keyword_code, 16);
    EXPECT_STREQ((const char *)k->text, "long");

    // And a keyword entered over a macro keeps the macro.
    MacroDef *m = pragma_define_macro("__inline", "inline");
    EXPECT_EQ(pragma_define_keyword(44, "inline"), m);
    EXPECT_EQ(m->mflags, MAC_keyword | MAC_defined | MAC_object_like);
    EXPECT_STREQ((const char *)m->text, "__inline");
}

TEST_F(MacroTableTest, DefinedEntryIsProtectedAndNeverDefined)
{
    pragma_define_macro("1", "defined");
    pragma_define_defined();
    MacroDef *d = find("defined");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->text, nullptr);
    EXPECT_FALSE(d->mflags & MAC_defined);
    EXPECT_TRUE(d->mflags & MAC_protected);
}

TEST_F(MacroTableTest, ObjectLikeDefinitionOfFunctionMacroIsInternalError)
{
    function_macro("f", {"x"});
    EXPECT_EXIT((stdout_to_stderr(), pragma_define_macro("1", "f")),
                ::testing::ExitedWithCode(1), "Internal error: pragma 70\n");
}

// Names that fall into one bucket: the same first and last character and
// length, and names whose sums differ by a multiple of 2003.
TEST_F(MacroTableTest, NamesOfOneBucketFormATree)
{
    EXPECT_EQ(name_hash("axb"), ('a' << 16) + (3 << 8) + 'b');
    EXPECT_EQ(name_hash("A0") % 2003, name_hash("Zf") % 2003);
    EXPECT_EQ(name_hash("A0") % 2003, name_hash("z[") % 2003);

    MacroDef *root = pragma_define_macro("1", "axb");
    MacroDef *greater = pragma_define_macro("2", "ayb");
    MacroDef *less = pragma_define_macro("3", "awb");
    EXPECT_EQ(root->right, greater);
    EXPECT_EQ(root->left, less);
    EXPECT_EQ(pragma_macro_slot(name_hash("azb"), "azb"), &greater->right);

    const char *names[] = {"Zf", "A0", "z[", "\xE1\x30", "a0", "\x61\x30"};
    for (const char *name : names)
        pragma_define_keyword(1, name);
    for (const char *name : names) {
        MacroDef *m = find(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_STREQ(m->name, name);
    }
    EXPECT_EQ(find("Zg"), nullptr);
}

// Depth of the deepest entry of a tree, and its entries in tree order.
static int tree_depth(const MacroDef *m)
{
    if (!m)
        return 0;
    int l = tree_depth(m->left), r = tree_depth(m->right);
    return 1 + (l > r ? l : r);
}

static void tree_names(const MacroDef *m, std::vector<std::string> *out)
{
    if (!m)
        return;
    tree_names(m->left, out);
    out->push_back(m->name);
    tree_names(m->right, out);
}

// Long runs of names of one bucket defined in sorted and in reverse order
// (as headers define FOO_0001, FOO_0002, ...) keep the bucket's tree
// shallow and in order, and every name is still found with its text.
TEST_F(MacroTableTest, SortedRunsOfOneBucketStayShallow)
{
    MacroDef **buckets = pragma_macro_table_balance();   // the table itself
    const int n = 9000;   // more than one front-end heap block can list
    std::vector<std::string> names;
    char name[16], text[32];
    for (int i = 0; i < n; i++) {
        snprintf(name, sizeof name, "Q%04dZ", i);
        names.push_back(name);
    }
    for (int i = 2999; i >= 0; i--) {
        snprintf(name, sizeof name, "Q%04dX", i);   // a second bucket, reversed
        names.push_back(name);
    }
    uint32_t bucket = name_hash("Q0000Z") % 2003;
    for (size_t i = 0; i < names.size(); i++) {
        snprintf(text, sizeof text, "%zu", i);
        pragma_define_macro(text, names[i].c_str());
    }
    // Redefining keeps each entry in its place.
    for (int i = 0; i < n; i += 7)
        pragma_define_macro("r", names[i].c_str());
    for (size_t i = 0; i < names.size(); i++) {
        MacroDef *m = find(names[i].c_str());
        ASSERT_NE(m, nullptr) << names[i];
        snprintf(text, sizeof text, "%zu", i);
        EXPECT_STREQ((const char *)m->text, i < (size_t)n && i % 7 == 0 ? "r" : text);
    }
    std::vector<std::string> all, order;
    tree_names(buckets[bucket], &all);
    for (const std::string &s : all)
        if (s.size() == 6 && s[0] == 'Q')   // a keyword may share the bucket
            order.push_back(s);
    std::vector<std::string> z(names.begin(), names.begin() + n);
    EXPECT_EQ(order, z);
    // log to the base 3/2 of 9000 is below 23; a list would be 9000 deep.
    EXPECT_LE(tree_depth(buckets[bucket]), 24);
    EXPECT_LE(tree_depth(buckets[name_hash("Q0000X") % 2003]), 24);
    // Rebalancing the whole table lists all 9000 at once, in the same order.
    EXPECT_EQ(pragma_macro_table_balance(), buckets);
    EXPECT_LE(tree_depth(buckets[bucket]), 14);
    all.clear();
    order.clear();
    tree_names(buckets[bucket], &all);
    for (const std::string &s : all)
        if (s.size() == 6 && s[0] == 'Q')
            order.push_back(s);
    EXPECT_EQ(order, z);
    ASSERT_NE(find("Q4321Z"), nullptr);
    EXPECT_STREQ((const char *)find("Q4321Z")->text, "4321");
}

TEST_F(MacroTableTest, LookupUsesTheLexersIdentifier)
{
    MacroDef *n = pragma_define_macro("10", "N");
    strcpy(token_ident_buf, "N");
    token_ident_hash = name_hash("N");
    EXPECT_EQ(pragma_macro_lookup(), n);
    strcpy(token_ident_buf, "M");
    token_ident_hash = name_hash("M");
    EXPECT_EQ(pragma_macro_lookup(), nullptr);
}

// ---------------------------------------------------------------------------
// Dynamic macros

TEST_F(MacroTableTest, DynamicMacroTexts)
{
    MacroDef *line = pragma_define_protected(nullptr, "__LINE__");
    MacroDef *file = pragma_define_protected(nullptr, "__FILE__");
    MacroDef *func = pragma_define_protected(nullptr, "__FUNC__");

    // No file block: nothing to give.
    EXPECT_EQ(pragma_dynamic_macro_text(line), nullptr);
    EXPECT_EQ(pragma_dynamic_macro_text(file), nullptr);

    char name[] = "dir\\a\"b.h";
    SourceFile sf = {};
    sf.name = name;
    SourceFile *slot = &sf;
    InputBlock fb = {};
    fb.kind = BLK_file;
    fb.pos = {4294967295u, &slot};
    blklst_file_block = &fb;

    char *text = pragma_dynamic_macro_text(line);
    EXPECT_STREQ(text, "4294967295");
    heap_free(text);
    text = pragma_dynamic_macro_text(file);
    EXPECT_STREQ(text, "\"dir\\\\a\\\"b.h\"");
    heap_free(text);
    EXPECT_EQ(pragma_dynamic_macro_text(func), nullptr);   // no function yet

    MacroDef *other = pragma_define_protected(nullptr, "__OTHER__");
    EXPECT_EXIT((stdout_to_stderr(), pragma_dynamic_macro_text(other)),
                ::testing::ExitedWithCode(1), "Internal error: pragma 150\n");
    MacroDef *plain = pragma_define_macro("1", "__FILE2__");
    EXPECT_EXIT((stdout_to_stderr(), pragma_dynamic_macro_text(plain)),
                ::testing::ExitedWithCode(1), "Internal error: pragma 130\n");
    blklst_file_block = nullptr;
}

TEST_F(MacroTableTest, QuoteStringEscapesWhatWouldBreakTheLiteral)
{
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"", "\"\""},
        {"a.h", "\"a.h\""},
        {"c:\\x\\y.h", "\"c:\\\\x\\\\y.h\""},
        {"q\"", "\"q\\\"\""},
        {"l\nr\r", "\"l\\nr\\r\""},
    };
    for (const Case &c : cases) {
        char *q = pragma_quote_string(c.in);
        EXPECT_STREQ(q, c.out);
        heap_free(q);
    }
}

// ---------------------------------------------------------------------------
// Argument collection

TEST_F(MacroTableTest, ObjectLikeMacroTakesNoArguments)
{
    MacroDef *n = pragma_define_macro("1", "N");
    ListCell *args = reinterpret_cast<ListCell *>(1);
    input("(1)");
    EXPECT_EQ(pragma_macro_collect_args(nullptr, &args, n), 1);
    EXPECT_EQ(args, nullptr);
    EXPECT_EQ(rest(), "(1)");
}

// What lies between the name and "(" decides whether a call follows; when
// none does, reading resumes as if nothing had been looked at, except that
// the blank that separated the name is kept.
TEST_F(MacroTableTest, CallNeedsAParenthesisAfterBlanksAndComments)
{
    struct Case {
        const char *text;
        int called;
        const char *rest;   // the current character and what follows
    } cases[] = {
        {"(1)", 1, ")"},
        {"\n(1)", 1, ")"},                  // line ends are blanks
        {" /* c */ (1)", 1, ")"},
        {" // c\n  (1)", 1, ")"},
        {"\xFE\xFD(1)", 1, ")"},            // markers of expansions
        {" + (1)", 0, " + (1)"},
        {"+ (1)", 0, "+ (1)"},
        {"\t\n+", 0, "\n+"},
        {"/2", 0, "/2"},
        {" /2", 0, " /2"},                  // the blank before a lone "/" stays
        {" /**/+", 0, " +"},                // a comment stands for a blank
        {"  ", 0, " "},
        {"", 0, ""},
    };
    for (const Case &c : cases) {
        MacroDef *f = function_macro("f", {"x"});
        ListCell *args = nullptr;
        input(c.text);
        EXPECT_EQ(pragma_macro_collect_args(nullptr, &args, f), c.called) << c.text;
        EXPECT_EQ(take(args), c.called ? std::vector<std::string>{"1"}
                                       : std::vector<std::string>{})
            << c.text;
        EXPECT_EQ(rest(), c.rest) << c.text;
        EXPECT_EQ(blklst_top, nullptr);
    }
}

TEST_F(MacroTableTest, ArgumentTexts)
{
    struct Case {
        const char *text;
        int nparams;
        bool variadic;
        std::vector<std::string> args;
    } cases[] = {
        {"(a , ( b,c ) ,  \"x,)\" )", 3, false, {"a ", " ( b,c ) ", " \"x,)\""}},
        {"(a \t\n b)", 1, false, {"a b"}},
        {"(a/**/b, a /* */ b,a// c\nb)", 3, false, {"a b", " a b", "a b"}},
        {"('\\'', \"a\\\\\", ')')", 3, false, {"'\\''", " \"a\\\\\"", " ')'"}},
        {"(\"a  /* b */\")", 1, false, {"\"a  /* b */\""}},
        {"()", 1, false, {""}},
        {"()", 0, false, {}},                  // no parameters: empty not counted
        {"( )", 0, false, {}},
        {"(,)", 2, false, {"", ""}},
        {"(1)", 2, true, {"1", ""}},           // variadic part not given
        {"(1,2, 3)", 2, true, {"1", "2, 3"}},
        {"()", 1, true, {""}},
        {"(\xFF\xFE" "a)", 1, false, {"\xFF\xFE" "a"}},
    };
    const char *names[] = {"a", "b", "c"};
    for (const Case &c : cases) {
        std::vector<const char *> params(names, names + c.nparams);
        if (c.variadic)
            params.back() = "__VA_ARGS__";
        MacroDef *f = function_macro("f", params, c.variadic);
        ListCell *args = nullptr;
        input(c.text);
        testing::internal::CaptureStdout();
        EXPECT_EQ(pragma_macro_collect_args(nullptr, &args, f), 1) << c.text;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.text;
        EXPECT_EQ(blklst_cur_char, ')') << c.text;
        EXPECT_EQ(take(args), c.args) << c.text;
    }
}

// A double-byte character is copied as a pair: its second byte here is a
// backslash that would otherwise escape the closing quote.
TEST_F(MacroTableTest, DoubleByteCharacterIsCopiedAsAPair)
{
    MacroDef *f = function_macro("f", {"a", "b"});
    token_set_codepage(1);
    ListCell *args = nullptr;
    input("(\"\x81\\\", x)");
    EXPECT_EQ(pragma_macro_collect_args(nullptr, &args, f), 1);
    EXPECT_EQ(take(args), (std::vector<std::string>{"\"\x81\\\"", " x"}));
    token_set_codepage(0);
}

TEST_F(MacroTableTest, WrongArgumentCountWarnsOrIsErrorInStrictMode)
{
    MacroDef *f = function_macro("f", {"a", "b"});
    for (char ansi : {'\0', 'c'}) {
        settings.ansi = ansi;
        err_count = 0;
        ListCell *args = nullptr;
        input("(1)");
        testing::internal::CaptureStdout();
        EXPECT_EQ(pragma_macro_collect_args(nullptr, &args, f), 1);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("2 actual arguments expected for f, had 1"), std::string::npos) << out;
        EXPECT_NE(out.find(ansi ? "rror" : "arning"), std::string::npos) << out;
        EXPECT_EQ(err_count, ansi ? 1 : 0);
        EXPECT_EQ(take(args), std::vector<std::string>{"1"});
    }
    settings.ansi = 0;
    MacroDef *g = function_macro("g", {});
    ListCell *args = nullptr;
    input("(x, y)");
    testing::internal::CaptureStdout();
    EXPECT_EQ(pragma_macro_collect_args(nullptr, &args, g), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("0 actual arguments expected for g, had 2"),
              std::string::npos);
    EXPECT_EQ(take(args), (std::vector<std::string>{"x", " y"}));
}

TEST_F(MacroTableTest, EndOfInputInsideArgumentsIsUnterminated)
{
    for (const char *text : {"(1, (2)", "(\"1)", "(1 /* )"}) {
        MacroDef *f = function_macro("f", {"a", "b"});
        ListCell *args = reinterpret_cast<ListCell *>(1);
        err_count = 0;
        input(text);
        testing::internal::CaptureStdout();
        EXPECT_EQ(pragma_macro_collect_args(nullptr, &args, f), 0) << text;
        EXPECT_NE(testing::internal::GetCapturedStdout().find("unterminated macro argument"),
                  std::string::npos)
            << text;
        EXPECT_EQ(err_count, 1);
        EXPECT_EQ(args, nullptr);
        EXPECT_EQ(blklst_getc(), 0);
    }
}

TEST_F(MacroTableTest, ArgumentOf16000BytesEndsTheRun)
{
    MacroDef *f = function_macro("f", {"a"});
    std::string text = "(" + std::string(15998, 'x') + ")";
    ListCell *args = nullptr;
    input(text.c_str());
    EXPECT_EQ(pragma_macro_collect_args(nullptr, &args, f), 1);
    EXPECT_EQ(take(args)[0].size(), 15998u);

    text = "(" + std::string(15999, 'x') + ")";
    input(text.c_str());
    EXPECT_EXIT((stdout_to_stderr(), pragma_macro_collect_args(nullptr, &args, f)),
                ::testing::ExitedWithCode(1), "unterminated macro argument(.|\n)*out of memory");
}

// A call met while a text is rescanned may take its arguments from the
// input outside that text; the outer state comes back past the ")".
TEST_F(MacroTableTest, ArgumentsRunPastARescannedTextIntoTheOuterInput)
{
    MacroDef *f = function_macro("f", {"a", "b"});
    blklst_push_text(BLK_static, "2) rest");
    RescanState outer = {blklst_top, blklst_read_ptr, 'q'};
    InputBlock *outer_top = blklst_top;

    // The private stack holds only the rescanned text.
    blklst_top = nullptr;
    blklst_read_ptr = no_text;
    input("(1, ");
    ListCell *args = nullptr;
    EXPECT_EQ(pragma_macro_collect_args(&outer, &args, f), 1);
    EXPECT_EQ(take(args), (std::vector<std::string>{"1", " 2"}));
    EXPECT_EQ(blklst_top, nullptr);          // the private stack stays empty
    EXPECT_EQ(blklst_getc(), 0);
    EXPECT_EQ(outer.top, outer_top);
    EXPECT_EQ(outer.cur_char, ')');

    // The outer input resumes after the ")".
    blklst_top = outer.top;
    blklst_read_ptr = outer.read_ptr;
    EXPECT_EQ(rest(), " rest");

    // A second end inside the list is unterminated.
    blklst_push_text(BLK_static, "2");
    outer = {blklst_top, blklst_read_ptr, 'q'};
    blklst_top = nullptr;
    blklst_read_ptr = no_text;
    input("(1, ");
    err_count = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(pragma_macro_collect_args(&outer, &args, f), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("unterminated macro argument"),
              std::string::npos);
    EXPECT_EQ(outer.top, nullptr);
    EXPECT_EQ(blklst_top, nullptr);
}

// ---------------------------------------------------------------------------
// `defined` and the expanded-line buffer

// The operator reads its operand from the input that follows "defined" and
// leaves the token after it current.
TEST_F(MacroTableTest, DefinedOperator)
{
    pragma_define_macro("1", "X");
    pragma_define_keyword(tok_int, "int");
    pragma_define_keyword(tok_long, "long");
    pragma_define_macro("", "long");
    struct Case {
        const char *text;
        int value;
        int next;             // the current token afterwards
        const char *message;  // a diagnostic, or null
    } cases[] = {
        {" X + 1", 1, tok_plus, nullptr},
        {"(X) + 1", 1, tok_plus, nullptr},
        {"( Y )", 0, tok_eof, nullptr},
        {"Y", 0, tok_eof, nullptr},
        {"int", 0, tok_eof, nullptr},        // a keyword is not a macro
        {"(long)", 1, tok_eof, nullptr},     // unless defined as one
        {"(X + 1", 1, tok_plus, "')' expected"},
        {"+ X", 0, tok_plus, "identifier expected"},
        {"(1)", 0, tok_int_const, "identifier expected"},
    };
    for (const Case &c : cases) {
        err_count = 0;
        err_last_line = -1;
        input(c.text);
        testing::internal::CaptureStdout();
        EXPECT_EQ(pragma_defined_operator(), c.value) << c.text;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(token_cur.code, c.next) << c.text;
        if (c.message)
            EXPECT_NE(out.find(c.message), std::string::npos) << c.text << out;
        else
            EXPECT_EQ(out, "") << c.text;
        while (blklst_top)
            blklst_pop(blklst_top);
        blklst_read_ptr = no_text;
    }
}

TEST_F(MacroTableTest, ListingIdentEndsTheSuspensionAndWritesTheName)
{
    token_cur.code = tok_ident;
    strcpy(token_ident_buf, "abc");
    blklst_cur_char = '+';
    pragma_listing_ident();   // without "-e" nothing happens
    EXPECT_EQ(blklst_listing_len, 0u);

    settings.flags2 = CFG2_expand;
    settings.expand_listing = 1;
    blklst_listing_suspend = 1;
    pragma_listing_ident();
    EXPECT_EQ(blklst_listing_suspend, 0);
    ASSERT_NE(blklst_listing_buf, nullptr);
    EXPECT_STREQ(blklst_listing_buf, "abc+");

    EXPECT_EXIT((stdout_to_stderr(), pragma_listing_ident()),   // not suspended
                ::testing::ExitedWithCode(1), "Internal error: pragma 438\n");
    blklst_listing_suspend = 1;
    token_cur.code = tok_plus;
    EXPECT_EXIT((stdout_to_stderr(), pragma_listing_ident()),
                ::testing::ExitedWithCode(1), "Internal error: pragma 436\n");
    blklst_listing_suspend = 0;
    token_cur.code = tok_ident;

    // The operand of `defined` is read without expansion, and the operator
    // writes it to the line as the lexer would.
    blklst_listing_len = 0;
    pragma_define_macro("1", "X");
    input(" X + 1");
    EXPECT_EQ(pragma_defined_operator(), 1);
    while (blklst_getc())
        ;
    EXPECT_STREQ(blklst_listing_buf, " X + 1");
    EXPECT_EQ(blklst_listing_suspend, 0);

    heap_free(blklst_listing_buf);
    blklst_listing_buf = nullptr;
    blklst_listing_len = blklst_listing_cap = 0;
    settings.flags2 = 0;
    settings.expand_listing = 0;
}

} // namespace
