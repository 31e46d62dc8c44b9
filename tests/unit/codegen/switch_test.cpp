// Switch dispatch on hand-built block lists: the choice of a jump table or
// a compare chain or tree, the shape of each, and, run in the emulator over
// tables of inputs, that every value reaches its case or the default, for
// signed and unsigned values of one and two registers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "codegen/cod3_switch.h"
#include "include/block.h"
#include "include/list.h"
#include "include/settings.h"
#include "tests/unit/codegen/support/backend.h"
#include "tests/unit/codegen/support/blockrun.h"

namespace {

using testsupport::BackEndTest;

constexpr uint32_t DEFAULT_RESULT = 999;

class SwitchTest : public BackEndTest {
protected:
    // The switch block, one block per case and the default block, in this
    // order; each case block loads its case number plus one into EAX and
    // returns, the default block loads DEFAULT_RESULT.
    BasicBlock sw{};
    std::vector<BasicBlock> blocks;
    std::vector<ListCell> cells;
    std::vector<uint64_t> table;

    void build(const std::vector<int64_t> &values, bool default_next = false)
    {
        size_t n = values.size();
        blocks.assign(n + 1, BasicBlock{});
        cells.assign(n + 1, ListCell{});
        table.assign(n + 1, 0);
        table[0] = n;
        for (size_t i = 0; i < n; i++)
            table[1 + i] = (uint64_t)values[i];
        sw = BasicBlock{};
        sw.kind = BK_switch;
        sw.kind_data.case_table = table.data();
        // With default_next the default block follows the switch block.
        BasicBlock *deflt = &blocks[n];
        std::vector<BasicBlock *> order;
        if (default_next)
            order.push_back(deflt);
        for (size_t i = 0; i < n; i++)
            order.push_back(&blocks[i]);
        if (!default_next)
            order.push_back(deflt);
        BasicBlock *prev = &sw;
        for (BasicBlock *b : order) {
            prev->next = b;
            prev = b;
        }
        for (size_t i = 0; i <= n; i++) {
            BasicBlock *target = i == 0 ? deflt : &blocks[i - 1];
            cells[i].data = target;
            cells[i].next = i < n ? &cells[i + 1] : nullptr;
        }
        sw.succ = &cells[0];
        for (size_t i = 0; i <= n; i++)
            blocks[i].code = load_and_return(i < n ? (uint32_t)(i + 1) : DEFAULT_RESULT);
    }

    static CodeItem *load_and_return(uint32_t value)
    {
        CodeItem *list = cgen_append_op(nullptr, 0xB8);   // MOV EAX, imm32
        list->kind2 = kind_const;
        list->opnd2.value = value;
        return cgen_append_op(list, 0xC3);
    }

    void dispatch(uint32_t regs, unsigned size, bool is_signed)
    {
        sw.code = cod_switch_dispatch(&sw, nullptr, regs, size, is_signed);
    }

    // The instructions of the switch block's code, linked.
    std::string shape(DisasmMode mode = DisasmMode::m32)
    {
        testsupport::BlockImage image = testsupport::link_blocks(&sw, rec);
        // The 16-bit code as encoded: the linker patches 4-byte fields.
        if (mode == DisasmMode::m16) {
            image.code = rec.bytes[SEG_code];
            image.code.resize(sw.next->code_offset);
        }
        std::vector<uint8_t> code(image.code.begin(), image.code.begin() + blocks[0].code_offset);
        if (sw.next != &blocks[0])
            code.resize(sw.next->code_offset);
        std::string out;
        size_t pos = 0;
        while (pos < code.size()) {
            Decoded d = disasm(std::vector<uint8_t>(code.begin() + (long)pos, code.end()), mode,
                               testsupport::RUN_CODE_BASE + pos);
            if (!d.count)
                return out + " (undecodable)";
            out += (out.empty() ? "" : "; ") + d.text;
            pos += d.length;
        }
        return out;
    }
    std::string mnemonics()
    {
        std::string s = shape(), out;
        size_t pos = 0;
        while (pos < s.size()) {
            size_t end = s.find("; ", pos);
            std::string ins = s.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            out += (out.empty() ? "" : " ") + ins.substr(0, ins.find(' '));
            if (end == std::string::npos)
                break;
            pos = end + 2;
        }
        return out;
    }

    // What the switch must yield for x: the number of the case that equals
    // it, plus one, else the default.
    static uint32_t expected(const std::vector<int64_t> &values, uint64_t x, unsigned size)
    {
        uint64_t mask = size == 8 ? ~0ull : 0xFFFFFFFFull;
        for (size_t i = 0; i < values.size(); i++)
            if (((uint64_t)values[i] & mask) == (x & mask))
                return (uint32_t)(i + 1);
        return DEFAULT_RESULT;
    }

    // Runs the switch for every input: one-register values in ECX,
    // two-register values in EDX:EAX.
    void run_all(const std::vector<int64_t> &values, const std::vector<uint64_t> &inputs, unsigned size)
    {
        testsupport::BlockImage image = testsupport::link_blocks(&sw, rec);
        for (uint64_t x : inputs) {
            testsupport::Regs32 in;
            if (size == 8) {
                in.r[0] = (uint32_t)x;
                in.r[2] = (uint32_t)(x >> 32);
            } else {
                in.r[1] = (uint32_t)x;
            }
            std::string error;
            testsupport::Regs32 out = testsupport::run_image(image, in, &error);
            ASSERT_EQ(error, "") << "input " << (int64_t)x;
            EXPECT_EQ(out.r[0], expected(values, x, size)) << "input " << (int64_t)x << " (0x" << std::hex << x << ")";
        }
    }

    // Boundary values, every case value and its neighbours, and a seeded
    // random sweep.
    static std::vector<uint64_t> inputs_for(const std::vector<int64_t> &values, unsigned size)
    {
        std::vector<uint64_t> in = {0, 1, ~0ull, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x100000000ull,
                                    0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull};
        for (int64_t v : values)
            for (int64_t d = -2; d <= 2; d++)
                in.push_back((uint64_t)v + (uint64_t)d);
        std::mt19937_64 gen(1234);
        for (int i = 0; i < 40; i++) {
            uint64_t r = gen();
            in.push_back(size == 8 ? r : (uint64_t)(int64_t)(int32_t)r);
            in.push_back((uint64_t)values[(size_t)i % values.size()] ^ (1ull << (r % 64)));
        }
        return in;
    }
};

TEST_F(SwitchTest, CaseOrderIsSignedHighWordThenUnsignedLowWord)
{
    std::vector<CaseEntry> cases = {{0x100000000ll, nullptr}, {-1, nullptr}, {0xFFFFFFFFll, nullptr},
                                    {5, nullptr}, {INT64_MIN, nullptr}, {-0x100000000ll, nullptr}};
    qsort(cases.data(), cases.size(), sizeof(CaseEntry), cod_case_order);
    std::vector<int64_t> got;
    for (const CaseEntry &c : cases)
        got.push_back(c.value);
    EXPECT_EQ(got, (std::vector<int64_t>{INT64_MIN, -0x100000000ll, -1, 5, 0xFFFFFFFFll, 0x100000000ll}));
}

TEST_F(SwitchTest, DenseCasesTakeAJumpTableSparseOnesACompareChain)
{
    struct Row {
        std::vector<int64_t> values;
        uint8_t kind;
        uint32_t table_size;
    } rows[] = {
        {{1, 2, 3, 4}, BK_switch9, 20},           // 1 is within a pointer's size: the table starts at 0
        {{10, 11, 12, 13}, BK_switch9, 16},
        {{0, 4, 8, 12}, BK_switch9, 52},          // span 12 = 3 x 4 cases
        {{0, 4, 8, 13}, BK_switch8, 0},           // span 13 > 3 x 4
        {{1, 100, 200, 300}, BK_switch8, 0},
        {{1, 2, 3}, BK_switch8, 0},               // three cases are always compared
        {{INT64_MIN, 0, 1, INT64_MAX}, BK_switch8, 0},   // the span of a long long does not fit 32 bits
    };
    for (const Row &row : rows) {
        build(row.values);
        if (row.values[0] == INT64_MIN)
            dispatch(0x5, 8, true);   // EDX:EAX
        else
            dispatch(1u << 1, 4, true);
        EXPECT_EQ(sw.kind, row.kind) << row.values.size() << " cases from " << row.values[0];
        if (row.kind == BK_switch9) {
            EXPECT_EQ(sw.switch_size, row.table_size) << "from " << row.values[0];
        }
    }
}

TEST_F(SwitchTest, JumpTableDispatchDisassembles)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    build({10, 11, 12, 13});
    dispatch(1u << 1, 4, true);
    std::string s = shape();
    EXPECT_EQ(s.substr(0, s.find("; ja")), "sub ecx, 0xa; cmp ecx, 3");
    EXPECT_NE(s.find("jmp dword ptr [ecx*4 + 0x200000]"), std::string::npos) << s;
}

TEST_F(SwitchTest, CompareTreeBranchesByTheSwitchsSignedness)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    settings.flags4 |= CMD4_opt_fa;
    std::vector<int64_t> values = {-100, -1, 3, 7, 1000};
    build(values);
    dispatch(1u << 1, 4, true);
    EXPECT_EQ(mnemonics(), "cmp je jg cmp je cmp je jmp cmp je cmp je jmp");
    build(values);
    dispatch(1u << 1, 4, false);
    EXPECT_EQ(mnemonics(), "cmp je ja cmp je cmp je jmp cmp je cmp je jmp");
    // Not optimising for speed: one compare after another.
    settings.flags4 = CMD4_opt_space;
    build(values);
    dispatch(1u << 1, 4, true);
    EXPECT_EQ(mnemonics(), "cmp je cmp je cmp je cmp je cmp je jmp");
}

TEST_F(SwitchTest, ChainFallsIntoADefaultThatFollows)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    build({1, 100, 200}, true);
    dispatch(1u << 1, 4, true);
    EXPECT_EQ(mnemonics(), "cmp je cmp je cmp je");
}

TEST_F(SwitchTest, EveryInputReachesItsCaseOrTheDefault)
{
    if (!testsupport::unicorn_unavailable().empty())
        GTEST_SKIP() << testsupport::unicorn_unavailable();
    struct Row {
        std::vector<int64_t> values;
        bool is_signed;
        unsigned size;
    } rows[] = {
        {{-3, -2, -1, 0, 1, 2, 4}, true, 4},
        {{1, 2, 3, 4, 6}, false, 4},
        {{0xFFFFFFF9, 0xFFFFFFFA, 0xFFFFFFFB, 0xFFFFFFFD, 0xFFFFFFFF}, false, 4},
        {{-100, -1, 3, 7, 1000}, true, 4},   // -1 reaches its case through the signed tree
        {{1, 100, 200, 0x80000000, 0xFFFFFFF0}, false, 4},
        {{INT32_MIN, -5000, -7, 0, 9, 300, 70000, INT32_MAX}, true, 4},
        {{0, 1, 2, 3, 4}, true, 8},
        {{-2, -1, 0, 1}, true, 8},
        {{-(1ll << 40), -1, 0, 5, 1ll << 33, INT64_MAX, INT64_MIN}, true, 8},
        {{1, 1ll << 32, 0xFFFFFFFF, INT64_MIN, -1, 0x7FFFFFFF00000000ll}, false, 8},
    };
    for (uint32_t opt : {0u, (uint32_t)CMD4_opt_fa}) {
        settings.flags4 = opt;
        for (const Row &row : rows) {
            SCOPED_TRACE(testing::Message() << (row.is_signed ? "signed " : "unsigned ") << row.size
                                            << "-byte switch from " << row.values[0] << (opt ? ", speed" : ""));
            build(row.values);
            dispatch(row.size == 8 ? 0x5u : 1u << 1, row.size, row.is_signed);
            run_all(row.values, inputs_for(row.values, row.size), row.size);
        }
    }
}

// The jump tables of the 64-bit model (addresses, or offsets from the
// table under position-independent code) and of the 16-bit model.
TEST_F(SwitchTest, JumpTablesOfThe16And64BitModels)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    target(8);
    build({10, 11, 12, 13});
    dispatch(1u << 1, 4, true);
    EXPECT_EQ(sw.switch_size, 32u);
    std::string s = shape(DisasmMode::m64);
    EXPECT_EQ(s.substr(0, s.find("; ja")), "sub ecx, 0xa; cmp ecx, 3") << s;
    EXPECT_NE(s.find("jmp qword ptr [rcx*8"), std::string::npos) << s;
    // From 0 the index is zero-extended by a move onto itself first.
    build({0, 1, 2, 3});
    dispatch(1u << 1, 4, true);
    s = shape(DisasmMode::m64);
    EXPECT_EQ(s.substr(0, 15), "cmp ecx, 3; ja ") << s;
    EXPECT_NE(s.find("; mov ecx, ecx; jmp qword ptr [rcx*8"), std::string::npos) << s;

    settings.flags3 |= 0x80000;
    cgcod.alloc_regs = cod_alloc_regs;
    build({10, 11, 12, 13});
    dispatch(1u << 1, 4, true);
    EXPECT_EQ(sw.switch_size, 16u);
    s = shape(DisasmMode::m64);
    size_t lea = s.find("lea ");
    ASSERT_NE(lea, std::string::npos) << s;
    std::string tail = s.substr(lea);
    // lea s1, [rip + table]; movsxd s2, [s1 + rcx*4]; lea s1, [s1 + s2]; jmp s1
    std::string s1 = tail.substr(4, tail.find(',') - 4);
    size_t movsxd = tail.find("; movsxd ");
    ASSERT_NE(movsxd, std::string::npos) << s;
    std::string s2 = tail.substr(movsxd + 9, tail.find(',', movsxd) - movsxd - 9);
    EXPECT_EQ(tail.substr(movsxd), "; movsxd " + s2 + ", dword ptr [" + s1 + " + rcx*4]; lea " + s1 + ", [" + s1 +
                                       " + " + s2 + "]; jmp " + s1)
        << s;
    EXPECT_NE(tail.find("[rip + "), std::string::npos) << s;
    settings.flags3 &= ~0x80000u;

    target(2);
    build({10, 11, 12, 13});
    dispatch(1u << 3, 2, true);
    EXPECT_EQ(sw.switch_size, 8u);
    s = shape(DisasmMode::m16);
    // The 8086 has no long conditional jump: JA is a JBE over a JMP.
    EXPECT_EQ(s.substr(0, s.find("; jbe")), "sub bx, 0xa; cmp bx, 3") << s;
    EXPECT_NE(s.find("shl bx, 1; jmp word ptr [bx"), std::string::npos) << s;
}

// The searched case table of the 16-bit model: REPNE SCASW over the low
// words, the high word compared at each match of a two-register value,
// and the table written as values, high words and case-block addresses.
TEST_F(SwitchTest, CaseTableOfThe16BitModel)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    target(2);
    settings.flags4 = 0;
    build({1, 100, 200, 300, 400, 500, 600});
    dispatch(1u << 1, 2, true);
    EXPECT_EQ(sw.kind, BK_switch);
    EXPECT_EQ(sw.switch_size, 28u);
    std::string s = shape(DisasmMode::m16);
    // The 8086 has no long conditional jump: JNE to the default is a JE
    // over a JMP.
    EXPECT_EQ(s, "mov ax, cx; mov di, 0; mov cx, 7; push ds; pop es; repne scasw ax, word ptr es:[di]; je 0x11; "
                 "jmp 0x30; jmp word ptr [di + 0xc]");
    // Optimising for speed, seven one-register cases are compared.
    settings.flags4 = CMD4_opt_fa;
    build({1, 100, 200, 300, 400, 500, 600});
    dispatch(1u << 1, 2, true);
    EXPECT_EQ(sw.kind, BK_switch8);

    settings.flags4 = 0;
    std::vector<int64_t> values = {1, 0x10000, 0x20005, 7};
    build(values);
    dispatch(0x5, 4, true);   // DX:AX
    EXPECT_EQ(sw.kind, BK_switch);
    ASSERT_EQ(sw.switch_size, 24u);
    s = shape(DisasmMode::m16);
    // A low word that matches with another high word goes back to the
    // scan (at 8), which goes on from the next entry.
    EXPECT_EQ(s, "mov di, 0; mov cx, 4; push ds; pop es; repne scasw ax, word ptr es:[di]; je 0xf; jmp 0x2a; "
                 "cmp dx, word ptr [di + 6]; je 0x17; jmp 8; jmp word ptr [di + 0xe]");

    testsupport::link_blocks(&sw, rec);
    rec.clear();
    out_segments[SEG_data].offset = 0;
    sw.switch_offset = 0;
    cod_out_case_table(&sw);
    std::vector<uint8_t> &data = rec.bytes[SEG_data];
    ASSERT_GE(data.size(), 16u);
    std::vector<uint8_t> want = {1, 0, 0, 0, 5, 0, 7, 0, 0, 0, 1, 0, 2, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 16), want);
    std::vector<RecordedRef> refs;
    for (const RecordedRef &r : rec.refs)
        if (r.seg == SEG_data)
            refs.push_back(r);
    ASSERT_EQ(refs.size(), 4u);
    for (unsigned i = 0; i < 4; i++) {
        EXPECT_EQ(refs[i].offset, 16 + 2 * i);
        EXPECT_EQ(refs[i].value, blocks[i].code_offset);
    }
    EXPECT_EQ(out_segments[SEG_data].offset, 24u);
}

}  // namespace
