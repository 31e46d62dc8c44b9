// Symbols: name trees, hiding in C++, the symbol table, copies, releasing
// trees, temporaries, aliases, display names and the member search.
#include "tests/unit/support/fixtures.h"

#include <algorithm>
#include <utility>

#include "codegen/cgcod.h"
#include "foundation/err.h"
#include "include/el.h"
#include "include/type.h"
#include "include/block.h"
#include "include/list.h"
#include "input/pragma.h"
#include "repr/blockopt.h"
#include "repr/dt.h"
#include "repr/el.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

namespace {

using testsupport::stdout_to_stderr;

// Follows symbols from creation through name trees, tables, copies and image relocation to their
// release, and checks how they are named and searched for. Ownership is measured by type reference
// counts: a test often takes a reference of its own, hands the type to symbols, releases a tree
// and expects the count to fall to what is still held. Tests start in C and switch to C++ before
// the steps whose result depends on the language. They also change shared globals such as the
// current table, the temporaries' switches and the scope stack, which the fixture resets
// afterwards. Internal errors run in a child process, so the parent's symbols stay as they were.
class SymbolTest : public testsupport::FrontEndTest {
protected:
    bool saved_mode = false;

    void SetUp() override
    {
        FrontEndTest::SetUp();
        settings.max_errors = 1 << 30;
        err_count = 0;
        // Saved after the base set-up and restored before the base tear-down, so the base fixture
        // gets back the value it left.
        saved_mode = el_frontend_mode;
        el_frontend_mode = true;
        cpp(false);
    }

    void TearDown() override
    {
        while (scope_stack)
            scopestack_pop();
        // A failed ASSERT leaves a test at once and skips its own resets, and one test ends with
        // the table suspended, so the switches are cleared here for the next one.
        sym_table_suspended = false;
        sym_temps_suppressed = false;
        sym_static_init = false;
        // The table tests leave this pointing at a table in their own stack frame, which no longer
        // exists when the next test runs.
        sym_cur_table = &sym_func_table;
        el_frontend_mode = saved_mode;
        FrontEndTest::TearDown();
        err_count = 0;
    }

    static void cpp(bool on) { testsupport::set_cplusplus(on); }

    // The node comes with a reference count of zero; the symbol it is given to takes the first
    // reference.
    static TypeNode *func_type()
    {
        return typenode_new_with_next(ty_cfunc, typenode_new(ty_int));
    }

    // A struct symbol needs its record: releasing one without it is an internal error. The zeroed
    // record has no members, bases, constructor or flags.
    static Symbol *tag(const char *name)
    {
        Symbol *s = sym_create(name, sc_struct, nullptr);
        s->sinfo = (StructInfo *)pool_calloc(sizeof(StructInfo));
        return s;
    }

    // The names of a tree in order.
    static void in_order(Symbol *t, std::vector<std::string> &out)
    {
        // The recursion goes as deep as the tree is high, so it is meant for the short trees that
        // sym_tree_insert builds, not for a hand-made chain.
        if (!t)
            return;
        in_order(t->left, out);
        out.push_back(t->name);
        in_order(t->right, out);
    }
};

// ---------------------------------------------------------------------------
// Name trees

TEST_F(SymbolTest, TreeOrdersByFirstSignedByteThenUnsignedBytes)
{
    // The first byte compares signed (0x80 before 'a'); later bytes compare
    // unsigned, so a prefix sorts before every name it begins.
    const char *names[] = {"abc", "ab", "b", "a\x80", "\x80z", "abd", "a"};
    Symbol *tree = nullptr;
    for (const char *n : names)
        sym_create_in_tree(n, &tree);
    std::vector<std::string> order;
    in_order(tree, order);
    // As a signed first byte 0x80 is -128 and comes before 'a'. In second place it counts as 128,
    // above 'b', so "a\x80" follows "abd".
    std::vector<std::string> expected = {"\x80z", "a", "ab", "abc", "abd", "a\x80", "b"};
    EXPECT_EQ(order, expected);
    for (const char *n : names) {
        Symbol *s = sym_tree_find(n, tree);
        ASSERT_NE(s, nullptr) << n;
        EXPECT_STREQ(s->name, n);
    }
    // "abcd" extends a name in the tree and the empty string begins each of them; neither was
    // entered, so a match on a prefix alone would show here.
    EXPECT_EQ(sym_tree_find("abcd", tree), nullptr);
    EXPECT_EQ(sym_tree_find("", tree), nullptr);
}

TEST_F(SymbolTest, TreeOrderHoldsOverTheWholeByteRange)
{
    // First bytes over the whole range, entered in a scattered order: the
    // tree keeps them in the order of their signed values.
    Symbol *tree = nullptr;
    for (int i = 0; i < 255; i++) {
        // 97 and 255 share no factor, so i * 97 % 255 takes each value from 0 to 254 once, and
        // adding 1 avoids the zero that would end the string. The bytes start 1, 98, 195, 37.
        char n[3] = {(char)(1 + (i * 97) % 255), 'x', 0};
        sym_create_in_tree(n, &tree);
    }
    std::vector<std::string> order;
    in_order(tree, order);
    // All 255 names must be there: a comparison that confused two first bytes would have dropped
    // one as a duplicate.
    ASSERT_EQ(order.size(), 255u);
    for (size_t i = 1; i < order.size(); i++)
        EXPECT_LT((signed char)order[i - 1][0], (signed char)order[i][0]) << i;
}

// The height of a tree, walked without recursion.
static int tree_height(Symbol *t)
{
    // The height counts nodes, so an empty tree gives 0 and a single symbol 1. Each entry of the
    // work list carries its own depth, so the order in which entries are taken does not matter.
    int best = 0;
    std::vector<std::pair<Symbol *, int>> work;
    if (t)
        work.push_back({t, 1});
    while (!work.empty()) {
        auto [s, d] = work.back();
        work.pop_back();
        best = std::max(best, d);
        if (s->left)
            work.push_back({s->left, d + 1});
        if (s->right)
            work.push_back({s->right, d + 1});
    }
    return best;
}

TEST_F(SymbolTest, TreesOfSortedNamesStayShortAndKeepTheirOrder)
{
    // Names entered in ascending, descending and alternating order: every
    // tree keeps the name order and every name is found, while the height
    // stays far below the count.
    const int n = 20000;
    for (int shape = 0; shape < 3; shape++) {
        Symbol *tree = nullptr;
        char name[16];
        for (int i = 0; i < n; i++) {
            // The third shape takes names from both ends in turn: 0, 19999, 1, 19998 and so on
            // until they meet in the middle. Each shape uses each number below n once.
            int k = shape == 0 ? i : shape == 1 ? n - 1 - i : (i % 2 ? n - 1 - i / 2 : i / 2);
            // Leading zeros make the byte order of the names equal to their number order, so the
            // i-th name of the tree can be compared with number i.
            snprintf(name, sizeof name, "v%07d", k);
            sym_create_in_tree(name, &tree);
        }
        std::vector<std::string> order;
        in_order(tree, order);
        ASSERT_EQ(order.size(), (size_t)n) << shape;
        for (int i = 0; i < n; i++) {
            snprintf(name, sizeof name, "v%07d", i);
            EXPECT_EQ(order[i], name) << shape;
            Symbol *s = sym_tree_find(name, tree);
            ASSERT_NE(s, nullptr) << name;
            EXPECT_STREQ(s->name, name);
        }
        // A loose bound on purpose: 20000 names need at least 15 levels, while a tree that only
        // appended sorted names would be 20000 high.
        EXPECT_LT(tree_height(tree), 80) << shape;
    }
}

// Records of a loaded image as the image holds them: pointers inside the
// image name the range it was written for (`recorded`), and relocation moves
// them to where the bytes are; pointers outside the image stay.
struct FakeImage {
    // The name is stored inside the symbol, so each slot has 16 spare bytes behind the record for
    // it. Raw bytes are used because the records are laid out by hand rather than allocated.
    alignas(16) unsigned char syms[2][sizeof(Symbol) + 16];
    ExprNode nodes[3];
    Param params[2];
    char pname[8];
    BasicBlock blocks[2];
    ListCell cell;
};

TEST_F(SymbolTest, ImageRecordsAreRelocatedIntoTheirRange)
{
    // The first object holds the real bytes. The second is not written to; its address range
    // stands for the place the image was written for.
    static FakeImage image;
    static FakeImage recorded;
    memset(&image, 0, sizeof image);
    // The offset is the recorded address minus the real one, so rec() turns a live address into
    // the one the image would hold. With the image at 0x1000 and the recorded range at 0x5000, the
    // offset is 0x4000 and 0x1010 becomes 0x5010. Unsigned arithmetic makes this hold when the
    // recorded range is the lower one too.
    intptr_t offset = (intptr_t)((uintptr_t)&recorded - (uintptr_t)&image);
    auto rec = [&](void *p) { return (void *)((uintptr_t)p + (uintptr_t)offset); };
    Symbol *a = (Symbol *)image.syms[0];
    Symbol *b = (Symbol *)image.syms[1];
    strcpy(a->name, "a");
    strcpy(b->name, "b");
    TypeNode *outside = typenode_new(ty_int);   // the current heap's: stays
    // The image's fields point at this type without counting it, so the test holds the one
    // reference and drops it at the end.
    outside->refcount++;
    // a: a constant whose value tree names b; b: its right neighbour.
    a->right = (Symbol *)rec(b);
    a->type = outside;
    a->sclass = sc_const;
    a->flags = SFL_has_value;
    a->value = (ExprNode *)rec(&image.nodes[0]);
    image.nodes[0].op = op_add;
    image.nodes[0].left = (ExprNode *)rec(&image.nodes[1]);
    image.nodes[0].right = (ExprNode *)rec(&image.nodes[2]);
    image.nodes[0].type = outside;
    image.nodes[1].op = op_var;
    image.nodes[1].sym = (Symbol *)rec(b);
    image.nodes[2].op = op_const;
    b->sclass = sc_extern;
    // The symbols form a loop: a leads to b both as its right neighbour and through the op_var
    // node, and b leads back through its scope. Whichever way a record is reached, its links must
    // end up at the live records, moved once.
    b->scope = (Symbol *)rec(a);
    // A parameter list and a block list.
    strcpy(image.pname, "p");
    image.params[0].name = (char *)rec(image.pname);
    image.params[0].next = (Param *)rec(&image.params[1]);
    image.params[1].type = outside;
    image.blocks[0].next = (BasicBlock *)rec(&image.blocks[1]);
    image.blocks[0].succ = (ListCell *)rec(&image.cell);
    image.blocks[0].expr = (ExprNode *)rec(&image.nodes[2]);
    // The payload of a list cell is a recorded address as well, so the cell's data must be moved
    // along with its links.
    image.cell.data = rec(&image.blocks[1]);
    image.blocks[1].label_context = (BasicBlock *)rec(&image.blocks[0]);

    // The heads start as recorded addresses too, which is why these two are passed by address and
    // rewritten. The parameter list is passed by the live address of its first record, so there
    // only the links inside need moving.
    Symbol *tree = (Symbol *)rec(a);
    BasicBlock *blocks = (BasicBlock *)rec(&image.blocks[0]);
    PragmaImageRange saved = pragma_ph_range;
    // The range is given by its recorded start, its size and the offset. Pointers inside it are
    // moved; others, like the type on the heap, lie outside and stay. The old range is put back
    // before the checks.
    pragma_ph_range = {(uintptr_t)&recorded, sizeof recorded, offset};
    sym_fix_pch_pointers(&tree);
    paramlist_fix_pch_pointers(&image.params[0]);
    bblock_fix_pch_pointers(&blocks);
    pragma_ph_range = saved;

    EXPECT_EQ(tree, a);
    EXPECT_EQ(a->right, b);
    EXPECT_EQ(a->type, outside);
    EXPECT_EQ(b->scope, a);
    // The search reaches b through a's right link, so it works only if that link names the live
    // record.
    EXPECT_EQ(sym_tree_find("b", tree), b);
    EXPECT_EQ(a->value, &image.nodes[0]);
    EXPECT_EQ(image.nodes[0].left, &image.nodes[1]);
    EXPECT_EQ(image.nodes[0].right, &image.nodes[2]);
    EXPECT_EQ(image.nodes[0].type, outside);
    EXPECT_EQ(image.nodes[1].sym, b);
    EXPECT_STREQ(image.params[0].name, "p");
    EXPECT_EQ(image.params[0].next, &image.params[1]);
    EXPECT_EQ(image.params[1].type, outside);
    EXPECT_EQ(blocks, &image.blocks[0]);
    EXPECT_EQ(image.blocks[0].next, &image.blocks[1]);
    EXPECT_EQ(image.blocks[0].succ, &image.cell);
    EXPECT_EQ(image.cell.data, &image.blocks[1]);
    EXPECT_EQ(image.blocks[0].expr, &image.nodes[2]);
    EXPECT_EQ(image.blocks[1].label_context, &image.blocks[0]);
    typenode_release(outside);
}

TEST_F(SymbolTest, DuplicateNameInCIsReportedAndNotEntered)
{
    Symbol *tree = nullptr;
    Symbol *first = sym_create_in_tree("x", &tree);
    testing::internal::CaptureStdout();
    Symbol *second = sym_create_in_tree("x", &tree);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("'x' is already defined"), std::string::npos) << out;
    // The second symbol is created and returned, but the tree keeps the first. In C nothing is
    // hidden, so the newcomer does not point at the old one either.
    EXPECT_EQ(tree, first);
    EXPECT_EQ(sym_tree_find("x", tree), first);
    EXPECT_EQ(second->hidden, nullptr);
}

TEST_F(SymbolTest, CppNameHidesStructTagInItsPlace)
{
    cpp(true);
    Symbol *tree = nullptr;
    sym_create_in_tree("m", &tree);
    Symbol *a = sym_create_in_tree("a", &tree);
    Symbol *t = tag("s");
    sym_tree_insert(&tree, t);
    // Entered after the tag, so the tag has neighbours on both sides of the alphabet. The variable
    // must take over its links, or names below the tag would be lost.
    Symbol *z = sym_create_in_tree("z", &tree);
    Symbol *v = sym_create("s", sc_global, nullptr);
    testing::internal::CaptureStdout();
    sym_tree_insert(&tree, v);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(sym_tree_find("s", tree), v);
    EXPECT_EQ(v->hidden, t);
    EXPECT_TRUE(t->sinfo->sflags & STR_hidden);
    // The tag has left the tree, so it must not keep links into it: the neighbours would then be
    // reachable by two ways. STR_hidden on its record marks that it is now behind another name.
    EXPECT_EQ(t->left, nullptr);
    EXPECT_EQ(t->right, nullptr);
    EXPECT_EQ(sym_tree_find("a", tree), a);
    EXPECT_EQ(sym_tree_find("z", tree), z);
}

TEST_F(SymbolTest, CppHidingCases)
{
    cpp(true);
    // A class with a user-declared constructor: reported, and still hidden.
    {
        Symbol *tree = nullptr;
        Symbol *t = tag("c");
        // A constructor that lacks FF_generated counts as written by the user. The clash is
        // reported, yet the tree ends up as in the silent case: the variable in place and the
        // class hidden behind it.
        t->sinfo->ctor = sym_create("c", sc_global, func_type());
        sym_tree_insert(&tree, t);
        Symbol *v = sym_create("c", sc_global, nullptr);
        testing::internal::CaptureStdout();
        sym_tree_insert(&tree, v);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("no constructor allowed for class 'c'"), std::string::npos) << out;
        EXPECT_EQ(tree, v);
        EXPECT_EQ(v->hidden, t);
    }
    // A generated constructor is no reason to report.
    {
        Symbol *tree = nullptr;
        Symbol *t = tag("g");
        t->sinfo->ctor = sym_create("g", sc_global, func_type());
        t->sinfo->ctor->finfo->fflags |= FF_generated;
        sym_tree_insert(&tree, t);
        testing::internal::CaptureStdout();
        sym_tree_insert(&tree, sym_create("g", sc_global, nullptr));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    // An alias of a tag: the tag becomes the hidden one, the alias leaves.
    {
        Symbol *tree = nullptr;
        Symbol *t = tag("real");
        Symbol *al = sym_create("al", sc_alias, nullptr);
        // The alias is what stands in the tree under "al", while the tag has a name of its own,
        // "real", and is in no tree here.
        al->alias_target = t;
        sym_tree_insert(&tree, al);
        Symbol *v = sym_create("al", sc_global, nullptr);
        sym_tree_insert(&tree, v);
        EXPECT_EQ(tree, v);
        // The hidden link goes straight to the tag, so a later search for the tag does not have to
        // pass through the alias.
        EXPECT_EQ(v->hidden, t);
        EXPECT_TRUE(t->sinfo->sflags & STR_hidden);
    }
    // Two ordinary names collide in C++ too.
    {
        Symbol *tree = nullptr;
        Symbol *first = sym_create_in_tree("v", &tree);
        testing::internal::CaptureStdout();
        sym_create_in_tree("v", &tree);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("'v' is already defined"), std::string::npos);
        EXPECT_EQ(tree, first);
    }
}

TEST_F(SymbolTest, HidingATagThatHidesIsAnInternalError)
{
    cpp(true);
    Symbol *tree = nullptr;
    Symbol *t = tag("s");
    // Set by hand so that the tag already has a symbol behind it. Putting a variable in front
    // would make a chain of two hidden symbols, and the insertion stops instead.
    t->hidden = tag("s");
    sym_tree_insert(&tree, t);
    EXPECT_EXIT((stdout_to_stderr(), sym_tree_insert(&tree, sym_create("s", sc_global, nullptr))),
                ::testing::ExitedWithCode(1), "Internal error: symbol 285\n");
}

// ---------------------------------------------------------------------------
// Creation

TEST_F(SymbolTest, CreationNumbersSymbolsAndAttachesFunctionRecords)
{
    // The counter holds the number the next symbol will get. The function created second gets the
    // very next one, so its function record uses up no number.
    uint32_t seq = sym_next_seq;
    Symbol *v = sym_create("v", sc_auto, typenode_new(ty_int));
    EXPECT_EQ(v->seq, seq);
    // -1 means the symbol is in no table; 0 would be a real slot.
    EXPECT_EQ(v->table_index, -1);
    EXPECT_EQ(v->info, nullptr);
    // sym_create takes its own reference, which is the first, since a new type node starts at
    // zero.
    EXPECT_EQ(v->type->refcount, 1u);

    Symbol *f = sym_create("f", sc_global, func_type());
    // The function type alone brings the record and the function defaults checked below; the int
    // variable above got none.
    ASSERT_NE(f->finfo, nullptr);
    EXPECT_EQ(f->seq, seq + 1);
    EXPECT_EQ(f->location, 3);
    EXPECT_EQ(f->cg_index, -1);
    EXPECT_EQ(f->regsave, cg_default_regsave);

    // An interrupt function gets a register set of its own rather than cg_default_regsave.
    Symbol *i = sym_create("isr", sc_global, typenode_new_with_next(ty_interrupt_func, typenode_new(ty_void)));
    EXPECT_EQ(i->regsave, 0x20u);

    // Attaching a second time keeps the existing record; a fresh one would lose whatever already
    // hangs on it.
    FuncInfo *kept = f->finfo;
    sym_attach_funcinfo(f);
    EXPECT_EQ(f->finfo, kept);
}

TEST_F(SymbolTest, TemporariesAreNamedAndEnteredByTheFlags)
{
    sym_cur_table = &sym_func_table;
    // The table may hold symbols from before, so slots are counted from here: a takes slot count
    // and b the one after it.
    uint32_t count = sym_func_table.count;
    Symbol *a = sym_new_auto_temp(typenode_new(ty_int));
    Symbol *b = sym_new_auto_temp(typenode_new(ty_int));
    // rfind with position 0 can match only at the start of the text, so this tests for the prefix.
    EXPECT_EQ(std::string(a->name).rfind("_TMP", 0), 0u);
    EXPECT_STRNE(a->name, b->name);
    EXPECT_EQ(a->sclass, sc_auto);
    EXPECT_TRUE(a->flags & SFL_temp);
    EXPECT_EQ(a->table_index, (int)count);
    EXPECT_EQ(sym_func_table.items[count + 1], b);

    // During static initialization a temporary is still flagged as one but is not entered in the
    // table.
    sym_static_init = true;
    Symbol *c = sym_new_auto_temp(typenode_new(ty_int));
    EXPECT_TRUE(c->flags & SFL_temp);
    EXPECT_EQ(c->table_index, -1);
    sym_static_init = false;

    // With temporaries suppressed it is neither flagged nor entered, unlike in the case above.
    sym_temps_suppressed = true;
    Symbol *d = sym_new_auto_temp(typenode_new(ty_int));
    EXPECT_FALSE(d->flags & SFL_temp);
    EXPECT_EQ(d->table_index, -1);
    sym_temps_suppressed = false;

    // The range is half open, from the slot where this test began up to the count, so it covers a
    // and b and leaves older entries alone.
    sym_table_drop_temps(sym_func_table.items, count, sym_func_table.count);
    // The slot becomes null, so code that walks the table must expect empty entries. The symbol
    // itself can still be read: its index is back to -1 and its type is gone.
    EXPECT_EQ(sym_func_table.items[count], nullptr);
    EXPECT_EQ(a->table_index, -1);
    EXPECT_EQ(a->type, nullptr);   // released
}

TEST_F(SymbolTest, OverloadAliasStandsForTheRealFunction)
{
    Symbol *f = sym_create("f", sc_global, func_type());
    f->hidden = tag("f");
    Symbol *a1 = sym_new_overload_alias(f);
    Symbol *a2 = sym_new_overload_alias(a1);
    EXPECT_EQ(a1->sclass, sc_funcalias);
    EXPECT_EQ(a1->finfo->alias_of, f);
    // An alias made from an alias points to the real function, not to a1, so a reader needs one
    // step to reach it. The hidden tag and the type are passed on too.
    EXPECT_EQ(a2->finfo->alias_of, f);
    EXPECT_EQ(a2->hidden, f->hidden);
    EXPECT_EQ(a2->type, f->type);
    Symbol *v = sym_create("v", sc_global, typenode_new(ty_int));
    EXPECT_EXIT((stdout_to_stderr(), sym_new_overload_alias(v)), ::testing::ExitedWithCode(1),
                "Internal error: symbol 197\n");
}

// ---------------------------------------------------------------------------
// Symbol tables

TEST_F(SymbolTest, FunctionTableGrowsBy99OtherTablesByOne)
{
    // The real table is set aside so that growth can be watched from an empty one. It must come
    // back before the test ends, as other tests use it.
    SymbolTable saved = sym_func_table;
    sym_func_table = SymbolTable{0, 0, nullptr};
    sym_cur_table = &sym_func_table;
    std::vector<uint32_t> caps;
    for (int i = 0; i < 200; i++) {
        EXPECT_EQ(sym_table_add(sym_alloc("x")), i);
        // A capacity is noted when it changes. The first symbol brings 99, the 100th needs 198 and
        // the 199th 297, so 200 symbols give three steps.
        if (caps.empty() || caps.back() != sym_func_table.capacity)
            caps.push_back(sym_func_table.capacity);
    }
    EXPECT_EQ(caps, (std::vector<uint32_t>{99, 198, 297}));
    // The array belongs to the temporary table and must be freed before the saved record
    // overwrites the pointer to it.
    sym_array_free(sym_func_table.items);
    sym_func_table = saved;

    // This table also starts empty, but it is not sym_func_table, so it grows by one slot for each
    // symbol.
    SymbolTable local{0, 0, nullptr};
    sym_cur_table = &local;
    for (int i = 0; i < 3; i++) {
        sym_table_add(sym_alloc("y"));
        EXPECT_EQ(local.capacity, (uint32_t)i + 1);
    }
    // While tables are suspended, adding returns -1, as for a symbol in no table, and the count
    // stays at 3.
    sym_table_suspended = true;
    EXPECT_EQ(sym_table_add(sym_alloc("z")), -1);
    EXPECT_EQ(local.count, 3u);
    sym_array_free(local.items);
}

TEST_F(SymbolTest, TableMisuseIsAnInternalError)
{
    sym_cur_table = &sym_func_table;
    Symbol *s = sym_alloc("twice");
    // This first add succeeds and gives the symbol its slot. A second one would leave two slots
    // for one index, so it is refused.
    sym_table_add(s);
    EXPECT_EXIT((stdout_to_stderr(), sym_table_add(s)), ::testing::ExitedWithCode(1),
                "Internal error: symbol 554\n");
    // At least 1 after the add above, so n - 1 below does not wrap. The two bad ranges are one
    // that ends past the count and one that ends before it starts.
    uint32_t n = sym_func_table.count;
    EXPECT_EXIT((stdout_to_stderr(), sym_table_drop_temps(sym_func_table.items, 0, n + 1)),
                ::testing::ExitedWithCode(1), "Internal error: symbol 564\n");
    EXPECT_EXIT((stdout_to_stderr(), sym_table_drop_temps(sym_func_table.items, n, n - 1)),
                ::testing::ExitedWithCode(1), "Internal error: symbol 564\n");
    // Nonzero sizes with no array behind them cannot describe a real table; the check has to stop
    // before a slot is written through the null pointer.
    SymbolTable bad{5, 2, nullptr};
    sym_cur_table = &bad;
    EXPECT_EXIT((stdout_to_stderr(), sym_table_add(sym_alloc("x"))), ::testing::ExitedWithCode(1),
                "Internal error: symbol 545\n");
}

// ---------------------------------------------------------------------------
// Copies

TEST_F(SymbolTest, CopyOwnsItsOwnValueAndData)
{
    TypeNode *t = typenode_new(ty_int);
    Symbol *c = sym_create("k", sc_static, t);
    c->flags |= SFL_has_value;
    c->value = expr_make_int_const(t, 42);
    sym_init_static_data(c);
    Symbol *tree = nullptr;
    sym_tree_insert(&tree, c);
    // Gives the original a neighbour in the tree; the copy must still come out with no left link
    // and no table slot.
    sym_create_in_tree("j", &tree);

    Symbol *k = sym_copy(c);
    EXPECT_STREQ(k->name, "k");
    // The copy keeps the original's number instead of taking a new one, so the number does not
    // tell the two apart.
    EXPECT_EQ(k->seq, c->seq);
    EXPECT_EQ(k->left, nullptr);
    EXPECT_EQ(k->table_index, -1);
    EXPECT_NE(k->value, c->value);
    EXPECT_NE(k->dt, nullptr);
    EXPECT_NE(k->dt, c->dt);
    EXPECT_EQ(t->refcount, 4u);   // c, c's value, k, k's value
    unsigned char bytes[EXPR_VALUE_SIZE];
    // Kept aside now, because the release below frees the original's value before the comparison
    // is made.
    memcpy(bytes, c->value->value, sizeof bytes);

    // The original gives up two of the four references, its own and its value's. The copy's value
    // must still be readable afterwards, which a shared pointer would not allow.
    sym_free_tree(tree);
    EXPECT_EQ(c->value, nullptr);
    EXPECT_EQ(t->refcount, 2u);
    ASSERT_NE(k->value, nullptr);
    EXPECT_EQ(k->value->op, op_const);
    EXPECT_EQ(k->value->type, t);
    EXPECT_EQ(memcmp(k->value->value, bytes, sizeof bytes), 0);
}

// ---------------------------------------------------------------------------
// Releasing trees

TEST_F(SymbolTest, ReleaseDropsOwnedPiecesAndKeepsSymbolsReadable)
{
    TypeNode *t = typenode_new(ty_int);
    // Keeps the node alive when the symbols drop theirs, so its count can still be read.
    t->refcount++;   // the test's own reference
    Symbol *tree = nullptr;
    Symbol *v = sym_create("v", sc_auto, t);
    v->cg_defs = bitvec_alloc(40);
    sym_tree_insert(&tree, v);
    Symbol *w = sym_create("w", sc_static, t);
    sym_init_static_data(w);
    sym_tree_insert(&tree, w);
    // The test, v and w; the release must drop exactly the last two.
    EXPECT_EQ(t->refcount, 3u);
    sym_free_tree(tree);
    EXPECT_EQ(t->refcount, 1u);
    // Release takes the owned pieces but not the symbol's memory, so its name and links can still
    // be read.
    EXPECT_STREQ(v->name, "v");
    EXPECT_EQ(v->cg_defs, nullptr);
    EXPECT_EQ(w->dt, nullptr);
    EXPECT_EQ(sym_tree_find("w", tree), w);   // the links stay
    typenode_release(t);
}

// A bit field declared with a function declarator keeps its function type
// after the parser's message; the word of its record holds its position and
// width, which releasing it must not take for a function record.
TEST_F(SymbolTest, ReleaseOfABitFieldOfFunctionTypeLeavesItsWidthAlone)
{
    Symbol *tree = nullptr;
    Symbol *c = sym_create("c", sc_none, func_type());
    ASSERT_NE(c->finfo, nullptr);
    // This must come before the two lines below: position and width lie in the same word as the
    // record pointer, and clearing it later would wipe them out.
    c->finfo = nullptr;   // the parser gives a bit field no function record
    c->sclass = sc_field;
    c->bit_pos = 5;
    c->bit_width = 3;
    sym_tree_insert(&tree, c);
    // The type still says function, so the release has to go by the storage class to know what the
    // word holds.
    sym_free_tree(tree);
    EXPECT_EQ(c->bit_pos, 5);
    EXPECT_EQ(c->bit_width, 3);
}

TEST_F(SymbolTest, ReleaseReportsUndefinedLabelsAndRequiresEnumRecords)
{
    Symbol *tree = nullptr;
    sym_create_in_tree("done", &tree)->sclass = sc_label;
    Symbol *ok = sym_create_in_tree("ok", &tree);
    ok->sclass = sc_label;
    // A label counts as defined when its info is set, whatever it points to; the symbol itself
    // will do here. The label "done" keeps it null and is the one reported.
    ok->info = ok;   // a definition
    testing::internal::CaptureStdout();
    sym_free_tree(tree);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("undefined label 'done'"), std::string::npos) << out;
    EXPECT_EQ(out.find("'ok'"), std::string::npos) << out;

    // Created without an enum record, which the release needs; it stops instead of reading through
    // null.
    Symbol *e = sym_create("e", sc_enum, nullptr);
    EXPECT_EXIT((stdout_to_stderr(), sym_free_tree(e)), ::testing::ExitedWithCode(1),
                "Internal error: symbol 461\n");
}

TEST_F(SymbolTest, ReleaseWalksLongChainsWithoutRecursion)
{
    // Names entered in descending order make one left chain.
    TypeNode *t = typenode_new(ty_int);
    t->refcount++;
    Symbol *tree = nullptr;
    const int n = 300000;
    char name[16];
    for (int i = n; i > 0; i--) {
        snprintf(name, sizeof name, "n%07d", i);
        Symbol *s = sym_alloc(name);
        s->type = t;
        // sym_alloc gives a symbol without a type, so the reference that sym_create would have
        // taken is counted by hand.
        t->refcount++;
        // Insert at the far left directly: the search would be quadratic.
        s->left = tree;
        tree = s;
    }
    // The chain is 300000 symbols deep, far more than one call frame per symbol should be asked to
    // carry. The count starts at 300001 and must fall to the test's own 1, so no symbol may be
    // passed over or released twice.
    sym_free_tree(tree);
    EXPECT_EQ(t->refcount, 1u);
    typenode_release(t);
}

TEST_F(SymbolTest, OverloadChainIsReleasedOnceThroughItsFirstFunction)
{
    cpp(true);
    TypeNode *t = func_type();
    t->refcount++;
    Symbol *tree = nullptr;
    Symbol *f1 = sym_create("f", sc_global, t);
    Symbol *f2 = sym_create("f", sc_global, t);
    Symbol *f3 = sym_create("f", sc_global, t);
    // The overloads are linked by hand, and only f1 goes into the tree. FF_overload_later marks f2
    // and f3 as functions that belong to an earlier one's chain.
    f1->finfo->next_overload = f2;
    f2->finfo->next_overload = f3;
    f2->finfo->fflags |= FF_overload_later;
    f3->finfo->fflags |= FF_overload_later;
    sym_tree_insert(&tree, f1);
    // A later function that also stands in a tree (after the first one):
    // its subtree is left to the chain's release.
    Symbol *other = nullptr;
    Symbol *g = sym_create("g", sc_global, t);
    g->finfo->fflags |= FF_overload_later;
    sym_tree_insert(&other, g);
    Symbol *below = sym_create_in_tree("h", &other);
    below->type = t;
    t->refcount++;

    // The test itself, f1, f2, f3, g and h.
    EXPECT_EQ(t->refcount, 6u);
    sym_free_tree(tree);
    EXPECT_EQ(t->refcount, 3u);   // the test, g, h
    // The flag is cleared as the chain is released through its first function.
    EXPECT_FALSE(f3->finfo->fflags & FF_overload_later);
    sym_free_tree(other);
    EXPECT_EQ(t->refcount, 3u);   // g and everything below it are left alone
    sym_free_tree(f1);            // a second release of a released chain changes nothing
    EXPECT_EQ(t->refcount, 3u);
}

TEST_F(SymbolTest, ReleaseClearsTheFunctionInItsClassAndChecksOperators)
{
    cpp(true);
    Symbol *cls = tag("C");
    Symbol *m = sym_create("m", sc_global, func_type());
    m->finfo->member_of = cls;
    list_add_last(m, &cls->sinfo->members);
    sym_free_tree(m);
    ASSERT_NE(cls->sinfo->members, nullptr);
    // The cell stays in the class's list with null data, so the list keeps its length and code
    // that walks it must allow for null entries.
    EXPECT_EQ(cls->sinfo->members->data, nullptr);

    Symbol *op = sym_create("?H", sc_global, func_type());
    op->finfo->fflags |= FF_operator;
    // Release looks at oper when FF_operator is set and refuses this value.
    op->finfo->oper = 186;
    EXPECT_EXIT((stdout_to_stderr(), sym_free_tree(op)), ::testing::ExitedWithCode(1),
                "Internal error: symbol 365\n");
}

TEST_F(SymbolTest, StructReleaseReleasesItsMembersAndLists)
{
    cpp(true);
    TypeNode *t = typenode_new(ty_int);
    t->refcount++;
    Symbol *s = tag("S");
    Symbol *m = sym_create("m", sc_member, t);
    sym_tree_insert(&s->sinfo->member_table, m);
    list_add_last(m, &s->sinfo->members);
    // The same member now stands in the tree and in two lists, but it holds one reference to the
    // type. The count must go from 2 to 1 and no lower, so being listed does not release it again.
    list_add_last(m, &s->sinfo->friend_fns);
    sym_free_tree(s);
    EXPECT_EQ(t->refcount, 1u);
    EXPECT_EQ(s->sinfo->members, nullptr);
    EXPECT_EQ(s->sinfo->member_table, nullptr);
    EXPECT_EQ(s->sinfo->friend_fns, nullptr);
    typenode_release(t);

    // No struct record is attached here, unlike in tag(), and the release stops on it.
    Symbol *bare = sym_create("B", sc_struct, nullptr);
    EXPECT_EXIT((stdout_to_stderr(), sym_free_tree(bare)), ::testing::ExitedWithCode(1),
                "Internal error: symbol 395\n");
}

TEST_F(SymbolTest, NamespaceTemplateAndExpressionListReleases)
{
    cpp(true);
    TypeNode *t = typenode_new(ty_int);
    t->refcount++;
    Symbol *ns = sym_create("N", sc_namespace, nullptr);
    sym_tree_insert(&ns->ns_members, sym_create("member", sc_global, t));
    // The namespace is in its own list, so releasing the list must not release its entries as
    // symbols, or it would come back to this namespace without end.
    list_add_last(ns, &ns->symlist);
    sym_free_tree(ns);
    EXPECT_EQ(t->refcount, 1u);
    EXPECT_EQ(ns->ns_members, nullptr);
    EXPECT_EQ(ns->symlist, nullptr);

    Symbol *tp = sym_create("TP", sc_template, nullptr);
    tp->tinfo = (TemplateInfo *)pool_calloc(sizeof(TemplateInfo));
    // The parameter takes a reference to its type, which makes two with the test's own; releasing
    // the template must give it back along with the list of instances.
    paramlist_append(&tp->tinfo->tparams, t);
    list_add_last(tag("inst"), &tp->tinfo->instances);
    EXPECT_EQ(t->refcount, 2u);
    sym_free_tree(tp);
    EXPECT_EQ(t->refcount, 1u);
    EXPECT_EQ(tp->tinfo->tparams, nullptr);
    EXPECT_EQ(tp->tinfo->instances, nullptr);

    ListCell *exprs = nullptr;
    list_add_last(expr_make_int_const(t, 1), &exprs);
    list_add_last(expr_make_int_const(t, 2), &exprs);
    // One for the test and one for each constant. The list is used up by the call below, so exprs
    // must not be read after it.
    EXPECT_EQ(t->refcount, 3u);
    sym_free_expr_list(exprs);
    EXPECT_EQ(t->refcount, 1u);
    typenode_release(t);
}

TEST_F(SymbolTest, BodyTreesOfTheCurrentFunctionAreKept)
{
    sym_push_global_levels();
    Symbol *f = sym_create("f", sc_global, func_type());
    TypeNode *t = typenode_new(ty_int);
    t->refcount++;

    // With a current function set, popping the body levels hands their trees to that function
    // instead of releasing them.
    sym_current_function = f;
    sym_push_body_levels();
    scopestack_add(sym_create("local", sc_auto, t), SCOPE_function);
    sym_pop_body_levels();
    sym_current_function = nullptr;
    // In C the body has two levels, but the tag level stayed empty and adds nothing, so one tree
    // is kept. It still holds its reference, hence 2.
    ASSERT_EQ(list_length(f->finfo->scope_trees), 1);
    EXPECT_EQ(t->refcount, 2u);

    // Now there is no current function to keep the tree: the count rises to 3 with the new symbol
    // and is back at 2 after the pop.
    sym_push_body_levels();
    scopestack_add(sym_create("gone", sc_auto, t), SCOPE_function);
    sym_pop_body_levels();
    EXPECT_EQ(t->refcount, 2u);   // released at once

    Symbol *tree = nullptr;
    sym_tree_insert(&tree, f);
    sym_free_tree(tree);           // the kept trees go with the function
    EXPECT_EQ(t->refcount, 1u);
    EXPECT_EQ(f->finfo->scope_trees, nullptr);
    typenode_release(t);
}

TEST_F(SymbolTest, StandardLevelsByLanguage)
{
    for (bool on : {false, true}) {
        cpp(on);
        sym_push_global_levels();
        ASSERT_NE(scope_stack, nullptr);
        EXPECT_EQ(scope_stack->kind, SCOPE_global);
        EXPECT_EQ(scope_stack->outer->kind, on ? SCOPE_cpp_file_tags : SCOPE_c_file_tags);
        sym_push_body_levels();
        EXPECT_EQ(scope_stack->kind, SCOPE_function);
        // C has a separate tag level between the function and the file, so its body takes two
        // levels. In C++ the function level lies directly on the global one.
        EXPECT_EQ(scope_stack->outer->kind, on ? SCOPE_global : SCOPE_c_func_tags);
        sym_pop_body_levels();
        EXPECT_EQ(scope_stack->kind, SCOPE_global);
        // The global levels can be pushed only on an empty stack, so the two pops below are needed
        // before the second language gets its turn.
        EXPECT_EXIT((stdout_to_stderr(), sym_push_global_levels()), ::testing::ExitedWithCode(1),
                    "Internal error: symbol 748\n");
        scopestack_pop();
        scopestack_pop();
    }
    // The opposite rule: body levels need the global ones beneath them, and the loop has left the
    // stack empty.
    EXPECT_EXIT((stdout_to_stderr(), sym_push_body_levels()), ::testing::ExitedWithCode(1),
                "Internal error: symbol 755\n");
}

// ---------------------------------------------------------------------------
// Names, lists and member search

TEST_F(SymbolTest, DisplayNames)
{
    Symbol *named = tag("_N1");
    named->sinfo->sflags |= STR_generated_name;
    Symbol *unnamed = tag("_N2");
    unnamed->sinfo->sflags |= STR_generated_name;
    // The one difference between the first two tags: both have generated names, but the typedef
    // lends this one a name to show.
    named->sinfo->naming_typedef = sym_create("Point", sc_typedef, nullptr);
    Symbol *e = sym_create("_N3", sc_enum, nullptr);
    e->einfo = (EnumInfo *)pool_calloc(sizeof(EnumInfo));
    e->einfo->eflags = EN_anonymous;
    Symbol *ns = sym_create("?%anon", sc_namespace, nullptr);
    Symbol *plain = sym_create("plain", sc_global, nullptr);

    // The enum is listed twice because its text depends on the language: in C++ an anonymous enum
    // shows as unnamed, in C it shows the name it was given.
    struct Case { Symbol *s; bool cpp; const char *text; } cases[] = {
        {named, false, "Point"},
        {unnamed, false, "__unnamed"},
        {e, true, "__unnamed"},
        {e, false, "_N3"},
        {ns, true, "unique"},
        {plain, true, "plain"},
    };
    for (const Case &c : cases) {
        cpp(c.cpp);
        EXPECT_STREQ(sym_display_name(c.s), c.text) << c.s->name;
    }
}

TEST_F(SymbolTest, ListSearchesAndBaseClasses)
{
    ListCell *list = nullptr;
    Symbol *a = sym_alloc("a"), *b = sym_alloc("b");
    list_add_last(a, &list);
    list_add_last(b, &list);
    EXPECT_EQ(sym_list_find_name(list, "b"), b);
    EXPECT_EQ(sym_list_find_name(list, "c"), nullptr);
    // This search compares pointers and returns the cell, while the one above compares names and
    // returns the symbol.
    EXPECT_EQ(sym_list_find_cell(list, b), list->next);
    EXPECT_EQ(sym_list_length(list), 2);
    list_release(&list);

    // D : B1, B2 and B2 : A; A is reached through D's entry for B2.
    Symbol *A = tag("A"), *B1 = tag("B1"), *B2 = tag("B2"), *X = tag("X");
    // Zeroed, so its next link is null and ends B2's list. The entries are linked by hand from the
    // test's own stack frame.
    BaseClass b2a{};
    b2a.base_sym = A;
    B2->sinfo->bases = &b2a;
    BaseClass d1{}, d2{};
    d1.base_sym = B1;
    d1.next = &d2;
    d2.base_sym = B2;
    // The answer is the entry of the list that was passed in, not the deeper one that names A
    // itself. From it the caller learns by which direct base A is reached.
    EXPECT_EQ(sym_find_base_class(&d1, A), &d2);
    EXPECT_EQ(sym_find_base_class(&d1, B1), &d1);
    EXPECT_EQ(sym_find_base_class(&d1, X), nullptr);
}

TEST_F(SymbolTest, AnyMemberSearchReportsDifferentOffsets)
{
    sym_push_global_levels();
    // Returns the member, not the struct, since the member is what the search gives back. The tag
    // goes to the C file tag level, where the search for a member of some struct looks.
    auto def_struct = [](const char *name, const char *member, uint32_t offset) {
        Symbol *t = tag(name);
        Symbol *m = sym_create(member, sc_member, nullptr);
        m->offset = offset;
        sym_tree_insert(&t->sinfo->member_table, m);
        scopestack_add(t, SCOPE_c_file_tags);
        return m;
    };
    def_struct("A", "x", 4);
    Symbol *bx = def_struct("B", "x", 8);
    def_struct("C", "y", 0);
    Symbol *dy = def_struct("D", "y", 0);

    testing::internal::CaptureStdout();
    // The offsets 4 and 8 disagree, so both structs are named in the message. A member is still
    // returned, the one of the later struct.
    EXPECT_EQ(sym_find_any_member("x"), bx);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("'x' is a member of 'A' and 'B'"), std::string::npos) << out;

    testing::internal::CaptureStdout();
    // Both members lie at offset 0, so either would serve and nothing is reported; again the later
    // struct's member comes back.
    EXPECT_EQ(sym_find_any_member("y"), dy);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(sym_find_any_member("z"), nullptr);
}

TEST_F(SymbolTest, IdentLookupUsesTheLanguageMask)
{
    cpp(true);
    sym_push_global_levels();
    Symbol *cls = tag("K");
    Symbol *m = sym_create("member", sc_member, nullptr);
    sym_tree_insert(&cls->sinfo->member_table, m);
    // The class level is on the stack, but that alone does not make its members visible: the
    // lookup admits class levels only while sym_current_class is set.
    scopestack_push_class(cls);
    EXPECT_EQ(sym_lookup_ident("member"), nullptr);
    sym_current_class = cls;
    EXPECT_EQ(sym_lookup_ident("member"), m);
    // Reset by hand, because this fixture's own tear-down does not touch it.
    sym_current_class = nullptr;
    scopestack_pop();
}

TEST_F(SymbolTest, CodeGeneratorQueries)
{
    Symbol *s = sym_create("v", sc_auto, typenode_new(ty_double2));
    s->type->refcount++;
    EXPECT_EQ(sym_alignment(s), (uint32_t)typenode_alignment(s->type));
    // An alignment set on the symbol takes the place of the one from its type; until then the type
    // decides.
    s->salign = 32;
    EXPECT_EQ(sym_alignment(s), 32u);

    // Rows two to four change one input at a time: flag 0x400 with selector 0 gives true, adding
    // 0x40000 turns it off, and so does selector 1. The last row shows that flags4 alone, without
    // a symbol flag, is not enough.
    struct Case { uint32_t flags; int selector; uint32_t flags4; bool result; } cases[] = {
        {0x800, 5, 0, true},
        {0x400, 0, 0, true},          // objfmt 0
        {0x400 | 0x40000, 0, 0, false},
        {0x400, 1, 0, false},
        {0, 0, 3, false},
    };
    for (const Case &c : cases) {
        // The flags are assigned, not added, so no bits carry over from the row before.
        s->flags = c.flags;
        settings.flags4 = c.flags4;
        settings.objfmt = 0;
        EXPECT_EQ(sym_cg_flag_test(s, c.selector), c.result) << std::hex << c.flags;
    }
}

}  // namespace
