// The x87 register-stack model and the frame temporaries that values
// pushed off the bottom of the stack are spilled to.
#include <cstring>

#include "codegen/cg87.h"
#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "foundation/tk.h"
#include "include/el.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "repr/el.h"

Cg87State cg87;

void cg87_reset()
{
    cg87 = Cg87State{};
    cg87_convert_reset();
}

void cg87_function_end()
{
    if (cg87.depth != 0)
        cgcod_assert(CGCOD_x87_pending);
    if (cg87.temps)
        mem_release(cg87.temps);
    cg87.temps = nullptr;
    cg87.capacity = 0;
    cg87.high_water = 0;
}

namespace {

uint32_t type_of(const ExprNode *e) { return tybasic(e->eflags); }

// The addressing word of temporary `index` with `reg` in the reg field.
CodeItem *temp_instr(CodeItem *list, uint32_t opcode, unsigned reg, unsigned index)
{
    uint32_t ea = 0x80u | reg << 3 | (uint32_t)cod_frame_rm;
    if (cod_model64())
        ea |= (uint32_t)REX_W << 16;
    return cgen_append_op_ea_fl(list, opcode, ea, kind_x87_temp, (intptr_t)index);
}

// FDECSTP or FINCSTP with the FWAIT rule before and after it.
CodeItem *rotate(CodeItem *list, unsigned second)
{
    list = x87_gen_op2(list, 0xD9, second);
    return x87_fwait(list);
}

// Stores `slot` into a fresh temporary by the type of its expression.
CodeItem *spill_slot(CodeItem *list, const X87Slot &slot)
{
    unsigned t = x87_temp_alloc();
    cg87.temps[t] = slot;
    return x87_store_temp(list, t, type_of(slot.expr));
}

int find_temp(ExprNode *e, int32_t offset)
{
    for (unsigned i = 0; i < cg87.high_water; i++)
        if (cg87.temps[i].expr == e && cg87.temps[i].offset == offset)
            return (int)i;
    return -1;
}

bool slot_matches(int position, ExprNode *e, int32_t offset)
{
    return cg87.stack[position].expr == e && cg87.stack[position].offset == offset;
}

}  // namespace

unsigned x87_temp_alloc()
{
    unsigned index = 0;
    while (index < cg87.capacity && cg87.temps[index].expr)
        index++;
    if (index == cg87.capacity) {
        cg87.temps = (X87Slot *)mem_resize(cg87.temps, (cg87.capacity + 8) * sizeof(X87Slot));
        memset(cg87.temps + cg87.capacity, 0, 8 * sizeof(X87Slot));
        cg87.capacity += 8;
    }
    if (index >= cg87.high_water)
        cg87.high_water = index + 1;
    return index;
}

CodeItem *x87_store_temp(CodeItem *list, unsigned index, uint32_t type)
{
    switch (type) {
    case ty_float: case ty_ifloat: case ty_cfloat:
        return temp_instr(list, 0xD9, 3, index);
    case ty_double: case ty_double_alias: case ty_idouble: case ty_cdouble:
        return temp_instr(list, 0xDD, 3, index);
    case ty_ldouble: case ty_ildouble: case ty_cldouble:
        return temp_instr(list, 0xDB, 7, index);
    default:
        cg87_assert(CG87_IE_store_type);
    }
}

CodeItem *x87_load_temp(CodeItem *list, unsigned index, uint32_t type)
{
    switch (type) {
    case ty_float: case ty_ifloat: case ty_cfloat:
        return temp_instr(list, 0xD9, 0, index);
    case ty_double: case ty_double_alias: case ty_idouble: case ty_cdouble:
        return temp_instr(list, 0xDD, 0, index);
    case ty_ldouble: case ty_ildouble: case ty_cldouble:
        return temp_instr(list, 0xDB, 5, index);
    default:
        cg87_assert(CG87_IE_load_type);
    }
}

CodeItem *x87_model_push()
{
    CodeItem *list = nullptr;
    if (cg87.stack[7].expr) {
        // FDECSTP makes the deepest register the top; the popping store
        // then frees it for the value about to be pushed.
        list = rotate(nullptr, 0xF6);
        list = spill_slot(list, cg87.stack[7]);
        if (cg87.depth != 8)
            cg87_assert(CG87_IE_spill_depth);
    } else if (++cg87.depth > 8) {
        cg87_assert(CG87_IE_push_anonymous);
    }
    memmove(&cg87.stack[1], &cg87.stack[0], 7 * sizeof(X87Slot));
    cg87.stack[0] = X87Slot{};
    return list;
}

void x87_model_pop()
{
    if (--cg87.depth < 0)
        cg87_assert(CG87_IE_pop_empty);
    memmove(&cg87.stack[0], &cg87.stack[1], 7 * sizeof(X87Slot));
    cg87.stack[7] = X87Slot{};
}

void x87_model_set(ExprNode *e, int32_t offset, int position)
{
    if (position < 0 || position >= cg87.depth)
        cg87_assert(CG87_IE_set_position);
    cg87.stack[position] = X87Slot{e, offset};
}

void x87_model_exchange(int a, int b)
{
    X87Slot t = cg87.stack[a];
    cg87.stack[a] = cg87.stack[b];
    cg87.stack[b] = t;
}

int x87_model_find(ExprNode *e, int32_t offset)
{
    for (int i = 0; i < 8; i++)
        if (slot_matches(i, e, offset))
            return i;
    return -1;
}

CodeItem *x87_ensure_at(ExprNode *e, int32_t offset, int position, bool no_rotate)
{
    if (!e)
        cg87_assert(CG87_IE_ensure_null);
    if (position < 0 || position > 3)
        cg87_assert(CG87_IE_ensure_position);
    if (slot_matches(position, e, offset))
        return nullptr;
    if (cg87.stack[position].expr)
        cg87_assert(CG87_IE_ensure_foreign);
    int t = find_temp(e, offset);
    if (t < 0 && e->op == op_comma) {
        e = e->right;
        if (slot_matches(position, e, offset))
            return nullptr;
        t = find_temp(e, offset);
    }
    if (t < 0)
        cg87_assert(CG87_IE_ensure_lost);
    CodeItem *list = x87_model_push();
    list = x87_fwait(list);
    list = x87_load_temp(list, (unsigned)t, type_of(e));
    if (!no_rotate)
        for (int k = position; k >= 1; k--)
            list = x87_gen_op2(list, 0xD9, 0xC8 + (unsigned)k);
    cg87.temps[t] = X87Slot{};
    return list;
}

CodeItem *x87_spill_all()
{
    CodeItem *list = nullptr;
    while (cg87.depth != 0 && cg87.stack[0].expr) {
        list = x87_fwait(list);
        list = spill_slot(list, cg87.stack[0]);
        x87_model_pop();
    }
    if (list)
        list = x87_fwait(list);
    return list;
}

CodeItem *x87_make_room(unsigned n)
{
    if (n > 7)
        cg87_assert(CG87_IE_make_room);
    int keep = 8 - (int)n;
    if (keep >= cg87.depth)
        return nullptr;
    // After k FDECSTPs, ST(0) is the register that was ST(8 - k), and each
    // popping store undoes one of them. The deepest value comes to the top
    // after 9 - depth of them, each further value after two more; the
    // FINCSTPs at the end bring the top back to where it was.
    int depth = cg87.depth;
    CodeItem *list = nullptr;
    for (int p = depth - 1; p >= keep; p--) {
        if (!cg87.stack[p].expr)
            cg87_assert(CG87_IE_spill_anonymous);
        int steps = p == depth - 1 ? 9 - depth : 2;
        for (int i = 0; i < steps; i++)
            list = rotate(list, 0xF6);
        list = spill_slot(list, cg87.stack[p]);
        cg87.stack[p] = X87Slot{};
    }
    for (int i = 0; i < 7 - keep; i++)
        list = rotate(list, 0xF7);
    cg87.depth = keep;
    return list;
}

void x87_save_regvars(uint32_t mask, CodeItem **restore, CodeItem **save)
{
    if (mask != 1u << reg_x87_top && mask != 1u << reg_x87_pair)
        cg87_assert(CG87_IE_save_mask);
    int count = mask == 1u << reg_x87_pair ? 2 : 1;
    for (int i = 0; i < count; i++) {
        unsigned t = x87_temp_alloc();
        cg87.temps[t] = X87Slot{expr_new_node(), 0};
        *save = x87_store_temp(*save, t, ty_ldouble);
        *restore = codelist_join(x87_load_temp(nullptr, t, ty_ldouble), *restore);
    }
}

namespace {

// Pushes a copy of the part (e, offset), which is on the stack at the
// given position or was spilled by the push itself.
CodeItem *copy_part(ExprNode *e, int32_t offset)
{
    CodeItem *list = x87_model_push();
    int p = x87_model_find(e, offset);
    if (p > 0)
        return x87_gen_op2(list, 0xD9, 0xC0 + (unsigned)(p - 1));
    int t = find_temp(e, offset);
    if (t < 0)
        cg87_assert(CG87_IE_ensure_lost);
    list = x87_fwait(list);
    return x87_load_temp(list, (unsigned)t, type_of(e));
}

}  // namespace

CodeItem *x87_reload_cse(ExprNode *e, uint32_t *wanted)
{
    CodeItem *list;
    uint32_t type = type_of(e);
    int a = x87_model_find(e, 0);
    if (type == ty_cfloat || type == ty_cdouble || type == ty_cldouble) {
        int32_t part = (int32_t)(ty_size_table[type] / 2);
        int b = x87_model_find(e, part);
        if (a >= 0 && b >= 0) {
            // Each push right before its own load, so that a spill made by
            // the second push cannot take an empty register.
            list = copy_part(e, 0);
            x87_model_set(e, 0, 0);
            list = codelist_join(list, copy_part(e, part));
            x87_model_set(e, part, 0);
            list = codelist_join(list, x87_fix_complex_result(e, 1u << reg_x87_pair, wanted));
            cg_elem_used(e);
            return list;
        }
    } else if (a >= 0) {
        list = copy_part(e, 0);
        x87_model_set(e, 0, 0);
        if (*wanted & mask_xmm)
            list = codelist_join(list, x87_fix_result(e, 1u << reg_x87_top, wanted));
        else
            list = codelist_join(list, cod_move_result(e, 1u << reg_x87_top, wanted));
        cg_elem_used(e);
        return list;
    }
    list = cod_gen_load_leaf(e, wanted);
    cg_elem_used(e);
    return list;
}
