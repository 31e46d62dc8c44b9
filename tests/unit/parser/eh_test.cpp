// C++ exception handling and run-time type information in function bodies:
// the trees of throw-expressions, catch clauses and exception
// specifications, the clean-up of a new-expression, typeid and the checked
// casts.
#include <functional>
#include <string>
#include <vector>

#include "include/block.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "parser/eh.h"
#include "parser/func.h"
#include "parser/rtti.h"
#include "parser/struct.h"
#include "repr/el.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::TranslationUnitTest;

// The run-time declarations a C++ run reads before the header.
const char *const runtime_decls =
    "extern \"C++\"{ void * __cdecl operator new(unsigned), __cdecl operator delete(void *);"
    "void __cdecl __eh_throw(const char *,int(__pascal*)(),unsigned,...),"
    " __cdecl __eh_rethrow(void);"
    "extern void * (__cdecl * __eh_newp)(unsigned);"
    "struct __eh_cv { volatile void *p; ~__eh_cv(); };"
    "void * __cdecl __rtti_cast(void *,void *,const char *,const char *,int);}\n";

// Kept apart from runtime_decls because parse() always prepends that text but not this one. Tests
// that need Type_info put it in front of their own source; the last check in CastDiagnostics
// leaves it out on purpose to get the diagnostic.
const char *const type_info_decl =
    "class Type_info { public: virtual ~Type_info(); int before(const Type_info &) const; };\n";

// Each test compiles a piece of C++ source through parse(), compares the diagnostics it returns,
// then looks up the symbols with global() and inspects the expression trees in their blocks.
class EhTest : public TranslationUnitTest {
protected:
    void SetUp() override
    {
        TranslationUnitTest::SetUp();
        // nodes() and blocks_of_kind() read the blocks of a function after parse() has returned,
        // so the bodies have to be kept beyond the parsing of the function.
        func_keep_bodies = true;
    }

    void TearDown() override
    {
        // The flag is global, so it is cleared here to keep it from staying on for tests of other
        // fixtures.
        func_keep_bodies = false;
        TranslationUnitTest::TearDown();
    }

    // Compiles one unit and returns its diagnostics, so an empty string means that nothing was
    // reported. Each call starts a new unit, which lets a test parse several texts in turn;
    // symbols must then be looked up again. Passing 0 for the flags compiles without exception
    // handling.
    std::string parse(const std::string &text, uint32_t extra_flags3 = CFG3_eh)
    {
        start_unit(language(true));
        // A test may call parse() more than once, so the exception and type information modules
        // are reset with each unit, before any text is read.
        eh_state_reset();
        rtti_reset();
        settings.flags3 |= extra_flags3;
        settings.pack = settings.struct_align = 7;
        // The run-time declarations end with a newline, so the text of the test begins on a line
        // of its own.
        push(std::string(runtime_decls) + text);
        return read_declarations();
    }

    // Visits a node before its operands, and the left operand before the right one. The right side
    // is followed for binary operators only; any operator that is neither unary nor binary is a
    // leaf here.
    static void walk(ExprNode *e, const std::function<void(ExprNode *)> &fn)
    {
        if (!e)
            return;
        fn(e);
        if (op_is_binary(e->op) || op_is_unary(e->op)) {
            walk(e->left, fn);
            if (op_is_binary(e->op))
                walk(e->right, fn);
        }
    }

    // Every node of the function's blocks for which `pred` holds.
    static std::vector<ExprNode *> nodes(Symbol *f, const std::function<bool(ExprNode *)> &pred)
    {
        std::vector<ExprNode *> v;
        // A null symbol or one without function information gives an empty list, so the result of
        // global() can be passed in directly. Matches come in block order, and within a block in
        // the order of walk().
        for (BasicBlock *b = f && f->finfo ? f->finfo->first_block : nullptr; b; b = b->next)
            walk(b->expr, [&](ExprNode *e) {
                if (pred(e))
                    v.push_back(e);
            });
        return v;
    }

    // The calls of the function named `name`.
    static std::vector<ExprNode *> calls_of(Symbol *f, const char *name)
    {
        // A call with arguments is op_call, one without is op_ucall; both hold the callee on the
        // left. Peeling off op_ind and op_addr lets a call through a pointer variable, such as
        // __eh_newp, be found by the name of that variable.
        return nodes(f, [name](ExprNode *e) {
            ExprNode *c = e->op == op_call || e->op == op_ucall ? e->left : nullptr;
            while (c && (c->op == op_ind || c->op == op_addr))
                c = c->left;
            // What remains must be a node that carries a symbol, which is checked before sym is
            // read. Names are compared whole and without a class, so "?0" matches the constructor
            // calls of every class in the function.
            return c && (c->op == op_var || c->op == op_relconst) && std::string(c->sym->name) == name;
        });
    }

    // The arguments of a call in source order (the list holds the last
    // argument first).
    static std::vector<ExprNode *> args_of(ExprNode *call)
    {
        std::vector<ExprNode *> v;
        // Flattens the nested op_param nodes, left before right. For throw 3 this collects 3, 4, 0
        // and the type information; reversed at the end, the type information is argument 0 and
        // the thrown value argument 3.
        std::function<void(ExprNode *)> add = [&](ExprNode *a) {
            if (!a)
                return;
            if (a->op == op_param) {
                add(a->left);
                add(a->right);
            } else {
                v.push_back(a);
            }
        };
        // An op_ucall has no argument list, so its right side is not read and the result is empty.
        if (call->op == op_call)
            add(call->right);
        return std::vector<ExprNode *>(v.rbegin(), v.rend());
    }

    // The symbol a (possibly converted) address expression names.
    static Symbol *addressed(ExprNode *e)
    {
        // Steps down through conversions, indirections and other unary operators. The two symbol
        // nodes are excluded by name, so the loop stops on them. A binary node also ends it, and
        // then the result is null: an address plus an offset names no symbol here.
        while (e && (op_is_unary(e->op) && e->op != op_relconst && e->op != op_var))
            e = e->left;
        return e && (e->op == op_relconst || e->op == op_var) ? e->sym : nullptr;
    }

    static bool is_pointer(TypeNode *t) { return t && (ty_attr_table[tybasic(t->ty)] & TYA_pointer); }

    // The blocks come in the order of the function's chain; the handler test relies on this to
    // match catch blocks with its source by index.
    static std::vector<BasicBlock *> blocks_of_kind(Symbol *f, unsigned kind)
    {
        std::vector<BasicBlock *> v;
        for (BasicBlock *b = f && f->finfo ? f->finfo->first_block : nullptr; b; b = b->next)
            if (b->kind == kind)
                v.push_back(b);
        return v;
    }
};

// ---------------------------------------------------------------------------
// throw

TEST_F(EhTest, ThrowOfScalarPassesItsTypeInformationNullDestructorAndSize)
{
    ASSERT_EQ(parse("void f() { throw 3; }\nvoid g() { throw; }\n"), "");
    std::vector<ExprNode *> c = calls_of(global("f"), "__eh_throw");
    // The count is asserted, not just expected, so that the test ends here instead of indexing an
    // empty list.
    ASSERT_EQ(c.size(), 1u);
    std::vector<ExprNode *> a = args_of(c[0]);
    ASSERT_EQ(a.size(), 4u);
    Symbol *ti = addressed(a[0]);
    ASSERT_NE(ti, nullptr);
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ(std::string(ti->name).rfind("__ti", 0), 0u) << ti->name;
    // An int has no destructor, so this argument is a constant zero. For the class in the next
    // test the same place names the destructor.
    EXPECT_EQ(a[1]->op, op_const);
    EXPECT_EQ(expr_value_int(a[1]), 0);
    EXPECT_EQ(a[2]->op, op_const);
    EXPECT_EQ(expr_value_int(a[2]), 4);
    EXPECT_EQ(a[3]->op, op_const);
    EXPECT_EQ(expr_value_int(a[3]), 3);
    // A bare throw rethrows and passes nothing.
    EXPECT_TRUE(calls_of(global("g"), "__eh_throw").empty());
    std::vector<ExprNode *> r = calls_of(global("g"), "__eh_rethrow");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(args_of(r[0]).empty());
}

TEST_F(EhTest, ThrowOfClassAllocatesConstructsAndPassesDestructorAndSizeZero)
{
    ASSERT_EQ(parse("struct C { int v; C(); ~C(); };\nvoid f() { throw C(); }\n"), "");
    Symbol *f = global("f");
    std::vector<ExprNode *> c = calls_of(f, "__eh_throw");
    ASSERT_EQ(c.size(), 1u);
    std::vector<ExprNode *> a = args_of(c[0]);
    ASSERT_EQ(a.size(), 4u);
    Symbol *d = addressed(a[1]);
    ASSERT_NE(d, nullptr);
    // This is the internal name of a destructor. It carries no class name, but C is the only class
    // in the text of this test that has one.
    EXPECT_EQ(std::string(d->name), "?1");
    EXPECT_EQ(expr_value_int(a[2]), 0);
    // The storage comes from the allocation hook, asked for sizeof(C).
    std::vector<ExprNode *> alloc = calls_of(f, "__eh_newp");
    ASSERT_EQ(alloc.size(), 1u);
    std::vector<ExprNode *> size = args_of(alloc[0]);
    ASSERT_EQ(size.size(), 1u);
    // C holds a single int, hence 4 bytes. This size goes to the allocation hook, while the size
    // argument of the throw itself stays 0.
    EXPECT_EQ(expr_value_int(size[0]), 4);
    // The object is constructed there: the value holds the constructor call.
    bool ctor = false;
    // Once found, the flag stays true for the remaining nodes. Only the thrown value is searched,
    // not the whole function, so the constructor call must be part of what is passed. The null
    // check comes first because a callee need not name a symbol.
    walk(a[3], [&](ExprNode *e) { ctor = ctor || ((e->op == op_call || e->op == op_ucall) && addressed(e->left) &&
                                                  std::string(addressed(e->left)->name) == "?0"); });
    EXPECT_TRUE(ctor);
}

TEST_F(EhTest, ThrowWithoutExceptionHandlingIsReportedAndParsingGoesOn)
{
    std::string out = parse("void f(int n) { if (n) throw; n = 2; }\nint after;\n", 0);
    EXPECT_EQ(count_of(out, "Compile all files with -Ae to support exception handling"), 1) << out;
    // The declaration after the function shows that the parser got past the error; the check below
    // shows that no rethrow call was built for the rejected throw.
    EXPECT_NE(global("after"), nullptr);
    EXPECT_TRUE(calls_of(global("f"), "__eh_rethrow").empty());
}

// ---------------------------------------------------------------------------
// Exception specifications

TEST_F(EhTest, ExceptionSpecificationsListTheirAdjustedTypes)
{
    ASSERT_EQ(parse("void f() throw();\nvoid g() throw(int, char*, int[2]);\nvoid h();\n"), "");
    TypeNode *f = global("f")->type;
    // An empty specification is told apart by this flag alone: its list is null, and so is the
    // list of a function without any specification, such as h, for which the flag must stay clear.
    EXPECT_TRUE(f->tflags & TF_nothrow);
    EXPECT_EQ(f->except_list, nullptr);
    TypeNode *g = global("g")->type;
    EXPECT_FALSE(g->tflags & TF_nothrow);
    std::vector<TypeNode *> listed;
    for (ListCell *c = g->except_list; c; c = c->next)
        listed.push_back((TypeNode *)c->data);
    // The list keeps the order of the source, so the entries 0, 1 and 2 stand for int, char* and
    // int[2].
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(tybasic(listed[0]->ty), ty_int);
    EXPECT_TRUE(is_pointer(listed[1]));
    EXPECT_EQ(tybasic(listed[1]->next->ty), ty_char);
    // An array is listed as a pointer to its element.
    EXPECT_TRUE(is_pointer(listed[2]));
    EXPECT_EQ(tybasic(listed[2]->next->ty), ty_int);
    EXPECT_FALSE(global("h")->type->tflags & TF_nothrow);
}

TEST_F(EhTest, ExceptionSpecificationErrors)
{
    std::string out = parse("void f() throw int;\n");
    EXPECT_EQ(count_of(out, "'(' expected following throw"), 1) << out;
    out = parse("void g() throw(int;\n");
    EXPECT_EQ(count_of(out, "')' expected"), 1) << out;
}

// ---------------------------------------------------------------------------
// try and catch

TEST_F(EhTest, HandlersRecordTheirAdjustedTypesAndTheExceptionObject)
{
    ASSERT_EQ(parse("struct E { int c; E(const E &); };\n"
                    "int f(int n) { try { n++; } catch (int a[3]) { return a[0]; } catch (E &e) { return 1; }"
                    " catch (E x) { return 2; } catch (...) { return 0; } return n; }\n"),
              "");
    Symbol *f = global("f");
    std::vector<BasicBlock *> t = blocks_of_kind(f, BK_try);
    ASSERT_EQ(t.size(), 1u);
    // The try block holds the one temporary for the exception object, which all four handlers
    // share; the checks below compare against this symbol.
    Symbol *cv = t[0]->kind_data.eh_cv;
    ASSERT_NE(cv, nullptr);
    ASSERT_NE(cv->type, nullptr);
    EXPECT_EQ(std::string(cv->type->tag->name), "__eh_cv");
    std::vector<BasicBlock *> h = blocks_of_kind(f, BK_catch);
    ASSERT_EQ(h.size(), 4u);
    // The parameter int a[3] is recorded as a pointer to int, the same adjustment as for a
    // function parameter.
    EXPECT_TRUE(is_pointer(h[0]->kind_data.catch_type));
    EXPECT_EQ(tybasic(h[0]->kind_data.catch_type->next->ty), ty_int);
    EXPECT_EQ(tybasic(h[1]->kind_data.catch_type->ty), ty_ref);
    EXPECT_EQ(tybasic(h[2]->kind_data.catch_type->ty), ty_struct);
    // A null type is how the '...' handler is recorded.
    EXPECT_EQ(h[3]->kind_data.catch_type, nullptr);
    // Each handler registers the destruction of the exception object and
    // its parameter is initialized from it; the class parameter by its copy
    // constructor.
    for (BasicBlock *b : h) {
        bool mark = false;
        walk(b->expr, [&](ExprNode *e) { mark = mark || (e->op == op_dtor_mark && addressed(e->left) == cv); });
        EXPECT_TRUE(mark);
    }
    // The object is reached through the temporary retyped as a pointer to
    // a pointer to the caught type.
    std::vector<ExprNode *> uses =
        nodes(f, [cv](ExprNode *e) { return e->op == op_var && e->sym == cv && is_pointer(e->type); });
    // Three of the four handlers declare a parameter, namely a, e and x, and each reads the
    // temporary once through a pointer type. The '...' handler has none to initialize.
    EXPECT_EQ(uses.size(), 3u);
    // Only catch (E x) copies an object. The reference is bound without a copy and the array
    // parameter is a pointer, so a single constructor call is left.
    EXPECT_EQ(calls_of(f, "?0").size(), 1u);
}

TEST_F(EhTest, HandlerDiagnostics)
{
    struct Case {
        const char *body;
        const char *message;
    } cases[] = {
        {"try { n++; } catch (void) { return 1; }", "voids have no value; ctors, dtors and invariants have no return value"},
        {"try { n++; } catch (int x) { return x; } catch (int y) { return y; }", "Catch type masked by previous catch"},
        {"try { n++; } catch (...) { return 0; } catch (int y) { return y; }",
         "A '...' handler must be the last one for a try-block"},
        {"try { n++; } n--;", "A catch must follow a try-block"},
    };
    for (const Case &c : cases) {
        std::string out = parse(std::string("int f(int n) { ") + c.body + " return n; }\nint after;\n");
        EXPECT_EQ(count_of(out, c.message), 1) << c.body << "\n" << out;
        // Counting "Error" as well as the message shows that the one mistake in each row brings no
        // follow-up errors.
        EXPECT_EQ(count_of(out, "Error"), 1) << c.body << "\n" << out;
        EXPECT_NE(global("after"), nullptr) << c.body;
    }
    // Different types are not masked.
    EXPECT_EQ(parse("int f(int n) { try { n++; } catch (int x) { return x; } catch (char c) { return c; }"
                    " return n; }\n"),
              "");
}

// ---------------------------------------------------------------------------
// new under exception handling

TEST_F(EhTest, NewReleasesTheStorageWhenTheConstructorThrows)
{
    const char *text = "struct A { int v; A(int); };\nA *f() { return new A(1); }\n";
    auto infos = [this]() {
        // f is looked up anew on each use, so the same lambda reads the first unit and later the
        // second one.
        return nodes(global("f"), [](ExprNode *e) { return e->op == op_info; });
    };
    ASSERT_EQ(parse(text), "");
    std::vector<ExprNode *> i = infos();
    ASSERT_EQ(i.size(), 1u);
    ASSERT_EQ(i[0]->left->op, op_dtor_mark);
    // The marker names the function that releases storage, not a destructor: if the constructor
    // throws, there is no complete object to destroy, only memory to give back.
    EXPECT_EQ(std::string(i[0]->left->dtor->name), "?3");
    // The same text without exception handling needs no clean-up, so no op_info node may appear.
    ASSERT_EQ(parse(text, 0), "");
    EXPECT_TRUE(infos().empty());
}

// ---------------------------------------------------------------------------
// Run-time type information

TEST_F(EhTest, TypeidReadsTheTableOfPolymorphicObjectsAndStaticDataOtherwise)
{
    ASSERT_EQ(parse(std::string(type_info_decl) +
                        "struct P { virtual ~P(); int v; };\nstruct N { int v; };\n"
                        "const Type_info &f(P *p) { return typeid(*p); }\n"
                        "const Type_info &g(N *n) { return typeid(*n); }\n"
                        "const Type_info &h() { return typeid(int); }\n",
                    CFG3_eh | CFG3_rtti),
              "");
    auto static_data = [this](const char *fn) {
        return nodes(global(fn), [](ExprNode *e) {
            // The operator is tested first because sym is read only from nodes that name a symbol.
            return (e->op == op_var || e->op == op_relconst) && std::string(e->sym->name).rfind("__rtti", 0) == 0;
        });
    };
    // P has virtual functions, so the type of *p is known only at run time and f must not refer to
    // static type data. N has none and int is a plain type, so g and h each refer to it once.
    EXPECT_TRUE(static_data("f").empty());
    // The slot one pointer before the table's start.
    std::vector<ExprNode *> back = nodes(global("f"), [](ExprNode *e) {
        // The constant 4 is the size of one pointer in this set-up.
        return e->op == op_sub && e->right && e->right->op == op_const && expr_value_int(e->right) == 4;
    });
    EXPECT_EQ(back.size(), 1u);
    EXPECT_EQ(static_data("g").size(), 1u);
    EXPECT_EQ(static_data("h").size(), 1u);
}

TEST_F(EhTest, DynamicCastOfPolymorphicClassCallsTheRuntimeUnderANullTest)
{
    ASSERT_EQ(parse(std::string(type_info_decl) +
                        "struct P { virtual ~P(); int v; };\nstruct Q : P { ~Q(); int w; };\n"
                        "Q *f(P *p) { return dynamic_cast<Q *>(p); }\n"
                        "Q &g(P &p) { return dynamic_cast<Q &>(p); }\n",
                    CFG3_eh | CFG3_rtti),
              "");
    std::vector<ExprNode *> c = calls_of(global("f"), "__rtti_cast");
    ASSERT_EQ(c.size(), 1u);
    std::vector<ExprNode *> a = args_of(c[0]);
    // The five arguments follow the declaration of __rtti_cast in runtime_decls; the last one is
    // the int that holds the flags.
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(expr_value_int(a[4]), 0);
    // Casting a null pointer must give a null pointer, so the pointer form wraps the call in one
    // conditional. A reference cannot be null.
    EXPECT_EQ(nodes(global("f"), [](ExprNode *e) { return e->op == op_cond; }).size(), 1u);
    // A reference target adds flag 1 and has no null test.
    std::vector<ExprNode *> r = calls_of(global("g"), "__rtti_cast");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(expr_value_int(args_of(r[0])[4]), 1);
    EXPECT_TRUE(nodes(global("g"), [](ExprNode *e) { return e->op == op_cond; }).empty());
}

TEST_F(EhTest, CastDiagnostics)
{
    // P and Q are a polymorphic pair, N and O a pair without virtual functions, and U is declared
    // but never defined. The rows below choose from these to provoke one message each.
    std::string classes = "struct P { virtual ~P(); int v; };\nstruct Q : P { ~Q(); int w; };\n"
                          "struct N { int v; };\nstruct O : N { int w; };\nstruct U;\n";
    struct Case {
        const char *body;
        const char *message;
    } cases[] = {
        {"O *f(N *n) { return dynamic_cast<O *>(n); }",
         "expression must be a pointer or reference to a polymorphic type"},
        {"void *f(int n) { return dynamic_cast<void *>(n); }", "expression must be a pointer"},
        {"U *f(P *p) { return dynamic_cast<U *>(p); }",
         "type must be a pointer or a reference to a defined class or void*"},
        {"int f(P *p) { return dynamic_cast<int>(p); }",
         "type must be a pointer or a reference to a defined class or void*"},
        {"int *f(const int *p) { return reinterpret_cast<int *>(p); }",
         "reinterpret_cast cannot cast away constness"},
    };
    for (const Case &c : cases) {
        // The rows reuse the name f, so each is compiled as a unit of its own.
        std::string out = parse(std::string(type_info_decl) + classes + c.body + "\n", CFG3_eh | CFG3_rtti);
        EXPECT_EQ(count_of(out, c.message), 1) << c.body << "\n" << out;
        EXPECT_EQ(count_of(out, "Error"), 1) << c.body << "\n" << out;
    }
    // Casts to a base and to void* of a non-polymorphic class are plain.
    EXPECT_EQ(parse(classes + "N *f(O *o) { return dynamic_cast<N *>(o); }\n"
                              "void *g(N *n) { return dynamic_cast<void *>(n); }\n",
                    CFG3_eh | CFG3_rtti),
              "");
    // Without the switch the first dynamic cast reports it, once.
    std::string out = parse(std::string(type_info_decl) + classes +
                                "Q *f(P *p) { return dynamic_cast<Q *>(p); }\n"
                                "Q *g(P *p) { return dynamic_cast<Q *>(p); }\n",
                            CFG3_eh);
    // Both f and g contain a dynamic cast, so a count of 1 shows that the second does not repeat
    // the message.
    EXPECT_EQ(count_of(out, "compile all files with -Ar to support RTTI"), 1) << out;
    // Without Type_info, typeid is reported.
    out = parse("int f() { return typeid(int) == typeid(char); }\n");
    // The expression holds two typeid operators, so the message may come more than once and only a
    // lower bound is checked.
    EXPECT_GE(count_of(out, "#include <typeinfo.h> in order to use RTTI"), 1) << out;
}

} // namespace
