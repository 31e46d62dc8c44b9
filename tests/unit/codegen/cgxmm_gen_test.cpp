// The SSE generators on hand-built trees, for the forms the C front end
// does not make or that run only through the flags: comparisons, complex
// values from a real and an imaginary part, stores through a
// post-incremented register pointer, vector operator-assignments, the SIMD
// operators, and the internal errors of the module.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#ifdef QUILLAN_HAVE_UNICORN
#include <unicorn/unicorn.h>
#endif

#include "codegen/cgcod.h"
#include "codegen/cgxmm.h"
#include "codegen/cod1.h"
#include "codegen/cod2.h"
#include "codegen/cod3.h"
#include "codegen/cod4.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "repr/el.h"
#include "tests/unit/codegen/support/function.h"

namespace {

using testsupport::FunctionTest;
using testsupport::stdout_to_stderr;

class XmmGenTest : public FunctionTest {
protected:
    TypeNode types[72]{};
    CgcodState saved_cgcod{};
    uint8_t saved_sse = 0, saved_x87 = 0;

    void SetUp() override
    {
        FunctionTest::SetUp();
        enter_function();
        for (unsigned i = 0; i < 72; i++)
            types[i].ty = i;
        saved_cgcod = cgcod;
        cgcod = CgcodState{};
        cgcod.alloc_regs = cod_alloc_regs;
        cgcod.unsaved_preserved = cg_default_regsave;
        cgcod.alloc_mode = 2;
        saved_sse = settings.sse;
        saved_x87 = settings.inline8087;
        settings.sse = 1;
        settings.inline8087 = 1;
    }
    void TearDown() override
    {
        settings.sse = saved_sse;
        settings.inline8087 = saved_x87;
        for (Symbol *s : made)
            s->type = nullptr;
        cgcod = saved_cgcod;
        leave_function();
        FunctionTest::TearDown();
    }
    std::vector<Symbol *> made;

    // A static variable of basic type `ty`, addressed as data.
    ExprNode *var(const char *name, unsigned ty)
    {
        Symbol *s = syms.make(name, sc_static);
        s->type = &types[ty];
        made.push_back(s);
        ExprNode *n = node(op_var, ty);
        n->sym = s;
        return n;
    }
    // A variable held in register `reg`.
    ExprNode *regvar(const char *name, unsigned reg, unsigned ty)
    {
        Symbol *s = syms.make(name, sc_auto);
        s->type = &types[ty];
        s->location = kind_reg;
        s->regsave = 1u << reg;
        s->cg_word4 = reg;
        cg_reg_state.regvar_regs |= 1u << reg;
        made.push_back(s);
        ExprNode *n = node(op_var, ty);
        n->sym = s;
        return n;
    }
    static ExprNode *node(unsigned op, uint32_t ty, ExprNode *l = nullptr, ExprNode *r = nullptr)
    {
        ExprNode *n = expr_new_node();
        n->op = (uint8_t)op;
        n->eflags = ty;
        if (l)
            n->left = l;
        if (r)
            n->right = r;
        return n;
    }
    static ExprNode *constant(uint32_t ty, int64_t v)
    {
        ExprNode *n = node(op_const, ty);
        memcpy(n->value, &v, sizeof v);
        return n;
    }
    std::string generate(CodeItem *(*gen)(ExprNode *, uint32_t *), ExprNode *e, uint32_t *wanted)
    {
        // Each tree is allocated afresh, as at the start of a block.
        memset(cgcod.history, 0, sizeof cgcod.history);
        cg_reg_state.const_valid = 0;
        cg_init_use_counts(e);
        CodeItem *code = gen(e, wanted);
        cod_resolve_pseudo_instrs(code);
        return listing(code);
    }
    std::string generate(CodeItem *(*gen)(ExprNode *, uint32_t *), ExprNode *e, uint32_t wanted)
    {
        return generate(gen, e, &wanted);
    }
    // The 64-bit disassembly of a code list, the instructions joined by
    // "; ".
    std::string listing64(CodeItem *list) { return disasm64(encode64(list)); }
    std::vector<uint8_t> encode64(CodeItem *list)
    {
        cod_resolve_pseudo_instrs(list);
        cod_jump_displacements(list);
        return encode(list, 0);
    }
    static std::string disasm64(const std::vector<uint8_t> &bytes)
    {
        std::string out;
        for (size_t pos = 0; pos < bytes.size();) {
            Decoded d = disasm(std::vector<uint8_t>(bytes.begin() + (long)pos, bytes.end()), DisasmMode::m64, pos);
            if (!d.count)
                return out + "; (undecodable)";
            out += (out.empty() ? "" : "; ") + d.text;
            pos += d.length;
        }
        return out;
    }
};

// a < b: UCOMISD with b in the reg field and a as r/m, so that the flags
// compare as the x87 forms leave them; the result is the flags alone.
TEST_F(XmmGenTest, ComparisonComparesTheRightOperandWithTheLeft)
{
    uint32_t wanted = mask_flags;
    ExprNode *e = node(op_lt, ty_int, var("a", ty_double), var("b", ty_double));
    std::string text = generate(xmm_gen_binary, e, &wanted);
    EXPECT_EQ(text.substr(text.rfind(';') + 2), "ucomisd xmm1, xmm0") << text;
    EXPECT_EQ(wanted, mask_flags);
    wanted = mask_flags;
    text = generate(xmm_gen_binary, node(op_ge, ty_int, var("f", ty_float), var("g", ty_float)), &wanted);
    EXPECT_EQ(text.substr(text.rfind(';') + 2), "ucomiss xmm1, xmm0") << text;
}

// A result wanted in general registers goes there through the scratch
// area: the SSE store, then a MOV of each word.
TEST_F(XmmGenTest, ResultMovedToGeneralRegisters)
{
    uint32_t wanted = cod_alloc_regs;
    std::string text = generate(xmm_gen_binary, node(op_mul, ty_double, var("a", ty_double), var("b", ty_double)), &wanted);
    EXPECT_NE(text.find("mulsd xmm0, xmm1; movsd qword ptr [esp], xmm0; mov eax, dword ptr [esp]; "
                        "mov edx, dword ptr [esp + 4]"),
              std::string::npos)
        << text;
    EXPECT_EQ(wanted, 0x5u);
}

// A real and an imaginary operand make a complex value in the two
// registers with the real part in the lower one, whichever operand it is;
// subtraction negates the right operand by its sign mask first.
TEST_F(XmmGenTest, RealAndImaginaryPartsMakeAComplexValue)
{
    uint32_t both = mask_xmm;
    std::string text = generate(xmm_gen_binary, node(op_add, ty_cdouble, var("r", ty_double), var("i", ty_idouble)), &both);
    EXPECT_EQ(text.find("xorps"), std::string::npos) << text;
    EXPECT_EQ(both, 0x30000u);

    both = mask_xmm;
    text = generate(xmm_gen_binary, node(op_add, ty_cfloat, var("j", ty_ifloat), var("s", ty_float)), &both);
    // The imaginary part came first into XMM0: the parts are exchanged.
    EXPECT_NE(text.find("xorps xmm1, xmm0; xorps xmm0, xmm1; xorps xmm1, xmm0"), std::string::npos) << text;

    both = mask_xmm;
    text = generate(xmm_gen_binary, node(op_sub, ty_cfloat, var("t", ty_float), var("k", ty_ifloat)), &both);
    EXPECT_NE(text.find("mov ecx, 0x80000000; movd xmm2, ecx; xorps xmm1, xmm2"), std::string::npos) << text;
    EXPECT_EQ(text.find("xorps xmm0"), std::string::npos) << text;
    EXPECT_EQ(both, 0x30000u);
}

#ifdef QUILLAN_HAVE_UNICORN
// The registers around a run of encoded 32-bit code in the emulator, with
// ESP at a page of its own for the scratch area.
struct Machine {
    uint32_t gp[8] = {};
    uint8_t xmm[8][16] = {};
    bool ok = false;

    void run(std::vector<uint8_t> bytes)
    {
        bytes.push_back(0xF4);   // HLT ends the run
        uc_engine *uc;
        if (uc_open(UC_ARCH_X86, UC_MODE_32, &uc) != UC_ERR_OK)
            return;
        uc_mem_map(uc, 0x100000, 0x1000, UC_PROT_ALL);
        uc_mem_map(uc, 0x180000, 0x1000, UC_PROT_READ | UC_PROT_WRITE);
        uc_mem_write(uc, 0x100000, bytes.data(), bytes.size());
        gp[reg_sp] = 0x180800;
        const int ids[8] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                            UC_X86_REG_ESP, UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI};
        for (int i = 0; i < 8; i++) {
            uc_reg_write(uc, ids[i], &gp[i]);
            uc_reg_write(uc, UC_X86_REG_XMM0 + i, xmm[i]);
        }
        ok = uc_emu_start(uc, 0x100000, 0x100000 + bytes.size() - 1, 0, 1000) == UC_ERR_OK;
        for (int i = 0; i < 8; i++) {
            uc_reg_read(uc, ids[i], &gp[i]);
            uc_reg_read(uc, UC_X86_REG_XMM0 + i, xmm[i]);
        }
        uc_close(uc);
    }
};
#endif

// A complex value built in two XMM registers and wanted in others keeps
// both parts, the real one in the lower register, also where the new
// registers overlap the old; a complex float moves between two XMM
// registers and EDX:EAX, the real part in EAX. Run in the emulator.
TEST_F(XmmGenTest, ComplexValueMoves)
{
#ifndef QUILLAN_HAVE_UNICORN
    GTEST_SKIP() << "unicorn is not available";
#else
    const double re_value = 1.5, im_value = -2.25;
    auto put = [](uint8_t *x, bool single, double v) {
        float f = (float)v;
        if (single)
            memcpy(x, &f, 4);
        else
            memcpy(x, &v, 8);
    };
    auto get = [](const uint8_t *x, bool single) {
        double d;
        float f;
        memcpy(&d, x, 8);
        memcpy(&f, x, 4);
        return single ? (double)f : d;
    };
    auto code_of = [&](CodeItem *code) {
        cod_resolve_pseudo_instrs(code);
        cod_jump_displacements(code);
        return encode(code, 0);
    };

    struct Build {
        unsigned ty, real_reg, imag_reg;
        uint32_t wanted;
    } builds[] = {
        {ty_cdouble, 20, 21, 0xC0000},   // into XMM2 and XMM3
        {ty_cfloat, 20, 21, 0xC0000},
        {ty_cdouble, 21, 20, 0x60000},   // the imaginary part first: XMM1 and XMM2
        {ty_cdouble, 20, 21, 0x20000},   // one register wanted: a second one is taken
    };
    for (const Build &c : builds) {
        bool single = c.ty == ty_cfloat;
        unsigned part = single ? ty_float : ty_double, ipart = single ? ty_ifloat : ty_idouble;
        cg_reg_state.regvar_regs = 0;
        ExprNode *re = regvar("r", c.real_reg, part), *im = regvar("i", c.imag_reg, ipart);
        ExprNode *e = c.real_reg < c.imag_reg ? node(op_add, c.ty, re, im) : node(op_add, c.ty, im, re);
        uint32_t wanted = c.wanted;
        memset(cgcod.history, 0, sizeof cgcod.history);
        cg_reg_state.const_valid = 0;
        cg_init_use_counts(e);
        std::vector<uint8_t> bytes = code_of(xmm_gen_binary(e, &wanted));
        ASSERT_EQ(__builtin_popcount(wanted & mask_xmm), 2) << std::hex << wanted;
        if (__builtin_popcount(c.wanted) == 2)
            EXPECT_EQ(wanted & mask_xmm, c.wanted);
        else
            EXPECT_NE(wanted & c.wanted, 0u);
        Machine m;
        put(m.xmm[c.real_reg - 16], single, re_value);
        put(m.xmm[c.imag_reg - 16], single, im_value);
        m.run(bytes);
        unsigned lo = cg_lowest_reg(wanted & mask_xmm), hi = cg_lowest_reg(wanted & mask_xmm & ~(1u << lo));
        EXPECT_TRUE(m.ok);
        EXPECT_EQ(get(m.xmm[lo - 16], single), re_value) << "type " << c.ty << " wanted " << std::hex << c.wanted;
        EXPECT_EQ(get(m.xmm[hi - 16], single), im_value) << "type " << c.ty << " wanted " << std::hex << c.wanted;
    }

    // Across: XMM4 and XMM5 into EDX:EAX, and EDX:EAX into XMM2 and XMM3.
    float fre = (float)re_value, fim = (float)im_value;
    uint32_t bre, bim;
    memcpy(&bre, &fre, 4);
    memcpy(&bim, &fim, 4);
    memset(cgcod.history, 0, sizeof cgcod.history);
    uint32_t wanted = 0x5;
    std::vector<uint8_t> bytes = code_of(cod_move_result(var("z", ty_cfloat), 0x300000, &wanted));
    EXPECT_EQ(wanted, 0x5u);
    Machine out;
    put(out.xmm[4], true, re_value);
    put(out.xmm[5], true, im_value);
    out.run(bytes);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.gp[reg_ax], bre);
    EXPECT_EQ(out.gp[reg_dx], bim);

    memset(cgcod.history, 0, sizeof cgcod.history);
    wanted = 0xC0000;
    bytes = code_of(cod_move_result(var("y", ty_cfloat), 0x5, &wanted));
    EXPECT_EQ(wanted, 0xC0000u);
    Machine in;
    in.gp[reg_ax] = bre;
    in.gp[reg_dx] = bim;
    in.run(bytes);
    EXPECT_TRUE(in.ok);
    EXPECT_EQ(get(in.xmm[2], true), re_value);
    EXPECT_EQ(get(in.xmm[3], true), im_value);
#endif
}

// *p++ = v for a double and p in ESI: the store through ESI, then ADD
// ESI, 8; with the flags wanted the stored value is tested and the step
// is an LEA, which leaves the flags alone.
TEST_F(XmmGenTest, StoreThroughAPostIncrementedRegisterPointer)
{
    ExprNode *p = regvar("p", reg_si, ty_ptr);
    auto store = [&](int step) {
        ExprNode *inc = node(op_postinc, ty_ptr, p, constant(ty_int, step));
        ExprNode *dest = node(op_ind, ty_double, inc);
        return node(op_eq, ty_double, dest, var("v", ty_double));
    };
    ExprNode *e = store(8);
    std::string text = generate([](ExprNode *n, uint32_t *w) { return xmm_gen_assign_op(n, op_eq, n->left, n->right, w); },
                                e, 0u);
    EXPECT_NE(text.find("movsd qword ptr [esi], xmm0; add esi, 8"), std::string::npos) << text;
    p = regvar("p", reg_si, ty_ptr);
    e = store(8);
    text = generate([](ExprNode *n, uint32_t *w) { return xmm_gen_assign_op(n, op_eq, n->left, n->right, w); }, e,
                    mask_xmm | mask_flags);
    EXPECT_NE(text.find("movsd qword ptr [esi], xmm0; xorpd xmm1, xmm1; ucomisd xmm1, xmm0; jnp "), std::string::npos)
        << text;
    EXPECT_NE(text.find("test esp, esp; lea esi, [esi + 8]"), std::string::npos) << text;
}

// The flags of a value in XMM registers, run in the emulator: ZF is clear
// exactly when C takes the value as true, so a NaN part is true and -0.0
// false, for real values and for complex ones in two registers, the real
// part in XMM0; a jump that also tests parity reads them the same way.
TEST_F(XmmGenTest, FlagsOfXmmValuesTellTheirTruth)
{
#ifndef QUILLAN_HAVE_UNICORN
    GTEST_SKIP() << "unicorn is not available";
#else
    const double nan = std::nan(""), inf = HUGE_VAL, tiny = 4.9e-324;
    struct Case {
        unsigned ty;
        double re, im;
    } cases[] = {
        {ty_double, 0.0, 0}, {ty_double, -0.0, 0}, {ty_double, 1.0, 0}, {ty_double, nan, 0},
        {ty_double, -nan, 0}, {ty_double, tiny, 0}, {ty_double, -inf, 0}, {ty_idouble, nan, 0},
        {ty_idouble, -0.0, 0}, {ty_float, 0.0, 0}, {ty_float, -0.0, 0}, {ty_float, nan, 0},
        {ty_float, 1e-40, 0}, {ty_ifloat, 2.0, 0},
        {ty_cdouble, 0.0, 0.0}, {ty_cdouble, -0.0, -0.0}, {ty_cdouble, 1.0, 0.0}, {ty_cdouble, 0.0, -3.0},
        {ty_cdouble, nan, 0.0}, {ty_cdouble, 0.0, nan}, {ty_cdouble, nan, 5.0},
        {ty_cfloat, 0.0, 0.0}, {ty_cfloat, -0.0, 0.0}, {ty_cfloat, 0.0, 1.0}, {ty_cfloat, nan, 0.0},
        {ty_cfloat, -0.0, nan}, {ty_cfloat, 2.0, 0.0},
    };
    for (const Case &c : cases) {
        bool complex = c.ty == ty_cfloat || c.ty == ty_cdouble;
        bool single = c.ty == ty_float || c.ty == ty_ifloat || c.ty == ty_cfloat;
        memset(cgcod.history, 0, sizeof cgcod.history);
        CodeItem *code = cod_gen_test_result(complex ? 0x30000u : 0x10000u, c.ty, 1);
        cod_resolve_pseudo_instrs(code);
        cod_jump_displacements(code);
        std::vector<uint8_t> bytes = encode(code, 0);
        bytes.push_back(0xF4);   // HLT ends the run

        uc_engine *uc;
        ASSERT_EQ(uc_open(UC_ARCH_X86, UC_MODE_32, &uc), UC_ERR_OK);
        uc_mem_map(uc, 0x100000, 0x1000, UC_PROT_ALL);
        uc_mem_write(uc, 0x100000, bytes.data(), bytes.size());
        uint32_t esp = 0x180000;
        uc_reg_write(uc, UC_X86_REG_ESP, &esp);
        auto part = [&](int id, double v) {
            uint8_t x[16] = {};
            if (single) {
                float f = (float)v;
                memcpy(x, &f, 4);
            } else {
                memcpy(x, &v, 8);
            }
            uc_reg_write(uc, id, x);
        };
        part(UC_X86_REG_XMM0, c.re);
        part(UC_X86_REG_XMM1, c.im);
        uc_emu_start(uc, 0x100000, 0x100000 + bytes.size() - 1, 0, 1000);
        uint32_t eflags = 0;
        uc_reg_read(uc, UC_X86_REG_EFLAGS, &eflags);
        uc_close(uc);
        bool zf = eflags & 0x40, pf = eflags & 0x4;
        bool truth = single ? ((float)c.re != 0 || (float)c.im != 0) : (c.re != 0 || c.im != 0);
        std::string text;
        for (size_t pos = 0; pos < bytes.size();) {
            Decoded d = disasm(std::vector<uint8_t>(bytes.begin() + (long)pos, bytes.end()), DisasmMode::m32, pos);
            if (!d.count)
                break;
            text += d.text + "; ";
            pos += d.length;
        }
        EXPECT_EQ(!zf, truth) << "type " << c.ty << " of " << c.re << ", " << c.im << ": " << text;
        EXPECT_EQ(!zf || pf, truth) << "type " << c.ty << " of " << c.re << ", " << c.im;
    }
#endif
}

// Vector arithmetic, assignments and operator-assignments go to the SSE
// generators: the aligned moves of the type around the operation.
TEST_F(XmmGenTest, VectorAssignmentAndOperatorAssignment)
{
    std::string text = generate(cod_gen_assign, node(op_eq, ty_float4, var("x", ty_float4), var("y", ty_float4)), 0u);
    EXPECT_NE(text.find("movaps xmm0, xmmword ptr"), std::string::npos) << text;
    EXPECT_NE(text.find("movaps xmmword ptr"), std::string::npos) << text;

    text = generate(cod_gen_opassign, node(op_addass, ty_float4, var("x", ty_float4), var("y", ty_float4)), 0u);
    EXPECT_NE(text.find("addps xmm1, xmm0"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("movaps xmmword ptr"), text.rfind("movaps")) << text;   // the store last

    text = generate(cod_gen_add_bitwise, node(op_sub, ty_float4, var("x", ty_float4), var("y", ty_float4)), mask_xmm);
    EXPECT_EQ(text, "movaps xmm0, xmmword ptr [0]; movaps xmm1, xmmword ptr [0]; subps xmm0, xmm1") << text;
    text = generate(cod_gen_add_bitwise, node(op_and, ty_long4, var("m", ty_long4), var("n", ty_long4)), mask_xmm);
    EXPECT_EQ(text, "movdqa xmm0, xmmword ptr [0]; movdqa xmm1, xmmword ptr [0]; pand xmm0, xmm1") << text;

    text = generate(cod_gen_mul_opassign, node(op_mulass, ty_short8, var("h", ty_short8), var("k", ty_short8)), 0u);
    EXPECT_NE(text.find("movdqa xmm1, xmmword ptr"), std::string::npos) << text;
    EXPECT_NE(text.find("pmullw xmm1, xmm0"), std::string::npos) << text;
}

// The SIMD operator: a shift by a constant takes the immediate form,
// a one-operand instruction reads a vector variable from memory, and with
// nothing wanted only the operands' side effects are generated.
TEST_F(XmmGenTest, SimdInstructions)
{
    auto simd = [&](uint32_t ty, std::initializer_list<ExprNode *> args) {
        ExprNode *list = nullptr;
        for (ExprNode *a : args)
            list = list ? node(op_param, ty_void, list, a) : a;
        return node(op_unary163, ty, list);
    };
    std::string text =
        generate(xmm_gen_simd_op, simd(ty_ushort8, {constant(ty_uint, 0x660FF1), var("v", ty_ushort8), constant(ty_uchar, 3)}),
                 mask_xmm);
    EXPECT_EQ(text, "movdqa xmm0, xmmword ptr [0]; psllw xmm0, 3") << text;
    text = generate(xmm_gen_simd_op,
                    simd(ty_uchar16, {constant(ty_uint, 0x3660F73), var("w", ty_uchar16), constant(ty_uchar, 5)}),
                    mask_xmm);
    EXPECT_NE(text.find("psrldq xmm0, 5"), std::string::npos) << text;
    text = generate(xmm_gen_simd_op, simd(ty_float4, {constant(ty_uint, 0x0F51), var("q", ty_float4)}), mask_xmm);
    EXPECT_EQ(text, "sqrtps xmm0, xmmword ptr [0]") << text;
    text = generate(xmm_gen_simd_op,
                    simd(ty_float4, {constant(ty_uint, 0x0FC6), var("a", ty_float4), var("b", ty_float4),
                                     constant(ty_uchar, 0x1B)}),
                    mask_xmm);
    EXPECT_NE(text.find("shufps xmm0, xmmword ptr [0], 0x1b"), std::string::npos) << text;
    text = generate(xmm_gen_simd_op, simd(ty_float4, {constant(ty_uint, 0x0F58), var("a", ty_float4), var("b", ty_float4)}),
                    0u);
    EXPECT_EQ(text, "") << text;
}

// The store operator: the value stored by the given instruction.
TEST_F(XmmGenTest, SimdStore)
{
    ExprNode *value = node(op_param, ty_float4, constant(ty_uint, 0x0F11), var("v", ty_float4));
    std::string text = generate(xmm_gen_simd_store, node(op_binary164, ty_float4, var("d", ty_float4), value), 0u);
    EXPECT_NE(text.find("movups xmmword ptr [0], xmm0"), std::string::npos) << text;
}

// The 64-bit model: the eight-byte sign mask reaches an XMM register by
// MOVQ from a general register, and the conversions of 64-bit integers
// carry REX.W, a 32-bit unsigned source being zero-extended first.
TEST_F(XmmGenTest, SixtyFourBitForms)
{
    target(8);
    cgcod.alloc_regs = cod_alloc_regs;
    EXPECT_EQ(listing64(xmm_load_const(17, 8, 0x8000000000000000ull)),
              "mov ecx, 0x80000000; shl rcx, 0x20; movq xmm1, rcx");
    memset(cgcod.history, 0, sizeof cgcod.history);
    EXPECT_EQ(listing64(xmm_load_const(18, 8, 0x3FF0000000000001ull)),
              "mov ecx, 0x3ff00000; shl rcx, 0x20; mov edx, 1; or rcx, rdx; movq xmm2, rcx");

    auto convert = [&](unsigned op, uint32_t to, ExprNode *from, uint32_t wanted) {
        memset(cgcod.history, 0, sizeof cgcod.history);
        cg_reg_state.const_valid = 0;
        ExprNode *e = node(op, to, from);
        cg_init_use_counts(e);
        return listing64(xmm_gen_convert(e, &wanted));
    };
    EXPECT_EQ(convert(op_d2ll, ty_llong, regvar("d", 19, ty_double), cod_alloc_regs),
              "movsd xmm0, xmm3; cvttsd2si rcx, xmm0");
    EXPECT_EQ(convert(op_d2ll, ty_llong, node(op_f2d, ty_double, regvar("f", 20, ty_float)), cod_alloc_regs),
              "movss xmm0, xmm4; cvttss2si rcx, xmm0");
    EXPECT_EQ(convert(op_ul2d, ty_double, regvar("u", reg_bx, ty_ulong), mask_xmm),
              "mov ecx, ebx; mov ecx, ecx; cvtsi2sd xmm0, rcx");
    EXPECT_EQ(convert(op_d2f, ty_float, node(op_ll2d, ty_double, regvar("l", reg_si, ty_llong)), mask_xmm),
              "mov rcx, rsi; cvtsi2ss xmm0, rcx");
}

// The 64-bit model: a 16-byte vector moves between XMM and a pair of
// general registers as two eight-byte words of the scratch area, the low
// register at +0; the absolute value of a floating value in general
// registers clears the sign bit where it lies, bit 63 of a double's
// register by BTR (an AND immediate reaches only bit 31).
TEST_F(XmmGenTest, SixtyFourBitGeneralRegisterForms)
{
    target(8);
    cgcod.alloc_regs = cod_alloc_regs;
    settings.inline8087 = 0;
    auto fresh = [&](ExprNode *e) {
        memset(cgcod.history, 0, sizeof cgcod.history);
        cg_reg_state.const_valid = 0;
        cg_init_use_counts(e);
        return e;
    };
    uint32_t w = 0x5u;
    std::string text = listing64(cod_move_result(fresh(var("v", ty_float4)), 0x10000, &w));
    EXPECT_EQ(w, 0x5u);
    EXPECT_NE(text.find("movaps xmmword ptr [rsp], xmm0; mov rax, qword ptr [rsp]; "
                        "mov rdx, qword ptr [rsp + 8]"),
              std::string::npos)
        << text;
    w = 1u << 18;
    text = listing64(cod_move_result(fresh(var("u", ty_long4)), 0x5u, &w));
    EXPECT_NE(text.find("mov qword ptr [rsp], rax; mov qword ptr [rsp + 8], rdx; "
                        "movdqa xmm2, xmmword ptr [rsp]"),
              std::string::npos)
        << text;

    // The operand: a value computed before into XMM0 (a common
    // subexpression), since floating leaves need the x87 here.
    auto held_in_xmm0 = [&](unsigned op, unsigned ty) {
        ExprNode *x = var("d", ty);
        ExprNode *e = fresh(node(op, ty, x));
        x->count = 2;
        x->pending = 1;
        cg_reg_state.cse_valid |= 1u << 16;
        cg_reg_state.cse_value[16] = x;
        return e;
    };
    struct Form {
        unsigned op, ty;
        const char *load, *sign;
    } forms[] = {
        {op_abs, ty_double, "mov rcx, qword ptr [rsp]", "btr rcx, 0x3f"},
        {op_abs, ty_float, "mov ecx, dword ptr [rsp]", "and ecx, 0x7fffffff"},
        // Negation in general registers takes bit 63 the same way.
        {op_neg, ty_double, "mov rcx, qword ptr [rsp]", "btc rcx, 0x3f"},
    };
    const double values[] = {1.5, -2.25, 0.0, -0.0, -HUGE_VAL, -std::nan(""), -4.9e-324, 1e300};
    for (const Form &f : forms) {
        w = 0x2u;
        ExprNode *e = held_in_xmm0(f.op, f.ty);
        std::vector<uint8_t> bytes = encode64(f.op == op_abs ? cod_gen_abs(e, &w) : cod_gen_negate(e, &w));
        text = disasm64(bytes);
        EXPECT_NE(text.find(std::string(f.load) + "; " + f.sign), std::string::npos) << text;
        EXPECT_EQ(w, 0x2u);
        cg_reg_state.cse_valid = 0;
#ifdef QUILLAN_HAVE_UNICORN
        // Run with the value in XMM0 and the scratch area at RSP: ECX or
        // RCX holds the bits of the result.
        bytes.push_back(0xF4);
        for (double v : values) {
            uint64_t in = 0, want = 0;
            if (f.ty == ty_float) {
                float x = (float)v, r = std::fabs(x);
                memcpy(&in, &x, 4);
                memcpy(&want, &r, 4);
            } else {
                double r = f.op == op_abs ? std::fabs(v) : -v;
                memcpy(&in, &v, 8);
                memcpy(&want, &r, 8);
            }
            uc_engine *uc;
            ASSERT_EQ(uc_open(UC_ARCH_X86, UC_MODE_64, &uc), UC_ERR_OK);
            uc_mem_map(uc, 0x100000, 0x1000, UC_PROT_ALL);
            uc_mem_map(uc, 0x200000, 0x1000, UC_PROT_READ | UC_PROT_WRITE);
            uc_mem_write(uc, 0x100000, bytes.data(), bytes.size());
            uint64_t rsp = 0x200800, rcx = 0xDEADBEEFDEADBEEFull;
            uint8_t x[16] = {};
            memcpy(x, &in, 8);
            uc_reg_write(uc, UC_X86_REG_RSP, &rsp);
            uc_reg_write(uc, UC_X86_REG_RCX, &rcx);
            uc_reg_write(uc, UC_X86_REG_XMM0, x);
            uc_err err = uc_emu_start(uc, 0x100000, 0x100000 + bytes.size() - 1, 0, 1000);
            uc_reg_read(uc, UC_X86_REG_RCX, &rcx);
            uc_close(uc);
            EXPECT_EQ(err, UC_ERR_OK);
            EXPECT_EQ(rcx, want) << (f.op == op_abs ? "abs" : "neg") << " of " << v << ": " << text;
        }
#endif
    }
}

TEST_F(XmmGenTest, InternalErrors)
{
    auto convert = [&](unsigned op, unsigned from, unsigned to) {
        uint32_t w = mask_xmm | cod_alloc_regs;
        ExprNode *e = node(op, to, var("u", from));
        cg_init_use_counts(e);
        xmm_gen_convert(e, &w);
    };
    struct Case {
        std::function<void()> call;
        const char *message;
    } cases[] = {
        {[] { xmm_load_const(reg_bx, 4, 0); }, "Internal error: cgxmm 4"},
        {[] { xmm_load_const(16, 2, 0); }, "Internal error: cgxmm 5"},
        {[&] { convert(op_d2s, ty_double, ty_short); }, "Internal error: cgxmm 6"},
        // A 32-bit unsigned value needs the 64-bit model to be widened.
        {[&] { convert(op_ul2d, ty_uint, ty_double); }, "Internal error: cgxmm 9"},
        {[&] { uint32_t w = 0; xmm_gen_negate(node(op_neg, ty_double, var("n", ty_double)), &w); },
         "Internal error: cgxmm 10"},
        {[&] {
             uint32_t w = mask_xmm;
             xmm_gen_lvalue_op(node(op_mulass, ty_long4, var("l", ty_long4), var("m", ty_long4)), &w);
         },
         "Internal error: cgxmm 2"},
        {[&] {
             uint32_t w = mask_xmm;
             ExprNode *args = node(op_param, ty_void,
                                   node(op_param, ty_void, node(op_param, ty_void, constant(ty_uint, 0x0F58), var("a", ty_float4)),
                                        var("b", ty_float4)),
                                   constant(ty_uchar, 1));
             xmm_gen_simd_op(node(op_unary163, ty_float4, args), &w);
         },
         "op = xf58\nInternal error: cgxmm 13"},
    };
    for (const Case &c : cases)
        EXPECT_EXIT((stdout_to_stderr(), c.call()), ::testing::ExitedWithCode(1), c.message);
}

// Without the SSE setting the SIMD operator and a vector result are
// refused as the user's error: a message and status 1. With it a vector
// is returned in XMM0.
TEST_F(XmmGenTest, SimdWithoutTheSseSetting)
{
    EXPECT_EQ(cod_result_regs(ty_float4), 0x10000u);
    EXPECT_EQ(cod_result_regs(ty_ullong2), 0x10000u);
    settings.sse = 0;
    ExprNode *e = node(op_unary163, ty_float4, node(op_param, ty_void, constant(ty_uint, 0x0F51), var("q", ty_float4)));
    std::function<void()> calls[] = {
        [&] { uint32_t w = mask_xmm; xmm_gen_simd_op(e, &w); },
        [] { cod_result_regs(ty_float4); },
        [] { cod_result_regs(ty_schar16); },
        [] { cod_result_regs(ty_ullong2); },
    };
    for (const auto &call : calls)
        EXPECT_EXIT((stdout_to_stderr(), call()), ::testing::ExitedWithCode(1),
                    "^SIMD operations not supported on this platform\n$");
    // Codes next to the vector types are no types of a result.
    EXPECT_EXIT((stdout_to_stderr(), cod_result_regs(59)), ::testing::ExitedWithCode(1), "Internal error: cod3");
    EXPECT_EXIT((stdout_to_stderr(), cod_result_regs(72)), ::testing::ExitedWithCode(1), "Internal error: cod3");
}

}  // namespace
