// Memory operands of address expressions in the 16-bit segmented model:
// near, far and huge pointers, a pointer plus a constant, a data, frame or
// code-segment symbol plus an index, a sum of two words, symbols that live
// in a segment of their own, and the segment override of a pointer type.
// The code is read back through capstone in 16-bit mode; symbol operands
// and bare displacements are turned into constants first (symbols into
// 0x1234), since the 16-bit writer takes neither yet; the symbols are
// checked on the records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod1_ea_far.h"
#include "include/code.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "repr/el.h"
#include "tests/unit/codegen/support/blockrun.h"
#include "tests/unit/codegen/support/disasm.h"
#include "tests/unit/codegen/support/function.h"
#include "tests/unit/codegen/support/trees.h"

#ifdef QUILLAN_HAVE_UNICORN
#include <unicorn/unicorn.h>
#endif

namespace {

using testsupport::FunctionTest;

constexpr uint32_t BX = 1u << reg_bx, SI = 1u << reg_si, DI = 1u << reg_di;

// Real-mode segments of the runs: data, stack, a far data segment; the
// code runs at CS 0.
constexpr uint16_t DS_SEG = 0x1000, SS_SEG = 0x2000, FAR_SEG = 0x3000;
constexpr uint32_t CODE_AT = 0x8000;

// A word of memory, by segment and offset.
struct Word16 {
    uint16_t seg, off, value;
};

class EaFar16Test : public testsupport::BuiltTreeTest {
protected:
    void SetUp() override
    {
        BuiltTreeTest::SetUp();
        enter(2, 0);
    }
    Symbol *symbol(const char *name, uint32_t ty, unsigned location, int8_t sclass = sc_global)
    {
        return make_symbol(name, ty, location, sclass);
    }
    // Runs the list in 16-bit real mode (BP 0, AX 0x5555) over the memory
    // words given and returns AX (CX in *cx). Symbol operands become the symbol's offset plus its
    // operand offset, a segment fixup FAR_SEG, bare displacements constants.
    uint16_t run16(CodeItem *list, const std::vector<std::pair<Symbol *, uint16_t>> &at,
                   const std::vector<Word16> &memory, std::string *error, uint16_t *cx = nullptr)
    {
        auto offset_of = [&](Symbol *sym) -> uint16_t {
            for (auto &[s, off] : at)
                if (s == sym)
                    return off;
            ADD_FAILURE() << "no address for " << sym->name;
            return 0;
        };
        for (CodeItem *i = list; i; i = i->next) {
            if (i->kind1 == kind_disp) {
                i->kind1 = kind_const;
            } else if (i->kind1 != kind_none && i->kind1 != kind_const) {
                i->opnd1.value = (uint16_t)(offset_of(i->opnd1.s.sym) + i->opnd1.s.offset);
                i->kind1 = kind_const;
            }
            if (i->kind2 != kind_none && i->kind2 != kind_const) {
                i->opnd2.value = (i->flags & ci_fix_seg) ? FAR_SEG
                                                         : (uint16_t)(offset_of(i->opnd2.s.sym) + i->opnd2.s.offset);
                i->kind2 = kind_const;
            }
            i->flags &= ~(ci_fix_seg | ci_fix_off);
        }
        std::vector<uint8_t> bytes = encode(list);
        uint16_t ax = 0;
#ifdef QUILLAN_HAVE_UNICORN
        uc_engine *uc;
        if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK) {
            *error = "uc_open failed";
            return 0;
        }
        uc_mem_map(uc, 0, 0x100000, UC_PROT_ALL);
        uc_mem_write(uc, CODE_AT, bytes.data(), bytes.size());
        for (const Word16 &w : memory)
            uc_mem_write(uc, (uint32_t)w.seg * 16 + w.off, &w.value, 2);
        const std::pair<int, uint16_t> regs[] = {
            {UC_X86_REG_CS, 0}, {UC_X86_REG_DS, DS_SEG}, {UC_X86_REG_SS, SS_SEG}, {UC_X86_REG_ES, 0},
            {UC_X86_REG_AX, 0x5555}, {UC_X86_REG_BP, 0}, {UC_X86_REG_SP, 0xFFF0}};
        for (auto &[id, v] : regs) {
            uint64_t wide = v;
            uc_reg_write(uc, id, &wide);
        }
        uc_err err = uc_emu_start(uc, CODE_AT, CODE_AT + bytes.size(), 0, 1000);
        if (err != UC_ERR_OK)
            *error = uc_strerror(err);
        uint64_t wide = 0;
        uc_reg_read(uc, UC_X86_REG_AX, &wide);
        ax = (uint16_t)wide;
        if (cx) {
            uc_reg_read(uc, UC_X86_REG_CX, &wide);
            *cx = (uint16_t)wide;
        }
        uc_close(uc);
#else
        (void)memory;
        (void)cx;
        *error = "unicorn is not installed";
#endif
        return ax;
    }
    // The list's 16-bit disassembly, symbol operands read as 0x1234.
    std::string text16(CodeItem *list)
    {
        for (CodeItem *i = list; i; i = i->next) {
            if (i->kind1 == kind_disp) {
                i->kind1 = kind_const;   // a displacement alone
            } else if (i->kind1 != kind_none && i->kind1 != kind_const) {
                i->kind1 = kind_const;
                i->opnd1.value = 0x1234;
            }
            if (i->kind2 != kind_none && i->kind2 != kind_const) {
                i->kind2 = kind_const;
                i->opnd2.value = 0x1234;
            }
            i->flags &= ~(ci_fix_seg | ci_fix_off);
        }
        return disasm_listing(encode(list), DisasmMode::m16);
    }
};

TEST_F(EaFar16Test, AddressForms)
{
    if (std::string why = disasm_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char *what;
        uint32_t keep;
        const char *code;
        uint32_t segment;   // the load's segment override
    };
    const Case cases[] = {
        {"*p", 0, "mov bx, word ptr [0x1234]; mov ax, word ptr [bx]", 0},
        {"*(p + 4)", 0, "mov bx, word ptr [0x1234]; mov ax, word ptr [bx + 4]", 0},
        // A far pointer: offset and segment by one LES, the load through ES.
        {"*fp", 0, "les bx, ptr [0x1234]; mov ax, word ptr es:[bx]", ci_seg_es},
        {"*(fp + 6)", 0, "les bx, ptr [0x1234]; mov ax, word ptr es:[bx + 6]", ci_seg_es},
        {"*(hp + 6)", 0, "les bx, ptr [0x1234]; mov ax, word ptr es:[bx + 6]", ci_seg_es},
        {"*(fp + 6), BX kept", BX, "les si, ptr [0x1234]; mov ax, word ptr es:[si + 6]", ci_seg_es},
        {"*(fp + 6), BX SI kept", BX | SI, "les di, ptr [0x1234]; mov ax, word ptr es:[di + 6]", ci_seg_es},
        // A far pointer on the frame: LES from [BP + p].
        {"*lfp", 0, "les bx, ptr [bp + 0x1234]; mov ax, word ptr es:[bx]", ci_seg_es},
        // Symbol plus index: the symbol is the displacement.
        {"g[i]", 0, "mov bx, word ptr [0x1234]; mov ax, word ptr [bx + 0x1234]", 0},
        {"a[i] on the frame", 0, "mov si, word ptr [0x1234]; mov ax, word ptr [bp + si + 0x1234]", 0},
        {"a[i] on the frame, SI kept", SI, "mov di, word ptr [0x1234]; mov ax, word ptr [bp + di + 0x1234]", 0},
        {"cs[i]", 0, "mov bx, word ptr [0x1234]; mov ax, word ptr cs:[bx + 0x1234]", ci_seg_cs},
        // A sum of two words: one of the base/index pairs.
        {"*(p + q)", 0, "mov bx, word ptr [0x1234]; mov si, word ptr [0x1234]; mov ax, word ptr [bx + si]", 0},
        {"*(p + q), SI kept", SI, "mov bx, word ptr [0x1234]; mov di, word ptr [0x1234]; mov ax, word ptr [bx + di]",
         0},
        // Pointer types with a segment of their own.
        {"*csp", 0, "mov bx, word ptr [0x1234]; mov ax, word ptr cs:[bx]", ci_seg_cs},
        {"*ssp", 0, "mov bx, word ptr [0x1234]; mov ax, word ptr [bx]", 0},
        // A variable of a far data segment: its segment into ES first.
        {"far data v", 0, "mov ax, 0x1234; mov es, ax; mov ax, word ptr es:[0x1234]", ci_seg_es},
        {"far data v, AX kept", 1u << reg_ax, "mov cx, 0x1234; mov es, cx; mov ax, word ptr es:[0x1234]", ci_seg_es},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        Symbol *p = symbol("p", ty_near_ptr, kind_data), *q = symbol("q", ty_near_ptr, kind_data);
        Symbol *fp = symbol("fp", ty_far_ptr, kind_data), *hp = symbol("hp", ty_huge_ptr, kind_data);
        Symbol *lfp = symbol("lfp", ty_far_ptr, kind_auto, sc_auto);
        Symbol *i = symbol("i", ty_int, kind_data), *g = symbol("g", ty_int, kind_data);
        Symbol *a = symbol("a", ty_int, kind_auto, sc_auto), *cs = symbol("cs", ty_int, kind_cs_data);
        Symbol *csp = symbol("csp", ty_cs_ptr, kind_data), *ssp = symbol("ssp", ty_ss_ptr, kind_data);
        Symbol *v = symbol("v", ty_int, kind_far_data);
        std::string w = k.what;
        ExprNode *e = nullptr;
        Symbol *first = nullptr;   // the symbol of the first instruction
        auto ind = [&](ExprNode *addr) { return node(op_ind, ty_int, addr); };
        auto plus = [&](ExprNode *l, ExprNode *r) { return node(op_add, l->eflags, l, r); };
        if (w == "*p") e = ind(var(p)), first = p;
        else if (w == "*(p + 4)") e = ind(plus(var(p), cnst(4))), first = p;
        else if (w == "*fp") e = ind(var(fp)), first = fp;
        else if (w.rfind("*(fp + 6)", 0) == 0) e = ind(plus(var(fp), cnst(6))), first = fp;
        else if (w == "*(hp + 6)") e = ind(plus(var(hp), cnst(6))), first = hp;
        else if (w == "*lfp") e = ind(var(lfp)), first = lfp;
        else if (w == "g[i]") e = ind(node(op_add, ty_near_ptr, var(i), sym_node(op_relconst, g, ty_near_ptr))), first = i;
        else if (w.rfind("a[i]", 0) == 0)
            e = ind(node(op_add, ty_near_ptr, var(i), sym_node(op_relconst, a, ty_near_ptr))), first = i;
        else if (w == "cs[i]")
            e = ind(node(op_add, ty_near_ptr, var(i), sym_node(op_relconst, cs, ty_near_ptr))), first = i;
        else if (w.rfind("*(p + q)", 0) == 0) e = ind(plus(var(p), var(q))), first = p;
        else if (w == "*csp") e = ind(var(csp)), first = csp;
        else if (w == "*ssp") e = ind(var(ssp)), first = ssp;
        else if (w.rfind("far data v", 0) == 0) e = var(v), first = v;
        ASSERT_NE(e, nullptr);
        CodeItem *code = load_ax(e, k.keep);
        ASSERT_NE(code, nullptr);
        CodeItem *last = cgen_code_last(code);
        EXPECT_EQ(last->flags & ci_seg_mask, k.segment);
        if (first == v) {
            // MOV r, seg v with a segment fixup; the load names v.
            EXPECT_TRUE(code->flags & ci_fix_seg);
            EXPECT_EQ(code->opnd2.s.sym, v);
            EXPECT_EQ(last->opnd1.s.sym, v);
        } else {
            EXPECT_EQ(code->opnd1.s.sym, first);
        }
        if (w == "g[i]" || w.rfind("a[i]", 0) == 0 || w == "cs[i]") {
            EXPECT_EQ(last->opnd1.s.sym, w == "g[i]" ? g : w == "cs[i]" ? cs : a);
        }
        EXPECT_EQ(text16(code), k.code);
    }
}

// What the forms compute, run in real mode with DS, SS and a far data
// segment apart: each load must read the word the C expression names.
TEST_F(EaFar16Test, FormsReadTheRightWord)
{
    if (std::string why = testsupport::unicorn_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char *what;
        std::vector<Word16> memory;
        uint16_t ax;
    };
    // fp and hp point to FAR_SEG:0x40, p to DS:0x60 and q holds 6; i is 4.
    const std::vector<Word16> common = {
        {DS_SEG, 0x100, 0x60}, {DS_SEG, 0x110, 6}, {DS_SEG, 0x120, 0x40}, {DS_SEG, 0x122, FAR_SEG},
        {DS_SEG, 0x130, 0x40}, {DS_SEG, 0x132, FAR_SEG}, {DS_SEG, 0x140, 4}};
    const Case cases[] = {
        {"*fp", {{FAR_SEG, 0x40, 0xA1}, {DS_SEG, 0x40, 0xBAD}}, 0xA1},
        {"*(fp + 6)", {{FAR_SEG, 0x46, 0xA2}, {DS_SEG, 0x46, 0xBAD}}, 0xA2},
        {"*(hp + 6)", {{FAR_SEG, 0x46, 0xA3}}, 0xA3},
        {"fp[i]", {{FAR_SEG, 0x44, 0xA4}, {DS_SEG, 0x44, 0xBAD}}, 0xA4},
        {"g[i]", {{DS_SEG, 0x154, 0xA5}, {SS_SEG, 0x154, 0xBAD}}, 0xA5},
        {"a[i] on the frame", {{SS_SEG, 0x164, 0xA6}, {DS_SEG, 0x164, 0xBAD}}, 0xA6},
        {"*(p + q)", {{DS_SEG, 0x66, 0xA7}}, 0xA7},
        {"far data v", {{FAR_SEG, 0x170, 0xA8}, {DS_SEG, 0x170, 0xBAD}}, 0xA8},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        Symbol *p = symbol("p", ty_near_ptr, kind_data), *q = symbol("q", ty_int, kind_data);
        Symbol *fp = symbol("fp", ty_far_ptr, kind_data), *hp = symbol("hp", ty_huge_ptr, kind_data);
        Symbol *i = symbol("i", ty_int, kind_data), *g = symbol("g", ty_int, kind_data);
        Symbol *a = symbol("a", ty_int, kind_auto, sc_auto), *v = symbol("v", ty_int, kind_far_data);
        std::vector<std::pair<Symbol *, uint16_t>> at = {{p, 0x100}, {q, 0x110}, {fp, 0x120}, {hp, 0x130},
                                                         {i, 0x140}, {g, 0x150}, {a, 0x160}, {v, 0x170}};
        auto ind = [&](ExprNode *addr) { return node(op_ind, ty_int, addr); };
        auto plus = [&](ExprNode *l, ExprNode *r) { return node(op_add, l->eflags, l, r); };
        // The trees add byte offsets: i and q are counted in bytes.
        std::string w = k.what;
        ExprNode *e = nullptr;
        if (w == "*fp") e = ind(var(fp));
        else if (w == "*(fp + 6)") e = ind(plus(var(fp), cnst(6)));
        else if (w == "*(hp + 6)") e = ind(plus(var(hp), cnst(6)));
        else if (w == "fp[i]") e = ind(plus(var(fp), var(i)));
        else if (w == "g[i]") e = ind(node(op_add, ty_near_ptr, var(i), sym_node(op_relconst, g, ty_near_ptr)));
        else if (w == "a[i] on the frame")
            e = ind(node(op_add, ty_near_ptr, var(i), sym_node(op_relconst, a, ty_near_ptr)));
        else if (w == "*(p + q)") e = ind(node(op_add, ty_near_ptr, var(p), var(q)));
        else if (w == "far data v") e = var(v);
        ASSERT_NE(e, nullptr);
        std::vector<Word16> memory = common;
        memory.insert(memory.end(), k.memory.begin(), k.memory.end());
        std::string error;
        uint16_t ax = run16(load_ax(e), at, memory, &error);
        ASSERT_EQ(error, "");
        EXPECT_EQ(ax, k.ax) << std::hex << ax;
        if (w == "*(p + q)") {
            // With AX kept the load goes to CX and AX survives the code that
            // computes the address.
            fresh();
            e = ind(node(op_add, ty_near_ptr, var(p), var(q)));
            uint16_t cx = 0;
            ax = run16(load_ax(e, 1u << reg_ax, reg_cx), at, memory, &error, &cx);
            ASSERT_EQ(error, "");
            EXPECT_EQ(cx, k.ax) << std::hex << cx;
            EXPECT_EQ(ax, 0x5555) << std::hex << ax;
        }
    }
}

// A far pointer used twice is loaded once: the second access goes through
// the ES and index register that hold it.
TEST_F(EaFar16Test, SharedFarPointerIsLoadedOnce)
{
    if (std::string why = disasm_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    Symbol *fp = symbol("fp", ty_far_ptr, kind_data);
    ExprNode *shared = var(fp);
    shared->count = 2;
    ExprNode *first = node(op_ind, ty_int, shared);
    ExprNode *second = node(op_ind, ty_int, node(op_add, ty_far_ptr, shared, cnst(2)));
    cg_init_use_counts(first);
    CodeItem *a = load_ax(first);
    CodeItem *b = load_ax(second);
    EXPECT_EQ(text16(a), "les bx, ptr [0x1234]; mov ax, word ptr es:[bx]");
    EXPECT_EQ(text16(b), "mov ax, word ptr es:[bx + 2]");
}

// A far address that is not a variable in memory: whatever registers its
// value arrives in, its segment word ends in ES and its offset in an index
// register that addresses the load.
TEST_F(EaFar16Test, FarConstantAddressGoesThroughEs)
{
    if (std::string why = disasm_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    ExprNode *k = node(op_const, ty_far_ptr);
    expr_set_value_int(k, 0xB8000010);
    std::string t = text16(load_ax(node(op_ind, ty_int, k)));
    // The last instruction reads ES:[r]; before it ES gets the register
    // that was loaded with the segment 0xB800, and r the offset 0x10.
    size_t es = t.find("mov es, ");
    ASSERT_NE(es, std::string::npos) << t;
    std::string seg_reg = t.substr(es + 8, 2);
    EXPECT_NE(t.find("mov " + seg_reg + ", 0xb800"), std::string::npos) << t;
    size_t last = t.rfind("; ");
    std::string load = t.substr(last + 2);
    ASSERT_EQ(load.rfind("mov ax, word ptr es:[", 0), 0u) << t;
    std::string off_reg = load.substr(21, 2);
    EXPECT_TRUE(off_reg == "bx" || off_reg == "si" || off_reg == "di") << t;
    EXPECT_NE(t.find("mov " + off_reg + ", 0x10"), std::string::npos) << t;
    EXPECT_LT(es, last);
}

// The segment word of a far address kept as a common subexpression: a
// register that cannot address memory receives the segment the operand
// reads through.
TEST_F(EaFar16Test, SegmentWordOfASharedFarAddress)
{
    if (std::string why = disasm_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        uint8_t modrm;
        uint32_t flags;
        uint32_t keep;
        const char *code;
    } cases[] = {
        {0x07, ci_seg_es, 0, "mov cx, es"},                 // ES:[BX]
        {0x87, 0, 0, "mov cx, ds"},                         // [BX + g]
        {0x82, 0, 1u << reg_cx, "mov dx, ss"},              // [BP + SI + a]
        {0x86, 0, 0, "mov cx, ss"},                         // [BP + a]
        {0x06, 0, 0, "mov cx, ds"},                         // [g]
        {0x84, ci_seg_cs, 0, "mov cx, cs"},                 // CS:[SI + c]
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.code);
        fresh();
        CodeItem c{};
        c.modrm = k.modrm;
        c.flags = k.flags;
        CodeItem *list = nullptr;
        uint32_t m = cod_ea_far_cse_segment(&c, k.keep, &list);
        EXPECT_EQ(m, k.keep ? 1u << reg_dx : 1u << reg_cx);
        EXPECT_EQ(text16(list), k.code);
    }
    fresh();
    CodeItem c{};
    CodeItem *list = nullptr;
    EXPECT_EXIT((testsupport::stdout_to_stderr(),
                 cod_ea_far_cse_segment(&c, (1u << reg_cx) | (1u << reg_dx), &list)),
                ::testing::ExitedWithCode(1), "Internal error: cod1 " + std::to_string(COD1_no_index_reg));
}

// A far address shared by two loads: the first puts its offset by LEA into
// an index register and its segment word into CX beside it, the pair noted
// as holding the address; the second reads through ES loaded from CX. Run
// in real mode with DS, SS and the far segment apart, both loads must read
// the word the address names, through the segment it names.
TEST_F(EaFar16Test, SharedFarAddressIsKeptInARegisterPair)
{
    if (std::string why = testsupport::unicorn_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char *what;
        Word16 target;          // the word the address names
        uint32_t first_segment;  // the first load's override
    };
    // fp points to FAR_SEG:0x40 and i is 4; g is at DS:0x150, a at SS:0x160.
    const std::vector<Word16> common = {{DS_SEG, 0x120, 0x40}, {DS_SEG, 0x122, FAR_SEG}, {DS_SEG, 0x140, 4},
                                        {FAR_SEG, 0x46, 0xBAD}, {DS_SEG, 0x154, 0xBAD}, {SS_SEG, 0x164, 0xBAD}};
    const Case cases[] = {
        {"*(fp + 6)", {FAR_SEG, 0x46, 0xA1}, ci_seg_es},
        {"far g[i]", {DS_SEG, 0x154, 0xA2}, 0},
        {"far a[i] on the frame", {SS_SEG, 0x164, 0xA3}, ci_seg_ss},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        Symbol *fp = symbol("fp", ty_far_ptr, kind_data), *i = symbol("i", ty_int, kind_data);
        Symbol *g = symbol("g", ty_int, kind_data), *a = symbol("a", ty_int, kind_auto, sc_auto);
        std::vector<std::pair<Symbol *, uint16_t>> at = {{fp, 0x120}, {i, 0x140}, {g, 0x150}, {a, 0x160}};
        std::string w = k.what;
        ExprNode *addr;
        if (w == "*(fp + 6)")
            addr = node(op_add, ty_far_ptr, var(fp), cnst(6));
        else
            addr = node(op_add, ty_far_ptr, var(i), sym_node(op_relconst, w == "far g[i]" ? g : a, ty_far_ptr));
        addr->count = addr->pending = 1;
        CodeItem *first = load_ax(node(op_ind, ty_int, addr));
        CodeItem *lea = first;
        while (lea && lea->opcode != 0x8D)
            lea = lea->next;
        ASSERT_NE(lea, nullptr) << "no LEA of the shared address";
        unsigned off = (lea->modrm >> 3) & 7;
        EXPECT_TRUE(off == reg_bx || off == reg_si || off == reg_di) << off;
        CodeItem *load = cgen_code_last(first);
        EXPECT_EQ(load->flags & ci_seg_mask, k.first_segment);
        uint32_t held = 0;
        for (unsigned r = 0; r <= reg_es; r++)
            if ((cg_reg_state.cse_valid & (1u << r)) && cg_reg_state.cse_value[r] == addr)
                held |= 1u << r;
        EXPECT_EQ(held, (1u << reg_cx) | (1u << off));
        EXPECT_TRUE(cg_reg_state.cse_needed & (1u << reg_cx));

        // The second load, into DI with AX kept, computes nothing again.
        CodeItem *second = load_ax(node(op_ind, ty_int, addr), 1u << reg_ax, reg_di);
        for (CodeItem *x = second; x; x = x->next)
            EXPECT_NE(x->opcode, 0x8Du);
        EXPECT_EQ(cgen_code_last(second)->flags & ci_seg_mask, (uint32_t)ci_seg_es);

        std::vector<Word16> memory = common;
        memory.push_back(k.target);
        // DI is read back through CX: one more MOV CX, DI.
        CodeItem mov{};
        mov.opcode = 0x8B;
        mov.modrm = 0xC0 | reg_cx << 3 | reg_di;
        CodeItem *list = codelist_join(first, codelist_join(second, cgen_append_copy(nullptr, &mov)));
        std::string error;
        uint16_t cx = 0;
        uint16_t ax = run16(list, at, memory, &error, &cx);
        ASSERT_EQ(error, "");
        EXPECT_EQ(ax, k.target.value) << std::hex << ax;
        EXPECT_EQ(cx, k.target.value) << std::hex << cx;
    }

    // With CX and DX kept the segment word has no register: the address is
    // computed whole, with no LEA.
    fresh();
    Symbol *fp = symbol("fp", ty_far_ptr, kind_data);
    ExprNode *addr = node(op_add, ty_far_ptr, var(fp), cnst(6));
    addr->count = addr->pending = 1;
    for (CodeItem *x = load_ax(node(op_ind, ty_int, addr), (1u << reg_cx) | (1u << reg_dx)); x; x = x->next)
        EXPECT_NE(x->opcode, 0x8Du);
}

// With ES to be kept a far pointer has nowhere to go.
TEST_F(EaFar16Test, FarPointerWithEsKeptIsAnInternalError)
{
    Symbol *fp = symbol("fp", ty_far_ptr, kind_data);
    ExprNode *e = node(op_ind, ty_int, var(fp));
    EXPECT_EXIT((testsupport::stdout_to_stderr(), load_ax(e, mask_es)), ::testing::ExitedWithCode(1),
                "Internal error: cod1 " + std::to_string(COD1_far_es_kept));
}

// Under far helper calls an external code-segment variable is reached
// through ES loaded with its segment, not through CS.
TEST_F(EaFar16Test, ExternalCodeSegmentSymbolUnderFarCalls)
{
    settings.target_env = 0x1;
    Symbol *x = symbol("x", ty_int | mTYcs, kind_extern, sc_extern);
    ExprNode *e = var(x);
    CodeItem *code = load_ax(e);
    CodeItem *last = cgen_code_last(code);
    EXPECT_EQ(last->flags & ci_seg_mask, (uint32_t)ci_seg_es);
    EXPECT_TRUE(code->flags & ci_fix_seg);
    EXPECT_EQ(code->opnd2.s.sym, x);

    // Without them the code segment addresses it.
    fresh();
    settings.target_env = 0;
    code = load_ax(var(x));
    EXPECT_EQ(code->next, nullptr);
    EXPECT_EQ(code->flags & ci_seg_mask, (uint32_t)ci_seg_cs);
}

// SS is not DS: a stack-segment pointer takes the SS override.
TEST_F(EaFar16Test, StackSegmentPointerWhenSsIsNotDs)
{
    settings.winflags |= WFL_w;
    Symbol *ssp = symbol("ssp", ty_ss_ptr, kind_data);
    CodeItem *last = cgen_code_last(load_ax(node(op_ind, ty_int, var(ssp))));
    EXPECT_EQ(last->flags & ci_seg_mask, (uint32_t)ci_seg_ss);
    settings.winflags &= ~WFL_w;
}

}  // namespace
