// An instruction on a memory operand whose value is a common subexpression
// already in a register takes the register instead, except for the
// instructions that need the address; a two-word value takes the register
// of the addressed word. An address that is a common subexpression is built
// from its parts once, loaded by LEA into a register noted as holding it,
// and its later uses address through that register.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codegen/cod1.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "repr/el.h"
#include "tests/unit/codegen/support/function.h"
#include "tests/unit/codegen/support/trees.h"

namespace {

using testsupport::FunctionTest;

class EaCseTest : public FunctionTest {
protected:
    TypeNode tint{}, tll{};
    Symbol *g = nullptr;
    ExprNode e{};

    void SetUp() override
    {
        FunctionTest::SetUp();
        enter_function(false);
        target(4);
        cg_reg_state = RegState{};
        cgcod.alloc_regs = cod_alloc_regs;
        tint.ty = ty_long;
        tll.ty = ty_llong;
        g = syms.make("g", sc_global);
        g->type = &tint;
        g->location = kind_data;
        memset(&e, 0, sizeof e);
        e.op = op_var;
        e.eflags = ty_long;
        e.sym = g;
        e.count = 2;     // three uses,
        e.pending = 1;   // the first already generated
    }
    void TearDown() override
    {
        g->type = nullptr;
        leave_function();
        FunctionTest::TearDown();
    }
    void hold(unsigned r)
    {
        cg_reg_state.cse_valid |= 1u << r;
        cg_reg_state.cse_value[r] = &e;
    }
};

TEST_F(EaCseTest, RegisterReplacesTheMemoryOperand)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    hold(1);   // ECX
    CodeItem c{};
    EXPECT_EQ(listing(cod_gen_ea_instr(&e, &c, 0x03, 0, 0, 0, 0)), "add eax, ecx");
    // LEA needs the address.
    CodeItem *lea = cgen_code_last(cod_gen_ea_instr(&e, &c, 0x8D, 0, 0, 0, 0));
    EXPECT_EQ(lea->kind1, kind_data);
    EXPECT_EQ(lea->modrm, 0x05);
    // A move into the register that holds it is no instruction.
    CodeItem *same = cod_gen_ea_instr(&e, &c, 0x8B, 1, 0, 0, 0);
    EXPECT_EQ(cgen_code_last(same)->opcode, (uint32_t)op_nop);
    // DX is not the divisor of a division that destroys it.
    cg_reg_state = RegState{};
    hold(2);
    hold(3);
    EXPECT_EQ(listing(cod_gen_ea_instr(&e, &c, 0xF7, 7, 0, 0, 0x5)), "cdq; idiv ebx");
    // The word of a long long at offset 4 is in its high-word register.
    cg_reg_state = RegState{};
    e.eflags = ty_llong;
    g->type = &tll;
    hold(2);   // EDX: high word
    hold(0);   // EAX: low word
    EXPECT_EQ(listing(cod_gen_ea_instr(&e, &c, 0x03, 3, 4, 0, 0)), "add ebx, edx");
    EXPECT_EQ(listing(cod_gen_ea_instr(&e, &c, 0x03, 3, 0, 0, 0)), "add ebx, eax");
}

// Trees of addresses for the operand builder: nodes from a pool, globals
// and frame variables of the function.
class EaCseAddressTest : public testsupport::BuiltTreeTest {
protected:
    TypeNode tptr{}, tint{};
    std::vector<Symbol *> made;
    uint32_t saved_winflags = 0;

    void SetUp() override
    {
        FunctionTest::SetUp();
        enter_function(false);
        saved_winflags = settings.winflags;
        tptr.ty = ty_near_ptr;
        tint.ty = ty_long;
        model(4);
    }
    void TearDown() override
    {
        for (Symbol *s : made)
            s->type = nullptr;
        settings.winflags = saved_winflags;
        BuiltTreeTest::TearDown();
    }
    void model(int word)
    {
        target(word);
        if (word == 2)
            settings.target_env = 0;
        cgcod.alloc_regs = cod_alloc_regs;
        cgcod.alloc_mode = 2;
        // No allocation history and every callee-saved register unwritten:
        // the registers chosen do not depend on earlier tests.
        for (uint32_t &h : cgcod.history)
            h = 0;
        cgcod.unsaved_preserved = cg_default_regsave;
        cg_reg_state = RegState{};
        cg_reg_state.index_regs_plenty = 1;
        // A word of the 16-bit model whatever size earlier tests left int.
        tint.ty = word == 2 ? ty_short : ty_long;
    }
    ExprNode *constant(int64_t v)
    {
        ExprNode *e = node(op_const, tint.ty);
        expr_set_value_int(e, v);
        return e;
    }
    ExprNode *var(Symbol *s, uint8_t op = op_var)
    {
        ExprNode *e = node(op, op == op_var ? s->type->ty : ty_near_ptr);
        e->sym = s;
        return e;
    }
    Symbol *symbol(const char *name, TypeNode *t, unsigned location)
    {
        Symbol *s = syms.make(name, location == kind_auto ? sc_auto : sc_extern);
        s->type = t;
        s->location = (uint8_t)location;
        made.push_back(s);
        return s;
    }
    // A shared node of `uses` references, none of them generated yet.
    static ExprNode *shared(ExprNode *e, uint8_t uses)
    {
        e->count = e->pending = (uint8_t)(uses - 1);
        return e;
    }
    // The registers whose noted common subexpression is e.
    static uint32_t holding(const ExprNode *e)
    {
        uint32_t m = 0;
        for (unsigned r = 0; r <= reg_es; r++)
            if ((cg_reg_state.cse_valid & (1u << r)) && cg_reg_state.cse_value[r] == e)
                m |= 1u << r;
        return m;
    }
    // The code and a load into EAX from the operand, displacements
    // resolved as the function's pseudo pass resolves them.
    std::string with_load(CodeItem *code, CodeItem c)
    {
        c.opcode = 0x8B;
        c.next = nullptr;
        CodeItem *list = codelist_join(code, cgen_append_copy(nullptr, &c));
        for (CodeItem *x = list; x; x = x->next)
            if (x->kind1 == kind_disp)
                x->kind1 = kind_const;
        return listing(list);
    }
};

TEST_F(EaCseAddressTest, SharedAddressIsLoadedOnceAndNoted)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    Symbol *p = symbol("p", &tptr, kind_extern), *i = symbol("i", &tint, kind_extern);
    // p + (i << 2), used by three indirections: *a, *(a + 8), *a.
    ExprNode *a = shared(node(op_add, ty_near_ptr, var(p), node(op_shl, tint.ty, var(i), constant(2))), 3);
    CodeItem c{};
    CodeItem *code = cod_build_operand_ea(&c, node(op_ind, tint.ty, a), 0);
    EXPECT_EQ(with_load(code, c), "mov eax, dword ptr [0]; mov ecx, dword ptr [0]; lea edx, [eax + ecx*4]; "
                                  "mov eax, dword ptr [edx]");
    EXPECT_EQ(holding(a), 1u << reg_dx);
    EXPECT_TRUE(cg_reg_state.cse_needed & (1u << reg_dx));   // an operator's value: saved before it is overwritten
    EXPECT_EQ(a->pending, 1);

    // The later uses take the register: no code, [EDX + 8], then [EDX].
    c = CodeItem{};
    code = cod_build_operand_ea(&c, node(op_ind, tint.ty, node(op_add, ty_near_ptr, a, constant(8))), 0);
    EXPECT_EQ(with_load(code, c), "mov eax, dword ptr [edx + 8]");
    c = CodeItem{};
    code = cod_build_operand_ea(&c, node(op_ind, tint.ty, a), 0);
    EXPECT_EQ(with_load(code, c), "mov eax, dword ptr [edx]");
    // The last use let go of the register.
    EXPECT_EQ(holding(a), 0u);
}

TEST_F(EaCseAddressTest, RegisterOutsideTheKeepMask)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    Symbol *p = symbol("p", &tptr, kind_extern), *i = symbol("i", &tint, kind_extern);
    ExprNode *a = shared(node(op_add, ty_near_ptr, var(p), var(i)), 2);
    CodeItem c{};
    uint32_t keep = (1u << reg_bx) | (1u << reg_si);
    CodeItem *code = cod_build_operand_ea(&c, node(op_ind, tint.ty, a), keep);
    std::string text = with_load(code, c);
    EXPECT_NE(text.find("lea"), std::string::npos) << text;
    EXPECT_EQ(text.find("ebx"), std::string::npos) << text;
    EXPECT_EQ(text.find("esi"), std::string::npos) << text;
    ASSERT_NE(holding(a), 0u);
    EXPECT_EQ(holding(a) & keep, 0u);
}

TEST_F(EaCseAddressTest, AddressComputedWholeIsNotLoadedAgain)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    Symbol *p = symbol("p", &tptr, kind_extern), *i = symbol("i", &tint, kind_extern);
    // p - i has no addressing form: the dispatch computes it into a
    // register and notes it there; the operand goes through that register.
    ExprNode *a = shared(node(op_sub, ty_near_ptr, var(p), var(i)), 2);
    CodeItem c{};
    CodeItem *code = cod_build_operand_ea(&c, node(op_ind, tint.ty, a), 0);
    std::string text = with_load(code, c);
    EXPECT_EQ(text.find("lea"), std::string::npos) << text;
    uint32_t r = holding(a);
    ASSERT_EQ(__builtin_popcount(r), 1) << text;
    EXPECT_EQ(c.modrm & 0xC7, (uint8_t)__builtin_ctz(r)) << text;
}

TEST_F(EaCseAddressTest, FrameArrayAddressTakesStackSegmentWhenSeparate)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    for (uint32_t w : {0u, (uint32_t)WFL_w}) {
        used = 0;
        model(4);
        settings.winflags = w;
        Symbol *arr = symbol("arr", &tint, kind_auto), *i = symbol("i", &tint, kind_extern);
        // arr + (i << 3), arr in the frame: [EBP + i*8 + arr] into the register.
        ExprNode *a = shared(node(op_add, ty_near_ptr, node(op_shl, tint.ty, var(i), constant(3)),
                                  var(arr, op_relconst)), 2);
        CodeItem c{};
        CodeItem *code = cod_build_operand_ea(&c, node(op_ind, tint.ty, a), 0);
        CodeItem *lea = cgen_code_last(code);
        ASSERT_NE(lea, nullptr);
        EXPECT_EQ(lea->opcode, 0x8Du);
        EXPECT_EQ(lea->kind1, kind_auto);
        EXPECT_EQ(lea->flags & ci_seg_mask, 0u);
        EXPECT_EQ(lea->modrm & 0xC7, 0x84);
        EXPECT_EQ(lea->sib & 7, reg_bp);
        unsigned r = (lea->modrm >> 3) & 7;
        EXPECT_EQ(holding(a), 1u << r);
        EXPECT_EQ(c.modrm & 0xC7, r);
        EXPECT_EQ(c.kind1, kind_disp);
        EXPECT_EQ(c.flags & ci_seg_mask, w ? (uint32_t)ci_seg_ss : 0u) << "winflags " << w;
    }
}

TEST_F(EaCseAddressTest, SixteenBitModelTakesAnIndexRegister)
{
    model(2);
    Symbol *p = symbol("p", &tptr, kind_extern);
    // p + 6, shared: [BX + 6] (or SI, DI) loaded into BX, SI or DI.
    ExprNode *a = shared(node(op_add, ty_near_ptr, var(p), constant(6)), 2);
    CodeItem c{};
    CodeItem *code = cod_build_operand_ea(&c, node(op_ind, ty_short, a), 1u << reg_bx);
    CodeItem *lea = cgen_code_last(code);
    ASSERT_NE(lea, nullptr);
    EXPECT_EQ(lea->opcode, 0x8Du);
    EXPECT_EQ(lea->opnd1.value, 6);
    uint32_t r = holding(a);
    EXPECT_TRUE(r == (1u << reg_si) || r == (1u << reg_di)) << std::hex << r;
    EXPECT_EQ(c.modrm & 0xC7, r == (1u << reg_si) ? 0x04 : 0x05);
    EXPECT_EQ(c.opnd1.value, 0);
}

TEST_F(EaCseAddressTest, SixtyFourBitAddressKeepsItsWidth)
{
    model(8);
    TypeNode tll{};
    tll.ty = ty_llong;
    Symbol *p = symbol("p", &tptr, kind_extern), *i = symbol("i", &tll, kind_extern);
    // A byte read through p + i: the LEA of the address is 64 bits wide
    // whatever the width of the access.
    ExprNode *a = shared(node(op_add, ty_near_ptr, var(p), var(i)), 2);
    CodeItem c{};
    CodeItem *lea = cgen_code_last(cod_build_operand_ea(&c, node(op_ind, ty_char, a), 0));
    ASSERT_NE(lea, nullptr);
    EXPECT_EQ(lea->opcode, 0x8Du);
    EXPECT_TRUE(lea->rex & REX_W);
    uint32_t r = holding(a);
    ASSERT_EQ(__builtin_popcount(r), 1);
    EXPECT_EQ((lea->modrm >> 3 & 7) | (lea->rex & REX_R ? 8 : 0), __builtin_ctz(r));
    EXPECT_FALSE(c.rex & REX_W);
    EXPECT_EQ(c.modrm & 0xC7, __builtin_ctz(r) & 7);
    EXPECT_EQ((c.rex & REX_B) != 0, (__builtin_ctz(r) & 8) != 0);
}

}  // namespace
