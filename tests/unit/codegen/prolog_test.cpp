// The prolog pieces and the epilog, encoded and decoded: large frames are
// probed page by page, one-word frames are reserved by a PUSH, saved
// registers come back in the reverse order, callee-pops functions return
// with RET n; and a whole frame built from the pieces, run in the
// emulator, gives back every register it saved and the stack it found.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codegen/cgcod_frame.h"
#include "codegen/cod3_prolog.h"
#include "include/block.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/rtlsym.h"
#include "repr/symbol.h"
#include "tests/unit/codegen/support/function.h"
#include "tests/unit/codegen/support/blockrun.h"

namespace {

using testsupport::FunctionTest;

class PrologTest : public FunctionTest {
protected:
    void SetUp() override
    {
        FunctionTest::SetUp();
        enter_function(false);
        cg_frame_reset();
        cg_layout_reset();
        cgcod.unsaved_preserved = cg_default_regsave;
    }
    void TearDown() override
    {
        leave_function();
        cg_frame_reset();
        cg_layout_reset();
        FunctionTest::TearDown();
    }

    // The epilog of a returning block whose code is `body`.
    std::string epilog(uint8_t kind, CodeItem *body = nullptr)
    {
        BasicBlock b{};
        b.kind = kind;
        b.bflags = BF_epilog;
        b.code = body;
        return listing(cod_gen_epilog(&b));
    }
};

TEST_F(PrologTest, LargeFramesAreProbedPageByPage)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    int pushed = 0;
    EXPECT_EQ(listing(cod_prolog_alloc_frame(ty_cfunc, 8192, 0, &pushed)),
              "mov edx, 2; sub esp, 0x1000; test dword ptr [esp], esp; dec edx; jne 6; add esp, 0");
    EXPECT_TRUE(cg_reg_state.const_valid & (1u << 2));
    EXPECT_EQ(cg_reg_state.const_value[2], 0u);
    EXPECT_TRUE(cg_reg_state.used_regs & (1u << 2));
    cg_reg_state = RegState{};
    EXPECT_EQ(listing(cod_prolog_alloc_frame(ty_cfunc, 4096 + 20, 0, &pushed)).substr(0, 11), "mov edx, 1;");
    // Below a page, and without stack probing, a plain SUB.
    EXPECT_EQ(listing(cod_prolog_alloc_frame(ty_cfunc, 4095, 0, &pushed)), "sub esp, 0xfff");
    EXPECT_EQ(pushed, 0);
}

TEST_F(PrologTest, ProbedFrameRunsAndTouchesEveryPage)
{
    if (!testsupport::unicorn_unavailable().empty())
        GTEST_SKIP() << testsupport::unicorn_unavailable();
    int pushed = 0;
    BasicBlock b{};
    b.code = cod_prolog_alloc_frame(ty_cfunc, 3 * 4096 + 100, 0, &pushed);
    b.code = cod_gen_sp_adjust(b.code, -(3 * 4096 + 100));
    b.code = cgen_append_op(b.code, 0xC3);
    testsupport::BlockImage image = testsupport::link_blocks(&b, rec);
    std::string error;
    testsupport::Regs32 in;
    in.r[2] = 77;
    testsupport::Regs32 out = testsupport::run_image(image, in, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(out.r[2], 0u);
    EXPECT_EQ(out.r[4], testsupport::RUN_STACK_TOP - 0x100 + 4);
}

TEST_F(PrologTest, OneWordFrameIsReservedByPush)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    int pushed = 0;
    EXPECT_EQ(listing(cod_prolog_alloc_frame(ty_cfunc, 4, 0, &pushed)), "sub esp, 4");
    EXPECT_EQ(pushed, 0);
    settings.flags4 = CMD4_opt_fa;
    EXPECT_EQ(listing(cod_prolog_alloc_frame(ty_cfunc, 4, 0, &pushed)), "push eax");
    EXPECT_EQ(pushed, 1);
    EXPECT_EQ(listing(cod_prolog_alloc_frame(ty_member_func, 4, 0, &pushed)), "push ecx");
    // Released by POP ECX after a return with a value, POP EAX without.
    cg_frame.local_size = 4;
    EXPECT_EQ(epilog(BK_retexp), "pop ecx; ret");
    EXPECT_EQ(epilog(BK_ret), "pop eax; ret");
    EXPECT_FALSE(cgcod.unsaved_preserved & 0x3);
}

TEST_F(PrologTest, FrameSetUpByEnterOrPushBp)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    int32_t size = 32;
    int use_enter = -1;
    EXPECT_EQ(cod_prolog_frame(0, &size, &use_enter), nullptr);
    EXPECT_EQ(use_enter, 1);
    int pushed = 0;
    EXPECT_EQ(listing(cod_prolog_alloc_frame(ty_cfunc, 32, use_enter, &pushed)), "enter 0x20, 0");
    // Optimising for speed on a later processor, or a page of locals: PUSH EBP.
    settings.flags4 = CMD4_opt_fa;
    EXPECT_EQ(listing(cod_prolog_frame(0, &size, &use_enter)), "push ebp; mov ebp, esp");
    EXPECT_EQ(use_enter, 0);
    settings.flags4 = 0;
    size = 4096;
    EXPECT_EQ(listing(cod_prolog_frame(0, &size, &use_enter)), "push ebp; mov ebp, esp");
    EXPECT_EQ(size, 4096);
}

TEST_F(PrologTest, SavedRegistersAreRestoredInReverseOrder)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    EXPECT_EQ(listing(cod_prolog_push_regs(nullptr, 0xC8)), "push ebx; push esi; push edi");
    EXPECT_EQ(cg_layout.pushed_bytes, 12);
    EXPECT_EQ(cg_frame.depth, 12);
    cgcod.unsaved_preserved = 0x20;   // BX, SI and DI were written
    cg_frame.has_frame_pointer = 1;
    cg_frame.local_size = 16;
    EXPECT_EQ(cod_frame_top(), 12 + 16);
    EXPECT_EQ(epilog(BK_retexp), "pop edi; pop esi; pop ebx; leave; ret");
    settings.flags4 = CMD4_opt_fa;
    EXPECT_EQ(epilog(BK_retexp), "pop edi; pop esi; pop ebx; mov esp, ebp; pop ebp; ret");
    cg_frame.local_size = 0;
    cg_layout.needs_frame_pointer = 1;
    EXPECT_EQ(epilog(BK_ret), "pop edi; pop esi; pop ebx; pop ebp; ret");
}

TEST_F(PrologTest, ReturnForms)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    struct Row {
        uint32_t type;
        int32_t params;
        const char *ret;
    } rows[] = {
        {ty_std_func, 6, "ret 8"},     // callee pops, rounded up to the word
        {ty_std_func, 0, "ret"},
        {ty_cfunc, 8, "ret"},          // the caller pops
        {ty_cfunc57, 0, "ret 4"},
    };
    for (const Row &row : rows) {
        ftype.ty = row.type;
        cg_layout.params.size = row.params;
        EXPECT_EQ(epilog(BK_retexp), row.ret) << "type " << row.type << ", " << row.params << " bytes";
    }
    // A block that only jumps gets no return.
    BasicBlock b{};
    b.kind = BK_goto;
    EXPECT_EQ(cod_gen_epilog(&b), nullptr);
}

TEST_F(PrologTest, InterruptEpilog)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    ftype.ty = ty_interrupt_func;
    settings.target_cpu = 2;
    BasicBlock b{};
    b.kind = BK_ret;
    b.bflags = BF_epilog;
    std::vector<uint8_t> bytes = encode(cod_gen_epilog(&b));
    EXPECT_EQ(hex_of(bytes), "8B E5 07 1F 61 CF");
}

TEST_F(PrologTest, StackReleaseBeforeLeaveIsDropped)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    cgcod.unsaved_preserved = cg_default_regsave;
    cg_frame.has_frame_pointer = 1;
    cg_frame.local_size = 16;
    EXPECT_EQ(epilog(BK_ret, cod_gen_sp_adjust(nullptr, -8)), "leave; ret");
    cg_frame.local_size = 0;
    cg_layout.needs_frame_pointer = 1;
    EXPECT_EQ(epilog(BK_ret, cod_gen_sp_adjust(nullptr, -8)), "mov esp, ebp; pop ebp; ret");
}

// The run-time routines of probes and traces, with the table built afresh
// for each test.
class PrologRtlTest : public PrologTest {
protected:
    void SetUp() override
    {
        PrologTest::SetUp();
        rtlsym_reset();
        rtlsym_build_table();
    }
    void TearDown() override
    {
        rtlsym_reset();
        PrologTest::TearDown();
    }

    // The 16-bit disassembly of a list, the instructions joined by "; ".
    std::string listing16(CodeItem *list)
    {
        return disasm_listing(encode(list, 0), DisasmMode::m16);
    }
    static int trace_name_length;
    static int trace_name(Symbol *, char *buffer)
    {
        memset(buffer, 'n', (size_t)trace_name_length);
        return trace_name_length;
    }
};
int PrologRtlTest::trace_name_length = 0;

// In the 16-bit model a probed frame is the call of the probe routine with
// the size in AX, near or far by the memory model; what the routine does
// not preserve counts as written.
TEST_F(PrologRtlTest, SixteenBitFrameIsProbedByTheRoutine)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    target(2);
    settings.target_env = 0;
    settings.flags1 |= CFG1_stack_check;
    rtlsym_table[16]->regsave = 0xC8;   // BX SI DI
    int pushed = 0;
    CodeItem *list = cod_prolog_alloc_frame(ty_cfunc, 100, 0, &pushed);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->next->opcode, 0xE8u);
    EXPECT_EQ(list->next->opnd2.s.sym, rtlsym_table[16]);
    EXPECT_EQ(rtlsym_table[16]->sclass, sc_extern);
    EXPECT_EQ(listing16(list).substr(0, 19), "mov ax, 0x64; call ");
    EXPECT_EQ(cg_reg_state.used_regs & 0xFF, 0x27u);   // AX CX DX BP
    settings.model = MODEL_far_code;
    cg_reg_state = RegState{};   // AX is no longer known to hold the size
    list = cod_prolog_alloc_frame(ty_cfunc, 100, 0, &pushed);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->next->opcode, 0x9Au);
    code_list_free(list);
}

// The prolog of a 16-bit Windows callback, by the options that say where
// DS comes from.
TEST_F(PrologRtlTest, WindowsCallbackPrologs)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    target(2);
    settings.target_env = 0;
    struct Row {
        uint32_t options;
        uint32_t type_word;
        const char *prolog;
        int ds_pushed;
        uint32_t type_word_after;
    } rows[] = {
        {0x1, 0, "push bp; mov bp, sp", 0, 0},
        {0x21, 0, "mov ax, ss; push bp; mov bp, sp; push ds; mov ds, ax", 1, 0},
        {0x201, 0, "mov ax, ds; nop; push bp; mov bp, sp; push ds; mov ds, ax", 1, 0},
        {0x81, 0x8000, "mov ax, 0; push bp; mov bp, sp; push ds; mov ds, ax", 1, 0x8000},
        {0xC1, 0x18000, "mov ax, 0; push bp; mov bp, sp; push ds; mov ds, ax", 1, 0x10000},   // DS loaded once
        {0x61, 0x8000, "push bp; mov bp, sp", 0, 0x8000},   // the options are for marked frames only
        {0x25, 0, "mov ax, ss; inc bp; push bp; mov bp, sp; push ds; mov ds, ax", 1, 0},
        {0x2001, 0, "push bp; mov bp, sp; push ds", 1, 0},
    };
    for (const Row &row : rows) {
        settings.winflags = row.options;
        cg_layout.frame_adjust = 0;
        cg_reg_state = RegState{};
        uint32_t type_word = row.type_word;
        int ds_pushed = 0;
        EXPECT_EQ(listing16(cod_prolog_windows_ds(&type_word, &ds_pushed)), row.prolog) << std::hex << row.options;
        EXPECT_EQ(ds_pushed, row.ds_pushed) << std::hex << row.options;
        EXPECT_EQ(cg_layout.frame_adjust, row.ds_pushed ? -2 : 0) << std::hex << row.options;
        EXPECT_EQ(type_word, row.type_word_after) << std::hex << row.options;
    }
    settings.winflags = 0xA1;
    uint32_t type_word = 0;
    int ds_pushed = 0;
    EXPECT_EXIT((testsupport::stdout_to_stderr(), cod_prolog_windows_ds(&type_word, &ds_pushed)),
                ::testing::ExitedWithCode(1), "Internal error: cod3 88");
}

// The trace call of the prolog carries the function's object-file name as
// data; the epilog calls its own routine, and the restricted setting traces
// global functions only.
TEST_F(PrologRtlTest, TraceCalls)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    uint32_t preserved = 0;
    CodeItem *call = cod_prolog_trace_call(0, &preserved);
    EXPECT_EQ(call->opnd2.s.sym, rtlsym_table[17]);
    EXPECT_EQ(preserved, rtlsym_table[17]->regsave);
    EXPECT_EQ(call->next, nullptr);   // this tool's object writer gives no name
    code_list_free(call);
    EXPECT_EQ(cod_prolog_trace_call(1, &preserved)->opnd2.s.sym, rtlsym_table[18]);

    auto saved = writer_hooks.obj.query_a;
    writer_hooks.obj.query_a = trace_name;
    trace_name_length = 3;
    EXPECT_EQ(hex_of(encode(cod_prolog_trace_call(0, &preserved))).substr(15), "6E 6E 6E");
    trace_name_length = TRACE_NAME_MAX + 1;
    EXPECT_EXIT((testsupport::stdout_to_stderr(), cod_prolog_trace_call(0, &preserved)), ::testing::ExitedWithCode(1),
                "Internal error: cod3 58");
    writer_hooks.obj.query_a = saved;

    settings.flags1 |= CFG1_trace;
    BasicBlock b{};
    b.kind = BK_ret;
    b.bflags = BF_epilog;
    CodeItem *epi = cod_gen_epilog(&b);
    ASSERT_NE(epi, nullptr);
    EXPECT_EQ(epi->opcode, 0xE8u);
    EXPECT_EQ(epi->opnd2.s.sym, rtlsym_table[19]);
    for (int sclass : {7, 2}) {
        settings.flags4 = CMD4_opt_Nc;
        func->sclass = (int8_t)sclass;
        BasicBlock r{};
        r.kind = BK_ret;
        r.bflags = BF_epilog;
        EXPECT_EQ(cod_gen_epilog(&r)->opcode, sclass == 7 ? 0xE8u : 0xC3u) << "class " << sclass;
        EXPECT_EQ(cod_traced_function(), sclass == 7);
    }
}

// The variadic register save of the 64-bit model: the registers of the
// unnamed parameters into the save area, the jump into the chain of XMM
// stores that lands AL stores before its end, and the area's counters.
TEST_F(PrologTest, VariadicRegisterSave64)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    target(8);
    Symbol *area = syms.make("__va_argsave", sc_auto);
    area->offset = 8;
    cg_frame.has_frame_pointer = 1;
    cg_frame.auto_offset = -208;   // the area starts at RBP - 200
    cg_frame.param_offset = 16;
    cg_layout.params.size = 12;
    uint32_t mask = (1u << 7) | (1u << 16);   // a named parameter in RDI, one in XMM0
    std::vector<uint8_t> bytes = encode(cod_prolog_save_reg_params(&mask, area));
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(cg_layout.params.size, 16);
    std::vector<std::string> text;
    std::vector<size_t> at;
    for (size_t pos = 0; pos < bytes.size();) {
        Decoded d = disasm(std::vector<uint8_t>(bytes.begin() + (long)pos, bytes.end()), DisasmMode::m64, pos);
        ASSERT_NE(d.count, 0u) << "undecodable at " << pos;
        text.push_back(d.text);
        at.push_back(pos);
        pos += d.length;
    }
    const std::vector<std::string> expected = {
        "mov qword ptr [rbp - 0xc0], rsi",
        "mov qword ptr [rbp - 0xb8], rdx",
        "mov qword ptr [rbp - 0xb0], rcx",
        "mov qword ptr [rbp - 0xa8], r8",
        "mov qword ptr [rbp - 0xa0], r9",
        "movzx eax, al",
        "shl eax, 2",
        "lea rdx, [rip + 0x29]",
        "sub rdx, rax",
        "lea rax, [rbp - 0x19]",
        "jmp rdx",
        "movaps xmmword ptr [rax - 0xf], xmm7",
        "movaps xmmword ptr [rax - 0x1f], xmm6",
        "movaps xmmword ptr [rax - 0x2f], xmm5",
        "movaps xmmword ptr [rax - 0x3f], xmm4",
        "movaps xmmword ptr [rax - 0x4f], xmm3",
        "movaps xmmword ptr [rax - 0x5f], xmm2",
        "movaps xmmword ptr [rax - 0x6f], xmm1",
        "movaps xmmword ptr [rax - 0x7f], xmm0",
        "mov dword ptr [rax + 1], 8",
        "mov dword ptr [rax + 5], 0x40",
        "lea rdx, [rbp + 0x20]",
        "mov qword ptr [rax + 9], rdx",
        "sub rax, 0xaf",
        "mov qword ptr [rax + 0xc0], rax",
    };
    EXPECT_EQ(text, expected);
    // The jump's base is the end of the chain of stores, each 4 bytes.
    ASSERT_EQ(text.size(), expected.size());
    EXPECT_EQ(at[8] + 0x29, at[19]);
    for (int j = 11; j < 19; j++)
        EXPECT_EQ(at[j + 1] - at[j], 4u) << text[j];
}

// A frame built from the pieces around a body that writes EBX, ESI, EDI and
// its locals: the caller's registers and stack come back.
TEST_F(PrologTest, WholeFrameRunsAndRestores)
{
    if (!testsupport::unicorn_unavailable().empty())
        GTEST_SKIP() << testsupport::unicorn_unavailable();
    for (int32_t locals : {16, 8192}) {
        for (uint32_t opt : {0u, (uint32_t)CMD4_opt_fa}) {
            SCOPED_TRACE(testing::Message() << locals << " bytes of locals" << (opt ? ", speed" : ""));
            settings.flags4 = opt;
            cg_frame_reset();
            cg_layout_reset();
            cg_reg_state = RegState{};
            cgcod.unsaved_preserved = 0x20;
            int32_t size = locals;
            int use_enter = 0, pushed = 0;
            BasicBlock b{};
            b.kind = BK_retexp;
            b.bflags = BF_epilog;
            b.code = cod_prolog_frame(0, &size, &use_enter);
            b.code = codelist_join(b.code, cod_prolog_alloc_frame(ty_cfunc, size, use_enter, &pushed));
            cg_frame.has_frame_pointer = 1;
            cg_frame.local_size = size;
            b.code = cod_prolog_push_regs(b.code, cg_default_regsave & ~cgcod.unsaved_preserved);
            // Body: scribble over the saved registers and a local.
            for (unsigned r : {0u, 3u, 6u, 7u})
                b.code = cod_load_const_reg(b.code, r, 0x1111 * (r + 1), 0);
            b.code = cgen_append_op_ea_val(b.code, 0xC7, 0x45, 0x5A5A);   // MOV [EBP-16], imm
            cgen_code_last(b.code)->kind1 = kind_const;
            cgen_code_last(b.code)->opnd1.value = -16;
            cod_gen_epilog(&b);
            testsupport::BlockImage image = testsupport::link_blocks(&b, rec);
            testsupport::Regs32 in;
            for (int r = 0; r < 8; r++)
                in.r[r] = 0xA0000000u + (uint32_t)r;
            std::string error;
            testsupport::Regs32 out = testsupport::run_image(image, in, &error);
            ASSERT_EQ(error, "");
            EXPECT_EQ(out.r[0], 0x1111u);
            for (int r : {3, 5, 6, 7})
                EXPECT_EQ(out.r[r], in.r[r]) << "register " << r;
            EXPECT_EQ(out.r[4], testsupport::RUN_STACK_TOP - 0x100 + 4);
        }
    }
}

}  // namespace
