// Assignments and operator-assignments whose destination or address is a
// register variable, generated from small trees: the store through a
// post-incremented register pointer, a value computed in the variable's
// own register, and the register forms of the operator-assignments.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "codegen/cgcod.h"
#include "codegen/cod3.h"
#include "codegen/cod4.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "tests/unit/codegen/support/function.h"

namespace {

using testsupport::FunctionTest;

class RegvarAssignTest : public FunctionTest {
protected:
    TypeNode int_type{}, ptr_type{};
    std::deque<ExprNode> nodes;

    void SetUp() override
    {
        FunctionTest::SetUp();
        enter_function();
        int_type.ty = ty_long;
        ptr_type.ty = ty_ptr;
        cgcod = CgcodState{};
        cgcod.alloc_regs = cod_alloc_regs;
        cgcod.unsaved_preserved = cg_default_regsave;
        cgcod.alloc_mode = 2;
    }
    void TearDown() override
    {
        for (auto &s : regvars)
            s->type = nullptr;
        leave_function();
        FunctionTest::TearDown();
    }
    std::deque<Symbol *> regvars;

    // A variable held in register `reg`.
    Symbol *regvar(const char *name, unsigned reg, TypeNode *type)
    {
        Symbol *s = syms.make(name, sc_auto);
        s->type = type;
        s->location = kind_reg;
        s->regsave = 1u << reg;
        s->cg_word4 = reg;
        cg_reg_state.regvar_regs |= 1u << reg;
        regvars.push_back(s);
        return s;
    }
    ExprNode *node(unsigned op, uint32_t ty, ExprNode *l = nullptr, ExprNode *r = nullptr)
    {
        ExprNode &n = nodes.emplace_back();
        n.op = (uint8_t)op;
        n.eflags = ty;
        n.left = l;
        n.right = r;
        return &n;
    }
    ExprNode *var(Symbol *s, uint32_t ty)
    {
        ExprNode *n = node(op_var, ty);
        n->sym = s;
        return n;
    }
    ExprNode *constant(uint32_t ty, int64_t v)
    {
        ExprNode *n = node(op_const, ty);
        n->value[0] = (unsigned char)v;
        n->value[1] = (unsigned char)(v >> 8);
        n->value[2] = (unsigned char)(v >> 16);
        n->value[3] = (unsigned char)(v >> 24);
        return n;
    }
    std::string generate(ExprNode *e, uint32_t wanted)
    {
        cg_init_use_counts(e);
        CodeItem *code = e->op == op_btst                      ? cod_gen_bit_test(e, &wanted)
                         : e->op == op_binary159 || e->op == op_binary160 ? cod_gen_pair(e, &wanted)
                         : e->op == op_eq                        ? cod_gen_assign(e, &wanted)
                         : op_is_relational(e->op)             ? cod_gen_compare(e, &wanted)
                         : e->op == op_shlass || e->op == op_shrass ? cod_gen_shift_opassign(e, &wanted)
                                                                 : cod_gen_opassign(e, &wanted);
        cod_resolve_pseudo_instrs(code);
        return listing(code);
    }
};

// *p++ = v: one store through the pointer's register, then the pointer
// advances by the element size; INC for one byte; LEA when the flags are
// wanted, since LEA leaves them alone for the test of the value.
TEST_F(RegvarAssignTest, StoreThroughPostIncrementedRegister)
{
    Symbol *p = regvar("p", reg_si, &ptr_type);
    auto store = [&](uint32_t ty, int64_t step, ExprNode *value) {
        ExprNode *inc = node(op_postinc, ty_ptr, var(p, ty_ptr), constant(ty_int, step));
        return node(op_eq, ty, node(op_ind, ty, inc), value);
    };
    EXPECT_EQ(generate(store(ty_long, 4, constant(ty_long, 0)), 0), "mov dword ptr [esi], 0; add esi, 4");
    EXPECT_EQ(generate(store(ty_char, 1, constant(ty_char, 7)), 0), "mov byte ptr [esi], 7; inc esi");
    Symbol *v = regvar("v", reg_bx, &int_type);
    EXPECT_EQ(generate(store(ty_long, 4, var(v, ty_long)), mask_flags),
              "mov dword ptr [esi], ebx; lea esi, [esi + 4]; test ebx, ebx");
}

// x = x + y with x in a register is computed in x's register and not
// stored onto itself.
TEST_F(RegvarAssignTest, ValueComputedInTheVariablesRegister)
{
    settings.flags4 = CMD4_opt_fa;
    Symbol *x = regvar("x", reg_di, &int_type);
    ExprNode *e = node(op_eq, ty_long, var(x, ty_long), constant(ty_long, 5));
    EXPECT_EQ(generate(e, cod_alloc_regs), "mov edi, 5");
    Symbol *y = regvar("y", reg_bx, &int_type);
    ExprNode *sum = node(op_eq, ty_long, var(x, ty_long), node(op_add, ty_long, var(x, ty_long), var(y, ty_long)));
    std::string text = generate(sum, 0);
    // The sum lands in EDI itself (ADD or LEA), with no store or move.
    EXPECT_EQ(text.find("mov"), std::string::npos) << text;
    EXPECT_NE(text.find(" edi, "), std::string::npos) << text;
}

// A 16-bit register variable takes |= and &= on the whole register, the
// immediate's upper half chosen to keep the register's; in memory the
// operand-size prefix stays. A register variable adds a memory value with
// the direction bit turned.
TEST_F(RegvarAssignTest, OperatorAssignmentRegisterForms)
{
    TypeNode short_type{};
    short_type.ty = ty_short;
    Symbol *s = regvar("s", reg_si, &short_type);
    EXPECT_EQ(generate(node(op_orass, ty_short, var(s, ty_short), constant(ty_short, 0x100)), 0), "or esi, 0x100");
    EXPECT_EQ(generate(node(op_andass, ty_short, var(s, ty_short), constant(ty_short, 0xFF)), 0),
              "and esi, 0xffff00ff");
    Symbol *m = syms.make("m", sc_global);
    m->type = &short_type;
    m->location = kind_data;
    EXPECT_EQ(generate(node(op_orass, ty_short, var(m, ty_short), constant(ty_short, 0x100)), 0),
              "or word ptr [0], 0x100");
    Symbol *x = regvar("x", reg_di, &int_type);
    Symbol *g = syms.make("g", sc_global);
    g->type = &int_type;
    g->location = kind_data;
    EXPECT_EQ(generate(node(op_addass, ty_long, var(x, ty_long), var(g, ty_long)), 0), "add edi, dword ptr [0]");
    EXPECT_EQ(generate(node(op_addass, ty_long, var(x, ty_long), constant(ty_long, 1)), 0), "inc edi");
    EXPECT_EQ(generate(node(op_minass, ty_long, var(x, ty_long), constant(ty_long, 1)), 0), "dec edi");
    m->type = nullptr;
    g->type = nullptr;
}

// A 16-bit value shifted right in a register carries the operand-size
// prefix, so that no upper bits come in; shifted left it needs none.
TEST_F(RegvarAssignTest, ShortShiftedInARegister)
{
    TypeNode ushort_type{};
    ushort_type.ty = ty_ushort;
    Symbol *m = syms.make("m", sc_global);
    m->type = &ushort_type;
    m->location = kind_data;
    std::string right =
        generate(node(op_shrass, ty_ushort, var(m, ty_ushort), constant(ty_int, 3)), cod_alloc_regs);
    EXPECT_NE(right.find("; shr "), std::string::npos) << right;
    EXPECT_EQ(right.find("shr e"), std::string::npos) << right;
    std::string left =
        generate(node(op_shlass, ty_ushort, var(m, ty_ushort), constant(ty_int, 3)), cod_alloc_regs);
    EXPECT_NE(left.find("; shl e"), std::string::npos) << left;
    EXPECT_NE(left.find("mov word ptr [0], "), std::string::npos) << left;
    m->type = nullptr;
}

// Inside a conditional operator an unsigned > made from the carry stops
// at SBB, leaving 0 or -1 for the conditional to use.
TEST_F(RegvarAssignTest, CarryValueInsideAConditional)
{
    TypeNode uint_type{};
    uint_type.ty = ty_ulong;
    Symbol *a = regvar("a", reg_si, &uint_type);
    Symbol *b = regvar("b", reg_di, &uint_type);
    ExprNode *gt = node(op_gt, ty_int, var(a, ty_ulong), var(b, ty_ulong));
    cod_compare_in_cond = 1;
    std::string text = generate(gt, 1u << reg_ax);
    EXPECT_EQ(cod_compare_in_cond, 0);
    EXPECT_EQ(text, "cmp edi, esi; sbb eax, eax") << text;
}

// The bit test of a value: BT with an immediate reduced to the width, or
// with the bit number in a register; the carry becomes 0 or 1.
TEST_F(RegvarAssignTest, BitTestOfAValue)
{
    Symbol *v = regvar("v", reg_si, &int_type);
    Symbol *n = regvar("n", reg_di, &int_type);
    EXPECT_EQ(generate(node(op_btst, ty_long, var(v, ty_long), constant(ty_long, 37)), 1u << reg_ax),
              "bt esi, 5; sbb eax, eax; neg eax");
    std::string reg = generate(node(op_btst, ty_long, var(v, ty_long), var(n, ty_long)), 1u << reg_ax);
    EXPECT_NE(reg.find("bt esi, e"), std::string::npos) << reg;
    EXPECT_NE(reg.find("; sbb eax, eax; neg eax"), std::string::npos) << reg;
}

// A register pair: 159 puts its first operand in the low word and its
// second in the high word, 160 the other way round.
TEST_F(RegvarAssignTest, RegisterPairs)
{
    Symbol *lo = regvar("lo", reg_si, &int_type);
    Symbol *hi = regvar("hi", reg_di, &int_type);
    uint32_t dx_ax = (1u << reg_dx) | (1u << reg_ax);
    EXPECT_EQ(generate(node(op_binary159, ty_llong, var(lo, ty_long), var(hi, ty_long)), dx_ax),
              "mov eax, esi; mov edx, edi");
    EXPECT_EQ(generate(node(op_binary160, ty_llong, var(hi, ty_long), var(lo, ty_long)), dx_ax),
              "mov edx, edi; mov eax, esi");
}

}  // namespace
