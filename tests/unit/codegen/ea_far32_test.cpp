// Far and huge pointers in the 32-bit segmented models (the DOS-extender
// targets): a far pointer is a 32-bit offset followed by a 16-bit segment
// word, six bytes. Memory operands through such a pointer, the flags test
// of one, loads of its segment word and far addresses of symbols, read back
// through capstone in 32-bit mode. Symbol operands are turned into
// constants first (a memory operand into 0x1000 plus its offset, an
// immediate address into 0x2000 plus its offset, a segment fixup into
// 0x3000) so that the offset each instruction reads shows in the text; the
// symbols are checked on the records.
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

// Where the runs place the code, the frame (EBP), the descriptor table,
// and the far data segment's selector.
constexpr uint32_t CODE_AT = 0x100000, FRAME_AT = 0x20000, GDT_AT = 0x40000;
constexpr uint16_t FAR_SEG = 0x3000;
constexpr uint32_t FAR_BASE = FAR_SEG * 16u;

constexpr uint32_t AX = 1u << reg_ax, DX = 1u << reg_dx, BX = 1u << reg_bx, SI = 1u << reg_si;

class EaFar32Test : public testsupport::BuiltTreeTest {
protected:
    int8_t saved_far = 0, saved_huge = 0;

    void SetUp() override
    {
        BuiltTreeTest::SetUp();
        enter(4, ENV_mx);
        saved_far = ty_size_table[ty_far_ptr];
        saved_huge = ty_size_table[ty_huge_ptr];
        ty_size_table[ty_far_ptr] = 6;
        ty_size_table[ty_huge_ptr] = 6;
        const_type = ty_long;
    }
    void TearDown() override
    {
        ty_size_table[ty_far_ptr] = saved_far;
        ty_size_table[ty_huge_ptr] = saved_huge;
        BuiltTreeTest::TearDown();
    }
    Symbol *symbol(const char *name, uint32_t ty, unsigned location, int8_t sclass = sc_global)
    {
        return make_symbol(name, ty, location, sclass);
    }
    // Symbol operands into constants by `addr`, segment fixups into `seg`.
    template <class Addr>
    static void resolve(CodeItem *list, Addr addr, uint32_t seg)
    {
        for (CodeItem *i = list; i; i = i->next) {
            if (i->kind1 == kind_disp) {
                i->kind1 = kind_const;
            } else if (i->kind1 != kind_none && i->kind1 != kind_const) {
                i->opnd1.value = (uint32_t)(addr(i->opnd1.s.sym, false) + i->opnd1.s.offset);
                i->kind1 = kind_const;
            }
            if (i->kind2 != kind_none && i->kind2 != kind_const) {
                i->opnd2.value = (i->flags & ci_fix_seg) ? seg : (uint32_t)(addr(i->opnd2.s.sym, true) + i->opnd2.s.offset);
                i->kind2 = kind_const;
            }
            i->flags &= ~(ci_fix_seg | ci_fix_off);
        }
    }
    // Runs the list in 32-bit protected mode over the memory words given
    // and returns EAX (ZF in *zf). DS and SS are flat; the far data
    // segment's selector is FAR_SEG, whose descriptor has base FAR_SEG * 16
    // (so that the reading does not depend on whether the emulator takes
    // the selector through the descriptor table). Symbols are at the
    // offsets `at` gives.
    uint32_t run32(CodeItem *list, const std::vector<std::pair<Symbol *, uint32_t>> &at,
                   const std::vector<std::pair<uint32_t, uint32_t>> &memory, std::string *error, bool *zf = nullptr)
    {
        resolve(list, [&](Symbol *sym, bool) -> uint32_t {
            for (auto &[s, off] : at)
                if (s == sym)
                    return off;
            ADD_FAILURE() << "no address for " << sym->name;
            return 0;
        }, FAR_SEG);
        std::vector<uint8_t> bytes = encode(list);
        uint32_t eax = 0;
#ifdef QUILLAN_HAVE_UNICORN
        uc_engine *uc;
        if (uc_open(UC_ARCH_X86, UC_MODE_32, &uc) != UC_ERR_OK) {
            *error = "uc_open failed";
            return 0;
        }
        uc_mem_map(uc, 0, 0x200000, UC_PROT_ALL);
        uc_mem_write(uc, CODE_AT, bytes.data(), bytes.size());
        // The descriptor table: flat code and data, and the far segment.
        auto descriptor = [&](unsigned sel, uint32_t base, uint32_t limit, uint8_t access, uint8_t flags) {
            uint8_t d[8] = {(uint8_t)limit, (uint8_t)(limit >> 8), (uint8_t)base, (uint8_t)(base >> 8),
                            (uint8_t)(base >> 16), access, (uint8_t)(flags << 4 | ((limit >> 16) & 0xF)),
                            (uint8_t)(base >> 24)};
            uc_mem_write(uc, GDT_AT + sel, d, 8);
        };
        descriptor(0x08, 0, 0xFFFFF, 0x9A, 0xC);
        descriptor(0x10, 0, 0xFFFFF, 0x92, 0xC);
        descriptor(FAR_SEG, FAR_SEG * 16u, 0xFFFF, 0x92, 0x4);
        uc_x86_mmr gdtr{0, GDT_AT, FAR_SEG + 7, 0};
        uc_reg_write(uc, UC_X86_REG_GDTR, &gdtr);
        for (auto &[addr, v] : memory)
            uc_mem_write(uc, addr, &v, 4);
        const std::pair<int, uint32_t> regs[] = {
            {UC_X86_REG_EAX, 0x55555555}, {UC_X86_REG_EBP, FRAME_AT}, {UC_X86_REG_ESP, 0x1FFF00}};
        for (auto &[id, v] : regs)
            uc_reg_write(uc, id, &v);
        uc_err err = uc_emu_start(uc, CODE_AT, CODE_AT + bytes.size(), 0, 1000);
        if (err != UC_ERR_OK)
            *error = uc_strerror(err);
        uc_reg_read(uc, UC_X86_REG_EAX, &eax);
        if (zf) {
            uint32_t fl = 0;
            uc_reg_read(uc, UC_X86_REG_EFLAGS, &fl);
            *zf = fl & 0x40;
        }
        uc_close(uc);
#else
        (void)memory;
        (void)zf;
        *error = "unicorn is not installed";
#endif
        return eax;
    }
    // The list's 32-bit disassembly.
    std::string text32(CodeItem *list)
    {
        resolve(list, [](Symbol *, bool imm) { return imm ? 0x2000u : 0x1000u; }, 0x3000);
        return disasm_listing(encode(list), DisasmMode::m32);
    }
};

// The memory operand of each address form, and the segment it reads through.
TEST_F(EaFar32Test, AddressForms)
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
        // Offset and segment word by one LES r32, the load through ES.
        {"*fp", 0, "les ebx, ptr [0x1000]; mov eax, dword ptr es:[ebx]", ci_seg_es},
        {"*(fp + 6)", 0, "les ebx, ptr [0x1000]; mov eax, dword ptr es:[ebx + 6]", ci_seg_es},
        {"*(hp + 6)", 0, "les ebx, ptr [0x1000]; mov eax, dword ptr es:[ebx + 6]", ci_seg_es},
        {"*(fp + 6), EBX kept", BX, "les esi, ptr [0x1000]; mov eax, dword ptr es:[esi + 6]", ci_seg_es},
        {"*(fp + 6), EBX ESI kept", BX | SI, "les edi, ptr [0x1000]; mov eax, dword ptr es:[edi + 6]", ci_seg_es},
        // A far pointer on the frame.
        {"*lfp", 0, "les ebx, ptr [ebp + 0x1000]; mov eax, dword ptr es:[ebx]", ci_seg_es},
        // A near pointer stays as it was: any register, no override.
        {"*(p + 6)", 0, "mov eax, dword ptr [0x1000]; mov eax, dword ptr [eax + 6]", 0},
        // A variable of a far data segment: its segment into ES first.
        {"far data v", 0, "mov eax, 0x3000; mov es, eax; mov eax, dword ptr es:[0x1000]", ci_seg_es},
        {"far data v, EAX kept", AX, "mov ecx, 0x3000; mov es, ecx; mov eax, dword ptr es:[0x1000]", ci_seg_es},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        Symbol *p = symbol("p", ty_near_ptr, kind_data);
        Symbol *fp = symbol("fp", ty_far_ptr, kind_data), *hp = symbol("hp", ty_huge_ptr, kind_data);
        Symbol *lfp = symbol("lfp", ty_far_ptr, kind_auto, sc_auto);
        Symbol *v = symbol("v", ty_long, kind_far_data);
        std::string w = k.what;
        ExprNode *e = nullptr;
        Symbol *first = nullptr;   // the symbol of the first instruction
        auto ind = [&](ExprNode *addr) { return node(op_ind, ty_long, addr); };
        auto plus = [&](ExprNode *l, ExprNode *r) { return node(op_add, l->eflags, l, r); };
        if (w == "*fp") e = ind(var(fp)), first = fp;
        else if (w.rfind("*(fp + 6)", 0) == 0) e = ind(plus(var(fp), cnst(6))), first = fp;
        else if (w == "*(hp + 6)") e = ind(plus(var(hp), cnst(6))), first = hp;
        else if (w == "*lfp") e = ind(var(lfp)), first = lfp;
        else if (w == "*(p + 6)") e = ind(plus(var(p), cnst(6))), first = p;
        else if (w.rfind("far data v", 0) == 0) e = var(v), first = v;
        ASSERT_NE(e, nullptr);
        CodeItem *code = load_ax(e, k.keep);
        ASSERT_NE(code, nullptr);
        CodeItem *last = cgen_code_last(code);
        EXPECT_EQ(last->flags & ci_seg_mask, k.segment);
        if (first == v) {
            EXPECT_TRUE(code->flags & ci_fix_seg);
            EXPECT_EQ(code->opnd2.s.sym, v);
            EXPECT_EQ(last->opnd1.s.sym, v);
        } else {
            EXPECT_EQ(code->opnd1.s.sym, first);
        }
        EXPECT_EQ(text32(code), k.code);
    }
}

// A far pointer plus an index: the pointer is loaded whole by LES (the
// add wants ES for its left operand) or as a register pair whose segment
// word then goes to ES; either way the index is added to the offset alone
// and the load reads ES:[offset register].
TEST_F(EaFar32Test, FarPointerPlusIndex)
{
    if (std::string why = disasm_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    Symbol *fp = symbol("fp", ty_far_ptr, kind_data), *i = symbol("i", ty_long, kind_data);
    ExprNode *e = node(op_ind, ty_long, node(op_add, ty_far_ptr, var(fp), var(i)));
    CodeItem *code = load_ax(e);
    EXPECT_EQ(cgen_code_last(code)->flags & ci_seg_mask, (uint32_t)ci_seg_es);
    std::string t = text32(code);
    size_t last = t.rfind("; ");
    std::string load = t.substr(last + 2);
    ASSERT_EQ(load.rfind("mov eax, dword ptr es:[e", 0), 0u) << t;
    std::string off_reg = load.substr(23, 3);
    EXPECT_TRUE(off_reg == "ebx" || off_reg == "esi" || off_reg == "edi") << t;
    EXPECT_EQ(t.find("dword ptr [0x1004]"), std::string::npos) << t;
    if (t.rfind("les ", 0) == 0) {
        EXPECT_EQ(t.substr(4, 3), off_reg) << t;
        EXPECT_NE(t.find("add " + off_reg + ", dword ptr [0x1000]"), std::string::npos) << t;
        return;
    }
    // The segment word read as a word at offset 4, the offset at 0.
    size_t seg = t.find(", word ptr [0x1004]");
    ASSERT_NE(seg, std::string::npos) << t;
    std::string seg_reg = t.substr(seg - 2, 2);
    EXPECT_NE(t.find("mov es, e" + seg_reg), std::string::npos) << t;
}

// A far pointer as a value: the segment word is a word (its high half is
// not read), and a flags test widens it with MOVZX before ORing in the
// offset, so that a null offset and segment tests as zero whatever lies
// beyond the six bytes.
TEST_F(EaFar32Test, LeafLoadsAndFlagsOfAFarPointer)
{
    if (std::string why = disasm_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    Symbol *fp = symbol("fp", ty_far_ptr, kind_data);
    uint32_t wanted = DX | AX;
    CodeItem *code = cod_gen_load_leaf(var(fp), &wanted);
    EXPECT_EQ(wanted, DX | AX);
    EXPECT_EQ(text32(code), "mov dx, word ptr [0x1004]; mov eax, dword ptr [0x1000]");

    fresh();
    wanted = mask_flags;
    code = cod_gen_load_leaf(var(fp), &wanted);
    EXPECT_EQ(code->opnd1.s.sym, fp);
    EXPECT_TRUE(cgen_code_last(code)->flags & ci_flags_used);
    EXPECT_EQ(text32(code), "movzx eax, word ptr [0x1004]; or eax, dword ptr [0x1000]");

    // Wanted with ES: offset and segment by one LES.
    fresh();
    wanted = mask_es | BX | SI;
    code = cod_gen_load_leaf(var(fp), &wanted);
    EXPECT_EQ(wanted, mask_es | BX);
    EXPECT_EQ(text32(code), "les ebx, ptr [0x1000]");

    // A long long keeps its two full words.
    fresh();
    Symbol *ll = symbol("ll", ty_llong, kind_data);
    wanted = mask_flags;
    EXPECT_EQ(text32(cod_gen_load_leaf(var(ll), &wanted)), "mov eax, dword ptr [0x1004]; or eax, dword ptr [0x1000]");
}

// The flags of a far pointer held in a register pair: a scratch register
// gets the segment word by MOVZX (the pair's high register may hold
// anything above it) and the offset is ORed in; the pair is left intact.
TEST_F(EaFar32Test, FlagsOfAFarPointerInRegisters)
{
    if (std::string why = disasm_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        uint32_t type;
        int keep_value;
        const char *code;
    } cases[] = {
        {ty_far_ptr, 0, "movzx ecx, dx; or ecx, eax"},
        {ty_far_ptr, 1, "movzx ecx, dx; or ecx, eax"},
        {ty_huge_ptr, 0, "movzx ecx, dx; or ecx, eax"},
        // Two full words: the high register itself, unless kept.
        {ty_llong, 0, "or edx, eax"},
        {ty_llong, 1, "mov ecx, edx; or ecx, eax"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.code);
        fresh();
        CodeItem *code = cod_gen_test_result(DX | AX, k.type, k.keep_value);
        EXPECT_TRUE(cgen_code_last(code)->flags & ci_flags_used);
        EXPECT_EQ(text32(code), k.code);
    }
}

// The far address of a symbol: the segment from a segment relocation for
// far data, from DS for ordinary data, and on to ES when ES is wanted; the
// offset by MOV r, offset.
TEST_F(EaFar32Test, FarSymbolAddresses)
{
    if (std::string why = disasm_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char *what;
        bool far_data;
        uint32_t wanted;
        const char *code;
    } cases[] = {
        {"&v into ES:EBX", true, mask_es | BX, "mov eax, 0x3000; mov es, eax; mov ebx, 0x2000"},
        {"&g into ES:EBX", false, mask_es | BX, "mov eax, ds; mov es, eax; mov ebx, 0x2000"},
        {"&v into EDX:EAX", true, DX | AX, "mov edx, 0x3000; mov eax, 0x2000"},
        {"&g into EDX:EAX", false, DX | AX, "mov edx, ds; mov eax, 0x2000"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        Symbol *s = k.far_data ? symbol("v", ty_long, kind_far_data) : symbol("g", ty_long, kind_data);
        ExprNode *e = sym_node(op_relconst, s, ty_far_ptr);
        uint32_t wanted = k.wanted;
        CodeItem *code = cod_gen_symbol_address(e, &wanted);
        EXPECT_EQ(wanted, k.wanted);
        EXPECT_EQ(cgen_code_last(code)->opnd2.s.sym, s);
        EXPECT_EQ(text32(code), k.code);
    }
}

// The segment word of a far address kept as a common subexpression, in
// the 32-bit forms: SS for EBP with a displacement and for ESP, DS for the
// others, the override when there is one.
TEST_F(EaFar32Test, SegmentWordOfASharedFarAddress)
{
    if (std::string why = disasm_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        uint8_t modrm, sib;
        uint32_t flags;
        uint32_t keep;
        const char *code;
    } cases[] = {
        {0x03, 0, ci_seg_es, 0, "mov ecx, es"},          // ES:[EBX]
        {0x83, 0, 0, 0, "mov ecx, ds"},                  // [EBX + g]
        {0x85, 0, 0, 1u << reg_cx, "mov edx, ss"},       // [EBP + a]
        {0x84, 0x24, 0, 0, "mov ecx, ss"},               // [ESP + a]
        {0x84, 0x35, 0, 0, "mov ecx, ss"},               // [EBP + ESI + a]
        {0x04, 0x35, 0, 0, "mov ecx, ds"},               // [ESI + g], no base
        {0x05, 0, 0, 0, "mov ecx, ds"},                  // [g]
        {0x86, 0, ci_seg_cs, 0, "mov ecx, cs"},          // CS:[ESI + c]
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.code);
        fresh();
        CodeItem c{};
        c.modrm = k.modrm;
        c.sib = k.sib;
        c.flags = k.flags;
        CodeItem *list = nullptr;
        uint32_t m = cod_ea_far_cse_segment(&c, k.keep, &list);
        EXPECT_EQ(m, k.keep ? DX : 1u << reg_cx);
        EXPECT_EQ(text32(list), k.code);
    }
}

// With ES to be kept a far pointer has nowhere to go.
TEST_F(EaFar32Test, FarPointerWithEsKeptIsAnInternalError)
{
    Symbol *fp = symbol("fp", ty_far_ptr, kind_data);
    ExprNode *e = node(op_ind, ty_long, var(fp));
    EXPECT_EXIT((testsupport::stdout_to_stderr(), load_ax(e, mask_es)), ::testing::ExitedWithCode(1),
                "Internal error: cod1 " + std::to_string(COD1_far_es_kept));
}

// What the forms read, run with the far segment apart from DS: each load
// must read the word the C expression names, through the pointer's
// segment.
TEST_F(EaFar32Test, FormsReadTheRightWord)
{
    if (std::string why = testsupport::unicorn_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char *what;
        std::vector<std::pair<uint32_t, uint32_t>> memory;
        uint32_t eax;
    };
    // fp and hp point to FAR_SEG:0x40, the frame's lfp to FAR_SEG:0x80; i
    // is 8. Beyond each far pointer's six bytes lies a word that must not
    // be read as part of it.
    const std::vector<std::pair<uint32_t, uint32_t>> common = {
        {0x10100, 0x40}, {0x10104, 0xBEEF0000u | FAR_SEG}, {0x10110, 0x40}, {0x10114, FAR_SEG},
        {0x10120, 8}, {FRAME_AT + 0x30, 0x80}, {FRAME_AT + 0x34, FAR_SEG}};
    const Case cases[] = {
        {"*fp", {{FAR_BASE + 0x40, 0xA1}, {0x40, 0xBAD}}, 0xA1},
        {"*(fp + 6)", {{FAR_BASE + 0x46, 0xA2}, {0x46, 0xBAD}}, 0xA2},
        {"*(hp + 6)", {{FAR_BASE + 0x46, 0xA3}}, 0xA3},
        {"fp[i]", {{FAR_BASE + 0x48, 0xA4}, {0x48, 0xBAD}}, 0xA4},
        {"fp[i << 2]", {{FAR_BASE + 0x60, 0xA7}, {0x60, 0xBAD}}, 0xA7},
        {"*lfp", {{FAR_BASE + 0x80, 0xA5}, {0x80, 0xBAD}}, 0xA5},
        {"far data v", {{FAR_BASE + 0x170, 0xA6}, {0x170, 0xBAD}}, 0xA6},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        Symbol *fp = symbol("fp", ty_far_ptr, kind_data), *hp = symbol("hp", ty_huge_ptr, kind_data);
        Symbol *i = symbol("i", ty_long, kind_data), *v = symbol("v", ty_long, kind_far_data);
        Symbol *lfp = symbol("lfp", ty_far_ptr, kind_auto, sc_auto);
        std::vector<std::pair<Symbol *, uint32_t>> at = {{fp, 0x10100}, {hp, 0x10110}, {i, 0x10120},
                                                         {v, 0x170}, {lfp, 0x30}};
        auto ind = [&](ExprNode *addr) { return node(op_ind, ty_long, addr); };
        auto plus = [&](ExprNode *l, ExprNode *r) { return node(op_add, l->eflags, l, r); };
        std::string w = k.what;
        ExprNode *e = nullptr;
        if (w == "*fp") e = ind(var(fp));
        else if (w == "*(fp + 6)") e = ind(plus(var(fp), cnst(6)));
        else if (w == "*(hp + 6)") e = ind(plus(var(hp), cnst(6)));
        else if (w == "fp[i]") e = ind(plus(var(fp), var(i)));
        else if (w == "fp[i << 2]") e = ind(node(op_add, ty_far_ptr, node(op_shl, ty_long, var(i), cnst(2)), var(fp)));
        else if (w == "*lfp") e = ind(var(lfp));
        else if (w == "far data v") e = var(v);
        ASSERT_NE(e, nullptr);
        std::vector<std::pair<uint32_t, uint32_t>> memory = common;
        memory.insert(memory.end(), k.memory.begin(), k.memory.end());
        std::string error;
        uint32_t eax = run32(load_ax(e), at, memory, &error);
        ASSERT_EQ(error, "");
        EXPECT_EQ(eax, k.eax) << std::hex << eax;
    }
}

// The flags test of a far pointer in memory reads its six bytes alone: a
// null pointer followed by other data tests as zero, a pointer with only
// its segment word set as nonzero.
TEST_F(EaFar32Test, FlagsTestReadsTheSixBytes)
{
    if (std::string why = testsupport::unicorn_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        uint32_t offset, high;   // the offset, and the word at +4 (segment below)
        bool zero;
    } cases[] = {{0, 0xBEEF0000u, true}, {0, 0x00000001u, false}, {0x10, 0, false}, {0, 0, true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.high);
        fresh();
        Symbol *fp = symbol("fp", ty_far_ptr, kind_data);
        uint32_t wanted = mask_flags;
        std::string error;
        bool zf = false;
        run32(cod_gen_load_leaf(var(fp), &wanted), {{fp, 0x10100}}, {{0x10100, k.offset}, {0x10104, k.high}}, &error,
              &zf);
        ASSERT_EQ(error, "");
        EXPECT_EQ(zf, k.zero);
    }
}

// When variables are kept in registers as common subexpressions, a far
// pointer used twice is loaded once: the second access goes through ES and
// the index register that hold it.
TEST_F(EaFar32Test, SharedFarPointerIsLoadedOnce)
{
    if (std::string why = disasm_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    int saved_mode = cgcod.alloc_mode;
    cgcod.alloc_mode = 2;
    Symbol *fp = symbol("fp", ty_far_ptr, kind_data);
    ExprNode *shared = var(fp);
    shared->count = 2;
    ExprNode *first = node(op_ind, ty_long, shared);
    ExprNode *second = node(op_ind, ty_long, node(op_add, ty_far_ptr, shared, cnst(8)));
    cg_init_use_counts(first);
    CodeItem *a = load_ax(first);
    CodeItem *b = load_ax(second);
    EXPECT_EQ(text32(a), "les ebx, ptr [0x1000]; mov eax, dword ptr es:[ebx]");
    EXPECT_EQ(text32(b), "mov eax, dword ptr es:[ebx + 8]");
    cgcod.alloc_mode = saved_mode;
}

// A far address shared by two loads in the 32-bit form: the offset by LEA,
// the segment word in ECX, the second load through ES loaded from it; run
// with the far segment apart from DS, both loads read the far word.
TEST_F(EaFar32Test, SharedFarAddressIsKeptInARegisterPair)
{
    if (std::string why = testsupport::unicorn_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    Symbol *fp = symbol("fp", ty_far_ptr, kind_data);
    ExprNode *addr = node(op_add, ty_far_ptr, var(fp), cnst(8));
    addr->count = addr->pending = 1;
    CodeItem *first = load_ax(node(op_ind, ty_long, addr), DX, reg_dx);
    uint32_t held = 0;
    for (unsigned r = 0; r <= reg_es; r++)
        if ((cg_reg_state.cse_valid & (1u << r)) && cg_reg_state.cse_value[r] == addr)
            held |= 1u << r;
    ASSERT_TRUE(held & (1u << reg_cx)) << std::hex << held;
    unsigned off = cg_lowest_reg(held & ~(1u << reg_cx));
    EXPECT_TRUE(off == reg_ax || off == reg_bx || off == reg_si || off == reg_di) << off;   // a low word
    CodeItem *second = load_ax(node(op_ind, ty_long, addr), DX);
    for (CodeItem *x = second; x; x = x->next)
        EXPECT_NE(x->opcode, 0x8Du);
    CodeItem add{};
    add.opcode = 0x03;   // ADD EAX, EDX
    add.modrm = 0xC0 | reg_ax << 3 | reg_dx;
    CodeItem *list = codelist_join(first, codelist_join(second, cgen_append_copy(nullptr, &add)));
    std::string error;
    uint32_t eax = run32(list, {{fp, 0x10100}},
                         {{0x10100, 0x40}, {0x10104, FAR_SEG}, {FAR_BASE + 0x48, 0x1234}, {0x48, 0xBAD}}, &error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(eax, 2u * 0x1234) << std::hex << eax;
}

}  // namespace
