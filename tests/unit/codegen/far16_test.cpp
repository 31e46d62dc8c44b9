// Far addresses in the segmented 16-bit models: the segment of a symbol's
// address comes from a segment register or from a segment relocation, and
// goes on to ES when ES is wanted.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "include/code.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "repr/el.h"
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
            if (i->opcode >= 0xB8 && i->opcode <= 0xBF)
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

}  // namespace
