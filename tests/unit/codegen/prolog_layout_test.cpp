// Prolog assembly: the frame areas laid out below the frame base, the
// decision for a frame pointer, the padding for a 16-byte stack, and whole
// functions of prolog and epilog run in the emulator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/cgcod_frame.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "codegen/cod3_prolog.h"
#include "include/block.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "repr/symbol.h"
#include "tests/unit/codegen/support/function.h"
#include "tests/unit/codegen/support/blockrun.h"
#include "tests/unit/codegen/support/disasm.h"
#include "tests/unit/support/fixtures.h"

namespace {

using testsupport::FunctionTest;

class PrologLayoutTest : public FunctionTest {
protected:
    // The 64-bit disassembly of a code list, the instructions joined by "; ".
    std::string listing64(CodeItem *list)
    {
        return disasm_listing(encode(list), DisasmMode::m64);
    }
    void SetUp() override
    {
        FunctionTest::SetUp();
        enter_function();
        fresh();
    }
    void TearDown() override
    {
        leave_function();
        cg_frame_reset();
        cg_layout_reset();
        cgcod.cse_slots_used = 0;
        FunctionTest::TearDown();
    }
    void fresh()
    {
        cg_frame_reset();
        cg_layout_reset();
        cg_reg_state = RegState{};
        cgcod.unsaved_preserved = cg_default_regsave;
        cgcod.cse_slots_used = 0;
    }
};

TEST_F(PrologLayoutTest, FramePointerAndReservation)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    struct Row {
        int32_t autos;
        uint32_t opt;
        uint8_t cpu;
        bool frame_pointer;
        const char *prolog;
    } rows[] = {
        {4092, CMD4_opt_fa, 5, false, "sub esp, 0xffc"},
        {4096, CMD4_opt_fa, 5, true,
         "push ebp; mov ebp, esp; mov edx, 1; sub esp, 0x1000; test dword ptr [esp], esp; dec edx; jne 9; "
         "add esp, edx"},   // EDX is known to hold 0
        {16, 0, 7, true, "enter 0x10, 0"},                               // not optimising for speed
        {16, CMD4_opt_fa, 4, true, "push ebp; mov ebp, esp; sub esp, 0x10"},   // before the Pentium
        {16, CMD4_opt_fa, 7, false, "sub esp, 0x10"},
        {4, CMD4_opt_fa, 7, false, "push eax"},
        {8, CMD4_opt_fa, 7, false, "push eax; push eax"},
        {0, 0, 7, false, ""},
    };
    for (const Row &row : rows) {
        fresh();
        settings.flags4 = row.opt;
        settings.target_cpu = row.cpu;
        cg_layout.autos.size = row.autos;
        EXPECT_EQ(listing(cg_gen_prolog()), row.prolog) << row.autos << " bytes, cpu " << (int)row.cpu;
        EXPECT_EQ(cg_frame.has_frame_pointer != 0, row.frame_pointer) << row.autos << " bytes";
        EXPECT_EQ(cg_frame.local_size, row.autos);
    }
}

TEST_F(PrologLayoutTest, AreasLieBelowTheFrameBase)
{
    settings.target_cpu = 3;   // a frame pointer
    cg_layout.autos.size = 6;
    cg_layout.home.size = 4;
    // Two slots in use: the area holds those, not the table's capacity.
    cg_frame.cse_slots = 64;
    cgcod.cse_slots_used = 2;
    cg_gen_prolog();
    ASSERT_TRUE(cg_frame.has_frame_pointer);
    EXPECT_EQ(cg_frame.param_offset, 8);
    EXPECT_EQ(cg_frame.home_offset, -4);
    EXPECT_EQ(cg_frame.auto_offset, -12);   // -10 aligned to the word
    EXPECT_EQ(cg_frame.cse_offset, -20);
    EXPECT_EQ(cg_frame.local_size, 20);
    // An interrupt function's parameters lie above all it pushed.
    fresh();
    ftype.ty = ty_interrupt_func;
    cg_gen_prolog();
    EXPECT_EQ(cg_frame.param_offset, 26);
}

TEST_F(PrologLayoutTest, SixteenByteStackIsPadded)
{
    settings.flags4 = CMD4_opt_fa;
    cod_stack_align = 16;
    for (int32_t autos : {4, 20, 24, 36}) {
        for (uint32_t unsaved : {0xE8u, 0x20u}) {
            fresh();
            cgcod.unsaved_preserved = unsaved;
            cgcod.called_function = 1;
            cg_layout.autos.size = autos;
            cg_gen_prolog();
            int pushed = unsaved == 0x20 ? 12 : 0;
            int fp = cg_frame.has_frame_pointer ? 4 : 0;
            EXPECT_EQ((pushed + fp + cg_frame.local_size + 4) % 16, 0)
                << autos << " bytes, " << pushed << " pushed, frame pointer " << fp;
            EXPECT_GE(cg_frame.local_size, autos);
        }
    }
}

// The 8-byte-slot model: the frame set-up is measured alone, and a variadic
// function homes every parameter register into the slots above the return
// address, which ends the prolog.
TEST_F(PrologLayoutTest, EightByteSlotModelHomesVariadicRegisters)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    target(8);
    settings.target_env = 0x4000;
    settings.target_cpu = 7;
    ftype.tflags = TF_prototype;
    cg_layout.autos.size = 16;
    std::vector<uint8_t> bytes = encode(cg_gen_prolog());
    std::string text;
    for (size_t pos = 0; pos < bytes.size();) {
        Decoded d = disasm(std::vector<uint8_t>(bytes.begin() + (long)pos, bytes.end()), DisasmMode::m64, pos);
        ASSERT_NE(d.count, 0u) << text;
        text += (text.empty() ? "" : "; ") + d.text;
        pos += d.length;
    }
    EXPECT_EQ(text,
              "push rbp; mov rbp, rsp; sub rsp, 0x10; mov qword ptr [rbp + 0x10], rcx; "
              "mov qword ptr [rbp + 0x18], rdx; mov qword ptr [rbp + 0x20], r8; mov qword ptr [rbp + 0x28], r9");
    EXPECT_EQ(cg_layout.frame_setup_size, 1u + 3u + 4u);
    // A fixed parameter list homes nothing.
    fresh();
    ftype.tflags = TF_prototype | TF_fixed;
    cg_layout.autos.size = 16;
    EXPECT_EQ(encode(cg_gen_prolog()).size(), 8u);
    ftype.tflags = 0;
}

// Parameters that arrive in registers and live in memory are stored into
// their slots: the home area for those with a home slot, the parameter
// area for the others; a frame reserved by PUSH EAX already holds EAX.
TEST_F(PrologLayoutTest, RegisterParametersAreStoredIntoTheirSlots)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    TypeNode tint{}, tll{};
    tint.ty = ty_int;
    tll.ty = ty_llong;
    Symbol *home = syms.make("home", sc_fastpar);
    home->type = &tint;
    home->offset = 4;
    home->arrival_regs[0] = 1;   // ECX
    home->arrival_regs[1] = 29;
    Symbol *slot = syms.make("slot", sc_shadowreg);
    slot->type = &tll;
    slot->offset = 4;
    slot->arrival_regs[0] = 2;   // EDX, then EBX
    slot->arrival_regs[1] = 3;
    Symbol *items[] = {home, slot};
    finfo.locals.items = items;
    finfo.locals.count = 2;
    cg_frame.param_offset = 8;
    cg_frame.home_offset = -8;
    cg_frame.has_frame_pointer = 1;
    uint32_t arrival = 0;
    EXPECT_EQ(listing(cod_prolog_home_params(ty_cfunc, 0, &arrival)),
              "mov dword ptr [ebp - 4], ecx; mov dword ptr [ebp + 0xc], edx; mov dword ptr [ebp + 0x10], ebx");
    EXPECT_EQ(arrival, 0xEu);
    // SP-relative without a frame pointer, over the distance to the frame
    // base and the PUSH-reserved word.
    cg_frame.has_frame_pointer = 0;
    cg_frame.depth = 8;
    cg_layout.frame_adjust = 4;
    home->arrival_regs[0] = 0;   // EAX
    arrival = 0;
    EXPECT_EQ(listing(cod_prolog_home_params(ty_cfunc, 1, &arrival)),
              "mov dword ptr [esp + 0x14], edx; mov dword ptr [esp + 0x18], ebx");
    EXPECT_EQ(arrival, 0xDu);
    EXPECT_EQ(listing(cod_prolog_home_params(ty_cfunc, 0, &arrival)).substr(0, 28), "mov dword ptr [esp + 8], eax");
    home->type = slot->type = nullptr;
    finfo.locals = SymbolTable{};
}

// Register parameters kept in registers move from their arrival registers
// to their assigned ones, a pair word by word; a parameter that is kept
// in memory or sits where it arrived gives no move. A move that writes a
// register another parameter still arrives in is an internal error.
TEST_F(PrologLayoutTest, RegisterParametersMoveToTheirAssignedRegisters)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    TypeNode tint{}, tll{};
    tint.ty = ty_int;
    tll.ty = ty_llong;
    Symbol *a = syms.make("a", sc_fastpar);
    a->type = &tint;
    a->location = kind_reg;
    a->arrival_regs[0] = 1;   // ECX
    a->arrival_regs[1] = 29;
    a->cg_word4 = 6 | (29u << 8);   // kept in ESI
    Symbol *b = syms.make("b", sc_shadowreg);
    b->type = &tll;
    b->location = kind_reg;
    b->arrival_regs[0] = 2;   // EDX, then EAX
    b->arrival_regs[1] = 0;
    b->cg_word4 = 7 | (3u << 8);   // kept in EDI, then EBX
    Symbol *c = syms.make("c", sc_fastpar);
    c->type = &tint;
    c->location = kind_reg;
    c->arrival_regs[0] = 3;   // EBX, and kept there
    c->arrival_regs[1] = 29;
    c->cg_word4 = 3 | (29u << 8);
    Symbol *items[] = {a, c, b};
    finfo.locals.items = items;
    finfo.locals.count = 3;
    cg_frame.has_frame_pointer = 1;
    uint32_t arrival = 0;
    EXPECT_EQ(listing(cod_prolog_home_params(ty_cfunc, 0, &arrival)), "mov esi, ecx; mov edi, edx; mov ebx, eax");
    EXPECT_EQ(arrival, 0xFu);

    // b's second word would land in EBX before c has left it.
    Symbol *late[] = {a, b, c};
    finfo.locals.items = late;
    c->cg_word4 = 1 | (29u << 8);
    EXPECT_EXIT((testsupport::stdout_to_stderr(), cod_prolog_home_params(ty_cfunc, 0, &arrival)),
                ::testing::ExitedWithCode(1), "Internal error: cod3 87");
    a->type = b->type = c->type = nullptr;
    finfo.locals = SymbolTable{};
}

// The 64-bit model: parameters arriving in XMM registers are stored into
// their slots, moved to their assigned XMM registers and loaded from the
// stack with their type's moves.
TEST_F(PrologLayoutTest, XmmRegisterParameters)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    target(8);
    TypeNode tdbl{}, tflt{};
    tdbl.ty = ty_double;
    tflt.ty = ty_float;
    Symbol *home = syms.make("home", sc_shadowreg);
    home->type = &tdbl;
    home->offset = 8;
    home->arrival_regs[0] = 16 + 1;   // XMM1
    home->arrival_regs[1] = 29;
    Symbol *kept = syms.make("kept", sc_fastpar);
    kept->type = &tflt;
    kept->location = kind_reg;
    kept->arrival_regs[0] = 16 + 0;   // XMM0, kept in XMM5
    kept->arrival_regs[1] = 29;
    kept->cg_word4 = (16 + 5) | (29u << 8);
    Symbol *stack = syms.make("stack", sc_parameter);
    stack->type = &tdbl;
    stack->offset = 16;
    stack->location = kind_reg;
    stack->cg_word4 = (16 + 6) | (29u << 8);   // XMM6
    Symbol *items[] = {home, kept, stack};
    finfo.locals.items = items;
    finfo.locals.count = 3;
    cg_frame.has_frame_pointer = 1;
    cg_frame.param_offset = 16;
    cgcod.params_used = 1;
    uint32_t arrival = 0;
    EXPECT_EQ(listing64(cod_prolog_home_params(ty_cfunc, 0, &arrival)),
              "movsd qword ptr [rbp + 0x18], xmm1; movss xmm5, xmm0; movsd xmm6, qword ptr [rbp + 0x20]");
    EXPECT_EQ(arrival, (1u << 16) | (1u << 17));
    home->type = kept->type = stack->type = nullptr;
    finfo.locals = SymbolTable{};
}

// A structure parameter arrives in the registers of its eight-byte parts:
// each is stored by its part's type (a 4-byte integer part by a doubleword
// store, so that the store stays inside the structure's slot), and moved to
// its assigned register the same way. A structure in an XMM register
// without a recorded part type is an internal error.
TEST_F(PrologLayoutTest, StructureParametersInPartRegisters)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    target(8);
    TypeNode tdbl{}, tflt{}, tlong{}, tll{};
    tdbl.ty = ty_double;
    tflt.ty = ty_float;
    tlong.ty = ty_long;
    tll.ty = ty_llong;
    StructInfo dl{}, fl{}, none{};
    dl.size = 12;
    dl.part_types[0] = &tdbl;
    dl.part_types[1] = &tlong;
    fl.size = 16;
    fl.part_types[0] = &tll;
    fl.part_types[1] = &tflt;
    none.size = 8;
    TypeNode sdl{}, sfl{}, snone{};
    Symbol *tags[3];
    StructInfo *infos[3] = {&dl, &fl, &none};
    TypeNode *stypes[3] = {&sdl, &sfl, &snone};
    for (int i = 0; i < 3; i++) {
        const char name[] = {'S', (char)('0' + i), 0};
        tags[i] = syms.make(name, sc_static);
        tags[i]->sinfo = infos[i];
        tags[i]->type = stypes[i];
        stypes[i]->ty = ty_struct;
        stypes[i]->tag = tags[i];
    }
    // {double, long} in XMM1 and RDI, stored into its slot.
    Symbol *home = syms.make("home", sc_shadowreg);
    home->type = &sdl;
    home->offset = 0;
    home->arrival_regs[0] = 16 + 1;
    home->arrival_regs[1] = 7;
    // {long long, float} in RSI and XMM2, kept in RBX and XMM6.
    Symbol *kept = syms.make("kept", sc_fastpar);
    kept->type = &sfl;
    kept->location = kind_reg;
    kept->arrival_regs[0] = 6;
    kept->arrival_regs[1] = 16 + 2;
    kept->cg_word4 = 3 | ((16u + 6) << 8);
    Symbol *items[] = {home, kept};
    finfo.locals.items = items;
    finfo.locals.count = 2;
    cg_frame.has_frame_pointer = 1;
    cg_frame.param_offset = 16;
    uint32_t arrival = 0;
    EXPECT_EQ(listing64(cod_prolog_home_params(ty_cfunc, 0, &arrival)),
              "movsd qword ptr [rbp + 0x10], xmm1; mov dword ptr [rbp + 0x18], edi; mov rbx, rsi; movss xmm6, xmm2");
    EXPECT_EQ(arrival, (1u << 17) | (1u << 7) | (1u << 6) | (1u << 18));

    kept->location = kind_auto;
    kept->type = &snone;
    kept->arrival_regs[0] = 16 + 3;
    kept->arrival_regs[1] = 29;
    EXPECT_EXIT((testsupport::stdout_to_stderr(), cod_prolog_home_params(ty_cfunc, 0, &arrival)),
                ::testing::ExitedWithCode(1), "Internal error: cod3 54");
    home->type = kept->type = nullptr;
    for (Symbol *t : tags)
        t->sinfo = nullptr, t->type = nullptr;
    finfo.locals = SymbolTable{};
}

// Saving registers around code: general registers of the 32-bit model are
// pushed and popped; XMM registers, and every register of the 64-bit
// model, go into register-save slots of the frame, an XMM slot 16-aligned,
// reloaded in reverse order, with no bytes pushed. The frame layout makes
// room for the slots below the automatic variables.
TEST_F(PrologLayoutTest, SavedRegistersGoToFrameSlots)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    struct Row {
        int word;
        uint32_t mask;
        int32_t bytes;
        int32_t slots;
        const char *saves, *restores;
    } rows[] = {
        {4, (1u << 3) | (1u << 17) | (1u << 19), 4, 32,
         "push ebx; movapd xmmword ptr [ebp - 0x40], xmm1; movapd xmmword ptr [ebp - 0x30], xmm3",
         "movapd xmm3, xmmword ptr [ebp - 0x30]; movapd xmm1, xmmword ptr [ebp - 0x40]; pop ebx"},
        {8, (1u << 0) | (1u << 6) | (1u << 16), 0, 32,
         "mov qword ptr [rbp - 0x40], rax; mov qword ptr [rbp - 0x38], rsi; movapd xmmword ptr [rbp - 0x30], xmm0",
         "movapd xmm0, xmmword ptr [rbp - 0x30]; mov rsi, qword ptr [rbp - 0x38]; mov rax, qword ptr [rbp - 0x40]"},
    };
    for (const Row &row : rows) {
        fresh();
        target(row.word);
        cg_layout.regsave = RegSaveArea{0, 0, 0, row.word};
        CodeItem *saves = nullptr, *restores = nullptr;
        EXPECT_EQ(cod_gen_push_pop_regs(row.mask, &saves, &restores), row.bytes) << row.word;
        EXPECT_EQ(cg_layout.regsave.high_water, (uint32_t)row.slots);
        EXPECT_EQ(cg_layout.regsave.alignment, 16);
        cg_frame.has_frame_pointer = 1;
        cg_frame.regsave_offset = -0x40;
        cod_resolve_pseudo_instrs(saves);
        cod_resolve_pseudo_instrs(restores);
        if (row.word == 4) {
            EXPECT_EQ(listing(saves), row.saves);
            EXPECT_EQ(listing(restores), row.restores);
        } else {
            EXPECT_EQ(listing64(saves), row.saves);
            EXPECT_EQ(listing64(restores), row.restores);
        }
    }
    // The slots lie between the automatic variables and the CSE slots.
    target(4);
    fresh();
    settings.target_cpu = 3;   // a frame pointer
    cg_layout.autos.size = 4;
    cg_layout.regsave = RegSaveArea{0, 20, 20, 4};
    cgcod.cse_slots_used = 1;
    cg_gen_prolog();
    EXPECT_EQ(cg_frame.auto_offset, -4);
    EXPECT_EQ(cg_frame.regsave_offset, -24);
    EXPECT_EQ(cg_frame.cse_offset, -28);
    EXPECT_EQ(cg_frame.local_size, 28);
}

// Prolog, a body that writes the saved registers and a local, and the
// epilog: the caller's registers and stack come back.
TEST_F(PrologLayoutTest, WholeFunctionsRunAndRestore)
{
    if (!testsupport::unicorn_unavailable().empty())
        GTEST_SKIP() << testsupport::unicorn_unavailable();
    struct Row {
        int32_t autos;
        uint32_t opt;
        uint8_t cpu;
        uint32_t type;
        int32_t params;
    } rows[] = {
        {16, 0, 7, ty_cfunc, 0},        {16, CMD4_opt_fa, 7, ty_cfunc, 0}, {4, CMD4_opt_fa, 7, ty_cfunc, 0},
        {8, CMD4_opt_fa, 7, ty_cfunc, 0}, {8192, CMD4_opt_fa, 7, ty_cfunc, 0}, {16, CMD4_opt_fa, 3, ty_cfunc, 0},
        {16, 0, 7, ty_std_func, 12},    {0, 0, 7, ty_std_func, 6},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.autos << " bytes, opt " << row.opt << ", cpu " << (int)row.cpu
                                        << ", type " << row.type);
        fresh();
        settings.flags4 = row.opt;
        settings.target_cpu = row.cpu;
        ftype.ty = row.type;
        cg_layout.autos.size = row.autos;
        cg_layout.params.size = row.params;
        cgcod.unsaved_preserved = 0x20;   // BX, SI and DI are written
        BasicBlock b{};
        b.kind = BK_retexp;
        b.bflags = BF_epilog;
        b.code = cg_gen_prolog();
        for (unsigned r : {0u, 3u, 6u, 7u})
            b.code = cod_load_const_reg(b.code, r, 0x1111 * (r + 1), 0);
        if (row.autos) {
            // MOV [ESP + 12], imm: the lowest word of the locals, above the
            // three saved registers.
            b.code = cgen_append_op_modrm_sib(b.code, 0xC7, 0x44, 0x24);
            CodeItem *c = cgen_code_last(b.code);
            c->kind1 = kind_const;
            c->opnd1.value = 12;
            c->kind2 = kind_const;
            c->opnd2.value = 0x5A5A;
        }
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
        // The return address popped, and the callee's parameters.
        uint32_t popped = row.type == ty_std_func ? (uint32_t)(row.params + 3) / 4 * 4 : 0;
        EXPECT_EQ(out.r[4], testsupport::RUN_STACK_TOP - 0x100 + 4 + popped);
    }
}

}  // namespace
