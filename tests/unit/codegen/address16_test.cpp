// Memory operands of address expressions in the 16-bit model: a pointer
// plus a constant through BX, SI or DI, a data symbol plus an index, and a
// frame symbol plus an index beside BP, which only SI and DI can be.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codegen/cod1.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "repr/el.h"
#include "tests/unit/codegen/support/function.h"

namespace {

using testsupport::FunctionTest;

class Address16Test : public FunctionTest {
protected:
    std::vector<ExprNode> nodes = std::vector<ExprNode>(16);
    size_t used = 0;
    TypeNode tptr{}, tint{};

    void SetUp() override
    {
        FunctionTest::SetUp();
        enter_function(false);
        target(2);
        settings.target_env = 0;
        cgcod.alloc_regs = cod_alloc_regs;
        cgcod.unsaved_preserved = cg_default_regsave;
        cg_reg_state = RegState{};
        cg_reg_state.index_regs_plenty = 1;
        tptr.ty = ty_near_ptr;
        tint.ty = ty_int;
    }
    void TearDown() override
    {
        leave_function();
        FunctionTest::TearDown();
    }
    ExprNode *node(uint8_t op, uint32_t ty, ExprNode *l = nullptr, ExprNode *r = nullptr)
    {
        ExprNode *e = &nodes[used++];
        memset(e, 0, sizeof *e);
        e->op = op;
        e->eflags = ty;
        e->left = l;
        e->right = r;
        return e;
    }
    ExprNode *var(Symbol *s, uint8_t op = op_var)
    {
        ExprNode *e = node(op, op == op_var ? s->type->ty : ty_near_ptr);
        e->sym = s;
        return e;
    }
    Symbol *global(const char *name, TypeNode *t, unsigned location = kind_data)
    {
        Symbol *s = syms.make(name, sc_global);
        s->type = t;
        s->location = (uint8_t)location;
        return s;
    }
};

TEST_F(Address16Test, IndexRegistersOfTheSixteenBitModel)
{
    Symbol *p = global("p", &tptr), *i = global("i", &tint), *g = global("g", &tint);
    Symbol *a = global("a", &tint, kind_auto);
    a->sclass = sc_auto;

    // *(p + 4): p in an index register, 4 the displacement.
    ExprNode *e = node(op_ind, ty_int, node(op_add, ty_near_ptr, var(p), node(op_const, ty_int)));
    expr_set_value_int(e->left->right, 4);
    CodeItem c{};
    CodeItem *code = cod_gen_ea_instr(e, &c, 0x8B, 0, 0, 0, 0);
    CodeItem *insn = cgen_code_last(code);
    EXPECT_TRUE((insn->modrm & 0xC7) == 0x84 || (insn->modrm & 0xC7) == 0x85 || (insn->modrm & 0xC7) == 0x87)
        << std::hex << (int)insn->modrm;
    EXPECT_EQ(insn->kind1, kind_disp);
    EXPECT_EQ(insn->opnd1.value, 4);

    // g[i]: the symbol is the displacement of [index + g].
    cg_reg_state = RegState{};
    e = node(op_ind, ty_int, node(op_add, ty_near_ptr, var(i), var(g, op_relconst)));
    insn = cgen_code_last(cod_gen_ea_instr(e, &c, 0x8B, 0, 0, 0, 0));
    EXPECT_TRUE((insn->modrm & 0xC7) == 0x84 || (insn->modrm & 0xC7) == 0x85 || (insn->modrm & 0xC7) == 0x87)
        << std::hex << (int)insn->modrm;
    EXPECT_EQ(insn->kind1, kind_data);
    EXPECT_EQ(insn->opnd1.s.sym, g);

    // a[i] for a frame array: [BP + SI + a] or [BP + DI + a], even with SI kept.
    for (uint32_t keep : {0u, 1u << reg_si}) {
        cg_reg_state = RegState{};
        used = std::min(used, (size_t)10);
        e = node(op_ind, ty_int, node(op_add, ty_near_ptr, var(i), var(a, op_relconst)));
        insn = cgen_code_last(cod_gen_ea_instr(e, &c, 0x8B, 0, 0, keep, 0));
        EXPECT_EQ(insn->modrm & 0xC7, keep ? 0x83 : 0x82) << std::hex << (int)insn->modrm;
        EXPECT_EQ(insn->kind1, kind_auto);
        EXPECT_EQ(insn->opnd1.s.sym, a);
    }
    p->type = i->type = g->type = a->type = nullptr;
}

// The 16-bit r/m codes: BX, BP, SI, DI alone, the four base/index pairs in
// either order, the absolute form; every other pair and any scale but 1
// are internal errors.
TEST_F(Address16Test, BaseIndexPairs)
{
    const int none = -1, bx = reg_bx, bp = reg_bp, si = reg_si, di = reg_di;
    struct Pair {
        int base, index;
        uint8_t modrm;
    } legal[] = {
        {bx, si, 0x80}, {si, bx, 0x80}, {bx, di, 0x81}, {di, bx, 0x81}, {bp, si, 0x82}, {si, bp, 0x82},
        {bp, di, 0x83}, {di, bp, 0x83}, {si, none, 0x84}, {none, si, 0x84}, {di, none, 0x85}, {none, di, 0x85},
        {bp, none, 0x86}, {bx, none, 0x87}, {none, bx, 0x87}, {none, none, 0x06},
    };
    for (const Pair &p : legal) {
        SCOPED_TRACE(std::to_string(p.base) + "+" + std::to_string(p.index));
        CodeItem c{};
        c.modrm = 2 << 3;   // the reg field stays
        cod_set_ea_base_index(&c, p.base, p.index, 1, 8);
        EXPECT_EQ(c.modrm, p.modrm | 2 << 3);
        EXPECT_EQ(c.kind1, kind_const);
        EXPECT_EQ(c.opnd1.value, 8);
    }
    const Pair illegal[] = {{si, di, 0}, {bx, bp, 0}, {reg_ax, none, 0}, {bx, reg_cx, 0}, {reg_sp, none, 0}};
    for (const Pair &p : illegal) {
        SCOPED_TRACE(std::to_string(p.base) + "+" + std::to_string(p.index));
        CodeItem c{};
        EXPECT_EXIT((testsupport::stdout_to_stderr(), cod_set_ea_base_index(&c, p.base, p.index, 1, 0)),
                    ::testing::ExitedWithCode(1), "Internal error: cod1 " + std::to_string(COD1_set_ea_base_index));
    }
    CodeItem c{};
    EXPECT_EXIT((testsupport::stdout_to_stderr(), cod_set_ea_base_index(&c, bx, si, 2, 0)),
                ::testing::ExitedWithCode(1), "Internal error: cod1 " + std::to_string(COD1_set_ea_base_index));
}

// A sum of two words whose legal pair is taken by the keep mask is computed
// into one register instead.
TEST_F(Address16Test, SumOfTwoWordsWithoutAFreePair)
{
    Symbol *p = global("p", &tptr), *q = global("q", &tptr);
    ExprNode *e = node(op_ind, ty_int, node(op_add, ty_near_ptr, var(p), var(q)));
    CodeItem c{};
    CodeItem *insn = cgen_code_last(cod_gen_ea_instr(e, &c, 0x8B, 0, 0, 1u << reg_bx, 0));
    EXPECT_TRUE((insn->modrm & 0xC7) == 0x04 || (insn->modrm & 0xC7) == 0x05) << std::hex << (int)insn->modrm;
    p->type = q->type = nullptr;
}

}  // namespace
