// Calls and member access read from source text after declarations: the
// argument chain and its conversions, default promotions of variadic and
// unprototyped arguments, prototypes made from a first call, the intrinsic
// functions, how a struct result comes back, "." and "->" on structs, bit
// fields and values, subscripts, pseudo destructors, and the result-object
// helpers of constructed calls.
#include <string>

#include "include/block.h"
#include "include/el.h"
#include "include/symbol.h"
#include "include/type.h"
#include "include/tycodes.h"
#include "parser/cpp.h"
#include "parser/exp.h"
#include "parser/exp2.h"
#include "parser/nwc.h"
#include "repr/blockopt.h"
#include "repr/el.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::TranslationUnitTest;

class CallTest : public TranslationUnitTest {
protected:
    void TearDown() override
    {
        bblock_cur = nullptr;
        sym_current_function = nullptr;
        settings.target_env = 0;
        TranslationUnitTest::TearDown();
    }

    // Reads the declarations in C (or C++); returns what was printed.
    std::string declare(const std::string &text, bool cpp = false, uint32_t flags3 = CFG3_autoprototype)
    {
        start_unit(flags3 | (cpp ? (uint32_t)CFG3_cplusplus : 0u));
        settings.target_env = 0x100;
        push(text);
        return read_declarations();
    }

    // One assignment-expression; what it printed goes to *out, and must be
    // nothing when out is null.
    ExprNode *expr(const std::string &text, std::string *out = nullptr)
    {
        push(text);
        ExprNode *e = nullptr;
        std::string printed = testsupport::output_of([&] {
            token_next();
            e = exp_assign();
        });
        if (out)
            *out = printed;
        else
            EXPECT_EQ(printed, "") << text;
        EXPECT_EQ(token_cur.code, tok_eof) << text;
        return e;
    }

    static uint32_t code(ExprNode *e) { return tybasic(e->type->ty); }
    static uint32_t code(TypeNode *t) { return tybasic(t->ty); }
};

// The arguments of a call, first to last, from a C-order chain.
std::vector<ExprNode *> args_of(ExprNode *chain)
{
    std::vector<ExprNode *> v;
    while (chain && chain->op == op_param) {
        v.insert(v.begin(), chain->left);
        chain = chain->right;
    }
    if (chain)
        v.insert(v.begin(), chain);
    return v;
}

TEST_F(CallTest, ArgumentsAreConvertedToTheParametersAndChainedInCOrder)
{
    ASSERT_EQ(declare("int f(long, char); double dv(int, ...);"), "");
    ExprNode *e = expr("f(1.5, 2)");
    ASSERT_EQ(e->op, op_call);
    EXPECT_EQ(code(e), (uint32_t)ty_int);
    EXPECT_TRUE(e->eflags & 1);   // a C call result
    ASSERT_EQ(e->right->op, op_param);
    EXPECT_EQ(e->right->left->type->ty & 0xFF, (uint32_t)ty_char);   // the last argument on the left
    EXPECT_EQ(code(e->right->right), (uint32_t)ty_long);
    expr_free_tree(e);

    // Beyond the parameters: float becomes double, small integers int.
    e = expr("dv(1, 2.0f, (char)3, (short)4)");
    std::vector<ExprNode *> a = args_of(e->right);
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(code(a[0]), (uint32_t)ty_int);
    EXPECT_EQ(code(a[1]), (uint32_t)ty_double);
    EXPECT_EQ(code(a[2]), (uint32_t)ty_int);
    EXPECT_EQ(code(a[3]), (uint32_t)ty_int);
    expr_free_tree(e);

    // No arguments: the call without a chain; a struct argument is copied
    // into the argument area.
    ASSERT_EQ(declare("int n(void); struct P { int a; } pv; int sp(struct P);"), "");
    e = expr("n()");
    EXPECT_EQ(e->op, op_ucall);
    expr_free_tree(e);
    e = expr("sp(pv)");
    ASSERT_EQ(e->op, op_call);
    EXPECT_EQ(e->right->op, op_unary142);
    EXPECT_EQ(code(e->right), (uint32_t)ty_struct);
    expr_free_tree(e);
}

TEST_F(CallTest, TooManyArgumentsAreReportedOnceForTheFunctionType)
{
    ASSERT_EQ(declare("int f(int);"), "");
    std::string out;
    expr_free_tree(expr("f(1, 2, 3)", &out));
    EXPECT_NE(out.find("1 actual arguments expected for f, had 3"), std::string::npos) << out;
    expr_free_tree(expr("f(1, 2)", &out));
    EXPECT_EQ(out, "");
    // Too few are still reported.
    expr_free_tree(expr("f()", &out));
    EXPECT_NE(out.find("1 actual arguments expected for f, had 0"), std::string::npos) << out;
}

TEST_F(CallTest, FirstCallOfAnUnprototypedFunctionGivesItAPrototype)
{
    ASSERT_EQ(declare("int g(); int r();"), "");
    Symbol *g = global("g");
    expr_free_tree(expr("g(1.0f, 'c')"));
    TypeNode *t = g->type;
    EXPECT_EQ(t->tflags & (TF_prototype | TF_fixed), TF_prototype | TF_fixed);
    ASSERT_EQ(paramlist_length(t->params), 2);
    EXPECT_EQ(code(t->params->type), (uint32_t)ty_double);
    EXPECT_EQ(code(t->params->next->type), (uint32_t)ty_int);
    std::string out;
    expr_free_tree(expr("g(1)", &out));
    EXPECT_NE(out.find("2 actual arguments expected for g, had 1"), std::string::npos) << out;

    // A function passed to itself cannot take part in its own prototype.
    expr_free_tree(expr("r(r)", &out));
    EXPECT_NE(out.find("recursive prototype, turn off autoprototyping"), std::string::npos) << out;

    // Without autoprototyping the type is only marked as called and the
    // arguments keep their promoted types.
    ASSERT_EQ(declare("int h();", false, 0), "");
    ExprNode *e = expr("h(1.0f)");
    Symbol *h = global("h");
    EXPECT_FALSE(h->type->tflags & TF_prototype);
    EXPECT_TRUE(h->type->tflags & 0x4);
    EXPECT_EQ(code(e->right), (uint32_t)ty_double);
    expr_free_tree(e);
}

TEST_F(CallTest, IntrinsicFunctionsBecomeOperators)
{
    ASSERT_EQ(declare("double _inline_fabs(double);"
                      "double _inline_ldexp(double, int);"
                      "void *_inline_memcpy(void *, const void *, unsigned);"
                      "int _inline_memcmp(const void *, const void *, unsigned);"
                      "void *_inline_memset(void *, int, unsigned);"
                      "int _inline_strcmp(const char *, const char *);"
                      "int _inline_setjmp(int *);"
                      "int _inline_nosuch(int);"
                      "int _inline_strlen();"
                      "char *p, *q; int jb[16];"),
              "");
    struct Case {
        const char *text;
        int op;
    } cases[] = {
        {"_inline_fabs(1.0)", op_abs},
        {"_inline_ldexp(1.0, 3)", op_scale},
        {"_inline_memcpy(p, q, 3)", op_memcpy},
        {"_inline_memcmp(p, q, 3)", op_memcmp},
        {"_inline_memset(p, 7, 3)", op_memset},
        {"_inline_strcmp(p, q)", op_strcmp},
        {"_inline_setjmp(jb)", op_setjmp},
        {"_inline_nosuch(1)", op_call},    // not in the table
        {"_inline_strlen(p)", op_call},    // called without a prototype
    };
    for (const Case &c : cases) {
        ExprNode *e = expr(c.text);
        EXPECT_EQ(e->op, c.op) << c.text;
        expr_free_tree(e);
    }

    // The operand shapes.
    ExprNode *e = expr("_inline_memcpy(p, q, 3)");
    ASSERT_EQ(e->left->op, op_var);
    EXPECT_STREQ(e->left->sym->name, "p");
    ASSERT_EQ(e->right->op, op_param);
    EXPECT_STREQ(e->right->left->sym->name, "q");
    EXPECT_EQ(e->right->right->op, op_const);
    expr_free_tree(e);

    e = expr("_inline_memset(p, 7, 3)");
    ASSERT_EQ(e->right->op, op_param);
    EXPECT_EQ(expr_value_int(e->right->left), 3);       // the count
    EXPECT_EQ(code(e->right->right), (uint32_t)ty_char);  // the value as char
    expr_free_tree(e);

    e = expr("_inline_ldexp(1.0, 3)");
    EXPECT_EQ(code(e->left), (uint32_t)ty_double);   // the int converted to double
    EXPECT_EQ(code(e->right), (uint32_t)ty_double);
    EXPECT_EQ(code(e), (uint32_t)ty_double);
    expr_free_tree(e);

    // setjmp is an operator only for the Win32 target.
    settings.target_env = 0;
    e = expr("_inline_setjmp(jb)");
    EXPECT_EQ(e->op, op_call);
    expr_free_tree(e);
}

TEST_F(CallTest, ExceptionIntrinsicsOutsideAFunctionAreReported)
{
    ASSERT_EQ(declare("int _exception_code(void); void *_exception_info(void);"), "");
    std::string out;
    expr_free_tree(expr("_exception_code()", &out));
    EXPECT_NE(out.find("GetExceptionCode() only valid in exception filter or handler"), std::string::npos) << out;
    expr_free_tree(expr("_exception_info()", &out));
    EXPECT_NE(out.find("GetExceptionInformation() only valid in exception filter"), std::string::npos) << out;
}

TEST_F(CallTest, StructResultsComeBackInRegistersOrThroughAHiddenObject)
{
    ASSERT_EQ(declare("struct S4 { int a; } s4(void);"
                      "struct S8 { int a, b; } s8(void);"
                      "struct S12 { int a, b, c; } s12(int);"
                      "double __pascal pd(void);"
                      "double cd(void);"),
              "");
    struct Case {
        const char *name;
        int method;
    } cases[] = {{"s4", 1}, {"s8", 1}, {"s12", 2}, {"pd", 2}, {"cd", 1}};
    for (const Case &c : cases)
        EXPECT_EQ(exp_return_method(global(c.name)->type), c.method) << c.name;

    // Through a hidden object: the call returns the object's address, passed
    // in front of the arguments, and the result is its indirection.
    ExprNode *e = expr("s12(5)");
    ASSERT_EQ(e->op, op_ind);
    EXPECT_EQ(code(e), (uint32_t)ty_struct);
    ExprNode *call = e->left;
    while (call->op != op_call && call->left)
        call = call->left;
    ASSERT_EQ(call->op, op_call);
    std::vector<ExprNode *> a = args_of(call->right);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(expr_value_int(a[1]), 5);
    EXPECT_EQ(exp_init_target(call), a[0]);
    ExprNode *addr = a[0];
    while (addr->op != op_addr && addr->left && op_is_unary(addr->op))
        addr = addr->left;
    ASSERT_EQ(addr->op, op_addr);
    EXPECT_EQ(addr->left->sym->sclass, sc_auto);   // the temporary
    expr_free_tree(e);
}

TEST_F(CallTest, MembersAreReadThroughTheObjectAddress)
{
    ASSERT_EQ(declare("struct S { int a; char b; char c[3]; double d; unsigned f : 3, g : 5; } s, *ps;"
                      "const struct S cs;"
                      "struct T { short h; unsigned short f : 3; } get(void);"),
              "");
    struct Case {
        const char *text;
        uint32_t code;
        uint32_t offset;
    } cases[] = {
        {"s.a", ty_int, 0}, {"s.b", ty_char, 4}, {"ps->d", ty_double, 8}, {"(&s)->b", ty_char, 4},
    };
    for (const Case &c : cases) {
        ExprNode *e = expr(c.text);
        ASSERT_EQ(e->op, op_ind) << c.text;
        EXPECT_EQ(code(e), c.code) << c.text;
        ExprNode *a = e->left;
        uint32_t off = a->op == op_add ? (uint32_t)expr_value_int(a->right) : 0;
        EXPECT_EQ(off, c.offset) << c.text;
        EXPECT_EQ(code(a->type->next), c.code) << c.text;
        expr_free_tree(e);
    }

    // A const object's member is const.
    ExprNode *e = expr("cs.d");
    EXPECT_TRUE(e->type->ty & mTYconst);
    expr_free_tree(e);

    // A bit field: width * 256 + position, the field recorded.
    e = expr("s.g");
    ASSERT_EQ(e->op, op_bit);
    EXPECT_EQ(expr_value_int(e->right), 5 * 256 + 3);
    EXPECT_TRUE(e->eflags & EF_bitfield);
    EXPECT_FALSE(e->eflags & EF_bit_copy);
    EXPECT_STREQ(e->bit_sym->name, "g");
    expr_free_tree(e);

    // A struct value is copied to a temporary first: at file scope, where no
    // block takes the copy, it goes in front of the member.
    e = expr("get().h");
    ASSERT_EQ(e->op, op_comma);
    EXPECT_EQ(e->left->op, op_streq);
    EXPECT_EQ(code(e), (uint32_t)ty_short);
    expr_free_tree(e);

    // In a function body the copy is a statement of the current block.
    BasicBlock *b = bblock_new();
    bblock_cur = b;
    e = expr("get().f");
    ASSERT_EQ(e->op, op_bit);
    EXPECT_TRUE(e->eflags & EF_bit_copy);
    ASSERT_NE(b->expr, nullptr);
    EXPECT_EQ(b->expr->op, op_streq);
    expr_free_tree(e);
    bblock_cur = nullptr;
}

TEST_F(CallTest, MemberAccessDiagnostics)
{
    ASSERT_EQ(declare("struct S { int a; } s; int x; int f(int);"), "");
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"x.a", "not a struct or union type"},
        {"s.zz", "'zz' is not a member of 'S'"},
        {"x->a", "pointer required before '->', '->*' or after '*'"},
        {"x[1]", "array or pointer required before '['"},
        {"x(1)", "function expected"},
    };
    for (const Case &c : cases) {
        std::string out;
        push(c.text);
        out = testsupport::output_of([] {
            token_next();
            expr_free_tree(exp_assign());
        });
        EXPECT_NE(out.find(c.message), std::string::npos) << c.text << ": " << out;
    }
}

TEST_F(CallTest, SubscriptsIndexEitherOperand)
{
    for (bool cpp : {false, true}) {
        ASSERT_EQ(declare("short arr[10]; double *pd; int x;", cpp), "");
        for (const char *text : {"arr[3]", "3[arr]", "pd[1]"}) {
            ExprNode *e = expr(text);
            ASSERT_EQ(e->op, op_ind) << text;
            ASSERT_EQ(e->left->op, op_add) << text;
            // The index is scaled by the element size.
            EXPECT_EQ(e->left->right->op, op_mul) << text;
            EXPECT_TRUE(code(e) == ty_short || code(e) == ty_double) << text;
            expr_free_tree(e);
        }
        std::string out;
        expr_free_tree(expr("arr[1", &out));
        EXPECT_NE(out.find("']' expected"), std::string::npos) << out;
        ExprNode *e = expr("x[1]", &out);
        EXPECT_NE(out.find("array or pointer required before '['"), std::string::npos) << out;
        EXPECT_EQ(code(e), (uint32_t)ty_int);
        expr_free_tree(e);
    }
}

// An element of an array member is an lvalue of the element type, reached
// through `->` or `.`, and assignable.
TEST_F(CallTest, ElementsOfArrayMembersAreAssignable)
{
    {
        ASSERT_EQ(declare("struct S { int a; char name[16]; short m[2][3]; }; struct S *p; struct S s;", false), "");
        for (const char *text : {"p->name[0] = 1", "s.name[2] = 3", "p->m[1][2] = 4", "s.m[0][1] = 5"}) {
            std::string out;
            ExprNode *e = expr(text, &out);
            EXPECT_EQ(out, "") << text;
            ASSERT_NE(e->left, nullptr) << text;
            EXPECT_EQ(e->left->op, op_ind) << text;
            EXPECT_TRUE(code(e->left) == ty_char || code(e->left) == ty_short) << text;
            expr_free_tree(e);
        }
        ExprNode *e = expr("p->name");
        // The array decays to a pointer to its element, not to the array.
        ExprNode *d = exp_decay(e);
        ASSERT_NE(d->type->next, nullptr);
        EXPECT_EQ(tybasic(d->type->next->ty), (uint32_t)ty_char);
        expr_free_tree(d);
    }
}

TEST_F(CallTest, SimpleTypeNamesAndPseudoDestructors)
{
    ASSERT_EQ(declare("typedef long L; enum E { e0 }; struct C { int m; }; typedef struct C TC; int x;", true), "");
    struct Case {
        const char *text;
        int code;   // -1: no type
    } cases[] = {
        {"unsigned", ty_ulong}, {"signed", ty_int}, {"char32_t", ty_dchar}, {"void", ty_void},
        {"L", ty_long},         {"E", ty_enum},     {"TC", -1},             {"x", -1},
    };
    for (const Case &c : cases) {
        push(c.text);
        token_next();
        TypeNode *t = exp_simple_type_of_token();
        if (c.code < 0)
            EXPECT_EQ(t, nullptr) << c.text;
        else
            EXPECT_TRUE(t && (int)code(t) == c.code) << c.text;
        while (token_cur.code != tok_eof)
            token_next();
    }

    ExprNode *e = expr("x.~int()");
    EXPECT_EQ(code(e), (uint32_t)ty_void);
    expr_free_tree(e);
    push("x.~long()");
    std::string out = testsupport::output_of([] {
        token_next();
        expr_free_tree(exp_assign());
    });
    EXPECT_NE(out.find("invalid simple type name destructor"), std::string::npos) << out;
}

TEST_F(CallTest, ResultSlotOfAConstructedCallIsPatched)
{
    ASSERT_EQ(declare("int v;"), "");
    Symbol *v = global("v");
    TypeNode *it = typenode_basic_types[ty_int];
    auto slot = [&] {
        ExprNode *l = expr_new_node();
        l->op = op_leaf141;
        typenode_store(&l->type, it);
        return l;
    };
    // Through a comma, a conditional's second branch and a destruction mark.
    ExprNode *first = slot(), *second = slot();
    ExprNode *cond = expr_make_binary(op_cond, it, expr_make_int_const(it, 1),
                                      expr_make_binary(op_colon, it, first,
                                                       expr_make_unary(op_dtor_mark, it, second)));
    ExprNode *tree = expr_make_binary(op_comma, it, expr_make_int_const(it, 0), cond);
    TypeNode *pt = typenode_pointer_to(it);
    exp_patch_result_slot(tree, pt, v, 12);
    for (ExprNode *s : {first, second}) {
        EXPECT_EQ(s->op, op_relconst);
        EXPECT_EQ(s->sym, v);
        EXPECT_EQ(s->offset, 12u);
        EXPECT_EQ(s->type, pt);
    }
    // Without an object only the offset is set.
    ExprNode *third = slot();
    exp_patch_result_slot(third, pt, nullptr, 8);
    EXPECT_EQ(third->op, op_leaf141);
    EXPECT_EQ(third->offset, 8u);
    expr_free_tree(tree);
    expr_free_tree(third);
    typenode_release(pt);
}

TEST_F(CallTest, CallingAnInlineFunctionMarksTheCaller)
{
    ASSERT_EQ(declare("static __inline int il(int x) { return x; } int plain(int);"), "");
    Symbol *il = global("il");
    ASSERT_TRUE(il->sclass >= sc_inline && il->sclass <= sc_einline) << (int)il->sclass;
    Symbol *caller = sym_create("caller", sc_global, global("plain")->type);
    sym_attach_funcinfo(caller);
    sym_current_function = caller;
    expr_free_tree(expr("plain(1)"));
    EXPECT_FALSE(caller->finfo->fflags2 & 0x40);
    expr_free_tree(expr("il(1)"));
    EXPECT_TRUE(caller->finfo->fflags2 & 0x40);
    sym_current_function = nullptr;
}

}  // namespace
