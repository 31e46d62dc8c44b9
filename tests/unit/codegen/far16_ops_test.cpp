// Far and huge pointers through the 16-bit operator generators: pointer
// arithmetic on the offset word, huge-pointer normalisation, far pointers
// loaded by LES, indirections yielding far pointers, and result moves of a
// register pair into another. The code runs in unicorn real mode with DS,
// SS and a far data segment apart, the expectations computed from the
// memory the test lays out; shapes are read back by capstone in 16-bit mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod2.h"
#include "codegen/cod3.h"
#include "include/code.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "parser/rtlsym.h"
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

constexpr uint32_t AX = 1u << reg_ax, CX = 1u << reg_cx, DX = 1u << reg_dx, BX = 1u << reg_bx,
                   SI = 1u << reg_si, DI = 1u << reg_di, ES = mask_es;

constexpr uint16_t DS_SEG = 0x1000, SS_SEG = 0x2000, FAR_SEG = 0x3000;
constexpr uint32_t CODE_AT = 0x8000;
constexpr uint16_t AHSHIFT = 12;   // real mode: a segment step of 64K

struct Word16 {
    uint16_t seg, off, value;
};

// The general registers and ES by register number (ES at index 8).
struct Regs16 {
    uint16_t r[9] = {};
    uint16_t &of(unsigned reg) { return r[reg == reg_es ? 8 : reg]; }
};

class Far16OpsTest : public testsupport::BuiltTreeTest {
protected:
    std::vector<std::pair<Symbol *, uint16_t>> at;

    void SetUp() override
    {
        BuiltTreeTest::SetUp();
        enter(2, 0);
    }
    // A symbol of the data segment at `offset`.
    Symbol *symbol(const char *name, uint32_t ty, uint16_t offset, unsigned location = kind_data)
    {
        Symbol *s = make_symbol(name, ty, location);
        at.push_back({s, offset});
        return s;
    }
    uint16_t offset_of(Symbol *sym)
    {
        if (sym == rtlsym_table[6])
            return AHSHIFT;
        for (auto &[s, off] : at)
            if (s == sym)
                return off;
        ADD_FAILURE() << "no address for " << sym->name;
        return 0;
    }
    // Symbol operands become their offsets (_AHSHIFT its value), bare
    // displacements constants.
    void resolve(CodeItem *list)
    {
        for (CodeItem *i = list; i; i = i->next) {
            if (i->kind1 == kind_disp) {
                i->kind1 = kind_const;
            } else if (i->kind1 != kind_none && i->kind1 != kind_const) {
                i->opnd1.value = (uint16_t)(offset_of(i->opnd1.s.sym) + i->opnd1.s.offset);
                i->kind1 = kind_const;
            }
            if (i->kind2 != kind_none && i->kind2 != kind_const) {
                i->opnd2.value = (uint16_t)(offset_of(i->opnd2.s.sym) + i->opnd2.s.offset);
                i->kind2 = kind_const;
            }
            i->flags &= ~(ci_fix_seg | ci_fix_off);
        }
    }
    // Runs the list in real mode over the memory words, the registers
    // starting as `in` (ES 0 unless set); returns them at the end.
    Regs16 run16(CodeItem *list, const std::vector<Word16> &memory, std::string *error, Regs16 in = {})
    {
        resolve(list);
        std::vector<uint8_t> bytes = encode(list);
        Regs16 out;
#ifdef QUILLAN_HAVE_UNICORN
        uc_engine *uc;
        if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK) {
            *error = "uc_open failed";
            return out;
        }
        uc_mem_map(uc, 0, 0x100000, UC_PROT_ALL);
        uc_mem_write(uc, CODE_AT, bytes.data(), bytes.size());
        for (const Word16 &w : memory)
            uc_mem_write(uc, (uint32_t)w.seg * 16 + w.off, &w.value, 2);
        const int ids[9] = {UC_X86_REG_AX, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_BX, UC_X86_REG_SP,
                            UC_X86_REG_BP, UC_X86_REG_SI, UC_X86_REG_DI, UC_X86_REG_ES};
        in.r[reg_sp] = 0xFFF0;
        in.r[reg_bp] = 0;
        for (int k = 0; k < 9; k++) {
            uint64_t v = in.r[k];
            uc_reg_write(uc, ids[k], &v);
        }
        const std::pair<int, uint16_t> segs[] = {{UC_X86_REG_CS, 0}, {UC_X86_REG_DS, DS_SEG}, {UC_X86_REG_SS, SS_SEG}};
        for (auto &[id, v] : segs) {
            uint64_t wide = v;
            uc_reg_write(uc, id, &wide);
        }
        uc_err err = uc_emu_start(uc, CODE_AT, CODE_AT + bytes.size(), 0, 1000);
        if (err != UC_ERR_OK)
            *error = uc_strerror(err);
        for (int k = 0; k < 9; k++) {
            uint64_t v = 0;
            uc_reg_read(uc, ids[k], &v);
            out.r[k] = (uint16_t)v;
        }
        uc_close(uc);
#else
        (void)memory;
        (void)in;
        *error = "unicorn is not installed";
#endif
        return out;
    }
    std::string text16(CodeItem *list)
    {
        resolve(list);
        return disasm_listing(encode(list), DisasmMode::m16);
    }
    // The segment and offset of a far value in the registers `m`.
    static void far_parts(Regs16 &r, uint32_t m, uint16_t *seg, uint16_t *off)
    {
        uint32_t high = cod_pair_high(m);
        *seg = r.of(cg_lowest_reg(high));
        *off = r.of(cg_lowest_reg(m & ~high));
    }
};

// A far pointer plus or minus an index changes its offset word alone,
// whichever pair the pointer lands in: with AX kept it is CX:BX, where
// the segment is the lowest register of the pair.
TEST_F(Far16OpsTest, FarPointerArithmeticChangesTheOffsetOnly)
{
    if (std::string why = testsupport::unicorn_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char *what;
        uint8_t op;
        uint32_t wanted, keep;
    } cases[] = {
        {"fp + i", op_add, cod_alloc_regs, 0},
        {"fp + i, AX kept", op_add, cod_alloc_regs & ~AX, AX},
        {"fp - i, AX kept", op_sub, cod_alloc_regs & ~AX, AX},
        {"fp + i into ES", op_add, BX | SI | DI | ES, 0},
        {"fp + i into ES, BX kept", op_add, SI | DI | ES, BX},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        at.clear();
        Symbol *fp = symbol("fp", ty_far_ptr, 0x120), *i = symbol("i", ty_int, 0x140);
        const std::vector<Word16> memory = {{DS_SEG, 0x120, 0xFFF0}, {DS_SEG, 0x122, FAR_SEG}, {DS_SEG, 0x140, 0x24}};
        ExprNode *e = node(k.op, ty_far_ptr, var(fp), var(i));
        uint32_t m = k.wanted;
        CodeItem *code = cg_gen_expr_keep(e, &m, k.keep, 0);
        ASSERT_NE(m & ~mask_flags, 0u);
        EXPECT_EQ(m & ~k.wanted, 0u);
        EXPECT_EQ(m & k.keep, 0u);
        std::string error;
        Regs16 in;
        in.r[reg_ax] = in.r[reg_bx] = 0x5555;
        Regs16 out = run16(code, memory, &error, in);
        ASSERT_EQ(error, "");
        uint16_t seg, off;
        far_parts(out, m, &seg, &off);
        EXPECT_EQ(seg, FAR_SEG) << std::hex << seg;
        // The offset wraps within its segment.
        EXPECT_EQ(off, (uint16_t)(k.op == op_add ? 0xFFF0 + 0x24 : 0xFFF0 - 0x24)) << std::hex << off;
        for (unsigned r : {reg_ax, reg_bx}) {
            if (k.keep & (1u << r)) {
                EXPECT_EQ(out.of(r), 0x5555);
            }
        }
    }
}

// fp[i] read with AX kept: the element's address is computed in a pair
// that is then moved for ES addressing; the load reads the far segment.
TEST_F(Far16OpsTest, FarIndexedLoadWithAxKept)
{
    if (std::string why = testsupport::unicorn_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    Symbol *fp = symbol("fp", ty_far_ptr, 0x120), *i = symbol("i", ty_int, 0x140);
    const std::vector<Word16> memory = {{DS_SEG, 0x120, 0x40}, {DS_SEG, 0x122, FAR_SEG}, {DS_SEG, 0x140, 4},
                                        {FAR_SEG, 0x44, 0xA4}, {DS_SEG, 0x44, 0xBAD}};
    ExprNode *e = node(op_ind, ty_int, node(op_add, ty_far_ptr, var(fp), var(i)));
    CodeItem c{};
    CodeItem *code = cod_gen_ea_instr(e, &c, 0x8B, reg_cx, 0, AX, 0);
    std::string error;
    Regs16 in;
    in.r[reg_ax] = 0x5555;
    Regs16 out = run16(code, memory, &error, in);
    ASSERT_EQ(error, "");
    EXPECT_EQ(out.r[reg_cx], 0xA4) << std::hex << out.r[reg_cx];
    EXPECT_EQ(out.r[reg_ax], 0x5555);
}

// Huge-pointer arithmetic with a long normalises the segment: the carry
// out of the offset and the long's high word move the segment in steps of
// 1 << _AHSHIFT.
TEST_F(Far16OpsTest, HugePointerPlusOrMinusLongIsNormalised)
{
    if (std::string why = testsupport::unicorn_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        uint8_t op;
        bool long_left;
        uint16_t off;
        int32_t n;
    } cases[] = {
        {op_add, false, 0x0010, 0x20},       // no carry
        {op_add, false, 0xFFF0, 0x20},       // carry out of the offset
        {op_add, false, 0x8000, 0x30000},    // high word 3
        {op_add, true, 0x8000, 0x18000},     // long + huge
        {op_sub, false, 0x0010, 0x20},       // borrow
        {op_sub, false, 0x1000, 0x20000},    // two segments down
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << (k.op == op_add ? "+ " : "- ") << std::hex << k.off << " " << k.n);
        fresh();
        at.clear();
        Symbol *hp = symbol("hp", ty_huge_ptr, 0x120), *n = symbol("n", ty_long, 0x140);
        const std::vector<Word16> memory = {{DS_SEG, 0x120, k.off},
                                            {DS_SEG, 0x122, FAR_SEG},
                                            {DS_SEG, 0x140, (uint16_t)k.n},
                                            {DS_SEG, 0x142, (uint16_t)((uint32_t)k.n >> 16)}};
        ExprNode *e = k.long_left ? node(k.op, ty_huge_ptr, var(n), var(hp)) : node(k.op, ty_huge_ptr, var(hp), var(n));
        uint32_t m = cod_alloc_regs;
        CodeItem *code = cg_gen_expr(e, &m, 0);
        std::string error;
        Regs16 out = run16(code, memory, &error);
        ASSERT_EQ(error, "");
        uint16_t seg, off;
        far_parts(out, m, &seg, &off);
        // The linear address moves by n; the offset by n's low word.
        int64_t delta = k.op == op_add ? k.n : -(int64_t)k.n;
        uint32_t sum = (uint32_t)k.off + (uint32_t)(delta & 0xFFFF);
        uint16_t want_off = (uint16_t)sum;
        uint16_t want_seg = (uint16_t)(FAR_SEG + (((uint32_t)(delta >> 16) + (sum >> 16)) << AHSHIFT));
        EXPECT_EQ(off, want_off) << std::hex << off;
        EXPECT_EQ(seg, want_seg) << std::hex << seg;
        EXPECT_EQ((uint32_t)seg * 16 + off, (uint32_t)((int64_t)FAR_SEG * 16 + k.off + delta));
    }
}

// A far pointer wanted with ES is loaded by one LES, from a variable or
// through a pointer; without ES it comes as two word loads.
TEST_F(Far16OpsTest, FarPointerLoads)
{
    if (std::string why = testsupport::unicorn_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    if (std::string why = disasm_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char *what;
        uint32_t wanted;
        const char *code;   // null: not checked
    } cases[] = {
        {"fp", ES | BX, "les bx, ptr [0x120]"},
        {"fp", ES | SI, "les si, ptr [0x120]"},
        {"fp", cod_alloc_regs, nullptr},
        // Tested as well: the segment through a scratch register, not ORed into ES.
        {"fp", ES | BX | mask_flags, "les bx, ptr [0x120]; mov ax, es; or ax, bx"},
        {"*pp", ES | DI, "mov bx, word ptr [0x130]; les di, ptr [bx]"},
        {"*pp", cod_alloc_regs, nullptr},
        {"*fpp", ES | SI, "les bx, ptr [0x124]; les si, ptr es:[bx]"},
        {"*fpp", cod_alloc_regs, nullptr},
    };
    // fp = FAR_SEG:0x40; pp (near) points to DS:0x150 holding FAR_SEG:0x60;
    // fpp (far) points to FAR_SEG:0x10 holding 0x4000:0x70.
    const std::vector<Word16> memory = {{DS_SEG, 0x120, 0x40},   {DS_SEG, 0x122, FAR_SEG}, {DS_SEG, 0x124, 0x10},
                                        {DS_SEG, 0x126, FAR_SEG}, {DS_SEG, 0x130, 0x150},  {DS_SEG, 0x150, 0x60},
                                        {DS_SEG, 0x152, FAR_SEG}, {FAR_SEG, 0x10, 0x70},   {FAR_SEG, 0x12, 0x4000},
                                        {DS_SEG, 0x10, 0xBAD},    {DS_SEG, 0x12, 0xBAD}};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.what << " wanted " << std::hex << k.wanted);
        for (int pass = 0; pass < 2; pass++) {
            fresh();
            at.clear();
            Symbol *fp = symbol("fp", ty_far_ptr, 0x120), *fpp = symbol("fpp", ty_far_ptr, 0x124);
            Symbol *pp = symbol("pp", ty_near_ptr, 0x130);
            std::string w = k.what;
            ExprNode *e = w == "fp" ? var(fp) : node(op_ind, ty_far_ptr, var(w == "*pp" ? pp : fpp));
            uint32_t m = k.wanted;
            CodeItem *code = cg_gen_expr(e, &m, 0);
            EXPECT_EQ(m & ~k.wanted, 0u);
            if (pass == 1) {
                if (k.code) {
                    EXPECT_EQ(text16(code), k.code);
                }
                continue;
            }
            std::string error;
            Regs16 out = run16(code, memory, &error);
            ASSERT_EQ(error, "");
            uint16_t seg, off;
            far_parts(out, m, &seg, &off);
            uint16_t want_seg = w == "*fpp" ? 0x4000 : FAR_SEG, want_off = w == "fp" ? 0x40 : w == "*pp" ? 0x60 : 0x70;
            EXPECT_EQ(seg, want_seg) << std::hex << seg;
            EXPECT_EQ(off, want_off) << std::hex << off;
        }
    }
}

// A far pointer in one pair moved into another: no word is overwritten
// before it is read, whichever registers the two pairs share.
TEST_F(Far16OpsTest, ResultMoveBetweenPairs)
{
    if (std::string why = testsupport::unicorn_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        uint32_t from, wanted;
    } cases[] = {
        {CX | BX, DX | SI},   // apart
        {DX | AX, CX | BX},   // apart
        {CX | AX, CX | BX},   // the high word stays
        {DX | BX, CX | BX},   // the low word stays
        {ES | BX, DX | AX},   // the segment out of ES
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.from << " -> " << k.wanted);
        fresh();
        at.clear();
        Symbol *fp = symbol("fp", ty_far_ptr, 0x120);
        ExprNode *e = var(fp);
        uint32_t m = k.wanted;
        CodeItem *code = cod_move_result(e, k.from, &m);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(m & ~k.wanted, 0u);
        Regs16 in;
        uint32_t high = cod_pair_high(k.from);
        in.of(cg_lowest_reg(high)) = FAR_SEG;
        in.of(cg_lowest_reg(k.from & ~high)) = 0x1234;
        std::string error;
        Regs16 out = run16(code, {}, &error, in);
        ASSERT_EQ(error, "");
        uint16_t seg, off;
        far_parts(out, m, &seg, &off);
        EXPECT_EQ(seg, FAR_SEG) << std::hex << seg;
        EXPECT_EQ(off, 0x1234) << std::hex << off;
    }
}

// The 32-bit model's six-byte far pointer through a pointer: LES with ES
// wanted, else the offset and the two-byte segment word by two loads, and
// for the flags alone the segment zero-extended with the offset ORed in.
TEST_F(Far16OpsTest, SixByteFarPointerIndirection)
{
    if (std::string why = disasm_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    target(4);
    struct SizeSix {
        int saved = ty_size_table[ty_far_ptr];
        SizeSix() { ty_size_table[ty_far_ptr] = 6; }
        ~SizeSix() { ty_size_table[ty_far_ptr] = saved; }
    } six;
    struct Case {
        uint32_t wanted;
        const char *code;
    } cases[] = {
        {ES | BX, "mov eax, dword ptr [0x130]; les ebx, ptr [eax]"},
        {CX | BX, "mov eax, dword ptr [0x130]; mov cx, word ptr [eax + 4]; mov ebx, dword ptr [eax]"},
        {mask_flags, "mov eax, dword ptr [0x130]; movzx ecx, word ptr [eax + 4]; or ecx, dword ptr [eax]"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.code);
        fresh();
        at.clear();
        Symbol *pp = symbol("pp", ty_near_ptr, 0x130);
        ExprNode *e = node(op_ind, ty_far_ptr, var(pp));
        uint32_t m = k.wanted;
        CodeItem *code = cg_gen_expr(e, &m, 0);
        resolve(code);
        EXPECT_EQ(listing(code), k.code);
    }
}

}  // namespace
