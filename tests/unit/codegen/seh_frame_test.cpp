// The exception-registration frame pieces, encoded and decoded with
// capstone: the prolog of each frame kind, the epilog, the try-level and
// stack-pointer stores, the filter's save of the exception code, the local
// unwind, setjmp and the C++ frame-handler stub; and the frame sizes and
// the scope table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/cgcod_frame.h"
#include "codegen/cod3_prolog.h"
#include "include/block.h"
#include "include/dt.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/eh.h"
#include "parser/nteh.h"
#include "parser/rtlsym.h"
#include "repr/el.h"
#include "repr/symbol.h"
#include "repr/type.h"
#include "tests/unit/codegen/support/function.h"

namespace {

using testsupport::FunctionTest;

class SehFrameTest : public FunctionTest {
protected:
    Symbol *context = nullptr, *ecode = nullptr;

    void SetUp() override
    {
        FunctionTest::SetUp();
        enter_function();
        cg_frame_reset();
        cg_layout_reset();
        nteh_reset();
        rtlsym_reset();
        settings.flags2 |= CFG2_win32;
        cgcod.eh_usage = 0x1;
        cgcod.alloc_regs = cod_alloc_regs;
        // The hidden locals as the front end declares them.
        context = syms.make("__context", sc_bprel);
        context->frame_offset = -24;
        context->table_index = -1;
        ecode = syms.make("__ecode", sc_auto);
        ecode->location = kind_auto;
        ecode->offset = 4;
        ecode->table_index = -1;
        sym_use_local_table();
        sym_table_add(context);
        sym_table_add(ecode);
        cg_frame.has_frame_pointer = 1;
        cg_frame.auto_offset = -40;
    }
    void TearDown() override
    {
        sym_func_table.count = 0;
        nteh_reset();
        rtlsym_reset();
        cgcod.eh_usage = 0;
        cg_frame_reset();
        cg_layout_reset();
        leave_function();
        FunctionTest::TearDown();
    }

    // The symbols the encoded references name, in order.
    std::string referenced()
    {
        std::string out;
        for (const RecordedRef &r : rec.refs) {
            if (r.kind != RecordedRef::symbol || !r.ptr)
                continue;
            const Symbol *s = (const Symbol *)r.ptr;
            out += (out.empty() ? "" : " ") + std::string(s->name[0] == '_' && s->name[1] == 'T' ? "table" : s->name);
        }
        return out;
    }
};

TEST_F(SehFrameTest, FrameSizesFollowTheFrameKind)
{
    struct Case {
        uint32_t usage;
        int32_t size;
        int kind;
    } cases[] = {
        {0x1, 24, NTEH_frame_seh},        // __try
        {0x1 | 0x28, 24, NTEH_frame_seh}, // __try wins over object states
        {0x4, 20, NTEH_frame_cpp},        // an exception specification
        {0x28, 20, NTEH_frame_cpp},       // object states in Win32
        {0x100, 4, NTEH_frame_word},
        {0x80, 0, NTEH_frame_none},
    };
    for (const Case &c : cases) {
        cgcod.eh_usage = c.usage;
        EXPECT_EQ(seh_frame_size(), c.size) << std::hex << c.usage;
        EXPECT_EQ(cg_frame_kind, c.kind) << std::hex << c.usage;
    }
    // The registration's fields, below the frame pointer.
    cgcod.eh_usage = 0x1;
    EXPECT_EQ(seh_try_level_offset(), -4);
    EXPECT_EQ(seh_link_offset(), -16);
    EXPECT_EQ(seh_info_offset(), -20);
    EXPECT_EQ(seh_esp_offset(), -24);
    cgcod.alloca_state = 1;
    EXPECT_EXIT((testsupport::stdout_to_stderr(), seh_frame_size()), ::testing::ExitedWithCode(1), "nteh 15");
    cgcod.alloca_state = 0;
}

TEST_F(SehFrameTest, PrologBuildsAndLinksTheRegistration)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    EXPECT_EQ(listing(seh_gen_prolog()),
              "push -1; push 0; push 0; mov eax, dword ptr fs:[0]; push eax; mov dword ptr fs:[0], esp; "
              "sub esp, 8");
    EXPECT_EQ(referenced(), "table _except_handler3 _except_list _except_list");
    // A C++ frame pushes its handler stub in place of the scope table and
    // the run-time handler.
    cgcod.eh_usage = 0x28;
    EXPECT_EQ(listing(seh_gen_prolog()),
              "push -1; push 0; mov eax, dword ptr fs:[0]; push eax; mov dword ptr fs:[0], esp; sub esp, 8");
    // The one-word area holds the try level alone.
    cgcod.eh_usage = 0x100;
    EXPECT_EQ(listing(seh_gen_prolog()), "push -2");
    // Outside Win32 the registration is not linked.
    settings.flags2 &= ~CFG2_win32;
    cgcod.eh_usage = 0x1;
    EXPECT_EQ(listing(seh_gen_prolog()), "push -1; push 0; push 0; sub esp, 8");
    // The 32-bit run time's records do not exist in 16-bit code.
    target(2);
    EXPECT_EXIT((testsupport::stdout_to_stderr(), seh_gen_prolog()), ::testing::ExitedWithCode(1), "nteh 14");
}

TEST_F(SehFrameTest, FunctionPrologPlacesTheLocalsBelowTheRegistration)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    // A function with __try and an __except handler (usage bit 2) and 8
    // bytes of automatic variables.
    cgcod.eh_usage = 0x1 | 0x2;
    cgcod.unsaved_preserved = cg_default_regsave;
    cg_frame_reset();
    cg_layout.autos.size = 8;
    std::string prolog = listing(cg_gen_prolog());
    EXPECT_EQ(cg_frame.auto_offset, -32);
    EXPECT_EQ(cg_frame.local_size, 8);
    EXPECT_EQ(prolog, "push ebp; mov ebp, esp; push -1; push 0; push 0; mov eax, dword ptr fs:[0]; push eax; "
                      "mov dword ptr fs:[0], esp; sub esp, 8; sub esp, 8; mov dword ptr [ebp - 0x18], esp");
}

TEST_F(SehFrameTest, EpilogAndStoresAddressTheFrame)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    EXPECT_EQ(listing(seh_gen_epilog()), "mov ecx, dword ptr [ebp - 0x10]; mov dword ptr fs:[0], ecx");
    EXPECT_EQ(referenced(), "_except_list");
    // A C++ registration is one word shorter; the one-word area is not
    // linked at all.
    cgcod.eh_usage = 0x28;
    EXPECT_EQ(listing(seh_gen_epilog()), "mov ecx, dword ptr [ebp - 0xc]; mov dword ptr fs:[0], ecx");
    cgcod.eh_usage = 0x100;
    EXPECT_EQ(seh_gen_epilog(), nullptr);
    cgcod.eh_usage = 0x1;
    CodeItem *level = seh_gen_set_trylevel(3);
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(level->flags & ci_volatile);
    EXPECT_EQ(listing(level), "mov dword ptr [ebp - 4], 3");
    EXPECT_EQ(listing(seh_gen_set_trylevel(-1)), "mov dword ptr [ebp - 4], 0xffffffff");
    // The stack pointer of the whole frame is kept, and taken back at the
    // entry of an __except handler.
    EXPECT_EQ(listing(seh_gen_sindex(0x89)), "mov dword ptr [ebp - 0x18], esp");
    EXPECT_EQ(listing(seh_gen_sindex(0x8B)), "mov esp, dword ptr [ebp - 0x18]");
    cgcod.eh_usage = 0x100;
    EXPECT_EXIT((testsupport::stdout_to_stderr(), seh_gen_sindex(0x89)), ::testing::ExitedWithCode(1), "nteh 14");
    cgcod.eh_usage = 0x1;
    // Outside Win32 neither the link nor the try level is kept.
    settings.flags2 &= ~CFG2_win32;
    EXPECT_EQ(seh_gen_epilog(), nullptr);
    EXPECT_EQ(seh_gen_set_trylevel(0), nullptr);
}

TEST_F(SehFrameTest, FilterThatReadsTheCodeSavesItOnEntry)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    BasicBlock filter{};
    filter.kind = BK_seh_filter;
    EXPECT_EQ(seh_gen_except_entry(&filter), nullptr);
    filter.bflags = BF_seh_ecode;
    CodeItem *list = seh_gen_except_entry(&filter);
    cod_resolve_pseudo_instrs(list);
    // The exception pointers lead to the record, whose first word is the
    // code; "__ecode" lies at 4 in the automatic area at -40.
    EXPECT_EQ(listing(list), "mov eax, dword ptr [ebp - 0x14]; mov eax, dword ptr [eax]; mov eax, dword ptr [eax]; "
                             "mov dword ptr [ebp - 0x24], eax");
}

TEST_F(SehFrameTest, PinningKeepsTheLocalsInMemory)
{
    context->flags = 0xC00;
    ecode->flags = 0x400 | 0x100 | SFL_temp;   // a register candidate
    seh_pin_context_locals();
    EXPECT_EQ(context->flags, 0x40000u);
    EXPECT_EQ(ecode->flags, 0x40000u | SFL_temp);
    EXPECT_EQ((int32_t)context->offset, -24);
    sym_func_table.count = 1;   // "__ecode" gone
    EXPECT_EXIT((testsupport::stdout_to_stderr(), seh_pin_context_locals()), ::testing::ExitedWithCode(1), "nteh 10");
}

TEST_F(SehFrameTest, LocalUnwindCallsTheRunTimeWithTheRegistration)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    BasicBlock jump{};
    jump.kind = BK_goto;
    EXPECT_EQ(listing(seh_gen_local_unwind(&jump, 1)),
              "push 1; lea eax, [ebp - 0x10]; push eax; call 0xb; add esp, 8");
    EXPECT_EQ(referenced(), "_local_unwind2");
    // A returned value stays in EAX across the call.
    BasicBlock ret{};
    ret.kind = BK_retexp;
    ret.expr = expr_make_const_be(ty_int, 5);
    EXPECT_EQ(listing(seh_gen_local_unwind(&ret, -1)),
              "push eax; push -1; lea eax, [ebp - 0x10]; push eax; call 0xc; add esp, 8; pop eax");
    expr_free_tree(ret.expr);
}

TEST_F(SehFrameTest, SetjmpPassesWhatTheFrameKindNeeds)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    Symbol *buf = syms.make("buf", sc_extern);
    buf->location = kind_extern;
    finfo.fflags2 |= FF2_cpp_eh;   // the function has an exception table
    struct Case {
        uint32_t usage;
        const char *code;
        const char *refs;
    } cases[] = {
        // The try level in force, then the count of further arguments.
        {0x1, "mov ecx, 0; push dword ptr [ebp - 4]; push 1; push ecx; call 0x10; add esp, 0xc",
         "buf _setjmp3"},
        // The current state and the exception table.
        {0x28, "mov ecx, 0; push 0; push 0; push 2; push ecx; call 0x14; add esp, 0x10", "buf table _setjmp3"},
        {0x0, "mov ecx, 0; push 0; push ecx; call 0xd; add esp, 8", "buf _setjmp3"},
    };
    for (const Case &c : cases) {
        cgcod.eh_usage = c.usage;
        cg_reg_state = RegState{};
        ExprNode *address = expr_make_const_be(ty_ptr, 0);
        address->op = op_relconst;
        address->sym = buf;
        ExprNode *e = expr_make_unary_be(op_setjmp, ty_int, address);
        uint32_t wanted = 1u << 0;
        EXPECT_EQ(listing(nteh_gen_setjmp(e, &wanted)), c.code) << std::hex << c.usage;
        EXPECT_EQ(referenced(), c.refs) << std::hex << c.usage;
        EXPECT_EQ(wanted, 1u << 0);
        expr_free_tree(e);
    }
    eh_reset();
}

TEST_F(SehFrameTest, FrameHandlerStubLoadsTheTableAndJumps)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    Symbol *table = syms.make("table", sc_static);
    rec.clear();
    out_segments[SEG_code].offset = 0x40;
    Symbol *stub = seh_gen_framehandler(table);
    EXPECT_EQ(stub, seh_framehandler_sym());
    EXPECT_EQ(stub->segment, SEG_code);
    EXPECT_EQ(stub->offset, 0x40u);
    // The jump's field is left to the object writer's reference.
    std::vector<uint8_t> &code = rec.bytes[SEG_code];
    ASSERT_EQ(code.size(), 0x40u + 6);
    code.resize(0x40 + 10);
    std::vector<uint8_t> bytes(code.begin() + 0x40, code.begin() + 0x40 + 10);
    Decoded mov = disasm(bytes, DisasmMode::m32, 0x40);
    EXPECT_EQ(mov.text, "mov eax, 0");
    EXPECT_EQ(mov.length, 5u);
    EXPECT_EQ(disasm(std::vector<uint8_t>(bytes.begin() + 5, bytes.end()), DisasmMode::m32).text.substr(0, 3), "jmp");
    EXPECT_EQ(referenced(), "table _cpp_framehandler");
}

TEST_F(SehFrameTest, ScopeTableListsEachTryBlock)
{
    // __try { __try { } __except (f) { } } __finally { }: the outer block
    // first, in block order.
    BasicBlock outer{}, inner{}, finally_block{}, filter{}, handler{}, body{};
    finfo.first_block = &outer;
    outer.next = &inner;
    inner.next = &filter;
    filter.next = &handler;
    handler.next = &finally_block;
    outer.kind = inner.kind = BK_seh_try;
    outer.outer_index = -1;
    inner.outer_index = 0;
    filter.kind = BK_seh_filter;
    filter.code_offset = 0x30;
    handler.kind = BK_seh_handler;
    handler.code_offset = 0x38;
    finally_block.kind = BK_finally;
    finally_block.code_offset = 0x50;
    list_add_last(&body, &outer.succ);
    list_add_last(&finally_block, &outer.succ);
    list_add_last(&body, &inner.succ);
    list_add_last(&filter, &inner.succ);
    list_add_last(&handler, &inner.succ);
    Symbol *table = seh_scope_table_sym();
    EXPECT_EQ(seh_scope_table_sym(), table);
    seh_scope_table();
    std::string image;
    char buf[32];
    for (DataDef *d = table->dt; d; d = d->next) {
        if (d->kind == DD_code_offset)
            snprintf(buf, sizeof buf, "@%x ", d->offset);
        else if (d->kind == DD_inline_bytes)
            snprintf(buf, sizeof buf, "%02x%02x%02x%02x ", d->data.inl[1], d->data.inl[2], d->data.inl[3],
                     d->data.inl[4]);
        else
            snprintf(buf, sizeof buf, "kind%u ", d->kind);
        image += buf;
    }
    EXPECT_EQ(image, "ffffffff 00000000 @50 00000000 @30 @38 ");
    // Laid out and forgotten: the next function's table is a new symbol.
    EXPECT_NE(seh_scope_table_sym(), table);

    // The handler of an __except must follow its filter.
    handler.kind = BK_goto;
    EXPECT_EXIT((testsupport::stdout_to_stderr(), seh_scope_table()), ::testing::ExitedWithCode(1), "nteh 12");
    // A function without __try blocks has no scope table.
    outer.kind = inner.kind = BK_goto;
    EXPECT_EXIT((testsupport::stdout_to_stderr(), seh_scope_table()), ::testing::ExitedWithCode(1), "nteh 13");
    for (BasicBlock *b : {&outer, &inner})
        list_release(&b->succ);
}

}  // namespace
