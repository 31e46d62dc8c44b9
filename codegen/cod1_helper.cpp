// Calls of run-time helpers: the registers the helper destroys are
// clobbered or saved around it, the helper is made external and called,
// and its result is moved where it is wanted.
#include "codegen/cod1_helper.h"

#include <cstring>

#include "codegen/cg87.h"
#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "dwriter/hooks.h"
#include "iasm/cgen.h"
#include "include/code.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/rtlsym.h"
#include "repr/type.h"

namespace {

uint32_t saved_mask(HelperSaved k)
{
    uint32_t all = cod_alloc_regs | mask_es | mask_bp;
    switch (k) {
    case HS_all: return all;
    case HS_but_ax_dx_cx_bx: return all & ~0xFu;
    case HS_but_ax_cx_dx: return all & ~0x7u;
    case HS_but_ax_dx: return all & ~0x5u;
    case HS_but_ax: return all & ~0x1u;
    case HS_es_bp: return mask_es | mask_bp;
    case HS_mask_e7: return 0xE7;
    }
    return all;
}

void helpers_ready()
{
    HelperState &st = helper_state;
    if (st.ready)
        return;
    st.ready = true;
    for (unsigned i = 0; i < HELPER_COUNT; i++) {
        const HelperRow &row = helper_rows[i];
        Symbol *s = reinterpret_cast<Symbol *>(st.storage[i]);
        memset(st.storage[i], 0, sizeof st.storage[i]);
        memcpy(s->name, row.name, strlen(row.name) + 1);
        s->sclass = sc_extern;
        s->location = kind_func;
        s->table_index = -1;
        // The helpers take the Pascal function type: near, or far when the
        // memory model's code is far.
        s->type = typenode_pascal_func;
        if (s->type)
            s->type->refcount++;
        s->regsave = saved_mask(row.saved);
        st.syms[i] = s;
        st.flags[i] = row.flags;
    }
    if (cod_model16()) {
        st.syms[33]->regsave = mask_es | mask_bp;
        return;
    }
    uint32_t all = cod_alloc_regs | mask_es | mask_bp;
    st.syms[12]->regsave = all & ~0x5u;
    for (unsigned i = 24; i <= 37; i++)
        st.syms[i]->regsave = all & ~0x5u;
    st.syms[21]->regsave = all & ~0x1u;
}

enum : int { RTL_fp_support = 9 };

// The 16-bit model under the floating-point support option: the first
// floating-point helper called also references the support routine, once.
void reference_fp_support(unsigned helper, Symbol *s)
{
    uint8_t &flags = helper_state.flags[helper];
    if (!cod_model16() || !(settings.flags3 & CFG3_opt_fw) || !(flags & HF_float) || (flags & HF_fp_referenced))
        return;
    Symbol *support = rtlsym_table[RTL_fp_support];
    if (!support)
        return;
    cod_make_helper_extern(support);
    writer_hooks.obj.codegen_b(s, support);
    flags |= HF_fp_referenced;
}

// The 16-bit model on a 386: DX:AX times CX:BX without the call.
const uint8_t lmul386[23] = {0x66, 0xC1, 0xE1, 0x10, 0x8B, 0xCB, 0x66, 0xC1, 0xE0, 0x10, 0x66, 0x0F,
                             0xAC, 0xD0, 0x10, 0x66, 0xF7, 0xE1, 0x66, 0x0F, 0xA4, 0xC2, 0x10};

}  // namespace

HelperState helper_state = {};

void cod1_helper_reset()
{
    // The symbols' types lie in the front-end heap, which a reset clears.
    helper_state = HelperState{};
}

void cod_make_helper_extern(Symbol *s)
{
    if (s->objnum)
        return;
    s->sclass = sc_extern;
    writer_hooks.obj.query_b(s);
}

CodeItem *cod_gen_helper_call(ExprNode *e, unsigned helper, uint32_t *wanted, uint32_t keep)
{
    helpers_ready();
    if (helper >= HELPER_COUNT)
        cod1_assert(COD1_helper);
    if (settings.target_env & 0x4000) {
        if (helper == 36 || helper == 37)
            helper += 20;
        else if (helper == 54)
            cod1_assert(COD1_helper);
    }
    const HelperRow &row = helper_rows[helper];
    if (cod_model16() && (row.flags & (HF_not16 | HF_not16b)))
        cod1_assert(COD1_helper);
    Symbol *s = helper_state.syms[helper];
    uint32_t regs = cod_alloc_regs | mask_es | mask_bp;
    uint32_t destroyed = regs & ~s->regsave;
    CodeItem *list = cg_regs_clobbered(destroyed & ~keep);
    CodeItem *pushes = nullptr, *pops = nullptr;
    int32_t saved_bytes = cod_gen_push_pop_regs(destroyed & keep, &pushes, &pops);
    list = codelist_join(list, pushes);
    // The registers the helper pushes are made free in the model; the
    // model then follows what the helper pushes and pops.
    if (row.x87_push)
        list = codelist_join(list, x87_make_room(row.x87_push));
    for (unsigned i = 0; i < row.x87_push; i++)
        list = codelist_join(list, x87_model_push());
    for (unsigned i = 0; i < row.x87_pop; i++)
        x87_model_pop();
    if (cod_model16() && helper == 1 && settings.target_cpu >= 3) {
        list = cgen_append_bytes(list, lmul386, sizeof lmul386);
    } else {
        cod_make_helper_extern(s);
        int32_t pad = 0;
        if (cod_stack_align == 16) {
            pad = (saved_bytes + cgcod.pushed_bytes) % 16;
            pad = pad ? 16 - pad : 0;
        }
        if (pad)
            list = cod_gen_sp_adjust(list, pad);
        // Under the DOS-extender targets the helpers are far: CALL
        // ptr16:off with both halves relocated.
        bool far = settings.target_env & (ENV_mx | ENV_mr);
        CodeItem t{};
        t.opcode = far ? 0x9A : 0xE8;
        t.kind2 = kind_func;
        t.opnd2.s.sym = s;
        t.flags = far ? (ci_fix_seg | ci_fix_off) : (ci_self_rel | ci_fix_off);
        list = cgen_append_copy(list, &t);
        if (pad)
            list = cod_gen_sp_adjust(list, -pad);
        cgcod.called_function = 1;
        reference_fp_support(helper, s);
    }
    if (cod_model16())
        cgcod.pushed_bytes -= row.pops;
    list = codelist_join(list, pops);
    uint32_t result = cod_model16() ? row.result16 : row.result;
    if (cod_model64() && (helper == 36 || helper == 37))
        result = 1;
    // The comparison helpers answer in the flags alone: a caller that
    // wants only the flags has them from the call.
    if (result == 0 && (*wanted & ~mask_flags) == 0)
        return list;
    return codelist_join(list, cod_move_result(e, result, wanted));
}
