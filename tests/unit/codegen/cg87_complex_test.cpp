// The internal errors of the x87 complex code: each broken expectation
// ends the run with its own number.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "codegen/cg87.h"
#include "codegen/cgcod.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "tests/unit/codegen/support/backend.h"

namespace {

using testsupport::BackEndTest;
using testsupport::stdout_to_stderr;

class Cg87ComplexTest : public BackEndTest {
protected:
    ExprNode z{}, d{}, neg{};
    void SetUp() override
    {
        BackEndTest::SetUp();
        target(4);
        cg87_reset();
        settings.target_cpu = 3;
        settings.sse = 0;
        z.op = op_var;
        z.eflags = ty_cdouble;
        d.op = op_var;
        d.eflags = ty_double;
        neg.op = op_abs;
        neg.eflags = ty_cdouble;
        neg.left = &z;
    }
    void TearDown() override
    {
        cg87_reset();
        BackEndTest::TearDown();
    }
    static std::string message(int number) { return "Internal error: cg87 " + std::to_string(number); }

    // The pair of `e` pushed: the real part, then the imaginary part.
    void push_pair(ExprNode *e, int32_t part)
    {
        ASSERT_EQ(x87_model_push(), nullptr);
        x87_model_set(e, 0, 0);
        ASSERT_EQ(x87_model_push(), nullptr);
        x87_model_set(e, part, 0);
    }

    // One record per instruction: "D9/3 S+0" for the scratch area, the
    // opcode and ModRM for a register form; records that only note
    // clobbered registers are left out.
    static std::string records(CodeItem *list)
    {
        std::string out;
        char buf[48];
        for (CodeItem *c = list; c; c = c->next) {
            if (c->kind1 == kind_float_save)
                snprintf(buf, sizeof buf, "%X/%u S+%d", c->opcode, (c->modrm >> 3) & 7, (int)c->opnd1.value);
            else if (c->opcode >= 0xD8 && c->opcode <= 0xDF)
                snprintf(buf, sizeof buf, "%X %X", c->opcode, c->modrm);
            else
                continue;
            out += (out.empty() ? "" : ", ") + std::string(buf);
        }
        return out;
    }
};

// The pair to and from the places a caller may want it: EDX takes the
// imaginary part (the top) first and EAX the real part; XMM0 takes the
// real part and XMM1 the imaginary part, both through the scratch area.
TEST_F(Cg87ComplexTest, PairMovesToAndFromRegisters)
{
    ExprNode f = z;
    f.eflags = ty_cfloat;
    push_pair(&f, 4);
    uint32_t want = (1u << reg_ax) | (1u << reg_dx);
    EXPECT_EQ(records(x87_fix_complex_result(&f, 1u << reg_x87_pair, &want)), "D9/3 S+0, 8B/2 S+0, D9/3 S+0, 8B/0 S+0");
    EXPECT_EQ(want, (1u << reg_ax) | (1u << reg_dx));
    EXPECT_EQ(cg87.depth, 0);
    uint32_t pair = 1u << reg_x87_pair;
    EXPECT_EQ(records(x87_fix_complex_result(&f, want, &pair)), "89/0 S+0, D9/0 S+0, 89/2 S+0, D9/0 S+0");
    EXPECT_EQ(cg87.depth, 2);
    EXPECT_EQ(x87_model_find(&f, 0), 1);
    EXPECT_EQ(x87_model_find(&f, 4), 0);
    x87_model_pop();
    x87_model_pop();

    push_pair(&z, 8);
    uint32_t xmm = 0x30000;
    EXPECT_EQ(records(x87_fix_complex_result(&z, 1u << reg_x87_pair, &xmm)),
              "DD/3 S+0, F20F10/1 S+0, DD/3 S+0, F20F10/0 S+0");
    EXPECT_EQ(cg87.depth, 0);
}

TEST_F(Cg87ComplexTest, BrokenExpectationsAreInternalErrors)
{
    uint32_t pair = 1u << reg_x87_pair, ax = 1u << reg_ax;
    EXPECT_EXIT((stdout_to_stderr(), x87_load_complex(&d, &pair)), ::testing::ExitedWithCode(1),
                message(CG87_IE_complex_type));
    ExprNode call = z;
    call.op = op_call;
    EXPECT_EXIT((stdout_to_stderr(), x87_load_complex(&call, &pair)), ::testing::ExitedWithCode(1),
                message(CG87_IE_complex_operand));
    EXPECT_EXIT((stdout_to_stderr(), x87_gen_complex_negate(&neg, &pair)), ::testing::ExitedWithCode(1),
                message(CG87_IE_complex_negate));
    // A result wanted from nothing; the flags or the pair from a value that
    // is not on the stack; a complex double in general registers.
    EXPECT_EXIT((stdout_to_stderr(), x87_fix_complex_result(&z, 0, &pair)), ::testing::ExitedWithCode(1),
                message(CG87_IE_complex_nothing));
    uint32_t flags = mask_flags;
    EXPECT_EXIT((stdout_to_stderr(), x87_fix_complex_result(&z, 0x10000, &flags)), ::testing::ExitedWithCode(1),
                message(CG87_IE_flags_source));
    EXPECT_EXIT((stdout_to_stderr(), x87_fix_complex_result(&z, mask_flags, &pair)), ::testing::ExitedWithCode(1),
                message(CG87_IE_complex_missing));
    EXPECT_EXIT((stdout_to_stderr(), x87_fix_complex_result(&z, pair, &ax)), ::testing::ExitedWithCode(1),
                message(CG87_IE_wide_regs));
    d.eflags = ty_double_alias;
    EXPECT_EXIT((stdout_to_stderr(), x87_load_pair(&d)), ::testing::ExitedWithCode(1), message(CG87_IE_pair_alias));
}

}  // namespace
