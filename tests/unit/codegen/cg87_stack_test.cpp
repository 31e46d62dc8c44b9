// The x87 register-stack model, its temporaries and the instruction
// primitives, checked by the records they append.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "codegen/cg87.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "tests/unit/codegen/support/backend.h"

namespace {

using testsupport::BackEndTest;
using testsupport::stdout_to_stderr;

// One record per word: "D9 F6" for a register form, "DD /3 t0" for a
// temporary, "DD /7 S+0" for the scratch area, "9B" for FWAIT.
std::string records(CodeItem *list)
{
    std::string out;
    char buf[64];
    for (CodeItem *c = list; c; c = c->next) {
        if (!out.empty())
            out += ", ";
        // The operand kind is tested before the opcode range, since a memory form such as DD /3
        // also has an opcode in D8..DF and would otherwise print as a register form. The reg field
        // selects the operation: ModRM bits 3 to 5, so /3 is a store with pop.
        if (c->kind1 == kind_x87_temp || c->kind1 == kind_float_save) {
            snprintf(buf, sizeof buf, "%02X /%u %s%d", c->opcode, (c->modrm >> 3) & 7,
                     c->kind1 == kind_x87_temp ? "t" : "S+", (int)c->opnd1.value);
        } else if (c->opcode >= 0xD8 && c->opcode <= 0xDF) {
            snprintf(buf, sizeof buf, "%02X %02X", c->opcode, c->modrm);
        } else {
            // Only the opcode is printed here, so a ModRM byte, if the instruction has one, does
            // not show.
            snprintf(buf, sizeof buf, "%02X", c->opcode);
        }
        out += buf;
    }
    return out;
}

// Runs the register-stack model from an empty state, with settings that give neither FWAIT
// prefixes nor the compare that writes the flags directly. Tests that need those change the
// settings themselves.
class Cg87StackTest : public BackEndTest {
protected:
    // The model knows a value by the address of its node, so these need no symbol or contents. A
    // test changes eflags to choose the width of a spill.
    ExprNode values[12]{};
    void SetUp() override
    {
        BackEndTest::SetUp();
        target(4);
        cg87_reset();
        settings.target_cpu = 3;
        settings.sse = 0;
        for (ExprNode &v : values) {
            v.op = op_var;
            v.eflags = ty_double;
        }
    }
    void TearDown() override
    {
        // The model may still point into `values`, which dies with the fixture.
        cg87_reset();
        BackEndTest::TearDown();
    }
    // Pushes `n` described values, values[0] first.
    void push_values(int n)
    {
        // A push lands on ST(0), so values[n-1] ends on top and values[0] at ST(n-1). The null
        // result means that nothing was spilled: the depth must not pass eight here.
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(x87_model_push(), nullptr);
            x87_model_set(&values[i], 0, 0);
        }
    }
};

TEST_F(Cg87StackTest, NinthPushSpillsTheDeepestValueAndItComesBack)
{
    push_values(8);
    values[0].eflags = ty_float;
    CodeItem *spill = x87_model_push();
    // FDECSTP turns the full ring so that the old ST(7) is on top; the popping store then empties
    // it and brings the old top back. The store is D9 /3 because values[0] was made a float; a
    // double gives DD /3.
    EXPECT_EQ(records(spill), "D9 F6, D9 /3 t0");
    EXPECT_EQ(cg87.depth, 8);
    EXPECT_EQ(cg87.temps[0].expr, &values[0]);
    EXPECT_EQ(x87_model_find(&values[0], 0), -1);
    EXPECT_EQ(x87_model_find(&values[1], 0), 7);
    x87_model_set(&values[8], 0, 0);

    // Two values go; the spilled one is brought to ST(2) by a load and
    // two exchanges, and its temporary is free again.
    x87_model_pop();
    x87_model_pop();
    x87_model_exchange(0, 2);
    cg87.stack[2] = X87Slot{};
    // Before the load the top two are values[4], values[5]. The load puts values[0] above them;
    // FXCH ST(2) gives 5, 4, 0 and FXCH ST(1) gives 4, 5, 0. So the value reaches ST(2) and the
    // two it passed keep their order.
    EXPECT_EQ(records(x87_ensure_at(&values[0], 0, 2, false)), "D9 /0 t0, D9 CA, D9 C9");
    EXPECT_EQ(cg87.depth, 7);
    EXPECT_EQ(cg87.temps[0].expr, nullptr);
}

TEST_F(Cg87StackTest, EnsureAtLooksThroughCommaAndHonoursNoRotate)
{
    push_values(8);
    EXPECT_EQ(records(x87_model_push()), "D9 F6, DD /3 t0");
    x87_model_pop();
    x87_model_pop();
    ExprNode comma{};
    comma.op = op_comma;
    comma.eflags = ty_double;
    // The temporary was recorded under values[0], not under the comma, so the search has to go on
    // to the right operand, which gives the comma its value.
    comma.right = &values[0];
    cg87.stack[2] = X87Slot{};
    // The last argument suppresses the two exchanges of the test above: the value is loaded and
    // left on top.
    EXPECT_EQ(records(x87_ensure_at(&comma, 0, 2, true)), "DD /0 t0");
    // Already in place: nothing to do.
    x87_model_set(&values[5], 0, 1);
    EXPECT_EQ(x87_ensure_at(&values[5], 0, 1, false), nullptr);
}

TEST_F(Cg87StackTest, OldProcessorsGetFwaitBeforeEachInstruction)
{
    settings.target_cpu = 2;
    push_values(8);
    EXPECT_EQ(records(x87_model_push()), "9B, D9 F6, 9B, DD /3 t0");
    // SAHF (9E) gets no FWAIT, as it is not an x87 instruction.
    EXPECT_EQ(records(x87_status_to_flags(nullptr)), "9B, DF E0, 9E");
    settings.target_cpu = 0;
    // Here the status word goes through memory instead of FNSTSW AX (DF E0). The second FWAIT lets
    // the store finish before AH is loaded from S+1, the high byte, which holds the condition bits
    // SAHF needs.
    EXPECT_EQ(records(x87_status_to_flags(nullptr)), "9B, DD /7 S+0, 9B, 8A /4 S+1, 9E");
    settings.target_cpu = 3;
    EXPECT_EQ(records(x87_status_to_flags(nullptr)), "DF E0, 9E");
}

TEST_F(Cg87StackTest, MakeRoomSpillsTheDeepestAndKeepsTheTop)
{
    push_values(7);
    // Two free registers allow a depth of six, so one of the seven goes. The first FDECSTP steps
    // onto the empty register and the second onto values[0]; the store pops one step back, and one
    // FINCSTP reaches the old top.
    EXPECT_EQ(records(x87_make_room(2)), "D9 F6, D9 F6, DD /3 t0, D9 F7");
    EXPECT_EQ(cg87.depth, 6);
    EXPECT_EQ(cg87.temps[0].expr, &values[0]);
    EXPECT_EQ(x87_model_find(&values[6], 0), 0);
    EXPECT_EQ(x87_model_find(&values[1], 0), 5);
    EXPECT_EQ(x87_make_room(2), nullptr);

    // Three values out: the deepest after three rotations, each next after
    // two more, then back to the same top.
    EXPECT_EQ(records(x87_make_room(5)),
              "D9 F6, D9 F6, D9 F6, DD /3 t1, D9 F6, D9 F6, DD /3 t2, D9 F6, D9 F6, DD /3 t3, "
              "D9 F7, D9 F7, D9 F7, D9 F7");
    // Seven steps down less three pops leave the top four below where it began, hence the four
    // FINCSTP.
    EXPECT_EQ(cg87.depth, 3);
    EXPECT_EQ(cg87.temps[1].expr, &values[1]);
    EXPECT_EQ(cg87.temps[3].expr, &values[3]);
    EXPECT_EQ(x87_model_find(&values[6], 0), 0);
}

TEST_F(Cg87StackTest, SpillAllStopsAtAnAnonymousValue)
{
    EXPECT_EQ(x87_model_push(), nullptr);   // anonymous, deepest
    push_values(2);
    values[1].eflags = ty_ldouble;
    // The spill works from the top down, so the popping stores need no rotation: values[1] goes
    // first as a long double (DB /7), then values[0] as a double.
    EXPECT_EQ(records(x87_spill_all()), "DB /7 t0, DD /3 t1");
    EXPECT_EQ(cg87.depth, 1);
    EXPECT_EQ(cg87.temps[0].expr, &values[1]);
    // The remaining value has no node under which a temporary could be found again, so it stays
    // and a second call appends nothing.
    EXPECT_EQ(x87_spill_all(), nullptr);
}

TEST_F(Cg87StackTest, TemporariesGrowByEightAndTheHighWaterStays)
{
    for (int i = 0; i < 9; i++) {
        unsigned t = x87_temp_alloc();
        EXPECT_EQ(t, (unsigned)i);
        // A temporary counts as free while its slot is empty, so the slot is filled before the
        // next request.
        cg87.temps[t] = X87Slot{&values[0], 0};
    }
    // The ninth request passes the first eight slots and adds eight more.
    EXPECT_EQ(cg87.capacity, 16u);
    EXPECT_EQ(cg87.high_water, 9u);
    cg87.temps[3] = X87Slot{};
    // The lowest free slot is reused before a new one is taken, so the high water does not move.
    EXPECT_EQ(x87_temp_alloc(), 3u);
    EXPECT_EQ(cg87.high_water, 9u);
    cg87_function_end();
    EXPECT_EQ(cg87.capacity, 0u);
    EXPECT_EQ(cg87.high_water, 0u);
}

TEST_F(Cg87StackTest, SaveAcrossACallKeepsTheOrder)
{
    CodeItem *save = nullptr, *restore = nullptr;
    x87_save_regvars(1u << reg_x87_pair, &restore, &save);
    EXPECT_EQ(records(save), "DB /7 t0, DB /7 t1");
    // The old top was saved first, in t0, so it has to be loaded last to end on top again. Both
    // directions use the 80-bit form, which loses no precision.
    EXPECT_EQ(records(restore), "DB /5 t1, DB /5 t0");
}

TEST_F(Cg87StackTest, BrokenInvariantsAreInternalErrors)
{
    // EXPECT_EXIT runs its statement in a child process, so the failing calls leave this process's
    // model as it was for the next check. The message is matched against stderr, hence the
    // redirection.
    EXPECT_EXIT((stdout_to_stderr(), x87_model_pop()), ::testing::ExitedWithCode(1), "Internal error: cg87 20");
    EXPECT_EXIT((stdout_to_stderr(), x87_model_set(&values[0], 0, 0)), ::testing::ExitedWithCode(1),
                "Internal error: cg87 23");
    EXPECT_EXIT((stdout_to_stderr(), x87_make_room(8)), ::testing::ExitedWithCode(1), "Internal error: cg87 28");
    EXPECT_EXIT((stdout_to_stderr(), x87_store_temp(nullptr, 0, ty_int)), ::testing::ExitedWithCode(1),
                "Internal error: cg87 30");
    EXPECT_EXIT((stdout_to_stderr(), x87_load_temp(nullptr, 0, ty_int)), ::testing::ExitedWithCode(1),
                "Internal error: cg87 31");
    CodeItem *r = nullptr, *s = nullptr;
    EXPECT_EXIT((stdout_to_stderr(), x87_save_regvars(1, &r, &s)), ::testing::ExitedWithCode(1),
                "Internal error: cg87 29");
    // Eight anonymous values: the ninth push finds nothing it could spill and reload by node,
    // unlike in the first test.
    for (int i = 0; i < 8; i++)
        x87_model_push();
    EXPECT_EXIT((stdout_to_stderr(), x87_model_push()), ::testing::ExitedWithCode(1), "Internal error: cg87 21");
    x87_model_pop();
    EXPECT_EXIT((stdout_to_stderr(), x87_ensure_at(&values[4], 0, 0, false)), ::testing::ExitedWithCode(1),
                "Internal error: cg87 27");
    EXPECT_EXIT((stdout_to_stderr(), x87_ensure_at(&values[4], 0, 4, false)), ::testing::ExitedWithCode(1),
                "Internal error: cg87 25");
    // Only the label of ST(0) differs from the check that gives 27: a place held by another node
    // is a different error from a value found nowhere.
    x87_model_set(&values[5], 0, 0);
    EXPECT_EXIT((stdout_to_stderr(), x87_ensure_at(&values[4], 0, 0, false)), ::testing::ExitedWithCode(1),
                "Internal error: cg87 26");
    settings.sse = 1;
    EXPECT_EXIT((stdout_to_stderr(), x87_status_to_flags(nullptr)), ::testing::ExitedWithCode(1),
                "Internal error: cg87 32");
}

// Builds a constant node holding the real part and, directly after it, the imaginary part: at
// offset 4, 8 or 10 by width. The long-double parts are copied as 10 bytes, without the padding of
// the host's type.
ExprNode constant(uint32_t type, long double v, long double im = 0)
{
    ExprNode e{};
    e.op = op_const;
    e.eflags = type;
    switch (type) {
    case ty_float: case ty_ifloat: case ty_cfloat: {
        float f[2] = {(float)v, (float)im};
        memcpy(e.value, f, 8);
        break;
    }
    case ty_double: case ty_idouble: case ty_cdouble: {
        double d[2] = {(double)v, (double)im};
        memcpy(e.value, d, 16);
        break;
    }
    default:
        memcpy(e.value, &v, 10);
        memcpy(e.value + 10, &im, 10);
        break;
    }
    return e;
}

TEST_F(Cg87StackTest, BuiltInConstantLoads)
{
    const long double pi = 3.14159265358979323846264338327950288L;
    // `byte` is the second opcode byte after D9, or 0 when no built-in load fits. The match is
    // made at the constant's own precision: pi rounded to float matches as a float, but the same
    // number as a double does not. Negative zero has no match, since FLDZ loads positive zero.
    struct Case {
        uint32_t type;
        long double value;
        unsigned byte;
    } cases[] = {
        {ty_double, 0.0L, 0xEE}, {ty_double, -0.0L, 0x00}, {ty_float, 1.0L, 0xE8}, {ty_double, 1.0L, 0xE8},
        {ty_ldouble, 1.0L, 0xE8}, {ty_double, 0.1L, 0x00}, {ty_float, (float)pi, 0xEB},
        {ty_double, (double)(float)pi, 0x00}, {ty_double, pi, 0xEB}, {ty_ldouble, pi, 0xEB},
        {ty_ldouble, (double)pi, 0x00}, {ty_ldouble, log2l(10.0L), 0xE9}, {ty_double, std::log2(std::exp(1.0)), 0xEA},
        {ty_ldouble, log10l(2.0L), 0xEC}, {ty_float, (float)std::log(2.0), 0xED}, {ty_idouble, 1.0L, 0xE8},
    };
    for (const Case &c : cases) {
        ExprNode e = constant(c.type, c.value);
        EXPECT_EQ(x87_const_load_byte(&e, false), c.byte) << c.type << " " << (double)c.value;
    }
    // The long-double table holds pi to the full 64-bit mantissa.
    ExprNode exact{};
    exact.op = op_const;
    exact.eflags = ty_ldouble;
    const unsigned char pi80[10] = {0x35, 0xC2, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0xC9, 0x00, 0x40};
    memcpy(exact.value, pi80, 10);
    EXPECT_EQ(x87_const_load_byte(&exact, false), 0xEBu);

    ExprNode z = constant(ty_cldouble, 2.0L, 1.0L);
    EXPECT_EQ(x87_const_load_byte(&z, false), 0u);
    // The second argument selects the imaginary half: 1.0 has a load instruction, while the real
    // 2.0 has none.
    EXPECT_EQ(x87_const_load_byte(&z, true), 0xE8u);

    ExprNode zero = constant(ty_double, 0.0L), one = constant(ty_double, 1.0L);
    settings.flags4 |= CMD4_opt_fa;
    settings.target_cpu = 5;
    EXPECT_EQ(x87_const_load_byte(&one, false), 0u);
    EXPECT_EQ(x87_const_load_byte(&zero, false), 0u);
    settings.target_cpu = 7;
    // With this option the target decides: at 5 neither constant gets its instruction, at 7 zero
    // does and one still does not.
    EXPECT_EQ(x87_const_load_byte(&zero, false), 0xEEu);
    EXPECT_EQ(x87_const_load_byte(&one, false), 0u);
    settings.flags4 &= ~CMD4_opt_fa;

    ExprNode integer{};
    integer.op = op_const;
    integer.eflags = ty_int;
    EXPECT_EXIT((stdout_to_stderr(), x87_const_load_byte(&integer, false)), ::testing::ExitedWithCode(1),
                "Internal error: cg87 33");
}

TEST_F(Cg87StackTest, ZeroTestByTarget)
{
    push_values(1);
    // DD E9 (FUCOMP) pops only the zero just loaded, so the tested value stays.
    EXPECT_EQ(records(x87_test_zero(nullptr, &values[0], false)), "D9 EE, DD E9, DF E0, 9E");
    EXPECT_EQ(cg87.depth, 1);
    // DA E9 (FUCOMPP) pops the zero and the value together, so no separate drop is needed.
    EXPECT_EQ(records(x87_test_zero(nullptr, &values[0], true)), "D9 EE, DA E9, DF E0, 9E");
    EXPECT_EQ(cg87.depth, 0);
    push_values(1);
    settings.flags4 |= CFG4_fast_float;
    // FTST compares with zero without a push. The value is dropped last, after the status has been
    // copied; that pop leaves the CPU flags alone.
    EXPECT_EQ(records(x87_test_zero(nullptr, &values[0], true)), "D9 E4, DF E0, 9E, DD D8");
    settings.flags4 &= ~CFG4_fast_float;
    EXPECT_EQ(cg87.depth, 0);
    push_values(1);
    settings.sse = 1;
    // DF E9 (FUCOMIP) writes the CPU flags itself, so the status word is not read. It pops only
    // the zero, and DD D8 drops the value.
    EXPECT_EQ(records(x87_test_zero(nullptr, &values[0], true)), "D9 EE, DF E9, DD D8");
    EXPECT_EQ(cg87.depth, 0);
}

TEST_F(Cg87StackTest, ResultMovesThroughTheScratchArea)
{
    cgcod.alloc_regs = cod_alloc_regs;
    // A double in EDX:EAX wanted on the stack.
    values[0].eflags = ty_double;
    uint32_t wanted = 1u << reg_x87_top;
    // The mask 0x5 is EAX (bit 0) and EDX (bit 2). The low half goes to S+0 and the high half to
    // S+4, which together form the double that DD /0 loads.
    EXPECT_EQ(records(x87_fix_result(&values[0], 0x5, &wanted)), "89 /0 S+0, 89 /2 S+4, DD /0 S+0");
    EXPECT_EQ(wanted, 1u << reg_x87_top);
    EXPECT_EQ(cg87.depth, 1);
    EXPECT_EQ(cg87.stack[0].expr, &values[0]);
    x87_model_pop();

    // A float on the stack wanted in EAX with the flags: tested first, then
    // stored and loaded.
    values[1].eflags = ty_float;
    push_values(1);
    x87_model_set(&values[1], 0, 0);
    wanted = 1u | mask_flags;
    // The test has to come first, because the store pops the value. The store and the MOV after it
    // leave the flags unchanged, so both results hold at the end.
    EXPECT_EQ(records(x87_fix_result(&values[1], 1u << reg_x87_top, &wanted)),
              "D9 EE, DD E9, DF E0, 9E, D9 /3 S+0, 8B /0 S+0");
    EXPECT_EQ(wanted, 1u | mask_flags);
    EXPECT_EQ(cg87.depth, 0);

    // Nothing wanted: the value is dropped.
    push_values(1);
    wanted = 0;
    EXPECT_EQ(records(x87_fix_result(&values[0], 1u << reg_x87_top, &wanted)), "DD D8");
    EXPECT_EQ(cg87.depth, 0);

    // A value left on the stack that the caller does not take.
    push_values(1);
    wanted = mask_es;
    EXPECT_EXIT((stdout_to_stderr(), x87_fix_result(&values[0], 1u << reg_x87_top, &wanted)),
                ::testing::ExitedWithCode(1), "Internal error: cg87 35");
    values[2].eflags = ty_ldouble;
    // An 80-bit value is not moved into EAX: this has its own error number.
    wanted = 1;
    EXPECT_EXIT((stdout_to_stderr(), x87_fix_result(&values[2], 1u << reg_x87_top, &wanted)),
                ::testing::ExitedWithCode(1), "Internal error: cg87 34");
}

}  // namespace
