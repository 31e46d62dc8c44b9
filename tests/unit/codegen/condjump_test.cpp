// The conditional-jump opcode of an expression used as a condition: by
// operator, signedness, a zero right operand and operand order.
#include <gtest/gtest.h>

#include "codegen/cod3_exit.h"
#include "include/el.h"
#include "include/tycodes.h"
#include "tests/unit/codegen/support/backend.h"

namespace {

using testsupport::BackEndTest;

class CondJumpTest : public BackEndTest {
protected:
    ExprNode a{}, b{}, zero{}, seven{}, rel{}, comma{};

    void SetUp() override
    {
        BackEndTest::SetUp();
        a.op = op_var;
        b.op = op_var;
        zero.op = op_const;
        seven.op = op_const;
        seven.value[0] = 7;
    }
    uint32_t compare(unsigned op, unsigned type, ExprNode *right, unsigned right_type)
    {
        a.eflags = type;
        right->eflags = right_type;
        rel = ExprNode{};
        rel.op = (uint8_t)op;
        rel.eflags = ty_int;
        rel.left = &a;
        rel.right = right;
        return cod_cond_jump_opcode(&rel);
    }
};

TEST_F(CondJumpTest, ComparisonsByOperatorSignednessAndZero)
{
    struct Row {
        unsigned op, type;
        char right;   // '0' zero, 'k' the constant 7, 'v' a variable
        uint32_t jump;
    } rows[] = {
        {op_lt, ty_int, '0', 0x78},    {op_lt, ty_uint, '0', 0x72},   // x < 0: JS, or JB never taken
        {op_ge, ty_int, '0', 0x79},    {op_ge, ty_uint, '0', 0x73},
        {op_le, ty_uint, '0', 0x74},   {op_gt, ty_uint, '0', 0x75},
        {op_le, ty_int, '0', 0x7E},    {op_gt, ty_int, '0', 0x7F},
        {op_lt, ty_int, 'v', 0x7C},    {op_gt, ty_int, 'v', 0x7F},
        {op_le, ty_int, 'k', 0x7E},    {op_ge, ty_int, 'k', 0x7D},
        {op_gt, ty_uint, 'k', 0x77},   {op_le, ty_uint, 'k', 0x76},
        {op_gt, ty_uint, 'v', 0x72},   {op_le, ty_uint, 'v', 0x73},   // compared the other way round
        {op_lt, ty_uint, 'v', 0x72},   {op_ge, ty_uint, 'v', 0x73},
        {op_gt, ty_ptr, 'k', 0x77},    {op_eqeq, ty_int, 'v', 0x74},
        {op_ne, ty_uint, '0', 0x75},   {op_lt, ty_char, 'k', 0x7C},
    };
    for (const Row &row : rows) {
        ExprNode *right = row.right == '0' ? &zero : row.right == 'k' ? &seven : &b;
        EXPECT_EQ(compare(row.op, row.type, right, row.type), row.jump)
            << "operator " << row.op << ", type " << row.type << ", right " << row.right;
    }
    // One unsigned operand makes the comparison unsigned.
    EXPECT_EQ(compare(op_lt, ty_int, &b, ty_uint), 0x72u);
}

TEST_F(CondJumpTest, ValuesBitTestsCommasAndComputedCses)
{
    a.eflags = ty_int;
    EXPECT_EQ(cod_cond_jump_opcode(&a), 0x75u);
    ExprNode bt{};
    bt.op = op_bt;
    bt.eflags = ty_int;
    EXPECT_EQ(cod_cond_jump_opcode(&bt), 0x72u);
    bt.op = op_btst;
    EXPECT_EQ(cod_cond_jump_opcode(&bt), 0x72u);
    // (b, a < 0): the comma's right operand decides.
    compare(op_lt, ty_int, &zero, ty_int);
    comma.op = op_comma;
    comma.left = &b;
    comma.right = &rel;
    EXPECT_EQ(cod_cond_jump_opcode(&comma), 0x78u);
    // A comparison computed before as a common subexpression is tested as
    // a value.
    rel.count = 1;
    EXPECT_EQ(cod_cond_jump_opcode(&comma), 0x75u);
    rel.pending = 1;
    EXPECT_EQ(cod_cond_jump_opcode(&comma), 0x78u);
}

TEST_F(CondJumpTest, FloatingValuesTestTheParityFirst)
{
    settings.inline8087 = 1;
    ExprNode ind{};
    ind.op = op_ind;
    ind.eflags = ty_double;
    EXPECT_EQ(cod_cond_jump_opcode(&ind), 0x7A75u);
    ind.op = op_call;
    EXPECT_EQ(cod_cond_jump_opcode(&ind), 0x7A75u);
    ind.op = op_var;
    EXPECT_EQ(cod_cond_jump_opcode(&ind), 0x75u);
    ind.eflags = ty_ldouble;
    EXPECT_EQ(cod_cond_jump_opcode(&ind), 0x7A75u);
    settings.inline8087 = 0;
    EXPECT_EQ(cod_cond_jump_opcode(&ind), 0x75u);
}

TEST_F(CondJumpTest, FloatingComparisonsThroughTheHelpersAreNotSwapped)
{
    // Without the inline x87 the comparison helpers leave the flags of the
    // operands in their written order: the x87 table read as it stands.
    settings.inline8087 = 0;
    struct Row {
        unsigned op;
        uint32_t jump;
    } rows[] = {{op_le, 0x7B76}, {op_gt, 0x77}, {op_lt, 0x7B72}, {op_ge, 0x73}, {op_eqeq, 0x7B74}, {op_ne, 0x7A75}};
    for (const Row &row : rows) {
        EXPECT_EQ(compare(row.op, ty_double, &b, ty_double), row.jump) << "operator " << row.op;
        EXPECT_EQ(compare(row.op, ty_float, &zero, ty_float), row.jump) << "operator " << row.op << " against 0";
    }
    // With it, under the SSE setting, x < 0 reads the row of 0 > x.
    settings.inline8087 = 1;
    settings.sse = 1;
    EXPECT_EQ(compare(op_lt, ty_double, &zero, ty_double), 0x77u);
    settings.sse = 0;
    EXPECT_EQ(compare(op_lt, ty_double, &zero, ty_double), 0x7B72u);
}

}  // namespace
