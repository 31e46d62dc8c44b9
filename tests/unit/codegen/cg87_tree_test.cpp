// x87 stores on hand-built trees, in forms the C front end does not make:
// the store of a truncated floating value into an integer lvalue (by
// width, the caller's control word brought back after it, a 16-bit
// unsigned result that must not write past its two bytes), and the
// remainder assignments, whose loop reads the status word through AX.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "codegen/cg87.h"
#include "codegen/cgcod.h"
#include "codegen/cod3.h"
#include "dwriter/out.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "tests/unit/codegen/support/function.h"

namespace {

class Cg87TreeTest : public testsupport::FunctionTest {
protected:
    CgcodState saved_cgcod{};
    CgFrame saved_frame{};
    std::vector<std::unique_ptr<ExprNode>> nodes;

    void SetUp() override
    {
        FunctionTest::SetUp();
        saved_cgcod = cgcod;
        saved_frame = cg_frame;
        cgcod = CgcodState{};
        cg_frame = CgFrame{};
        cgcod.alloc_regs = cod_alloc_regs;
        cgcod.alloc_mode = 2;
        cg_reg_state.index_regs_plenty = 1;
        settings.inline8087 = 1;
        settings.target_cpu = 3;
        settings.sse = 0;
        cg87_reset();
        enter_function();
    }

    void TearDown() override
    {
        leave_function();
        // The control-word literals go with the pool that holds them, so
        // that no later compilation in this process finds them there.
        cg87_reset();
        out_reset();
        free(cg_frame.cse_spill);
        cgcod = saved_cgcod;
        cg_frame = saved_frame;
        FunctionTest::TearDown();
    }

    ExprNode *node(uint8_t op, uint32_t ty, ExprNode *l = nullptr, ExprNode *r = nullptr)
    {
        nodes.push_back(std::make_unique<ExprNode>());
        ExprNode *e = nodes.back().get();
        memset((void *)e, 0, sizeof *e);
        e->op = op;
        e->eflags = ty;
        e->left = l;
        e->right = r;
        return e;
    }

    TypeNode int_type{}, double_type{};

    // A global variable of type `ty` in the data segment.
    ExprNode *global(const char *name, uint32_t ty, TypeNode *t)
    {
        t->ty = ty;
        Symbol *s = syms.make(name, sc_global);
        s->type = t;
        s->location = kind_data;
        ExprNode *e = node(op_var, ty);
        e->sym = s;
        return e;
    }

    // One record per instruction: the opcode, the reg field and the
    // memory operand ("S+12" in the scratch area, a variable's name, or
    // "lit" for a pooled literal), e.g. "D9/7 S+12".
    static std::string records(CodeItem *list)
    {
        std::string out;
        char buf[64];
        for (CodeItem *c = list; c; c = c->next) {
            if (c->opcode == op_nop)
                continue;
            int n = snprintf(buf, sizeof buf, "%s%X/%u", out.empty() ? "" : "; ", c->opcode, (c->modrm >> 3) & 7);
            if (c->kind1 == kind_float_save)
                snprintf(buf + n, sizeof buf - (size_t)n, " S+%d", (int)c->opnd1.value);
            else if (c->kind1 == kind_data && (!strcmp(c->opnd1.s.sym->name, "i") || !strcmp(c->opnd1.s.sym->name, "x")))
                snprintf(buf + n, sizeof buf - (size_t)n, " %s", c->opnd1.s.sym->name);
            else if (c->kind1 != kind_none)
                snprintf(buf + n, sizeof buf - (size_t)n, " lit");
            out += buf;
        }
        return out;
    }

    // i = conversion of x.
    std::string store(uint8_t conv, uint32_t ity)
    {
        ExprNode *e = node(op_eq, ity, global("i", ity, &int_type), node(conv, ity, global("x", ty_double, &double_type)));
        uint32_t wanted = 0;
        std::string l = records(x87_gen_store_int(e, &wanted));
        EXPECT_EQ(wanted, 0u);
        EXPECT_EQ(cg87.depth, 0);
        return l;
    }
};

TEST_F(Cg87TreeTest, StoresByWidthAndRestoresTheCallersControlWord)
{
    struct Case {
        uint8_t conv;
        uint32_t type;
        const char *store;
    } cases[] = {
        {op_d2l, ty_int, "DB/3 i"},
        {op_d2s, ty_short, "DF/3 i"},
        {op_d2ll, ty_llong, "DF/7 i"},
    };
    // The caller's word is saved before the truncating one is loaded and
    // is the one loaded after the store.
    for (const Case &c : cases)
        EXPECT_EQ(store(c.conv, c.type), "DD/0 x; D9/7 S+12; D9/5 lit; " + std::string(c.store) + "; D9/5 S+12");
    settings.flags4 |= CFG4_opt_pragma;
    EXPECT_EQ(store(op_d2l, ty_int), "DD/0 x; D9/7 S+12; C7/0 S+0; D9/5 S+0; DB/3 i; D9/5 S+12");
    settings.flags4 &= ~CFG4_opt_pragma;
}

TEST_F(Cg87TreeTest, UnsignedShortGoesThroughTheScratchArea)
{
    std::string l = store(op_d2us, ty_ushort);
    EXPECT_TRUE(std::regex_match(l, std::regex("DD/0 x; D9/7 S\\+12; D9/5 lit; DB/3 S\\+0; D9/5 S\\+12; "
                                               "8B/(.) S\\+0; 89/\\1 i")))
        << l;
}

// The address of the destination is not kept in AX, which the loop
// overwrites.
TEST_F(Cg87TreeTest, RemainderAssignmentKeepsItsAddressOutOfAx)
{
    TypeNode ptr_type{};
    ExprNode *p = global("p", ty_near_ptr, &ptr_type);
    ExprNode *x = node(op_ind, ty_double, p);
    for (uint32_t type : {(uint32_t)ty_double, (uint32_t)ty_cdouble}) {
        x->eflags = type;
        ExprNode *e = node(op_modass, type, x, global("x", ty_double, &double_type));
        uint32_t wanted = 0;
        CodeItem *list = x87_gen_opassign_typed(e, &wanted);
        int through_ax = 0, stores = 0;
        for (CodeItem *c = list; c; c = c->next)
            if (c->opcode == 0xDD && (c->modrm & 0xC0) != 0xC0 && ((c->modrm >> 3) & 7) != 0xFF) {
                if (c->kind1 != kind_data && (c->modrm & 7) == reg_ax)
                    through_ax++;
                stores += ((c->modrm >> 3) & 7) == 3;
            }
        EXPECT_GE(stores, 1) << records(list);
        EXPECT_EQ(through_ax, 0) << records(list);
        EXPECT_EQ(cg87.depth, 0);
    }
}

TEST_F(Cg87TreeTest, AValueWantedOrAnotherConversionIsAnInternalError)
{
    ExprNode *e = node(op_eq, ty_int, global("i", ty_int, &int_type), node(op_d2l, ty_int, global("x", ty_double, &double_type)));
    uint32_t wanted = cod_alloc_regs;
    EXPECT_EXIT((testsupport::stdout_to_stderr(), x87_gen_store_int(e, &wanted)), ::testing::ExitedWithCode(1),
                "Internal error: cg87 13");
    e->right->op = op_d2ul;
    wanted = 0;
    EXPECT_EXIT((testsupport::stdout_to_stderr(), x87_gen_store_int(e, &wanted)), ::testing::ExitedWithCode(1),
                "Internal error: cg87 13");
}

}  // namespace
