// The internal errors of the x87 complex code: each broken expectation
// ends the run with its own number.
#include <gtest/gtest.h>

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
};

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
