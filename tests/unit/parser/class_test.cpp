// C++ classes read from source text: the layout of classes with virtual
// functions and bases, member lookup through bases (ambiguity, dominance,
// virtual bases), access through bases and friends, virtual-table slots and
// overriding, abstract classes, and the generated special members.
#include <string>
#include <vector>

#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "parser/cpp.h"
#include "parser/nwc.h"
#include "parser/struct.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::TranslationUnitTest;

class ClassTest : public TranslationUnitTest {
protected:
    void TearDown() override
    {
        struct_current_class = nullptr;
        sym_current_class = nullptr;
        TranslationUnitTest::TearDown();
    }

    std::string parse(const std::string &text)
    {
        start_unit(language(true));
        settings.pack = settings.struct_align = 7;
        struct_tag_counter = 0;
        open_main(text);
        return read_declarations();
    }

    static Symbol *tag(const char *name) { return testsupport::file_tag(name, SCOPE_cpp_file_tags | SCOPE_global); }

    static Symbol *member(Symbol *t, const char *name) { return testsupport::member_of(t, name); }

    static std::vector<std::string> entry_names(ListCell *entries)
    {
        std::vector<std::string> names;
        for (ListCell *c = entries; c; c = c->next) {
            Symbol *f = ((VtblEntry *)c->data)->func;
            names.push_back(std::string(f->finfo->member_of ? f->finfo->member_of->name : "") + "::" + f->name);
        }
        return names;
    }
};

// ---------------------------------------------------------------------------
// Layout: sizes and offsets as clang -target i686-pc-windows-msvc lays the
// same classes out (-Xclang -fdump-record-layouts).

const char *const layout_source =
    "struct A { int x; virtual int f(); };"
    "struct B : A { int y; int f(); };"
    "struct X { virtual void g(); char c; };"
    "struct C : A, X { char c2; void g(); };"
    "struct N { int n; };"
    "struct E : N, A { int e; };"
    "struct G { virtual void h(); double d; };"
    "struct H : N { virtual void k(); short s; };"
    "struct I : E, X { int i; virtual void m(); };"
    "struct J { virtual void f(); char a; };"
    "struct K : J { char b; };";

TEST_F(ClassTest, LayoutWithVirtualFunctionsAndNonVirtualBasesMatchesTheOracle)
{
    ASSERT_EQ(parse(layout_source), "");
    struct Case {
        const char *cls;
        uint32_t size;
        uint32_t align;
        const char *name;   // a data member, a base class, or "__vptr"
        uint32_t offset;
    };
    static const Case cases[] = {
        {"A", 8, 4, "__vptr", 0},  {"A", 8, 4, "x", 4},
        {"B", 12, 4, "A", 0},      {"B", 12, 4, "y", 8},
        {"X", 8, 4, "c", 4},
        {"C", 20, 4, "A", 0},      {"C", 20, 4, "X", 8},   {"C", 20, 4, "c2", 16},
        {"E", 16, 4, "A", 0},      {"E", 16, 4, "N", 8},   {"E", 16, 4, "e", 12},
        {"G", 16, 8, "__vptr", 0}, {"G", 16, 8, "d", 8},
        {"H", 12, 4, "__vptr", 0}, {"H", 12, 4, "N", 4},   {"H", 12, 4, "s", 8},
        {"I", 28, 4, "E", 0},      {"I", 28, 4, "X", 16},  {"I", 28, 4, "i", 24},
        {"K", 12, 4, "J", 0},      {"K", 12, 4, "b", 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.cls) + "." + c.name);
        Symbol *t = tag(c.cls);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->sinfo->size, c.size);
        EXPECT_EQ(t->sinfo->max_align, c.align);
        if (Symbol *m = member(t, c.name)) {
            EXPECT_EQ(m->offset, c.offset);
        } else {
            BaseClass *b = sym_find_base_class(t->sinfo->bases, tag(c.name));
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->offset, c.offset);
        }
    }
    // The primary base lends its table pointer; C's second base keeps its
    // own, so C has one sub-object table.
    EXPECT_EQ(tag("B")->sinfo->vptr_sym, tag("A")->sinfo->vptr_sym);
    EXPECT_EQ(tag("C")->sinfo->primary_base->base_sym, tag("A"));
}

// A table pointer made after data members goes in front of them: they
// move on by the distance from the end at that point to the end past the
// aligned pointer. The oracle instead moves them by the pointer size
// rounded up to their alignment (c at 4, d at 8).
TEST_F(ClassTest, TablePointerInsertedAfterMembers)
{
    ASSERT_EQ(parse("struct J { char c; virtual void f(); }; struct F { double d; virtual void h(); };"), "");
    Symbol *j = tag("J"), *f = tag("F");
    EXPECT_EQ(member(j, "__vptr")->offset, 0u);
    EXPECT_EQ(member(j, "c")->offset, 7u);
    EXPECT_EQ(j->sinfo->size, 8u);
    EXPECT_EQ(member(f, "d")->offset, 4u);
    EXPECT_EQ(f->sinfo->size, 16u);
    // The pointer joins the member list after the members already there.
    EXPECT_EQ(j->sinfo->members->next->data, member(j, "__vptr"));
}

// Base sub-objects are aligned by their size (within the packing); the
// oracle aligns them by their alignment (Q12 at 4, r at 16, size 20).
TEST_F(ClassTest, BaseSubObjectsAreAlignedByTheirSize)
{
    ASSERT_EQ(parse("struct P4 { int p; }; struct Q12 { int a, b, c; }; struct R : P4, Q12 { int r; };"), "");
    Symbol *r = tag("R");
    EXPECT_EQ(sym_find_base_class(r->sinfo->bases, tag("Q12"))->offset, 8u);
    EXPECT_EQ(member(r, "r")->offset, 20u);
    EXPECT_EQ(r->sinfo->size, 24u);
}

// An override of a virtual base's function makes the class's own table
// and "__vptr" (the oracle keeps the entry in the virtual base's table
// only: vbptr 0, d 4, V at 8, size 16).
TEST_F(ClassTest, OverrideOfAVirtualBaseFunctionGetsAnOwnTable)
{
    ASSERT_EQ(parse("struct V { virtual void v(); int vi; }; struct D : virtual V { int d; void v(); };"), "");
    Symbol *d = tag("D");
    EXPECT_EQ(member(d, "__vptr")->offset, 0u);
    EXPECT_EQ(member(d, "__vbptr")->offset, 4u);
    // The hidden pointer keeps its type: a pointer to int.
    TypeNode *vbt = member(d, "__vbptr")->type;
    EXPECT_GE(vbt->refcount, 1u);
    EXPECT_EQ(tybasic(vbt->next->ty), (uint32_t)ty_int);
    EXPECT_EQ(member(d, "d")->offset, 8u);
    EXPECT_EQ(d->sinfo->vbases->offset, 16u);
    EXPECT_EQ(d->sinfo->size, 24u);
}

// ---------------------------------------------------------------------------
// Member lookup

TEST_F(ClassTest, LookupThroughBases)
{
    struct Case {
        const char *text;
        int ambiguous;   // reports of message 296
    };
    static const Case cases[] = {
        // The same instance member through two non-virtual paths.
        {"struct A { int x; }; struct B : A {}; struct C : A {}; struct D : B, C {};"
         "inline int f(D *d) { return d->x; }",
         1},
        // Through a shared virtual base it is one member.
        {"struct A { int x; }; struct B : virtual A {}; struct C : virtual A {}; struct D : B, C {};"
         "inline int f(D *d) { return d->x; }",
         0},
        // A static member, a type and an enumerator are never ambiguous.
        {"struct A { static int s; typedef int T; enum { e }; }; struct B : A {}; struct C : A {};"
         "struct D : B, C {}; inline int f(D *d) { return d->s; }",
         0},
        // B::h dominates the h of the virtual base A reached through C.
        {"struct A { int h; }; struct B : virtual A { int h; }; struct C : virtual A {};"
         "struct D : B, C {}; inline int f(D *d) { return d->h; }",
         0},
        // Two unrelated members of one name.
        {"struct P { int m; }; struct Q { int m; }; struct R : P, Q {};"
         "inline int f(R *r) { return r->m; }",
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string out = parse(c.text);
        EXPECT_EQ(count_of(out, "ambiguous reference to symbol"), c.ambiguous) << out;
    }
}

TEST_F(ClassTest, FindMemberResultsAndTheVirtualBase)
{
    ASSERT_EQ(parse("struct A { int h; }; struct B : virtual A { int h; }; struct C : virtual A {};"
                    "struct D : B, C {};"),
              "");
    Symbol *vbase = nullptr;
    Symbol *h = cpp_find_member_in_bases(tag("D"), "h", 0, &vbase);
    EXPECT_EQ(h, member(tag("B"), "h"));
    EXPECT_EQ(vbase, nullptr);
    Symbol *ah = cpp_find_member_in_bases(tag("C"), "h", 0, &vbase);
    EXPECT_EQ(ah, member(tag("A"), "h"));
    EXPECT_EQ(vbase, tag("A"));
    EXPECT_EQ(cpp_find_member(tag("D"), "nothing", 0), nullptr);
    std::string out = testsupport::output_of([&] { cpp_find_member(tag("D"), "nothing", 1); });
    EXPECT_EQ(count_of(out, "'nothing' is not a member of 'D'"), 1) << out;
}

// ---------------------------------------------------------------------------
// Access

TEST_F(ClassTest, PublicMemberOfAPrivateBaseFromOutside)
{
    std::string out = parse("struct P { int pub; }; class Q : private P { };"
                            "inline int f(Q *q) { return q->pub; }");
    EXPECT_EQ(count_of(out, "member 'P::pub' of class 'Q' is not accessible"), 1) << out;
    // Through a public base, or raised back by an access declaration, it is.
    EXPECT_EQ(parse("struct P { int pub; }; class Q : public P { };"
                    "inline int f(Q *q) { return q->pub; }"),
              "");
    EXPECT_EQ(parse("struct P { int pub; }; class Q : private P { public: P::pub; };"
                    "inline int f(Q *q) { return q->pub; }"),
              "");
}

// A bit field's symbol keeps its position and width where a function keeps
// its record: naming one from a member body or from outside is checked like
// any other member.
TEST_F(ClassTest, BitFieldMembersAreCheckedLikeOtherMembers)
{
    EXPECT_EQ(parse("class F { unsigned ready : 1; unsigned mode : 3; public: int level : 4;"
                    "  int get() const { return ready + mode; }"
                    "  static int both(F *f) { return f->mode + f->level; } };"
                    "inline int level_of(F *f) { return f->level; }"),
              "");
    std::string out = parse("class F { unsigned ready : 1; unsigned mode : 3; };"
                            "inline int mode_of(F *f) { return f->mode; }");
    EXPECT_EQ(count_of(out, "member 'F::mode' of class 'F' is not accessible"), 1) << out;
}

TEST_F(ClassTest, AccessRules)
{
    ASSERT_EQ(parse("class A { int priv; protected: int prot; public: int pub; void mf();"
                    "  friend int ff(); friend class Fr; };"
                    "class B : public A { public: void bf(); };"
                    "class C : private A { public: void cf(); };"
                    "class Fr { public: void frf(); };"
                    "class Other { public: void of(); };"
                    "struct T { void tf(); }; class U { int u; friend void T::tf(); };"),
              "");
    Symbol *a = tag("A"), *b = tag("B"), *c = tag("C");
    Symbol *priv = member(a, "priv"), *prot = member(a, "prot"), *pub = member(a, "pub");
    Symbol *mf = member(a, "mf"), *bf = member(b, "bf"), *cf = member(c, "cf");
    Symbol *frf = member(tag("Fr"), "frf"), *of = member(tag("Other"), "of");
    Symbol *ff = scopestack_lookup("ff", SCOPE_global);
    ASSERT_NE(ff, nullptr);
    struct Case {
        Symbol *m;
        Symbol *f;
        Symbol *naming;
        int ok;
    };
    const Case cases[] = {
        {pub, nullptr, a, 1},  {prot, nullptr, a, 0}, {priv, nullptr, a, 0},
        {priv, mf, a, 1},      {priv, ff, a, 1},      {priv, frf, a, 1},     {priv, of, a, 0},
        {prot, bf, b, 1},      {priv, bf, b, 0},      {pub, of, b, 1},       {prot, of, b, 0},
        {pub, cf, c, 1},       {prot, cf, c, 1},      {pub, of, c, 0},       {pub, nullptr, c, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.m->name) + " from " + (k.f ? k.f->name : "outside") + " via " + k.naming->name);
        EXPECT_EQ(cpp_access_ok(k.m, k.f, k.naming), k.ok);
    }
    EXPECT_EQ(cpp_member_access(pub, c), (int)SFL_private);
    EXPECT_EQ(cpp_member_access(prot, b), (int)SFL_protected);
    EXPECT_EQ(cpp_member_access(priv, b), 0);
    // A friend named by a qualified name is a friend like any other.
    Symbol *tf = member(tag("T"), "tf");
    EXPECT_EQ(cpp_is_friend_fn(tf, tag("U")), 1);
    EXPECT_EQ(cpp_access_ok(member(tag("U"), "u"), tf, tag("U")), 1);
}

// A using-declaration's alias in the class carries the access in force
// where it stands; the check reads the alias, not the base member.
TEST_F(ClassTest, UsingAliasKeepsItsOwnAccess)
{
    ASSERT_EQ(parse("struct P { int pub; }; class Q : private P { }; class R : public Q { };"), "");
    Symbol *q = tag("Q"), *target = member(tag("P"), "pub");
    Symbol *alias = sym_create("pub", sc_memalias, target->type);
    alias->alias_target = target;
    alias->flags |= SFL_public;
    struct_member_add(q, alias);
    EXPECT_EQ(cpp_find_member(tag("R"), "pub", 0), alias);
    EXPECT_EQ(cpp_access_ok(target, nullptr, q), 0);
    EXPECT_EQ(cpp_access_ok(alias, nullptr, q), 1);
    EXPECT_EQ(cpp_access_ok(alias, nullptr, tag("R")), 1);
    alias->flags = (alias->flags & ~SFL_access) | SFL_protected;
    EXPECT_EQ(cpp_access_ok(alias, nullptr, tag("R")), 0);
}

TEST_F(ClassTest, ScopedLookupGoesThroughEnclosingClassesAndSuggests)
{
    ASSERT_EQ(parse("struct Outer { static int counter; struct Inner { int i; }; };"), "");
    Symbol *inner = member(tag("Outer"), "Inner");
    ASSERT_NE(inner, nullptr);
    Symbol *scope = inner;
    EXPECT_EQ(cpp_lookup_member_scoped(&scope, "counter", 0), member(tag("Outer"), "counter"));
    EXPECT_EQ(scope, tag("Outer"));
    // Its access is checked as named in the class that has it.
    EXPECT_EQ(cpp_access_ok(member(tag("Outer"), "counter"), nullptr, inner), 1);
    scope = inner;
    std::string out = testsupport::output_of([&] { cpp_lookup_member_scoped(&scope, "countr", 1); });
    EXPECT_EQ(count_of(out, "'countr' is not a member of 'Outer::Inner', did you mean 'counter'?"), 1) << out;
    EXPECT_EQ(scope, inner);
}

// ---------------------------------------------------------------------------
// Virtual tables

TEST_F(ClassTest, SlotsAndOverriding)
{
    ASSERT_EQ(parse("struct A { virtual int f(); virtual int g(); };"
                    "struct X { virtual void h(); };"
                    "struct B : A { int g(); virtual void n(); };"
                    "struct C : A, X { void h(); int f(); };"),
              "");
    EXPECT_EQ(entry_names(tag("A")->sinfo->vtbl_entries), (std::vector<std::string>{"A::f", "A::g"}));
    // An override takes the inherited slot; a new virtual function a new one.
    EXPECT_EQ(entry_names(tag("B")->sinfo->vtbl_entries), (std::vector<std::string>{"A::f", "B::g", "B::n"}));
    EXPECT_TRUE(member(tag("B"), "n")->finfo->fflags & FF_new_slot);
    EXPECT_FALSE(member(tag("B"), "g")->finfo->fflags & FF_new_slot);
    // B's own table is a copy; A's is unchanged.
    EXPECT_EQ(entry_names(tag("A")->sinfo->vtbl_entries), (std::vector<std::string>{"A::f", "A::g"}));
    // Overriding a function of the non-primary base X: a new own entry and
    // the sub-object's entry with the adjustment minus X's offset.
    Symbol *cc = tag("C");
    EXPECT_EQ(entry_names(cc->sinfo->vtbl_entries), (std::vector<std::string>{"C::f", "A::g", "C::h"}));
    BaseClass *xs = cc->sinfo->subobjects;
    ASSERT_NE(xs, nullptr);
    EXPECT_EQ(xs->base_sym, tag("X"));
    EXPECT_EQ(xs->offset, 4u);
    ASSERT_NE(xs->vtbl_entries, nullptr);
    VtblEntry *e = (VtblEntry *)xs->vtbl_entries->data;
    EXPECT_EQ(e->func, member(cc, "h"));
    EXPECT_EQ(e->adjust, -4);
    // X keeps its own table.
    EXPECT_EQ(((VtblEntry *)tag("X")->sinfo->vtbl_entries->data)->func, member(tag("X"), "h"));
    // An overrider without `virtual` is virtual.
    EXPECT_TRUE(member(tag("B"), "g")->finfo->fflags & FF_virtual);
}

TEST_F(ClassTest, EntriesOfOneNameStayTogether)
{
    ASSERT_EQ(parse("struct A { virtual void a(); };"
                    "struct B : A { virtual void f(int); virtual void g(); virtual void f(char); };"),
              "");
    EXPECT_EQ(entry_names(tag("B")->sinfo->vtbl_entries),
              (std::vector<std::string>{"A::a", "B::f", "B::f", "B::g"}));
    VtblEntry *second = (VtblEntry *)tag("B")->sinfo->vtbl_entries->next->data;
    // The one declared later stands in front.
    EXPECT_EQ(tybasic(second->func->type->params->type->ty), (uint32_t)ty_char);
}

TEST_F(ClassTest, OverrideReturnTypes)
{
    std::string out = parse("struct R1 { virtual int g(); }; struct R2 : R1 { char g(); };");
    EXPECT_EQ(count_of(out, "return type of overriding function 'R2::g' differs from that of 'R1::g'"), 1) << out;
    // Covariant returns through a public base are accepted; through a
    // private one they are not.
    EXPECT_EQ(parse("struct C1 { virtual C1 *cl(); virtual C1 &cr(); };"
                    "struct C2 : C1 { C2 *cl(); C2 &cr(); };"),
              "");
    out = parse("struct C1 { virtual C1 *cl(); }; struct C3 : private C1 { C3 *cl(); };");
    EXPECT_EQ(count_of(out, "return type of overriding function"), 1) << out;
    // A covariant return whose base sits at a non-zero offset needs
    // adjusting.
    ASSERT_EQ(parse("struct Z { virtual void z(); int zz; }; struct C1 { virtual C1 *cl(); };"
                    "struct C4 : Z, C1 { C4 *cl(); };"),
              "");
    BaseClass *s = tag("C4")->sinfo->subobjects;
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(((VtblEntry *)s->vtbl_entries->data)->flags & VTE_covariant);
}

TEST_F(ClassTest, AbstractClasses)
{
    std::string out = parse("struct Abs { virtual void f() = 0; virtual void g() = 0; };"
                            "struct Half : Abs { void f(); };"
                            "struct Full : Half { void g(); };"
                            "extern Full full;\nextern Half half;\nextern Abs abs;\nvoid take(Abs a);");
    EXPECT_TRUE(tag("Abs")->sinfo->sflags & STR_abstract);
    EXPECT_TRUE(tag("Half")->sinfo->sflags & STR_abstract);
    EXPECT_FALSE(tag("Full")->sinfo->sflags & STR_abstract);
    EXPECT_EQ(struct_vtbl_classify(tag("Abs")->sinfo->vtbl_entries), 2);
    EXPECT_EQ(struct_vtbl_classify(tag("Half")->sinfo->vtbl_entries), 1);
    EXPECT_EQ(struct_vtbl_classify(tag("Full")->sinfo->vtbl_entries), 0);
    EXPECT_EQ(count_of(out, "cannot create instance of abstract class 'Half'"), 1) << out;
    EXPECT_EQ(count_of(out, "cannot create instance of abstract class 'Abs'"), 2) << out;
    EXPECT_EQ(count_of(out, "abstract class 'Full'"), 0) << out;
    // A pure function left in a non-primary base's table is abstract too.
    parse("struct P { virtual void p(); }; struct Q { virtual void q() = 0; }; struct R : P, Q { };");
    EXPECT_TRUE(tag("R")->sinfo->sflags & STR_abstract);
}

TEST_F(ClassTest, VirtualBaseEntriesAreAdjustedAtTheFinalLayout)
{
    ASSERT_EQ(parse("struct V { virtual void v(); int vi; };"
                    "struct D : virtual V { int d; void v(); };"),
              "");
    Symbol *d = tag("D");
    BaseClass *vb = d->sinfo->vbases;
    ASSERT_NE(vb, nullptr);
    BaseClass *s = d->sinfo->subobjects;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->base_sym, tag("V"));
    EXPECT_EQ(s->offset, vb->offset);
    VtblEntry *e = (VtblEntry *)s->vtbl_entries->data;
    EXPECT_EQ(e->func, member(d, "v"));
    EXPECT_TRUE(e->flags & VTE_via_vbase);
    EXPECT_EQ(e->adjust, -(int)vb->offset);
}

TEST_F(ClassTest, FinalOverridersOfAVirtualBase)
{
    const char *bases = "struct V { virtual void f(); };"
                        "struct B1 : virtual V { void f(); }; struct B2 : virtual V { void f(); };";
    std::string out = parse(std::string(bases) + "struct D : B1, B2 { };");
    EXPECT_EQ(count_of(out, "ambiguous reference to symbol"), 1) << out;
    EXPECT_EQ(parse(std::string(bases) + "struct D : B1, B2 { void f(); };"), "");
    EXPECT_EQ(parse("struct V { virtual void f(); }; struct B1 : virtual V { void f(); };"
                    "struct B2 : virtual V { }; struct D : B1, B2 { };"),
              "");
}

TEST_F(ClassTest, TableSymbols)
{
    ASSERT_EQ(parse("struct A { virtual int f(); virtual int g(); };"
                    "struct Abs { virtual void p() = 0; };"
                    "struct B : A { };"),
              "");
    Symbol *a = tag("A");
    struct_gen_vtbls(a, sc_extern, 0);
    ASSERT_NE(a->sinfo->vtbl_sym, nullptr);
    EXPECT_STREQ(a->sinfo->vtbl_sym->name, "??_7A@@6B@");
    EXPECT_EQ(a->sinfo->vtbl_sym->sclass, sc_extern);
    EXPECT_EQ(tybasic(a->sinfo->vtbl_sym->type->ty), (uint32_t)ty_array);
    EXPECT_EQ(a->sinfo->vtbl_sym->type->dim, 4u);
    // Asked again as external: nothing new.
    Symbol *first = a->sinfo->vtbl_sym;
    struct_gen_vtbls(a, sc_extern, 0);
    EXPECT_EQ(a->sinfo->vtbl_sym, first);
    // A table of pure functions only is never made.
    struct_gen_vtbls(tag("Abs"), sc_extern, 0);
    EXPECT_EQ(tag("Abs")->sinfo->vtbl_sym, nullptr);
    // A class that shares its primary base's entries shares its table.
    struct_gen_vtbls(tag("B"), sc_extern, 0);
    EXPECT_EQ(tag("B")->sinfo->vtbl_sym, first);

    // The virtual-base table: one element more than virtual bases.
    ASSERT_EQ(parse("struct V { int v; }; struct W { int w; }; struct D : virtual V, virtual W { int d; };"), "");
    Symbol *d = tag("D");
    struct_gen_vbtbls(d, sc_extern, 0);
    ASSERT_NE(d->sinfo->vbtbl_sym, nullptr);
    EXPECT_STREQ(d->sinfo->vbtbl_sym->name, "??_8D@@7B@");
    EXPECT_EQ(d->sinfo->vbtbl_sym->type->dim, 3u);
    struct_gen_vbtbls(tag("V"), sc_extern, 0);
    EXPECT_EQ(tag("V")->sinfo->vbtbl_sym, nullptr);
}

// ---------------------------------------------------------------------------
// Generated members

TEST_F(ClassTest, GeneratedAssignment)
{
    std::string out = parse("struct __declspec(dllexport) C { const int x; C(); };");
    EXPECT_EQ(count_of(out, "cannot generate operator=() for class 'C', member 'x' is const"), 1) << out;
    out = parse("struct __declspec(dllexport) R { int &r; R(); };");
    EXPECT_EQ(count_of(out, "cannot generate operator=() for class 'R', member 'r' is reference"), 1) << out;
    out = parse("class P { P &operator=(const P &); public: P(); };"
                "struct __declspec(dllexport) Q : P { Q(); };");
    EXPECT_EQ(count_of(out, "cannot generate operator =() for class 'Q'"), 1) << out;

    ASSERT_EQ(parse("struct __declspec(dllexport) S { int a; char b; S(); };"), "");
    StructInfo *si = tag("S")->sinfo;
    ASSERT_NE(si->assign, nullptr);
    EXPECT_STREQ(si->assign->name, "?4");
    EXPECT_TRUE(si->assign->finfo->fflags & FF_generated);
    EXPECT_EQ(si->assign->flags & SFL_access, (uint32_t)SFL_public);
    EXPECT_EQ(si->assign->sclass, sc_inline);
    // An inline generated member of an exported class is queued for output.
    EXPECT_TRUE(si->assign->finfo->fflags & (FF_queued | FF_emitted));
    // Without virtual bases the variant for virtual bases is the same.
    EXPECT_EQ(si->vbase_assign, si->assign);
    // The copy constructor is a bitwise copy.
    ASSERT_NE(si->copy_ctor, nullptr);
    EXPECT_TRUE(si->sflags & STR_bitwise_copy);
    EXPECT_TRUE(si->copy_ctor->finfo->fflags & FF_gen_copy_ctor);
}

TEST_F(ClassTest, SurrogateCallMembersForConversionsToFunctionPointers)
{
    ASSERT_EQ(parse("typedef int (*fp)(int, char); struct F { operator fp(); operator int(); };"), "");
    Symbol *f = tag("F");
    Symbol *call = struct_member_lookup(f, "?R");
    ASSERT_NE(call, nullptr);
    EXPECT_TRUE(call->finfo->fflags & FF_surrogate);
    EXPECT_EQ(call->flags & SFL_access, (uint32_t)SFL_public);
    ASSERT_NE(call->finfo->sym2, nullptr);
    EXPECT_TRUE(call->finfo->sym2->finfo->fflags & FF_conversion);
    EXPECT_EQ(paramlist_length(call->type->params), 2);
    EXPECT_EQ(tybasic(call->type->next->ty), (uint32_t)ty_int);
    EXPECT_EQ(call->finfo->next_overload, nullptr);
}

TEST_F(ClassTest, CopyConstructorIsChosenAmongTheConstructors)
{
    ASSERT_EQ(parse("struct A { A(); A(A &); A(const A &, int = 0); A(int); };"), "");
    Symbol *cc = tag("A")->sinfo->copy_ctor;
    ASSERT_NE(cc, nullptr);
    EXPECT_TRUE(cc->type->params->type->next->ty & mTYconst);
    ASSERT_EQ(parse("struct B { B(B &); B(int); };"), "");
    ASSERT_NE(tag("B")->sinfo->copy_ctor, nullptr);
    EXPECT_EQ(tag("B")->sinfo->copy_ctor->type->params->next, nullptr);
}

TEST_F(ClassTest, VariantGettersWithoutVirtualBasesReturnTheMemberItself)
{
    ASSERT_EQ(parse("struct A { ~A(); };"), "");
    Symbol *a = tag("A");
    int members = list_length(a->sinfo->members);
    ASSERT_NE(a->sinfo->dtor, nullptr);
    EXPECT_EQ(struct_get_vbase_dtor(a), a->sinfo->dtor);
    EXPECT_EQ(list_length(a->sinfo->members), members);
}

}  // namespace

// A lattice of diamonds forty deep: every search through the bases visits
// each class once, so reading it takes no time, and the duplicate-base and
// virtual-base checks still find what they look for.
TEST_F(ClassTest, BaseSearchesThroughDeepDiamondsVisitEachClassOnce)
{
    std::string text = "struct A0 { };\n";
    for (int i = 0; i < 40; i++) {
        std::string a = "A" + std::to_string(i), n = std::to_string(i);
        text += "struct B" + n + " : " + a + " { };\n";
        text += "struct C" + n + " : " + a + " { };\n";
        text += "struct A" + std::to_string(i + 1) + " : B" + n + ", C" + n + " { };\n";
    }
    text += "struct Z : A40 { };\n";
    parse(text);
    Symbol *z = tag("Z"), *a40 = tag("A40"), *a0 = tag("A0"), *c39 = tag("C39");
    ASSERT_TRUE(z && a40 && a0 && c39);
    EXPECT_EQ(sym_find_base_class(z->sinfo->bases, a0), z->sinfo->bases);
    EXPECT_EQ(sym_find_base_class(a40->sinfo->bases, c39), a40->sinfo->bases->next);
    EXPECT_EQ(sym_find_base_class(a0->sinfo->bases, z), nullptr);
    EXPECT_EQ(sym_find_base_class(c39->sinfo->bases, z), nullptr);
}
