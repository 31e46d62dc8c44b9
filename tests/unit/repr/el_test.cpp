// Expression trees: the node free list and counter, release and deep copies,
// the constructors' checks, comma chains and argument lists, variables with
// their thread-local form, sizeof and element counts, destructor tracking,
// the back-end constructors and the operator tables.
#include "tests/unit/support/fixtures.h"

#include <algorithm>

#include "foundation/err.h"
#include "include/el.h"
#include "include/type.h"
#include "parser/rtlsym.h"
#include "repr/backconfig.h"
#include "repr/el.h"
#include "repr/symbol.h"
#include "repr/type.h"

namespace {

using testsupport::stdout_to_stderr;
using testsupport::output_of;

// The report of internal error `number` of the module.
std::string el_internal(int number)
{
    return "^Internal error: el " + std::to_string(number) + "\n$";
}

// The sizes of the 32-bit target that these tests read, set directly: the
// rewrite of the tables runs only once per process.
void set_target32_sizes()
{
    // Besides the pointers the list covers the int types and the enum, since sizeof results and
    // the thread-local address computation depend on them.
    for (uint32_t c : {ty_enum, ty_int, ty_uint, ty_near_ptr, ty_nullptr, ty_ptr, ty_ss_ptr, ty_cs_ptr})
        ty_size_table[c] = 4;
}

// Fixture for the expression tests: front-end mode, 32-bit sizes and a cleared error count. Tests
// for the back end switch el_frontend_mode themselves, and TearDown restores it.
class ExprTest : public testsupport::FrontEndTest {
protected:
    testsupport::NoSourcePosition no_position;
    bool saved_mode = false;
    testsupport::OwnedSymbols symbols;

    void SetUp() override
    {
        FrontEndTest::SetUp();
        // Diagnostics without a source position are never suppressed.
        no_position.enter();
        set_target32_sizes();
        settings.ptr_type = ty_ptr;
        settings.model = 0;
        settings.flags3 = 0;
        settings.max_errors = 1000;
        settings.language = 0;
        // Tests compare the count with absolute values such as 0 or 1, so errors from earlier
        // tests must not remain in it.
        err_count = 0;
        typenode_module_init();
        saved_mode = el_frontend_mode;
        el_frontend_mode = true;
        expr_module_init();
    }

    void TearDown() override
    {
        el_frontend_mode = saved_mode;
        tytab_reset();
        backconfig_reset();
        // The thread-local test enters its own symbols in the runtime symbol table; the entries
        // must not outlive that test.
        rtlsym_reset();
        FrontEndTest::TearDown();
        err_count = 0;
        no_position.leave();
    }

    // A null type leaves the symbol without one, as the class tag in the sizeof test needs.
    Symbol *sym(const char *name, TypeNode *type, int sclass = sc_auto)
    {
        Symbol *s = symbols.make(name, sclass);
        s->table_index = -1;
        if (type)
            typenode_store(&s->type, type);
        return s;
    }

    static TypeNode *basic(uint32_t code) { return typenode_basic_types[code]; }
    static ExprNode *num(int64_t v) { return expr_make_int_const(basic(ty_int), v); }
    static int64_t value(ExprNode *e) { return expr_value_int(e); }

    static TypeNode *array_of(TypeNode *element, uint32_t dim, uint16_t tflags = 0)
    {
        TypeNode *a = typenode_new_with_next(ty_array, element);
        a->dim = dim;
        a->tflags = tflags;
        // Without this reference the array would go away with the last tree that uses it, while
        // the tests go on reading its fields.
        a->refcount++;           // one reference held by the test
        return a;
    }
};

// ---------------------------------------------------------------------------
// Allocation, release and copies

TEST_F(ExprTest, ReleasedNodesAreReusedZeroedAndCountedAndTheirTypesReleased)
{
    TypeNode *t = typenode_new(ty_long);
    t->refcount++;                               // the test's reference
    long before = expr_nodes_in_use;
    ExprNode *a = expr_make_int_const(t, 7);
    ExprNode *b = expr_make_unary(op_neg, t, a);
    ExprNode *c = expr_make_binary(op_add, t, b, num(1));
    // One reference from the test and one from each of a, b and c, which makes 4. The constant 1
    // has type int and does not count here.
    EXPECT_EQ(t->refcount, 4u);
    EXPECT_EQ(expr_nodes_in_use, before + 4);

    // Releasing the root releases all four nodes, and each gives back its reference to the type.
    expr_free_tree(c);
    EXPECT_EQ(expr_nodes_in_use, before);
    EXPECT_EQ(t->refcount, 1u);

    std::vector<ExprNode *> again;
    // As many nodes are taken as were released, so each of the old ones has to turn up again.
    for (int i = 0; i < 4; i++) {
        again.push_back(expr_new_node());
        ExprNode zero{};
        EXPECT_EQ(memcmp(again.back(), &zero, sizeof zero), 0);
    }
    // a, b and c were released above, so only their addresses are compared.
    for (ExprNode *n : {a, b, c})
        EXPECT_NE(std::find(again.begin(), again.end(), n), again.end());
    for (ExprNode *n : again)
        expr_free_tree(n);
    typenode_release(t);
}

TEST_F(ExprTest, CopyIsDeepAndStringBytesAreDuplicated)
{
    ExprNode *str = expr_new_node();
    str->op = op_string;
    str->length = 4;
    str->string = (unsigned char *)mem_alloc_bytes(4);
    memcpy(str->string, "abc", 4);
    str->type = basic(ty_char);
    // The type was assigned by hand, so its reference must be added by hand too; the release of
    // the tree gives it back.
    str->type->refcount++;
    ExprNode *tree = expr_make_binary(op_comma, basic(ty_char), num(1), str);

    uint32_t refs = basic(ty_int)->refcount;
    ExprNode *copy = expr_copy_tree(tree);
    ASSERT_NE(copy, tree);
    EXPECT_EQ(copy->op, op_comma);
    EXPECT_NE(copy->left, tree->left);
    EXPECT_EQ(value(copy->left), 1);
    // The constant 1 is the only int node in the tree, so the copy adds exactly one reference.
    EXPECT_EQ(basic(ty_int)->refcount, refs + 1);
    ASSERT_NE(copy->right, str);
    EXPECT_NE(copy->right->string, str->string);
    EXPECT_EQ(memcmp(copy->right->string, "abc", 4), 0);

    expr_free_tree(copy);
    // The original bytes survive the release of the copy, which they would not if both nodes
    // shared one buffer.
    EXPECT_EQ(memcmp(str->string, "abc", 4), 0);
    EXPECT_EQ(basic(ty_int)->refcount, refs);
    expr_free_tree(tree);
}

TEST_F(ExprTest, CopyOfASharedNodeIsAnInternalError)
{
    // A nonzero count marks a node with more than one user. A deep copy would split it into
    // separate nodes, so both copy functions refuse it, each with its own error number.
    ExprNode *e = num(1);
    e->count = 1;
    EXPECT_EXIT((stdout_to_stderr(), expr_copy_tree(e)), ::testing::ExitedWithCode(1), el_internal(128));
    EXPECT_EXIT((stdout_to_stderr(), expr_copy_node(nullptr, e)), ::testing::ExitedWithCode(1),
                el_internal(120));
}

TEST_F(ExprTest, DeepTreesInBothDirectionsAreWalkedWithoutExhaustingTheStack)
{
    // Deep enough that a walk recursing once per level would be likely to overflow the stack.
    // Trees leaning left and right are both needed, as a loop along one side alone would handle
    // only one of them.
    const int n = 300000;
    long before = expr_nodes_in_use;
    ExprNode *left = num(0);                     // ((0 + 1) + 1) + ...
    for (int i = 0; i < n; i++)
        left = expr_make_binary(op_add, basic(ty_int), left, num(1));
    ExprNode *right = num(0);                    // (1, (1, (... , 0)))
    for (int i = 0; i < n; i++)
        right = expr_make_binary(op_comma, basic(ty_int), num(1), right);

    ExprNode *copies[] = {expr_copy_tree(left), expr_copy_tree(right)};
    // n operators join n + 1 leaves.
    EXPECT_EQ(expr_count_leaves(copies[0], op_add), n + 1);
    EXPECT_EQ(expr_count_leaves(copies[1], op_comma), n + 1);
    // The tree has no side effect, so the search cannot stop early and has to visit the whole
    // chain.
    EXPECT_EQ(expr_has_side_effect(copies[1]), 0);
    for (ExprNode *e : {left, right, copies[0], copies[1]})
        expr_free_tree(e);
    EXPECT_EQ(expr_nodes_in_use, before);
}

// ---------------------------------------------------------------------------
// Constructors

TEST_F(ExprTest, ConstructorsRejectWrongOperatorsOperandsAndModes)
{
    // Each check runs in its own child, so x is never consumed in the parent and can be used
    // again.
    ExprNode *x = num(1);
    EXPECT_EXIT((stdout_to_stderr(), expr_make_binary(op_neg, nullptr, x, x)), ::testing::ExitedWithCode(1),
                el_internal(174));
    EXPECT_EXIT((stdout_to_stderr(), expr_make_binary(op_add, nullptr, nullptr, x)),
                ::testing::ExitedWithCode(1), el_internal(175));
    // 186 has no attribute bits in the operator table, so it does not pass as a binary operator
    // either.
    EXPECT_EXIT((stdout_to_stderr(), expr_make_binary(186, nullptr, x, x)), ::testing::ExitedWithCode(1),
                el_internal(174));
    EXPECT_EXIT((stdout_to_stderr(), expr_make_unary(op_add, nullptr, x)), ::testing::ExitedWithCode(1),
                el_internal(187));
    EXPECT_EXIT((stdout_to_stderr(), expr_make_unary(op_neg, nullptr, nullptr)), ::testing::ExitedWithCode(1),
                el_internal(188));
    // Constructors ending in _be need back-end mode and refuse to run in the fixture's front-end
    // mode. The check on expr_make_int_const() below covers the opposite case.
    EXPECT_EXIT((stdout_to_stderr(), expr_make_const_be(ty_int, 1)), ::testing::ExitedWithCode(1),
                el_internal(657));
    EXPECT_EXIT((stdout_to_stderr(), expr_take_left(expr_make_unary(op_neg, nullptr, x))),
                ::testing::ExitedWithCode(1), el_internal(452));
    EXPECT_EXIT((stdout_to_stderr(), el_frontend_mode = false, expr_make_int_const(basic(ty_int), 1)),
                ::testing::ExitedWithCode(1), el_internal(210));
    EXPECT_EXIT((stdout_to_stderr(), el_frontend_mode = false, expr_make_binary_be(op_add, ty_int, x, nullptr)),
                ::testing::ExitedWithCode(1), el_internal(696));
    EXPECT_EXIT((stdout_to_stderr(), el_frontend_mode = false,
                 expr_make_const_be(ty_cdouble, 1)),
                ::testing::ExitedWithCode(1), el_internal(684));
    expr_free_tree(x);
}

TEST_F(ExprTest, CommaAndArgumentListsTakeNullOperandsAndKeepTheirOrder)
{
    ExprNode *a = num(1), *b = num(2), *c = num(3);
    // When one side is null the other node itself is returned and no list node is made.
    EXPECT_EQ(expr_join_comma(nullptr, a), a);
    EXPECT_EQ(expr_join_comma(a, nullptr), a);
    EXPECT_EQ(expr_join_param(nullptr, a), a);

    // The arguments end at the null pointer. The list leans to the left, unlike the comma chains,
    // which lean to the right.
    ExprNode *list = expr_build_arg_list(a, b, c, nullptr);
    ASSERT_EQ(list->op, op_param);                // ((a, b), c)
    EXPECT_EQ(list->right, c);
    ASSERT_EQ(list->left->op, op_param);
    EXPECT_EQ(list->left->left, a);
    EXPECT_EQ(list->left->right, b);
    EXPECT_EQ(tybasic(list->type->ty), ty_void);
    EXPECT_EQ(expr_count_args(list), 3);
    // A node that is not op_param counts as a single argument.
    EXPECT_EQ(expr_count_args(a), 1);

    ExprNode *leaves[3] = {};
    // The function moves the cursor past each leaf it stores, so the distance from the start tells
    // the caller how many were written.
    ExprNode **cursor = leaves;
    expr_leaves_to_array(&cursor, list, op_param);
    EXPECT_EQ(cursor, leaves + 3);
    EXPECT_EQ(leaves[0], a);
    EXPECT_EQ(leaves[1], b);
    EXPECT_EQ(leaves[2], c);

    long before = expr_nodes_in_use;
    // Only the two op_param nodes are released. The leaves stay valid and have to be freed one by
    // one afterwards.
    expr_free_list_nodes(list, op_param);
    EXPECT_EQ(expr_nodes_in_use, before - 2);
    EXPECT_EQ(value(a) + value(b) + value(c), 6);   // the leaves are untouched
    for (ExprNode *e : {a, b, c})
        expr_free_tree(e);

    ExprNode *comma = expr_join_comma(num(1), expr_make_int_const(basic(ty_long), 2));
    // A comma has the type of its right operand, here long, though the left one is int.
    EXPECT_EQ(comma->type, basic(ty_long));
    ExprNode *r = expr_take_right(comma);
    EXPECT_EQ(r->type, basic(ty_long));
    EXPECT_EQ(value(r), 2);
    expr_free_tree(r);
}

// ---------------------------------------------------------------------------
// Variables and addresses

TEST_F(ExprTest, ThreadLocalVariableReadsThroughTheThreadBlock)
{
    Symbol *tls_index = sym("_tls_index", basic(ty_int), sc_extern);
    Symbol *tls_array = sym("_tls_array", typenode_void_ptr, sc_extern);
    // expr_make_var() finds the index and the array of thread blocks through these two table
    // entries, so they must be set before it runs.
    rtlsym_table[RTLSYM_tls_index] = tls_index;
    rtlsym_table[RTLSYM_tls_array] = tls_array;
    TypeNode *tint = typenode_new(ty_int | mTYthread);
    Symbol *v = sym("v", tint, sc_global);

    // The result is *(&v + *(_tls_array + _tls_index * 4)): the index selects this thread's block,
    // and the offset of v is added to the block's address.
    ExprNode *e = expr_make_var(v);
    ASSERT_EQ(e->op, op_ind);
    EXPECT_EQ(e->type, tint);
    ExprNode *sum = e->left;
    ASSERT_EQ(sum->op, op_add);
    ASSERT_EQ(sum->left->op, op_relconst);
    EXPECT_EQ(sum->left->sym, v);
    EXPECT_EQ(sum->left->type, sum->type);        // the sum is typed as the address
    EXPECT_EQ(sum->left->type->next, tint);
    ExprNode *block = sum->right;
    ASSERT_EQ(block->op, op_ind);
    EXPECT_EQ(block->type, basic(ty_int));
    ASSERT_EQ(block->left->op, op_add);
    EXPECT_EQ(block->left->type, tls_array->type);
    EXPECT_EQ(block->left->left->op, op_var);
    EXPECT_EQ(block->left->left->sym, tls_array);
    ExprNode *product = block->left->right;
    ASSERT_EQ(product->op, op_mul);
    EXPECT_EQ(product->left->sym, tls_index);
    // The index is scaled to bytes explicitly, by the 4 bytes a pointer takes on this target.
    EXPECT_EQ(value(product->right), 4);

    // The address with an offset lands in the relconst of the thread form.
    ExprNode *a = expr_make_address_offset(v, 12);
    EXPECT_EQ(a->op, op_addr);
    // The path leads through the indirection and the sum down to the relconst. The offset 12 is
    // kept there and adds no further node.
    EXPECT_EQ(a->left->left->left->offset, 12u);
    expr_free_tree(a);
    expr_free_tree(e);
    EXPECT_EQ(err_count, 0);
}

TEST_F(ExprTest, ThreadLocalDllimportVariableIsReportedAndStaysPlain)
{
    Symbol *v = sym("both", typenode_new(ty_int | mTYthread | mTYimport), sc_extern);
    ExprNode *e = nullptr;
    std::string out = output_of([&] { e = expr_make_var(v); });
    EXPECT_EQ(out, "Error: 'both' cannot be both thread and dllimport\n");
    // After the report the result is an ordinary variable node, so the caller still gets a usable
    // tree.
    EXPECT_EQ(e->op, op_var);
    EXPECT_EQ(e->sym, v);
    expr_free_tree(e);

    Symbol *imp = sym("imp", typenode_new(ty_int | mTYimport), sc_extern);
    e = expr_make_var(imp);
    EXPECT_EQ(e->op, op_var);
    // Still the one error from above: dllimport without thread storage is accepted.
    EXPECT_EQ(err_count, 1);
    expr_free_tree(e);
}

TEST_F(ExprTest, AddressOfAVariableCarriesItsOffset)
{
    Symbol *v = sym("v", basic(ty_short), sc_auto);
    ExprNode *a = expr_make_address_offset(v, 6);
    ASSERT_EQ(a->op, op_addr);
    EXPECT_EQ(tybasic(a->type->ty), ty_ptr);
    EXPECT_EQ(a->type->next, basic(ty_short));
    ASSERT_EQ(a->left->op, op_var);
    // The offset 6 is stored in the variable node below the op_addr, not added to the address by a
    // separate operator.
    EXPECT_EQ(a->left->offset, 6u);
    EXPECT_EQ(a->left->sym, v);
    expr_free_tree(a);
}

TEST_F(ExprTest, ConstantVariableIsInlinedWithItsOwnType)
{
    Symbol *c = sym("c", basic(ty_long), sc_static);
    // The value is an int while the variable is long, so the test can tell whose type the result
    // takes.
    c->value = expr_make_int_const(basic(ty_int), -5);
    c->flags |= SFL_has_value;
    ExprNode *e = expr_make_var(c);
    // The node is rewritten in place: the pointer stays the same while the operator changes from
    // op_var to op_const.
    EXPECT_EQ(expr_inline_const_var(e), e);
    EXPECT_EQ(e->op, op_const);
    EXPECT_EQ(value(e), -5);
    EXPECT_EQ(e->type, basic(ty_long));
    expr_free_tree(e);
    // The inlined node was freed before this, and the symbol's value is still there to be freed
    // separately.
    expr_free_tree(c->value);

    Symbol *bad = sym("bad", basic(ty_int), sc_static);
    bad->flags |= SFL_has_value;
    // The value is a reference to the variable itself, which is not a constant and cannot be
    // inlined.
    bad->value = expr_make_var(bad);
    EXPECT_EXIT((stdout_to_stderr(), expr_inline_const_var(expr_make_var(bad))), ::testing::ExitedWithCode(1),
                el_internal(552));
}

// ---------------------------------------------------------------------------
// Side effects and copies through a temporary

TEST_F(ExprTest, SideEffectsComeFromOperatorsAndVolatileTypes)
{
    Symbol *x = sym("x", basic(ty_int));
    Symbol *vol = sym("vol", typenode_new(ty_int | mTYvolatile));
    // A plain read is harmless, a read of a volatile variable is not. An assignment and an
    // increment have to be found below operators that have no effect of their own.
    struct Case {
        ExprNode *e;
        int expected;
    } cases[] = {
        {expr_make_binary(op_add, basic(ty_int), expr_make_var(x), num(1)), 0},
        {expr_make_binary(op_add, basic(ty_int), num(1), expr_make_var(vol)), 1},
        {expr_make_binary(op_mul, basic(ty_int), num(2), expr_make_binary(op_eq, basic(ty_int), expr_make_var(x), num(1))), 1},
        {expr_make_unary(op_neg, basic(ty_int), expr_make_binary(op_postinc, basic(ty_int), expr_make_var(x), num(1))), 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(expr_has_side_effect(c.e), c.expected);
        expr_free_tree(c.e);
    }
    // A null tree is an internal error, not a tree without effects.
    EXPECT_EXIT((stdout_to_stderr(), expr_has_side_effect(nullptr)), ::testing::ExitedWithCode(1),
                el_internal(517));
}

TEST_F(ExprTest, CopyViaTemporaryStoresASideEffectOnce)
{
    Symbol *x = sym("x", basic(ty_int));
    ExprNode *slot = expr_make_binary(op_postinc, basic(ty_int), expr_make_var(x), num(1));
    // The slot is passed by address because its tree is replaced. x++ must run once, so its value
    // goes to a temporary and both the slot and the copy read that.
    ExprNode *copy = expr_copy_tree_via_temp(&slot);
    ASSERT_EQ(copy->op, op_var);
    Symbol *tmp = copy->sym;
    EXPECT_NE(tmp, x);
    EXPECT_EQ(tmp->sclass, sc_auto);
    ASSERT_EQ(slot->op, op_comma);               // (tmp = x++, tmp)
    ASSERT_EQ(slot->left->op, op_eq);
    EXPECT_EQ(slot->left->left->sym, tmp);
    EXPECT_EQ(slot->left->right->op, op_postinc);
    EXPECT_EQ(slot->right->op, op_var);
    EXPECT_EQ(slot->right->sym, tmp);
    expr_free_tree(copy);
    expr_free_tree(slot);

    ExprNode *plain = expr_make_var(x);
    // A plain variable can be read twice, so it is simply duplicated and the slot keeps its node.
    ExprNode *same = expr_copy_tree_via_temp(&plain);
    EXPECT_NE(same, plain);
    EXPECT_EQ(same->sym, x);
    EXPECT_EQ(plain->op, op_var);
    expr_free_tree(same);
    expr_free_tree(plain);
}

// ---------------------------------------------------------------------------
// sizeof and element counts

TEST_F(ExprTest, ElementCountFoldsFixedDimensionsAndMultipliesVariableOnes)
{
    TypeNode *fixed = array_of(array_of(basic(ty_int), 3), 2);
    ExprNode *n = expr_array_count(fixed);
    ASSERT_EQ(n->op, op_const);
    // With both dimensions constant the product 2 * 3 is folded into a single node.
    EXPECT_EQ(value(n), 6);
    EXPECT_EQ(n->type, typenode_size_type);
    expr_free_tree(n);

    Symbol *len = sym("len", basic(ty_int));
    TypeNode *vla = array_of(array_of(basic(ty_int), 3), 0, TF_vla);
    vla->vla_expr = expr_make_var(len);
    n = expr_array_count(vla);
    // The product starts from 1 and takes the dimensions from the outside in. The variable one
    // keeps the result from being folded.
    ASSERT_EQ(n->op, op_mul);                    // (1 * len) * 3
    EXPECT_EQ(value(n->right), 3);
    ASSERT_EQ(n->left->op, op_mul);
    EXPECT_EQ(value(n->left->left), 1);
    ASSERT_EQ(n->left->right->op, op_var);
    EXPECT_NE(n->left->right, vla->vla_expr);    // a copy of the dimension
    EXPECT_EQ(n->left->right->sym, len);
    expr_free_tree(n);

    // Multiplies the count by the element size, which gives ((1 * len) * 3) * 4.
    ExprNode *size = expr_sizeof_type(vla);     // count * sizeof(int)
    ASSERT_EQ(size->op, op_mul);
    EXPECT_EQ(value(size->right), 4);
    EXPECT_EQ(size->left->op, op_mul);
    expr_free_tree(size);

    // A type that is not an array has no count. The result is null and no error is reported.
    EXPECT_EQ(expr_array_count(basic(ty_int)), nullptr);
    EXPECT_EQ(err_count, 0);
}

TEST_F(ExprTest, ElementCountOfAnOpenArrayIsReportedOnce)
{
    TypeNode *open = array_of(basic(ty_char), 0, TF_size_open);
    ExprNode *n = nullptr;
    std::string out = output_of([&] { n = expr_array_count(open); });
    EXPECT_EQ(out, "Error: size of array is not known\n");
    // The report clears the flag, so the same type does not look open the next time.
    EXPECT_FALSE(open->tflags & TF_size_open);
    // A constant is returned despite the error, which lets the caller go on without a null check.
    EXPECT_EQ(n->op, op_const);
    expr_free_tree(n);
}

TEST_F(ExprTest, SizeofOfAnOpenClassIsDelayedInCppOnly)
{
    Symbol *tag = sym("S", nullptr, sc_struct);
    TypeNode *st = typenode_new(ty_struct);
    st->tag = tag;
    st->tflags = TF_size_open | TF_forward;
    st->refcount++;

    settings.flags3 = CFG3_cplusplus;
    ExprNode *e = expr_sizeof_type(st);
    // The size cannot be computed yet, so the node records the class tag and leaves the size to be
    // filled in later.
    EXPECT_EQ(e->op, op_sizeof);
    EXPECT_EQ(e->sym, tag);
    EXPECT_EQ(e->type, typenode_size_type);
    expr_free_tree(e);

    e = expr_sizeof_type(array_of(basic(ty_double), 5));
    EXPECT_EQ(e->op, op_const);
    // The element type is complete, so the size folds at once: 5 * 8 = 40.
    EXPECT_EQ(value(e), 40);
    expr_free_tree(e);
}

// ---------------------------------------------------------------------------
// Destructor tracking

TEST_F(ExprTest, OnlyFrameObjectsAreTrackedForDestruction)
{
    Symbol *dtor = sym("~T", typenode_default_func, sc_global);
    Symbol *local = sym("local", basic(ty_int), sc_auto);
    Symbol *global = sym("global", basic(ty_int), sc_global);
    // Builds the address node by hand, which is why the type's reference is added by hand as well.
    auto relconst = [&](Symbol *s) {
        ExprNode *e = expr_new_node();
        e->op = op_relconst;
        e->sym = s;
        e->type = typenode_basic_ptrs[ty_int];
        e->type->refcount++;
        return e;
    };

    // Without an address there is nothing to track and the given list comes back, here null.
    EXPECT_EQ(expr_track_dtor(nullptr, nullptr, dtor), nullptr);
    ExprNode *first = expr_track_dtor(relconst(local), nullptr, dtor);
    ASSERT_EQ(first->op, op_dtor_mark);
    EXPECT_EQ(first->dtor, dtor);
    EXPECT_EQ(first->left->sym, local);

    // Counted before the address node is made, so an equal count afterwards shows that the node
    // was released again.
    long before = expr_nodes_in_use;
    EXPECT_EQ(expr_track_dtor(relconst(global), first, dtor), first);
    EXPECT_EQ(expr_nodes_in_use, before);        // the untracked address is released

    ExprNode *list = expr_track_dtor(relconst(local), first, dtor);
    ASSERT_EQ(list->op, op_dtor_list);
    // The newest mark goes on the left and the older list on the right, so reading from the left
    // meets the last tracked object first.
    EXPECT_EQ(list->right, first);
    EXPECT_EQ(list->left->op, op_dtor_mark);

    ExprNode *chain = expr_append_info_node(num(9), list);
    ASSERT_EQ(chain->op, op_comma);
    EXPECT_EQ(chain->left->op, op_info);
    // The info node is placed in front of the given tree, which becomes the right operand of the
    // comma and so still supplies its value.
    EXPECT_EQ(chain->right, list);
    EXPECT_EQ(expr_append_info_node(nullptr, list), list);
    expr_free_tree(chain);
}

// ---------------------------------------------------------------------------
// Back-end mode and the code-generator queries

TEST_F(ExprTest, BackEndNodesKeepTheTypeWordAndConvertConstants)
{
    el_frontend_mode = false;
    ExprNode *f = expr_make_const_be(ty_float, 3);
    float fv;
    // The value field is raw storage in the format of the node's type. The integer argument must
    // have been converted to that format, not just stored.
    memcpy(&fv, f->value, sizeof fv);
    EXPECT_EQ(fv, 3.0f);
    ExprNode *d = expr_make_const_be(ty_idouble, -2);
    double dv;
    memcpy(&dv, d->value, sizeof dv);
    EXPECT_EQ(dv, -2.0);
    ExprNode *x = expr_make_const_be(ty_ldouble, 5);
    long double xv = 0;
    // The extended format uses 10 bytes. The variable was cleared first, so the padding behind
    // them is defined.
    memcpy(&xv, x->value, 10);
    EXPECT_EQ(xv, 5.0L);

    TypeNode *st = typenode_new(ty_struct);
    ExprNode *agg = expr_make_const_be(ty_struct, 0);
    agg->type = st;
    ExprNode *comma = expr_make_binary_be(op_comma, ty_struct, f, agg);
    // The type word alone does not say which structure it is, so the comma has to take the type
    // node from its right operand.
    EXPECT_EQ(comma->type, st);                  // the structure type of the right operand
    ExprNode *neg = expr_make_unary_be(op_neg, ty_long, d);
    ExprNode *left = expr_take_left(neg);
    EXPECT_EQ(left, d);
    // The operand was made as ty_idouble. Taking it out of the op_neg gives it the type word of
    // that parent, ty_long.
    EXPECT_EQ(left->eflags, (uint32_t)ty_long);

    ExprNode *shared = expr_make_const_be(ty_int, 1);
    shared->count = 1;
    long before = expr_nodes_in_use;
    expr_free_tree(shared);                      // one user less, not released
    EXPECT_EQ(shared->count, 0);
    EXPECT_EQ(expr_nodes_in_use, before);
    expr_free_tree(shared);
    EXPECT_EQ(expr_nodes_in_use, before - 1);

    for (ExprNode *e : {comma, left, x})
        expr_free_tree(e);
}

TEST_F(ExprTest, CodeGeneratorQueries)
{
    Symbol *abort_fn = sym("abort", typenode_default_func, sc_extern);
    abort_fn->flags |= SFL_noreturn;
    Symbol *f = sym("f", typenode_default_func, sc_extern);
    el_frontend_mode = false;
    auto call = [&](Symbol *s) { return expr_make_unary_be(op_ucall, ty_int, expr_make_var(s)); };
    // Only the call that ends the comma chain decides. (f(), abort()) counts as not returning,
    // while (abort(), f()) does not.
    ExprNode *ends_in_abort = expr_make_binary_be(op_comma, ty_int, call(f), call(abort_fn));
    ExprNode *plain = expr_make_binary_be(op_comma, ty_int, call(abort_fn), call(f));
    EXPECT_EQ(expr_calls_flagged(ends_in_abort), 1);
    EXPECT_EQ(expr_calls_flagged(plain), 0);

    // With the flag off, a compound assignment on a double is answered with 0, while a plain
    // assignment of a double and an int compound assignment still give 1.
    settings.inline8087 = 0;
    struct Case {
        unsigned op;
        uint32_t type;
        int expected;
    } cases[] = {
        {op_addass, ty_int, 1}, {op_addass, ty_double, 0}, {op_eq, ty_double, 1}, {op_add, ty_int, 0},
    };
    for (const Case &c : cases) {
        // The operands are int constants in each case, so the answer can depend only on the
        // operator and the type of the node itself.
        ExprNode *e = expr_make_binary_be(c.op, c.type, expr_make_const_be(ty_int, 0), expr_make_const_be(ty_int, 0));
        EXPECT_EQ(expr_op_attr_test(e), c.expected) << "op " << c.op;
        expr_free_tree(e);
    }
    settings.inline8087 = 1;
    ExprNode *e = expr_make_binary_be(op_addass, ty_double, expr_make_const_be(ty_int, 0), expr_make_const_be(ty_int, 0));
    EXPECT_EQ(expr_op_attr_test(e), 1);
    for (ExprNode *t : {e, ends_in_abort, plain})
        expr_free_tree(t);
}

// ---------------------------------------------------------------------------
// Operator tables

TEST_F(ExprTest, RelationalTablesAreConsistent)
{
    // The tables start at OP_REL_FIRST, so an operator must be reduced by that amount before it is
    // used as an index.
    for (int op = OP_REL_FIRST; op < OP_REL_FIRST + OP_REL_COUNT; op++) {
        int i = op - OP_REL_FIRST;
        int neg = rel_negate_table[i], swp = rel_swap_table[i];
        // Checked with ASSERT because both results are used as indexes next, and a value outside
        // the range would read beyond the tables.
        ASSERT_TRUE(op_is_relational(neg) && op_is_relational(swp)) << op;
        EXPECT_EQ(rel_negate_table[neg - OP_REL_FIRST], op) << op;   // negation is an involution
        EXPECT_EQ(rel_swap_table[swp - OP_REL_FIRST], op) << op;     // and so is the swap
        EXPECT_TRUE(op_attr1_table[op] & OPA1_binary) << op;
        EXPECT_TRUE(op_attr2_table[op] & OPA2_truth) << op;
    }
    // The integer forms of a few comparisons that name unordered operands.
    EXPECT_EQ(rel_integer_table[op_ule - OP_REL_FIRST], op_le);
    // Not each entry is a relational operator: these two are 0 and 1, so a caller has to test for
    // them before using the entry as one.
    EXPECT_EQ(rel_integer_table[op_unord - OP_REL_FIRST], 0);
    EXPECT_EQ(rel_integer_table[op_leg - OP_REL_FIRST], 1);
    // Numbers without any attribute; this is what makes expr_make_binary() refuse 186 in the
    // constructor test.
    EXPECT_EQ(op_attr1_table[186], 0);
    EXPECT_EQ(op_attr1_table[187], 0);
}

}  // namespace
