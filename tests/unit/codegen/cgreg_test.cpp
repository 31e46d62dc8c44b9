// The global register allocator on small block fixtures: weighted use
// counts, the benefit of holding a variable in a register with the cost of
// the loads and stores on the edges, the exclusions, and the choice.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codegen/cgreg.h"
#include "codegen/cod3_prolog.h"
#include "foundation/tk.h"
#include "include/block.h"
#include "include/el.h"
#include "include/list.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "repr/symbol.h"
#include "tests/unit/codegen/support/function.h"

namespace {

using testsupport::FunctionTest;

// entry (goto) -> head (cond) -> body (goto head) ; head -> exit (return).
class CgregTest : public FunctionTest {
protected:
    TypeNode itype{};
    std::vector<Symbol *> locals;
    BasicBlock entry{}, head{}, body{}, exit{};
    BasicBlock *dfo[4] = {&entry, &head, &body, &exit};
    ListCell cells[8]{};
    int used_cells = 0;

    void pred(BasicBlock *b, BasicBlock *p)
    {
        ListCell *c = &cells[used_cells++];
        c->data = p;
        c->next = b->pred;
        b->pred = c;
    }

    void SetUp() override
    {
        FunctionTest::SetUp();
        settings.flags4 = CMD4_opt_fa;
        enter_function();
        itype.ty = ty_int;
        entry.kind = BK_goto;
        head.kind = BK_cond;
        body.kind = BK_goto;
        exit.kind = BK_retexp;
        entry.weight = 1;
        head.weight = 10;
        body.weight = 10;
        exit.weight = 1;
        for (int i = 0; i < 4; i++)
            dfo[i]->dfo_index = i;
        pred(&head, &entry);
        pred(&head, &body);
        pred(&body, &head);
        pred(&exit, &head);
        cg_dfo = dfo;
        cg_dfo_count = 4;
        cgcod.unsaved_preserved = cg_default_regsave;
    }
    void TearDown() override
    {
        cgreg_term();
        for (Symbol *s : locals)
            s->type = nullptr;
        leave_function();
        cg_dfo = nullptr;
        cg_dfo_count = 0;
        FunctionTest::TearDown();
    }

    // A candidate local live in the blocks given.
    Symbol *local(const char *name, std::vector<int> live, int sclass = sc_auto)
    {
        Symbol *s = syms.make(name, sclass);
        s->type = &itype;
        s->flags = SFL_reg_candidate;
        s->location = kind_auto;
        s->table_index = (int32_t)locals.size();
        s->cg_defs = bitvec_alloc(4);
        for (int b : live)
            bitvec_set(s->cg_defs, (uint32_t)b);
        locals.push_back(s);
        finfo.locals.items = locals.data();
        finfo.locals.count = (uint32_t)locals.size();
        return s;
    }
    static std::vector<int> blocks_of(BitVector v)
    {
        std::vector<int> out;
        for (int i = 0; i < 4; i++)
            if (bitvec_test(v, (uint32_t)i))
                out.push_back(i);
        return out;
    }
};

TEST_F(CgregTest, WeightTableSizeOverflowIsRefused)
{
    size_t bytes = 0;
    EXPECT_TRUE(cgreg_weight_table_bytes(1000, 50, &bytes));
    EXPECT_EQ(bytes, 200000u);
    EXPECT_FALSE(cgreg_weight_table_bytes(SIZE_MAX / 2, 3, &bytes));
    EXPECT_FALSE(cgreg_weight_table_bytes(SIZE_MAX / 8, 4, &bytes));   // the cells fit, their bytes do not
}

TEST_F(CgregTest, UsesAreWeightedAndGrowAfterAnAssignment)
{
    Symbol *x = local("x", {0, 1, 2, 3});
    // (x += 1) + x in the loop head, weight 10: the right x first at 10,
    // then, after the operator-assignment, the left x at 10 + 10 (the step
    // is 10 from a weight of 10 on).
    ExprNode vx{}, vx2{}, one{}, addass{}, add{};
    vx.op = op_var;
    vx.sym = x;
    vx2 = vx;
    one.op = op_const;
    addass.op = op_addass;
    addass.left = &vx;
    addass.right = &one;
    add.op = op_add;
    add.left = &addass;
    add.right = &vx2;
    head.expr = &add;
    // The same in the entry, weight 1: 1, then 1 + 1.
    entry.expr = &add;
    cgreg_init();
    EXPECT_EQ(cgreg_weight(x), 33);
    EXPECT_EQ(cgreg.weights[1 * 1 + 0], 30);
    EXPECT_EQ(cgreg.weights[0], 3);
    EXPECT_EQ(cgreg.weights[2], 0);
    EXPECT_EQ(cgreg.return_blocks, 1u);
    head.expr = entry.expr = nullptr;
}

TEST_F(CgregTest, BenefitCountsTheEdgesOfALoop)
{
    Symbol *x = local("x", {0, 1, 2, 3});
    cgreg_init();
    cgreg.weights[1] = 10;   // head
    cgreg.weights[2] = 10;   // body
    x->cg_word3 = 20;
    // CX is written in the entry and exit blocks: x stays in CX in the
    // loop; a store at the end of the entry (a goto) and a load at the
    // start of the exit cost their weights.
    cgreg_reset_reg_vectors();
    cgreg_note_regs_used(0, 1u << 1);
    cgreg_note_regs_used(3, 1u << 1);
    EXPECT_EQ(cgreg_benefit(x, 1, nullptr), 20 - 1 - 1);
    EXPECT_EQ(blocks_of(x->cg_inreg), (std::vector<int>{1, 2}));
    // BX, written nowhere, holds it everywhere but must be saved and
    // restored: 1 plus one per return block.
    EXPECT_EQ(cgreg_benefit(x, 3, nullptr), 20 - 2);
    EXPECT_EQ(blocks_of(x->cg_inreg), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(CgregTest, ExclusionsFromRegisters)
{
    Symbol *x = local("x", {0, 1});
    Symbol *p = local("p", {0, 1}, sc_parameter);
    Symbol *q = local("q", {0, 1}, sc_parameter);
    p->cg_word3 = 2;   // used twice: no candidate
    q->cg_word3 = 3;
    cgreg_init();
    EXPECT_FALSE(p->flags & SFL_reg_candidate);
    EXPECT_TRUE(q->flags & SFL_reg_candidate);
    // Live in a catch block: never in a register.
    head.kind = BK_catch;
    cgreg_reset_reg_vectors();
    EXPECT_EQ(cgreg_benefit(x, 1, nullptr), -1);
    EXPECT_FALSE(x->flags & SFL_reg_candidate);
    head.kind = BK_cond;
}

TEST_F(CgregTest, ChoiceAssignsTheBestPair)
{
    Symbol *x = local("x", {0, 1, 2, 3});
    Symbol *y = local("y", {1, 2});
    cgreg_init();
    cgreg_reset_reg_vectors();
    x->cg_word3 = 4;
    cgreg.weights[0 * 2 + 0] = 2;
    cgreg.weights[3 * 2 + 0] = 2;
    y->cg_word3 = 20;
    cgreg.weights[1 * 2 + 1] = 10;
    cgreg.weights[2 * 2 + 1] = 10;
    EXPECT_TRUE(cgreg_choose(nullptr));
    EXPECT_EQ(y->location, kind_reg);
    EXPECT_EQ(cgreg_reg(y), 0u);   // AX, the first candidate, costs no save
    EXPECT_EQ(y->regsave, 1u);
    EXPECT_EQ(blocks_of(y->cg_inreg), (std::vector<int>{1, 2}));
    EXPECT_EQ(blocks_of(cgreg.reg_use[0]), (std::vector<int>{1, 2}));
    // Next: x, whose range meets AX's blocks, takes the next register
    // that is free over its whole range.
    EXPECT_TRUE(cgreg_choose(nullptr));
    EXPECT_EQ(x->location, kind_reg);
    EXPECT_EQ(cgreg_reg(x), 1u);
    // Nothing is left worth a register.
    EXPECT_FALSE(cgreg_choose(nullptr));
}

TEST_F(CgregTest, PartialRangeNeedsEdgeCode)
{
    Symbol *x = local("x", {0, 1, 2, 3});
    cgreg_init();
    cgreg_reset_reg_vectors();
    cgreg_note_regs_used(0, 1u << 0);
    bitvec_set(x->cg_inreg, 1);
    bitvec_set(x->cg_inreg, 2);
    cgreg_assign(x, CGREG_NO_REG, 0);
    EXPECT_NE(x->location, kind_reg);
    EXPECT_TRUE(x->flags & SFL_partial_reg);
    EXPECT_TRUE(cgreg_mixed_preds(&head, x));    // from the entry out of AX, from the body in it
    EXPECT_FALSE(cgreg_mixed_preds(&exit, x));
}

TEST_F(CgregTest, FlagBitsAboveTheRegistersNeverIndex)
{
    local("x", {0});
    cgreg_init();
    cgreg_reset_reg_vectors();
    cgreg_note_regs_used(2, 0xE0000000u | (1u << 28) | (1u << 3));
    for (unsigned r = 0; r < CGREG_REGS; r++)
        EXPECT_EQ(bitvec_test(cgreg.reg_use[r], 2), r == 3 || r == 28) << "register " << r;
}

}  // namespace
