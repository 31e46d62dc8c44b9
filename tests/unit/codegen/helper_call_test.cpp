// Calls of the run-time helpers: the call's form by target (a far call
// under the DOS extenders, the 32-bit multiply inline in 16-bit code on a
// 386), the floating-point support reference of the 16-bit models, and,
// compiled whole, the driver's computed sizes agreeing with the encoded
// bytes with the call decoding at the helper's reference.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod1_helper.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "parser/rtlsym.h"
#include "repr/type.h"
#include "tests/unit/codegen/support/disasm.h"
#include "tests/unit/codegen/support/function.h"
#include "tests/unit/codegen/support/runcase.h"
#ifdef QUILLAN_HAVE_UNICORN
#include "tests/cgrun/harness.h"
#endif

namespace {

using testsupport::FunctionTest;

class HelperCallTest : public FunctionTest {
protected:
    void SetUp() override
    {
        FunctionTest::SetUp();
        enter_function(false);
        cod1_helper_reset();
        saved_rtl = rtlsym_table[9];
        saved_pascal = typenode_pascal_func;
        saved_cgcod = cgcod;
        pascal.ty = ty_pascal_func;
        typenode_pascal_func = &pascal;
    }
    void TearDown() override
    {
        cgcod = saved_cgcod;
        typenode_pascal_func = saved_pascal;
        rtlsym_table[9] = saved_rtl;
        cod1_helper_reset();
        leave_function();
        FunctionTest::TearDown();
    }
    // The 16-bit DOS model, or a 32-bit one of target system `env`.
    void model(int word_size, uint32_t env, uint8_t cpu)
    {
        target(word_size);
        settings.target_env = env;
        settings.target_cpu = cpu;
        cgcod.alloc_regs = cod_alloc_regs;
        cg_reg_state = RegState{};
        cgcod.pushed_bytes = 0;
    }
    // The helper's call with nothing wanted from it: its records alone.
    static CodeItem *call(unsigned helper)
    {
        uint32_t wanted = 0;
        return cod_gen_helper_call(nullptr, helper, &wanted, 0);
    }
    static CodeItem *last(CodeItem *list)
    {
        while (list && list->next)
            list = list->next;
        return list;
    }

private:
    Symbol *saved_rtl = nullptr;
    TypeNode pascal{};
    TypeNode *saved_pascal = nullptr;
    CgcodState saved_cgcod{};
};

TEST_F(HelperCallTest, TheCallTakesTheFormOfTheTarget)
{
    struct Case {
        const char *what;
        int word_size;
        uint32_t env;
        unsigned helper;
        uint32_t opcode, flags;
    } cases[] = {
        {"16-bit", 2, ENV_dos16, 22, 0xE8, ci_self_rel | ci_fix_off},
        {"the 8086 multiplies longs by the helper", 2, ENV_dos16, 1, 0xE8, ci_self_rel | ci_fix_off},
        {"Win32", 4, ENV_mn, 13, 0xE8, ci_self_rel | ci_fix_off},
        {"-mx calls far", 4, ENV_mx, 13, 0x9A, ci_fix_seg | ci_fix_off},
        {"-mr calls far", 2, ENV_mr, 22, 0x9A, ci_fix_seg | ci_fix_off},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cod1_helper_reset();
        model(c.word_size, c.env, 0);
        cgcod.called_function = 0;
        CodeItem *insn = last(call(c.helper));
        ASSERT_NE(insn, nullptr);
        EXPECT_EQ(insn->opcode, c.opcode);
        EXPECT_EQ(insn->flags & (ci_self_rel | ci_fix_seg | ci_fix_off), c.flags);
        ASSERT_EQ(insn->kind2, kind_func);
        EXPECT_STREQ(insn->opnd2.s.sym->name, helper_rows[c.helper].name);
        EXPECT_EQ(cgcod.called_function, 1);
        // The helpers have the Pascal function type (the fixture's is the
        // near one).
        EXPECT_EQ(insn->opnd2.s.sym->type, typenode_pascal_func);
        uint32_t attr = ty_attr_table[tybasic(insn->opnd2.s.sym->type->ty)];
        EXPECT_TRUE(attr & TYA_pascal_order) << std::hex << attr;
        EXPECT_FALSE(attr & TYA_far_func) << std::hex << attr;
    }
}

// 16-bit code on a 386 multiplies DX:AX by CX:BX in place of the helper.
TEST_F(HelperCallTest, SixteenBitLongMultiplyIsInlineOnA386)
{
    model(2, ENV_dos16, 3);
    cgcod.called_function = 0;
    CodeItem *list = call(1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(cgcod.called_function, 0);
    std::vector<uint8_t> bytes = encode(list);
    EXPECT_TRUE(rec.refs.empty());
    if (!disasm_unavailable().empty())
        return;
    std::vector<std::string> code;
    for (size_t at = 0; at < bytes.size();) {
        Decoded d = disasm(std::vector<uint8_t>(bytes.begin() + (long)at, bytes.end()), DisasmMode::m16, at);
        ASSERT_NE(d.length, 0u);
        code.push_back(d.text);
        at += d.length;
    }
    const std::vector<std::string> want = {"shl ecx, 0x10",     "mov cx, bx", "shl eax, 0x10",
                                           "shrd eax, edx, 0x10", "mul ecx",    "shld edx, eax, 0x10"};
    EXPECT_EQ(code, want);
}

// Under the floating-point support option the 16-bit models have the
// first call of each floating-point helper also reference the support
// routine; integer helpers and the 32-bit models never do.
TEST_F(HelperCallTest, FloatingPointSupportIsReferencedOncePerHelper)
{
    static std::vector<std::pair<std::string, Symbol *>> seen;
    seen.clear();
    writer_hooks.obj.codegen_b = [](void *routine, Symbol *s) {
        seen.push_back({static_cast<Symbol *>(routine)->name, s});
    };
    Symbol *support = syms.make("_intonly", sc_extern);
    rtlsym_table[9] = support;
    settings.flags3 |= CFG3_opt_fw;
    model(2, ENV_dos16, 0);
    for (unsigned h : {22u, 22u, 1u, 13u})
        call(h);
    std::vector<std::pair<std::string, Symbol *>> want = {{"_FADD@", support}, {"_DADD@", support}};
    EXPECT_EQ(seen, want);

    seen.clear();
    settings.flags3 &= ~CFG3_opt_fw;
    cod1_helper_reset();
    call(22);
    EXPECT_TRUE(seen.empty());

    settings.flags3 |= CFG3_opt_fw;
    cod1_helper_reset();
    model(4, ENV_mn, 7);
    call(22);
    EXPECT_TRUE(seen.empty());
    settings.flags3 &= ~CFG3_opt_fw;
}

#ifdef QUILLAN_HAVE_UNICORN
// In a child process: compiles the case under `model` and, per function,
// "name: mnemonic helper kind, ...;" for each reference to a helper, the
// mnemonic being that of the instruction holding the reference; a
// function whose bytes do not decode into instructions ending at its
// computed size gets "bad end" instead. Or the error, or what the
// compilation printed when it ended the process.
std::string helper_report(const std::string &model, DisasmMode mode)
{
    return runcase::in_child([&] {
        cgrun::Program p;
        std::string err = cgrun::compile(runcase::case_path("helper_calls.c"), {model, "-f-"}, &p);
        if (!err.empty())
            return err;
        std::string out;
        for (const cgrun::Function &f : p.functions) {
            out += f.name + ":";
            unsigned at = f.offset, end = f.offset + f.size;
            std::vector<std::pair<unsigned, Decoded>> insns;
            while (at < end) {
                std::vector<uint8_t> bytes(p.code.begin() + at, p.code.begin() + end);
                Decoded d = disasm(bytes, mode, at);
                if (d.length == 0)
                    break;
                insns.push_back({at, d});
                at += d.length;
            }
            if (at != end) {
                out += " bad end;";
                continue;
            }
            for (const cgrun::Program::Ref &r : p.refs) {
                if (r.at < f.offset || r.at >= end || !r.sym || std::string(r.sym->name).back() != '@')
                    continue;
                for (auto &[start, d] : insns)
                    if (r.at > start && r.at < start + d.length)
                        out += " " + d.text.substr(0, d.text.find(' ')) + " " + r.sym->name +
                               (r.kind == cgrun::Program::Ref::self_rel ? " rel" : " abs");
            }
            out += ";";
        }
        return out;
    }, 3);
}
#endif

TEST(HelperCallSize, FarAndSixteenBitHelperCallsEncodeAtTheirComputedSize)
{
    if (!runcase::have_harness || !disasm_unavailable().empty())
        GTEST_SKIP();
#ifdef QUILLAN_HAVE_UNICORN
    struct Case {
        const char *model;
        DisasmMode mode;
        const char *report;
    } cases[] = {
        // The DOS extender calls its helpers far: CALL ptr16:32 with the
        // pointer relocated as a whole; its int is a long.
        {"-mx", DisasmMode::m32, "fromint: lcall _LNGDBL@ abs;incf: lcall _FADD@ abs;"},
        // The 16-bit models call them by CALL rel16, in the small model and
        // in the far-code ones alike.
        {"-ms", DisasmMode::m16, "fromint: call _INTDBL@ rel;incf: call _FADD@ rel;"},
        {"-ml", DisasmMode::m16, "fromint: call _INTDBL@ rel;incf: call _FADD@ rel;"},
        // The 16-bit DOS extender calls them far: CALL ptr16:16.
        {"-mr", DisasmMode::m16, "fromint: lcall _INTDBL@ abs;incf: lcall _FADD@ abs;"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(helper_report(c.model, c.mode), c.report) << c.model;
#endif
}

}  // namespace
