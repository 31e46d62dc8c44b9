// Function templates read from C++ source: the arguments that deduction
// gives each instance, the calls for which deduction fails, one instance per
// argument list, partial ordering, explicit specializations and explicit
// instantiations.
#include <string>
#include <vector>

#include "foundation/tk.h"
#include "include/bytebuf.h"
#include "include/el.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/cpp.h"
#include "parser/template.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/scope.h"
#include "repr/type.h"
#include "repr/symbol.h"
#include "repr/tytostr.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::TranslationUnitTest;

class TemplateFnTest : public TranslationUnitTest {
protected:
    std::string parse(const std::string &text) { return parse_cpp_unit(text); }

    // The function templates named `name`, in declaration order.
    static std::vector<Symbol *> templates_of(const char *name)
    {
        std::vector<Symbol *> v;
        for (Symbol *f = global(name); f; f = f->finfo ? f->finfo->next_overload : nullptr)
            if (f->sclass == sc_functempl)
                v.push_back(f);
        return v;
    }

    // The instances of `name`: for each, its deduced arguments as text, a
    // type by its spelling, a value by its number and a template by its
    // name, joined with ",".
    static std::vector<std::string> instances_of(const char *name)
    {
        std::vector<std::string> v;
        for (Symbol *f = global(name); f; f = f->finfo ? f->finfo->next_overload : nullptr) {
            if (!f->finfo || !(f->finfo->fflags & FF_template_inst))
                continue;
            std::string text;
            for (Param *a = f->finfo->template_args; a; a = a->next) {
                if (!text.empty())
                    text += ",";
                ByteBuffer buf;
                if (a->type) {
                    std::string t = typetext_of_type(a->type, &buf);
                    while (!t.empty() && t.back() == ' ')
                        t.pop_back();
                    text += t;
                }
                else if (a->default_expr && a->default_expr->op == op_const)
                    text += std::to_string(*(int64_t *)a->default_expr->value);
                else if (a->sym)
                    text += a->sym->name;
                else
                    text += "?";
            }
            v.push_back(text);
        }
        return v;
    }
};

TEST_F(TemplateFnTest, DeducedArguments)
{
    struct Case {
        const char *text;
        const char *want;
    } cases[] = {
        // an array argument reaches T* as a pointer to its element
        {"template<class T> void f(T *); int a[3]; void u() { f(a); }", "int"},
        // const T& against a const int: T is int
        {"template<class T> void f(const T &); extern const int c; void u() { f(c); }", "int"},
        // a value parameter bound from the dimension of an array reference
        {"template<int N> void f(int (&)[N]); int a[5]; void u() { f(a); }", "5"},
        // explicit first argument, the second deduced
        {"template<class T, class U> void f(U); void u() { f<int>(2.0); }", "int,double"},
        // both arguments explicit
        {"template<class T, class U> void f(U); void u() { f<char, long>(2); }", "char,long"},
        // the same type from two arguments
        {"template<class T> void f(T, T); void u() { f('a', 'b'); }", "char"},
        // through two levels of pointers, top-level const of the argument dropped
        {"template<class T> void f(T **); int **const pp = 0; void u() { f(pp); }", "int"},
        // a const pointee stays part of T
        {"template<class T> void f(T *); const char *s; void u() { f(s); }", "char const"},
        // a parameter that needs no deduction is rated like an ordinary one
        {"template<class T> void f(T, long); void u() { f(1.5f, 1); }", "float"},
        // the parameter and the return type of a function argument
        {"template<class T> void f(T (*)(T)); int g(int); void u() { f(g); }", "int"},
        // of a set of overloads, the one whose type deduces
        {"template<class T> void f(void (*)(T)); void h(char); void h(double, int); void u() { f(h); }", "char"},
        // a template template parameter binds to the argument's template
        {"template<class T> struct A { T v; }; template<template<class> class C> void f(C<int>);"
         " A<int> a; void u() { f(a); }", "A"},
        // ... and the pattern's own parameters are deduced with it, from two
        // arguments of the same template
        {"template<class T> struct A { T v; }; template<template<class> class C, class T> void f(C<T> &, C<T> *);"
         " A<char> a; void u() { f(a, &a); }", "A,char"},
        // ... also from a class derived from an instance
        {"template<class T> struct A { T v; }; struct D : A<int> { }; template<template<class> class C>"
         " void f(C<int> &); D d; void u() { f(d); }", "A"},
        // the parameter's own list leaves out an argument it has a default for
        {"template<class T, class U = int> struct P { T t; U u; };"
         " template<template<class, class = int> class C> void f(C<char> *); P<char> *q; void u() { f(q); }", "P"},
    };
    for (const Case &c : cases) {
        std::string out = parse(c.text);
        EXPECT_EQ(count_of(out, "Error"), 0) << c.text << out;
        std::vector<std::string> got = instances_of("f");
        ASSERT_EQ(got.size(), 1u) << c.text << out;
        EXPECT_EQ(got[0], c.want) << c.text;
    }
}

TEST_F(TemplateFnTest, DeductionFailuresAreNoMatch)
{
    const char *cases[] = {
        // T bound twice to different types
        "template<class T> void f(T, T); void u() { f(1, 2L); }",
        // no pointer to deduce T* from
        "template<class T> void f(T *); void u() { f(1); }",
        // a pointer is no array reference
        "template<int N> void f(int (&)[N]); int *p; void u() { f(p); }",
        // more arguments than parameters
        "template<class T> void f(T); void u() { f(1, 2); }",
        // two overloads of the argument deduce
        "template<class T> void f(void (*)(T)); void h(int); void h(char); void u() { f(h); }",
        // qualifiers of the pointee that the parameter lacks
        "template<class T> void f(T *, T *); const int *a; int *b; void u() { f(b, a); }",
        // a template template parameter bound to two different templates
        "template<class T> struct A { T v; }; template<class T> struct B { T v; };"
        " template<template<class> class C> void f(C<int>, C<int>); A<int> a; B<int> b; void u() { f(a, b); }",
        // the pattern's argument differs from the instance's
        "template<class T> struct A { T v; }; template<template<class> class C> void f(C<int>);"
        " A<char> a; void u() { f(a); }",
        // a class that is no template's instance
        "template<template<class> class C> void f(C<int>); struct S { int v; } s; void u() { f(s); }",
    };
    for (const char *text : cases) {
        std::string out = parse(text);
        EXPECT_EQ(count_of(out, "no match for function '"), 1) << text << out;
        EXPECT_EQ(count_of(out, "Error"), 1) << text << out;
        EXPECT_TRUE(instances_of("f").empty()) << text;
    }
}

TEST_F(TemplateFnTest, OneInstancePerArgumentList)
{
    std::string out = parse("template<class T> T f(T x) { return x; }\n"
                            "void u() { f(1); f(2); f<int>('c'); f('c'); f<char>(3); }\n");
    EXPECT_EQ(count_of(out, "Error"), 0) << out;
    EXPECT_EQ(instances_of("f"), (std::vector<std::string>{"int", "char"}));
}

TEST_F(TemplateFnTest, ATemplateNamedForAPointerToFunctionIsItsInstance)
{
    std::string out = parse("template<class T> void tf(T);\n"
                            "void take(void (*)(int));\n"
                            "void u() { take(tf); }\n"
                            "void (*fp)(char) = tf;\n"
                            "void (*fq)(long) = &tf<long>;\n");
    EXPECT_EQ(count_of(out, "Error"), 0) << out;
    EXPECT_EQ(instances_of("tf"), (std::vector<std::string>{"int", "char", "long"}));
}

// A call whose arguments leave a template parameter without a value is
// reported once and makes no instance, also when an instance that agrees
// with what was deduced exists already.
TEST_F(TemplateFnTest, ChosenInstanceWithUndeducibleArgumentsIsReported)
{
    const char *cases[] = {
        "template<class T, class U> T f(U);\n"
        "template char f<char, double>(double);\n"
        "void u() { f(1.0); }\n",
        "template<class T, class U> T f(U);\n"
        "void u() { f<char>(1.0); f(1.0); }\n",
    };
    for (const char *text : cases) {
        std::string out = parse(text);
        EXPECT_EQ(count_of(out, "template-argument 'T' has no value in template function specialization"), 1)
            << text << out;
        EXPECT_EQ(count_of(out, "Error"), 1) << text << out;
        EXPECT_EQ(instances_of("f"), (std::vector<std::string>{"char,double"})) << text;
    }
}

TEST_F(TemplateFnTest, PartialOrdering)
{
    std::string out = parse("template<class T> void f(T);\n"
                            "template<class T> void f(T *);\n"
                            "template<class T, class U> void f(T, U);\n"
                            "template<class T> void f(T, T);\n");
    EXPECT_EQ(count_of(out, "Error"), 0) << out;
    std::vector<Symbol *> t = templates_of("f");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_TRUE(template_more_specialized(t[1], t[0], 0));   // T* is a T
    EXPECT_FALSE(template_more_specialized(t[0], t[1], 0));  // but not every T is a pointer
    EXPECT_TRUE(template_more_specialized(t[3], t[2], 0));   // (T, T) is a (T, U)
    EXPECT_FALSE(template_more_specialized(t[2], t[3], 0));
    EXPECT_FALSE(template_more_specialized(t[1], t[2], 0));  // one parameter against two
}

TEST_F(TemplateFnTest, ExplicitSpecializations)
{
    // The specialization's tokens are used for int: the primary's body,
    // wrong for int, is never read for it.
    std::string out = parse("template<class T> int f(T x) { return x.member; }\n"
                            "template<> int f<int>(int x) { return x; }\n"
                            "template<> int f(char x) { return x; }\n"
                            "void u() { f(1); f('c'); }\n");
    EXPECT_EQ(count_of(out, "Error"), 0) << out;
    EXPECT_EQ(instances_of("f"), (std::vector<std::string>{"int", "char"}));

    out = parse("template<class T> void f(T) { }\n"
                "void u() { f(1); }\n"
                "template<> void f<int>(int) { }\n");
    EXPECT_EQ(count_of(out, "specialization for 'f' must appear before use"), 1) << out;

    // A member of one instance defined after "template<>": the body sees
    // the instance's members, and only that instance has the definition.
    out = parse("template<class T> struct A { T v; int f(); };\n"
                "template<> int A<char>::f() { return v; }\n"
                "A<char> ac;\n"
                "A<long> al;\n");
    EXPECT_EQ(count_of(out, "Error"), 0) << out;
    Symbol *ac = global("ac"), *al = global("al");
    ASSERT_TRUE(ac && al);
    Symbol *fc = cpp_find_member(ac->type->tag, "f", 0), *fl = cpp_find_member(al->type->tag, "f", 0);
    ASSERT_TRUE(fc && fl);
    EXPECT_TRUE(fc->flags & SFL_defined);
    EXPECT_FALSE(fl->flags & SFL_defined);
}

TEST_F(TemplateFnTest, ExplicitInstantiations)
{
    std::string out = parse("template<class T> T f(T x) { return x; }\n"
                            "template int f<int>(int);\n"
                            "template char f(char);\n"
                            "template long f<long>(long);\n"
                            "int g(int);\n"
                            "template int g(int);\n"
                            "template int x;\n");
    EXPECT_EQ(instances_of("f"), (std::vector<std::string>{"int", "char", "long"}));
    EXPECT_EQ(count_of(out, "unrecognized explicit instantiation"), 2) << out;
    EXPECT_EQ(count_of(out, "Error"), 2) << out;
}

TEST_F(TemplateFnTest, DeclarationDiagnostics)
{
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"template<class T> void f(T) { }\ntemplate<class T> void f(T) { }", "'f' is already defined"},
        {"template<class T> int v;", "function expected"},
        {"struct C { template<class T> virtual void m(T); };", "virtual storage class is illegal in this context"},
        {"template<class T> struct A { void m(); };\ntemplate<class T, class U> void A<U>::m() { }",
         "order of arguments must match template parameter list"},
        {"template<class T> explicit T f(T x) { return x; }\nvoid u() { f(1); }",
         "explicit is only for constructor declarations"},
        {"template<class T> void f(T);\nvoid u() { f<3>(1); }",
         "type-argument expected for parameter 'T' of template 'f'"},
        {"template<class T> T make();\nvoid u() { make(); }",
         "template-argument 'T' has no value in template function specialization"},
        // instances inside instances stop at a fixed depth
        {"template<class T> void r(T x) { r(&x); }\nvoid u() { r(1); }", "template instances nested too deeply at 'r'"},
    };
    for (const Case &c : cases) {
        std::string out = parse(std::string(c.text) + "\nint after;\n");
        EXPECT_EQ(count_of(out, c.message), 1) << c.text << out;
        EXPECT_EQ(count_of(out, "Error"), 1) << c.text << out;
        EXPECT_TRUE(global("after")) << c.text;
    }
}

TEST_F(TemplateFnTest, BrokenDeclarationsEndInDiagnostics)
{
    // Each of these once ended in an internal error; now the run reports
    // what is wrong and reads on.
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"template<class T> struct A { void m(); };\n"
         "template<class T, class U> void A<U>::m() { }\n"
         "A<int> a; int s = sizeof(a);",
         "order of arguments must match template parameter list"},
        {"template<class T> struct A { T v; template<class U> U conv(U); };\n"
         "template<class T> template<class U> TU A<T>::conv(U u) { return u; }\n"
         "A<double> ad; enum { c = sizeof(ad.conv(1)) };",
         "function expected"},
        {"template<class T}> struct B { T b; };\n"
         "extern B<char> bc; template<class T> T base(B<T> &); enum { e = sizeof(base(bc)) };",
         "may not be a floating point, class, or void type"},
    };
    for (const Case &c : cases) {
        std::string out = parse(std::string(c.text) + "\nint after;\n");
        EXPECT_EQ(count_of(out, c.message), 1) << c.text << out;
        EXPECT_TRUE(global("after")) << c.text;
    }
    std::string out = parse("int g(int); void u() { g<int>(1); }\nint after;\n");
    EXPECT_TRUE(global("after")) << out;
}

TEST_F(TemplateFnTest, MemberAndFriendTemplates)
{
    std::string out = parse("struct C {\n"
                            "    template<class T> int m(T);\n"
                            "    template<class T> static char s(T) { return 0; }\n"
                            "    template<class T> friend long fr(T, C);\n"
                            "};\n"
                            "extern C c;\n"
                            "enum { mm = sizeof(c.m(1)), ss = sizeof(C::s(1.0)), ff = sizeof(fr(1, c)) };\n");
    EXPECT_EQ(count_of(out, "Error"), 0) << out;
    Symbol *mm = global("mm"), *ss = global("ss"), *ff = global("ff");
    ASSERT_TRUE(mm && ss && ff);
    EXPECT_EQ(*(int64_t *)mm->value->value, 4);
    EXPECT_EQ(*(int64_t *)ss->value->value, 1);
    EXPECT_EQ(*(int64_t *)ff->value->value, 4);
    // Constructor templates, of a class and of a class template's instance.
    out = parse("struct D { template<class U> D(U) { } };\n"
                "template<class T> struct E { template<class U> E(U, T) { } };\n"
                "D d(1.0);\n"
                "E<char> e(1L, 'c');\n");
    EXPECT_EQ(count_of(out, "Error"), 0) << out;
    Symbol *d = testsupport::file_tag("D", SCOPE_cpp_file_tags | SCOPE_global);
    ASSERT_TRUE(d && d->sinfo && d->sinfo->ctor);
    EXPECT_EQ(d->sinfo->ctor->sclass, sc_functempl);
    int made = 0;
    for (Symbol *f = d->sinfo->ctor; f; f = f->finfo->next_overload)
        made += (f->finfo->fflags & (FF_template_inst | FF_ctor)) == (FF_template_inst | FF_ctor);
    EXPECT_EQ(made, 1);
}

TEST_F(TemplateFnTest, ConversionTemplates)
{
    // Declared without a complaint about the parameter's type, and listed
    // with the class's conversion functions.
    std::string out = parse("struct X { template<class T> operator T(); };\n");
    EXPECT_EQ(count_of(out, "Error"), 0) << out;
    Symbol *x = testsupport::file_tag("X", SCOPE_cpp_file_tags | SCOPE_global);
    ASSERT_TRUE(x && x->sinfo && x->sinfo->conversion_fns);
    Symbol *c = (Symbol *)x->sinfo->conversion_fns->data;
    EXPECT_EQ(c->sclass, sc_functempl);
    EXPECT_TRUE(c->finfo->fflags & FF_conversion);
}

TEST_F(TemplateFnTest, FriendTemplates)
{
    std::string out = parse("struct C { template<class T> friend long fr(T, C); };\n");
    EXPECT_EQ(count_of(out, "Error"), 0) << out;
    Symbol *fr = global("fr");
    ASSERT_TRUE(fr && fr->sclass == sc_functempl);
    ASSERT_TRUE(fr->finfo->friend_of);
    EXPECT_STREQ(((Symbol *)fr->finfo->friend_of->data)->name, "C");
}

TEST_F(TemplateFnTest, BoundValuesReplaceValueParameters)
{
    start_cpp_run();
    TypeNode *int_type = typenode_basic_types[ty_int];
    int_type->refcount += 2;
    Symbol *n = sym_create("N", sc_const, int_type);
    Symbol *m = sym_create("M", sc_const, int_type);
    // N * 2 + M, with N bound to 5 and M to nothing.
    ExprNode *e = expr_make_binary(op_add, int_type,
                                   expr_make_binary(op_mul, int_type, expr_make_var(n), expr_make_int_const(int_type, 2)),
                                   expr_make_var(m));
    Param *deduced = nullptr;
    paramlist_append(&deduced, nullptr)->name = mem_copy_string("N");
    deduced->default_expr = expr_make_int_const(int_type, 5);
    paramlist_append(&deduced, nullptr)->name = mem_copy_string("M");
    e = template_expr_subst(e, deduced);
    ASSERT_EQ(e->op, op_add);
    ASSERT_EQ(e->left->left->op, op_const);
    EXPECT_EQ(*(int64_t *)e->left->left->value, 5);
    EXPECT_EQ(e->right->op, op_var);   // M has no value and stays
    EXPECT_EQ(e->right->sym, m);
    expr_free_tree(e);
    paramlist_free(&deduced);
}

}  // namespace
