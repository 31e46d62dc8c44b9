// Least bodies of entry points whose modules are not built yet. The block
// exit serves goto, condition and return blocks only, with no register
// variables living across an edge; anything beyond that, the case table,
// the edge code of register variables and setjmp under exception handling
// end the run as internal errors of module "pending".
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
    PENDING_relational_unused = 2,
    PENDING_edge_code = 3,      // block-edge code of register variables
    PENDING_setjmp = 4,
    PENDING_switch_tables = 5,
    PENDING_struct_return = 6,  // a function returning a struct
};

[[noreturn]] void pending_assert(int number)
{
    fatal_internal_error("pending", number);
}

BasicBlock *succ_n(BasicBlock *b, int n)
{
    ListCell *c = b->succ;
    while (n-- && c)
        c = c->next;
    return c ? (BasicBlock *)c->data : nullptr;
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

void cod_out_case_table(BasicBlock *) { pending_assert(PENDING_switch_tables); }
void cgreg_block_edge_code(BasicBlock *, Symbol *, CodeItem **, CodeItem **) { pending_assert(PENDING_edge_code); }
// Evicts no register variable: sound only while no clobbered register
// holds one.
void cgreg_regvars_clobbered(uint32_t) {}
CodeItem *nteh_gen_setjmp(ExprNode *, uint32_t *) { pending_assert(PENDING_setjmp); }
