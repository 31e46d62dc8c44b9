// Struct, union and class specifiers and member lists read from source
// text: tags and their lookup, definitions and references, the layout that
// results, the D writer's hook, C++ members and access, bases and friends,
// and the diagnostics of each.
#include <string>
#include <vector>

#include "include/symbol.h"
#include "include/type.h"
#include "include/tycodes.h"
#include "parser/cpp.h"
#include "parser/nwc.h"
#include "parser/struct.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::TranslationUnitTest;

// Reads small C and C++ sources through the real declaration reader and then inspects the symbols
// and diagnostics that result. parse() starts a new unit, resets the settings that affect layout
// and naming, queues the text and returns the printed messages. The tests then find the classes
// with tag() and their members with member() or struct_member_lookup(), and look them up afresh
// after a further parse. The verbosity and debug_checks fields have to be set before parse(),
// which copies them into the settings.
class StructTest : public TranslationUnitTest {
protected:
    uint8_t verbosity = 0;   // the verbosity level parse() reads with
    uint32_t debug_checks = 0;

    // Reads `text` from a source file as a translation unit in C (or C++)
    // and returns what the diagnostics printed. A built-in text, when
    // given, is read first.
    std::string parse(const std::string &text, bool cpp = false, char ansi = 0, const char *builtin = nullptr)
    {
        start_unit(language(cpp), ansi);
        // The value is the alignment less one, as the packing test shows: pack(1) is stored as 0.
        // So 7 lets members align up to 8 bytes, which puts a double after an int at offset 8.
        settings.pack = settings.struct_align = 7;
        // Generated tag names are numbered from this counter. Without the reset, names such as _N1
        // would depend on what earlier parses had read.
        struct_tag_counter = 0;
        open_main(text);
        if (builtin)
            push(builtin);
        // Copied in after the unit has been started and the text opened, just ahead of the reading
        // that they are meant to influence.
        settings.verbosity = verbosity;
        settings.debug_checks = debug_checks;
        return read_declarations();
    }

    static Symbol *tag(const char *name)
    {
        // C and C++ file-level tags are looked for in different scopes, so all of them are
        // searched and the tests need not say which language they used.
        return testsupport::file_tag(name, SCOPE_c_file_tags | SCOPE_cpp_file_tags | SCOPE_global);
    }

    static Symbol *member(Symbol *t, const char *name) { return testsupport::member_of(t, name); }
};

// ---------------------------------------------------------------------------
// C

TEST_F(StructTest, DefinitionsAreLaidOutAndCompleted)
{
    // In S the char takes offset 0 and the two bit fields share the int at 4, a in bits 0 to 2 and
    // b from bit 3. The double goes to 8, which makes 16 bytes. U needs 5 bytes for its array and
    // is rounded up to 8 for the int. P's bit field lies behind the int, and the 5 bytes are again
    // rounded to 8.
    EXPECT_EQ(parse("struct S { char c; int a:3; int b:5; double d; };\n"
                    "union U { int i; char s[5]; };\n"
                    "struct P { int i; char c:1; } p;\n"),
              "");
    Symbol *s = tag("S");
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->type->tflags & (TF_forward | TF_size_open));
    EXPECT_EQ(member(s, "a")->offset, 4u);
    EXPECT_EQ(member(s, "b")->offset, 4u);
    EXPECT_EQ(member(s, "b")->bit_pos, 3);
    EXPECT_EQ(member(s, "b")->bit_width, 5);
    EXPECT_EQ(member(s, "b")->sclass, sc_field);
    EXPECT_EQ(member(s, "d")->offset, 8u);
    EXPECT_EQ(s->sinfo->size, 16u);
    Symbol *u = tag("U");
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(u->sinfo->sflags & STR_union);
    EXPECT_EQ(u->sinfo->size, 8u);
    EXPECT_EQ(tag("P")->sinfo->size, 8u);
    ASSERT_NE(global("p"), nullptr);
    EXPECT_EQ(global("p")->type->tag, tag("P"));
}

TEST_F(StructTest, DebugMembersAreDroppedUnlessCompiled)
{
    EXPECT_EQ(parse("struct S { int a; __debug int b; __debug int c[2]; int d; };"), "");
    Symbol *s = tag("S");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(member(s, "b"), nullptr);
    EXPECT_EQ(member(s, "d")->offset, 4u);
    EXPECT_EQ(s->sinfo->size, 8u);

    // With the checks compiled in, b takes offset 4 and pushes d to 8. In the first parse d had
    // moved up to 4, because a dropped member leaves no gap.
    debug_checks = 1;
    EXPECT_EQ(parse("struct S { int a; __debug int b; int d; };"), "");
    EXPECT_EQ(member(tag("S"), "d")->offset, 8u);
}

TEST_F(StructTest, PackingInForceAtTheBody)
{
    EXPECT_EQ(parse("#pragma pack(1)\nstruct A { char c; int i; };\n#pragma pack(2)\n"
                    "struct B { char c; int i; };\n#pragma pack()\nstruct C { char c; int i; };\n"),
              "");
    EXPECT_EQ(tag("A")->sinfo->size, 5u);
    EXPECT_EQ(tag("A")->sinfo->pack, 0);
    EXPECT_EQ(tag("B")->sinfo->size, 6u);
    EXPECT_EQ(tag("C")->sinfo->size, 8u);
}

TEST_F(StructTest, UnnamedTagsGetGeneratedNamesInOrder)
{
    EXPECT_EQ(parse("struct { int a; } x; union { int b; } y; struct { struct { int c; } in; } z;"), "");
    EXPECT_STREQ(global("x")->type->tag->name, "_N1");
    EXPECT_STREQ(global("y")->type->tag->name, "_N2");
    EXPECT_TRUE(global("x")->type->tag->sinfo->sflags & STR_generated_name);
    Symbol *z = global("z")->type->tag;
    EXPECT_STREQ(z->name, "_N3");
    // The enclosing struct got _N3 and the one inside it _N4, so a number is taken when a
    // definition is entered and not when it is finished.
    EXPECT_STREQ(member(z, "in")->type->tag->name, "_N4");
}

TEST_F(StructTest, AnonymousMembersAreMerged)
{
    EXPECT_EQ(parse("struct S { int k; union { int x; double y; }; struct { char p, q; }; };"), "");
    Symbol *s = tag("S");
    ASSERT_NE(s, nullptr);
    // The union is aligned for its double, so it starts at 8 although k ends at 4, and x and y
    // share that offset. p and q follow at 16 and 17, and the 18 bytes used are rounded up to 24.
    EXPECT_EQ(member(s, "x")->offset, 8u);
    EXPECT_EQ(member(s, "y")->offset, 8u);
    EXPECT_EQ(member(s, "p")->offset, 16u);
    EXPECT_EQ(member(s, "q")->offset, 17u);
    EXPECT_EQ(s->sinfo->size, 24u);
    // The merged members can be found directly in S, without going through an unnamed member.
    EXPECT_EQ(struct_member_lookup(s, "q"), member(s, "q"));
}

TEST_F(StructTest, LongMemberListsKeepTheirOrder)
{
    // 40,000 members, with anonymous members merged on the way: the list
    // holds every member once, in declaration order.
    const int n = 40000;
    std::string text = "struct S {";
    for (int i = 0; i < n; i++) {
        text += "int m" + std::to_string(i) + ";";
        if (i == n / 2)
            text += "union { int ux; char uy; }; struct { char sp; };";
    }
    text += "};";
    EXPECT_EQ(parse(text), "");
    Symbol *s = tag("S");
    ASSERT_NE(s, nullptr);
    std::vector<std::string> names;
    for (ListCell *c = s->sinfo->members; c; c = c->next)
        names.push_back(((Symbol *)c->data)->name);
    // The three extra names are ux, uy and sp. The anonymous union and struct must not appear as
    // entries of their own.
    ASSERT_EQ(names.size(), (size_t)n + 3);
    EXPECT_EQ(names[n / 2], "m" + std::to_string(n / 2));
    EXPECT_EQ(names[n / 2 + 1], "ux");
    EXPECT_EQ(names[n / 2 + 2], "uy");
    EXPECT_EQ(names[n / 2 + 3], "sp");
    EXPECT_EQ(names[n / 2 + 4], "m" + std::to_string(n / 2 + 1));
    EXPECT_EQ(names.back(), "m" + std::to_string(n - 1));
    // The union adds 4 bytes, and sp adds one byte plus 3 of padding before the next int. That is
    // 8 bytes over the 4 * 40000 of the plain members.
    EXPECT_EQ(s->sinfo->size, 4u * n + 8u);
}

TEST_F(StructTest, ReferencesFindTheTagOrDeclareIt)
{
    EXPECT_EQ(parse("struct L; struct L *next; struct L { struct L *n; int v; }; struct M *m;"), "");
    Symbol *l = tag("L");
    ASSERT_NE(l, nullptr);
    // The pointer declared before the body, the one inside it and the finished tag must share one
    // symbol. A definition that made a new symbol would leave the earlier pointer at an incomplete
    // type.
    EXPECT_EQ(global("next")->type->next->tag, l);
    EXPECT_EQ(member(l, "n")->type->next->tag, l);
    EXPECT_EQ(l->sinfo->size, 8u);
    // A reference to an unknown tag declares it, still incomplete.
    Symbol *m = tag("M");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->type->tflags & TF_forward);
}

TEST_F(StructTest, SpecifierErrors)
{
    struct Case {
        const char *text;
        const char *message;
        char ansi;
    } cases[] = {
        {"struct S { int a; }; struct S { int b; };", "'S' is already defined", 0},
        {"struct S { int a; }; union S *p;", "'S' is not a correct struct, union or enum tag identifier", 0},
        {"struct S { int a int b; };", "';' expected following declaration of struct member", 0},
        {"struct S { };", "struct-declaration-list can't be empty", 'Y'},
        {"struct S { int a:40; };", "40 exceeds maximum bit field width of 32 bits", 0},
        {"struct S { int a; int a; };", "'a' is already defined", 0},
        {"struct S { struct S s; };", "member 's' can't be same type as struct 'S'", 0},
        {"struct S { struct T t; };", "size of T is not known", 0},
        {"union U { int a; int :3; };", "can't have unnamed bit fields in unions", 0},
        {"enum E { A }; struct E { int a; }; struct E *p;", "'E' is already defined", 0},
    };
    // Exactly one copy of the message is required, so an error that is reported again while the
    // reader recovers fails the case. Other messages in the output are not checked. The ansi
    // column matters for the empty struct, whose row is read with 'Y'.
    for (const Case &c : cases) {
        std::string out = parse(c.text, false, c.ansi);
        EXPECT_EQ(count_of(out, c.message), 1) << c.text << "\n" << out;
    }
}

TEST_F(StructTest, SecondDefinitionKeepsTheFirst)
{
    parse("struct S { int a; }; struct S { double b; };");
    Symbol *s = tag("S");
    ASSERT_NE(s, nullptr);
    // The body of the refused definition must leave no trace: b is not added, and the size stays
    // at the 4 bytes of a.
    EXPECT_NE(member(s, "a"), nullptr);
    EXPECT_EQ(member(s, "b"), nullptr);
    EXPECT_EQ(s->sinfo->size, 4u);
}

TEST_F(StructTest, BuiltInDefinitionIsRedefinedSilently)
{
    // The last argument is pushed on top of the main text and so is read first. The main text then
    // defines B a second time, which must pass without a message, unlike a repeated definition
    // within the source itself.
    EXPECT_EQ(parse("struct B { int x; double y; }; int after;", false, 0, "struct B { int x; double y; };\n"), "");
    Symbol *b = tag("B");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->sinfo->sflags & STR_builtin_text);
    EXPECT_EQ(b->sinfo->size, 16u);
    // Finding this variable shows that the skipped body was passed over up to its closing brace
    // and that reading went on normally behind it.
    EXPECT_NE(global("after"), nullptr);
}

TEST_F(StructTest, DeeplyNestedDefinitionsAreRefusedWithADiagnostic)
{
    std::string text;
    // Each of the 400 bodies is opened inside the one before and closed in the second loop, so the
    // braces balance and an error can come from the depth alone.
    for (int i = 0; i < 400; i++)
        text += "struct S" + std::to_string(i) + " { ";
    text += "int x;";
    for (int i = 0; i < 400; i++)
        text += " } m" + std::to_string(i) + ";";
    text += "\nint after;";
    std::string out = parse(text);
    EXPECT_NE(out.find("Error: "), std::string::npos);
    ASSERT_NE(tag("S0"), nullptr);
    // The outermost struct must still be completed after the refusal deeper down, and the
    // declaration behind the whole nest must still be read.
    EXPECT_FALSE(tag("S0")->type->tflags & TF_forward);
    EXPECT_NE(global("after"), nullptr);
}

TEST_F(StructTest, BlockScopeTags)
{
    // A pointer through the key refers to the outer tag; `struct S;` in a
    // block declares a new, incomplete one that hides it.
    EXPECT_EQ(parse("struct S { int a; };\nint f(void) { struct S *p = 0; return sizeof(*p); }\n"),
              "");
    // The inner declaration hides the complete outer S, so sizeof meets an incomplete type. Had it
    // found the outer tag, the size would be 4 and no message would appear.
    std::string out = parse("struct S { int a; };\nint g(void) { struct S; return sizeof(struct S); }\n");
    EXPECT_EQ(count_of(out, "size of S is not known"), 1) << out;
}

TEST_F(StructTest, BodiesInFunctionsReachTheDWriter)
{
    // The capture has to be in place before the parse, because the definitions are written out
    // while the source is being read.
    capture_d_output();
    EXPECT_EQ(parse("int f(void) { struct L { int q; } l; return 0; }"), "");
    std::string d = d_output();
    EXPECT_NE(d.find("struct L\n"), std::string::npos) << d;
}

TEST_F(StructTest, WidthIsClampedToTheType)
{
    parse("struct S { int a:40; char b:9; };");
    Symbol *s = tag("S");
    ASSERT_NE(s, nullptr);
    // The width used after the error is the full width of the declared type: 40 becomes 32 for the
    // int, and 9 becomes 8 for the char.
    EXPECT_EQ(member(s, "a")->bit_width, 32);
    EXPECT_EQ(member(s, "b")->bit_width, 8);
}

TEST_F(StructTest, WidthsPastTheIntRangeAreShownWhole)
{
    // The last two values do not fit in 32 bits. Cut to their low half, 0x100000000 would turn
    // into 0 and -0x100000001 into -1, so the message has to be made from the full number.
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"struct S { int b : 40; };", "40 exceeds maximum bit field width of 32 bits"},
        {"struct S { int b : -1; };", "-1 exceeds maximum bit field width of 32 bits"},
        {"struct S { int b : 0x100000000; };", "number 4294967296 is too large"},
        {"struct S { int b : -0x100000001; };", "number -4294967297 is too large"},
    };
    for (const Case &c : cases) {
        std::string out = parse(c.text);
        EXPECT_EQ(count_of(out, c.message), 1) << c.text << "\n" << out;
        EXPECT_EQ(count_of(out, "Error"), 1) << out;
        // Every refused width, negative ones included, ends up as the 32 bits of an int, so the
        // layout has a usable value to go on with.
        EXPECT_EQ(member(tag("S"), "b")->bit_width, 32) << c.text;
    }
}

TEST_F(StructTest, EveryBodyReachesTheDWriterNestedFirst)
{
    capture_d_output();
    EXPECT_EQ(parse("struct O { struct I { int x; } i; union { int u; } w; };"), "");
    std::string d = d_output();
    size_t inner = d.find("struct I\n");
    size_t gen = d.find("union _N1\n");
    size_t outer = d.find("struct O\n");
    ASSERT_NE(inner, std::string::npos) << d;
    ASSERT_NE(gen, std::string::npos) << d;
    ASSERT_NE(outer, std::string::npos) << d;
    EXPECT_LT(inner, outer);
    EXPECT_LT(gen, outer);
}

// ---------------------------------------------------------------------------
// C++

TEST_F(StructTest, TagFromTypedef)
{
    EXPECT_EQ(parse("struct S { int a; }; typedef struct S T; typedef int I;"), "");
    Symbol *s = global("T");
    ASSERT_NE(s, nullptr);
    // The function works on the caller's pointer: a typedef of a struct is replaced by the
    // struct's tag. The second call passes that tag itself, which is accepted and left as it is.
    EXPECT_TRUE(struct_tag_from_typedef(&s));
    EXPECT_EQ(s, tag("S"));
    EXPECT_TRUE(struct_tag_from_typedef(&s));
    EXPECT_EQ(s, tag("S"));
    Symbol *i = global("I");
    // A typedef of a type that is no struct gives false and must leave the caller's pointer alone.
    // A null symbol also gives false.
    EXPECT_FALSE(struct_tag_from_typedef(&i));
    EXPECT_EQ(i, global("I"));
    Symbol *none = nullptr;
    EXPECT_FALSE(struct_tag_from_typedef(&none));
}

TEST_F(StructTest, AccessLabelsAndDefaults)
{
    EXPECT_EQ(parse("class C { int a; public: int b; protected: int c; private: int d; };"
                    "struct S { int e; };",
                    true),
              "");
    Symbol *c = tag("C");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->sinfo->sflags & STR_class);
    // The flags word holds other bits too, so it is masked before the comparison. Member a stands
    // before the first label and shows the default of a class, private, where e in the struct S is
    // public.
    EXPECT_EQ(member(c, "a")->flags & SFL_access, (uint32_t)SFL_private);
    EXPECT_EQ(member(c, "b")->flags & SFL_access, (uint32_t)SFL_public);
    EXPECT_EQ(member(c, "c")->flags & SFL_access, (uint32_t)SFL_protected);
    EXPECT_EQ(member(c, "d")->flags & SFL_access, (uint32_t)SFL_private);
    EXPECT_EQ(member(tag("S"), "e")->flags & SFL_access, (uint32_t)SFL_public);
    // The labels do not disturb the layout: four ints follow one another in 16 bytes.
    EXPECT_EQ(c->sinfo->size, 16u);
    EXPECT_EQ(member(c, "a")->scope, c);
}

TEST_F(StructTest, TypedefOfTheSameNameHidesNoTag)
{
    // The typedef name and the tag are both S. Inside the body and after it, a plain S has to lead
    // to the one struct, which holds an int and a 4-byte pointer.
    EXPECT_EQ(parse("typedef struct S S; struct S { int x; S *self; }; S v;", true), "");
    Symbol *s = tag("S");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sinfo->size, 8u);
    ASSERT_NE(global("v"), nullptr);
    EXPECT_EQ(global("v")->type->tag, s);
}

TEST_F(StructTest, DeclspecBeforeTheTagName)
{
    // (A union: the copy operations an exported class is given are not asked
    // for then.)
    EXPECT_EQ(parse("union __declspec(dllexport) X { int a; }; struct Y { __declspec(dllexport) int b; };", true),
              "");
    ASSERT_NE(tag("X"), nullptr);
    // The attribute stands between the key and the name and must reach the tag. In Y it stands
    // before a member's type instead, where it must not keep b from being declared.
    EXPECT_TRUE(tag("X")->sinfo->sflags & STR_export);
    EXPECT_EQ(tag("X")->sinfo->size, 4u);
    ASSERT_NE(tag("Y"), nullptr);
    EXPECT_NE(member(tag("Y"), "b"), nullptr);
}

TEST_F(StructTest, NestedClassBodiesWaitForTheOutermostClass)
{
    // Compiled at N's closing brace, the body would meet S still incomplete.
    EXPECT_EQ(parse("struct S { struct N { int g() { S s; return 0; } }; int f() { return 1; } int x; };", true),
              "");
    Symbol *s = tag("S");
    ASSERT_NE(s, nullptr);
    // An empty list and a cleared token pointer mean that the saved bodies have been taken up and
    // compiled by the time the outermost class is finished.
    EXPECT_EQ(s->sinfo->deferred_bodies, nullptr);
    Symbol *f = struct_member_lookup(s, "f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->finfo->body_tokens, nullptr);
    EXPECT_EQ(f->sclass, sc_inline);
}

TEST_F(StructTest, DefaultArgumentsOfMemberFunctionsAreRead)
{
    // Read at the class's end: the default may use the complete class.
    EXPECT_EQ(parse("struct S { int f(int a = sizeof(S), int b = 4); int x; }; int after;", true), "");
    Symbol *f = struct_member_lookup(tag("S"), "f");
    ASSERT_NE(f, nullptr);
    Param *p = f->type->params;
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->next, nullptr);
    // The saved tokens of the default have been turned into an expression tree, and the tokens are
    // gone.
    EXPECT_EQ(p->default_tokens, nullptr);
    ASSERT_NE(p->default_expr, nullptr);
    ASSERT_NE(p->next->default_expr, nullptr);
    // Folding may hand back a different node, so the result is stored in the parameter again
    // before it is examined. That keeps the parameter from pointing at a tree that was replaced.
    ExprNode *a = evalu8_fold(p->default_expr);
    p->default_expr = a;
    ASSERT_EQ(a->op, op_const);
    // sizeof(S) is 4 because x is the one data member. The function takes no room, and the value
    // can only be known once the class is complete.
    EXPECT_EQ(expr_value_int(a), 4);
    EXPECT_NE(global("after"), nullptr);
}

TEST_F(StructTest, TagHiddenByAFunctionIsStillFoundAfterTheKey)
{
    std::string out =
        parse("struct stat { int a; }; int stat(struct stat *); struct stat *p; struct stat { int b; };", true);
    // Only the second definition is reported; the reference found the tag.
    EXPECT_EQ(count_of(out, "Error: "), 1) << out;
    EXPECT_EQ(count_of(out, "'stat' is already defined"), 1) << out;
    // A plain lookup now gives the function, and the struct hangs behind it in the hidden link.
    // Code that looks for a class after a key has to follow that link, as the declaration of p
    // does.
    Symbol *f = global("stat");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->hidden, nullptr);
    EXPECT_EQ(f->hidden->sclass, sc_struct);
    ASSERT_NE(global("p"), nullptr);
    EXPECT_EQ(global("p")->type->next->tag, f->hidden);
    EXPECT_NE(member(f->hidden, "a"), nullptr);
}

TEST_F(StructTest, EmptyClassHasSizeOne)
{
    // (Classes with bases declare a constructor here: whether one must be
    // generated is not asked then.)
    EXPECT_EQ(parse("struct E { }; struct D : E { D(); int i; };", true), "");
    // An empty class on its own still takes one byte, but as a base it adds nothing: D is 4 bytes,
    // just its int.
    EXPECT_EQ(tag("E")->sinfo->size, 1u);
    EXPECT_TRUE(tag("E")->sinfo->sflags & STR_empty);
    EXPECT_EQ(tag("D")->sinfo->size, 4u);
    ASSERT_NE(tag("D")->sinfo->bases, nullptr);
    EXPECT_EQ(tag("D")->sinfo->bases->base_sym, tag("E"));
}

TEST_F(StructTest, NestedClassesAreMembers)
{
    EXPECT_EQ(parse("struct S { struct T { int a; }; int T; struct T *p; };", true), "");
    Symbol *s = tag("S");
    ASSERT_NE(s, nullptr);
    Symbol *t = nullptr;
    // The nested struct and the int member are both called T, so a lookup by name could give
    // either. The list is searched by storage class instead.
    for (ListCell *c = s->sinfo->members; c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        if (m->sclass == sc_struct)
            t = m;
    }
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "T");
    EXPECT_EQ(t->scope, s);
    EXPECT_EQ(member(s, "p")->type->next->tag, t);
    // The 8 bytes are the int T and the pointer p. The nested class is listed as a member but
    // takes no room.
    EXPECT_EQ(s->sinfo->size, 8u);
}

TEST_F(StructTest, MemberDeclarationKinds)
{
    EXPECT_EQ(parse("struct S { S(); ~S(); int f(int); static int n; typedef int I; int i; mutable int m; };", true),
              "");
    Symbol *s = tag("S");
    ASSERT_NE(s, nullptr);
    StructInfo *si = s->sinfo;
    ASSERT_NE(si->ctor, nullptr);
    EXPECT_TRUE(si->ctor->finfo->fflags & FF_ctor);
    // For a function type, next is the type it returns. A constructor is declared without one and
    // is given a pointer.
    EXPECT_EQ(tybasic(si->ctor->type->next->ty), ty_ptr);
    EXPECT_TRUE(si->sflags & STR_user_ctor);
    ASSERT_NE(si->dtor, nullptr);
    EXPECT_TRUE(si->dtor->finfo->fflags & FF_dtor);
    Symbol *f = struct_member_lookup(s, "f");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->finfo->fflags & FF_member);
    EXPECT_EQ(f->finfo->member_of, s);
    Symbol *n = struct_member_lookup(s, "n");
    ASSERT_NE(n, nullptr);
    // A static data member is stored as an external symbol, not as a member with an offset, which
    // is why it adds nothing to the size below.
    EXPECT_EQ(n->sclass, sc_extern);
    EXPECT_TRUE(si->sflags & STR_static_data);
    EXPECT_EQ(struct_member_lookup(s, "I")->sclass, sc_typedef);
    EXPECT_TRUE(struct_member_lookup(s, "m")->flags & SFL_mutable);
    // Only the two data members take room.
    EXPECT_EQ(member(s, "m")->offset, 4u);
    EXPECT_EQ(si->size, 8u);
    EXPECT_TRUE(struct_is_instance_member(f));
    EXPECT_FALSE(struct_is_instance_member(n));
}

TEST_F(StructTest, MemberTypedefsNameTypesInTheirClassAndNestedOnes)
{
    EXPECT_EQ(parse("struct C { typedef int I; I i; struct N { I j; } n; I k; };", true), "");
    Symbol *c = tag("C");
    ASSERT_NE(c, nullptr);
    Symbol *i = struct_member_lookup(c, "i");
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->sclass, sc_member);
    EXPECT_EQ(tybasic(i->type->ty), ty_int);
    // The member has the plain type int, and its type still records the typedef it was declared
    // with.
    EXPECT_EQ(i->type->typedef_sym, struct_member_lookup(c, "I"));
    // Offset 8 follows from i at 0 and the 4-byte n at 4. The typedef and the nested class itself
    // use no space.
    EXPECT_EQ(member(c, "k")->offset, 8u);
    Symbol *n = struct_member_lookup(c, "N");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(tybasic(struct_member_lookup(n, "j")->type->ty), ty_int);
    // Outside the class the name is not visible.
    std::string out = parse("struct C { typedef int I; }; I x;", true);
    EXPECT_NE(out.find("Error"), std::string::npos) << out;
    EXPECT_EQ(global("x"), nullptr);
}

// A base may be named through a typedef or from the global scope; the base
// sub-object comes first in the derived class.
TEST_F(StructTest, BaseClassNamesThroughTypedefsAndGlobalQualification)
{
    EXPECT_EQ(parse("struct B { int b; }; typedef B TB; struct D1 : TB { int d; D1(); };"
                    " struct D3 : ::B { int e; D3(); };",
                    true),
              "");
    Symbol *b = tag("B");
    // Both ways of naming the base must lead to the same symbol B. The size is 4 bytes for the
    // base and 4 for the class's own int.
    for (const char *name : {"D1", "D3"}) {
        Symbol *d = tag(name);
        ASSERT_NE(d, nullptr) << name;
        ASSERT_NE(d->sinfo->bases, nullptr) << name;
        EXPECT_EQ(d->sinfo->bases->base_sym, b) << name;
        EXPECT_EQ(d->sinfo->size, 8u) << name;
    }
    // A name that names no class is no base.
    std::string out = parse("int n; struct D4 : n { int f; D4(); };", true);
    EXPECT_NE(out.find("Error"), std::string::npos) << out;
}

TEST_F(StructTest, ConstructorWithMemberInitializersIsAFunctionNotABitField)
{
    // The colon after S() could be taken for the start of a bit-field width. The list also names n
    // before it is declared, so it can be resolved only when the rest of the class is known.
    EXPECT_EQ(parse("struct S { int m; S() : m(1), n(2) {} int n; };", true), "");
    Symbol *s = tag("S");
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->sinfo->sflags & STR_bitfields);
    ASSERT_NE(s->sinfo->ctor, nullptr);
    EXPECT_TRUE(s->sinfo->ctor->finfo->fflags & FF_ctor);
    EXPECT_EQ(s->sinfo->ctor->sclass, sc_inline);
    EXPECT_EQ(member(s, "n")->offset, 4u);
    EXPECT_EQ(s->sinfo->size, 8u);
    // A misread initializer list would leave a bit field among the members, so the whole list is
    // searched for one.
    for (ListCell *c = s->sinfo->members; c; c = c->next)
        EXPECT_NE(((Symbol *)c->data)->sclass, sc_field) << ((Symbol *)c->data)->name;
}

TEST_F(StructTest, StaticMembersWithInClassInitializers)
{
    EXPECT_EQ(parse("struct S { static const int k = 5; int a; };", true), "");
    Symbol *k = struct_member_lookup(tag("S"), "k");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->sclass, sc_extern);
    // The value is kept with the symbol, which remains external and outside the object: the size
    // is the 4 bytes of a.
    EXPECT_TRUE(k->flags & SFL_has_value);
    EXPECT_EQ(tag("S")->sinfo->size, 4u);

    std::string out = parse("struct S { static int n = 1; };", true);
    EXPECT_EQ(count_of(out, "initializer for non-const static member must be outside of class def"), 1) << out;
}

TEST_F(StructTest, StaticMemberFunctionOverloads)
{
    // Static member functions are told apart by their parameter lists.
    EXPECT_EQ(parse("struct S { static int f(int); static int f(double); static int f(char *); };", true), "");
    Symbol *f = struct_member_lookup(tag("S"), "f");
    ASSERT_NE(f, nullptr);
    int n = 0;
    // Overloads hang from the first function through next_overload. The class's member list holds
    // that first entry alone, hence its length of 1 for three functions.
    for (Symbol *e = f; e; e = e->finfo->next_overload)
        n++;
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(f->finfo->fflags & FF_overload_later);
    EXPECT_TRUE(f->finfo->next_overload->finfo->fflags & FF_overload_later);
    EXPECT_EQ(list_length(tag("S")->sinfo->members), 1);

    // The same list again is a clash; the new function takes the old one's
    // place, in the chain and, for the first entry, in the name table.
    std::string out = parse("struct S { static int f(int); static int f(double); static int f(int); };", true);
    EXPECT_EQ(count_of(out, "'S::f' is already defined"), 1) << out;
    f = struct_member_lookup(tag("S"), "f");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->finfo->next_overload, nullptr);
    EXPECT_EQ(f->finfo->next_overload->finfo->next_overload, nullptr);
    EXPECT_EQ(tybasic(f->finfo->next_overload->type->params->type->ty), ty_double);
    EXPECT_EQ(tybasic(f->type->params->type->ty), ty_int);
    // The higher sequence number tells the replacement from the original, which has the same
    // parameter list. The member list must point to the replacement as well, or the two routes to
    // f would disagree.
    EXPECT_GT(f->seq, f->finfo->next_overload->seq);   // the third declaration
    EXPECT_EQ(list_length(tag("S")->sinfo->members), 1);
    EXPECT_EQ(tag("S")->sinfo->members->data, f);
}

TEST_F(StructTest, MemberErrors)
{
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"struct S { ~S(int); };", "illegal constructor or destructor or invariant declaration"},
        {"struct S { int S(); };", "illegal constructor or destructor or invariant declaration"},
        {"struct S { explicit int f(); };", "explicit is only for constructor declarations"},
        {"struct S { mutable const int c; };", "mutable is only for non-static, non-const, non-reference data members"},
        {"struct S { static int f():3; };", "storage class is illegal for bit fields"},
        {"struct S { static int :3; };", "storage class is illegal for bit field hole"},
        {"struct S { const int c; };", "member 'c' is const but there is no constructor"},
        {"struct S { int a; } static x;", "';' expected following '}' of definition of class 'S'"},
        {"struct B; struct D : B { };", "forward referenced class 'B' cannot be a base class"},
        {"struct B { }; struct D : B, B { D(); };", "duplicate direct base class 'B'"},
        {"int v; struct D : v { };", "'v' is not a struct or a class"},
        {"struct S { public int a; };", "':' expected"},
        {"class C { class N { }; public: class N; };", "cannot change access of member C::N"},
        {"typedef int T; struct T { int a; };", "typedef name 'T' cannot be used following class-key"},
        {"struct B { }; struct D : public private B { D(); };", "identifier expected"},
        {"struct B { }; struct D : virtual virtual B { D(); };", "identifier expected"},
        {"struct A { A(); }; union U { U(); A a; };", "union members cannot have ctors or dtors"},
        {"struct S { S(S); };", "argument of type 'S' to copy constructor"},
        {"struct S { int x; struct x { int y; }; };", "'x' is already defined"},
        {"void f() { struct L { static int z; }; }", "local class cannot have static data member 'z'"},
        {"struct S { union { int f(); }; };", "function member 'f' can't be in an anonymous union"},
    };
    // Each row must print its message exactly once. Further messages from the same text are
    // tolerated, since some of these declarations break more than one rule.
    for (const Case &c : cases) {
        std::string out = parse(c.text, true);
        EXPECT_EQ(count_of(out, c.message), 1) << c.text << "\n" << out;
    }
}

TEST_F(StructTest, ClassMembersOfClassType)
{
    EXPECT_EQ(parse("struct A { int x; }; struct B { A a; char c; }; class C { public: union { int u; char b; }; };",
                    true),
              "");
    Symbol *b = tag("B");
    ASSERT_NE(b, nullptr);
    // A takes 4 bytes, so c lies at 4 and the 5 bytes are rounded up to 8. A has no constructor of
    // its own, so holding one must not mark B as needing one.
    EXPECT_EQ(member(b, "c")->offset, 4u);
    EXPECT_EQ(b->sinfo->size, 8u);
    EXPECT_FALSE(b->sinfo->sflags & STR_needs_ctor);
    Symbol *c = tag("C");
    ASSERT_NE(c, nullptr);
    // Members merged from an anonymous union take the access in force where the union stands, here
    // public. Those after the first are flagged, as they share its offset.
    EXPECT_EQ(member(c, "u")->flags & SFL_access, (uint32_t)SFL_public);
    EXPECT_EQ(member(c, "b")->offset, 0u);
    EXPECT_TRUE(member(c, "b")->flags & SFL_union_later);
}

TEST_F(StructTest, CopyConstructorParameterBecomesAReference)
{
    parse("struct S { S(S); int i; };", true);
    Symbol *s = tag("S");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->sinfo->ctor, nullptr);
    // The parameter was written as S by value, which is reported as an error. The type is then
    // changed to a reference to S, so later code finds a usable copy constructor.
    Param *p = s->sinfo->ctor->type->params;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(tybasic(p->type->ty), ty_ref);
    EXPECT_EQ(p->type->next->tag, s);
}

TEST_F(StructTest, VerboseModeNamesEachClass)
{
    // The level goes into the fixture's field and not into the settings, because parse()
    // overwrites the settings with it.
    verbosity = 2;
    std::string out = parse("struct S { struct T { int a; } t; };", true);
    EXPECT_NE(out.find("class S\n"), std::string::npos) << out;
    EXPECT_NE(out.find("class S::T\n"), std::string::npos) << out;
}

TEST_F(StructTest, MissingSemicolonAfterClassGoesOn)
{
    std::string out = parse("struct S { int a; } static int x; struct T { int b; } int y;", true);
    // A storage class after the brace draws the message, while a type name such as int does not.
    // In both cases the declaration behind the class must survive.
    EXPECT_EQ(count_of(out, "';' expected following '}' of definition of class 'S'"), 1) << out;
    EXPECT_EQ(count_of(out, "of definition of class 'T'"), 0) << out;
    ASSERT_NE(global("x"), nullptr);
    EXPECT_EQ(tybasic(global("x")->type->ty), ty_int);
    ASSERT_NE(global("y"), nullptr);
}

TEST_F(StructTest, PendingFriendClassIsGrantedAtItsDefinition)
{
    EXPECT_EQ(parse("class A; class B { friend class A; int secret; }; class A { void f(); int g(); };", true), "");
    Symbol *a = tag("A"), *b = tag("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The friendship was declared while A was incomplete. At A's definition it is moved out of the
    // pending list, and B is entered in the friend_of list of each of A's functions, which the
    // loop below checks.
    EXPECT_EQ(b->sinfo->friend_classes ? b->sinfo->friend_classes->data : nullptr, a);
    EXPECT_EQ(a->sinfo->friend_pending, nullptr);
    for (const char *name : {"f", "g"}) {
        Symbol *f = struct_member_lookup(a, name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_NE(list_find_item(b, f->finfo->friend_of), nullptr) << name;
    }
}

TEST_F(StructTest, FriendOfAnUndeclaredNameIsAClass)
{
    EXPECT_EQ(parse("class B { friend A; int s; }; class A { int f(); };", true), "");
    Symbol *a = tag("A"), *b = tag("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // An undeclared name after friend is taken for a class, and the later definition of A must be
    // joined to that same tag.
    ASSERT_NE(b->sinfo->friend_classes, nullptr);
    EXPECT_EQ(b->sinfo->friend_classes->data, a);
    EXPECT_NE(list_find_item(b, struct_member_lookup(a, "f")->finfo->friend_of), nullptr);

    std::string out = parse("class B { friend int x; };", true);
    EXPECT_EQ(count_of(out, "only classes and functions can be friends"), 1) << out;
}

TEST_F(StructTest, FriendFunctionsAreDeclaredOutsideTheClass)
{
    EXPECT_EQ(parse("class B { friend int g(B *); friend int h() { return 1; } int s; }; int after;", true), "");
    Symbol *b = tag("B");
    ASSERT_NE(b, nullptr);
    Symbol *g = global("g"), *h = global("h");
    ASSERT_NE(g, nullptr);
    ASSERT_NE(h, nullptr);
    // A friend function belongs to the surrounding scope, so a lookup in the class must not find
    // it. The tie is kept in two lists: the function names the class, and the class names the
    // function.
    EXPECT_EQ(struct_member_lookup(b, "g"), nullptr);
    EXPECT_NE(list_find_item(b, g->finfo->friend_of), nullptr);
    EXPECT_NE(list_find_item(g, b->sinfo->friend_fns), nullptr);
    EXPECT_NE(list_find_item(h, b->sinfo->friend_fns), nullptr);
    // h has its body inside the class, so it keeps a link to B for name lookup although it is no
    // member. Its saved tokens must be used up like those of a member function.
    EXPECT_EQ(h->finfo->class_sym, b);
    EXPECT_EQ(h->finfo->body_tokens, nullptr);
    EXPECT_EQ(b->sinfo->deferred_bodies, nullptr);
    EXPECT_NE(global("after"), nullptr);
}

TEST_F(StructTest, AccessDeclarations)
{
    EXPECT_EQ(parse("struct B { int m; }; class D : public B { public: D(); B::m; };", true), "");
    BaseClass *base = tag("D")->sinfo->bases;
    ASSERT_NE(base, nullptr);
    // The declaration is recorded with the base class entry and refers to B's own symbol m. No new
    // member is made in D for it.
    ASSERT_NE(base->access_decls, nullptr);
    EXPECT_EQ(base->access_decls->data, struct_member_lookup(tag("B"), "m"));

    // Without a label the members of a class are private, so the same declaration is refused here.
    // The third text names a class that is not among D's bases.
    std::string out = parse("struct B { int m; }; class D : public B { D(); B::m; };", true);
    EXPECT_EQ(count_of(out, "access declaration must be in public or protected section"), 1) << out;
    out = parse("struct B { int m; }; struct X { }; struct D : B { D(); X::m; };", true);
    EXPECT_EQ(count_of(out, "'X' must be a base class"), 1) << out;
}

}  // namespace

namespace {

// The built-in declaration texts of start-up define their structs on every
// run; a later definition of the same tag in the header is skipped without
// a message.
TEST_F(StructTest, BuiltInTextsDefineTheirStructs)
{
    for (bool cpp : {false, true}) {
        SCOPED_TRACE(cpp ? "C++" : "C");
        parse("struct __nt_context { int esp; int info; int prev; int handler; int stable; int sindex; int ebp; };\n"
              "int after;",
              cpp);
        // parse() read the header alone; now read the built-in texts before it.
        start_unit(language(cpp));
        push_main("t.h");
        // Pushed after the header and therefore read before it, so the header's definition is the
        // repeated one.
        nwc_predefined_decls();
        std::string out = testsupport::output_of([] {
            // The loop expects the first token to have been read already.
            token_next();
            nwc_extdecl_loop(0);
        });
        EXPECT_EQ(count_of(out, "already defined"), 0) << out;
        EXPECT_EQ(count_of(out, "struct member"), 0) << out;
        Symbol *nt = tag("__nt_context");
        ASSERT_NE(nt, nullptr);
        EXPECT_TRUE(nt->sinfo->sflags & STR_builtin_text);
        // Seven ints of 4 bytes make 28, and ebp, the seventh, starts at 6 * 4 = 24.
        EXPECT_EQ(nt->sinfo->size, 28u);
        EXPECT_EQ(member(nt, "ebp")->offset, 24u);
        EXPECT_NE(global("after"), nullptr);
        // This struct is looked for in the C++ run alone. Its destructor is stored under the
        // internal name ?1 and not under a name spelled with the class.
        if (cpp) {
            Symbol *cv = tag("__eh_cv");
            ASSERT_NE(cv, nullptr);
            EXPECT_EQ(cv->sinfo->size, 4u);
            ASSERT_NE(cv->sinfo->dtor, nullptr);
            EXPECT_STREQ(cv->sinfo->dtor->name, "?1");
        }
    }
}

}  // namespace
