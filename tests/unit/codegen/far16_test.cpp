// Far addresses in the segmented 16-bit models: the segment of a symbol's
// address comes from a segment register or from a segment relocation, and
// goes on to ES when ES is wanted.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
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
#include "repr/el.h"
#include "repr/type.h"
#include "tests/unit/codegen/support/function.h"

namespace {

using testsupport::FunctionTest;

class Far16Test : public FunctionTest {
protected:
    ExprNode node{};
    TypeNode type{};

    void SetUp() override
    {
        FunctionTest::SetUp();
        enter_function(false);
        target(2);
        settings.target_env = 0;
        cgcod.alloc_regs = cod_alloc_regs;
        cgcod.unsaved_preserved = cg_default_regsave;
        cg_reg_state = RegState{};
        cg_reg_state.index_regs_plenty = 1;
    }
    void TearDown() override
    {
        leave_function();
        FunctionTest::TearDown();
    }
    // The records of a list, one "opcode modrm" or "opcode seg|off sym" per
    // instruction: the 16-bit writer takes no symbol fixups, so the forms
    // are read from the records.
    static std::string records(CodeItem *list)
    {
        std::string out;
        char buf[64];
        for (CodeItem *i = list; i; i = i->next) {
            if ((i->opcode >= 0xB8 && i->opcode <= 0xBF) || i->opcode == 0x68)
                snprintf(buf, sizeof buf, "%X %s %s", i->opcode, (i->flags & ci_fix_seg) ? "seg" : "off",
                         i->opnd2.s.sym ? i->opnd2.s.sym->name : "?");
            else
                snprintf(buf, sizeof buf, "%X %02X", i->opcode, i->modrm);
            out += (out.empty() ? "" : "; ") + std::string(buf);
        }
        return out;
    }
    // &sym as a node of type `ty`, for a symbol of location `kind`.
    ExprNode *address_of(Symbol *s, uint32_t ty, unsigned kind)
    {
        type.ty = ty;
        s->type = &type;
        s->location = (uint8_t)kind;
        memset(&node, 0, sizeof node);
        node.op = op_relconst;
        node.eflags = ty;
        node.sym = s;
        return &node;
    }
};

TEST_F(Far16Test, FarSymbolAddresses)
{
    struct Case {
        const char *what;
        uint32_t ty;
        unsigned kind;
        int8_t sclass;
        uint32_t wanted;
        const char *code;
        bool seg_fixup;   // the segment comes from a relocation
    };
    const Case cases[] = {
        // A static far struct with ES wanted: the data segment through a
        // scratch register of AX DX BX DI (here DX) into ES, the offset into BX.
        {"static data, ES", ty_struct | mTYfar, kind_data, sc_static, mask_es | (1u << reg_bx),
         "8C DA; 8E C2; BB off v", false},
        // In a pair: CX holds the segment, BX the offset.
        {"static data, DX:AX", ty_struct | mTYfar, kind_data, sc_static, (1u << reg_bx) | (1u << reg_cx),
         "8C D9; BB off v", false},
        // Data of a far segment of its own: a segment relocation.
        {"far data", ty_struct | mTYfar, kind_far_data, sc_static, (1u << reg_bx) | (1u << reg_cx),
         "B9 seg v; BB off v", true},
        // An external far function: its segment from a relocation.
        {"extern far function", ty_far_cfunc, kind_func, sc_extern, (1u << reg_bx) | (1u << reg_cx),
         "B9 seg v; BB off v", true},
        // A far function defined here: the code segment register.
        {"local far function", ty_far_cfunc, kind_func, sc_global, (1u << reg_bx) | (1u << reg_cx),
         "8C C9; BB off v", false},
        // A code-segment variable: CS.
        {"code-segment data", ty_struct | mTYfar | mTYcs, kind_data, sc_static, (1u << reg_bx) | (1u << reg_cx),
         "8C C9; BB off v", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cg_reg_state = RegState{};
        Symbol *s = syms.make("v", c.sclass);
        ExprNode *e = address_of(s, c.ty, c.kind);
        uint32_t wanted = c.wanted;
        CodeItem *code = cod_gen_symbol_address(e, &wanted);
        EXPECT_EQ(records(code), c.code);
        bool seg_fixup = false, off_fixup = false;
        for (CodeItem *i = code; i; i = i->next) {
            if (i->flags & ci_fix_seg)
                seg_fixup = i->opnd2.s.sym == s;
            if ((i->flags & ci_fix_off) && i->opnd2.s.sym == s)
                off_fixup = true;
        }
        EXPECT_EQ(seg_fixup, c.seg_fixup);
        EXPECT_TRUE(off_fixup);
        s->type = nullptr;
    }
}

TEST_F(Far16Test, NearAddressesStayOneRegister)
{
    Symbol *s = syms.make("v", sc_static);
    ExprNode *e = address_of(s, ty_struct, kind_data);
    uint32_t wanted = 1u << reg_bx;
    EXPECT_EQ(records(cod_gen_symbol_address(e, &wanted)), "BB off v");
    s->type = nullptr;
}

TEST_F(Far16Test, FarAddressOfASegmentOffsetSymbolIsAnInternalError)
{
    Symbol *s = syms.make("v", sc_static);
    ExprNode *e = address_of(s, ty_struct | mTYfar, kind_seg_offset);
    uint32_t wanted = (1u << reg_bx) | (1u << reg_cx);
    EXPECT_EXIT((testsupport::stdout_to_stderr(), cod_gen_symbol_address(e, &wanted)), ::testing::ExitedWithCode(1),
                "Internal error: cod1 " + std::to_string(COD1_symbol_kind));
    s->type = nullptr;
}

// A direct call: CALL ptr16:16 with both halves relocated for a far or an
// interrupt function (PUSHF first for the interrupt function), CALL rel16
// for a near one.
TEST_F(Far16Test, DirectCallsOfFarAndNearFunctions)
{
    struct Case {
        uint32_t ty;
        const char *code;
        uint32_t flags;
    } cases[] = {
        {ty_far_cfunc, "9A", ci_fix_seg | ci_fix_off},
        {ty_interrupt_func, "9C 9A", ci_fix_seg | ci_fix_off},
        {ty_cfunc, "E8", ci_self_rel | ci_fix_off},
    };
    TypeNode tint{};
    tint.ty = ty_int;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        cg_reg_state = RegState{};
        cgcod.stack_clean = 1;
        cgcod.pushed_bytes = 0;
        Symbol *g = syms.make("g", sc_extern);
        type.ty = c.ty;
        type.next = &tint;
        g->type = &type;
        ExprNode *callee = expr_new_node();
        callee->op = op_var;
        callee->eflags = c.ty;
        callee->sym = g;
        ExprNode *call = expr_new_node();
        call->op = op_ucall;
        call->eflags = ty_int;
        call->left = callee;
        cg_init_use_counts(call);
        uint32_t wanted = 1u << reg_ax;
        CodeItem *code = cod_gen_call_op(call, &wanted);
        std::string ops;
        CodeItem *insn = nullptr;
        for (CodeItem *i = code; i; i = i->next) {
            if (i->opcode != 0x9C && i->opcode != 0x9A && i->opcode != 0xE8)
                continue;
            char buf[8];
            snprintf(buf, sizeof buf, "%X", i->opcode);
            ops += (ops.empty() ? "" : " ") + std::string(buf);
            insn = i;
        }
        EXPECT_EQ(ops, c.code);
        ASSERT_NE(insn, nullptr);
        EXPECT_EQ(insn->flags & (ci_fix_seg | ci_fix_off | ci_self_rel), c.flags);
        EXPECT_EQ(insn->kind2, kind_func);
        EXPECT_EQ(insn->opnd2.s.sym, g);
        g->type = nullptr;
    }
}

// A call through a pointer in memory: CALL FAR [mem] (FF /3) for a far
// function, CALL [mem] (FF /2) for a near one.
TEST_F(Far16Test, CallsThroughAPointerInMemory)
{
    TypeNode tptr{};
    for (uint32_t fty : {ty_far_cfunc, ty_cfunc}) {
        SCOPED_TRACE(fty);
        cg_reg_state = RegState{};
        cgcod.stack_clean = 1;
        cgcod.pushed_bytes = 0;
        uint32_t pty = fty == ty_far_cfunc ? ty_far_ptr : ty_near_ptr;
        tptr.ty = pty;
        Symbol *fp = syms.make("fp", sc_static);
        fp->type = &tptr;
        fp->location = kind_data;
        ExprNode *v = expr_new_node();
        v->op = op_var;
        v->eflags = pty;
        v->sym = fp;
        ExprNode *callee = expr_new_node();
        callee->op = op_ind;
        callee->eflags = fty;
        callee->left = v;
        ExprNode *call = expr_new_node();
        call->op = op_ucall;
        call->eflags = ty_int;
        call->left = callee;
        cg_init_use_counts(call);
        uint32_t wanted = 1u << reg_ax;
        CodeItem *insn = nullptr;
        for (CodeItem *i = cod_gen_call_op(call, &wanted); i; i = i->next)
            if (i->opcode == 0xFF)
                insn = i;
        ASSERT_NE(insn, nullptr);
        EXPECT_EQ((insn->modrm >> 3) & 7, fty == ty_far_cfunc ? 3 : 2);
        EXPECT_NE((insn->modrm & 0xC0), 0xC0);   // a memory operand
        EXPECT_EQ(insn->opnd1.s.sym, fp);
        fp->type = nullptr;
    }
}

// Calls, arguments and struct copies in the 16-bit model, read from the
// code's capstone 16-bit decoding where no symbol is referenced and from
// the records where one is.
class Call16Test : public Far16Test {
protected:
    TypeNode tint{}, fntype{}, chars{};
    std::vector<TypeNode> blocks = std::vector<TypeNode>(8);
    size_t nblocks = 0;

    void SetUp() override
    {
        Far16Test::SetUp();
        tint.ty = ty_int;
        chars.ty = ty_char;
        cgcod.stack_clean = 1;
        cgcod.pushed_bytes = 0;
        cgcod.needs_scratch = 0;
        settings.target_cpu = 3;
        saved_frame = cg_frame;
        cg_frame = CgFrame{};
        cg_frame.has_frame_pointer = 1;   // frame operands are BP-relative
    }
    void TearDown() override
    {
        cg_frame = saved_frame;
        Far16Test::TearDown();
    }
    CgFrame saved_frame{};
    // A type of `size` bytes for struct values.
    TypeNode *block(unsigned size)
    {
        TypeNode *t = &blocks.at(nblocks++);
        *t = TypeNode{};
        t->ty = ty_array;
        t->next = &chars;
        t->dim = size;
        return t;
    }
    static ExprNode *node(unsigned op, uint32_t ty, ExprNode *l = nullptr, ExprNode *r = nullptr)
    {
        ExprNode *e = expr_new_node();
        e->op = (uint8_t)op;
        e->eflags = ty;
        e->left = l;
        e->right = r;
        return e;
    }
    static ExprNode *var(Symbol *s, uint32_t ty)
    {
        ExprNode *e = node(op_var, ty);
        e->sym = s;
        return e;
    }
    // A call of `callee` (a function-typed node) returning int, with the
    // argument `arg` when one is given.
    ExprNode *call(ExprNode *callee, ExprNode *arg = nullptr)
    {
        ExprNode *c = node(arg ? op_call : op_ucall, ty_int, callee, arg);
        cg_init_use_counts(c);
        return c;
    }
    // A callee "g" of function type `fty`, direct.
    ExprNode *direct(uint32_t fty, int sclass = sc_extern)
    {
        Symbol *g = syms.make("g", sclass);
        fntype.ty = fty;
        fntype.next = &tint;
        g->type = &fntype;
        return var(g, fty);
    }
    // The code decoded in 16-bit mode, one instruction after another.
    std::string decoded(CodeItem *list)
    {
        cod_resolve_pseudo_instrs(list);
        cod_jump_displacements(list);
        return disasm_listing(encode(list, 0), DisasmMode::m16);
    }
    // The pushes and immediate moves of a list as "push ds", "push r1",
    // "push off v", "mov r1, seg v" (r and the register number); the other
    // records by their opcode.
    static std::string push_forms(CodeItem *list)
    {
        std::string out;
        for (CodeItem *i = list; i; i = i->next) {
            std::string f;
            const char *sym = i->opnd2.s.sym ? i->opnd2.s.sym->name : "?";
            const char *half = (i->flags & ci_fix_seg) ? "seg" : "off";
            if (i->opcode == 0x0E || i->opcode == 0x16 || i->opcode == 0x1E)
                f = i->opcode == 0x0E ? "push cs" : i->opcode == 0x16 ? "push ss" : "push ds";
            else if (i->opcode >= 0x50 && i->opcode <= 0x57)
                f = "push r" + std::to_string(i->opcode - 0x50);
            else if (i->opcode == 0x68)
                f = std::string("push off ") + sym;
            else if (i->opcode >= 0xB8 && i->opcode <= 0xBF)
                f = "mov r" + std::to_string(i->opcode - 0xB8) + ", " + half + " " + sym;
            else if (i->opcode == op_nop || (i->opcode & 0xFF) == op_pseudo)
                continue;
            else
                f = std::to_string(i->opcode);
            out += (out.empty() ? "" : "; ") + f;
        }
        return out;
    }
};

// The forms of a call in the 16-bit model by the callee's distance and the
// way it is reached: through a far pointer that is not in memory, and a
// far function whose code lies in the frame, the address goes to a frame
// temporary (offset, then segment) that CALL FAR [temp] reads.
TEST_F(Call16Test, CallFormsThroughRegistersAndFrameTemporaries)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    struct Case {
        const char *what;
        uint32_t fty;
        bool frame_code;   // a function of the frame, else a constant pointer
        const char *code;
    } cases[] = {
        // (\1 the segment's register, \2 the offset's: the allocator's choice.)
        {"far pointer constant", ty_far_cfunc, false,
         R"(mov (\w+), 0x1234; mov (\w+), 0x5678; mov word ptr \[bp\], \2; mov word ptr \[bp \+ 2\], \1; )"
         R"(lcall \[bp\])"},
        {"interrupt function pointer", ty_interrupt_func, false,
         R"(mov (\w+), 0x1234; mov (\w+), 0x5678; pushf; mov word ptr \[bp\], \2; )"
         R"(mov word ptr \[bp \+ 2\], \1; lcall \[bp\])"},
        {"near pointer constant", ty_cfunc, false, R"(mov (\w+), 0x5678; call \1)"},
        {"far function of the frame", ty_far_cfunc, true,
         R"(mov (\w+), ss; lea (\w+), \[bp - 0x10\]; mov word ptr \[bp\], \2; mov word ptr \[bp \+ 2\], \1; )"
         R"(lcall \[bp\])"},
        {"near function of the frame", ty_cfunc, true, R"(lea (\w+), \[bp - 0x10\]; call \1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cg_reg_state = RegState{};
        cgcod.needs_scratch = 0;
        ExprNode *callee;
        if (c.frame_code) {
            callee = direct(c.fty, sc_auto);
            callee->sym->location = kind_auto;
            callee->sym->offset = -16;
        } else {
            bool far = c.fty != ty_cfunc;
            ExprNode *p = expr_make_const_be(far ? ty_far_ptr : ty_near_ptr, far ? 0x12345678 : 0x5678);
            callee = node(op_ind, c.fty, p);
        }
        uint32_t wanted = 1u << reg_ax;
        std::string code = decoded(cod_gen_call_op(call(callee), &wanted));
        // The result move that follows is not part of the form.
        EXPECT_TRUE(std::regex_search(code, std::regex(std::string("^") + c.code))) << code;
        EXPECT_EQ(cgcod.needs_scratch, c.code[strlen(c.code) - 1] == ']' ? 1 : 0);
        if (c.frame_code) {
            EXPECT_TRUE(callee->sym->flags & 0x40000);
            callee->sym->type = nullptr;
        }
    }
}

// An indirect call whose pointer does not match the callee's distance is an
// internal error.
TEST_F(Call16Test, MismatchedCallPointerIsAnInternalError)
{
    for (uint32_t fty : {ty_far_cfunc, ty_cfunc}) {
        SCOPED_TRACE(fty);
        ExprNode *p = expr_make_const_be(fty == ty_cfunc ? ty_far_ptr : ty_near_ptr, 0x1234);
        ExprNode *c = call(node(op_ind, fty, p));
        uint32_t wanted = 1u << reg_ax;
        EXPECT_EXIT((testsupport::stdout_to_stderr(), cod_gen_call_op(c, &wanted)), ::testing::ExitedWithCode(1),
                    "Internal error: cod1 " + std::to_string(COD1_call_form));
    }
}

// Arguments in memory wider than a word: doublewords from the 386 on
// (with the operand-size prefix), words before; a small struct variable
// likewise; a larger struct through SI, the loop from five words on.
TEST_F(Call16Test, ArgumentsPushedFromMemory)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    struct Case {
        const char *what;
        unsigned cpu;
        int form;   // 0: *(double *)0x1234, 1: struct variable of `size` bytes, 2: long long variable
        unsigned size;
        const char *code;
    } cases[] = {
        {"double, 386", 3, 0, 8, "mov bx, 0x1234; push dword ptr [bx + 4]; push dword ptr [bx]"},
        {"double, 286", 2, 0, 8,
         "mov bx, 0x1234; push word ptr [bx + 6]; push word ptr [bx + 4]; push word ptr [bx + 2]; "
         "push word ptr [bx]"},
        {"long long variable", 3, 2, 8,
         "push word ptr [bp - 0x1a]; push word ptr [bp - 0x1c]; push word ptr [bp - 0x1e]; "
         "push word ptr [bp - 0x20]"},
        {"8-byte struct, 386", 3, 1, 8, "push dword ptr [bp - 0x1c]; push dword ptr [bp - 0x20]"},
        {"4-byte struct, 286", 2, 1, 4, "push word ptr [bp - 0x1e]; push word ptr [bp - 0x20]"},
        {"6-byte struct", 3, 1, 6,
         "lea si, [bp - 0x20]; push word ptr ss:[si + 4]; push word ptr ss:[si + 2]; push word ptr ss:[si]"},
        {"14-byte struct", 3, 1, 14,
         "lea si, [bp - 0x20]; mov cx, 7; push word ptr ss:[si + 0xc]; sub si, 2; loop 8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cg_reg_state = RegState{};
        cgcod.pushed_bytes = 0;
        settings.target_cpu = (uint8_t)c.cpu;
        ExprNode *arg;
        Symbol *s = syms.make("s", sc_auto);
        s->location = kind_auto;
        s->offset = -32;
        if (c.form == 0) {
            arg = node(op_ind, ty_double, expr_make_const_be(ty_near_ptr, 0x1234));
        } else if (c.form == 2) {
            arg = var(s, ty_llong);
        } else {
            TypeNode *t = block(c.size);
            s->type = t;
            ExprNode *v = var(s, ty_array);
            v->type = t;
            arg = node(op_unary142, ty_array, v);
            arg->type = t;
        }
        ExprNode *e = call(direct(ty_cfunc), arg);
        uint32_t wanted = 1u << reg_ax;
        std::string code = decoded(cod_gen_call_op(e, &wanted));
        EXPECT_EQ(code.substr(0, strlen(c.code)), c.code);
        EXPECT_EQ(cgcod.pushed_bytes, 0);   // the caller popped what it pushed
        s->type = nullptr;
    }
}

// A double argument with inline x87 code: stored below SP through BX, which
// holds SP (the 16-bit forms have no SP base); through SS where SS is not
// DS, after FWAIT before the 386.
TEST_F(Call16Test, FloatingArgumentStoredThroughBx)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    struct Case {
        unsigned cpu;
        uint32_t flags1;
        const char *store;
    } cases[] = {
        {3, 0, "sub sp, 8; mov bx, sp; fstp qword ptr [bx]; call "},
        {3, 0x800, "sub sp, 8; mov bx, sp; fstp qword ptr ss:[bx]; call "},
        {2, 0, "sub sp, 8; mov bx, sp; wait; fstp qword ptr [bx]; call "},
    };
    uint8_t saved_x87 = settings.inline8087;
    uint32_t saved_flags1 = settings.flags1;
    settings.inline8087 = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.store);
        cg_reg_state = RegState{};
        cgcod.pushed_bytes = 0;
        settings.target_cpu = (uint8_t)c.cpu;
        settings.flags1 = c.flags1;
        Symbol *x = syms.make("x", sc_auto);
        x->location = kind_auto;
        x->offset = -16;
        uint32_t wanted = 1u << reg_ax;
        std::string code = decoded(cod_gen_call_op(call(direct(ty_cfunc), var(x, ty_double)), &wanted));
        EXPECT_NE(code.find(c.store), std::string::npos) << code;
        EXPECT_EQ(code.find("fld"), code.find("qword ptr [bp - 0x10]") - 4) << code;
    }
    settings.inline8087 = saved_x87;
    settings.flags1 = saved_flags1;
}

// A near pointer widened to a far one as an argument: the segment register
// of the pointer's kind is pushed, then the near pointer; a computed
// eight-byte value is pushed from AX (its highest word) down to DX.
TEST_F(Call16Test, WidenedPointersAndComputedEightByteValues)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    struct Case {
        uint32_t ptr;
        const char *code;
    } cases[] = {
        {ty_ptr, R"(^push ds; mov (\w+), word ptr \[bp - 0x20\]; push \1; call)"},
        {ty_ss_ptr, R"(^push ss; mov (\w+), word ptr \[bp - 0x20\]; push \1; call)"},
        {ty_cs_ptr, R"(^push cs; mov (\w+), word ptr \[bp - 0x20\]; push \1; call)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        cg_reg_state = RegState{};
        cgcod.pushed_bytes = 0;
        Symbol *p = syms.make("p", sc_auto);
        p->location = kind_auto;
        p->offset = -32;
        ExprNode *arg = node(op_near2far, ty_far_ptr, var(p, c.ptr));
        uint32_t wanted = 1u << reg_ax;
        std::string code = decoded(cod_gen_call_op(call(direct(ty_cfunc), arg), &wanted));
        EXPECT_TRUE(std::regex_search(code, std::regex(c.code))) << code;
    }

    cg_reg_state = RegState{};
    cgcod.pushed_bytes = 0;
    // h() returning long long as the argument.
    Symbol *h = syms.make("h", sc_extern);
    TypeNode tll{}, hty{};
    tll.ty = ty_llong;
    hty.ty = ty_cfunc;
    hty.next = &tll;
    h->type = &hty;
    ExprNode *arg = node(op_ucall, ty_llong, var(h, ty_cfunc));
    uint32_t wanted = 1u << reg_ax;
    std::string code = decoded(cod_gen_call_op(call(direct(ty_cfunc), arg), &wanted));
    EXPECT_NE(code.find("push ax; push bx; push cx; push dx; call"), std::string::npos) << code;
    h->type = nullptr;
}

// A struct argument reached through a far pointer is read through ES:SI.
TEST_F(Call16Test, FarStructArgumentThroughEsSi)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    TypeNode *t = block(6);
    ExprNode *ind = node(op_ind, ty_array, expr_make_const_be(ty_far_ptr, 0x12345678));
    ind->type = t;
    ExprNode *arg = node(op_unary142, ty_array, ind);
    arg->type = t;
    uint32_t wanted = 1u << reg_ax;
    std::string code = decoded(cod_gen_call_op(call(direct(ty_cfunc), arg), &wanted));
    // The pointer in a register pair, its halves moved to ES and SI.
    EXPECT_TRUE(std::regex_search(code, std::regex(R"(^mov (\w+), 0x1234; mov (\w+), 0x5678; mov es, \1; mov si, \2; )"
                                                   R"(push word ptr es:\[si \+ 4\]; push word ptr es:\[si \+ 2\]; )"
                                                   R"(push word ptr es:\[si\])")))
        << code;
}

// &v as a far pointer argument: the segment register of v's storage is
// pushed, then the offset; data of a far segment takes the segment from a
// relocation, through a register pair.
TEST_F(Call16Test, FarSymbolAddressArguments)
{
    struct Case {
        const char *what;
        unsigned kind;
        int sclass;
        unsigned cpu;
        const char *forms;
    } cases[] = {
        {"static data", kind_data, sc_static, 2, "push ds; push off v;"},
        {"code-segment data", kind_cs_data, sc_static, 2, "push cs; push off v;"},
        // (The registers are the allocator's choice.)
        {"static data on the 8086", kind_data, sc_static, 0, R"(push ds; mov r(\d), off v; push r\1;)"},
        {"far data", kind_far_data, sc_static, 2, R"(mov r(\d), seg v; mov r(\d), off v; push r\1; push r\2;)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cg_reg_state = RegState{};
        cgcod.pushed_bytes = 0;
        settings.target_cpu = (uint8_t)c.cpu;
        Symbol *v = syms.make("v", c.sclass);
        v->location = (uint8_t)c.kind;
        ExprNode *a = node(op_relconst, ty_far_ptr);
        a->sym = v;
        uint32_t wanted = 0;
        CodeItem *code = cod_gen_call_op(call(direct(ty_cfunc), a), &wanted);
        std::string r = push_forms(code);
        EXPECT_TRUE(std::regex_search(r, std::regex(std::string("^") + c.forms))) << r;
    }
}

// &local as a far pointer argument: PUSH SS, then the offset through a
// register.
TEST_F(Call16Test, FarAddressOfALocalPushesSs)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    Symbol *v = syms.make("v", sc_auto);
    v->location = kind_auto;
    v->offset = -8;
    ExprNode *a = node(op_relconst, ty_far_ptr);
    a->sym = v;
    uint32_t wanted = 0;
    std::string code = decoded(cod_gen_call_op(call(direct(ty_cfunc), a), &wanted));
    EXPECT_EQ(code.substr(0, 31), "push ss; lea ax, [bp - 8]; push") << code;
}

// Struct copies with far operands: a far source's segment goes to DS for
// the copy (DS saved around it), the destination is ES:DI.
TEST_F(Call16Test, FarStructCopies)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    TypeNode *t = block(6);
    Symbol *d = syms.make("d", sc_auto);
    d->location = kind_auto;
    d->offset = -8;
    d->type = t;
    // d = *(far *)0x12345678.
    ExprNode *dst = var(d, ty_array);
    dst->type = t;
    ExprNode *src = node(op_ind, ty_array, expr_make_const_be(ty_far_ptr, 0x12345678));
    src->type = t;
    ExprNode *e = node(op_streq, ty_array, dst, src);
    e->type = t;
    cg_init_use_counts(e);
    uint32_t wanted = 0;
    std::string code = decoded(cod_gen_struct_assign(e, &wanted));
    EXPECT_EQ(code, "mov cx, 0x1234; mov si, 0x5678; mov ax, ss; mov es, ax; lea di, [bp - 8]; "
                    "push ds; mov ds, cx; movsw word ptr es:[di], word ptr [si]; "
                    "movsw word ptr es:[di], word ptr [si]; movsw word ptr es:[di], word ptr [si]; pop ds");

    // *(far *)0x11112222 = d: the destination pointer straight into ES:DI,
    // the frame source needing no segment of its own.
    cg_reg_state = RegState{};
    ExprNode *dst2 = node(op_ind, ty_array, expr_make_const_be(ty_far_ptr, 0x11112222));
    dst2->type = t;
    ExprNode *src2 = var(d, ty_array);
    src2->type = t;
    ExprNode *e2 = node(op_streq, ty_array, dst2, src2);
    e2->type = t;
    cg_init_use_counts(e2);
    wanted = 0;
    code = decoded(cod_gen_struct_assign(e2, &wanted));
    EXPECT_TRUE(std::regex_search(code, std::regex(R"(^lea si, \[bp - 8\]; mov (\w+), 0x1111; mov (\w+), 0x2222; )"
                                                   R"(mov es, \1; mov di, \2; movsw)")))
        << code;
    EXPECT_EQ(code.find("ds"), std::string::npos) << code;
    d->type = nullptr;
}

// A copy from a code-segment variable reads it through CS, moved to DS for
// the copy; used as a far value the copy leaves ES:DI. A segment for DS
// outside the segmented models and wanted flags are internal errors.
TEST_F(Call16Test, StructCopySegmentsAndErrors)
{
    TypeNode *t = block(4);
    Symbol *d = syms.make("d", sc_static), *c = syms.make("c", sc_static);
    d->location = kind_data;
    c->location = kind_cs_data;
    auto copy = [&](ExprNode *src) {
        ExprNode *dst = var(d, ty_array);
        dst->type = t;
        src->type = t;
        ExprNode *e = node(op_streq, ty_struct, dst, src);
        e->type = t;
        cg_init_use_counts(e);
        return e;
    };
    uint32_t wanted = 1u << reg_bx | 1u << reg_cx;
    CodeItem *code = cod_gen_struct_assign(copy(var(c, ty_array)), &wanted);
    std::string r = records(code);
    EXPECT_TRUE(std::regex_search(r, std::regex("^BE off c; 8C C9; .*1E 00; 8E D9; A5 00; A5 00; 1F 00; 81 EF; ")))
        << r;
    // The result: the segment from ES, the offset from DI.
    EXPECT_NE(r.find("8C C1"), std::string::npos) << r;   // MOV CX, ES
    EXPECT_NE(r.find("89 FB"), std::string::npos) << r;   // MOV BX, DI
    EXPECT_EQ(wanted, 1u << reg_bx | 1u << reg_cx);

    cg_reg_state = RegState{};
    wanted = mask_flags;
    EXPECT_EXIT((testsupport::stdout_to_stderr(), cod_gen_struct_assign(copy(var(c, ty_array)), &wanted)),
                ::testing::ExitedWithCode(1), "Internal error: cod2 " + std::to_string(COD2_IE_struct_flags));

    cg_reg_state = RegState{};
    settings.target_env = ENV_mf;   // not segmented
    wanted = 0;
    ExprNode *far_src = node(op_ind, ty_array, expr_make_const_be(ty_far_ptr, 0x12345678));
    EXPECT_EXIT((testsupport::stdout_to_stderr(), cod_gen_struct_assign(copy(far_src), &wanted)),
                ::testing::ExitedWithCode(1), "Internal error: cod2 " + std::to_string(COD2_IE_struct_ds));
}

}  // namespace
