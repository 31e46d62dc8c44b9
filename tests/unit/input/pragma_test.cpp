// The #pragma directive: the table of names with its namespace words, the
// diagnostics of bad operands, packing and code-page stacks, locales, the
// pragmas that reach the include machinery, the symbol pragmas; the
// register pseudo-variables; and the macro table's image routines.
#include "tests/unit/support/input.h"

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <string>
#include <vector>

#include "input/token.h"
#include "parser/nwc.h"
#include "repr/scope.h"
#include "repr/symbol.h"

namespace {

class PragmaTest : public testsupport::PreprocessorTest {
protected:
    void SetUp() override
    {
        PreprocessorTest::SetUp();
        settings.struct_align = 7;
        settings.pack = 7;
    }

    // Runs `text` in the current mode; returns what was printed.
    std::string printed_by(const std::string &text, std::string *tokens = nullptr)
    {
        std::string out;
        std::string t = run(text, &out);
        if (tokens)
            *tokens = t;
        return out;
    }

    // Pops the packing stack until it reports that it is empty.
    void drain_pack_stack()
    {
        for (int i = 0; i < 100; i++)
            if (printed_by("#pragma pack(pop)\n") != "")
                return;
    }

    static bool lead(int c) { return (token_class(c) & CC_lead) != 0; }
};

const std::string w17 = "Warning 17: unrecognized pragma\n";
const std::string e15 = "Error: unrecognized pragma\n";
const std::string p15 = "Preprocessor error: unrecognized pragma\n";

// ---------------------------------------------------------------------------
// The table and the handler

TEST_F(PragmaTest, NamesOperandsAndTheirDiagnostics)
{
    struct Case {
        const char *text;
        char ansi;
        std::string printed;
    } cases[] = {
        // Unknown names: a warning, an error behind a namespace word,
        // nothing in strict mode.
        {"#pragma foo bar", 0, w17},
        {"#pragma QRX foo", 0, e15},
        {"#pragma JVX once_more", 0, e15},
        {"#pragma VQ", 0, e15},
        {"#pragma VQ 3", 0, e15},
        {"#pragma foo", 'c', ""},
        {"#pragma QRX foo", 'c', e15},
        // No name at all: passed over silently.
        {"#pragma", 0, ""},
        {"#pragma 5 6", 0, ""},
        // Names behind a namespace word are found in the same table.
        {"#pragma QRX pack(2)", 0, ""},
        // The ignored pragmas take any operands.
        {"#pragma warning(disable: 4)", 0, ""},
        {"#pragma optimize(\"\", off)", 0, ""},
        {"#pragma auto_inline off", 0, ""},
        {"#pragma function(memset)", 0, ""},
        {"#pragma inline_depth(8)", 0, ""},
        {"#pragma inline_recursion(on)", 0, ""},
        {"#pragma intrinsic(a, b)", 0, ""},
        {"#pragma STDC FP_CONTRACT ON", 0, ""},
        {"#pragma hdrstop \"x.sym\"", 0, ""},
        // Pragmas this tool does not recognize.
        {"#pragma segment a", 0, w17},
        {"#pragma pascal_object", 0, w17},
        {"#pragma template x<int>", 0, w17},
        {"#pragma options align", 0, w17},
        {"#pragma trace on", 0, w17},
        {"#pragma cfm_export 3", 0, "Preprocessor error: identifier expected\n" + w17},
        // "(" and ")" of the parenthesised ones.
        {"#pragma pack 4", 0, "Preprocessor error: '(' expected\n" + w17},
        {"#pragma QRX pack 4", 0, "Preprocessor error: '(' expected\n" + e15},
        {"#pragma pack(4", 0, "Preprocessor error: ')' expected\n"},
        {"#pragma pack(4) x", 0, w17},
        {"#pragma once x", 0, w17},
        {"#pragma dosseg", 0, ""},
        {"#pragma noreturn(3)", 0, "Preprocessor error: identifier expected\n" + w17},
        // Packing values.
        {"#pragma pack(3)", 0, "Preprocessor error: alignment must be a power of 2\n"},
        {"#pragma pack(0 - 4)", 0, "Preprocessor error: alignment must be a power of 2\n"},
        {"#pragma pack(-4)", 0, "Preprocessor error: ')' expected\n"},   // not a constant: resets
        {"#pragma align(", 0, w17},
        // Code pages and locales.
        {"#pragma dbcs(4)", 0, e15},
        {"#pragma setlocale(\"klingon\")", 0,
         "Error: locale \"klingon\" not supported by operating system\n"},
        {"#pragma setlocale(3)", 0, "Preprocessor error: string expected\n"},
        // Message.
        {"#pragma message(\"hi\")", 0, "hi\n"},
        {"#pragma message \"a\" \"b\"", 0, "ab\n"},
        {"#pragma message(\"hi\" x", 0, "hi\nError: ')' expected\n"},
        {"#pragma message(hi)", 0, "Preprocessor error: string expected\n"},
        {"#pragma message(\"hi\") x", 0, "hi\n" + w17},
        // Comment.
        {"#pragma comment(compiler)", 0, ""},
        {"#pragma comment(exestr, \"v1\")", 0, ""},
        {"#pragma comment(lib, \"k.lib\" \"x\")", 0, ""},
        {"#pragma comment(linker, \"/x\") anything", 0, ""},
        {"#pragma comment(user, \"me\")", 0, p15},
        {"#pragma comment(other)", 0, p15},
        {"#pragma comment(lib, 5)", 0, "Error: string expected\n"},
        {"#pragma comment(\"x\")", 0, "Preprocessor error: identifier expected\n" + w17},
        // File names.
        {"#pragma includelib <k.lib>", 0, ""},
        {"#pragma includelib \"k.lib\"", 0, ""},
        {"#pragma includelib k", 0, "Preprocessor error: filespec string expected\n"},
        {"#pragma include_alias(\"a.h\", <b.h>)", 0, "Error: filespec string expected\n"},
        {"#pragma include_alias(a.h, \"b.h\")", 0, "Error: filespec string expected\n"},
        {"#pragma include_alias(\"a.h\" \"b.h\")", 0, "Error: '=', ';' or ',' expected\n"},
        // Symbols.
        {"#pragma noreturn(nosuch)", 0, "Error: undefined identifier 'nosuch'\n"},
        {"#pragma startaddress(nosuch)", 0, "Error: undefined identifier 'nosuch'\n"},
        {"#pragma alias(nosuch, \"b\")", 0, "Error: undefined identifier 'nosuch'\n"},
        {"#pragma alias(\"a\" \"b\")", 0, "Error: '=', ';' or ',' expected\n"},
        {"#pragma alias(\"a\", b)", 0, "Error: string expected\n"},
        {"#pragma alias(\"a\", \"b\")", 0, ""},
        {"#pragma alias(3, \"b\")", 0, w17},
        {"#pragma init_seg(other)", 0, w17},
        // Linkage: the operand errors.
        {"#pragma linkage(f cdecl)", 0, "Error: '=', ';' or ',' expected\n"},
        {"#pragma linkage(f, 3)", 0, "Preprocessor error: identifier expected\n"},
        {"#pragma linkage(f, cdecl)", 0, w17},
        {"#pragma linkage(f, system, far16)", 0, w17},
        {"#pragma linkage(f, system, other)", 0, w17},
    };
    for (const Case &c : cases) {
        mode(0, c.ansi);
        settings.struct_align = settings.pack = 7;
        std::string tokens;
        EXPECT_EQ(printed_by(std::string(c.text) + "\nz", &tokens), c.printed) << c.text;
        EXPECT_EQ(tokens, "z") << c.text;   // the line ends the pragma in every case
    }
}

// The linkage pragma hands the name, the linkage kind and the type bits on;
// a name not declared yet gets a record of them.
TEST_F(PragmaTest, LinkageKindsAndBitsByTarget)
{
    const struct {
        const char *text;
        bool bits16;            // a 16-bit target
        uint32_t target_env;
        uint32_t bits;
        int kind;
        std::string printed;    // when nothing is recorded
    } cases[] = {
        {"lk1, far16", false, 0x100, 0x10000000, 5, ""},
        {"lk2, system", false, 0x100, 0x1000008, 1, ""},
        {"lk3, system, cdecl", false, 0x40, 0x11000008, 1, ""},
        {"lk4, system, _pascal", false, 0x1, 0x21000008, 3, ""},
        {"lk5, system, pascal", false, 0x8, 0x21000008, 3, ""},
        {"lk6, far16", true, 0x200, 0x20001000, 3, ""},
        {"lk7, system, _cdecl", true, 0x200, 0x10001000, 1, ""},
        {"lk8, system", false, 0x200, 0, 0,
         "Preprocessor error: '_far16' is only valid in -mf memory model\n"},
    };
    int8_t int_size = ty_size_table[ty_int];
    for (const auto &c : cases) {
        ty_size_table[ty_int] = c.bits16 ? 2 : int_size;
        settings.target_env = c.target_env;
        std::string line = std::string("#pragma linkage(") + c.text + ")\n";
        EXPECT_EQ(printed_by(line), c.printed) << c.text;
        std::string name(c.text, 3);
        Symbol *p = sym_tree_find(name.c_str(), nwc_linkage_pragmas);
        if (!c.printed.empty()) {
            EXPECT_EQ(p, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(p, nullptr) << c.text;
        EXPECT_EQ(p->sclass, sc_linkage);
        EXPECT_EQ(p->offset, c.bits) << c.text;
        EXPECT_EQ(p->location, c.kind) << c.text;
    }
    ty_size_table[ty_int] = int_size;
}

// A code segment is selected only outside declarations.
TEST_F(PragmaTest, CodeSegmentInsideADeclaration)
{
    EXPECT_EQ(printed_by("#pragma cseg text\n#pragma code_seg(\"t\")\n#pragma code_seg()\nz"), "");
    int saved = nwc_level;
    nwc_level = 2;
    EXPECT_EQ(printed_by("#pragma cseg text\nz"), "Preprocessor error: pragma cseg must be at global scope\n");
    EXPECT_EQ(printed_by("#pragma code_seg(\"t\")\nz"),
              "Preprocessor error: pragma cseg must be at global scope\n");
    nwc_level = saved;
}

// ---------------------------------------------------------------------------
// Packing

TEST_F(PragmaTest, PackingAndItsStack)
{
    drain_pack_stack();
    struct Step {
        const char *line;
        int32_t pack;           // in force afterwards (alignment minus one)
        std::string printed;
    } steps[] = {
        {"#pragma pack(2)", 1, ""},
        {"#pragma pack(push, 4)", 3, ""},
        {"#pragma pack(push)", 3, ""},
        {"#pragma pack(1 + 1)", 1, ""},
        {"#pragma pack(pop)", 3, ""},
        {"#pragma pack(pop, anything here)", 1, ""},
        {"#pragma pack(pop)", 1, "Preprocessor error: #pragma pack(pop) does not have corresponding push\n"},
        {"#pragma align 16", 15, ""},
        {"#pragma pack()", 7, ""},
        {"#pragma pack(16)", 15, ""},
        {"#pragma align", 7, ""},
        // The value is stored although it is no power of 2.
        {"#pragma pack(6)", 5, "Preprocessor error: alignment must be a power of 2\n"},
        // Nothing may leave an alignment of 0 or less in force.
        {"#pragma pack(0)", 7, ""},
        {"#pragma pack(4)", 3, ""},
        {"#pragma pack(0 - 8)", 7, "Preprocessor error: alignment must be a power of 2\n"},
        {"#pragma pack(4)", 3, ""},
        {"#pragma pack(0x100000000)", 7, ""},
        {"#pragma pack(4)", 3, ""},
        {"#pragma pack(push x 2)", 1, "Error: '=', ';' or ',' expected\n"},
        {"#pragma pack(pop)", 3, ""},
        {"#pragma pack(push, 0)", 7, ""},
        {"#pragma pack(1)", 0, ""},
        {"#pragma pack(pop)", 3, ""},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(printed_by(std::string(s.line) + "\n"), s.printed) << s.line;
        EXPECT_EQ(settings.pack, s.pack) << s.line;
    }
    drain_pack_stack();
}

// ---------------------------------------------------------------------------
// Code pages and locales

TEST_F(PragmaTest, CodePagesSetTheLeadBytes)
{
    settings.dbcs = 0;
    EXPECT_EQ(printed_by("#pragma dbcs(1)\n"), "");
    EXPECT_TRUE(lead(0x81));
    EXPECT_TRUE(lead(0xFC));
    EXPECT_FALSE(lead(0xA0));
    EXPECT_EQ(printed_by("#pragma dbcs(push, 2)\n"), "");
    EXPECT_TRUE(lead(0xA0));
    EXPECT_EQ(printed_by("#pragma dbcs(9)\n"), e15);   // not used: 2 stays
    EXPECT_TRUE(lead(0xA0));
    EXPECT_EQ(printed_by("#pragma dbcs(pop)\n"), "");
    EXPECT_FALSE(lead(0xA0));
    EXPECT_TRUE(lead(0x81));
    EXPECT_EQ(printed_by("#pragma dbcs(pop)\n"),
              "Preprocessor error: #pragma pack(pop) does not have corresponding push\n");
    // Anything else returns to the command line's code page.
    EXPECT_EQ(printed_by("#pragma dbcs()\n"), "");
    EXPECT_FALSE(lead(0x81));
    settings.dbcs = 3;
    EXPECT_EQ(printed_by("#pragma dbcs()\n"), "");
    EXPECT_TRUE(lead(0xFE));
    settings.dbcs = 0;
    EXPECT_EQ(printed_by("#pragma dbcs(0)\n"), "");
    EXPECT_FALSE(lead(0xFE));
}

// Locales are known by name only; the host's locale never changes.
TEST_F(PragmaTest, LocalesAddTheirLeadBytes)
{
    std::string host = setlocale(LC_ALL, nullptr);
    struct Case {
        const char *name;
        bool known;
        int lead_byte;      // a lead byte of the locale, or 0
        int not_lead;       // a byte that is none, or 0
    } cases[] = {
        {"C", true, 0, 0x81},
        {"Japanese", true, 0x81, 0xA0},
        {"jpn", true, 0xE0, 0xFD},
        {"japanese_Japan.932", true, 0x9F, 0xA0},
        {".936", true, 0xA0, 0},
        {"chs", true, 0xFE, 0},
        {"Korean_Korea", true, 0xC0, 0},
        {"english", true, 0, 0x81},
        {"German_Germany.1252", true, 0, 0xA0},
        {".437", true, 0, 0x90},
        {"", false, 0, 0},
        {"en_US.UTF-8", false, 0, 0},
        {"japanese.1234", false, 0, 0},
        {"japanese_", false, 0, 0},
        {"japanese_J4pan", false, 0, 0},
        {".", false, 0, 0},
        {"_Japan.932", false, 0, 0},
        {"../../etc", false, 0, 0},
    };
    for (const Case &c : cases) {
        // Lead bits are only ever added: start from none.
        settings.dbcs = 0;
        printed_by("#pragma dbcs(0)\n");
        std::string line = std::string("#pragma setlocale(\"") + c.name + "\")\n";
        std::string want = c.known ? "" : std::string("Error: locale \"") + c.name +
                                              "\" not supported by operating system\n";
        EXPECT_EQ(printed_by(line), want) << c.name;
        if (c.lead_byte) {
            EXPECT_TRUE(lead(c.lead_byte)) << c.name;
        }
        if (c.not_lead) {
            EXPECT_FALSE(lead(c.not_lead)) << c.name;
        }
        EXPECT_EQ(setlocale(LC_ALL, nullptr), host) << c.name;
    }
    printed_by("#pragma setlocale \"C\"\n#pragma dbcs(0)\n");
}

// Only "message" (1) and "setlocale" (2) share the body.
TEST_F(PragmaTest, MessageOrLocaleWithAnotherSelector)
{
    push("\"x\"\n");
    EXPECT_EXIT(
        {
            testsupport::stdout_to_stderr();
            pragma_message_or_locale(3);
        },
        testing::ExitedWithCode(1), "Internal error: pragma 201\n");
}

// ---------------------------------------------------------------------------
// Pragmas that reach the include machinery

TEST_F(PragmaTest, OnceMakesALaterIncludeANoOp)
{
    write("pmain.h", "#include \"ponce.h\"\n#include \"ponce.h\"\nend\n");
    write("ponce.h", "#pragma once\nin_once\n");
    push_main("pmain.h");
    EXPECT_EQ(run(""), "in_once end");
    EXPECT_TRUE(filetab_find("ponce.h")->fflags & SF_once);
}

TEST_F(PragmaTest, IncludeAliasesOpenTheOtherFile)
{
    ListCell *saved[2] = {pragma_include_aliases[0], pragma_include_aliases[1]};
    pragma_include_aliases[0] = pragma_include_aliases[1] = nullptr;
    write("areal.h", "real\n");
    write("aother.h", "other\n");
    write("amain.h",
          "#pragma include_alias(\"afake.h\", \"aother.h\")\n"
          "#pragma include_alias(\"afake.h\", \"areal.h\")\n"
          "#pragma include_alias(<afake.h>, <aother.h>)\n"
          "#include \"afake.h\"\n");
    push_main("amain.h");
    EXPECT_EQ(run(""), "real");   // the newest pair comes first
    ASSERT_EQ(list_length(pragma_include_aliases[1]), 2);
    EXPECT_STREQ((const char *)pragma_include_aliases[1]->data, "afake.h");
    EXPECT_STREQ((const char *)pragma_include_aliases[1]->next->data, "aother.h");
    EXPECT_EQ(list_length(pragma_include_aliases[0]), 4);
    for (ListCell *&list : pragma_include_aliases)
        list_release(&list);   // the names are the pool's
    pragma_include_aliases[0] = saved[0];
    pragma_include_aliases[1] = saved[1];
}

// ---------------------------------------------------------------------------
// Settings and symbols

TEST_F(PragmaTest, InitSegmentPriorities)
{
    const struct {
        const char *name;
        int level;
    } cases[] = {{"compiler", 3}, {"lib", 2}, {"user", 1}};
    for (const auto &c : cases) {
        pragma_init_seg_level = 0;
        EXPECT_EQ(printed_by(std::string("#pragma init_seg(") + c.name + ")\n"), "");
        EXPECT_EQ(pragma_init_seg_level, c.level) << c.name;
    }
    pragma_init_seg_level = 1;
}

TEST_F(PragmaTest, MfcMustComeBeforeDecoratedNames)
{
    settings.flags4 = 0;
    EXPECT_EQ(printed_by("#pragma QRX mfc\n"), "");
    EXPECT_TRUE(settings.flags4 & CFG4_opt_pragma);
    lexer_mode |= LEX_mfc_decorated;
    EXPECT_EQ(printed_by("#pragma mfc\n"), "Error: #pragma QRX mfc must be before symbols\n");
}

TEST_F(PragmaTest, NoreturnMarksTheDeclaredSymbol)
{
    testsupport::OwnedSymbols symbols;
    Symbol *f = symbols.make("f", sc_extern);
    Symbol *root = nullptr;
    sym_tree_insert(&root, f);
    scopestack_push(root, sym_tree_find, SCOPE_global);
    EXPECT_EQ(printed_by("#pragma noreturn(f)\n"), "");
    EXPECT_TRUE(f->flags & SFL_noreturn);
    scopestack_pop();
}

// The start address and an alias name a function that must be output.
TEST_F(PragmaTest, StartAddressAndAliasMarkTheFunctionNeeded)
{
    TypeNode *func_type = typenode_new_with_next(ty_cfunc, typenode_basic(ty_int));
    Symbol *root = nullptr;
    Symbol *f = sym_create("entry", sc_extern, func_type);
    Symbol *g = sym_create("other", sc_extern, func_type);
    Symbol *v = sym_create("var", sc_extern, typenode_basic(ty_int));
    for (Symbol *s : {f, g, v})
        sym_tree_insert(&root, s);
    scopestack_push(root, sym_tree_find, SCOPE_global);
    ASSERT_NE(f->finfo, nullptr);
    EXPECT_EQ(printed_by("#pragma startaddress(entry)\n#pragma alias(other, \"_o\")\n"
                         "#pragma alias(var, \"_v\")\n"),
              "");
    EXPECT_TRUE(f->finfo->fflags & FF_referenced);
    EXPECT_TRUE(g->finfo->fflags & FF_referenced);
    scopestack_pop();
}

// ---------------------------------------------------------------------------
// Register pseudo-variables

TEST_F(PragmaTest, PseudoRegistersInsideAFunction)
{
    scopestack_push(nullptr, sym_tree_find, SCOPE_global);
    scopestack_push(nullptr, sym_tree_find, SCOPE_function);
    uint32_t table_count = sym_cur_table->count;
    const struct {
        const char *name;
        int reg;
        uint32_t ty;
    } cases[] = {
        {"_AH", 0, ty_uchar}, {"_AX", 2, ty_ushort}, {"_DL", 12, ty_uchar},
        {"_EAX", 14, ty_ulong}, {"_ESP", 21, ty_ulong}, {"_SP", 23, ty_ushort},
    };
    for (const auto &c : cases) {
        Symbol *s = pragma_pseudo_register(c.name);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->sclass, sc_pseudo);
        EXPECT_EQ(s->pseudo_reg, (uint32_t)c.reg) << c.name;
        EXPECT_EQ(s->type->ty, c.ty) << c.name;
        EXPECT_EQ(s->type->refcount, 1u);
        EXPECT_EQ(scopestack_lookup(c.name, SCOPE_function), s);
    }
    EXPECT_EQ(sym_cur_table->count, table_count + 6);
    for (const char *name : {"_FOO", "AX", "_ax", "_", "", "_EAXX"})
        EXPECT_EQ(pragma_pseudo_register(name), nullptr) << name;

    // A 16-bit target has no 32-bit registers.
    int8_t int_size = ty_size_table[ty_int];
    ty_size_table[ty_int] = 2;
    EXPECT_EQ(pragma_pseudo_register("_EBX"), nullptr);
    EXPECT_NE(pragma_pseudo_register("_BX"), nullptr);
    ty_size_table[ty_int] = int_size;

    sym_cur_table->count = table_count;
    scopestack_pop();
    scopestack_pop();
    // Outside a function body no register is declared.
    scopestack_push(nullptr, sym_tree_find, SCOPE_global);
    EXPECT_EQ(pragma_pseudo_register("_AX"), nullptr);
    scopestack_pop();
}

// ---------------------------------------------------------------------------
// The macro table's image routines

// Depth of a bucket tree, and its names in tree order.
int depth(const MacroDef *m)
{
    return m ? 1 + std::max(depth(m->left), depth(m->right)) : 0;
}

void in_order(const MacroDef *m, std::string *s)
{
    if (!m)
        return;
    in_order(m->left, s);
    *s += m->name;
    *s += ' ';
    in_order(m->right, s);
}

TEST_F(PragmaTest, BalancingRebuildsBucketsOfThreeOrMore)
{
    // Names of equal first and last character and length share a bucket.
    const char *seven[] = {"Aa1Z", "Aa2Z", "Aa3Z", "Aa4Z", "Aa5Z", "Aa6Z", "Aa7Z"};
    for (const char *n : seven)
        pragma_define_macro("1", n);   // a degenerate chain to the right
    pragma_define_macro("1", "Bb1Y");
    pragma_define_macro("1", "Bb2Y");
    MacroDef **table = pragma_macro_table_balance();
    ASSERT_NE(table, nullptr);
    MacroDef *root7 = table[name_hash("Aa1Z") % 2003];
    MacroDef *root2 = table[name_hash("Bb1Y") % 2003];
    EXPECT_EQ(depth(root7), 3);
    EXPECT_STREQ(root7->name, "Aa4Z");
    std::string names;
    in_order(root7, &names);
    EXPECT_EQ(names, "Aa1Z Aa2Z Aa3Z Aa4Z Aa5Z Aa6Z Aa7Z ");
    EXPECT_STREQ(root2->name, "Bb1Y");   // two entries stay as they are
    EXPECT_EQ(depth(root2), 2);
    for (const char *n : seven)
        EXPECT_NE(find(n), nullptr) << n;
}

// A long chain in one bucket is walked without deep recursion.
TEST_F(PragmaTest, BalancingALongChain)
{
    std::vector<std::string> names;
    for (int i = 0; i < 5000; i++) {
        char buf[16];
        snprintf(buf, sizeof buf, "Q%06dQ", i);
        names.push_back(buf);
        pragma_define_macro("", buf);
    }
    MacroDef **table = pragma_macro_table_balance();
    EXPECT_LE(depth(table[name_hash("Q000000Q") % 2003]), 13);
    for (const std::string &n : {names.front(), names[777], names.back()})
        EXPECT_NE(find(n.c_str()), nullptr) << n;
}

// An image's entries as if written at another address: pointers inside the
// recorded range move by the offset, others stay.
TEST_F(PragmaTest, RelocationMovesOnlyPointersInsideTheImage)
{
    struct Image {
        Token tokens[3];
        char text[8];
    };
    static Image image;
    static Image recorded;   // where the pointers of `image` point
    memset(&image, 0, sizeof image);
    Token *outside = (Token *)pool_calloc(sizeof(Token));
    intptr_t offset = (intptr_t)((uintptr_t)&recorded - (uintptr_t)&image);
    auto at_recorded = [&](void *p) {
        return (void *)((uintptr_t)p + (uintptr_t)offset);
    };
    image.tokens[0].code = tok_string;
    image.tokens[0].string = (char *)at_recorded(image.text);
    image.tokens[0].next = (Token *)at_recorded(&image.tokens[1]);
    image.tokens[1].code = tok_ident;
    image.tokens[1].ident = (char *)at_recorded(image.tokens[1].inline_ident);
    image.tokens[1].next = outside;   // the list goes on in the current heap
    outside->code = tok_ident;
    outside->ident = (char *)at_recorded(image.text);   // not the image's: stays
    Token *head = (Token *)at_recorded(&image.tokens[0]);

    PragmaImageRange saved = pragma_ph_range;
    pragma_ph_range = {(uintptr_t)&recorded, sizeof recorded, offset};
    token_list_relocate(&head);
    pragma_ph_range = saved;

    EXPECT_EQ(head, &image.tokens[0]);
    EXPECT_EQ(image.tokens[0].string, image.text);
    EXPECT_EQ(image.tokens[0].next, &image.tokens[1]);
    EXPECT_EQ(image.tokens[1].ident, image.tokens[1].inline_ident);
    EXPECT_EQ(image.tokens[1].next, outside);
    EXPECT_EQ(outside->ident, at_recorded(image.text));
}

// Entries of an image's macro list are relocated and, when asked, entered
// in place of the current entries of the same names.
TEST_F(PragmaTest, ImageMacrosAreRelocatedAndEntered)
{
    mode(0, 'c');   // strict: a different text or a protected entry is reported
    MacroDef *cur = pragma_define_macro("1", "IMGA");
    MacroDef *prot = pragma_define_protected("2", "IMGP");
    // Three entries with their names, as the pool lays them out.
    enum { ENTRY = (sizeof(MacroDef) + 8 + 15) / 16 * 16 };
    alignas(16) static unsigned char image_bytes[3 * ENTRY];
    alignas(16) static unsigned char recorded[3 * ENTRY];   // where the image was written
    static char texts[3][4] = {"10", "20", "30"};
    memset(image_bytes, 0, sizeof image_bytes);
    auto entry = [&](int i) { return (MacroDef *)(image_bytes + i * ENTRY); };
    const char *names[] = {"IMGA", "IMGB", "IMGP"};
    intptr_t offset = (intptr_t)((uintptr_t)recorded - (uintptr_t)image_bytes);
    for (int i = 0; i < 3; i++) {
        MacroDef *m = entry(i);
        memcpy((char *)m + offsetof(MacroDef, name), names[i], 5);
        m->mflags = MAC_defined | MAC_object_like;
        m->text = (unsigned char *)texts[i];   // outside the image: stays
        if (i < 2)
            m->file_next = (MacroDef *)((uintptr_t)entry(i + 1) + offset);
    }
    PragmaImageRange saved = pragma_ph_range;
    pragma_ph_range = {(uintptr_t)recorded, sizeof recorded, offset};
    MacroDef *head = (MacroDef *)((uintptr_t)entry(0) + offset);
    std::string out = testsupport::output_of([&] { pragma_ph_relocate_macros(true, head); });
    pragma_ph_range = saved;

    EXPECT_EQ(entry(0)->file_next, entry(1));
    EXPECT_EQ(entry(1)->file_next, entry(2));
    EXPECT_EQ(entry(0)->text, (unsigned char *)texts[0]);
    EXPECT_EQ(find("IMGA"), entry(0));
    EXPECT_EQ(find("IMGB"), entry(1));
    EXPECT_EQ(find("IMGP"), prot);   // protected: kept
    EXPECT_NE(find("IMGA"), cur);
    EXPECT_EQ(out, "Preprocessor error: 'IMGA' is already defined\n"
                   "Preprocessor error: 'IMGP' is already defined\n");
}

// Swapping in a mapped table keeps the plain macros of the table it
// replaces.
TEST_F(PragmaTest, SwappedTableTakesThePlainMacros)
{
    pragma_define_macro("5", "SWAPPLAIN");
    pragma_define_protected("6", "SWAPPROT");
    MacroDef **mapped = (MacroDef **)mem_alloc_zeroed(2003 * sizeof(MacroDef *));
    MacroDef *own = (MacroDef *)pool_calloc(sizeof(MacroDef) + 8);
    strcpy(own->name, "SWAPOWN");
    own->mflags = MAC_defined | MAC_object_like;
    own->text = (unsigned char *)pool_strdup("7");
    mapped[name_hash("SWAPOWN") % 2003] = own;
    pragma_ph_swap_macro_table(mapped);
    ASSERT_NE(find("SWAPPLAIN"), nullptr);
    EXPECT_STREQ((const char *)find("SWAPPLAIN")->text, "5");
    EXPECT_EQ(find("SWAPPROT"), nullptr);
    EXPECT_EQ(find("SWAPOWN"), own);
}

}  // namespace
