// Overload resolution: argument ratings, their comparison, the penalty
// floor, the promotions of the 16-bit character types, signatures, the copy
// assignment operator and the temporaries of default arguments.
#include <cstring>
#include <string>

#include "include/block.h"

#include "include/el.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/cpp.h"
#include "parser/cpp_overload.h"
#include "parser/func.h"
#include "repr/el.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::TranslationUnitTest;

// Checks the overload code at two depths. Some tests build types, symbols and expression trees by
// hand and ask for one rating, comparison or lookup. Others feed declarations through parse() and
// then inspect the resulting symbols, diagnostics or expression trees. Both kinds need a started
// translation unit before they touch types, and they share the global overload state, which is
// reset on both sides of a test so that nothing carries over. In the ratings, higher is better,
// 255 is exact and 0 means no match.
class CppOverloadTest : public TranslationUnitTest {
protected:
    void SetUp() override
    {
        TranslationUnitTest::SetUp();
        cpp_overload_reset();
    }

    // Mirrors SetUp in reverse: the overload state is cleared while the base fixture is still in
    // place, and the base is torn down last.
    void TearDown() override
    {
        cpp_overload_reset();
        TranslationUnitTest::TearDown();
    }

    // Starts a fresh unit on each call, so a test may call it in a loop. The result is the text
    // that reading the declarations produced: an empty string means that they were accepted
    // without a diagnostic, and tests of bad code search it for messages.
    std::string parse(const std::string &text)
    {
        start_unit(language(true));
        settings.pack = settings.struct_align = 7;
        // The bool and wchar_t flags are set before the keywords are renewed, and both steps come
        // before the source is opened, so the text is read with these settings in force.
        settings.flags4 |= CFG4_bool_kw | CFG4_wchar_kw;
        testsupport::fresh_keywords(true);
        open_main(text);
        return read_declarations();
    }

    // Returns the shared node of the basic type, not a copy. Callers must not change it, which is
    // why cnst() builds a node of its own for a const type.
    static TypeNode *b(uint32_t code) { return typenode_basic_types[code]; }
    static TypeNode *ptr(TypeNode *t) { return typenode_new_with_next(ty_ptr, t); }
    static TypeNode *cnst(uint32_t code)
    {
        TypeNode *t = typenode_new(code | mTYconst);
        return t;
    }

    // The level of an argument of type a (a constant of value v) for a
    // parameter of type p.
    static int rate(TypeNode *a, TypeNode *p, int64_t v = 1)
    {
        // This reference is given back by typenode_release below, so the call leaves the count of
        // p as it found it. Without it, the release would take away a reference that the shared
        // basic types still need.
        p->refcount++;
        ExprNode *e = expr_make_int_const(a, v);
        // No Match is passed because the level alone is wanted here. Tests that also need the
        // sublevel or the conversion function call cpp_match_arg themselves.
        int level = cpp_match_arg(e, p, nullptr);
        expr_free_tree(e);
        typenode_release(p);
        return level;
    }

    static Match m(uint8_t level, int32_t ref_cv = 0, int32_t is_ref = 0, uint8_t sublevel = 0)
    {
        // Value initialization clears the fields that are not set below, among them conv_fn, so
        // two results of m() never differ by a conversion function.
        Match r{};
        r.level = level;
        r.ref_cv = ref_cv;
        r.is_ref = is_ref;
        r.sublevel = sublevel;
        return r;
    }

    // A chain of n+1 classes, each derived from the one before; the last.
    static Symbol *derivation_chain(int n, Symbol **first)
    {
        Symbol *prev = nullptr;
        // The bound is inclusive: n counts derivation steps, not classes. With n = 3 the loop
        // makes C0 to C3, stores C0 in *first and returns C3, which is three steps away from it.
        for (int i = 0; i <= n; i++) {
            std::string name = "C" + std::to_string(i);
            Symbol *s = sym_alloc(name.c_str());
            s->sclass = sc_struct;
            s->sinfo = (StructInfo *)pool_calloc(sizeof(StructInfo));
            s->type = typenode_new(ty_struct);
            // Symbol and type refer to each other: the class is reached from a type through tag,
            // and its bases are then found through sinfo.
            s->type->tag = s;
            s->type->refcount = 1;
            if (prev) {
                BaseClass *bc = (BaseClass *)pool_calloc(sizeof(BaseClass));
                bc->base_sym = prev;
                // Each class after the first has one direct base, and it is public, so neither
                // ambiguity nor access can influence the rating. The distance is the one thing
                // that varies.
                bc->bflags = BC_public;
                s->sinfo->bases = bc;
            } else {
                *first = s;
            }
            prev = s;
        }
        return prev;
    }
};

TEST_F(CppOverloadTest, ArgumentRatings)
{
    start_unit(language(true));
    // The table is built after start_unit because its initializers already read the basic types
    // and create pointer nodes. Rows with a const target show its cost: 254 is one below the exact
    // 255, and 249 is one below the 250 of a standard conversion.
    const struct { TypeNode *a; TypeNode *p; int level; const char *what; } cases[] = {
        {b(ty_int), b(ty_int), 255, "exact"},
        {b(ty_char), b(ty_int), 252, "promotion"},
        {b(ty_short), b(ty_char), 250, "arithmetic conversion"},
        {b(ty_float), b(ty_double), 252, "float to double"},
        {b(ty_int), b(ty_float), 250, "integer to floating"},
        {b(ty_int), cnst(ty_int), 254, "qualification adjustment"},
        {ptr(b(ty_int)), b(ty_bool), 14, "pointer to bool"},
        {ptr(b(ty_char)), ptr(b(ty_void)), 16, "pointer to void"},
        {ptr(b(ty_char)), ptr(cnst(ty_char)), 249, "pointer to const"},
        {ptr(cnst(ty_char)), ptr(b(ty_char)), 0, "const dropped"},
        {ptr(b(ty_char)), ptr(b(ty_int)), 0, "unrelated pointers"},
        {b(ty_double), ptr(b(ty_int)), 0, "no conversion"},
    };
    for (auto &c : cases)
        EXPECT_EQ(rate(c.a, c.p), c.level) << c.what;
    // The same pair of types is rated twice, with only the value changed: 0 converts to a pointer
    // at 250, 1 does not convert at all. This is why rate() defaults to the value 1, so no row of
    // the table passes as a null pointer by accident.
    EXPECT_EQ(rate(b(ty_int), ptr(b(ty_int)), 0), 250) << "null pointer constant";
    EXPECT_EQ(rate(b(ty_int), ptr(b(ty_int)), 1), 0) << "a non-zero integer";
}

TEST_F(CppOverloadTest, SixteenBitCharactersPromoteByTheSizeOfInt)
{
    start_unit(language(true));
    for (uint32_t code : {ty_wchar, ty_ushort, ty_char16}) {
        // 252 is the level of a promotion and 250 that of an ordinary conversion, so the pair of
        // checks shows which of int and unsigned is the promoted type.
        EXPECT_EQ(rate(b(code), b(ty_int)), 252) << code;
        EXPECT_EQ(rate(b(code), b(ty_uint)), 250) << code;
    }
    // Where int is 2 bytes they promote to unsigned, as the argument
    // promotions do.
    int saved = ty_size_table[ty_int];
    // The size table is global, so the change must be undone before the test ends. The checks in
    // between are EXPECT and not ASSERT for that reason: a failing ASSERT would return early and
    // leave a 2-byte int to later tests.
    ty_size_table[ty_int] = 2;
    cpp_overload_reset();
    for (uint32_t code : {ty_wchar, ty_ushort, ty_char16}) {
        EXPECT_EQ(rate(b(code), b(ty_uint)), 252) << code;
        EXPECT_EQ(rate(b(code), b(ty_int)), 250) << code;
    }
    ty_size_table[ty_int] = saved;
    // The reset follows each change of the table, so the overload code starts afresh with the size
    // now in force.
    cpp_overload_reset();
}

TEST_F(CppOverloadTest, ALongDerivationKeepsTheLowestLevel)
{
    start_unit(language(true));
    Symbol *base = nullptr;
    Symbol *derived = derivation_chain(251, &base);
    // 251 levels: the penalty is larger than the standard level; the
    // rating stays at 1 instead of wrapping into a high level.
    EXPECT_EQ(rate(ptr(derived->type), ptr(base->type)), 1);
    // The same distance for class objects instead of pointers. Unclamped, 250 - 251 is -1, which
    // reads as 255 in eight bits and would pass for an exact match.
    EXPECT_EQ(rate(derived->type, base->type), 1);
    Symbol *near_base = nullptr;
    Symbol *near_derived = derivation_chain(3, &near_base);
    // A short chain shows the ordinary penalty of one per step: 250 - 3 = 247, for pointers and
    // objects alike.
    EXPECT_EQ(rate(ptr(near_derived->type), ptr(near_base->type)), 247);
    EXPECT_EQ(rate(near_derived->type, near_base->type), 247);
}

TEST_F(CppOverloadTest, ComparingRatings)
{
    // No unit is started, since the ratings are plain values and no type is involved. The
    // arguments of m() are level, ref_cv, is_ref and sublevel; the 0x100 and 0x200 values matter
    // here just as different qualifier bits.
    const struct { Match x, y; int sign; const char *what; } cases[] = {
        {m(255), m(252), 1, "exact over promotion"},
        {m(250), m(252), -1, "standard under promotion"},
        {m(9, 0, 0, 200), m(9, 0, 0, 250), -1, "user conversions by their sublevel"},
        {m(255), m(254, 0x100), 0, "one apart with different qualifiers: incomparable"},
        {m(255, 0, 1), m(254, 0x100, 1), 1, "reference bindings, one set inside the other"},
        {m(255, 0x100, 1), m(254, 0x200, 1), 0, "reference bindings, disjoint qualifiers"},
        {m(255, 0x100), m(254, 0x100), 1, "one apart with equal qualifiers"},
    };
    for (auto &c : cases) {
        int r = cpp_match_compare(&c.x, &c.y);
        // Reduces the result to -1, 0 or 1, so the test depends on the sign of the comparison and
        // not on its size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.what;
    }
    Symbol f{}, g{};
    // By level alone x would win with 255 against 250. Setting two different conversion functions
    // makes the pair incomparable, so the result must be 0.
    Match x = m(255), y = m(250);
    x.conv_fn = &f;
    y.conv_fn = &g;
    EXPECT_EQ(cpp_match_compare(&x, &y), 0) << "different conversion functions";

    // The lists hold four entries for a count of 3. a beats c at index 2 (255 to 250) and loses at
    // index 3 (250 to 255), so the expected 0 requires the last entry to be compared. Entry 0 is
    // equal in all the lists and decides nothing.
    Match a[4] = {m(250), m(255), m(255), m(250)};
    Match c[4] = {m(250), m(255), m(250), m(255)};
    EXPECT_EQ(cpp_match_compare_lists(a, c, 3), 0) << "better in one argument, worse in another";
    // d differs from a at index 2 alone, where it is worse, so a wins outright and swapping the
    // two lists must turn the sign.
    Match d[4] = {m(250), m(255), m(250), m(250)};
    EXPECT_GT(cpp_match_compare_lists(a, d, 3), 0);
    EXPECT_LT(cpp_match_compare_lists(d, a, 3), 0);
}

TEST_F(CppOverloadTest, SignaturesAndOverloadsByType)
{
    std::string out = parse("void f(int);\nvoid f(const int);\nint f(char *);\nint f(const char *);\n"
                            "void f(int &);\nvoid f(const int &);\nvoid f(int, ...);\nvoid f(long);\n"
                            "void g(int);\nint g(int);\n");
    // Only the return type differs: the same function, declared again
    // with another type.
    EXPECT_EQ(count_of(out, "Error: 'g' previously declared as something else"), 1) << out;
    // The total is checked as well as the message for g, which shows that none of the declarations
    // of f was rejected.
    EXPECT_EQ(count_of(out, "Error"), 1) << out;
    Symbol *f = global("f");
    ASSERT_NE(f, nullptr);
    int count = 0;
    for (Symbol *s = f; s; s = s->finfo->next_overload)
        count++;
    // f(const int) redeclares f(int); the other seven differ.
    EXPECT_EQ(count, 7);
    Symbol *g = global("g");
    ASSERT_NE(g, nullptr);
    // The conflicting declaration of g must not be added to the chain as a second overload.
    EXPECT_EQ(g->finfo->next_overload, nullptr);
    EXPECT_TRUE(cpp_same_signature(g->type, nullptr, g));
    // Looks up every overload by its own type, starting from the head of the chain. Getting the
    // same symbol back shows that no earlier member is mistaken for it, for example f(int) for
    // f(int, ...).
    for (Symbol *s = f; s; s = s->finfo->next_overload)
        EXPECT_EQ(cpp_find_overload_by_type(s->type, nullptr, f, 1), s);
    EXPECT_EQ(cpp_find_overload_by_type(g->type, nullptr, f, 0), nullptr) << "mode 0 tests typedefs only";
}

TEST_F(CppOverloadTest, CopyAssignmentOperator)
{
    EXPECT_EQ(parse("struct A { int a; A &operator=(const A &); };\n"
                    "struct C { int c; C &operator=(int); };\n"),
              "");
    Symbol *a = scopestack_lookup("A", SCOPE_cpp_file_tags | SCOPE_global);
    Symbol *c = scopestack_lookup("C", SCOPE_cpp_file_tags | SCOPE_global);
    // These must be ASSERTs, because the symbols are passed on below and a failed lookup would
    // hand over a null pointer.
    ASSERT_TRUE(a && a->sclass == sc_struct);
    ASSERT_TRUE(c && c->sclass == sc_struct);
    Symbol *op = cpp_find_copy_assign(a);
    ASSERT_NE(op, nullptr);
    // The operator is stored under this internal name, not under its source spelling.
    EXPECT_STREQ(op->name, "?4");
    // C does declare an operator=, but one that takes an int. The name alone is therefore not
    // enough; the parameter has to fit the class.
    EXPECT_EQ(cpp_find_copy_assign(c), nullptr);
}

TEST_F(CppOverloadTest, UnplacedAutomaticsOfADefaultArgumentGetTemporaries)
{
    start_unit(language(true));
    Symbol *loose = sym_create("loose", sc_auto, b(ty_int));
    // An index of -1 marks the variable as not yet placed, and this is what sets it apart from the
    // one below with index 3.
    loose->table_index = -1;
    Symbol *placed = sym_create("placed", sc_auto, b(ty_int));
    placed->table_index = 3;
    // The tree is loose + placed * loose. The unplaced variable occurs at two depths, so the test
    // can tell one shared temporary from a new one per use.
    ExprNode *tree = expr_make_binary(op_add, b(ty_int), expr_make_var(loose),
                                      expr_make_binary(op_mul, b(ty_int), expr_make_var(placed),
                                                       expr_make_var(loose)));
    // The tree is changed in place: the variable nodes stay where they are and get another symbol,
    // which is read back through the same paths below.
    cpp_subst_unplaced_autos(tree);
    Symbol *t1 = tree->left->sym, *t2 = tree->right->right->sym;
    EXPECT_NE(t1, loose);
    EXPECT_EQ(t1, t2) << "one temporary for every use of the variable";
    EXPECT_EQ(t1->sclass, sc_auto);
    EXPECT_EQ(tybasic(t1->type->ty), (uint32_t)ty_int);
    EXPECT_EQ(tree->right->left->sym, placed);
    expr_free_tree(tree);
}

TEST_F(CppOverloadTest, UserConversionRatings)
{
    EXPECT_EQ(parse("struct A { int a; operator int(); operator double(); };\n"
                    "struct K { int k; operator int() const; };\n"
                    "struct F { int f; F(int); };\n"
                    "struct X { int x; explicit X(int); };\n"),
              "");
    auto tag = [](const char *name) { return scopestack_lookup(name, SCOPE_cpp_file_tags | SCOPE_global); };
    Symbol *a = tag("A"), *k = tag("K"), *f = tag("F"), *x = tag("X");
    ASSERT_TRUE(a && k && f && x);
    Match m{};
    Symbol *fn = cpp_find_conversion_fn(a->type, b(ty_int), &m);
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(m.level, 255);
    EXPECT_EQ(tybasic(fn->type->next->ty), (uint32_t)ty_int);
    // Both functions need a further conversion to reach long, so neither is better. m still holds
    // 255 from the lookup before, and the next check shows that a failed lookup clears it.
    EXPECT_EQ(cpp_find_conversion_fn(a->type, b(ty_long), &m), nullptr) << "int and double rate alike for long";
    EXPECT_EQ(m.level, 0);
    // A const object with a conversion function that is not const is a
    // qualification adjustment; a const function for a plain object too.
    TypeNode *const_a = typenode_new(ty_struct | mTYconst);
    const_a->tag = a;
    // This reference keeps the hand-made type alive through the lookups until the release at the
    // end of the test.
    const_a->refcount++;
    ASSERT_NE(cpp_find_conversion_fn(const_a, b(ty_int), &m), nullptr);
    EXPECT_EQ(m.level, 254);
    ASSERT_NE(cpp_find_conversion_fn(k->type, b(ty_int), &m), nullptr);
    EXPECT_EQ(m.level, 254);

    // As an argument: level 9 with the conversion's rating as sublevel.
    ExprNode *object = expr_make_int_const(a->type, 1);
    EXPECT_EQ(cpp_match_arg(object, b(ty_int), &m), 9);
    EXPECT_EQ(m.sublevel, 255);
    EXPECT_EQ(cpp_best_builtin_level(object), 255);
    expr_free_tree(object);
    ExprNode *number = expr_make_int_const(b(ty_int), 5);
    EXPECT_EQ(cpp_best_builtin_level(number), 255) << "an operand that is no class";
    // A converting constructor counts, an explicit one does not.
    EXPECT_EQ(cpp_match_arg(number, f->type, &m), 9);
    EXPECT_EQ(m.sublevel, 255);
    // After a match through a constructor, conv_fn names that constructor, so the same field
    // serves both directions of user conversion.
    ASSERT_NE(m.conv_fn, nullptr);
    EXPECT_TRUE(m.conv_fn->finfo->fflags & FF_ctor);
    EXPECT_EQ(cpp_match_arg(number, x->type, &m), 0);
    // While a user conversion is rated, no other one is tried.
    cpp_overload.user_conv_depth++;
    EXPECT_EQ(cpp_match_arg(number, f->type, &m), 0);
    cpp_overload.user_conv_depth--;
    expr_free_tree(number);
    typenode_release(const_a);
}

TEST_F(CppOverloadTest, ConversionFunctionsOfBaseClasses)
{
    EXPECT_EQ(parse("struct A { int a; operator int(); };\n"
                    "struct D : A { int d; };\n"
                    "struct L : A { int l; operator long(); };\n"
                    "struct I : A { int i; operator int(); };\n"
                    "struct Q { int q; operator int(); };\n"
                    "struct Two : A, Q { int t; };\n"),
              "");
    auto tag = [](const char *name) { return scopestack_lookup(name, SCOPE_cpp_file_tags | SCOPE_global); };
    Symbol *a = tag("A"), *d = tag("D"), *l = tag("L"), *i = tag("I"), *two = tag("Two");
    ASSERT_TRUE(a && d && l && i && two);
    Match m{};
    Symbol *f = cpp_find_conversion_fn(d->type, b(ty_int), &m);
    ASSERT_NE(f, nullptr) << "found in the base";
    EXPECT_EQ(f->finfo->member_of, a);
    // Reaching the function through the base costs nothing: the level is the full 255, unlike a
    // derived-to-base conversion of an argument.
    EXPECT_EQ(m.level, 255);
    // L's own operator long rates 250 for int: the base's exact one wins.
    f = cpp_find_conversion_fn(l->type, b(ty_int), &m);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->finfo->member_of, a);
    // I's own exact one is found first; the base's equal one is no tie.
    f = cpp_find_conversion_fn(i->type, b(ty_int), &m);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->finfo->member_of, i);
    // Two bases with equally good functions: no conversion.
    EXPECT_EQ(cpp_find_conversion_fn(two->type, b(ty_int), &m), nullptr);
    EXPECT_EQ(m.level, 0);
}

// The functions that a tree calls, each by the class it belongs to and its
// return type's code ("X:int"), a function of no class by its name.
void called_functions(ExprNode *e, std::string *out)
{
    // Unary nodes and calls without arguments may lead to empty operands, so null ends the walk
    // quietly.
    if (!e)
        return;
    if (e->op == op_call || e->op == op_ucall) {
        ExprNode *f = e->left;
        // The callee may be wrapped in other operators, so the left operands are followed down to
        // the leaf that carries the symbol.
        while (f && !op_is_leaf(f->op))
            f = f->left;
        if (f && f->sym && f->sym->finfo) {
            Symbol *cls = f->sym->finfo->member_of;
            if (!out->empty())
                *out += " ";
            // A member function without a known return type is written as the class name and a
            // bare colon, so it still shows up in the list.
            if (cls && f->sym->type && f->sym->type->next)
                *out += std::string(cls->name) + ":" + std::to_string(tybasic(f->sym->type->next->ty));
            else
                *out += cls ? std::string(cls->name) + ":" : f->sym->name;
        }
    }
    if (op_is_leaf(e->op))
        return;
    // A call is recorded before its operands, and the right operand is walked before the left. A
    // conversion inside an argument therefore follows the function that receives it, as in
    // "take_int X:" plus the code of int.
    if (op_is_binary(e->op))
        called_functions(e->right, out);
    called_functions(e->left, out);
}

// A class object converted where a value of another type is wanted goes
// through its conversion function or the target's converting constructor.
TEST_F(CppOverloadTest, UserConversionsAreApplied)
{
    const char *classes = "struct X { int v; operator int() const; operator char *(); };\n"
                          "struct Y { int v; Y(int); };\n"
                          "struct Base { int b; }; struct Der : Base { int d; };\n"
                          "struct R { int v; operator Base &(); };\n"
                          "int take_int(int); int take_long(long); int take_ptr(char *);\n"
                          "int take_cref(const int &); int take_base(Base); int take_bref(const Base &);\n"
                          "int take_y(Y);\n";
    // Conversion functions are told apart by the code of their return type, since X has two of
    // them.
    const std::string conv_int = "X:" + std::to_string(ty_int), conv_ptr = "X:" + std::to_string(ty_ptr);
    const std::string conv_base = "R:" + std::to_string(ty_ref);
    struct Case {
        const char *body;
        std::string calls;   // besides the take_ function
    } cases[] = {
        {"int i = x; return i;", conv_int},
        {"return x;", conv_int},
        {"return (int)x + 1;", conv_int},
        {"return take_int(x);", conv_int},
        {"return take_long(x);", conv_int},
        {"return take_ptr(x);", conv_ptr},
        {"return take_cref(x);", conv_int},
        {"return take_bref(r);", conv_base},
        {"return take_base(d);", ""},   // the base part, read in place
        {"return take_y(4);", "Y:" + std::to_string(ty_ptr)},
    };
    for (const Case &c : cases) {
        // The flag must be set before parsing, because the blocks of use() are walked afterwards.
        // It is cleared right after the parse, before any check can leave the test.
        func_keep_bodies = true;
        std::string out = parse(std::string(classes) + "int use(X x, R r, Der d) { " + c.body + " }\n");
        func_keep_bodies = false;
        EXPECT_EQ(out, "") << c.body;
        Symbol *use = global("use");
        ASSERT_TRUE(use && use->finfo) << c.body;
        std::string calls;
        // Collects the calls of all blocks into one string, in block order, since a body may be
        // split into several.
        for (BasicBlock *b = use->finfo->first_block; b; b = b->next)
            called_functions(b->expr, &calls);
        std::string want = c.calls;
        if (const char *take = strstr(c.body, "take_")) {
            // Cuts the name out of the body, from "take_" up to the parenthesis. For "return
            // take_int(x);" that is "take_int", and it is put before the expected conversion
            // because the walk records the outer call first.
            std::string name(take, strcspn(take, "("));
            want = want.empty() ? name : name + " " + want;
        }
        EXPECT_EQ(calls, want) << c.body;
    }
}

// The function's name stays whole while the argument types, classes among
// them, are written after it.
TEST_F(CppOverloadTest, NoMatchNamesTheFunctionAndTheArgumentTypes)
{
    const char *decls = "struct A { int a; }; namespace N { struct B { int b; }; }\n"
                        "struct C { int g(A); };\n"
                        "int take(A);\n";
    struct Case {
        const char *call, *message;
    } cases[] = {
        {"take(b)", "no match for function 'take(N::B)'"},
        {"c->g(b)", "no match for function 'C::g(N::B)'"},
        {"take(b, c)", "no match for function 'take(N::B,C*)'"},
    };
    for (const Case &c : cases) {
        std::string out = parse(std::string(decls) + "int u(N::B b, C *c) { return " + c.call + "; }\n");
        // The message must appear exactly once, with the whole parameter list. The type is
        // expected with its namespace, and a pointer with its star.
        EXPECT_EQ(count_of(out, c.message), 1) << c.call << "\n" << out;
    }
}

TEST_F(CppOverloadTest, BuiltinEqualityCandidate)
{
    EXPECT_EQ(parse("struct A { int a; operator int(); };\n"
                    "struct W { int w; W(const A &); };\n"
                    "char operator==(const W &, int);\n"
                    "struct P { int p; };\n"),
              "");
    auto tag = [](const char *name) { return scopestack_lookup(name, SCOPE_cpp_file_tags | SCOPE_global); };
    Symbol *a = tag("A"), *p = tag("P");
    ASSERT_TRUE(a && p);
    Match m{};
    // P has no conversion function, so the built-in comparison with 0 cannot apply, and level 0
    // takes it out of the candidates.
    ExprNode *plain = expr_make_binary(op_eqeq, typenode_truth_type, expr_make_int_const(p->type, 1),
                                       expr_make_int_const(b(ty_int), 0));
    cpp_builtin_operator_match(&m, plain);
    EXPECT_EQ(m.level, 0) << "no conversion to a built-in type";
    expr_free_tree(plain);

    // A converts to int exactly: the built-in candidate rates 9 with 254.
    // operator==(const W &, int) reaches A through W's constructor with
    // the same rating, so the two are ambiguous and the node stays.
    ExprNode *e = expr_make_binary(op_eqeq, typenode_truth_type, expr_make_int_const(a->type, 1),
                                   expr_make_int_const(b(ty_int), 0));
    cpp_builtin_operator_match(&m, e);
    EXPECT_EQ(m.level, 9);
    EXPECT_EQ(m.sublevel, 254);
    // Starts with a value that is not null, so the null checked below must have come from the
    // call.
    ExprNode *call = reinterpret_cast<ExprNode *>(1);
    std::string out = testsupport::output_of([&] { call = cpp_operator_overload(e); });
    EXPECT_EQ(call, nullptr);
    EXPECT_NE(out.find("Error: ambiguous reference to symbol"), std::string::npos) << out;
    EXPECT_NE(out.find("and: Built-in operator"), std::string::npos) << out;
    // No call node took over the operands, so the tree still belongs to the test and is freed
    // here.
    expr_free_tree(e);
}

}  // namespace
