// The exception states of a function: numbering, enclosing states, the
// index of code positions, leaving states out of order, and the table
// symbol.
#include <gtest/gtest.h>

#include "include/el.h"
#include "include/tycodes.h"
#include "parser/eh.h"
#include "repr/el.h"
#include "repr/symbol.h"
#include "repr/type.h"
#include "include/settings.h"
#include "tests/unit/support/fixtures.h"

namespace {

class EhIndexTest : public testsupport::FrontEndTest {
protected:
    Symbol *a = nullptr, *b = nullptr, *c = nullptr, *dtor = nullptr;
    int saved_int_size = 0;
    bool saved_mode = false;

    void SetUp() override
    {
        FrontEndTest::SetUp();
        settings.ptr_type = ty_ptr;
        typenode_module_init();
        saved_mode = el_frontend_mode;
        el_frontend_mode = true;
        expr_module_init();
        saved_int_size = ty_size_table[ty_int];
        ty_size_table[ty_int] = 4;
        eh_index_state_reset();
        TypeNode *i = typenode_basic_types[ty_int];
        a = sym_create("a", sc_auto, i);
        b = sym_create("b", sc_auto, i);
        c = sym_create("c", sc_auto, i);
        dtor = sym_create("d", sc_extern, i);
    }

    void TearDown() override
    {
        ty_size_table[ty_int] = saved_int_size;
        el_frontend_mode = saved_mode;
        eh_index_state_reset();
        FrontEndTest::TearDown();
    }

    // The destruction marker of an object.
    ExprNode *mark(Symbol *s)
    {
        ExprNode *m = expr_make_unary(op_dtor_mark, s->type, expr_make_var(s));
        m->dtor = dtor;
        return m;
    }
};

TEST_F(EhIndexTest, ObjectsInSequenceGetNumberedStatesChainedOutward)
{
    int insn[3];
    int e0 = -2, e1 = -2;
    EXPECT_EQ(eh_get_state(), 0);
    EXPECT_EQ(eh_state_push(&insn[0], mark(a), nullptr, &e0), -1);
    EXPECT_EQ(eh_state_push(&insn[1], mark(b), nullptr, &e1), 0);
    ASSERT_EQ(eh_index.state_count, 2);
    EXPECT_EQ(eh_index.states[0].previous, -1);
    EXPECT_EQ(eh_index.states[1].previous, 0);
    EXPECT_EQ(eh_get_state(), 2);
    // Each push records where its range starts, unpatched.
    ASSERT_EQ(eh_index.entry_count, 2);
    EXPECT_EQ(e0, 0);
    EXPECT_EQ(e1, 1);
    EXPECT_EQ(eh_index.entries[1].state, 1);
    EXPECT_EQ(eh_index.entries[1].position, -1);
    // Leaving the inner object goes back to the outer one's state.
    eh_state_restore(&insn[2], mark(b), nullptr);
    EXPECT_EQ(eh_get_state(), 1);
    EXPECT_EQ(eh_index.entries[2].state, 0);
}

TEST_F(EhIndexTest, LeavingAnOuterStateKeepsTheInnerOnesLive)
{
    int insn[4];
    BasicBlock *try_block = (BasicBlock *)&insn[3];
    eh_state_push(&insn[0], nullptr, try_block, nullptr);
    eh_state_push(&insn[1], mark(a), nullptr, nullptr);
    eh_state_restore(&insn[2], nullptr, try_block);
    // The object's state is pushed again with a new number, outside the try.
    ASSERT_EQ(eh_index.state_count, 3);
    EXPECT_EQ(eh_index.states[2].previous, -1);
    EXPECT_EQ(eh_index.states[2].record->left->sym, a);
    EXPECT_EQ(eh_get_state(), 3);
    // An object that is not live is an internal error.
    EXPECT_EXIT((testsupport::stdout_to_stderr(), eh_state_restore(&insn[2], mark(c), nullptr)), ::testing::ExitedWithCode(1), "eh 41");
    // A push without a try block needs a destruction marker.
    EXPECT_EXIT((testsupport::stdout_to_stderr(), eh_state_push(&insn[0], expr_make_var(a), nullptr, nullptr)), ::testing::ExitedWithCode(1),
                "eh 40");
}

TEST_F(EhIndexTest, PatchingGivesPositionsAndMergesEntriesAtOnePosition)
{
    int insn[2];
    eh_index_record(&insn[0], 0);
    eh_index_record(&insn[1], 1);
    eh_patch_index(&insn[0], 8);
    eh_patch_index(&insn[1], 8);
    EXPECT_EQ(eh_index.entries[0].position, 8);
    EXPECT_EQ(eh_index.entries[0].state, 1);
    EXPECT_EQ(eh_index.entries[0].instruction, &insn[1]);
}

TEST_F(EhIndexTest, SixteenBitCodeKeepsNoIndex)
{
    ty_size_table[ty_int] = 2;
    int insn;
    int entry = 0;
    eh_state_push(&insn, mark(a), nullptr, &entry);
    EXPECT_EQ(entry, -1);
    EXPECT_EQ(eh_index.entry_count, 0);
    EXPECT_EQ(eh_index.state_count, 1);
}

TEST_F(EhIndexTest, SavedStatesComeBackInReverseOrder)
{
    eh_set_state(3);
    eh_state_save();
    eh_set_state(5);
    eh_state_save();
    eh_set_state(0);
    eh_state_leave();
    EXPECT_EQ(eh_get_state(), 5);
    eh_state_leave();
    EXPECT_EQ(eh_get_state(), 3);
    EXPECT_EXIT((testsupport::stdout_to_stderr(), eh_state_leave()), ::testing::ExitedWithCode(1), "eh 42");
}

TEST_F(EhIndexTest, TableSymbolOnlyForFunctionsWithStatesMadeOnce)
{
    EXPECT_EQ(eh_table_symbol(), nullptr);
    int insn;
    eh_state_push(&insn, mark(a), nullptr, nullptr);
    Symbol *t = eh_table_symbol();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->sclass, sc_static);
    EXPECT_EQ(eh_table_symbol(), t);
    // A new function starts with nothing.
    eh_reset();
    EXPECT_EQ(eh_get_state(), 0);
    EXPECT_EQ(eh_index.state_count, 0);
    EXPECT_EQ(eh_table_symbol(), nullptr);
}

} // namespace
