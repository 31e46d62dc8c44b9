// Argument and call forms that no C text makes, on hand-built call trees:
// a vector value stored below SP from an XMM register, a value built in
// place in the argument area, addressed through the slot's own address,
// code held in the frame called through a register, and alloca replaced
// by the run time's routine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#ifdef QUILLAN_HAVE_UNICORN
#include <unicorn/unicorn.h>
#endif

#include "codegen/cgcod.h"
#include "codegen/cgcod_frame.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/rtlsym.h"
#include "repr/el.h"
#include "tests/unit/codegen/support/disasm.h"
#include "tests/unit/codegen/support/function.h"

namespace {

using testsupport::FunctionTest;

class CallArgForms : public FunctionTest {
protected:
    TypeNode types[72]{};
    TypeNode callee_type{};
    CgcodState saved_cgcod{};
    uint8_t saved_sse = 0, saved_x87 = 0;
    std::vector<Symbol *> made;

    void SetUp() override
    {
        FunctionTest::SetUp();
        enter_function();
        for (unsigned i = 0; i < 72; i++)
            types[i].ty = i;
        callee_type.ty = ty_cfunc;
        callee_type.next = &types[ty_int];
        saved_cgcod = cgcod;
        cgcod = CgcodState{};
        cgcod.alloc_regs = cod_alloc_regs;
        cgcod.unsaved_preserved = cg_default_regsave;
        cgcod.alloc_mode = 2;
        saved_sse = settings.sse;
        saved_x87 = settings.inline8087;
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
    static ExprNode *node(unsigned op, uint32_t ty, ExprNode *l = nullptr, ExprNode *r = nullptr)
    {
        ExprNode *n = expr_new_node();
        n->op = (uint8_t)op;
        n->eflags = ty;
        n->left = l;
        n->right = r;
        return n;
    }
    ExprNode *var(const char *name, unsigned ty, TypeNode *type = nullptr)
    {
        Symbol *s = syms.make(name, sc_static);
        s->type = type ? type : &types[ty];
        made.push_back(s);
        ExprNode *n = node(op_var, ty);
        n->sym = s;
        return n;
    }
    // The call g(arg), its int result wanted in a register.
    std::string call_listing(ExprNode *arg) { return call_listing(var("g", ty_cfunc, &callee_type), arg); }
    // The call of `callee` with `arg`; the callee symbol called is left in
    // *called.
    std::string call_listing(ExprNode *callee, ExprNode *arg, Symbol **called = nullptr)
    {
        ExprNode *call = node(op_call, ty_int, callee, arg);
        memset(cgcod.history, 0, sizeof cgcod.history);
        cg_reg_state.const_valid = 0;
        cg_init_use_counts(call);
        cgcod.stack_clean = 1;
        uint32_t wanted = cod_alloc_regs;
        CodeItem *code = cod_gen_call_op(call, &wanted);
        EXPECT_EQ(cgcod.pushed_bytes, 0);
        cod_resolve_pseudo_instrs(code);
        for (CodeItem *c = code; c && called; c = c->next)
            if (c->opcode == 0xE8)
                *called = c->opnd2.s.sym;
        return listing(code);
    }
    // The disassembly, in 64-bit mode, of the call g(args) on a 64-bit
    // target (the 8-byte-slot model when `slot_model`).
    std::string call64_text(ExprNode *args, bool slot_model = false, std::vector<uint8_t> *out = nullptr)
    {
        target(8);
        settings.sse = 1;
        uint32_t env = settings.target_env;
        if (slot_model)
            settings.target_env |= 0x4000;
        cgcod = CgcodState{};
        cgcod.alloc_regs = cod_alloc_regs;
        cgcod.unsaved_preserved = cg_default_regsave;
        cgcod.alloc_mode = 2;
        ExprNode *call = node(op_call, ty_int, var("g", ty_cfunc, &callee_type), args);
        memset(cgcod.history, 0, sizeof cgcod.history);
        cg_reg_state = RegState{};
        cg_init_use_counts(call);
        cgcod.stack_clean = 1;
        uint32_t wanted = cod_alloc_regs;
        CodeItem *code = cod_gen_call_op(call, &wanted);
        settings.target_env = env;
        EXPECT_EQ(cgcod.pushed_bytes, 0);
        cod_resolve_pseudo_instrs(code);
        cod_jump_displacements(code);
        std::vector<uint8_t> bytes = encode(code, 0);
        if (out)
            *out = bytes;
        std::string text;
        for (size_t pos = 0; pos < bytes.size();) {
            Decoded d = disasm(std::vector<uint8_t>(bytes.begin() + (long)pos, bytes.end()), DisasmMode::m64, pos);
            if (!d.count)
                return text + "; (undecodable)";
            text += (text.empty() ? "" : "; ") + d.text;
            pos += d.length;
        }
        return text;
    }
    // An argument list of `leaves`, in the order the list is flattened.
    static ExprNode *arg_list(const std::vector<ExprNode *> &leaves)
    {
        ExprNode *list = leaves.back();
        for (size_t i = leaves.size() - 1; i-- > 0;)
            list = node(op_param, 0, leaves[i], list);
        return list;
    }
};

// Whether each of `wanted` occurs in `text`, in that order.
void expect_in_order(const std::string &text, const std::vector<const char *> &wanted)
{
    size_t at = 0;
    for (const char *w : wanted) {
        size_t found = text.find(w, at);
        EXPECT_NE(found, std::string::npos) << w << " in " << text;
        if (found != std::string::npos)
            at = found;
    }
}

TEST_F(CallArgForms, VectorFromAnXmmRegister)
{
    settings.sse = 1;
    // The 32-bit stack is only word-aligned: each vector type is stored by
    // its unaligned move, which takes any address.
    struct Case {
        unsigned ty;
        const char *store;
    } cases[] = {
        {ty_float4, "movups xmmword ptr [esp], xmm"},
        {ty_double2, "movupd xmmword ptr [esp], xmm"},
        {ty_long4, "movdqu xmmword ptr [esp], xmm"},
        {ty_uchar16, "movdqu xmmword ptr [esp], xmm"},
    };
    for (const Case &c : cases) {
        std::string text = call_listing(var("v", c.ty));
        // The store at [ESP] comes after the room is made and before the call.
        size_t sub = text.find("sub esp, 0x10"), store = text.find(c.store), call = text.find("call");
        ASSERT_NE(sub, std::string::npos) << text;
        ASSERT_NE(store, std::string::npos) << text;
        EXPECT_LT(sub, store) << text;
        EXPECT_LT(store, call) << text;
        EXPECT_NE(text.find("add esp, 0x10"), std::string::npos) << text;
    }
}

TEST_F(CallArgForms, VectorWithoutTheSseSettingIsAnInternalError)
{
    settings.sse = 0;
    EXPECT_EXIT((testsupport::stdout_to_stderr(), call_listing(var("v", ty_float4))), ::testing::ExitedWithCode(1),
                "Internal error: cod1 13");
}

// A four-byte value built in its slot: the room first, then the store
// through the slot's address, LEA of [ESP + 0] since the node's offset is
// the pushed-byte count at the slot.
TEST_F(CallArgForms, BuiltInTheArgumentArea)
{
    ExprNode *slot = node(op_leaf141, ty_near_ptr);
    slot->offset = 4;
    ExprNode *seven = node(op_const, ty_int);
    seven->value[0] = 7;
    ExprNode *build = node(op_eq, ty_int, node(op_ind, ty_int, slot), seven);
    std::string text = call_listing(node(op_unary140, ty_int, build));
    size_t sub = text.find("sub esp, 4"), lea = text.find("lea e"), store = text.find("], 7"),
           call = text.find("call");
    ASSERT_NE(sub, std::string::npos) << text;
    ASSERT_NE(lea, std::string::npos) << text;
    EXPECT_NE(text.find("[esp]", lea), std::string::npos) << text;
    EXPECT_LT(sub, lea) << text;
    EXPECT_LT(lea, store) << text;
    EXPECT_LT(store, call) << text;
}

// A function held in the frame is called through a register that its frame
// address is loaded into, and stops being a register candidate.
TEST_F(CallArgForms, CodeInTheFrameIsCalledThroughARegister)
{
    Symbol *s = syms.make("code", sc_auto);
    s->type = &callee_type;
    s->location = kind_auto;
    s->flags |= 0x100;
    made.push_back(s);
    ExprNode *callee = node(op_var, ty_cfunc);
    callee->sym = s;
    ExprNode *one = node(op_const, ty_int);
    one->value[0] = 1;
    Symbol *called = nullptr;
    std::string text = call_listing(callee, one, &called);
    size_t lea = text.find("lea e"), call = text.find("call e");
    ASSERT_NE(lea, std::string::npos) << text;
    ASSERT_NE(call, std::string::npos) << text;
    EXPECT_LT(lea, call) << text;
    // The register loaded is the one called.
    std::string reg = text.substr(lea + 4, 3);
    EXPECT_EQ(text.substr(call + 5, 3), reg) << text;
    EXPECT_NE(text.find("[e", lea), std::string::npos) << text;
    EXPECT_EQ(called, nullptr) << text;
    EXPECT_EQ(s->flags & 0x100, 0u);
    EXPECT_NE(s->flags & 0x40000, 0u);
}

// alloca is the run time's routine, given the frame's alloca slot in ECX.
TEST_F(CallArgForms, AllocaCallsTheRunTimeRoutineWithTheSlotInEcx)
{
    rtlsym_build_table();
    ASSERT_NE(rtlsym_table[RTLSYM_alloca], nullptr);
    ExprNode *n = node(op_const, ty_int);
    n->value[0] = 64;
    Symbol *called = nullptr;
    std::string text = call_listing(var("alloca", ty_cfunc, &callee_type), n, &called);
    size_t lea = text.find("lea ecx, ["), call = text.find("call");
    ASSERT_NE(lea, std::string::npos) << text;
    ASSERT_NE(call, std::string::npos) << text;
    EXPECT_LT(lea, call) << text;
    EXPECT_EQ(called, rtlsym_table[RTLSYM_alloca]) << text;
    EXPECT_STREQ(called ? called->name : "", "__alloca");
    EXPECT_EQ(cgcod.alloca_state, 2);
}

// The 64-bit conventions: integer and XMM registers by position, AL
// counting the XMM arguments of a variadic call; in the 8-byte-slot model
// the positions are shared, a home area of four words is reserved and an
// XMM argument is copied into its position's integer register.
TEST_F(CallArgForms, SixtyFourBitRegisterArguments)
{
    struct Case {
        bool slot_model, variadic;
        std::vector<const char *> wanted;   // in this order
        std::vector<const char *> absent;
    } cases[] = {
        // g(a, x, b), generated from the last argument to the first.
        {false, false, {"mov si", "movsd xmm0", "mov di", "call"}, {"push", "rsp, 0x20", "mov eax"}},
        {false, true, {"mov si", "movsd xmm0", "mov di", "mov eax, 1", "call"}, {"push"}},
        {true, false, {"mov r8", "movsd xmm1", "mov cx", "sub rsp, 0x20", "movq rdx, xmm1", "call", "add rsp, 0x20"},
         {"push", "mov eax"}},
    };
    for (const Case &c : cases) {
        target(8);
        settings.sse = 1;
        uint32_t env = settings.target_env;
        if (c.slot_model)
            settings.target_env |= 0x4000;
        cgcod = CgcodState{};
        cgcod.alloc_regs = cod_alloc_regs;
        cgcod.unsaved_preserved = cg_default_regsave;
        cgcod.alloc_mode = 2;
        ExprNode *args = node(op_param, 0, var("a", ty_int), node(op_param, 0, var("x", ty_double), var("b", ty_int)));
        ExprNode *call = node(op_call, ty_int, var("g", ty_cfunc, &callee_type), args);
        if (c.variadic)
            call->nflags |= 0x1;
        memset(cgcod.history, 0, sizeof cgcod.history);
        cg_reg_state = RegState{};
        cg_init_use_counts(call);
        cgcod.stack_clean = 1;
        uint32_t wanted = cod_alloc_regs;
        CodeItem *code = cod_gen_call_op(call, &wanted);
        EXPECT_EQ(cgcod.pushed_bytes, 0);
        cod_resolve_pseudo_instrs(code);
        cod_jump_displacements(code);
        std::vector<uint8_t> bytes = encode(code, 0);
        std::string text;
        for (size_t pos = 0; pos < bytes.size();) {
            Decoded d = disasm(std::vector<uint8_t>(bytes.begin() + (long)pos, bytes.end()),
                                                         DisasmMode::m64, pos);
            if (!d.count) {
                text += "; (undecodable)";
                break;
            }
            text += (text.empty() ? "" : "; ") + d.text;
            pos += d.length;
        }
        settings.target_env = env;
        size_t at = 0;
        for (const char *w : c.wanted) {
            size_t found = text.find(w, at);
            EXPECT_NE(found, std::string::npos) << w << " in " << text;
            if (found != std::string::npos)
                at = found;
        }
        for (const char *w : c.absent)
            EXPECT_EQ(text.find(w), std::string::npos) << w << " in " << text;
    }
}

// A 64-bit stack argument aligned beyond its slot: the eight XMM registers
// taken by doubles, a double on the stack at the bottom of the argument
// area and a 16-byte vector above it, at offset 16 with 8 bytes of
// padding between them; the caller pops all 32 bytes.
TEST_F(CallArgForms, SixtyFourBitStackArgumentAlignedBeyondItsSlot)
{
    std::vector<ExprNode *> leaves{var("v", ty_double2), var("d8", ty_double)};
    for (const char *name : {"x7", "x6", "x5", "x4", "x3", "x2", "x1", "x0"})
        leaves.push_back(var(name, ty_double));
    std::string text = call64_text(arg_list(leaves));
    expect_in_order(text, {"sub rsp, 0x10", "xmmword ptr [rsp]", "sub rsp, 8", "call", "add rsp, 0x20"});
    EXPECT_EQ(text.find("sub rsp, 0x18"), std::string::npos) << text;
}

}  // namespace

namespace {

// Values in two registers on a 64-bit target: a 128-bit integer takes the
// next two integer registers, loaded into its natural low and high pair
// and moved on; a complex double takes the next two XMM registers. When an
// earlier argument holds a register of the natural pair, that register is
// stored and reloaded after the last argument.
TEST_F(CallArgForms, SixtyFourBitTwoRegisterArguments)
{
    struct Case {
        std::vector<unsigned> args;   // the C argument types, first to last
        std::vector<const char *> wanted;
        std::vector<const char *> absent;
    } cases[] = {
        // g(cent): low word in RDI, high word into RDX and on to RSI.
        {{ty_cent}, {"mov rdx, qword ptr", "mov rdi, qword ptr", "mov rsi, rdx", "call"}, {"push", "rsp"}},
        // g(int, ucent): the pair RSI, RDX; RDX is already its high half.
        {{ty_int, ty_ucent}, {"mov rdx, qword ptr", "mov rsi, qword ptr", "mov di", "call"}, {"push", "rsp", "rax"}},
        // g(ucent, int): the int in RDX first, stored while the pair uses RDX.
        {{ty_ucent, ty_int},
         {"mov dx", "mov qword ptr [rsp], rdx", "mov rdx, qword ptr [rip]", "mov rsi, rdx", "mov rdx, qword ptr [rsp]",
          "call"},
         {"push"}},
        // g(double, complex double): XMM1 and XMM2, from XMM0 and XMM1,
        // the high half moved out of XMM1 first.
        {{ty_double, ty_cdouble}, {"movsd xmm2, xmm1", "movsd xmm1, xmm0", "movsd xmm0, qword ptr", "call"}, {"push"}},
        // Only one XMM register left: the complex double goes on the stack,
        // the integers still use theirs.
        {{ty_double, ty_double, ty_double, ty_double, ty_double, ty_double, ty_double, ty_cdouble},
         {"sub rsp, 0x10", "fstp", "call", "add rsp, 0x10"}, {"xmm7"}},
    };
    for (const Case &c : cases) {
        std::vector<ExprNode *> leaves;
        static const char *names[] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7"};
        for (size_t i = c.args.size(); i-- > 0;)
            leaves.push_back(var(names[i], c.args[i]));
        std::string text = call64_text(arg_list(leaves));
        expect_in_order(text, c.wanted);
        for (const char *w : c.absent)
            EXPECT_EQ(text.find(w), std::string::npos) << w << " in " << text;
    }
}

}  // namespace

namespace {

// 64-bit calls whose arguments live in the frame (addressed from RBP), run
// in the emulator up to the CALL: the argument registers and the stack
// then hold what the callee would find.
class CallRegsRun : public CallArgForms {
protected:
    static constexpr uint64_t code_at = 0x100000, data_at = 0x200000, rbp = 0x201800, rsp = 0x201400;
    static constexpr int32_t auto_offset = -0x200;
    std::vector<uint8_t> frame = std::vector<uint8_t>(0x2000);   // data_at up
    int32_t next_auto = 0;
    StructInfo infos[8]{};
    TypeNode struct_types[8]{};
    int n_structs = 0;

    void SetUp() override
    {
        CallArgForms::SetUp();
        cg_frame_reset();
        cg_layout_reset();
    }
    void TearDown() override
    {
        for (Symbol *s : made)
            if (s->sclass == sc_static && s->name[0] == '$')
                s->sinfo = nullptr;
        cg_frame_reset();
        cg_layout_reset();
        CallArgForms::TearDown();
    }
    // A structure type of `size` bytes with the two part types recorded
    // (ty_void: none).
    TypeNode *struct_type(unsigned size, unsigned part1, unsigned part2 = ty_void)
    {
        int i = n_structs++;
        if (i >= 8)
            ADD_FAILURE() << "too many structure types";
        infos[i].size = size;
        infos[i].max_align = 8;
        infos[i].part_types[0] = part1 == ty_void ? nullptr : &types[part1];
        infos[i].part_types[1] = part2 == ty_void ? nullptr : &types[part2];
        char name[4] = {'$', (char)('a' + i), 0, 0};
        Symbol *tag = syms.make(name, sc_static);
        made.push_back(tag);
        tag->sinfo = &infos[i];
        tag->type = &struct_types[i];
        struct_types[i].ty = ty_struct;
        struct_types[i].tag = tag;
        return &struct_types[i];
    }
    // A frame variable of `size` bytes holding `bytes`.
    ExprNode *local(const char *name, unsigned ty, const void *bytes, unsigned size, TypeNode *type = nullptr)
    {
        Symbol *s = syms.make(name, sc_auto);
        s->type = type ? type : &types[ty];
        s->location = kind_auto;
        next_auto += (int32_t)((size + 15) / 16 * 16);
        s->offset = (uint32_t)-next_auto;
        made.push_back(s);
        memcpy(&frame[rbp - data_at + (uint64_t)(int64_t)(auto_offset - next_auto)], bytes, size);
        ExprNode *n = node(op_var, ty);
        n->sym = s;
        n->type = type;
        return n;
    }
    template <class T> ExprNode *local(const char *name, unsigned ty, T v) { return local(name, ty, &v, sizeof v); }
    // A structure passed by value.
    ExprNode *by_value(ExprNode *v)
    {
        ExprNode *n = node(op_unary142, ty_struct, v);
        n->type = v->type;
        return n;
    }
    // The code of g(args), the frame pointer set up.
    std::string call_code(ExprNode *args, std::vector<uint8_t> &bytes, bool slot_model = false)
    {
        target(8);
        cg_frame.has_frame_pointer = 1;
        cg_frame.auto_offset = auto_offset;
        cg_frame.regsave_offset = -0x300;
        return call64_text(args, slot_model, &bytes);
    }
#ifdef QUILLAN_HAVE_UNICORN
    // Runs the code up to its CALL; the engine is left open for reading.
    uc_engine *run_to_call(const std::vector<uint8_t> &bytes)
    {
        size_t call = 0;
        for (size_t pos = 0; pos < bytes.size();) {
            Decoded d = disasm(std::vector<uint8_t>(bytes.begin() + (long)pos, bytes.end()), DisasmMode::m64, pos);
            if (!d.count)
                break;
            if (d.text.rfind("call", 0) == 0) {
                call = pos;
                break;
            }
            pos += d.length;
        }
        EXPECT_NE(call, 0u);
        uc_engine *uc = nullptr;
        EXPECT_EQ(uc_open(UC_ARCH_X86, UC_MODE_64, &uc), UC_ERR_OK);
        uc_mem_map(uc, code_at, 0x1000, UC_PROT_ALL);
        uc_mem_map(uc, data_at, frame.size(), UC_PROT_READ | UC_PROT_WRITE);
        uc_mem_write(uc, code_at, bytes.data(), bytes.size());
        uc_mem_write(uc, data_at, frame.data(), frame.size());
        uint64_t bp = rbp, sp = rsp;
        uc_reg_write(uc, UC_X86_REG_RBP, &bp);
        uc_reg_write(uc, UC_X86_REG_RSP, &sp);
        EXPECT_EQ(uc_emu_start(uc, code_at, code_at + call, 0, 10000), UC_ERR_OK);
        return uc;
    }
    static uint64_t reg(uc_engine *uc, int r)
    {
        uint64_t v = 0;
        uc_reg_read(uc, r, &v);
        return v;
    }
    static uint64_t xmm_low(uc_engine *uc, int r)
    {
        uint8_t x[16] = {};
        uc_reg_read(uc, r, x);
        uint64_t v;
        memcpy(&v, x, 8);
        return v;
    }
    static std::vector<uint8_t> stack_top(uc_engine *uc, size_t n)
    {
        std::vector<uint8_t> out(n);
        uc_mem_read(uc, reg(uc, UC_X86_REG_RSP), out.data(), n);
        return out;
    }
#endif
};

template <class T> uint64_t bits(T v)
{
    uint64_t b = 0;
    memcpy(&b, &v, sizeof v);
    return b;
}

// g(struct of 48 bytes, a, b, c, d): d, c, b and a are loaded into RCX,
// RDX, RSI and RDI first; the structure's copy loop then needs RSI and
// RCX, so both are stored before it and reloaded after it, and the callee
// finds all four and the copy.
TEST_F(CallRegsRun, ArgumentRegistersOverwrittenByAPushAreSavedAndReloaded)
{
    uint8_t big[48];
    for (int i = 0; i < 48; i++)
        big[i] = (uint8_t)(0x30 + i);
    TypeNode *st = struct_type(48, ty_void);
    ExprNode *s = by_value(local("s", ty_struct, big, 48, st));
    std::vector<ExprNode *> leaves{local("d", ty_long, 4), local("c", ty_long, 3), local("b", ty_long, 2),
                                   local("a", ty_long, 1), s};
    std::vector<uint8_t> bytes;
    std::string text = call_code(arg_list(leaves), bytes);
    expect_in_order(text, {"mov ecx", "mov esi", "mov edi", "mov qword ptr [rbp - 0x", "lea rsi", "loop",
                           "mov rsi, qword ptr [rbp - 0x", "call"});
    EXPECT_NE(text.find("], rcx"), std::string::npos) << text;
    EXPECT_NE(text.find("mov rcx, qword ptr [rbp - 0x"), std::string::npos) << text;
    // RDX and RDI are not touched by the copy: neither stored nor reloaded.
    EXPECT_EQ(text.find("], rdx"), std::string::npos) << text;
    EXPECT_EQ(text.find("], rdi"), std::string::npos) << text;
#ifdef QUILLAN_HAVE_UNICORN
    uc_engine *uc = run_to_call(bytes);
    EXPECT_EQ(reg(uc, UC_X86_REG_EDI), 1u);
    EXPECT_EQ(reg(uc, UC_X86_REG_ESI), 2u);
    EXPECT_EQ(reg(uc, UC_X86_REG_EDX), 3u);
    EXPECT_EQ(reg(uc, UC_X86_REG_ECX), 4u);
    EXPECT_EQ(stack_top(uc, 48), std::vector<uint8_t>(big, big + 48)) << text;
    uc_close(uc);
#endif
}

// Structures with recorded part types travel in registers, each part by
// its type: an integer part in the next integer register (a 4-byte part
// by a doubleword load, so that nothing past the structure is read), a
// floating part in the next XMM register. Without part types, or when the
// second part finds no register, the structure is pushed and the
// positions it tried stay free for the arguments after it.
TEST_F(CallRegsRun, StructuresTravelInRegistersByTheirPartTypes)
{
    struct {
        double d;
        int64_t l;
    } dl{2.5, -7};
    struct {
        int64_t l;
        int32_t i, pad;
    } li{0x1122334455667788, -3, 0x5A5A5A5A};
    struct {
        float f;
        int32_t i;
    } fi{1.25f, 9};
    ExprNode *a = by_value(local("dl", ty_struct, &dl, 16, struct_type(16, ty_double, ty_llong)));
    ExprNode *b = by_value(local("li", ty_struct, &li, 12, struct_type(12, ty_llong, ty_long)));
    ExprNode *c = by_value(local("fi", ty_struct, &fi, 8, struct_type(8, ty_double)));
    std::vector<uint8_t> bytes;
    // g(dl, li, fi): XMM0 and RDI, RSI and RDX, XMM1.
    std::string text = call_code(arg_list({c, b, a}), bytes);
    expect_in_order(text, {"movsd xmm1, qword ptr [rbp", "mov rsi, qword ptr [rbp", "mov edx, dword ptr [rbp",
                           "movsd xmm0, qword ptr [rbp", "mov rdi, qword ptr [rbp", "call"});
    EXPECT_EQ(text.find("push"), std::string::npos) << text;
#ifdef QUILLAN_HAVE_UNICORN
    uc_engine *uc = run_to_call(bytes);
    EXPECT_EQ(xmm_low(uc, UC_X86_REG_XMM0), bits(2.5));
    EXPECT_EQ(reg(uc, UC_X86_REG_RDI), (uint64_t)-7);
    EXPECT_EQ(reg(uc, UC_X86_REG_RSI), 0x1122334455667788u);
    EXPECT_EQ(reg(uc, UC_X86_REG_RDX), (uint64_t)(uint32_t)-3);
    EXPECT_EQ(xmm_low(uc, UC_X86_REG_XMM1), bits(fi)) << text;
    uc_close(uc);
#endif

    // g(i1, ..., i5, {long, long}, i6): the pair finds R9 only, so it goes
    // on the stack and i6 takes R9.
    struct {
        int64_t x, y;
    } pair{11, 12};
    std::vector<ExprNode *> leaves{local("i6", ty_long, 6),
                                   by_value(local("p", ty_struct, &pair, 16, struct_type(16, ty_llong, ty_llong)))};
    for (int i = 5; i >= 1; i--) {
        static const char *names[] = {"i1", "i2", "i3", "i4", "i5"};
        leaves.push_back(local(names[i - 1], ty_long, i));
    }
    text = call_code(arg_list(leaves), bytes);
    EXPECT_NE(text.find("mov r9d, dword ptr [rbp"), std::string::npos) << text;
    EXPECT_NE(text.find("push qword ptr [rbp"), std::string::npos) << text;
#ifdef QUILLAN_HAVE_UNICORN
    uc = run_to_call(bytes);
    EXPECT_EQ(reg(uc, UC_X86_REG_R9D), 6u);
    EXPECT_EQ(reg(uc, UC_X86_REG_R8D), 5u);
    EXPECT_EQ(stack_top(uc, 16), std::vector<uint8_t>({11, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0})) << text;
    uc_close(uc);
#endif

    // Through a pointer: the address is formed in neither target register,
    // so the second load still finds it.
    TypeNode *lt = struct_type(12, ty_llong, ty_long);
    ExprNode *target_var = local("t", ty_struct, &li, 12, lt);
    uint64_t addr = rbp + (uint64_t)(int64_t)(auto_offset + (int32_t)target_var->sym->offset);
    ExprNode *ind = node(op_ind, ty_struct, local("p", ty_near_ptr, addr));
    ind->type = lt;
    text = call_code(by_value(ind), bytes);
    EXPECT_EQ(text.find("push"), std::string::npos) << text;
#ifdef QUILLAN_HAVE_UNICORN
    uc = run_to_call(bytes);
    EXPECT_EQ(reg(uc, UC_X86_REG_RDI), 0x1122334455667788u) << text;
    EXPECT_EQ(reg(uc, UC_X86_REG_RSI), (uint64_t)(uint32_t)-3) << text;
    uc_close(uc);
#endif

    // Without part types the structure is pushed.
    text = call_code(by_value(local("np", ty_struct, &pair, 16, struct_type(16, ty_void))), bytes);
    expect_in_order(text, {"push qword ptr [rbp", "push qword ptr [rbp", "call"});
    EXPECT_EQ(text.find("rdi"), std::string::npos) << text;

    // Part types that leave some of the structure out are an internal
    // error, not a half-passed value.
    ExprNode *half = by_value(local("h", ty_struct, &pair, 16, struct_type(16, ty_llong)));
    EXPECT_EXIT((testsupport::stdout_to_stderr(), call_code(half, bytes)), ::testing::ExitedWithCode(1),
                "Internal error: cod1 21");
}

// The 8-byte-slot model: a complex float and a structure of 1, 2, 4 or 8
// bytes with a recorded part type travel as one word in the integer
// register of their position; a 3-byte one is pushed, above the home area
// of four words that the call reserves however few registers are used.
TEST_F(CallRegsRun, SlotModelOneWordValuesInIntegerRegisters)
{
    float cf[2] = {1.5f, -2.0f};
    struct {
        int16_t a;
        uint8_t b, c;
    } s4{-2, 7, 8};
    uint8_t s3[3] = {1, 2, 3};
    ExprNode *x = local("cf", ty_cfloat, cf, 8);
    ExprNode *y = by_value(local("s4", ty_struct, &s4, 4, struct_type(4, ty_long)));
    ExprNode *z = by_value(local("s3", ty_struct, s3, 3, struct_type(3, ty_long)));
    std::vector<uint8_t> bytes;
    // g(cf, s4, s3)
    std::string text = call_code(arg_list({z, y, x}), bytes, true);
    // The caller pops the stack argument and the four home words.
    expect_in_order(text, {"push qword ptr [rsi]", "mov edx, dword ptr [rbp", "mov rcx, qword ptr [rbp",
                           "sub rsp, 0x20", "call", "add rsp, 0x28"});
#ifdef QUILLAN_HAVE_UNICORN
    uc_engine *uc = run_to_call(bytes);
    // The real part in the low half, the imaginary part in the high half.
    EXPECT_EQ(reg(uc, UC_X86_REG_RCX), (uint64_t)bits(cf[1]) << 32 | bits(cf[0]));
    EXPECT_EQ(reg(uc, UC_X86_REG_RDX), bits(s4));
    uc_close(uc);
#endif
}

}  // namespace

namespace {

// A computed complex float of the 8-byte-slot model comes out of XMM0 and
// XMM1, interleaved into one word; the double before it in XMM1 is stored
// meanwhile and back in XMM1 before it is copied into RDX.
TEST_F(CallRegsRun, SlotModelComputedComplexFloat)
{
    float cf[2] = {1.5f, -2.0f};
    ExprNode *c = node(op_neg, ty_cfloat, local("cf", ty_cfloat, cf, 8));
    ExprNode *x = local("x", ty_double, 0.75);
    std::vector<uint8_t> bytes;
    // g(-cf, x)
    std::string text = call_code(arg_list({x, c}), bytes, true);
    expect_in_order(text, {"movsd xmm1, qword ptr [rbp", "], xmm1", "unpcklps xmm0, xmm1", "movq rcx, xmm0",
                           "movapd xmm1, xmmword ptr [rbp - 0x300]", "movq rdx, xmm1", "call"});
#ifdef QUILLAN_HAVE_UNICORN
    uc_engine *uc = run_to_call(bytes);
    EXPECT_EQ(reg(uc, UC_X86_REG_RCX), (uint64_t)bits(2.0f) << 32 | bits(-1.5f)) << text;
    EXPECT_EQ(xmm_low(uc, UC_X86_REG_XMM1), bits(0.75)) << text;
    EXPECT_EQ(reg(uc, UC_X86_REG_RDX), bits(0.75)) << text;
    uc_close(uc);
#endif
}

}  // namespace
