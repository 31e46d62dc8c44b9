// The table of run-time library symbols: names, storage, types and the
// registers each routine preserves.
#include <cstring>

#include "codegen/cgcod.h"
#include "parser/rtlsym.h"
#include "tests/unit/support/fold.h"

namespace {

using testsupport::FoldFixture;

// Checks the symbol table that rtlsym_build_table fills: first sampled rows against expected
// values, then that a second build changes nothing. Both tests build the table themselves before
// they index rtlsym_table, so neither depends on the other having run. The rows are picked by
// index, which ties the expectations to the order of the table's entries.
class RtlsymTest : public FoldFixture {};

TEST_F(RtlsymTest, EntriesHaveTheirNamesStorageTypesAndRegisterSets)
{
    rtlsym_build_table();
    const struct {
        int index;
        const char *name;
        uint8_t location;
        uint32_t code;     // basic type code of the entry's type
        uint32_t regsave;  // 0xFFFFFFFF: the code generator's default set
    } cases[] = {
        {0, "_except_handler2", 3, ty_pascal_func, 0xFFFFFFFF},
        {2, "_cpp_framehandler", 3, ty_pascal_func, 0xE8},
        {4, "_tls_index", 10, ty_int, 0},
        {5, "_tls_array", 10, ty_ptr, 0},
        {6, "_AHSHIFT", 3, ty_cfunc, 0},
        {7, "_aNahdiff", 3, ty_pascal_func, 0x10000EA},
        {9, "_intonly", 3, ty_pascal_func, 0xC0},
        {10, "_except_list", 10, ty_int, 0},
        {12, "_seh_longjmp_unwind@4", 3, ty_pascal_func, 0xE8},
        {13, "__alloca", 3, ty_pascal_func, 0xFFFFFFFF},
        {16, "_chkstk", 3, ty_pascal_func, 0xFFFFFFFF},
        {20, "_trace_epi_f", 3, ty_cfunc, cg_trace_regs | 0x1000020},
    };
    uint32_t dflt = cg_default_regsave != 0xE8 ? cg_default_regsave : 0xE8;
    for (auto &c : cases) {
        Symbol *s = rtlsym_table[c.index];
        // A null entry ends the test here, since the checks below read through the pointer.
        ASSERT_NE(s, nullptr) << c.index;
        EXPECT_STREQ(s->name, c.name);
        EXPECT_EQ(s->sclass, sc_extern) << c.name;
        EXPECT_EQ(s->location, c.location) << c.name;
        EXPECT_EQ(s->table_index, -1) << c.name;
        ASSERT_NE(s->type, nullptr) << c.name;
        EXPECT_EQ(tybasic(s->type->ty), c.code) << c.name;
        // 0xFFFFFFFF is a marker in the rows above and is swapped for the default set before
        // comparing. The row for index 0 is thus checked against dflt, the row for index 2 against
        // 0xE8 itself, and a 0 is compared as it stands.
        EXPECT_EQ(s->regsave, c.regsave == 0xFFFFFFFF ? dflt : c.regsave) << c.name;
    }
    // The default function type carries the C linkage kind; the pointer of
    // _tls_array points to void; the variables are no functions.
    EXPECT_EQ(rtlsym_table[3]->type->mangle, mangle_c);
    EXPECT_EQ(tybasic(rtlsym_table[5]->type->next->ty), (uint32_t)ty_void);
    EXPECT_FALSE(sym_is_function(rtlsym_table[4]));
    EXPECT_FALSE(sym_is_function(rtlsym_table[5]));
    EXPECT_TRUE(sym_is_function(rtlsym_table[1]));
    for (Symbol *s : rtlsym_table)
        ASSERT_NE(s, nullptr);
}

TEST_F(RtlsymTest, BuildingTwiceLeavesTheTableUnchanged)
{
    rtlsym_build_table();
    Symbol *before[RTLSYM_COUNT];
    TypeNode *types[RTLSYM_COUNT];
    uint32_t regs[RTLSYM_COUNT];
    for (int i = 0; i < RTLSYM_COUNT; i++) {
        before[i] = rtlsym_table[i];
        types[i] = rtlsym_table[i]->type;
        regs[i] = rtlsym_table[i]->regsave;
    }
    // The second build runs over a filled table. Comparing pointers, not contents, shows that the
    // symbols and their types were kept and not replaced by equal new ones.
    rtlsym_build_table();
    for (int i = 0; i < RTLSYM_COUNT; i++) {
        EXPECT_EQ(rtlsym_table[i], before[i]) << i;
        EXPECT_EQ(rtlsym_table[i]->type, types[i]) << i;
        EXPECT_EQ(rtlsym_table[i]->regsave, regs[i]) << i;
    }
}

}  // namespace
