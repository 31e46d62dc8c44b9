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

// A vector is a candidate only under the SSE setting, and takes an XMM
// register; a double never is one.
TEST_F(CgregTest, VectorsTakeXmmRegistersUnderTheSseSetting)
{
    uint8_t sse = settings.sse;
    TypeNode vtype{}, dtype{};
    vtype.ty = ty_float4;
    dtype.ty = ty_double;
    for (uint8_t setting : {0, 1}) {
        settings.sse = setting;
        Symbol *v = local("v", {1, 2});
        v->type = &vtype;
        Symbol *d = local("d", {1, 2});
        d->type = &dtype;
        cgreg_init();
        EXPECT_FALSE(d->flags & SFL_reg_candidate);
        EXPECT_EQ((v->flags & SFL_reg_candidate) != 0, setting == 1);
        if (setting) {
            cgreg_reset_reg_vectors();
            v->cg_word3 = 20;
            cgreg.weights[1 * 2 + 0] = 10;
            cgreg.weights[2 * 2 + 0] = 10;
            EXPECT_TRUE(cgreg_choose(nullptr));
            EXPECT_EQ(v->location, kind_reg);
            EXPECT_EQ(cgreg_reg(v), 16u);   // XMM0
            EXPECT_EQ(blocks_of(v->cg_inreg), (std::vector<int>{1, 2}));
        }
        cgreg_term();
        v->type = d->type = nullptr;
        locals.clear();
    }
    settings.sse = sse;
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

// The loop with x held in its register in the head and the body only:
// the head's predecessors disagree, so the entry, a goto, loads it at its
// end; the exit, entered from the head alone, stores it at its start; the
// body, agreeing with its predecessor, needs nothing.
TEST_F(CgregTest, EdgeCodeWhereTheRegisterStateChanges)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    target(4);
    itype.ty = ty_long;
    ListCell succ[4]{};
    auto succs = [&](BasicBlock *b, ListCell *c, BasicBlock *first, BasicBlock *second) {
        c[0].data = first;
        c[0].next = second ? &c[1] : nullptr;
        c[1].data = second;
        b->succ = c;
    };
    succs(&entry, &succ[0], &head, nullptr);
    succs(&head, &succ[2], &body, &exit);
    ListCell body_succ{};
    body_succ.data = &head;
    body.succ = &body_succ;
    finfo.first_block = &entry;

    Symbol *x = local("x", {0, 1, 2, 3});
    x->location = kind_extern;
    x->sclass = sc_static;
    cgreg_init();
    cgreg_reset_reg_vectors();
    bitvec_set(x->cg_inreg, 1);
    bitvec_set(x->cg_inreg, 2);
    x->flags |= SFL_partial_reg;
    x->cg_word4 = 1 | (CGREG_NO_REG << 8);   // ECX
    x->regsave = 1u << 1;

    CodeItem *stores = nullptr, *loads = nullptr;
    cgreg_block_edge_code(&head, x, &stores, &loads);   // mixed: the predecessors carry it
    EXPECT_EQ(stores, nullptr);
    EXPECT_EQ(loads, nullptr);
    cgreg_block_edge_code(&body, x, &stores, &loads);
    EXPECT_EQ(stores, nullptr);
    EXPECT_EQ(loads, nullptr);
    cgreg_block_edge_code(&exit, x, &stores, &loads);
    ASSERT_NE(stores, nullptr);
    EXPECT_EQ(loads, nullptr);
    EXPECT_EQ(listing(stores), "mov dword ptr [0], ecx");
    stores = nullptr;
    cgreg_block_edge_code2(&entry, x, &stores, &loads);
    EXPECT_EQ(stores, nullptr);
    ASSERT_NE(loads, nullptr);
    EXPECT_EQ(listing(loads), "mov ecx, dword ptr [0]");
    loads = nullptr;
    // The body holds x like the head: no code at its exit.
    cgreg_block_edge_code2(&body, x, &stores, &loads);
    EXPECT_EQ(stores, nullptr);
    EXPECT_EQ(loads, nullptr);
}

// The moves of a byte, of a two-register value and of a vector in an XMM
// register, and a partly assigned
// parameter loaded at the start of the function.
TEST_F(CgregTest, RegisterVariableMoves)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    target(4);
    itype.ty = ty_long;
    TypeNode ctype{}, ltype{};
    ctype.ty = ty_char;
    ltype.ty = ty_llong;
    Symbol *c = local("c", {0});
    c->type = &ctype;
    c->location = kind_extern;
    c->cg_word4 = 3 | (CGREG_NO_REG << 8);   // BL
    EXPECT_EQ(listing(cod_gen_regvar_move(c, true)), "mov bl, byte ptr [0]");
    EXPECT_EQ(listing(cod_gen_regvar_move(c, false)), "mov byte ptr [0], bl");
    Symbol *w = local("w", {0});
    w->type = &ltype;
    w->location = kind_extern;
    w->cg_word4 = 6 | (7 << 8);   // ESI, then EDI at the next word
    rec.clear();
    EXPECT_EQ(listing(cod_gen_regvar_move(w, false)), "mov dword ptr [0], esi; mov dword ptr [0], edi");
    // The second word's address is the symbol's plus 4.
    std::vector<uint64_t> offsets;
    for (const RecordedRef &r : rec.refs)
        if (r.kind == RecordedRef::symbol && r.ptr == w)
            offsets.push_back(r.value);
    EXPECT_EQ(offsets, (std::vector<uint64_t>{0, 4}));
    // A vector in an XMM register moves by its type's own move.
    struct Vector {
        unsigned ty, reg;
        const char *load, *store;
    } vectors[] = {
        {ty_float4, 16 + 3, "movaps xmm3, xmmword ptr [0]", "movaps xmmword ptr [0], xmm3"},
        {ty_double2, 16 + 0, "movapd xmm0, xmmword ptr [0]", "movapd xmmword ptr [0], xmm0"},
        {ty_long4, 16 + 7, "movdqa xmm7, xmmword ptr [0]", "movdqa xmmword ptr [0], xmm7"},
    };
    for (const Vector &v : vectors) {
        TypeNode vtype{};
        vtype.ty = v.ty;
        Symbol *x = local("x", {0});
        x->type = &vtype;
        x->location = kind_extern;
        x->cg_word4 = v.reg | (CGREG_NO_REG << 8);
        EXPECT_EQ(listing(cod_gen_regvar_move(x, true)), v.load);
        EXPECT_EQ(listing(cod_gen_regvar_move(x, false)), v.store);
        x->type = nullptr;
    }
    c->type = w->type = nullptr;

    finfo.first_block = &entry;
    Symbol *p = local("p", {0, 1});
    p->location = kind_extern;
    p->sclass = sc_parameter;
    p->flags |= SFL_partial_reg;
    p->cg_word4 = 2 | (CGREG_NO_REG << 8);   // EDX
    p->cg_inreg = bitvec_alloc(4);
    bitvec_set(p->cg_inreg, 0);
    CodeItem *stores = nullptr, *loads = nullptr;
    cgreg_block_edge_code(&entry, p, &stores, &loads);
    EXPECT_EQ(stores, nullptr);
    EXPECT_EQ(listing(loads), "mov edx, dword ptr [0]");
    bitvec_free(p->cg_inreg);
    p->cg_inreg = nullptr;
}

// A register variable whose register a clobber hits is flagged, another
// pass is asked for, and the next choice puts it back in memory; a clobber
// that hits none changes nothing.
TEST_F(CgregTest, ClobberedRegisterVariableReturnsToMemory)
{
    Symbol *x = local("x", {0, 1});
    cgreg_init();
    cgreg_reset_reg_vectors();
    x->location = kind_reg;
    x->regsave = 1u << 6;
    x->cg_word4 = 6 | (CGREG_NO_REG << 8);
    cgcod.alloc_mode = 2;
    cgreg_regvars_clobbered((1u << 0) | (1u << 1) | (1u << 2));
    EXPECT_EQ(cgcod.alloc_mode, 2);
    EXPECT_FALSE(x->flags & SFL_reg_overwritten);
    cgreg_regvars_clobbered(1u << 6);
    EXPECT_EQ(cgcod.alloc_mode, 1);
    EXPECT_TRUE(x->flags & SFL_reg_overwritten);
    EXPECT_TRUE(cgreg_choose(nullptr));
    EXPECT_EQ(x->location, kind_auto);
    EXPECT_FALSE(x->flags & (SFL_reg_overwritten | SFL_reg_candidate));
}

}  // namespace
