// Temporary least bodies of entry points whose modules are not built yet.
// Each serves one frame shape only: BP frame, registers saved after the
// locals, no register variables, no switch tables; anything beyond that
// ends the run as an internal error of module "pending".
#include "codegen/pending_stubs.h"

#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "foundation/util.h"
#include "iasm/cgen.h"
#include "include/block.h"
#include "include/el.h"
#include "include/list.h"
#include "include/symbol.h"
#include "include/type.h"
#include "repr/symbol.h"
#include "repr/type.h"

namespace {

enum : int {
    PENDING_block_kind = 1,     // a block kind other than goto, condition, return
    PENDING_relational = 2,     // the jump of a comparison
    PENDING_edge_code = 3,      // block-edge code of register variables
    PENDING_setjmp = 4,
    PENDING_switch_tables = 5,
    PENDING_struct_return = 6,  // a function returning a struct
};

[[noreturn]] void pending_assert(int number)
{
    fatal_internal_error("pending", number);
}

uint32_t saved_pushed_regs = 0;   // callee-saved registers the prolog pushes
int32_t frame_locals = 0;         // bytes below BP

BasicBlock *succ_n(BasicBlock *b, int n)
{
    ListCell *c = b->succ;
    while (n-- && c)
        c = c->next;
    return c ? (BasicBlock *)c->data : nullptr;
}

uint32_t function_type_code()
{
    return tybasic(sym_current_function->type->ty);
}

}  // namespace

void cod_gen_block_exit(BasicBlock *b, CodeItem **code, unsigned char *, unsigned, int, uint32_t)
{
    CodeItem *list = *code;
    ExprNode *e = b->expr;
    switch (b->kind) {
    case BK_retexp: {
        uint32_t ret_ty = sym_current_function->type->next->ty;
        uint32_t want = cod_result_regs(ret_ty);
        if (tybasic(ret_ty) == ty_struct)
            pending_assert(PENDING_struct_return);
        if (e) {
            list = codelist_join(list, cg_gen_comma_prefix(&e));
            list = codelist_join(list, cg_gen_expr(e, &want, 1));
        }
        break;
    }
    case BK_ret:
    case BK_goto: {
        if (e) {
            uint32_t none = 0;
            list = codelist_join(list, cg_gen_comma_prefix(&e));
            list = codelist_join(list, cg_gen_expr(e, &none, 1));
        }
        if (b->kind == BK_goto) {
            BasicBlock *t = succ_n(b, 0);
            if (t != b->next)
                list = cod_gen_jump(list, 0xE9, kind_block, t);
        }
        break;
    }
    case BK_cond: {
        BasicBlock *yes = succ_n(b, 0), *no = succ_n(b, 1);
        if (yes == b->next) {
            list = codelist_join(list, cod_gen_cond_jump(e, 0, kind_block, no));
        } else {
            list = codelist_join(list, cod_gen_cond_jump(e, 1, kind_block, yes));
            if (no != b->next)
                list = cod_gen_jump(list, 0xE9, kind_block, no);
        }
        break;
    }
    default:
        pending_assert(PENDING_block_kind);
    }
    b->code = list;
    *code = list;
}

uint32_t cod_cond_jump_opcode(ExprNode *e)
{
    if (op_is_relational(e->op))
        pending_assert(PENDING_relational);
    return 0x75;   // JNE: the value is not zero
}

uint32_t cod_frame_reg_free() { return 0; }
void cod_out_jump_table(BasicBlock *) { pending_assert(PENDING_switch_tables); }
void cod_out_case_table(BasicBlock *) { pending_assert(PENDING_switch_tables); }

void cg_layout_locals(int)
{
    int ws = cod_word_size();
    CgFrame &f = cg_frame;
    SymbolTable &t = sym_func_table;
    bool pascal = (ty_attr_table[function_type_code()] & TYA_pascal_order) != 0;
    int32_t autos = 0;
    uint32_t param_bytes = 0;
    for (uint32_t i = 0; i < t.count; i++) {
        Symbol *s = t.items[i];
        int32_t size = (int32_t)typenode_size(s->type);
        if (s->sclass == sc_parameter) {
            s->location = kind_param;
            param_bytes += (uint32_t)((size + ws - 1) / ws * ws);
        } else if (s->sclass == sc_auto || s->sclass == sc_register) {
            s->location = kind_auto;
            int32_t align = size >= ws ? ws : size > 0 ? size : 1;
            autos = (autos + align - 1) / align * align;
            s->offset = (uint32_t)autos;
            autos += size > 0 ? size : 1;
        }
    }
    uint32_t at = 0;
    for (uint32_t i = 0; i < t.count; i++) {
        Symbol *s = t.items[i];
        if (s->sclass != sc_parameter)
            continue;
        int32_t size = (int32_t)typenode_size(s->type);
        uint32_t slot = (uint32_t)((size + ws - 1) / ws * ws);
        s->offset = pascal ? param_bytes - at - slot : at;
        at += slot;
    }
    int32_t cse = (int32_t)cgcod.cse_slots_used * ws;
    autos = (autos + ws - 1) / ws * ws;
    frame_locals = autos + cse;
    f.has_frame_pointer = 1;
    f.param_offset = 2 * ws;
    f.auto_offset = -autos;
    f.cse_offset = -frame_locals;
    f.push_reserved = 0;
    f.local_size = frame_locals;
}

CodeItem *cg_gen_prolog()
{
    int ws = cod_word_size();
    CodeItem *list = cod_gen_push_reg(nullptr, reg_bp);
    list = cod_gen_reg_move(list, reg_bp, reg_sp);
    if (frame_locals)
        list = cod_gen_sp_adjust(list, frame_locals);
    saved_pushed_regs = cg_reg_state.used_regs & cg_default_regsave & ~(mask_bp | (1u << reg_sp)) & 0xFF;
    for (unsigned r = 0; r < 8; r++)
        if (saved_pushed_regs & (1u << r))
            list = cod_gen_push_reg(list, r);
    (void)ws;
    return list;
}

CodeItem *cod_gen_epilog(BasicBlock *b)
{
    CodeItem *list = b->code;
    for (int r = 7; r >= 0; r--)
        if (saved_pushed_regs & (1u << r))
            list = cod_gen_pop_reg(list, (unsigned)r);
    list = cod_gen_reg_move(list, reg_sp, reg_bp);
    list = cod_gen_pop_reg(list, reg_bp);
    uint32_t code = function_type_code();
    bool variadic = !(sym_current_function->type->tflags & TF_fixed);
    uint32_t pops = 0;
    if ((ty_attr_table[code] & TYA_callee_pops) && !variadic) {
        int ws = cod_word_size();
        for (uint32_t i = 0; i < sym_func_table.count; i++) {
            Symbol *s = sym_func_table.items[i];
            if (s->sclass == sc_parameter)
                pops += (uint32_t)(((int)typenode_size(s->type) + ws - 1) / ws * ws);
        }
    }
    if (pops)
        list = cgen_append_op_ea_val(list, 0xC2, 0, pops);
    else
        list = cgen_append_op(list, 0xC3);
    b->code = list;
    return list;
}

void cod5_place_prolog_epilog()
{
    BasicBlock *first = sym_current_function->finfo->first_block;
    if (first)
        first->bflags |= BF_prolog;
}

void cgreg_init() {}
void cgreg_term() {}
void cgreg_reset_reg_vectors() {}
void cgreg_note_regs_used(unsigned, uint32_t) {}
bool cgreg_choose(Symbol *) { return false; }
void cgreg_block_edge_code(BasicBlock *, Symbol *, CodeItem **, CodeItem **) { pending_assert(PENDING_edge_code); }
void cgreg_regvars_clobbered(uint32_t) {}
CodeItem *nteh_gen_setjmp(ExprNode *, uint32_t *) { pending_assert(PENDING_setjmp); }
