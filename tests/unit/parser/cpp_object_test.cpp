// C++ objects in function bodies and static data: constructor, destructor
// and virtual calls, what constructors and destructors add to their bodies,
// destructor calls at scope exits, the diagnostics of construction and
// class assignment, and the data of virtual tables and type information.
#include <cstring>
#include <string>
#include <vector>

#include "include/block.h"
#include "include/dt.h"
#include "include/el.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "parser/cpp.h"
#include "parser/func.h"
#include "parser/init.h"
#include "parser/nwc.h"
#include "parser/struct.h"
#include "repr/el.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::TranslationUnitTest;

class CppObjectTest : public TranslationUnitTest {
protected:
    // The tests inspect the blocks of functions already output.
    void SetUp() override
    {
        TranslationUnitTest::SetUp();
        func_keep_bodies = true;
    }

    void TearDown() override
    {
        func_keep_bodies = false;
        struct_current_class = nullptr;
        sym_current_class = nullptr;
        TranslationUnitTest::TearDown();
    }

    std::string parse(const std::string &text)
    {
        start_unit(language(true));
        settings.pack = settings.struct_align = 7;
        push(text);
        return read_declarations();
    }

    static Symbol *tag(const char *name) { return testsupport::file_tag(name, SCOPE_cpp_file_tags | SCOPE_global); }

    static Symbol *member_fn(Symbol *cls, const char *name) { return testsupport::member_of(cls, name); }

    // The function a call node calls, when it is named.
    static Symbol *callee(ExprNode *call)
    {
        ExprNode *f = call->left;
        while (f && (f->op == op_ind || f->op == op_addr))
            f = f->left;
        return f && (f->op == op_var || f->op == op_relconst) ? f->sym : nullptr;
    }

    // The calls of the tree in evaluation order, as "Class::name" (the
    // display of "?1" is "~") for members and the plain name otherwise.
    static void calls(ExprNode *e, std::vector<std::string> &out)
    {
        if (!e)
            return;
        if (op_is_binary(e->op) || op_is_unary(e->op)) {
            if (e->op == op_call || e->op == op_ucall) {
                if (e->op == op_call)
                    calls(e->right, out);
            } else {
                calls(e->left, out);
                if (op_is_binary(e->op))
                    calls(e->right, out);
            }
        }
        if (e->op == op_call || e->op == op_ucall) {
            Symbol *f = callee(e);
            std::string n = f ? f->name : "?";
            if (n == "?1")
                n = "~";
            else if (n == "?0")
                n = "ctor";
            if (f && f->finfo && f->finfo->member_of)
                n = std::string(f->finfo->member_of->name) + "::" + n;
            out.push_back(n);
        }
    }

    static std::string join(const std::vector<std::string> &v)
    {
        std::string s;
        for (const std::string &x : v)
            s += (s.empty() ? "" : " ") + x;
        return s;
    }

    // The blocks reached from the first one along successors, in list order.
    static std::vector<BasicBlock *> reachable(Symbol *f)
    {
        std::vector<BasicBlock *> all, seen;
        for (BasicBlock *b = f && f->finfo ? f->finfo->first_block : nullptr; b; b = b->next)
            all.push_back(b);
        std::vector<BasicBlock *> work;
        if (!all.empty())
            work.push_back(all[0]);
        while (!work.empty()) {
            BasicBlock *b = work.back();
            work.pop_back();
            bool known = false;
            for (BasicBlock *x : seen)
                known = known || x == b;
            if (known)
                continue;
            seen.push_back(b);
            for (ListCell *c = b->succ; c; c = c->next)
                work.push_back((BasicBlock *)c->data);
        }
        std::vector<BasicBlock *> v;
        for (BasicBlock *b : all)
            for (BasicBlock *x : seen)
                if (x == b)
                    v.push_back(b);
        return v;
    }

    // Per block of the function: its kind and the calls of its expression.
    static std::vector<std::string> block_calls(Symbol *f)
    {
        std::vector<std::string> v;
        for (BasicBlock *b = f && f->finfo ? f->finfo->first_block : nullptr; b; b = b->next) {
            std::vector<std::string> c;
            calls(b->expr, c);
            v.push_back(std::to_string(b->kind) + ":" + join(c));
        }
        return v;
    }

    static std::vector<std::string> value_return_calls(Symbol *f)
    {
        std::vector<std::string> v;
        for (BasicBlock *b : reachable(f)) {
            if (b->kind != BK_retexp)
                continue;
            std::vector<std::string> c;
            calls(b->expr, c);
            v.push_back(join(c));
        }
        return v;
    }

    static std::vector<std::string> return_calls(Symbol *f)
    {
        std::vector<std::string> v;
        for (BasicBlock *b : reachable(f)) {
            if (b->kind != BK_ret && b->kind != BK_retexp)
                continue;
            std::vector<std::string> c;
            calls(b->expr, c);
            v.push_back(join(c));
        }
        return v;
    }
};

// ---------------------------------------------------------------------------
// Diagnostics

TEST_F(CppObjectTest, ConstructionAndAssignmentDiagnostics)
{
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"struct E { explicit E(int); }; void f() { E e = 1; }",
         "no implicit conversion with explicit constructor"},
        {"struct P { virtual void f() = 0; P() { f(); } };", "'P::f' is a pure virtual function"},
        {"struct C { C(int); }; void f() { C c(1, 2); }", "cannot find constructor for class matching C::C(int,int)"},
        {"struct M { int i; M() : i(1, 2) {} };", "one argument req'd for member initializer for 'M::i'"},
        {"struct S { int a; }; void f(S d) { const S c = d; c = d; }", "can't assign to const variable c"},
        {"struct T { int t; T() { this = 0; } };", "assignment to 'this' is obsolete, use X::operator new/delete"},
        {"struct X { X(); ~X(); }; void g(int a) { goto L; X x; L: ; }", "initialization of 'x' is skipped"},
    };
    for (const Case &c : cases) {
        std::string out = parse(c.text);
        EXPECT_EQ(count_of(out, c.message), 1) << c.text << "\n" << out;
    }
}

TEST_F(CppObjectTest, CleanClassesGiveNoDiagnostics)
{
    std::string out = parse("struct X { X(); ~X(); };"
                            "void g(int a) { L: ; X x; if (a) goto L; }"
                            "struct E { explicit E(int); };"
                            "void h() { E e(1); }"
                            "struct S { int a; S &operator=(const S &); };"
                            "void k(S d) { S c = d; c = d; }");
    EXPECT_EQ(out, "");
}

// ---------------------------------------------------------------------------
// Destructors at scope exits

TEST_F(CppObjectTest, LocalObjectsAreDestroyedAtEveryExit)
{
    std::string out = parse("struct X { X(); ~X(); };"
                            "int f(int a) { X x; if (a) return 1; { X y; if (a > 1) return 2; } return 3; }");
    ASSERT_EQ(out, "");
    Symbol *f = global("f");
    // Each return destroys what is live there, newest first.
    std::vector<std::string> r = value_return_calls(f);
    ASSERT_EQ(r.size(), 3u) << join(block_calls(f));
    EXPECT_EQ(r[0], "X::~");
    EXPECT_EQ(r[1], "X::~ X::~");
    EXPECT_EQ(r[2], "X::~");
    // Both objects are constructed once.
    int ctors = 0, dtors = 0;
    for (const std::string &b : block_calls(f)) {
        for (size_t p = b.find("X::ctor"); p != std::string::npos; p = b.find("X::ctor", p + 1))
            ctors++;
        for (size_t p = b.find("X::~"); p != std::string::npos; p = b.find("X::~", p + 1))
            dtors++;
    }
    EXPECT_EQ(ctors, 2);
    // x at three exits, y at the inner return and at the end of its block.
    EXPECT_EQ(dtors, 5) << join(block_calls(f));
}

TEST_F(CppObjectTest, JumpBackDestroysBeforeTheJump)
{
    std::string out = parse("struct X { X(); ~X(); };"
                            "void g(int a) { L: ; X x; if (a) goto L; }");
    ASSERT_EQ(out, "");
    std::vector<std::string> b = block_calls(global("g"));
    bool destroyed_before_jump = false;
    for (const std::string &s : b)
        if (s.rfind("1:", 0) == 0 && s.find("X::~") != std::string::npos)
            destroyed_before_jump = true;
    EXPECT_TRUE(destroyed_before_jump) << join(b);
}

// ---------------------------------------------------------------------------
// Constructor and destructor bodies

TEST_F(CppObjectTest, ConstructorPrologueAndDestructorEpilogue)
{
    std::string out = parse("struct M { M(); ~M(); };"
                            "struct B { B(int); ~B(); };"
                            "struct D : B { M m1; int k; M m2;"
                            "  D() : B(3), k(4) { }"
                            "  ~D() { if (k) return; k = 0; } };");
    ASSERT_EQ(out, "");
    Symbol *d = tag("D");
    ASSERT_TRUE(d);
    Symbol *ctor = d->sinfo->ctor;
    while (ctor && ctor->finfo && (ctor->finfo->fflags & FF_generated))
        ctor = ctor->finfo->next_overload;
    ASSERT_TRUE(ctor && ctor->finfo->first_block);
    std::vector<std::string> c;
    calls(ctor->finfo->first_block->expr, c);
    // Bases first, then the members in declaration order.
    EXPECT_EQ(join(c), "B::ctor M::ctor M::ctor");
    // The return gives this.
    int returns = 0;
    for (BasicBlock *b = ctor->finfo->first_block; b; b = b->next)
        if (b->kind == BK_retexp) {
            returns++;
            ExprNode *e = b->expr;
            while (e && e->op == op_comma)
                e = e->right;
            ASSERT_TRUE(e && e->op == op_var);
            EXPECT_STREQ(e->sym->name, "this");
        }
    EXPECT_EQ(returns, 1) << join(block_calls(ctor));
    // The destructor destroys the members last to first, then the base, at
    // both exits.
    std::vector<std::string> r = return_calls(d->sinfo->dtor);
    ASSERT_EQ(r.size(), 2u) << join(block_calls(d->sinfo->dtor));
    EXPECT_EQ(r[0], "M::~ M::~ B::~");
    EXPECT_EQ(r[1], "M::~ M::~ B::~");
}

TEST_F(CppObjectTest, VirtualCallsDirectOnObjectsThroughTableOnPointers)
{
    std::string out = parse("struct V { virtual int f(); V(); };"
                            "int g(V *p) { V v; return v.f() + p->f(); }"
                            "V::V() { f(); }");
    ASSERT_EQ(out, "");
    // The object's call names V::f; the pointer's call loads the table entry.
    std::vector<std::string> c;
    for (BasicBlock *b = global("g")->finfo->first_block; b; b = b->next)
        calls(b->expr, c);
    // The object's call names V::f; the pointer's loads the entry from the
    // table that p points to.
    ASSERT_EQ(c.size(), 3u) << join(c);
    EXPECT_EQ(c[0], "V::ctor");
    EXPECT_EQ(c[1], "V::f");
    EXPECT_EQ(c[2], "p");
    // Inside the constructor the call through this is direct.
    std::vector<std::string> k;
    Symbol *v = tag("V");
    calls(v->sinfo->ctor->finfo->first_block->expr, k);
    EXPECT_NE(join(k).find("V::f"), std::string::npos) << join(k);
}

// ---------------------------------------------------------------------------
// Table and type-information data

TEST_F(CppObjectTest, TableEntriesCarryFunctionsAndAdjustments)
{
    std::string out = parse("struct A { int a; virtual int f(); virtual int p() = 0; };"
                            "struct B { int b; virtual void h(); };"
                            "struct C : A, B { int f(); void h(); };");
    ASSERT_EQ(out, "");
    Symbol *c = tag("C");
    ASSERT_TRUE(c && c->sinfo->vtbl_entries);
    Symbol *table = sym_create("tbl", sc_static, typenode_basic_types[ty_int]);
    ListCell *saved = nwc_pending_list;
    nwc_pending_list = nullptr;
    init_vtbl_data(table, c->sinfo->vtbl_entries, c);
    // C::f, then the pure slot as zeros.
    DataDef *d = table->dt;
    ASSERT_TRUE(d && d->kind == DD_sym_addr);
    EXPECT_STREQ(d->data.sym->name, "f");
    d = d->next;
    ASSERT_TRUE(d && d->kind == DD_zeros);
    EXPECT_EQ(d->data.count, 4u);
    EXPECT_FALSE(nwc_pending_list);
    // B's sub-object table: C::h through a thunk that subtracts B's offset.
    BaseClass *sb = nullptr;
    for (BaseClass *s = c->sinfo->subobjects; s; s = s->next)
        if (s->base_sym == tag("B"))
            sb = s;
    ASSERT_TRUE(sb && sb->vtbl_entries);
    Symbol *t2 = sym_create("tbl2", sc_static, typenode_basic_types[ty_int]);
    init_vtbl_data(t2, sb->vtbl_entries, c);
    ASSERT_TRUE(t2->dt && t2->dt->kind == DD_sym_addr);
    Symbol *thunk = t2->dt->data.sym;
    ASSERT_TRUE(thunk->finfo && thunk->finfo->thunk);
    EXPECT_STREQ(thunk->finfo->thunk->func->name, "h");
    EXPECT_EQ(thunk->finfo->thunk->delta, -8);
    // The thunk waits in the pending list for the thunk builder.
    ASSERT_TRUE(nwc_pending_list);
    EXPECT_EQ(nwc_pending_list->data, thunk);
    nwc_pending_list = saved;
}

TEST_F(CppObjectTest, TypeInformationData)
{
    std::string out = parse("struct A { int a; }; struct B : A { int b; };");
    ASSERT_EQ(out, "");
    auto bytes = [](DataDef *d, std::vector<int> &v, std::vector<Symbol *> &syms) {
        for (; d; d = d->next) {
            if (d->kind == DD_sym_addr) {
                syms.push_back(d->data.sym);
                v.push_back(-1);
            } else if (d->kind == DD_bytes || d->kind == DD_inline_bytes) {
                const unsigned char *p = d->kind == DD_bytes ? d->data.bytes : d->data.inl + 1;
                uint32_t n = d->kind == DD_bytes ? d->size : d->data.inl[0];
                for (uint32_t i = 0; i < n; i++)
                    v.push_back(p[i]);
            }
        }
    };
    // A class: 2, the base count, each base's offset and "__ti", the text.
    Symbol *tb = init_typeinfo_symbol(tag("B")->type);
    ASSERT_TRUE(tb);
    EXPECT_EQ(tb->sclass, sc_comdat);
    std::vector<int> v;
    std::vector<Symbol *> syms;
    bytes(tb->dt, v, syms);
    std::vector<int> head = {2, 1, 0, 0, 0, 0, 0, -1};
    ASSERT_GE(v.size(), head.size());
    EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + head.size()), head);
    std::string text(v.begin() + head.size(), v.end());
    EXPECT_EQ(text, std::string("B\0", 2));
    ASSERT_EQ(syms.size(), 1u);
    EXPECT_EQ(syms[0], init_typeinfo_symbol(tag("A")->type));
    // Shared: const and volatile make no difference.
    TypeNode *cb = typenode_copy(tag("B")->type);
    cb->ty |= mTYconst;
    EXPECT_EQ(init_typeinfo_symbol(cb), tb);
    // A pointer: 1, its code, the pointee's "__ti", the text.
    TypeNode *pi = typenode_new_with_next(settings.ptr_type, typenode_basic_types[ty_int]);
    Symbol *tp = init_typeinfo_symbol(pi);
    v.clear();
    syms.clear();
    bytes(tp->dt, v, syms);
    ASSERT_GE(v.size(), 3u);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], (int)tybasic(settings.ptr_type));
    EXPECT_EQ(v[2], -1);
    EXPECT_EQ(std::string(v.begin() + 3, v.end()), std::string("int *\0", 6));
    ASSERT_EQ(syms.size(), 1u);
    Symbol *ti = syms[0];
    std::vector<int> iv;
    std::vector<Symbol *> isyms;
    bytes(ti->dt, iv, isyms);
    EXPECT_EQ(iv, (std::vector<int>{0, 'i', 'n', 't', 0}));
    // void and the catch-all have no data.
    Symbol *tv = init_typeinfo_symbol(typenode_basic_types[ty_void]);
    EXPECT_EQ(tv->sclass, sc_extern);
    EXPECT_FALSE(tv->dt);
    Symbol *tx = init_typeinfo_symbol(nullptr);
    EXPECT_STREQ(tx->name, "__tiX");
    EXPECT_EQ(tx->sclass, sc_extern);
    EXPECT_FALSE(tx->dt);
    EXPECT_EQ(init_typeinfo_symbol(nullptr), tx);
}

} // namespace

namespace {

TEST_F(CppObjectTest, ObjectsFromCallsAndArraysAndLocalStatics)
{
    std::string out = parse("struct P { int x; P(); P(int); P(const P &); ~P(); };"
                            "struct F { P make(); };"
                            "void g(F f) { P p = f.make(); }"
                            "struct R { int r; R(); R(int); };"
                            "extern \"C\" void *__vec_ctor(void *, unsigned, int, void *, void *);"
                            "void k() { R r[3] = {1, 2}; }"
                            "void h() { static P q(7); }");
    ASSERT_EQ(out, "");
    // The call builds p in place: no copy, no temporary destroyed.
    std::vector<std::string> c;
    for (BasicBlock *b = global("g")->finfo->first_block; b; b = b->next)
        calls(b->expr, c);
    EXPECT_EQ(join(c), "F::make P::~");
    // Two elements from the list, the third default-constructed.
    c.clear();
    for (BasicBlock *b = global("k")->finfo->first_block; b; b = b->next)
        calls(b->expr, c);
    EXPECT_EQ(join(c), "R::ctor R::ctor __vec_ctor");
    // The local static is constructed under a guard, and its destruction
    // is registered under the same guard.
    ExprNode *e = global("h")->finfo->first_block->expr;
    while (e && e->op == op_comma && e->left && e->left->op != op_oror)
        e = e->right;
    if (e && e->op == op_comma)
        e = e->left;
    ASSERT_TRUE(e && e->op == op_oror);
    ASSERT_TRUE(e->left->op == op_var);
    Symbol *guard = e->left->sym;
    EXPECT_EQ(strncmp(guard->name, "_TMP", 4), 0);
    ASSERT_TRUE(init_static_dtor_list);
    ExprNode *d = (ExprNode *)init_static_dtor_list->data;
    ASSERT_EQ(d->op, op_andand);
    EXPECT_EQ(d->left->sym, guard);
}

} // namespace

namespace {

TEST_F(CppObjectTest, TemporariesAreDestroyedWithTheirStatement)
{
    std::string out = parse("struct T { int v; T(int); ~T(); T get(); };"
                            "void m(T t) { int a = T(1).v + 2; t.get(); a = 3; }");
    ASSERT_EQ(out, "");
    std::vector<std::string> c;
    for (BasicBlock *b = global("m")->finfo->first_block; b; b = b->next)
        calls(b->expr, c);
    // The functional cast's temporary and the call's result, each destroyed
    // after its own statement.
    EXPECT_EQ(join(c), "T::ctor T::~ T::get T::~") << join(c);
}

} // namespace

namespace {

// Whether the tree still names the symbol.
bool names(ExprNode *e, Symbol *s)
{
    if (!e)
        return false;
    if ((e->op == op_var || e->op == op_relconst) && e->sym == s)
        return true;
    if (op_is_binary(e->op))
        return names(e->left, s) || names(e->right, s);
    if (op_is_unary(e->op))
        return names(e->left, s);
    return false;
}

TEST_F(CppObjectTest, NamedResultIsBuiltInTheCallersObject)
{
    std::string out = parse("struct T { int v; T(); T(const T &); ~T(); };"
                            "T f(int a) { T t; t.v = a; if (a) return t; return t; }"
                            "T g(int a) { T t, u; if (a) return t; return u; }");
    ASSERT_EQ(out, "");
    // f: t lives in the caller's object, is never destroyed, and no use of
    // it remains.
    Symbol *f = global("f");
    std::vector<std::string> c;
    bool named = false;
    Symbol *t = nullptr;
    for (uint32_t i = 0; i < f->finfo->locals.count; i++)
        if (!strcmp(f->finfo->locals.items[i]->name, "t"))
            t = f->finfo->locals.items[i];
    ASSERT_TRUE(t);
    for (BasicBlock *b = f->finfo->first_block; b; b = b->next) {
        calls(b->expr, c);
        named = named || names(b->expr, t);
    }
    EXPECT_EQ(join(c), "T::ctor");
    EXPECT_FALSE(named);
    // g returns two objects: both are built locally and destroyed.
    c.clear();
    for (BasicBlock *b = global("g")->finfo->first_block; b; b = b->next)
        calls(b->expr, c);
    size_t dtors = 0;
    for (const std::string &x : c)
        dtors += x == "T::~";
    EXPECT_GE(dtors, 4u) << join(c);
}

} // namespace

namespace {

TEST_F(CppObjectTest, VirtualBasesAreBuiltOnlyWhenAsked)
{
    std::string out = parse("struct VB { int v; VB(); };"
                            "struct D1 : virtual VB { int d; D1() : d(2) {} };"
                            "struct DD : D1 { int e; DD() : e(3) {} };");
    ASSERT_EQ(out, "");
    // D1's prologue: the virtual base under "$initVBases", then d.
    Symbol *d1 = tag("D1")->sinfo->ctor;
    ExprNode *e = d1->finfo->first_block->expr;
    while (e && e->op == op_comma && e->left && e->left->op != op_andand)
        e = e->left;
    if (e && e->op == op_comma)
        e = e->left;
    ASSERT_TRUE(e && e->op == op_andand);
    ASSERT_EQ(e->left->op, op_var);
    EXPECT_STREQ(e->left->sym->name, "$initVBases");
    std::vector<std::string> c;
    calls(e->right, c);
    EXPECT_EQ(join(c), "VB::ctor");
    // DD constructs D1 as a base sub-object: its flag argument is 0.
    Symbol *dd = tag("DD")->sinfo->ctor;
    std::vector<ExprNode *> found;
    std::vector<ExprNode *> work = {dd->finfo->first_block->expr};
    while (!work.empty()) {
        ExprNode *x = work.back();
        work.pop_back();
        if (!x)
            continue;
        if (x->op == op_call && callee(x) == d1)
            found.push_back(x);
        if (op_is_binary(x->op)) {
            work.push_back(x->left);
            work.push_back(x->right);
        } else if (op_is_unary(x->op)) {
            work.push_back(x->left);
        }
    }
    ASSERT_EQ(found.size(), 1u);
    bool zero = false;
    for (ExprNode *a = found[0]->right; a; a = a->op == op_param ? a->left : nullptr) {
        ExprNode *leaf = a->op == op_param ? a->right : a;
        if (leaf && leaf->op == op_const && leaf->type && tybasic(leaf->type->ty) == ty_int && expr_value_int(leaf) == 0)
            zero = true;
    }
    EXPECT_TRUE(zero);
}

} // namespace
