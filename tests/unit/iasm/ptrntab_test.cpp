// The inline assembler's tables: the names and their order, the opcode
// kinds and counts, the pattern lists and what the matcher may meet in
// them, the rows that the instruction set fixes, and the lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "include/asmtab.h"

namespace {

// Checks the assembler's static tables directly, without parsing any source. asm_opcodes and
// asm_opcode_names run in parallel, so one index serves both. Pattern lists are flat word arrays
// whose row width depends on the operand count; they are unpacked into vectors so that whole lists
// can be compared. Some tests sweep the table for totals and for rules that later stages rely on,
// others pin chosen rows word for word, and the last one covers the lookups by name.
unsigned kind_of(int i) { return asm_opcode_kind(&asm_opcodes[i]); }
unsigned count_of(int i) { return asm_opcode_count(&asm_opcodes[i]); }

// The patterns of a list, each as its words.
std::vector<std::vector<uint32_t>> patterns_of(const AsmOpcode *op)
{
    std::vector<std::vector<uint32_t>> v;
    // A row is an opcode word, a flags word and one class per operand, so add with two operands
    // has rows of four words, such as 83, 30, c2, 41.
    unsigned n = asm_opcode_count(op), width = n + 2;
    const uint32_t *p = op->patterns;
    // Without operands there is a single row of two words, returned before the loop so that no end
    // marker is looked for behind it.
    if (n == 0)
        return {std::vector<uint32_t>(p, p + 2)};
    // The end marker counts only at the start of a row. A wrong operand count would put the steps
    // out of phase with the rows and could carry the loop past the end.
    for (; p[0] != ASM_END; p += width)
        v.emplace_back(p, p + width);
    return v;
}

const AsmOpcode *named(const char *name)
{
    // A missing name is reported here but null is still returned, so callers must pass names that
    // the table holds.
    const AsmOpcode *op = asm_opcode_lookup(name);
    EXPECT_NE(op, nullptr) << name;
    return op;
}

TEST(AsmTables, NamesAreSortedAndCounted)
{
    // Strictly less, so a duplicate name fails as well as a misplaced one. strcmp orders by byte
    // value, which puts the underscore of __emit before the lower-case letters.
    for (int i = 1; i < ASM_OPCODE_COUNT; i++)
        EXPECT_LT(strcmp(asm_opcode_names[i - 1], asm_opcode_names[i]), 0) << asm_opcode_names[i];
    EXPECT_STREQ(asm_opcode_names[0], "__emit");
    EXPECT_STREQ(asm_opcode_names[ASM_OPCODE_COUNT - 1], "xsetbv");
    std::map<unsigned, int> ordinary;
    std::map<unsigned, int> kinds;
    for (int i = 0; i < ASM_OPCODE_COUNT; i++) {
        kinds[kind_of(i)]++;
        if (kind_of(i) == ASMK_ordinary)
            ordinary[count_of(i)]++;
    }
    // The operand counts add up to 87 + 71 + 368 + 234 + 26 = 786, the number of ordinary opcodes
    // in the kinds below. A new instruction therefore changes both maps.
    EXPECT_EQ(ordinary, (std::map<unsigned, int>{{0, 87}, {1, 71}, {2, 368}, {3, 234}, {4, 26}}));
    EXPECT_EQ(kinds, (std::map<unsigned, int>{{0, 786}, {1, 6}, {2, 39}, {3, 1}, {4, 15}, {5, 8}, {6, 104},
                                              {7, 12}, {8, 1}}));
}

TEST(AsmTables, ListsAndPatternsAreCountedAndReachOnlyKnownSubclasses)
{
    std::set<const uint32_t *> lists;
    size_t patterns = 0;
    for (int i = 0; i < ASM_OPCODE_COUNT; i++) {
        const AsmOpcode *op = &asm_opcodes[i];
        bool data = kind_of(i) == ASMK_data || kind_of(i) == ASMK_address_data;
        EXPECT_EQ(op->patterns == nullptr, data) << asm_opcode_names[i];
        // Synonyms share a list, so each list is examined and counted once, at its first owner.
        // Testing for data first keeps the null pointers out of the set.
        if (data || !lists.insert(op->patterns).second)
            continue;
        auto v = patterns_of(op);
        patterns += v.size();
        EXPECT_FALSE(v.empty()) << asm_opcode_names[i];
        for (auto &p : v) {
            // Starts at 2 to pass over the opcode and flags words.
            for (size_t k = 2; k < p.size(); k++) {
                uint32_t c = p[k], sub = asm_class_sub(c);
                // Class 0 marks an operand that the row does not use.
                if (c == 0 || c == ASMC_mmx_or_mem)
                    continue;
                // Floating-point lists may use only the subclasses below 3. Elsewhere 3, 4 and 7
                // are barred, apart from the combined xmm-or-memory classes. A new class outside
                // these limits must first be made known to the matcher.
                if (kind_of(i) == ASMK_float) {
                    EXPECT_LT(sub, 3u) << asm_opcode_names[i] << " class " << std::hex << c;
                } else if (c != ASMC_xmm_or_mem32 && c != ASMC_xmm_or_mem) {
                    EXPECT_TRUE(sub != 3 && sub != 4 && sub != 7)
                        << asm_opcode_names[i] << " class " << std::hex << c;
                }
            }
        }
    }
    EXPECT_EQ(lists.size(), 911u);
    // Rows of distinct lists only, so adding a synonym for an existing instruction leaves this
    // total and the one above unchanged.
    EXPECT_EQ(patterns, 1756u);
}

// Emission reads the operand roles of a VEX word from the byte after the
// map: a VEX.vvvv source is the middle one of three register or memory
// operands, or the first of two in the slash-digit forms.
TEST(AsmTables, VexWordsNameTheirMapAndOperandRoles)
{
    const uint32_t known = ASMV_w | ASMV_rm_first | ASMV_vvvv | ASMV_l256 | ASMV_pp;
    int vex = 0;
    for (int i = 0; i < ASM_OPCODE_COUNT; i++) {
        const AsmOpcode *op = &asm_opcodes[i];
        if (!op->patterns)
            continue;
        for (auto &p : patterns_of(op)) {
            // The top byte of the first word tells a VEX row from a plain opcode; the next two
            // bytes are then the map and the form.
            if (p[0] >> 24 != ASMV_lead)
                continue;
            vex++;
            uint32_t map = (p[0] >> 16) & 0xff, form = (p[0] >> 8) & 0xff;
            EXPECT_TRUE(map >= 1 && map <= 3) << asm_opcode_names[i];
            // Any bit outside the known set would be one that this test has no meaning for.
            EXPECT_EQ(form & ~known, 0u) << asm_opcode_names[i];
            int operands = 0;
            // Counts the operands that need a register field or r/m; immediates and unused places
            // take neither.
            for (size_t k = 2; k < p.size(); k++)
                if (p[k] && asm_class_kind(p[k]) != ASMA_imm)
                    operands++;
            // At most five words means at most three operand classes, so four-operand rows are
            // left out. vaddps has three register or memory operands; vpsrlq by a constant has
            // two, because the digit occupies the reg field.
            if ((form & ASMV_vvvv) && p.size() <= 5) {
                EXPECT_EQ(operands, (p[1] & ASMF_digit) ? 2 : 3) << asm_opcode_names[i];
            }
            // With r/m as the first operand there must be another one to fill the reg field, as in
            // vpextrb esi, xmm3, 1.
            if (form & ASMV_rm_first) {
                EXPECT_GE(operands, 2) << asm_opcode_names[i];
            }
        }
    }
    // The checks above would pass unnoticed if no row were recognised as VEX.
    EXPECT_GT(vex, 0);
}

TEST(AsmTables, TheRowsThatTheInstructionSetFixes)
{
    using P = std::vector<std::vector<uint32_t>>;
    // Whole lists are compared, order included, because the first row that fits wins. In push the
    // byte immediate 6a stands before 68; swapped, push 1 would take the longer form.
    struct Row {
        const char *name;
        P patterns;
    } rows[] = {
        {"add", {{0x04, 0, 0x800, 0x41}, {0x83, 0x30, 0xc2, 0x41}, {0x05, 0x20, 0x1000, 0x42},
                 {0x83, 0x50, 0xc4, 0x41}, {0x83, 0x10010, 0xd0, 0x41}, {0x05, 0x40, 0x2000, 0x44},
                 {0x05, 0x10000, 0x20000, 0x44}, {0x80, 0x10, 0xc1, 0x41}, {0x81, 0x30, 0xc2, 0x42},
                 {0x81, 0x50, 0xc4, 0x44}, {0x81, 0x10010, 0xd0, 0x44}, {0x00, 0x10, 0xc1, 0x01},
                 {0x01, 0x30, 0xc2, 0x02}, {0x01, 0x50, 0xc4, 0x04}, {0x01, 0x10010, 0xd0, 0x10},
                 {0x02, 0x10, 0x01, 0xc1}, {0x03, 0x30, 0x02, 0xc2}, {0x03, 0x50, 0x04, 0xc4},
                 {0x03, 0x10010, 0x10, 0xd0}}},
        {"int", {{0xcc, 3, 0}, {0xcd, 0, 0x41}}},
        {"push", {{0xff, 0x26, 0x22}, {0xff, 0x20046, 0x24}, {0xff, 0x10006, 0x30}, {0x50, 0x30, 0x10002},
                  {0x50, 0x20050, 0x10004}, {0x50, 0x50, 0x10010}, {0x6a, 0, 0x41}, {0x68, 0x20, 0x42},
                  {0x68, 0x20, 0x62}, {0x68, 0x40, 0x44}, {0x68, 0x40, 0x64}, {0x0e, 0x20000, 0x10100},
                  {0x16, 0x20000, 0x2100}, {0x1e, 0x20000, 0x900}, {0x06, 0x20000, 0x1100}, {0x0fa0, 0, 0x4100},
                  {0x0fa8, 0, 0x8100}}},
        {"jmp", {{0xe9, 0x20010, 0x62}, {0xe9, 0x10, 0x64}, {0xeb, 0x10, 0x61}, {0xff, 0x20024, 0xc2},
                 {0xea, 0x20010, 0xa4}, {0xff, 0x5, 0x84}, {0xff, 0x20044, 0xc4}, {0xff, 0x10004, 0xd0},
                 {0xea, 0x20010, 0xa8}, {0xff, 0x5, 0x88}}},
        {"ret", {{0xc3, 0, 0}, {0xc2, 0, 0x42}}},
        {"shl", {{0xd2, 0x4, 0xc1, 0x8000}, {0xc0, 0x4, 0xc1, 0x41}, {0xd3, 0x24, 0xc2, 0x8000},
                 {0xc1, 0x24, 0xc2, 0x41}, {0xd3, 0x44, 0xc4, 0x8000}, {0xc1, 0x44, 0xc4, 0x41},
                 {0xd3, 0x10004, 0xd0, 0x8000}, {0xc1, 0x10004, 0xd0, 0x41}}},
        {"fld", {{0xd9, 0x10, 0x24}, {0xdd, 0x10, 0x2020}, {0xdb, 0x5, 0x4020}, {0xd9c0, 0, 0x110e0}}},
        {"fadd", {{0xd8, 0x10, 0x24, 0}, {0xdc, 0x10, 0x2020, 0}, {0xd8c0, 0, 0x8e0, 0x110e0},
                  {0xdcc0, 0, 0x110e0, 0x8e0}, {0xdec1, 0, 0, 0}}},
        {"fstsw", {{0xdd, 0x407, 0x22}, {0xdfe0, 0x4400, 0x1000}}},
        {"movd", {{0x0f6e, 0x10, 0x4200, 0xc4}, {0x0f7e, 0x10, 0xc4, 0x4200}, {0x660f6e, 0x10, 0x8200, 0xc4},
                  {0x660f7e, 0x10, 0xc4, 0x8200}}},
        {"lock", {{0xf0, 0}}},
        {"rep", {{0xf3, 0x9000}}},
        {"jcxz", {{0xe3, 0x20110, 0x61}}},
        {"jecxz", {{0xe3, 0x290, 0x61}}},
        {"paddb", {{0x0ffc, 0x10, 0x4200, 0x2030}, {0x660ffc, 0x10, 0x8200, 0x823f}}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(patterns_of(named(r.name)), r.patterns) << r.name;
    // The imul list: its three-operand rows and the one-operand forms with
    // class 0 beyond their operand.
    auto imul = patterns_of(named("imul"));
    // The first and last rows fix the ends of the list; the rows in between are only looked for,
    // wherever they stand.
    EXPECT_EQ(imul.front(), (std::vector<uint32_t>{0x0faf, 0x30, 0x02, 0xc2, 0}));
    EXPECT_EQ(imul.back(), (std::vector<uint32_t>{0x69, 0x10010, 0x10, 0xd0, 0x44}));
    for (auto &p : {std::vector<uint32_t>{0xf6, 0x4005, 0xc1, 0, 0}, {0xf7, 0x6025, 0xc2, 0, 0},
                    {0x6b, 0x30, 0x02, 0x41, 0}, {0x6b, 0x30, 0x02, 0xc2, 0x41}, {0x69, 0x50, 0x04, 0xc4, 0x44}})
        EXPECT_NE(std::find(imul.begin(), imul.end(), p), imul.end());
    // The kinds of the named groups.
    struct Kind {
        // In info the high hex digit is the kind and the low one the operand count: 0x21 for call,
        // 0x04 for vpinsrw. For data pseudo-ops the low digit is the item size in bytes instead, 8
        // for dq and 10 for dt.
        const char *name;
        unsigned info;
    } kinds[] = {{"lock", 0x10}, {"repnz", 0x10}, {"call", 0x21}, {"loopz", 0x21}, {"int", 0x31},
                 {"ret", 0x41}, {"movsd", 0x42}, {"vmovss", 0x43}, {"sal", 0x52}, {"fwait", 0x60},
                 {"fxsave", 0x61}, {"fucomip", 0x62}, {"__emit", 0x71}, {"ds", 0x72}, {"df", 0x74},
                 {"dq", 0x78}, {"dt", 0x7a}, {"da", 0x84}, {"vpinsrw", 0x04}, {"fstsw", 0x01}};
    for (const Kind &k : kinds)
        EXPECT_EQ(named(k.name)->info, k.info) << k.name;
    // Synonyms share a list.
    EXPECT_EQ(named("je")->patterns, named("jz")->patterns);
    // Pointers are compared, not contents: an equal copy of the list would fail here and would
    // also raise the number of distinct lists.
    EXPECT_EQ(named("cmovae")->patterns, named("cmovnb")->patterns);
    EXPECT_EQ(named("cmovae")->patterns, named("cmovnc")->patterns);
}

TEST(AsmTables, Lookups)
{
    // The lookup ignores case, and the name given back is the table's own lower-case spelling.
    EXPECT_EQ(asm_opcode_lookup("MoV"), asm_opcode_lookup("mov"));
    EXPECT_STREQ(asm_opcode_name(asm_opcode_lookup("PUSH")), "push");
    // 19 characters may name an instruction; 20 never do.
    EXPECT_NE(asm_opcode_lookup("vfmaddsub132pd"), nullptr);
    EXPECT_EQ(asm_opcode_lookup("aeskeygenassistxxxx"), nullptr);
    EXPECT_EQ(asm_opcode_lookup("aeskeygenassistxxxxx"), nullptr);
    // A linear search finds the index independently, which shows that the lookup returns the entry
    // itself and that names and opcodes stay in step.
    EXPECT_EQ(asm_opcode_lookup("mov"), &asm_opcodes[std::find_if(asm_opcode_names,
                                                                  asm_opcode_names + ASM_OPCODE_COUNT,
                                                                  [](const char *n) { return !strcmp(n, "mov"); }) -
                                                     asm_opcode_names]);
    // "ds" is the data pseudo-op, found before any operand is read.
    EXPECT_EQ(asm_opcode_kind(named("ds")), ASMK_data);
    // The number is the one that goes into the instruction. Registers with a special role carry an
    // extra class bit: cl has 0x8000, which the shift rows of shl ask for, on top of the 0x1 that
    // Ah has too.
    struct Reg {
        const char *name;
        int number;
        uint32_t cls;
    } regs[] = {{"eax", 0, 0x2004}, {"Ah", 4, 0x1}, {"cl", 1, 0x8001}, {"DX", 2, 0x4002}, {"esp", 4, 0x4},
                {"gs", 5, 0x8100}, {"fs", 4, 0x4100}, {"cr4", 4, 0xa00}, {"dr7", 7, 0x1200},
                {"tr3", 3, 0x2200}, {"mm7", 7, 0x4200}, {"xMm5", 5, 0x8200}};
    for (const Reg &r : regs) {
        const AsmRegister *e = asm_register_lookup(r.name);
        ASSERT_NE(e, nullptr) << r.name;
        EXPECT_EQ(e->number, r.number) << r.name;
        EXPECT_EQ(e->cls, r.cls) << r.name;
    }
    // The floating-point stack names are not in this table, although the parser accepts them as
    // operands. The last name is longer than any register's.
    for (const char *n : {"st", "ST(0)", "st(7)", "cr1", "xmm8", "eaxeaxeaxeax"})
        EXPECT_EQ(asm_register_lookup(n), nullptr) << n;
    EXPECT_EQ(asm_keyword_lookup("dword"), 2);
    EXPECT_EQ(asm_keyword_lookup("__local_size"), 17);
    // A register is no keyword, and the miss is -1, so a caller must test for that and not for
    // zero.
    EXPECT_EQ(asm_keyword_lookup("eax"), -1);
}

}  // namespace
