// Enum specifiers read from text: enumerator values and types, the choice
// of the underlying type in C++, tag symbols and their flags, fixed base
// types, and the diagnostics.
#include <string>
#include <vector>

#include "include/symbol.h"
#include "parser/enum.h"
#include "parser/nwc.h"
#include "parser/struct.h"
#include "repr/evalu8.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::FileLevelsTest;

// Fixture that reads enum specifiers from text and then inspects what they left behind. lang() has
// to come first, because it sets up the scope levels and the mode that parse() and the lookup
// helpers work under. parse() replaces `printed` on each call, so a test checks the messages of
// one text before it reads the next.
class EnumTest : public FileLevelsTest {
protected:

    // One language mode with the standard file-scope levels.
    void lang(bool cpp, char ansi = 0)
    {
        // Tests that reuse a tag or enumerator name call this again in between; without it the
        // second list would meet the first and be reported as a redefinition.
        file_levels(cpp, ansi);
    }

    // Reads every enum specifier of `text` (each followed by ";"), keeps what
    // the diagnostics printed, and returns the type of the last one.
    TypeNode *parse(const std::string &text)
    {
        push(text);
        TypeNode *last = nullptr;
        // The first token is read inside the capture too, so that a message printed while reading
        // it also lands in `printed`.
        printed = testsupport::output_of([&] {
            token_next();
            while (token_cur.code == tok_enum) {
                last = enum_declaration();
                // Skips declarators such as the x of "enum F x;", which are not declared, and
                // whatever a syntax error left unread. The test for the end of input keeps a text
                // without ";" from looping forever.
                while (token_cur.code != tok_semi && token_cur.code != tok_eof)
                    token_next();
                if (token_cur.code == tok_semi)
                    token_next();
            }
        });
        // The loop above stops at the first token after a ";" that does not start an enum, so
        // leftover text shows up here.
        EXPECT_EQ(token_cur.code, tok_eof) << text;
        return last;
    }

    static Symbol *tag(const char *name)
    {
        // C keeps tags in scopes of their own, at function and file level. C++ shares one scope
        // with ordinary names, and SCOPE_want_tag asks for the tag even when an ordinary name of
        // the same spelling stands in front of it.
        uint32_t mask = (settings.flags3 & CFG3_cplusplus) ? SCOPE_mask_cpp | SCOPE_want_tag
                                                           : SCOPE_c_func_tags | SCOPE_c_file_tags;
        Symbol *s = scopestack_lookup(name, mask);
        // A struct tag of this name counts as not found.
        return s && s->sclass == sc_enum ? s : nullptr;
    }

    static Symbol *name(const char *n)
    {
        // Without SCOPE_want_tag an ordinary name wins over a tag that it hides.
        return scopestack_lookup(n, (settings.flags3 & CFG3_cplusplus) ? SCOPE_mask_cpp : SCOPE_mask_c);
    }

    static int64_t value(const char *n)
    {
        // EXPECT_TRUE records a failure but does not leave the function, so a missing symbol or
        // value still needs the check below. INT64_MIN is then returned, which matches none of the
        // values the callers expect.
        Symbol *s = name(n);
        EXPECT_TRUE(s && s->sclass == sc_const && (s->flags & SFL_has_value)) << n;
        if (!s || !s->value)
            return INT64_MIN;
        EXPECT_EQ(s->value->op, op_const) << n;
        return expr_const_int_value(s->value);
    }

    static std::vector<std::string> list_names(Symbol *t)
    {
        // The names come out in list order. The tag and its einfo are read unchecked, so callers
        // assert that the tag was found first.
        std::vector<std::string> v;
        for (ListCell *c = t->einfo->enumerators; c; c = c->next)
            v.push_back(((Symbol *)c->data)->name);
        return v;
    }
};

TEST_F(EnumTest, CountsOnFromEachExplicitValue)
{
    for (bool cpp : {false, true}) {
        lang(cpp);
        // The counter restarts after each explicit value: C is 5 + 1 = 6, D is 5 * 2 - 20 = -10, F
        // follows with -9, and G copies A's 0.
        parse("enum E { A, B = 5, C, D = B * 2 - 20, F, G = A };");
        EXPECT_EQ(printed, "");
        EXPECT_EQ(value("A"), 0);
        EXPECT_EQ(value("B"), 5);
        EXPECT_EQ(value("C"), 6);
        EXPECT_EQ(value("D"), -10);
        EXPECT_EQ(value("F"), -9);
        EXPECT_EQ(value("G"), 0);
        Symbol *e = tag("E");
        ASSERT_NE(e, nullptr);
        // Zero means that neither EN_incomplete nor EN_anonymous is set.
        EXPECT_EQ(e->einfo->eflags, 0u) << "complete and named";
        EXPECT_EQ(list_names(e), (std::vector<std::string>{"A", "B", "C", "D", "F", "G"}));
        EXPECT_EQ(tybasic(e->type->ty), (uint32_t)ty_enum);
        EXPECT_EQ(e->type->tag, e);
        // The node after the enum type holds the underlying type, which stays int here because -10
        // to 6 fits.
        EXPECT_EQ(tybasic(e->type->next->ty), (uint32_t)ty_int);
    }
}

TEST_F(EnumTest, LongEnumeratorListsKeepTheirOrderAndCount)
{
    // More entries than a signed 16-bit count can hold (32767).
    const int n = 40000;
    std::string text = "enum L { ";
    // Entry e20000 is set to 7 in the middle, so the numbering has to go on from there: e20001 is
    // 8 and e39999 is 7 + 19999 = 20006.
    for (int i = 0; i < n; i++)
        text += "e" + std::to_string(i) + (i == n / 2 ? " = 7, " : ", ");
    text += "};";
    lang(false);
    parse(text);
    EXPECT_EQ(printed, "");
    Symbol *t = tag("L");
    ASSERT_NE(t, nullptr);
    std::vector<std::string> names = list_names(t);
    ASSERT_EQ(names.size(), (size_t)n);
    for (int i : {0, 1, n / 2, n - 1})
        EXPECT_EQ(names[i], "e" + std::to_string(i));
    EXPECT_EQ(value("e20001"), 8);
    EXPECT_EQ(value("e39999"), 7 + (n - 1 - n / 2));
}

TEST_F(EnumTest, AnEnumeratorSeesItsOwnNumberInItsInitializer)
{
    lang(false);
    // Q is already bound to the counter's 4 when its initializer is read, which gives 4 + 10 = 14.
    parse("enum { P = 3, Q = Q + 10 };");
    EXPECT_EQ(value("Q"), 14);
}

TEST_F(EnumTest, AValueCastToANarrowerTypeIsReadInThatType)
{
    lang(false);
    // 300 is 0x12C, whose low byte 0x2C is 44 as a char, and B counts on from that to 45. 0x18000
    // keeps its low 16 bits 0x8000, which is -32768 as a short.
    parse("enum { A = (char)300, B, C = (unsigned char)-1, D = (short)0x18000 };");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(value("A"), 44);
    EXPECT_EQ(value("B"), 45);
    EXPECT_EQ(value("C"), 255);
    EXPECT_EQ(value("D"), -32768);
}

TEST_F(EnumTest, TypesOfTheResultAndOfTheEnumerators)
{
    // C: the result is int named by the tag, and enumerators are int.
    lang(false);
    TypeNode *t = parse("enum E { A = 1 };");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(tybasic(t->ty), (uint32_t)ty_int);
    // The int node still leads back to the tag through typedef_sym, so the enum's name is not lost
    // in C.
    EXPECT_EQ(t->typedef_sym, tag("E"));
    EXPECT_EQ(tybasic(name("A")->type->ty), (uint32_t)ty_int);
    EXPECT_EQ(tybasic(name("A")->value->type->ty), (uint32_t)ty_int);

    // C++: the result and the enumerators have the enum type itself.
    lang(true);
    t = parse("enum E { A = 1 };");
    Symbol *e = tag("E");
    ASSERT_NE(e, nullptr);
    // The nodes themselves are compared: result, enumerator and its value node share the tag's one
    // type.
    EXPECT_EQ(t, e->type);
    EXPECT_EQ(name("A")->type, e->type);
    EXPECT_EQ(name("A")->value->type, e->type);
}

TEST_F(EnumTest, CppChoosesTheUnderlyingTypeFromTheValues)
{
    // The type has to hold the counter's highest value and any negative one. 0x7FFFFFFF + 1 fits
    // an unsigned long, but once -1 has been seen no unsigned type will do and the choice moves to
    // long long. In the last row 0x7FFFFFFFFFFFFFFF + 1 needs unsigned long long and reads back as
    // INT64_MIN in a signed 64-bit value.
    const struct {
        const char *text;
        uint32_t underlying;
        int64_t last;   // value of the last enumerator, Z
    } cases[] = {
        {"enum { A = 0x7FFFFFFF, Z };", ty_ulong, 0x80000000LL},
        {"enum { A = -1, B = 0x7FFFFFFF, Z };", ty_llong, 0x80000000LL},
        {"enum { Z = 1LL };", ty_llong, 1},
        {"enum { Z = 'x' };", ty_int, 'x'},
        {"enum { Z = 1L };", ty_int, 1},                       // long counts as int
        {"enum { A = 0xFFFFFFFFu, Z };", ty_llong, 0x100000000LL},
        {"enum { A = 0x7FFFFFFFFFFFFFFFLL, Z };", ty_ullong, INT64_MIN},
    };
    for (auto &c : cases) {
        // Each case declares Z again, so each needs fresh levels.
        lang(true);
        parse(c.text);
        EXPECT_EQ(printed, "") << c.text;
        Symbol *z = name("Z");
        ASSERT_NE(z, nullptr) << c.text;
        // An anonymous tag has no name in the text to look up, so it is reached through the type
        // of its enumerator.
        Symbol *e = z->type->tag;
        ASSERT_NE(e, nullptr) << c.text;
        EXPECT_EQ(tybasic(e->type->next->ty), c.underlying) << c.text;
        EXPECT_EQ(expr_value_int(z->value), c.last) << c.text;
        EXPECT_NE(e->einfo->eflags & EN_anonymous, 0u) << c.text;
    }
}

TEST_F(EnumTest, OverflowOfTheCounter)
{
    // C reports the step past the largest int; C++ widens silently.
    lang(false);
    // In C an enumerator has to fit int, and B would be 0x80000000.
    parse("enum { A = 0x7FFFFFFF, B };");
    EXPECT_NE(printed.find("number is not representable"), std::string::npos) << printed;

    // Past the largest unsigned long long both languages report.
    lang(true);
    // All 64 bits are set, so no wider type is left for the next step.
    parse("enum { A = 0xFFFFFFFFFFFFFFFFull, B };");
    EXPECT_NE(printed.find("number is not representable"), std::string::npos) << printed;

    // A long long counter that saw a negative value cannot go further.
    lang(true);
    // Without the -1 this step would move on to unsigned long long, as the table of underlying
    // types shows; the negative value rules that out.
    parse("enum { A = -1, B = 0x7FFFFFFFFFFFFFFFLL, C };");
    EXPECT_NE(printed.find("number is not representable"), std::string::npos) << printed;
}

TEST_F(EnumTest, ForwardReferenceMakesAnIncompleteTagThatALaterListCompletes)
{
    for (bool cpp : {false, true}) {
        lang(cpp);
        // parse() skips the x, so the tag is all that this text leaves behind.
        parse("enum F x;");
        Symbol *f = tag("F");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->einfo->eflags, (uint32_t)EN_incomplete);
        EXPECT_EQ(f->einfo->enumerators, nullptr);

        // Read without a new lang(), because the tag made above has to be still in scope.
        parse("enum F { X };");
        EXPECT_EQ(printed, "");
        // The symbol has to stay the same one, since types made from the forward reference already
        // point to it.
        EXPECT_EQ(tag("F"), f) << "the same tag is completed";
        EXPECT_EQ(f->einfo->eflags, 0u);
        EXPECT_EQ(value("X"), 0);

        // A later reference finds the tag again.
        TypeNode *t = parse("enum F y;");
        // In C++ the result is the enum type itself; in C it is an int node whose typedef_sym
        // names the tag.
        EXPECT_EQ(cpp ? t : t->typedef_sym->type, f->type);
    }
}

TEST_F(EnumTest, TheDeclarationHookSeesEachListAndEachNewForwardTag)
{
    lang(false);
    capture_d_output();
    quillan_include_depth = 1;   // the text read counts as the main file's
    // E is seen once with its list. F is seen when "enum F x" creates it and again with its list,
    // while "enum F y" finds a known tag and adds nothing.
    parse("enum E { A, B = 5, C }; enum F x; enum F y; enum F { X };");
    std::string d = d_output();
    auto count = [&](const std::string &what) {
        int n = 0;
        // Restarting one character after each hit finds every occurrence, including one at the
        // very start.
        for (size_t at = d.find(what); at != std::string::npos; at = d.find(what, at + 1))
            n++;
        return n;
    };
    EXPECT_EQ(count("enum E"), 1) << d;
    EXPECT_EQ(count("enum F"), 2) << "the forward tag once, its list once\n" << d;
}

TEST_F(EnumTest, RedefinitionAndWrongTagsAreReportedAndTheListSkipped)
{
    for (bool cpp : {false, true}) {
        lang(cpp);
        TypeNode *t = parse("enum E { A }; enum E { B };");
        EXPECT_NE(printed.find("'E' is already defined"), std::string::npos) << printed;
        EXPECT_EQ(name("B"), nullptr) << "the second list is skipped";
        // After the error the specifier stands for plain int in both languages, so that a
        // declaration can go on.
        EXPECT_EQ(t, typenode_basic_types[ty_int]);
    }

    // A struct tag of the same name is no enum tag.
    lang(false);
    // The struct tag is entered by hand, since parse() reads nothing but enum specifiers.
    Symbol *s = sym_alloc("S");
    s->sclass = sc_struct;
    scopestack_add(s, SCOPE_c_file_tags);
    parse("enum S { K };");
    EXPECT_NE(printed.find("'S' is not a correct struct, union or enum tag identifier"), std::string::npos)
        << printed;
    EXPECT_EQ(name("K"), nullptr);
}

TEST_F(EnumTest, ListSyntaxErrors)
{
    // An `ansi` of 'c' rejects the trailing comma and the empty list that the default level
    // accepts in C.
    const struct {
        bool cpp;
        char ansi;
        const char *text;
        const char *message;   // null: accepted
    } cases[] = {
        {true, 0, "enum { A, };", nullptr},
        {false, 0, "enum { A, };", nullptr},
        {false, 'c', "enum { A, };", "identifier expected"},
        {false, 0, "enum { };", nullptr},
        {false, 'c', "enum { };", "identifier expected"},
        {false, 0, "enum { 3 };", "identifier expected"},
        {false, 0, "enum { A B };", "'}' expected"},
        {false, 0, "enum 5;", "'{' or tag identifier expected"},
        {false, 0, "enum { A = 1.5 };", "integral expression expected"},
    };
    for (auto &c : cases) {
        lang(c.cpp, c.ansi);
        parse(c.text);
        if (c.message) {
            // Looks for the message anywhere in the output, so further messages after the first do
            // no harm.
            EXPECT_NE(printed.find(c.message), std::string::npos) << c.text << "\n" << printed;
        } else {
            EXPECT_EQ(printed, "") << c.text;
        }
    }
}

TEST_F(EnumTest, CppTagHidesBehindAnOrdinaryNameOfTheSameScope)
{
    lang(true);
    Symbol *v = sym_alloc("H");
    v->sclass = sc_global;
    typenode_store(&v->type, typenode_basic_types[ty_int]);
    // The variable has to be in scope before the enum is read, so that the tag meets a name
    // already in its place.
    scopestack_add(v, SCOPE_global);
    parse("enum H { H1 };");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(scopestack_lookup("H", SCOPE_mask_cpp), v) << "the ordinary name keeps its place";
    ASSERT_NE(v->hidden, nullptr);
    EXPECT_EQ(v->hidden->sclass, sc_enum);
    // Asking for a tag finds the hidden symbol, where the plain lookup above stops at the
    // variable.
    EXPECT_EQ(tag("H"), v->hidden);
}

TEST_F(EnumTest, CppEnumInAClassMemberListMakesMembersWithTheCurrentAccess)
{
    lang(true);
    Symbol *cls = sym_alloc("K");
    cls->sclass = sc_struct;
    cls->sinfo = (StructInfo *)mem_alloc_zeroed(sizeof(StructInfo));
    // The access in force at this point of the class body, which the tag and its enumerators are
    // expected to take over.
    cls->sinfo->access = SFL_private;
    Symbol *saved_class = struct_current_class;
    // The class and the level are globals that steer where enum_declaration() puts its names, so
    // both are set just for this parse and put back after it.
    struct_current_class = cls;
    nwc_level = -1;
    // The second list repeats R to show that duplicates are also found among class members.
    parse("enum M { P, Q = 4 }; enum { R, R };");
    nwc_level = 0;
    struct_current_class = saved_class;

    Symbol *m = struct_member_lookup(cls, "M");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->sclass, sc_enum);
    EXPECT_EQ(m->flags & SFL_access, (uint32_t)SFL_private);
    Symbol *q = struct_member_lookup(cls, "Q");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->sclass, sc_const);
    EXPECT_EQ(q->flags & SFL_access, (uint32_t)SFL_private);
    EXPECT_EQ(q->scope, cls);
    EXPECT_EQ(expr_value_int(q->value), 4);
    EXPECT_EQ(name("Q"), nullptr) << "members stay out of the file scope";
    EXPECT_NE(printed.find("'R' is already defined"), std::string::npos) << printed;
}

TEST_F(EnumTest, TagCheckAcceptsEnumTagsAndTypedefsOfEnums)
{
    lang(true);
    parse("enum E { A };");
    Symbol *e = tag("E");
    ASSERT_NE(e, nullptr);
    Symbol *td = sym_alloc("T");
    td->sclass = sc_typedef;
    typenode_store(&td->type, e->type);
    Symbol *other = sym_alloc("I");
    other->sclass = sc_typedef;
    typenode_store(&other->type, typenode_basic_types[ty_int]);

    // The check takes the address of the symbol pointer because it may replace it: a typedef of an
    // enum comes back as the enum's tag.
    Symbol *s = e;
    EXPECT_EQ(enum_tag_check(&s), 1);
    EXPECT_EQ(s, e);
    s = td;
    EXPECT_EQ(enum_tag_check(&s), 1);
    EXPECT_EQ(s, e) << "a typedef gives the enum's tag";
    s = other;
    EXPECT_EQ(enum_tag_check(&s), 0);
    s = nullptr;
    // A name that was not found may be passed on as null and is simply no enum tag.
    EXPECT_EQ(enum_tag_check(&s), 0);
}

TEST_F(EnumTest, AnonymousTagsGetGeneratedNames)
{
    lang(false);
    // In C the enumerator is a plain int and does not lead to the tag, so this half checks just
    // that A was declared.
    parse("enum { A };");
    Symbol *a = name("A");
    ASSERT_NE(a, nullptr);
    lang(true);
    parse("enum { B };");
    Symbol *e = name("B")->type->tag;
    ASSERT_NE(e, nullptr);
    // Just the prefix is compared; the rest of the generated name is left open.
    EXPECT_EQ(strncmp(e->name, "_N", 2), 0) << e->name;
    EXPECT_EQ(e->einfo->eflags, (uint32_t)EN_anonymous);
}

TEST_F(EnumTest, CppFixedBaseType)
{
    lang(true);
    parse("enum B : unsigned char { X = 1, Y };");
    EXPECT_EQ(printed, "");
    Symbol *b = tag("B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(tybasic(b->type->next->ty), (uint32_t)ty_uchar);
    EXPECT_EQ(value("Y"), 2);
    EXPECT_EQ(name("Y")->type, b->type);

    // The base type is not widened by large values; the counter reports
    // when it steps past the base's largest value.
    parse("enum W : short { S = 0x7FFF, T };");
    EXPECT_NE(printed.find("number is not representable"), std::string::npos) << printed;
    EXPECT_EQ(tybasic(tag("W")->type->next->ty), (uint32_t)ty_short);

    // An opaque declaration fixes the base of an incomplete tag.
    parse("enum O : long long;");
    Symbol *o = tag("O");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->einfo->eflags, (uint32_t)EN_incomplete);
    EXPECT_EQ(tybasic(o->type->next->ty), (uint32_t)ty_llong);

    // An enum as the base: its own underlying type bounds the counter.
    parse("enum V : W { V1 = 0x7FFF, V2 };");
    EXPECT_NE(printed.find("number is not representable"), std::string::npos) << printed;
    EXPECT_EQ(tag("V")->type->next, tag("W")->type);

    parse("enum D : double { Q };");
    EXPECT_NE(printed.find("integral expression expected"), std::string::npos) << printed;
}

}  // namespace
