// Class templates read from C++ source: instances found again by their
// arguments, completed only when something needs their members, the bare
// template name inside the body, default arguments that use earlier ones,
// partial and explicit specializations and the diagnostics of argument
// lists and specializations.
#include <string>
#include <vector>

#include "foundation/tk.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/template.h"
#include "parser/template_internal.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::member_of;
using testsupport::TranslationUnitTest;

// Each test feeds C++ source to the parser as one unit, then checks the diagnostics text and looks
// up file-scope names to inspect the resulting symbols. Class identity is tested by comparing tag
// pointers, layout by the computed sizes, and the choice of a template body by which member names
// exist. The last tests build parameter lists by hand and call the template routines directly,
// after start_cpp_run has set up the state that a parse would otherwise provide.
class TemplateClassTest : public TranslationUnitTest {
protected:
    // Overwritten by each parse, so a test that parses several texts must check it before the next
    // one.
    std::string out;   // the diagnostics of the last parse

    void parse(const std::string &text) { out = parse_cpp_unit(text); }

    // The class of a file-scope object, or of the object a file-scope
    // pointer points to.
    static Symbol *class_of(const char *name)
    {
        // The lookup goes by name in the symbols of the latest parse, so a test calls this again
        // after each new text.
        Symbol *s = global(name);
        if (!s || !s->type)
            return nullptr;
        TypeNode *t = s->type;
        // One step is taken, through a pointer or an array, so A<int> *p gives the tag of A<int>
        // while a pointer to a pointer gives nullptr. A type without a next is left as it is and
        // fails the struct test below.
        if (tybasic(t->ty) != ty_struct && t->next)
            t = t->next;
        return tybasic(t->ty) == ty_struct ? t->tag : nullptr;
    }

    // TF_forward stays set while a class is named but its body has not been read. A null tag
    // counts as incomplete, so ASSERT_TRUE(complete(x)) also guards the dereferences that follow
    // it.
    static bool complete(Symbol *tag) { return tag && !(tag->type->tflags & TF_forward); }
};

TEST_F(TemplateClassTest, EqualArgumentsNameOneInstance)
{
    // The spellings differ where the arguments do not: signed int is int, and 3+4 must be folded
    // to 7 before instances are compared. A<unsigned> and B<8> are the counterexamples that must
    // stay separate.
    parse("template<class T> struct A { T x; };\n"
          "template<int N> struct B { char c[N]; };\n"
          "A<int> a1; A<int> a2; A<signed int> a3; A<unsigned> a4;\n"
          "B<3+4> b1; B<7> b2; B<8> b3;\n");
    EXPECT_EQ(out, "");
    ASSERT_NE(class_of("a1"), nullptr);
    EXPECT_EQ(class_of("a1"), class_of("a2"));
    EXPECT_EQ(class_of("a1"), class_of("a3"));
    EXPECT_NE(class_of("a1"), class_of("a4"));
    EXPECT_EQ(class_of("b1"), class_of("b2"));
    EXPECT_NE(class_of("b1"), class_of("b3"));
    // The decorated name is built from the folded value: $0 introduces an integer, and values from
    // 1 to 10 are written as the digit one lower, so 7 becomes 6.
    EXPECT_STREQ(class_of("b1")->name, "?$B@$06");
    EXPECT_EQ(class_of("b1")->sinfo->size, 7u);
    EXPECT_EQ(class_of("b3")->sinfo->size, 8u);
}

TEST_F(TemplateClassTest, BodyIsReadOnlyWhenTheClassIsNeeded)
{
    // Apart from the last line, each instance is first named through a pointer, which leaves it
    // incomplete. The construct beside it, such as sizeof or s->x, is then what has to complete
    // it. A different argument on each line keeps one use from completing the instance of another.
    parse("template<class T> struct A { T x; };\n"
          "A<char> *p;\n"
          "A<short> *q; enum { S = sizeof(A<short>) };\n"
          "A<int> *r; struct D : A<int> { };\n"
          "A<long> *s; int f() { return s->x; }\n"
          "A<double> object;\n");
    EXPECT_EQ(out, "");
    // p is the control case: if naming an instance completed it at once, the checks below would
    // pass without proving anything.
    EXPECT_FALSE(complete(class_of("p"))) << "a pointer alone needs no body";
    EXPECT_TRUE(complete(class_of("q"))) << "sizeof";
    EXPECT_EQ(class_of("q")->sinfo->size, 2u);
    EXPECT_TRUE(complete(class_of("r"))) << "base class";
    EXPECT_TRUE(complete(class_of("s"))) << "member access";
    EXPECT_TRUE(complete(class_of("object"))) << "object definition";
    EXPECT_EQ(class_of("object")->sinfo->size, 8u);
}

TEST_F(TemplateClassTest, BareNameInsideTheBodyIsTheInstance)
{
    // A and A<T> must both lead back to the instance being read, although it is still incomplete
    // at that point. A<char> inside A<int> must not be caught by that rule and gives another tag.
    parse("template<class T> struct A { T v; A *next; A<T> *same; A<char> *other; };\n"
          "A<int> a;\n");
    EXPECT_EQ(out, "");
    Symbol *inst = class_of("a");
    ASSERT_TRUE(complete(inst));
    Symbol *next = member_of(inst, "next");
    Symbol *same = member_of(inst, "same");
    Symbol *other = member_of(inst, "other");
    ASSERT_TRUE(next && same && other);
    // The member's type is the pointer, its next is the pointed-to class, and the tag there is
    // compared by address with the instance.
    EXPECT_EQ(next->type->next->tag, inst);
    EXPECT_EQ(same->type->next->tag, inst);
    EXPECT_NE(other->type->next->tag, inst);
    EXPECT_EQ(tybasic(member_of(inst, "v")->type->ty), (uint32_t)ty_int);
}

TEST_F(TemplateClassTest, DefaultsUseTheEarlierArguments)
{
    // A default is evaluated with the earlier parameters already bound: C<short> gets U = short*,
    // B<char> gets N = 1 and B<double> gets N = 8.
    parse("template<class T, class U = T*> struct C { U u; };\n"
          "template<class T, int N = sizeof(T)> struct B { char c[N]; };\n"
          "C<short> c; B<char> b1; B<double> b2; B<char, 1> b3;\n");
    EXPECT_EQ(out, "");
    Symbol *u = member_of(class_of("c"), "u");
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(ty_attr_table[tybasic(u->type->ty)] & TYA_pointer);
    EXPECT_EQ(tybasic(u->type->next->ty), (uint32_t)ty_short);
    EXPECT_EQ(class_of("b1")->sinfo->size, 1u);
    EXPECT_EQ(class_of("b2")->sinfo->size, 8u);
    // Defaults have to be filled in before the instance is searched for, otherwise B<char> and
    // B<char, 1> would become two classes.
    EXPECT_EQ(class_of("b1"), class_of("b3")) << "the default and the written value are one argument";
}

TEST_F(TemplateClassTest, ArgumentsInsideABodyUseTheBoundValues)
{
    // With N = 3, the member b is B<4> and a is A< B<3> >. The file-scope b4 and a3 write the same
    // arguments directly, so both routes have to end at the same tags.
    parse("template<int N> struct B { char c[N]; };\n"
          "template<class T> struct A { T t; };\n"
          "template<int N> struct H { B<N+1> b; A< B<N> > a; };\n"
          "H<3> h; B<4> b4; A< B<3> > a3;\n");
    EXPECT_EQ(out, "");
    Symbol *h = class_of("h");
    ASSERT_TRUE(complete(h));
    // B<4> takes 4 bytes and A< B<3> > takes 3. Everything is made of char, so no padding is added
    // and the sum is 7.
    EXPECT_EQ(h->sinfo->size, 7u);
    EXPECT_EQ(member_of(h, "b")->type->tag, class_of("b4"));
    EXPECT_EQ(member_of(h, "a")->type->tag, class_of("a3"));
}

TEST_F(TemplateClassTest, MostSpecializedPartialSpecializationIsChosen)
{
    // Each body has a telltale member name that shows which one was read. A<int**> fits T* with T
    // = int* and also T** with T = int, and the second must win as the more specialized. V<1+2,
    // double> fits V<3, T> after folding, and W< A<short> > needs T deduced from inside another
    // instance's argument list.
    parse("template<class T> struct A { char primary; };\n"
          "template<class T> struct A<T*> { char one; };\n"
          "template<class T> struct A<T**> { char two; };\n"
          "template<class T> struct A<const T> { char constant; };\n"
          "template<class T, class U> struct P { char primary; };\n"
          "template<class T> struct P<T, T> { char same; };\n"
          "template<int N, class T> struct V { char primary; };\n"
          "template<class T> struct V<3, T> { T three; };\n"
          "template<class T> struct W { char primary; };\n"
          "template<class T> struct W< A<T> > { T inner; };\n"
          "A<int**> a1; A<char*> a2; A<long> a3; A<const int> a4;\n"
          "P<int, int> p1; P<int, long> p2;\n"
          "V<1+2, double> v1; V<4, double> v2;\n"
          "W< A<short> > w1; W<short> w2;\n");
    EXPECT_EQ(out, "");
    struct Case {
        const char *object, *member;
    } cases[] = {
        {"a1", "two"},   {"a2", "one"},   {"a3", "primary"}, {"a4", "constant"}, {"p1", "same"},
        {"p2", "primary"}, {"v1", "three"}, {"v2", "primary"}, {"w1", "inner"},  {"w2", "primary"},
    };
    for (const Case &c : cases) {
        Symbol *tag = class_of(c.object);
        // Stops the test at an unresolved object, since member_of and the checks after the loop
        // need a class whose body was read.
        ASSERT_TRUE(complete(tag)) << c.object;
        EXPECT_NE(member_of(tag, c.member), nullptr) << c.object << " should hold " << c.member;
    }
    // The deduced argument is bound inside the specialization's body.
    EXPECT_EQ(tybasic(member_of(class_of("v1"), "three")->type->ty), (uint32_t)ty_double);
    EXPECT_EQ(tybasic(member_of(class_of("w1"), "inner")->type->ty), (uint32_t)ty_short);
}

TEST_F(TemplateClassTest, ExplicitSpecializationReplacesThePrimaryBody)
{
    // A<float> renames the member from x to f, so the absence of x proves that nothing was merged
    // from the primary. A<char> is declared without a body, which is why a2 is a pointer: an
    // object would need the complete class.
    parse("template<class T> struct A { T x; };\n"
          "template<> struct A<float> { double f; };\n"
          "template<> struct A<char>;\n"
          "A<float> a1; A<char> *a2; A<int> a3;\n");
    EXPECT_EQ(out, "");
    EXPECT_NE(member_of(class_of("a1"), "f"), nullptr);
    EXPECT_EQ(member_of(class_of("a1"), "x"), nullptr);
    EXPECT_FALSE(complete(class_of("a2"))) << "declared as specialized, never defined";
    EXPECT_NE(member_of(class_of("a3"), "x"), nullptr);
}

TEST_F(TemplateClassTest, MembersOfAnInstanceAreDefinedThroughItsQualifiedName)
{
    // W reaches A's members both ways: A<T>::type depends on T and has to wait for the instance,
    // while A<char>::type can be resolved at once. The static member count is defined for A<int>
    // without a template header.
    parse("template<class T> struct A { static int count; typedef T type; struct In { T y; }; };\n"
          "int A<int>::count = 3;\n"
          "A<short>::type s;\n"
          "template<class T> struct W { typename A<T>::type w; A<char>::type v; typename A<T>::In in; };\n"
          "W<double> w;\n");
    EXPECT_EQ(out, "");
    Symbol *s = global("s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(tybasic(s->type->ty), (uint32_t)ty_short);
    Symbol *w = class_of("w");
    ASSERT_TRUE(complete(w));
    EXPECT_EQ(tybasic(member_of(w, "w")->type->ty), (uint32_t)ty_double);
    EXPECT_EQ(tybasic(member_of(w, "v")->type->ty), (uint32_t)ty_char);
    // w is a double at offset 0, v a char at 8, and in holds a double and so is aligned to 16.
    // That gives 16 + 8 = 24.
    EXPECT_EQ(w->sinfo->size, 24u);
}

// A class template names a base in a member name: with arguments, the
// instance they give; without, the instance that the object's class is or
// derives from.
TEST_F(TemplateClassTest, ClassTemplateQualifiesAMemberName)
{
    // D has its own double x that hides the char x of its base, so the sizes tell which one a
    // qualifier reached: 1 for A's and 8 for D's. E gets to A<char> through D, and q points to an
    // instance itself. In p->x < b the name is no template, so the < must stay a comparison.
    parse("template<class T> struct A { T x; int f(); static int g(); };\n"
          "struct D : A<char> { double x; }; struct E : D { }; template<class T> struct Z { };\n"
          "D *p; E *e; A<short> *q;\n"
          "char s1[sizeof(p->A::x)], s2[sizeof(p->A<char>::x)], s3[sizeof(p->x)];\n"
          "char s4[sizeof(e->A::x)], s5[sizeof(q->A::x)], s6[sizeof(q->A<short>::x)];\n"
          "int call(int b) { return p->A<char>::f() + e->A::g() + (p->x < b); }\n");
    EXPECT_EQ(out, "");
    const struct {
        const char *name;
        uint32_t size;
    } sizes[] = {{"s1", 1}, {"s2", 1}, {"s3", 8}, {"s4", 1}, {"s5", 2}, {"s6", 2}};
    for (const auto &c : sizes) {
        // The array objects carry the sizeof results as their lengths, so the size of each
        // object's type is the value to check.
        ASSERT_NE(global(c.name), nullptr) << c.name;
        EXPECT_EQ(typenode_size(global(c.name)->type), c.size) << c.name;
    }

    // Inside a class derived from an instance, and in its member
    // functions, the bare name is that instance.
    parse("template<class T> struct A { T x; static int g(); };\n"
          "struct E : A<short> { char own[sizeof(A::x)]; A *self; int h() { return A::g() + A::x; } };\n"
          "E e;\n");
    EXPECT_EQ(out, "");
    Symbol *e = class_of("e");
    ASSERT_TRUE(complete(e));
    ASSERT_TRUE(member_of(e, "own") && member_of(e, "self"));
    EXPECT_EQ(typenode_size(member_of(e, "own")->type), 2u);
    ASSERT_NE(e->sinfo->bases, nullptr);
    // The base is compared by tag, which shows that the bare A in E's body was bound to the
    // existing base instance and not to a new one.
    EXPECT_EQ(member_of(e, "self")->type->next->tag, e->sinfo->bases->base_sym);

    // The first expression gives arguments for an instance that D does not derive from. The second
    // has no :: after the argument list, so A is taken as the member name. The third uses a
    // template that no base of D comes from, so the bare name cannot stand for an instance and
    // arguments are required.
    struct Case {
        const char *expr, *message;
    } errors[] = {
        {"p->A<int>::x", "must be a public base class of 'D'"},
        {"p->A<char> + 1", "'A' is not a member of 'D'"},
        {"p->Z::x", "'<' expected following Z"},
    };
    for (const Case &c : errors) {
        // The expression is placed inside a function body with another declaration after it.
        // Finding that declaration shows that the parser recovered from the error.
        parse(std::string("template<class T> struct A { T x; }; template<class T> struct Z { };\n"
                          "struct D : A<char> { }; D *p;\n"
                          "int f() { return ") + c.expr + "; }\nint after;\n");
        EXPECT_EQ(count_of(out, c.message), 1) << c.expr << "\n" << out;
        EXPECT_EQ(count_of(out, "Internal error"), 0) << c.expr << "\n" << out;
        EXPECT_NE(global("after"), nullptr) << c.expr;
    }
}

// A member class template defined outside its class: for every instance
// (under the names the definition gives its parameters), for the instance
// of one explicit specialization's arguments, or explicitly specialized for
// arguments of its own. Sizes as clang gives them for the 32-bit Windows target.
TEST_F(TemplateClassTest, MemberTemplatesDefinedOutsideTheirClass)
{
    // The sizes identify the definition used. In the first case B<short>::In<char> is 2 + 1
    // rounded up to 4, and B<char>::In<char> is 1 + 1 = 2. In the second, a char, a padding byte
    // and three shorts give 8. Where a special definition adds a double, a char beside it makes
    // 16: in the last case B<int> gives 16, while B<short> still follows the general definition
    // and gives 4.
    struct Case {
        const char *text;
        uint32_t x_size, y_size;
    } cases[] = {
        {"template<class T> struct B { template<class U> struct In; };"
         " template<class T> template<class U> struct B<T>::In { T t; U u; };"
         " B<short>::In<char> x; B<char>::In<char> y;",
         4, 2},
        {"template<class T> struct B { template<class U> struct In; };"
         " template<class T> template<class V> struct B<T>::In { T t; V v[3]; };"
         " B<char>::In<short> x; B<char>::In<short> y;",
         8, 8},
        {"template<class T> struct B { template<class U> struct In { U u; }; };"
         " template<> template<class U> struct B<int>::In { U u; double d; };"
         " B<int>::In<char> x; B<char>::In<char> y;",
         16, 1},
        // explicit specializations of a member template of an instance and
        // of a member template of an explicit specialization
        {"template<class T> struct B { template<class U> struct In { U u; }; };"
         " template<> template<> struct B<int>::In<char> { double d; char c[3]; };"
         " B<int>::In<char> x; B<int>::In<short> y;",
         16, 2},
        {"template<class T> struct A { }; template<> struct A<int> { template<class U> struct M { U u; }; };"
         " template<> struct A<int>::M<long> { char c; }; A<int>::M<long> x; A<int>::M<short> y;",
         1, 2},
        // the instance's own definition wins over the one for every instance
        {"template<class T> struct B { template<class U> struct In; };"
         " template<class T> template<class U> struct B<T>::In { T t; U u; };"
         " template<> template<class U> struct B<int>::In { U u; double d; };"
         " B<int>::In<char> x; B<short>::In<char> y;",
         16, 4},
    };
    for (const Case &c : cases) {
        parse(c.text);
        EXPECT_EQ(out, "") << c.text;
        Symbol *x = class_of("x"), *y = class_of("y");
        ASSERT_TRUE(complete(x) && complete(y)) << c.text << out;
        EXPECT_EQ(x->sinfo->size, c.x_size) << c.text;
        EXPECT_EQ(y->sinfo->size, c.y_size) << c.text;
    }
    // Two definitions for the same B<int>::In differ in their member name, yet the second must be
    // refused and reported once, with reading continuing at the next line.
    parse("template<class T> struct B { template<class U> struct In; };"
          " template<> template<class U> struct B<int>::In { U u; };"
          " template<> template<class U> struct B<int>::In { U v; };\nint after;\n");
    EXPECT_EQ(count_of(out, "'In' is already defined"), 1) << out;
    EXPECT_NE(global("after"), nullptr);
}

// A member defined outside the primary template is given to the primary's
// instances only: a partial or explicit specialization has members of its
// own.
TEST_F(TemplateClassTest, OutOfClassMembersReachThePrimarysInstancesOnly)
{
    // P is instantiated after f is defined, and Q both before and after its specialization but
    // ahead of f's definition, so both orders are covered. P<T, int> and Q<char> declare no f: if
    // the definition were offered to them, a diagnostic would appear and the empty output would
    // fail.
    parse("template<class T, class U> struct P { int f(); };\n"
          "template<class T> struct P<T, int> { int g; };\n"
          "template<class T, class U> int P<T, U>::f() { return 1; }\n"
          "P<char, int> p1; P<char, char> p2;\n"
          "template<class T> struct Q { int f(); };\n"
          "Q<int> q1;\n"
          "template<> struct Q<char> { int k; };\n"
          "Q<char> q2;\n"
          "template<class T> int Q<T>::f() { return sizeof(T); }\n"
          "int after;\n");
    EXPECT_EQ(out, "");
    EXPECT_NE(global("after"), nullptr);
    EXPECT_NE(member_of(class_of("p1"), "g"), nullptr);
    EXPECT_NE(member_of(class_of("q2"), "k"), nullptr);
}

// A member defined with a partial specialization's pattern as its qualifier
// belongs to that specialization: its instances get it, whether made before
// or after the definition, and the primary's instances do not.
TEST_F(TemplateClassTest, OutOfClassMembersOfAPartialSpecialization)
{
    // The definition calls its parameter U where the specialization says T, so the two must be
    // matched by position in the pattern. A w exists in the specialization alone, so giving this
    // body to A<int> would also produce a diagnostic. a1 and a2 come before the definitions, a3
    // and a4 after them.
    parse("template<class T> struct A { int f(); };\n"
          "template<class T> struct A<T*> { T w[2]; T f(); };\n"
          "A<int> a1; A<short*> a2;\n"
          "template<class U> U A<U*>::f() { return w[1]; }\n"
          "template<class T> int A<T>::f() { return 1; }\n"
          "A<char> a3; A<long*> a4;\n"
          "int after;\n");
    EXPECT_EQ(out, "");
    EXPECT_NE(global("after"), nullptr);
    struct Want {
        const char *object;
        // The result type tells the two f apart: A<short*> has T = short and returns short, while
        // the primary's f returns int for whatever argument.
        uint32_t result;
    } wants[] = {{"a1", ty_int}, {"a2", ty_short}, {"a3", ty_int}, {"a4", ty_long}};
    for (const Want &w : wants) {
        Symbol *f = member_of(class_of(w.object), "f");
        ASSERT_NE(f, nullptr) << w.object;
        EXPECT_TRUE(f->flags & SFL_defined) << w.object;
        // The next of a function's type is its return type.
        EXPECT_EQ(tybasic(f->type->next->ty), w.result) << w.object;
    }
}

// A qualifier that is neither the parameters in order nor the pattern of a
// partial specialization is reported and its definition given to no one.
TEST_F(TemplateClassTest, QualifierMatchingNoSpecializationIsReported)
{
    // T& is neither the plain list T nor the pattern T*, so f must stay declared but undefined in
    // both A<int> and A<int*>.
    parse("template<class T> struct A { int f(); };\n"
          "template<class T> struct A<T*> { int f(); };\n"
          "template<class T> int A<T&>::f() { return 1; }\n"
          "A<int> a1; A<int*> a2;\n");
    EXPECT_EQ(count_of(out, "order of arguments must match template parameter list"), 1) << out;
    EXPECT_FALSE(member_of(class_of("a1"), "f")->flags & SFL_defined);
    EXPECT_FALSE(member_of(class_of("a2"), "f")->flags & SFL_defined);
}

TEST_F(TemplateClassTest, InstancesOfABefriendedTemplateAreFriends)
{
    // v is virtual so that its body is needed by the objects a and n although nothing calls it.
    // Without that, the access to secret would not be examined. The friend declaration also comes
    // before the template A is defined.
    parse("class C { int secret; template<class T> friend struct A; };\n"
          "template<class T> struct A { virtual int v(C *c) { return c->secret; } };\n"
          "template<class T> struct N { virtual int v(C *c) { return c->secret; } };\n"
          "A<int> a; N<int> n;\n"
          "struct B { int peek(C *c) { return c->secret; } };\n");
    // The two reports belong to N<int>::v and B::peek. A's body is on the second line of the text,
    // so the next check makes sure that neither report comes from there.
    EXPECT_EQ(count_of(out, "member 'C::secret' of class 'C' is not accessible"), 2) << out;
    EXPECT_EQ(count_of(out, "t.h(2)"), 0) << out;
}

// A friend declaration naming a specialization is reported and kept: the
// instances whose arguments it matches, made before it or after, are the
// class's friends; others are not.
TEST_F(TemplateClassTest, FriendSpecializationsBefriendMatchingInstances)
{
    // In each text a matches the friend's pattern and b does not. The third makes both instances
    // before the class C exists, so the declaration has to search existing instances as well as
    // apply to later ones. The last fixes a value, 2, and leaves the type open.
    struct Case {
        const char *text;
    } cases[] = {
        {"template<class T> struct A { T t; }; class C { template<class T> friend class A<T*>; };"
         " C c; A<int*> a; A<int> b;"},
        {"template<class T> struct A { T t; }; class C { template<> friend class A<short>; };"
         " C c; A<short> a; A<char> b;"},
        {"template<class T> struct A { T t; }; A<char**> a; A<char> b;"
         " class C { template<class T> friend class A<T*>; }; C c;"},
        {"template<int N, class T> struct A { T t[N]; }; class C { template<class T> friend class A<2, T>; };"
         " C c; A<2, char> a; A<3, char> b;"},
    };
    for (const Case &c : cases) {
        parse(c.text);
        EXPECT_EQ(count_of(out, "friend declaration 'A' cannot declare partial specialization"), 1) << c.text << out;
        Symbol *cls = class_of("c"), *a = class_of("a"), *b = class_of("b");
        ASSERT_TRUE(cls && complete(a) && complete(b)) << c.text << out;
        // The friend list of C holds class symbols, so membership is tested with the tag itself.
        EXPECT_NE(list_find_item(a, cls->sinfo->friend_classes), nullptr) << c.text;
        EXPECT_EQ(list_find_item(b, cls->sinfo->friend_classes), nullptr) << c.text;
    }
}

// A class template named through a template template parameter takes the
// missing arguments from the parameter's own defaults, which may name its
// earlier parameters; the template's own defaults fill the rest.
TEST_F(TemplateClassTest, TemplateTemplateParameterDefaults)
{
    // In the first case C<char> becomes P<char, short>, 1 byte, 1 of padding and 2, so 4. In the
    // second V is double*, giving 8 + 4 rounded up to 16. The third supplies both arguments, so
    // the double default must not appear and the size is 2. In the last the parameter's default 5
    // takes precedence over the template's own 3.
    struct Case {
        const char *text;
        uint32_t size;
    } cases[] = {
        {"template<class A, class B> struct P { A a; B b; };"
         " template<template<class, class = short> class C> struct X { C<char> m; }; X<P> x;",
         4},
        {"template<class A, class B> struct P { A a; B b; };"
         " template<template<class U, class V = U *> class C> struct X { C<double> m; }; X<P> x;",
         16},
        {"template<class A, class B = double> struct P { A a; B b; };"
         " template<template<class, class> class C> struct X { C<char, char> m; }; X<P> x;",
         2},
        {"template<class A, int N = 3> struct P { A a[N]; };"
         " template<template<class, int = 5> class C> struct X { C<char> m; }; X<P> x;",
         5},
    };
    for (const Case &c : cases) {
        parse(c.text);
        EXPECT_EQ(out, "") << c.text;
        Symbol *x = class_of("x");
        ASSERT_TRUE(complete(x)) << c.text << out;
        EXPECT_EQ(x->sinfo->size, c.size) << c.text;
    }
}

// Each text gives the message once, and reading goes on to the next
// declaration.
TEST_F(TemplateClassTest, DiagnosticsOfArgumentsAndSpecializations)
{
    // Some rows depend on order or depth. P<int*, int> fits both patterns, T* with T = int and T
    // with T = int*, and neither is more specialized. A<int> is specialized after an object has
    // already used the primary. R<N> holds R<N+1> by value, so completing R<0> requires R<1> and
    // so on, until the chain is stopped at R<64>.
    struct Case {
        const char *text, *message;
    } cases[] = {
        {"template<class T, class U> struct A { }; A<int> *a;", "2 actual arguments expected for A, had 1"},
        {"template<class T> struct A { }; A<3> *a;", "type-argument expected for parameter 'T' of template 'A'"},
        {"template<class T> struct A { }; A<int, int> *a;", "'>' expected"},
        {"int arr[4]; template<int *P> struct C { }; C<&arr[1]> *c;",
         "'P' cannot have address of array element or nonstatic class member as template-argument"},
        {"int x; template<int N> struct B { }; B<x> *b;", "constant initializer expected"},
        {"template<class T> struct B { }; template<template<class> class TT> struct D { }; D<int> *d;",
         "template-template-argument 'TT' must be the name of a class template"},
        {"template<class T, class U> struct P { };"
         "template<class T, class U> struct P<T*, U> { };"
         "template<class T> struct P<T, int> { }; P<int*, int> p;",
         "ambiguous match of class template partial specialization 'P'"},
        {"template<class T> struct A { int x; }; A<int> a; template<> struct A<int> { long y; };",
         "specialization for 'A<int >' must appear before use"},
        {"template<class T, class U> struct P { }; template<class T = int> struct P<T, char> { };",
         "class template partial specialization parameter lists cannot have defaults"},
        {"template<int N, class T> struct V { }; template<class T, int N> struct V<N+1, T> { };",
         "non-type argument expression with template parameter 'N' is not a simple identifier"},
        {"template<class T, T N> struct C { }; template<class T> struct C<T, 1> { };",
         "template C has specialized non-type argument dependent on specialization parameter"},
        {"template<class T> struct P { }; struct F { template<class T> friend struct P<T*>; };",
         "friend declaration 'P' cannot declare partial specialization"},
        {"template<> struct Q<int> { };", "Primary template 'Q' must be declared before any specializations"},
        {"template<class T> struct A { }; template<class T, struct S { A<T> m; } *P> struct B { };",
         "size of A is not known"},
        {"template<int N> struct R { R<N+1> r; }; R<0> r;", "template instances nested too deeply at 'R<64>'"},
        // a class defined beside a class template of its name, also one
        // that a broken parameter list defines, and names declared after it
        {"template<class T> struct A { T v; }; template<class T struct A { T v; int f(); };"
         "int A<int>::f() { return 1; }",
         "'A' is already defined"},
        {"template<class T> struct A { }; struct A { int x; }; int A;", "'A' is already defined"},
        // a definition that matches no member, whose parameters name an
        // enum, replayed for two instances before a variable of that name
        {"template<class T> struct A { T v; int f(int); };"
         "template<class T> int A<T>::g(enum x *p) { return 0; } A<int> a; A<char> b; int x;",
         "'g' is not a member of 'A<int >'"},
    };
    for (const Case &c : cases) {
        parse(std::string(c.text) + "\nint after;\n");
        // Exactly one is required: a missing message and one repeated for the same mistake both
        // fail.
        EXPECT_EQ(count_of(out, c.message), 1) << c.text << "\n" << out;
        EXPECT_EQ(count_of(out, "Internal error"), 0) << c.text << "\n" << out;
        // The declaration on the last line is found only if the error left the parser at a usable
        // point, with its scopes restored.
        EXPECT_NE(global("after"), nullptr) << c.text;
    }
}

TEST_F(TemplateClassTest, ValueParameterOfClassTypeStillMatchesSpecializations)
{
    // The rejected parameter k stays in the list, so the 1 of the specialization and the 2 of the
    // use still have to be compared. The test requires the complaint about k once and no internal
    // error from that comparison.
    parse("struct K { int m; };\n"
          "template<K k, class T> struct V { };\n"
          "template<class T> struct V<1, T> { T t; };\n"
          "V<2, int> *v;\n"
          "int after;\n");
    EXPECT_EQ(count_of(out, "non-type template-parameter 'k' may not be a floating point, class, or void type"), 1)
        << out;
    EXPECT_EQ(count_of(out, "Internal error"), 0) << out;
    EXPECT_NE(global("after"), nullptr);
}

// A value, type or template parameter whose argument has no value, as
// deduction leaves it: each is reported and bound as a typedef of the error
// type, and a bound argument beside it still binds.
TEST_F(TemplateClassTest, UnboundParameterHasNoValue)
{
    // The kinds differ in how the Param is filled in: a value parameter has a type, a template
    // parameter has the lowest pflags bit set, and a type parameter has neither.
    enum Kind { value, type, templ };
    for (Kind kind : {value, type, templ}) {
        start_cpp_run();
        Param *params = paramlist_new_param();
        params->name = mem_copy_string("N");
        if (kind == value) {
            params->type = typenode_basic(ty_int);
            // The type is stored by plain assignment, so the reference that the Param holds has to
            // be counted by hand.
            params->type->refcount++;
        } else if (kind == templ) {
            params->pflags |= 1;
        }
        params->next = paramlist_new_param();
        params->next->name = mem_copy_string("U");
        // The first argument is left blank, with neither type nor value, and stands opposite N.
        // The second is char and stands opposite U, which shows that a failure on N does not stop
        // the rest of the list.
        Param *args = paramlist_new_param();
        args->next = paramlist_new_param();
        args->next->type = typenode_basic(ty_char);
        args->next->type->refcount++;
        out = testsupport::output_of([&] { template_push_args(params, args); });
        EXPECT_EQ(count_of(out, "template-argument 'N' has no value in template function specialization"), 1)
            << kind << out;
        Symbol *n = scopestack_lookup("N", SCOPE_template_args);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->sclass, sc_typedef) << kind;
        // The error type is int here, so N is usable as a type name in whatever is read
        // afterwards.
        EXPECT_EQ(tybasic(n->type->ty), ty_int) << kind;
        Symbol *u = scopestack_lookup("U", SCOPE_template_args);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->sclass, sc_typedef);
        EXPECT_EQ(tybasic(u->type->ty), ty_char);
        // Undoes the push above. The lookup after it confirms that the whole argument scope is
        // gone, so the next kind starts without an old N.
        template_pop_args();
        EXPECT_EQ(scopestack_lookup("N", SCOPE_template_args), nullptr);
        paramlist_free(&params);
        paramlist_free(&args);
    }
}

// Argument lists that differ only in the qualifiers of a type are different.
TEST_F(TemplateClassTest, ArgumentEqualityComparesQualifiers)
{
    start_cpp_run();
    // Makes a list of one type argument, with the qualifier bits combined into the basic type and
    // its reference counted as in the test above.
    auto list = [](uint32_t ty) {
        Param *p = paramlist_new_param();
        p->type = typenode_basic(ty);
        p->type->refcount++;
        return p;
    };
    // The third row has one qualifier on each side, so a comparison that merely asked whether a
    // type is qualified would fail it. The fourth shows that equal sets of qualifiers still
    // compare equal.
    struct Case {
        uint32_t a, b;
        int equal;
    } cases[] = {
        {ty_int, ty_int, 1},
        {ty_int, ty_int | mTYconst, 0},
        {ty_int | mTYvolatile, ty_int | mTYconst, 0},
        {ty_int | mTYconst | mTYvolatile, ty_int | mTYconst | mTYvolatile, 1},
        {ty_int, ty_char, 0},
    };
    for (const Case &c : cases) {
        Param *a = list(c.a), *b = list(c.b);
        EXPECT_EQ(template_args_equal(a, b), c.equal) << std::hex << c.a << " " << c.b;
        paramlist_free(&a);
        paramlist_free(&b);
    }
}

TEST_F(TemplateClassTest, PoppingAnotherLevelIsAnInternalError)
{
    // In this style the test program is started again for the death statement instead of
    // continuing in a plain forked copy, so the setup before the statement runs in the child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    start_cpp_run();
    // No arguments were pushed, so the pop finds no template argument level on top of the scope
    // stack and must end the process with code 1. EXPECT_EXIT matches its pattern against stderr,
    // which is why stdout is redirected first.
    EXPECT_EXIT(
        {
            testsupport::stdout_to_stderr();
            template_pop_args();
        },
        ::testing::ExitedWithCode(1), "Internal error: template 41");
}

}  // namespace
