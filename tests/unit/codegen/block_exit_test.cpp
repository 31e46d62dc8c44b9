// Block exits on hand-built blocks: the constants a block starts with are
// those all its predecessors leave; the exits of inline-assembler blocks,
// finally calls and finally ends; block kinds that have no exit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codegen/cgcod.h"
#include "codegen/cgreg.h"
#include "codegen/cod3_blockexit.h"
#include "include/block.h"
#include "include/list.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "repr/symbol.h"
#include "tests/unit/codegen/support/function.h"

namespace {

using testsupport::FunctionTest;

class BlockExitTest : public FunctionTest {
protected:
    BasicBlock a{}, b{}, c{}, t{};
    ListCell cells[8]{};
    int used = 0;
    std::vector<uint32_t> consts;

    void SetUp() override
    {
        FunctionTest::SetUp();
        target(4);
        settings.flags4 = 0;
        enter_function();
        finfo.first_block = &a;
        a.next = &b;
        b.next = &c;
        c.next = &t;
        BasicBlock *all[] = {&a, &b, &c, &t};
        consts.assign(4 * REG_COUNT, 0);
        for (uintptr_t i = 0; i < 4; i++)
            all[i]->cg_words[1] = i;
        cgcod.block_consts = consts.data();
        cgcod.block_count = 4;
        cgcod.alloc_regs = cod_alloc_regs;
    }
    void TearDown() override
    {
        cgcod.block_consts = nullptr;
        cgcod.block_count = 0;
        leave_function();
        FunctionTest::TearDown();
    }
    void link(BasicBlock *from, BasicBlock *to)
    {
        ListCell *s = &cells[used++], *p = &cells[used++];
        s->data = to;
        s->next = from->succ;
        from->succ = s;
        p->data = from;
        p->next = to->pred;
        to->pred = p;
    }
    void leave_const(BasicBlock *blk, unsigned reg, uint32_t value)
    {
        blk->const_valid |= 1u << reg;
        consts[blk->cg_words[1] * REG_COUNT + reg] = value;
    }
};

TEST_F(BlockExitTest, ConstantsHoldWhereEveryPredecessorLeavesThem)
{
    a.kind = b.kind = c.kind = BK_goto;
    link(&a, &c);
    link(&b, &c);
    link(&c, &t);
    leave_const(&a, 1, 5);   // ECX 5 from both
    leave_const(&b, 1, 5);
    leave_const(&a, 3, 7);   // EBX 7 and 8
    leave_const(&b, 3, 8);
    leave_const(&a, 6, 9);   // ESI from one only
    cg_gen_block(&c);
    EXPECT_EQ(c.const_valid, 1u << 1);
    EXPECT_EQ(consts[2 * REG_COUNT + 1], 5u);
    // A predecessor that has left nothing (not generated yet in this pass)
    // leaves no constant.
    b.const_valid = 0;
    c.const_valid = 0;
    cg_gen_block(&c);
    EXPECT_EQ(c.const_valid, 0u);
}

// An assembler block's clobbers evict the register variables they hit and
// are known before the code; it jumps to a successor that does not
// follow, unless the next block is an empty goto there or the code already
// ends in a jump.
TEST_F(BlockExitTest, InlineAssemblerExit)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    Symbol *v = syms.make("v", sc_auto);
    TypeNode itype{};
    itype.ty = ty_long;
    v->type = &itype;
    v->location = kind_reg;
    v->regsave = 1u << 6;
    Symbol *items[] = {v};
    finfo.locals.items = items;
    finfo.locals.count = 1;
    sym_func_table = finfo.locals;
    b.kind = BK_asm;
    link(&b, &t);
    b.asm_regs = (1u << 6) | (1u << 0);
    b.code = cgen_append_op(nullptr, 0x90);
    cgcod.alloc_mode = 2;
    cg_gen_block(&b);
    EXPECT_TRUE(v->flags & SFL_reg_overwritten);
    EXPECT_EQ(cgcod.alloc_mode, 1);
    std::string text = listing(b.code);
    EXPECT_EQ(text.substr(0, 9), "nop; jmp ") << text;

    // The next block is an empty goto to the same target: no jump.
    c.kind = BK_goto;
    link(&c, &t);
    BasicBlock *saved_next = b.next;
    b.next = &c;
    b.code = cgen_append_op(nullptr, 0x90);
    cg_gen_block(&b);
    EXPECT_EQ(listing(b.code), "nop");
    b.next = saved_next;
    v->type = nullptr;
    finfo.locals.count = 0;
    sym_func_table = finfo.locals;
}

// A finally call: CALL to the handler body, then the jump to the
// continuation, SP lowered around the call on a 16-byte-aligned stack; the
// end of a finally body returns.
TEST_F(BlockExitTest, FinallyCallAndEnd)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    a.kind = BK_finally;
    link(&a, &t);   // the continuation, second
    link(&a, &b);   // the finally body, first
    cg_gen_block(&a);
    std::string text = listing(a.code);
    EXPECT_EQ(text.substr(0, 5), "call ") << text;
    EXPECT_NE(text.find("; jmp "), std::string::npos) << text;

    int saved_align = cod_stack_align;
    cod_stack_align = 16;
    a.code = nullptr;
    cg_gen_block(&a);
    text = listing(a.code);
    EXPECT_EQ(text.substr(0, 14), "sub esp, 0xc; ") << text;
    EXPECT_NE(text.find("; add esp, 0xc; jmp "), std::string::npos) << text;
    cod_stack_align = saved_align;

    b.kind = BK_finally_end;
    link(&b, &t);
    cg_gen_block(&b);
    EXPECT_EQ(listing(b.code), "ret");
}

// With line-number records on, a jump out of a block that has a position
// carries a record of it; a jump to the next block is no jump and has none.
TEST_F(BlockExitTest, JumpsCarryLineRecords)
{
    a.kind = BK_goto;
    link(&a, &c);
    a.pos.Slinnum = 12;
    cgcod.line_records = 1;
    cg_gen_block(&a);
    cgcod.line_records = 0;
    ASSERT_NE(a.code, nullptr);
    ASSERT_NE(a.code->next, nullptr);
    EXPECT_EQ(a.code->opcode, (uint32_t)ps_line);
    EXPECT_EQ(a.code->opnd1.pos.Slinnum, 12u);
    EXPECT_EQ(a.code->next->opcode, 0xE9u);
    EXPECT_EQ(a.code->next->next, nullptr);

    b.kind = BK_goto;
    link(&b, &c);
    b.pos.Slinnum = 13;
    b.next = &c;
    cgcod.line_records = 1;
    cg_gen_block(&b);
    cgcod.line_records = 0;
    EXPECT_EQ(b.code, nullptr);
}

}  // namespace
