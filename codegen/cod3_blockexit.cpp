// Block exits. Each block's expression is generated with the registers its
// exit wants, and the exit follows: a jump to a successor that is not the
// next block, the conditional branch, the return value in the result
// registers, the switch dispatch, or the transfers of exception handling.
// The edge code of register variables whose successor's predecessors
// disagree about holding them goes at the end of a jumping block.
#include "codegen/cod3_blockexit.h"

#include "codegen/cg87.h"
#include "codegen/cgcod.h"
#include "codegen/cgreg.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "codegen/cod3_switch.h"
#include "parser/nteh.h"
#include "iasm/cgen.h"
#include "iasm/iasm.h"
#include "include/block.h"
#include "include/el.h"
#include "include/list.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "repr/symbol.h"
#include "repr/type.h"

namespace {

bool optimising() { return (settings.flags4 & (CMD4_opt_fa | CMD4_opt_space)) != 0; }

// Structured exception handling of the Win32 target.
bool seh_option() { return (settings.target_env & ENV_mn) != 0; }

BasicBlock *succ_n(BasicBlock *b, int n)
{
    ListCell *c = b->succ;
    while (n-- > 0 && c)
        c = c->next;
    return c ? (BasicBlock *)c->data : nullptr;
}

bool line_record_wanted(BasicBlock *b)
{
    return cgcod.line_records && b->pos.Slinnum && !(sym_current_function->type->ty & mTYnaked);
}

// A jump to `t` when it is not the next block.
CodeItem *jump_to(CodeItem *list, BasicBlock *b, BasicBlock *t)
{
    if (!t || t == b->next)
        return list;
    if (line_record_wanted(b))
        list = cgen_append_linnum(list, b->pos);
    if (b->bflags & BF_epilog)
        cod3_assert(COD3_exit_epilog_jump);
    return cod_gen_jump(list, 0xE9, kind_block, t);
}

// The block's expression: the operands of its leading commas for their
// effects, then the rest into the wanted registers.
CodeItem *gen(CodeItem *list, ExprNode *e, uint32_t wanted, int flag = 0)
{
    if (!e)
        return list;
    list = codelist_join(list, cg_gen_comma_prefix(&e));
    return cgen_append_elem_code(list, e, &wanted, flag);
}

uint32_t every_alloc_reg() { return cod_alloc_regs | mask_es; }

// The try index a block lies in, -1 outside every __try.
intptr_t try_index_of(BasicBlock *b)
{
    return b && b->try_context ? b->try_context->kind_data.try_index : -1;
}

// The value a return block hands back, and the registers it goes in. A
// function returning a structure through the caller's object returns the
// object's address: the registers of the expression's own type. A
// structure returned in registers is turned into a scalar by the expression
// optimizer before it gets here.
uint32_t return_regs(ExprNode *e)
{
    uint32_t ret_ty = sym_current_function->type->next->ty;
    uint32_t want = cod_result_regs(ret_ty);
    if (tybasic(ret_ty) != ty_struct || !e)
        return want;
    while (e->op == op_comma)
        e = e->right;
    uint32_t ty = tybasic(e->eflags);
    if (ty == ty_struct || ty == ty_array)
        cod3_assert(COD3_exit_struct_value);
    return ty == ty_void ? 0 : cod_result_regs(ty);
}

// The edge code at the end of a jumping block for the register candidates
// among the changed symbols that live in it.
CodeItem *exit_edge_code(BasicBlock *b, unsigned char *locations, unsigned changed)
{
    if (!locations || !changed)
        return nullptr;
    CodeItem *stores = nullptr, *loads = nullptr;
    SymbolTable &locals = sym_func_table;
    for (unsigned i = 0; i < changed && i < locals.count; i++) {
        Symbol *s = locals.items[i];
        if (!(s->flags & SFL_partial_reg) || !cgreg_live(s) || b->dfo_index < 0 ||
            (unsigned)b->dfo_index >= bitvec_bits(cgreg_live(s)) || !bitvec_test(cgreg_live(s), (unsigned)b->dfo_index))
            continue;
        s->location = locations[i];
        cgreg_block_edge_code2(b, s, &stores, &loads);
    }
    return codelist_join(stores, loads);
}

// The common tail of goto, try, catch and __try blocks.
CodeItem *common_tail(BasicBlock *b, CodeItem *list, unsigned char *locations, unsigned changed)
{
    list = gen(list, b->expr, 0);
    list = codelist_join(list, exit_edge_code(b, locations, changed));
    b->code = nullptr;
    return jump_to(list, b, succ_n(b, 0));
}

// The call of each enclosing __finally handler before a return, the
// result registers saved around it.
CodeItem *finally_calls(BasicBlock *b, CodeItem *list, uint32_t result)
{
    for (BasicBlock *t = b->try_context; t; t = t->try_context) {
        BasicBlock *handler = succ_n(t, 1);
        if (seh_option() && t->kind_data.try_index != 0) {
            list = codelist_join(list, seh_gen_local_unwind(b, -1));
            continue;
        }
        if (seh_option())
            list = codelist_join(list, seh_gen_set_trylevel(-1));
        CodeItem *pushes = nullptr, *pops = nullptr;
        cod_gen_push_pop_regs(result, &pushes, &pops);
        list = codelist_join(list, pushes);
        bool align = !seh_option() && cod_stack_align == 16;
        if (align)
            list = cod_gen_sp_adjust(list, 16 - cod_word_size());
        list = cod_gen_jump(list, 0xE8, kind_block, handler);
        if (align)
            list = cod_gen_sp_adjust(list, -(16 - cod_word_size()));
        list = codelist_join(list, pops);
    }
    return list;
}

CodeItem *return_exit(BasicBlock *b, CodeItem *list)
{
    ExprNode *e = b->expr;
    uint32_t want = return_regs(e);
    if (b->kind == BK_retexp && optimising() && e) {
        list = codelist_join(list, cg_gen_comma_prefix(&e));
        if (op_is_leaf(e->op)) {
            if (e->op == op_var && e->sym->location == kind_reg && e->sym->type &&
                (int)typenode_size(e->sym->type) <= cod_word_size())
                cgcod.return_symbol = e->sym;
            uint32_t m = want;
            list = cgen_append_elem_code(list, e, &m, 1);
        } else {
            list = gen(list, e, want, 1);
        }
    } else {
        list = gen(list, e, want, 1);
    }
    if (want & ((1u << reg_x87_top) | (1u << reg_x87_pair)) && e) {
        // The value stays in ST(0) (a complex one in ST(1) and ST(0)) for
        // the caller: it must be all the stack holds, and leaves the model.
        int n = (want & (1u << reg_x87_pair)) ? 2 : 1;
        if (cg87.depth != n)
            cod3_assert(COD3_exit_x87);
        for (int i = 0; i < n; i++)
            x87_model_pop();
    }
    if (b->kind == BK_exit && optimising())
        cgcod.exit_regs = want;
    if (cgcod.eh_usage & 1)
        list = finally_calls(b, list, want);
    return list;
}

}  // namespace

void cod_gen_block_exit(BasicBlock *b, CodeItem **code, unsigned char *locations, unsigned changed, int,
                        uint32_t)
{
    CodeItem *list = *code;
    ExprNode *e = b->expr;
    switch (b->kind) {
    case BK_goto: {
        BasicBlock *t = succ_n(b, 0);
        FuncInfo *fi = sym_current_function->finfo;
        if (fi && (fi->fflags2 & FF2_seh) && t && t->try_context != b->try_context && t->kind != BK_finally) {
            list = gen(list, e, 0);
            if (seh_option())
                list = codelist_join(list, seh_gen_local_unwind(b, try_index_of(t)));
            list = jump_to(list, b, t);
        } else {
            list = common_tail(b, list, locations, changed);
        }
        break;
    }
    case BK_cond: {
        BasicBlock *yes = succ_n(b, 0), *no = succ_n(b, 1);
        if (yes == b->next) {
            list = codelist_join(list, cod_gen_cond_jump(e, 0, kind_block, no));
            list = jump_to(list, b, yes);
        } else {
            list = codelist_join(list, cod_gen_cond_jump(e, 1, kind_block, yes));
            list = jump_to(list, b, no);
        }
        break;
    }
    case BK_ret:
    case BK_retexp:
    case BK_exit:
        list = return_exit(b, list);
        break;
    case BK_asm: {
        if (e || list)
            cod3_assert(COD3_exit_asm_expr);
        uint32_t clobbered = iasm_block_info(b);
        cgreg_regvars_clobbered(clobbered);
        // What the clobber saves must be saved before the assembler code
        // runs; the jump follows it.
        CodeItem *spills = cg_regs_clobbered(clobbered);
        BasicBlock *t = succ_n(b, 0), *n = b->next;
        CodeItem *last = cgen_code_last(b->code);
        bool next_goes_there = n && n->kind == BK_goto && !n->expr && succ_n(n, 0) == t;
        CodeItem *jump = nullptr;
        if (t && t != n && !next_goes_there && !(last && last->opcode == 0xE9))
            jump = cod_gen_jump(nullptr, 0xE9, kind_block, t);
        b->code = codelist_join3(spills, b->code, jump);
        *code = b->code;
        return;
    }
    case BK_switch:
    case BK_switch8:
    case BK_switch9:
        if (b->bflags & BF_epilog)
            cod3_assert(COD3_switch_epilog);
        b->code = codelist_join(b->code, list);
        cod_gen_switch(b);
        *code = b->code;
        return;
    case BK_try:
        cgcod.eh_usage |= 0x40;
        if (seh_option())
            cgcod.eh_usage |= 0x10;
        list = common_tail(b, list, locations, changed);
        break;
    case BK_catch:
        list = codelist_join(list, cg_regs_clobbered(every_alloc_reg()));
        list = common_tail(b, list, locations, changed);
        break;
    case BK_seh_try:
        if (seh_option()) {
            cgcod.eh_usage |= 1;
            seh_pin_context_locals();
        } else {
            cgcod.eh_usage |= 0x40;
        }
        list = common_tail(b, list, locations, changed);
        break;
    case BK_seh_filter: {
        list = codelist_join(list, seh_gen_except_entry(b));
        list = codelist_join(list, cg_regs_clobbered(every_alloc_reg()));
        uint32_t want = e ? cod_result_regs(tybasic(e->eflags)) : 0;
        list = gen(list, e, want);
        list = cgen_append_op(list, 0xC3);
        break;
    }
    case BK_finally: {
        if (e || list || b->code)
            cod3_assert(COD3_exit_finally_code);
        int adjust = cod_stack_align == 16 ? 16 - cod_word_size() : 0;
        if (adjust)
            list = cod_gen_sp_adjust(list, adjust);
        list = cod_gen_jump(list, 0xE8, kind_block, succ_n(b, 0));
        cg_reg_state.const_valid = 0;
        if (adjust)
            list = cod_gen_sp_adjust(list, -adjust);
        list = jump_to(list, b, succ_n(b, 1));
        break;
    }
    case BK_finally_end:
        list = gen(list, e, 0);
        list = cgen_append_op(list, 0xC3);
        break;
    case BK_seh_handler:
        if (e)
            cod3_assert(COD3_exit_handler_expr);
        cgcod.eh_usage |= 2;
        list = codelist_join(list, seh_gen_sindex(0x8B));
        list = codelist_join(list, cg_regs_clobbered(every_alloc_reg()));
        list = jump_to(list, b, succ_n(b, 0));
        break;
    default:
        cod3_assert(COD3_exit_kind);
    }
    b->code = codelist_join(b->code, list);
    *code = b->code;
}
