// Namespaces and using read from C++ source text: definitions, reopening,
// aliases, the unnamed namespace, qualified and unqualified lookup through
// using-directives (cycles included), using-declarations at namespace
// scope, the same-entity test and the diagnostics of each.
#include <cstring>
#include <string>
#include <vector>

#include "include/symbol.h"
#include "include/type.h"
#include "parser/cpp.h"
#include "parser/nspace.h"
#include "parser/nwc.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::TranslationUnitTest;

// Tests feed source text to the parser through parse, then check the diagnostics it returns and
// the symbols left behind. Global and ns look names up with aliases resolved, while raw_global
// shows the alias symbol itself.
class NspaceTest : public TranslationUnitTest {
protected:
    void TearDown() override
    {
        nspace_reset();
        TranslationUnitTest::TearDown();
    }

    // Reads `text` as a C++ translation unit and returns the diagnostics.
    std::string parse(const std::string &text)
    {
        // Each call starts a new unit and clears the namespace state, so a test can parse several
        // texts that reuse the same names. Symbols fetched after one call belong to that unit and
        // should not be compared with those of a later one.
        start_unit(language(true));
        nspace_reset();
        open_main(text);
        return read_declarations();
    }

    // Reads `text` and a declaration after it: the text gives `message` as
    // its one error, and reading goes on to the declaration.
    void expect_one_error(const std::string &text, const char *message)
    {
        std::string out = parse(text + "int after;\n");
        // The two counts work together: the expected message appears once, and no other error
        // follows from it. The trailing declaration then shows that the parser found its way back
        // to a good starting point.
        EXPECT_EQ(count_of(out, message), 1) << text << out;
        EXPECT_EQ(count_of(out, "Error"), 1) << text << out;
        EXPECT_TRUE(global("after")) << text;
    }

    // The namespace reached from file scope by the names in turn.
    static Symbol *ns(std::vector<const char *> path)
    {
        Symbol *s = nullptr;
        for (const char *name : path) {
            // The first name is looked up at file scope and each later one as a direct member of
            // the namespace before it. A missing name, or one that is no namespace, gives null, as
            // does an empty path.
            s = s ? nspace_lookup_member(name, s) : global(name);
            if (!s || s->sclass != sc_namespace)
                return nullptr;
        }
        return s;
    }

    // The raw symbol of the name in the file-scope tree (aliases kept).
    static Symbol *raw_global(const char *name)
    {
        return scopestack_lookup_first(name, SCOPE_global | SCOPE_no_filter);
    }

    // The functions an overload chain stands for, in chain order.
    static std::vector<Symbol *> chain_targets(Symbol *f)
    {
        std::vector<Symbol *> out;
        // The limit of 100 keeps a chain that loops back on itself from hanging the test, which
        // then fails on the size instead. An alias is replaced by the function it stands for, so
        // chains from different scopes can be compared directly.
        for (Symbol *g = f; g && out.size() < 100; g = g->finfo ? g->finfo->next_overload : nullptr)
            out.push_back(g->sclass == sc_funcalias ? g->finfo->alias_of : g);
        return out;
    }
};

// ---------------------------------------------------------------------------
// Definitions and lookup

TEST_F(NspaceTest, MembersAreFoundByQualifiedAndUnqualifiedNames)
{
    EXPECT_EQ(parse("namespace N { int a; namespace M { int b; } }\n"
                    "namespace N { int c = a; namespace M { int d = b + a; } }\n"
                    "int e = N::a + N::M::b + ::N::c;\n"
                    "namespace N { int f = M::d; }\n"),
              "");
    Symbol *n = ns({"N"});
    Symbol *m = ns({"N", "M"});
    ASSERT_TRUE(n && m);
    EXPECT_EQ(m->scope, n);
    for (const char *name : {"a", "c", "f"}) {
        // The names a, c and f come from three separate openings of N, and all must end up as
        // members of the one namespace symbol.
        Symbol *s = nspace_lookup_member(name, n);
        ASSERT_TRUE(s) << name;
        EXPECT_EQ(s->scope, n) << name;
    }
    EXPECT_TRUE(nspace_lookup_member("d", m));
    // A lookup in N does not descend into M, so d is found only where it was declared.
    EXPECT_FALSE(nspace_lookup_member("d", n));
    EXPECT_FALSE(global("a"));
    EXPECT_TRUE(global("e"));
    // The namespace levels are gone again.
    EXPECT_EQ(scope_stack->kind, SCOPE_global);
}

TEST_F(NspaceTest, ANameThatIsNoNamespaceCannotBeReopened)
{
    std::string out = parse("int N;\nnamespace N { int skipped; }\nint after;\n");
    EXPECT_EQ(count_of(out, "'N' is already defined"), 1) << out;
    // The whole body after the failed name is passed over, so its declaration must not leak into
    // file scope, and the declaration after the closing brace must still be read.
    EXPECT_FALSE(global("skipped"));
    EXPECT_TRUE(global("after"));
}

TEST_F(NspaceTest, SyntaxErrorsAreReportedOnceAndParsingGoesOn)
{
    // Each row is a complete text read in its own unit, which is why several can define Y. The
    // rows cover a missing token, a name of the wrong kind and a name that is not found.
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"namespace 5;\n", "identifier expected"},
        {"namespace W int;\n", "'{' expected"},
        {"namespace Y {}\nnamespace Z = Y int;\n", "';' expected following namespace alias definition"},
        {"int i;\nusing namespace i;\n", "'i' is not a namespace name"},
        {"namespace Y {}\nusing namespace Y int;\n", "';' expected to close using-directive"},
        {"namespace Y { int y; }\nusing Y::y int;\n", "';' expected to close using-declaration"},
        {"using namespace nowhere;\n", "undefined identifier 'nowhere'"},
        {"namespace Y {}\nint v = Y::nothing;\n", "'nothing' is not a member of namespace 'Y'"},
        {"namespace Y {}\nusing Y::nothing;\n", "'nothing' is not a member of namespace 'Y'"},
    };
    for (const Case &c : cases) {
        expect_one_error(c.text, c.message);
    }
}

TEST_F(NspaceTest, AliasesNameTheirNamespaceOnce)
{
    // Repeating an alias for the same namespace is accepted without a message. XX is defined
    // through X, so the lookup on the right side has to follow an alias as well.
    EXPECT_EQ(parse("namespace Y { namespace YY { int v; } }\n"
                    "namespace X = Y;\nnamespace X = Y;\n"
                    "namespace XX = X::YY;\n"
                    "int w = X::YY::v + XX::v;\n"),
              "");
    Symbol *x = raw_global("X");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->sclass, sc_alias);
    EXPECT_EQ(x->alias_target, ns({"Y"}));
    // No second symbol stands beside the first.
    EXPECT_FALSE(x->left && !strcmp(x->left->name, "X"));
    EXPECT_FALSE(x->right && !strcmp(x->right->name, "X"));
    // The resolved lookup returns the inner namespace itself, not an alias to X::YY, so nothing
    // depends on X afterwards.
    EXPECT_EQ(global("XX"), ns({"Y", "YY"}));
    // An alias may repeat itself, but it may not take a name already used by a variable.
    EXPECT_EQ(count_of(parse("int X;\nnamespace Y {}\nnamespace X = Y;\n"), "'X' is already defined"), 1);
}

TEST_F(NspaceTest, TheUnnamedNamespaceIsNominatedWhereItStands)
{
    EXPECT_EQ(parse("namespace { int hidden; }\nint seen = hidden;\n"
                    "namespace N { namespace { int inner; } int k = inner; }\n"),
              "");
    EXPECT_FALSE(global("hidden"));   // not in the file scope's own tree
    // The lookup across the C++ scopes follows the implied directive and finds the name that the
    // file scope's own tree lacks.
    Symbol *h = scopestack_lookup("hidden", SCOPE_mask_cpp);
    ASSERT_TRUE(h);
    ASSERT_TRUE(h->scope);
    EXPECT_EQ(h->scope->sclass, sc_namespace);
    // The namespace has a generated internal name, which messages must not show; the pretty name
    // prints it as unique instead.
    EXPECT_EQ(std::string(h->scope->name).substr(0, 2), "?%");
    EXPECT_STREQ(cpp_pretty_name(h), "unique::hidden");
    // The same split holds inside N: the direct member lookup misses the name, while the search
    // that follows directives finds it.
    EXPECT_FALSE(nspace_lookup_member("inner", ns({"N"})));
    EXPECT_TRUE(nspace_search("inner", ns({"N"})));
}

// ---------------------------------------------------------------------------
// Using-directives

TEST_F(NspaceTest, CyclicDirectivesEndTheSearch)
{
    // B is opened empty first so that A can nominate it, and is then reopened to nominate A, which
    // closes the loop. The two names declared nowhere force the search through the full cycle
    // without an early hit, and each must still give just one error.
    std::string out = parse("namespace B { }\n"
                            "namespace A { using namespace B; int a1; }\n"
                            "namespace B { using namespace A; int b1; }\n"
                            "using namespace A;\n"
                            "int u = qqqqqq;\n"
                            "int v = A::zzzzzz;\n"
                            "int w = a1 + b1 + A::b1 + B::a1;\n");
    EXPECT_EQ(count_of(out, "undefined identifier 'qqqqqq'"), 1) << out;
    EXPECT_EQ(count_of(out, "'zzzzzz' is not a member of namespace 'A'"), 1) << out;
    EXPECT_EQ(count_of(out, "Error"), 2) << out;
    Symbol *a = ns({"A"}), *b = ns({"B"});
    ASSERT_TRUE(a && b);
    // The directive lists are back after every walk.
    ASSERT_TRUE(a->symlist && b->symlist);
    // Each list holds exactly the one namespace nominated in the source, so a walk that broke the
    // cycle by changing the lists would show up here if it failed to restore them.
    EXPECT_EQ(a->symlist->data, b);
    EXPECT_EQ(b->symlist->data, a);
    EXPECT_FALSE(a->symlist->next);
    EXPECT_FALSE(nspace_search("nothing", a));
}

TEST_F(NspaceTest, AReopenedNamespaceSeesItsDirectivesAgain)
{
    EXPECT_EQ(parse("namespace X { int x; }\n"
                    "namespace N { using namespace X; }\n"
                    "namespace N { int y = x; }\n"),
              "");
    // Without the directive in the first opening, the same use of x fails. This shows that the
    // success above comes from the remembered directive and not from a wider lookup.
    EXPECT_EQ(count_of(parse("namespace X { int x; }\nnamespace N { }\nnamespace N { int y = x; }\n"),
                       "undefined identifier 'x'"),
              1);
    // Outside N the directive nominates nothing.
    EXPECT_EQ(count_of(parse("namespace X { int x; }\nnamespace N { using namespace X; }\nint y = x;\n"),
                       "undefined identifier 'x'"),
              1);
}

TEST_F(NspaceTest, ADirectiveAddedToANominatedNamespaceReachesItsUsers)
{
    // File scope nominates M before M nominates N: N's names become
    // visible at file scope all the same, and M lists N once.
    EXPECT_EQ(parse("namespace M { }\nusing namespace M;\n"
                    "namespace N { int n; }\n"
                    "namespace M { using namespace N; using namespace N; }\n"
                    "int v = n + M::n;\n"),
              "");
    // The nominated namespaces hang on the symlist of the namespace that names them, so a second
    // directive for the same one must find it there and add nothing.
    Symbol *m = ns({"M"});
    ASSERT_TRUE(m && m->symlist);
    EXPECT_EQ(m->symlist->data, ns({"N"}));
    EXPECT_FALSE(m->symlist->next);
}

TEST_F(NspaceTest, TwoVariablesThroughDirectivesAreAmbiguousTwoFunctionsAreNot)
{
    std::string out = parse("namespace X { int x; int f(int); }\n"
                            "namespace Y { int x; int f(char); }\n"
                            "namespace XY { using namespace X; using namespace Y; }\n"
                            "using namespace X;\nusing namespace Y;\n"
                            "int a = XY::x;\n"
                            "int b = x;\n");
    // One report comes from the qualified XY::x and one from the plain x, since both lookups reach
    // X::x and Y::x.
    EXPECT_EQ(count_of(out, "ambiguous reference to symbol"), 2) << out;
    Symbol *xy = ns({"XY"});
    ASSERT_TRUE(xy);
    std::string quiet = testsupport::output_of([&] {
        // Functions met through different directives may overload each other, here f(int) and
        // f(char), so the search returns a function and prints nothing.
        Symbol *f = nspace_search("f", xy);
        ASSERT_TRUE(f);
        EXPECT_TRUE(sym_is_function(f));
    });
    EXPECT_EQ(quiet, "");
    // An ambiguous search reports the clash and still returns a symbol, so its caller can go on
    // without a second error for a missing name.
    std::string again = testsupport::output_of([&] { EXPECT_TRUE(nspace_search("x", xy)); });
    EXPECT_EQ(count_of(again, "ambiguous reference to symbol"), 1) << again;
}

TEST_F(NspaceTest, AMemberOfTheNamespaceHidesWhatItsDirectivesBring)
{
    // N::x and O::x would clash if the directives were followed. The empty output shows that a
    // member of M itself ends the search before they are consulted.
    EXPECT_EQ(parse("namespace N { int x; }\n"
                    "namespace O { int x; }\n"
                    "namespace M { using namespace N; using namespace O; int x; }\n"
                    "int *y = &M::x;\n"),
              "");
    Symbol *m = ns({"M"});
    ASSERT_TRUE(m);
    EXPECT_EQ(nspace_search("x", m), nspace_lookup_member("x", m));
}

TEST_F(NspaceTest, TheSameExternCEntityInTwoNamespacesIsOne)
{
    EXPECT_EQ(parse("namespace P { extern \"C\" int cf(int); extern \"C\" int cv; int pv; extern \"C\" int cw; }\n"
                    "namespace Q { extern \"C\" int cf(int); extern \"C\" int cv; int pv; extern \"C\" long cw; }\n"
                    "namespace PQ { using namespace P; using namespace Q; }\n"
                    "int use = PQ::cv;\n"),
              "");
    Symbol *p = ns({"P"}), *q = ns({"Q"});
    ASSERT_TRUE(p && q);
    // Two extern C declarations count as one entity only when name and type agree: cw is int in P
    // and long in Q, and cv and cw differ in name. The two pv variables have C++ linkage, so each
    // belongs to its namespace, though a symbol is still the same as itself.
    struct Case {
        Symbol *a, *b;
        bool same;
    } cases[] = {
        {nspace_lookup_member("cf", p), nspace_lookup_member("cf", q), true},
        {nspace_lookup_member("cv", p), nspace_lookup_member("cv", q), true},
        {nspace_lookup_member("pv", p), nspace_lookup_member("pv", q), false},
        {nspace_lookup_member("cw", p), nspace_lookup_member("cw", q), false},
        {nspace_lookup_member("cv", p), nspace_lookup_member("cw", p), false},
        {nspace_lookup_member("pv", p), nspace_lookup_member("pv", p), true},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(c.a && c.b);
        EXPECT_EQ(nspace_same_entity(c.a, c.b), c.same) << c.a->name << " " << c.b->name;
    }
    // An overload alias is compared as the function it stands for, so it matches the declaration
    // in Q just as its target does.
    Symbol *alias = sym_new_overload_alias(cases[0].a);
    EXPECT_TRUE(nspace_same_entity(alias, cases[0].b));
}

TEST_F(NspaceTest, BlockDirectivesAndDeclarationsEndWithTheirBlock)
{
    // In m the directive names N, which only nominates X, so x and y are reached in two steps.
    EXPECT_EQ(parse("namespace X { int x; int y; }\n"
                    "namespace N { using namespace X; }\n"
                    "inline int m() { using namespace N; return x + y; }\n"
                    "inline int p() { using X::y; return y; }\n"),
              "");
    // Each body uses a name after the block that introduced it has ended: an inner block, a
    // function with a directive, and a function with a using-declaration. The valid uses before it
    // must stay silent, so just one error is expected.
    struct Case {
        const char *body;
        const char *missing;
    } cases[] = {
        {"inline int k() { { using namespace X; } return x; }\n", "'x'"},
        {"inline int m() { using namespace X; return x; }\ninline int n() { return y; }\n", "'y'"},
        {"inline int p() { using X::y; return y; }\ninline int q() { return y; }\n", "'y'"},
    };
    for (const Case &c : cases) {
        std::string out = parse(std::string("namespace X { int x; int y; }\n") + c.body);
        EXPECT_EQ(count_of(out, std::string("undefined identifier ") + c.missing), 1) << c.body << out;
        EXPECT_EQ(count_of(out, "Error"), 1) << c.body << out;
    }
}

TEST_F(NspaceTest, LongChainsOfDirectivesAreCutAtTheBound)
{
    std::string text = "namespace n0 { int last; }\n";
    // Each namespace nominates the one before it, so a search from the top must pass through them
    // one at a time. The chain is ten links longer than the bound.
    for (int i = 1; i <= NSPACE_WALK_DEPTH_MAX + 10; i++)
        text += "namespace n" + std::to_string(i) + " { using namespace n" + std::to_string(i - 1) + "; }\n";
    std::string top = "n" + std::to_string(NSPACE_WALK_DEPTH_MAX + 10);
    std::string out = parse(text + "int v = " + top + "::nothing;\n");
    // The search of the last line is cut too, and says so once.
    std::string last = "t.h(" + std::to_string(NSPACE_WALK_DEPTH_MAX + 12) + ") : Error: ";
    EXPECT_EQ(count_of(out, last), 1) << out.substr(out.size() > 400 ? out.size() - 400 : 0);
    EXPECT_EQ(count_of(out, last + "illegal combination of types"), 1);
    // The depth counter must return to zero even when a walk is cut short. A leftover count would
    // make later searches hit the bound too early.
    EXPECT_EQ(nspace_state.walk_depth, 0);
    // Within the bound the chain is searched to its end.
    EXPECT_EQ(parse("namespace n0 { int last; }\nnamespace n1 { using namespace n0; }\n"
                    "namespace n2 { using namespace n1; }\nint v = n2::last;\n"),
              "");
}

// ---------------------------------------------------------------------------
// Using-declarations

TEST_F(NspaceTest, UsingAFunctionBringsEveryOverload)
{
    // The second using of g must add nothing, or the chain would hold six entries instead of
    // three. For h, the file scope already has a function of its own, which the using-declaration
    // has to extend and not replace.
    EXPECT_EQ(parse("namespace A { int g(int); int g(char); int g(long); }\n"
                    "using A::g;\nusing A::g;\n"
                    "int h(double);\n"
                    "namespace A { int h(int); }\n"
                    "using A::h;\n"),
              "");
    Symbol *a = ns({"A"});
    ASSERT_TRUE(a);
    std::vector<Symbol *> in_a = chain_targets(nspace_lookup_member("g", a));
    ASSERT_EQ(in_a.size(), 3u);
    Symbol *g = raw_global("g");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->sclass, sc_funcalias);
    // The targets are the same function symbols in the same order as in A, so the aliases carry no
    // copies of the functions.
    EXPECT_EQ(chain_targets(g), in_a);
    // A function of that name in the scope gets the aliases appended.
    Symbol *h = raw_global("h");
    ASSERT_TRUE(h);
    std::vector<Symbol *> hs = chain_targets(h);
    ASSERT_EQ(hs.size(), 2u);
    // The function declared at file scope stays at the head, and the alias for A::h follows it.
    EXPECT_EQ(hs[0], h);
    EXPECT_EQ(hs[1], nspace_lookup_member("h", a));
}

TEST_F(NspaceTest, UsingOtherNamesMakesAliasesOrHiddenTags)
{
    // The names cover the different outcomes: v and T become aliases, while the tag S has to share
    // its name with a variable. The enumerator is written A::e1 because using A::E brings the tag
    // alone.
    EXPECT_EQ(parse("namespace A { int v; struct S { int m; }; enum E { e1 }; typedef int T; }\n"
                    "using A::v;\nusing A::v;\n"
                    "int S;\nusing A::S;\n"
                    "using A::E;\nusing A::T;\n"
                    "int w = v + A::e1 + sizeof(T);\n"),
              "");
    Symbol *a = ns({"A"});
    ASSERT_TRUE(a);
    Symbol *v = raw_global("v");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->sclass, sc_alias);
    EXPECT_EQ(v->alias_target, nspace_lookup_member("v", a));
    // The tag went behind the variable of the same name.
    Symbol *s = raw_global("S");
    ASSERT_TRUE(s);
    EXPECT_NE(s->sclass, sc_alias);
    // A variable and a tag may share a name, so the struct is linked through hidden and the plain
    // name still finds the variable.
    EXPECT_EQ(s->hidden, nspace_lookup_member("S", a));
    EXPECT_EQ(global("E"), nspace_lookup_member("E", a));
    // The enumerators stay members of the namespace.
    EXPECT_FALSE(global("e1"));
    Symbol *t = raw_global("T");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->sclass, sc_alias);
    EXPECT_EQ(t->alias_target->sclass, sc_typedef);
}

TEST_F(NspaceTest, UsingDeclarationsInAClassMakeMemberAndFunctionAliases)
{
    // D can name the protected p because it derives from B, and E makes m public again although
    // its base is private. Both must pass without a message.
    EXPECT_EQ(parse("struct B { int m; int f(int); int f(char); protected: int p; };\n"
                    "struct D : B { using B::m; using B::f; using B::p; };\n"
                    "struct E : private B { public: using B::m; };\n"),
              "");
    Symbol *b = global("B"), *d = global("D");
    ASSERT_TRUE(b && d && b->sinfo && d->sinfo);
    Symbol *m = sym_tree_find("m", d->sinfo->member_table);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->sclass, sc_memalias);
    EXPECT_EQ(m->alias_target, sym_tree_find("m", b->sinfo->member_table));
    // The alias records the base class it was reached through, here B as the only step.
    ASSERT_TRUE(m->symlist);
    EXPECT_EQ(m->symlist->data, b);
    EXPECT_FALSE(m->symlist->next);
    // Every overload of f stands in D as an alias carrying the path.
    std::vector<Symbol *> in_b = chain_targets(sym_tree_find("f", b->sinfo->member_table));
    ASSERT_EQ(in_b.size(), 2u);
    Symbol *f = sym_tree_find("f", d->sinfo->member_table);
    EXPECT_EQ(chain_targets(f), in_b);
    // The loop reads finfo without a test, which holds because each entry must be a function
    // alias. Every alias needs its own path, not just the first in the chain.
    for (Symbol *g = f; g; g = g->finfo->next_overload) {
        EXPECT_EQ(g->sclass, sc_funcalias);
        EXPECT_TRUE(g->symlist && g->symlist->data == b);
    }
}

TEST_F(NspaceTest, UsingDeclarationsInAClassReportWhatTheyCannotName)
{
    // Each row follows a common definition of B whose q is private. The rows cover a class that is
    // no base, an inaccessible member, a template-id, a missing semicolon and a class member named
    // outside a class.
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"struct F { int k; };\nstruct G : B { using F::k; };\n", "'F' must be a public base class of 'G'"},
        {"struct H : B { using B::q; };\n", "is not accessible"},
        {"struct I : B { using B::f<int>; };\n", "using-declaration cannot name template-id 'B::f'"},
        {"struct J : B { using B::m int; };\n", "';' expected to close using-declaration"},
        {"using B::m;\n", "'B::m' is a member, and this is not a member declaration"},
    };
    for (const Case &c : cases) {
        expect_one_error(std::string("struct B { int m; int f(int); private: int q; };\n") + c.text, c.message);
    }
}

TEST_F(NspaceTest, ATagBehindAnAliasInANamespaceLeavesTheAliasTargetAlone)
{
    EXPECT_EQ(parse("namespace A { int S; }\n"
                    "namespace B { struct S { int m; }; }\n"
                    "namespace M { using A::S; using B::S; }\n"),
              "");
    Symbol *a_s = nspace_lookup_member("S", ns({"A"}));
    ASSERT_TRUE(a_s);
    // The hidden link must be set on the alias in M and not on the variable it points to.
    // Otherwise the struct from B would also appear behind S inside A, which never mentioned it.
    EXPECT_FALSE(a_s->hidden);
    // Reading the member tree directly returns the alias symbol itself, which is what carries the
    // hidden tag.
    Symbol *in_m = sym_tree_find("S", ns({"M"})->ns_members);
    ASSERT_TRUE(in_m);
    EXPECT_EQ(in_m->sclass, sc_alias);
    EXPECT_EQ(in_m->hidden, nspace_lookup_member("S", ns({"B"})));
}

// ---------------------------------------------------------------------------
// Qualified definitions

TEST_F(NspaceTest, AQualifiedDefinitionMustStandInAnEnclosingNamespace)
{
    // The expected number serves for both the specific message and all errors, so 0 means a silent
    // parse and 1 means nothing beyond the report. File scope encloses A, and A encloses AA, but B
    // does not enclose A.
    struct Case {
        const char *text;
        int reports;
    } cases[] = {
        {"namespace A { extern int x; }\nint A::x = 1;\n", 0},
        {"namespace A { namespace AA { extern int x; } int AA::x = 1; }\n", 0},
        {"namespace A { extern int x; }\nnamespace B { int A::x = 1; }\n", 1},
        {"namespace A { void f(); }\nnamespace B { void A::f() { int local = 1; } }\n", 1},
        {"namespace A { void f(); }\nvoid A::f() { int local = 1; }\n", 0},
    };
    // The function rows have a body with a local variable, so a rejected definition must still
    // have its body read without further errors.
    for (const Case &c : cases) {
        std::string out = parse(c.text);
        EXPECT_EQ(count_of(out, "does not enclose member"), c.reports) << c.text << out;
        EXPECT_EQ(count_of(out, "Error"), c.reports) << c.text << out;
    }
    // The full wording is checked once, because the count above would also accept a message that
    // named the wrong namespace or member.
    EXPECT_NE(parse("namespace A { extern int x; }\nnamespace B { int A::x = 1; }\n")
                  .find("namespace 'B' does not enclose member 'A::x' of namespace 'A'"),
              std::string::npos);
}

} // namespace
