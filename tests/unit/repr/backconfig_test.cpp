// The 32-bit target set-up: the rewrite of the basic-type tables and the
// code generator's target parameters. Both change process-wide tables for
// good, so each case runs in a death-test child that ends with status 0
// when the tables are right, or prints what differs and ends with status 2.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "codegen/cgcod.h"
#include "codegen/cod3.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "repr/backconfig.h"

namespace {

// Collects every mismatch of a child process before it ends. A failed gtest expectation in the
// child would not reach the parent, so the exit status has to carry the result.
struct Diff {
    std::string errors;
    // The index is the type code or opcode of the entry, or 0 for a single variable, and is
    // printed in decimal.
    void eq(const char *what, int index, long actual, long expected)
    {
        if (actual != expected) {
            char buf[160];
            snprintf(buf, sizeof buf, "%s[%d]: got %ld, want %ld\n", what, index, actual, expected);
            errors += buf;
        }
    }
    [[noreturn]] void finish()
    {
        fputs(errors.c_str(), stderr);
        // _exit skips exit handlers and static destructors, which have no business in a death-test
        // child. stderr is unbuffered, so the text is already out.
        _exit(errors.empty() ? 0 : 2);
    }
};

// One basic type's size, alignment, relaxed and same-size classes.
struct TypeRow {
    // The index into the four tables; the other fields are what each table must hold there.
    uint32_t code;
    int size, align, relaxed, samesize;
};

// Goes on after a mismatch, so one run lists all entries that differ.
void expect_rows(Diff &d, const TypeRow *rows, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        const TypeRow &r = rows[i];
        int c = (int)r.code;
        d.eq("size", c, ty_size_table[c], r.size);
        d.eq("align", c, ty_align_table[c], r.align);
        d.eq("relaxed", c, ty_relaxed_table[c], r.relaxed);
        d.eq("same size", c, ty_samesize_table[c], r.samesize);
    }
}

// Must run in a process where the rewrite has not happened, since nothing puts the 16-bit values
// back.
[[noreturn]] void check_stored_tables()
{
    static const TypeRow rows[] = {
        {ty_enum, -1, -1, ty_int, ty_enum},
        {ty_int, 2, 2, ty_int, ty_short},
        {ty_uint, 2, 2, ty_int, ty_ushort},
        {ty_near_ptr, 2, 2, ty_near_ptr, ty_near_ptr},
        {ty_ptr, 2, 2, ty_ptr, ty_ptr},
        {ty_far_ptr, 4, 4, ty_far_ptr, ty_far_ptr},
        {ty_near_ref, 2, 2, ty_near_ref, ty_near_ref},
        {ty_far_ref, 4, 4, ty_far_ref, ty_far_ref},
    };
    Diff d;
    expect_rows(d, rows, sizeof rows / sizeof rows[0]);
    // The same rows are compared again afterwards: this call must leave them as they are.
    backconfig_nop();
    expect_rows(d, rows, sizeof rows / sizeof rows[0]);
    d.finish();
}

// Int and long both have 4 bytes now, so ty_int gets ty_long as its relaxed and same-size class
// where it had ty_int and ty_short. ty_short still relaxes to ty_int: an entry holds one step and
// is not followed on to ty_long.
[[noreturn]] void check_rewrite32()
{
    // Runs before any comparison; the rows below are constants and do not depend on it.
    backconfig_target32();
    static const TypeRow rows[] = {
        {ty_enum, 4, 4, ty_long, ty_enum},
        {ty_int, 4, 4, ty_long, ty_long},
        {ty_uint, 4, 4, ty_long, ty_ulong},
        {ty_near_ptr, 4, 4, ty_near_ptr, ty_near_ptr},
        {ty_nullptr, 4, 4, ty_ptr51, ty_nullptr},
        {ty_ptr, 4, 4, ty_ptr, ty_ptr},
        {ty_ss_ptr, 4, 4, ty_ss_ptr, ty_ss_ptr},
        {ty_cs_ptr, 4, 4, ty_cs_ptr, ty_cs_ptr},
        {ty_near_ref, 4, 4, ty_near_ref, ty_near_ref},
        // Far pointers get the 6-byte selector form but keep alignment 4.
        {ty_far_ptr, 6, 4, ty_far_ptr, ty_far_ptr},
        {ty_handle_ptr, 6, 4, ty_handle_ptr, ty_handle_ptr},
        {ty_far_ref, 6, 4, ty_far_ref, ty_far_ref},
        // Unchanged.
        {ty_far16_ptr, 4, 4, ty_far16_ptr, ty_far16_ptr},
        {ty_huge_ptr, 4, 4, ty_huge_ptr, ty_huge_ptr},
        {ty_ptr51, 2, 2, ty_ptr51, ty_ptr51},
        {ty_short, 2, 2, ty_int, ty_short},
        {ty_long, 4, 4, ty_long, ty_long},
        {ty_llong, 8, 8, ty_llong, ty_llong},
        {ty_ldouble, 10, 2, ty_ldouble, ty_ldouble},
        {ty_ildouble, 10, 2, ty_ildouble, ty_ildouble},
        {ty_cldouble, 20, 2, ty_cldouble, ty_cldouble},
        {ty_cdouble, 16, 16, ty_cdouble, ty_cdouble},
        {ty_struct, -1, -1, ty_struct, ty_struct},
    };
    Diff d;
    expect_rows(d, rows, sizeof rows / sizeof rows[0]);
    // The attribute and unsigned tables stay as stored.
    d.eq("attr", ty_int, ty_attr_table[ty_int], TYA_integral);
    d.eq("attr", ty_far_ptr, ty_attr_table[ty_far_ptr], TYA_pointer | TYA_far_ptr);
    // The unsigned partner is stored as a type code, so it holds for either width of int.
    d.eq("unsigned", ty_int, ty_unsigned_table[ty_int], ty_uint);
    // Entries past the 72 codes are empty.
    for (int c = TY_COUNT; c < (int)TY_TABLE_SIZE; c++)
        d.eq("size", c, ty_size_table[c], 0);
    d.finish();
}

class TargetSetupTest : public ::testing::Test {
protected:
    // In this style the child starts the test program anew and runs only its own death statement.
    // Each child therefore begins with the tables as loaded, whatever another one has changed.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(TargetSetupTest, TablesHoldThe16BitValuesUntilTheRewrite)
{
    // The parent looks at the status: a difference ends the child with 2, which fails this
    // expectation and shows the lines the child printed.
    EXPECT_EXIT(check_stored_tables(), ::testing::ExitedWithCode(0), "");
}

TEST_F(TargetSetupTest, Rewrite32WidensIntsEnumsAndPointers)
{
    // The rewrite stays inside the child; the tables of the parent remain at their 16-bit values
    // for the tests that follow.
    EXPECT_EXIT(check_rewrite32(), ::testing::ExitedWithCode(0), "");
}

// Three children, each from a fresh start, so the second has to set the default registers again.
// In both modes the quad set joins the two long sets: 0x5 | 0xA = 0xF before, 0x1 | 0x4 = 0x5
// after. The properties of opcodes A0 to A3 and 0F 80 to 8F rise by 2 (0x43 to 0x45, 0x44 to
// 0x46), as their 16-bit offset grows to 32 bits. The preserved set gains 0x08, and in the flat
// model also 0x1000000: 0xE8 becomes 0x10000E8.
TEST_F(TargetSetupTest, CodeGeneratorParametersFor32BitCode)
{
    // At load: the 16-bit values; the default preserved set comes first.
    EXPECT_EXIT(
        {
            Diff d;
            d.eq("frame r/m", 0, cod_frame_rm, 6);
            d.eq("long regs", 0, cod_long_regs, 0x5);
            d.eq("long2 regs", 0, cod_long2_regs, 0xA);
            d.eq("quad regs", 0, cod_quad_regs, 0xF);
            d.eq("stack align", 0, cod_stack_align, 2);
            d.eq("alloc regs", 0, cod_alloc_regs, 0xCF);
            d.eq("byte regs", 0, cod_byte_regs, 0x0F);
            for (int op = 0xA0; op <= 0xA3; op++)
                d.eq("one-byte prop", op, cod_opcode_props[op], 0x43);
            for (int op = 0x80; op <= 0x8F; op++)
                d.eq("0F prop", op, cod_opcode_props_0f[op], 0x44);
            cod_set_default_saved_regs();
            d.eq("saved regs", 0, cg_default_regsave, 0xE0);
            d.finish();
        },
        ::testing::ExitedWithCode(0), "");

    // The set-up outside the flat Win32 model.
    EXPECT_EXIT(
        {
            cod_set_default_saved_regs();
            settings.flags3 &= ~0x10u;
            cod3_setup_target32();
            Diff d;
            d.eq("frame r/m", 0, cod_frame_rm, 5);
            d.eq("saved regs", 0, cg_default_regsave, 0xE8);
            d.eq("long regs", 0, cod_long_regs, 0x1);
            d.eq("long2 regs", 0, cod_long2_regs, 0x4);
            d.eq("quad regs", 0, cod_quad_regs, 0x5);
            d.eq("stack align", 0, cod_stack_align, 4);
            for (int op = 0xA0; op <= 0xA3; op++)
                d.eq("one-byte prop", op, cod_opcode_props[op], 0x45);
            for (int op = 0x80; op <= 0x8F; op++)
                d.eq("0F prop", op, cod_opcode_props_0f[op], 0x46);
            // Only those entries change.
            d.eq("one-byte prop", 0x9F, cod_opcode_props[0x9F], 0x01);
            d.eq("one-byte prop", 0xA4, cod_opcode_props[0xA4], 0x01);
            d.eq("0F prop", 0x7F, cod_opcode_props_0f[0x7F], 0x83);
            d.eq("0F prop", 0x90, cod_opcode_props_0f[0x90], 0x83);
            d.finish();
        },
        ::testing::ExitedWithCode(0), "");

    // In the flat model ES is preserved as well.
    EXPECT_EXIT(
        {
            settings.flags3 |= 0x10;
            cod3_setup_target32();
            Diff d;
            d.eq("saved regs", 0, cg_default_regsave, 0x10000E8);
            d.finish();
        },
        ::testing::ExitedWithCode(0), "");
}

// Reads the tables in the test process itself. That works because the set-up for 32 bits runs only
// in children here, so the values are still those at load.
TEST(OpcodeTables, PropertyBytesOfTheEncoder)
{
    // A sample of each property value of the stored (16-bit) tables.
    const std::pair<int, int> one_byte[] = {
        {0xD6, 0x00}, {0x90, 0x01}, {0xB8, 0x43}, {0xE8, 0x43}, {0x9A, 0x45}, {0x70, 0x62},
        {0xC8, 0x64}, {0x00, 0x82}, {0xFF, 0x8A}, {0x89, 0x92}, {0x87, 0x9A}, {0x69, 0xC4},
        {0xC7, 0xCC}, {0x81, 0xD4}, {0x83, 0xE3}, {0xC6, 0xEB}, {0x80, 0xF3},
    };
    // The opcode is printed in hex to name the entry that differs.
    for (auto [op, prop] : one_byte)
        EXPECT_EQ(cod_opcode_props[op], prop) << std::hex << op;
    // Opcodes after the 0F prefix have a table of their own: FF is 0x8A in the first list and 0x02
    // here.
    const std::pair<int, int> two_byte[] = {
        {0x05, 0x02}, {0xFF, 0x02}, {0xAF, 0x83}, {0xB0, 0xA3}, {0xB1, 0x83}, {0x38, 0x84},
        {0x0F, 0xE4}, {0xBA, 0xE4}, {0x3A, 0xE5},
    };
    for (auto [op, prop] : two_byte)
        EXPECT_EQ(cod_opcode_props_0f[op], prop) << std::hex << op;
}

}  // namespace
