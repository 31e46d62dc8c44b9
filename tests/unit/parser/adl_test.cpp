// Argument-dependent lookup over declarations read from C++ source text:
// the namespaces and classes that argument types bring in (classes, their
// bases, enums, unions, pointers, functions, member pointers, class-template
// instances) and the result that the lookup gives the call.
#include <string>
#include <vector>

#include "include/el.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/adl.h"
#include "parser/nspace.h"
#include "parser/nwc.h"
#include "repr/el.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::TranslationUnitTest;

class AdlTest : public TranslationUnitTest {
protected:
    std::vector<ExprNode *> nodes;

    void TearDown() override
    {
        for (ExprNode *e : nodes)
            expr_free_tree(e);
        list_release(&args);
        adl_reset();
        nspace_reset();
        TranslationUnitTest::TearDown();
    }

    ListCell *args = nullptr;

    void parse(const std::string &text)
    {
        start_unit(language(true));
        nspace_reset();
        open_main(text);
        ASSERT_EQ(read_declarations(), "");
    }

    static Symbol *ns(const char *name)
    {
        Symbol *s = global(name);
        return s && s->sclass == sc_namespace ? s : nullptr;
    }

    static Symbol *member(const char *nspace, const char *name)
    {
        Symbol *n = ns(nspace);
        return n ? nspace_lookup_member(name, n) : nullptr;
    }

    // Appends an argument of the type of the named file-scope variable.
    void arg(const char *variable)
    {
        Symbol *v = global(variable);
        ASSERT_TRUE(v) << variable;
        ExprNode *e = expr_make_var(v);
        nodes.push_back(e);
        list_add_last(e, &args);
    }

    std::vector<Symbol *> associated()
    {
        ListCell *list = adl_associated(args);
        std::vector<Symbol *> out;
        for (ListCell *c = list; c; c = c->next)
            out.push_back((Symbol *)c->data);
        list_release(&list);
        return out;
    }

    static std::vector<Symbol *> set_members(Symbol *set)
    {
        std::vector<Symbol *> out;
        for (ListCell *c = set->symlist; c; c = c->next)
            out.push_back((Symbol *)c->data);
        return out;
    }
};

TEST_F(AdlTest, AClassArgumentFindsTheFunctionOfItsNamespace)
{
    parse("namespace N { struct C { int m; }; int f(C); }\n"
          "N::C x;\n");
    arg("x");
    Symbol *c = member("N", "C");
    ASSERT_TRUE(c);
    EXPECT_EQ(associated(), (std::vector<Symbol *>{c, ns("N")}));
    EXPECT_EQ(adl_lookup("f", nullptr, args), member("N", "f"));
    EXPECT_EQ(adl_lookup("nothing", nullptr, args), nullptr);
}

TEST_F(AdlTest, TypesBringInTheirEntities)
{
    parse("namespace B { struct Base { int b; }; }\n"
          "namespace D { struct Derived : B::Base { int d; }; }\n"
          "namespace E { enum Colour { red }; }\n"
          "namespace U { union V { int i; }; }\n"
          "namespace P { struct Q { int q; }; }\n"
          "namespace F { struct R { int r; }; }\n"
          "D::Derived derived;\n"
          "E::Colour colour;\n"
          "U::V onion;\n"
          "P::Q **pointer;\n"
          "int (*function)(F::R *);\n"
          "int plain;\n");
    struct Case {
        const char *variable;
        std::vector<Symbol *> entities;
    } cases[] = {
        // A base brings its namespace, not itself.
        {"derived", {member("D", "Derived"), ns("B"), ns("D")}},
        {"colour", {ns("E")}},
        // A union brings its namespace only, never itself.
        {"onion", {ns("U")}},
        {"pointer", {member("P", "Q"), ns("P")}},
        {"function", {member("F", "R"), ns("F")}},
        {"plain", {}},
    };
    for (const Case &c : cases) {
        list_release(&args);
        arg(c.variable);
        EXPECT_EQ(associated(), c.entities) << c.variable;
    }
    // Each entity is entered once, the newest at the head.
    list_release(&args);
    arg("onion");
    arg("colour");
    arg("onion");
    EXPECT_EQ(associated(), (std::vector<Symbol *>{ns("E"), ns("U")}));
}

TEST_F(AdlTest, AClassTemplateInstanceBringsItsTemplateAndArguments)
{
    parse("namespace M { struct T { int t; }; }\n"
          "namespace K { struct Inst { int i; }; struct Tmpl { int p; }; }\n"
          "K::Inst *instance;\n");
    Symbol *inst = member("K", "Inst");
    Symbol *t = member("M", "T");
    ASSERT_TRUE(inst && t);
    // The instance as the template machinery marks one: the template it
    // came from and its argument list.
    Symbol *tmpl = member("K", "Tmpl");
    inst->sinfo->template_sym = tmpl;
    Param *p = paramlist_new_param();
    p->type = t->type;
    inst->sinfo->template_args = p;
    arg("instance");
    EXPECT_EQ(associated(), (std::vector<Symbol *>{t, ns("M"), inst, ns("K")}));
    inst->sinfo->template_args = nullptr;
    inst->sinfo->template_sym = nullptr;
    p->type = nullptr;
}

TEST_F(AdlTest, ResultsAreTheOrdinaryOneAFunctionOrANewSet)
{
    parse("namespace N { struct C { int m; }; int f(C); }\n"
          "namespace O { struct D { int n; }; int f(D); }\n"
          "int f(double);\n"
          "int g(int);\n"
          "N::C x;\nO::D y;\nint z;\n");
    Symbol *ordinary = global("f");
    ASSERT_TRUE(ordinary);
    // No associated entity: the ordinary result as it was.
    arg("z");
    EXPECT_EQ(adl_lookup("f", ordinary, args), ordinary);
    EXPECT_EQ(adl_lookup("f", nullptr, args), nullptr);
    // The entities find nothing: the ordinary result again.
    list_release(&args);
    arg("x");
    EXPECT_EQ(adl_lookup("g", global("g"), args), global("g"));
    // Two functions make a set named after its first member.
    list_release(&args);
    arg("x");
    arg("y");
    Symbol *set = adl_lookup("f", nullptr, args);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->sclass, sc_adl);
    std::vector<Symbol *> two = set_members(set);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_STREQ(set->name, "f");
    EXPECT_EQ(set->type, two[0]->type);
    EXPECT_TRUE((two == std::vector<Symbol *>{member("N", "f"), member("O", "f")}) ||
                (two == std::vector<Symbol *>{member("O", "f"), member("N", "f")}));
    list_release(&set->symlist);
    // An ordinary result the entities do not hold goes to the head.
    set = adl_lookup("f", ordinary, args);
    ASSERT_TRUE(set);
    std::vector<Symbol *> three = set_members(set);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0], ordinary);
    list_release(&set->symlist);
}

TEST_F(AdlTest, AliasesAndTypedefsAreNoCandidates)
{
    parse("namespace A { int h(int); }\n"
          "namespace N { struct C { int m; }; using A::h; typedef int hf(C); }\n"
          "N::C x;\n");
    arg("x");
    EXPECT_EQ(adl_lookup("h", nullptr, args), nullptr);
    EXPECT_EQ(adl_lookup("hf", nullptr, args), nullptr);
}

} // namespace
