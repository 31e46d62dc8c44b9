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

}  // namespace
