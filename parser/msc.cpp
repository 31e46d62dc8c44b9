// Expression type helpers and constant expressions.
#include "parser/msc.h"

#include "foundation/err.h"
#include "foundation/util.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "include/el.h"
#include "repr/type.h"
#include "include/token.h"
#include "input/token.h"
#include "parser/exp.h"
#include "repr/el.h"
#include "repr/evalu8.h"

enum : MessageId { MSG_int_const_expected = 23, MSG_integral_expected = 57, MSG_size_exceeds_64k = 140 };

[[noreturn]] static void msc_assert(int line)
{
    fatal_internal_error("msc", line);
}

int64_t msc_int_const_expr()
{
    ExprNode *e = (settings.flags3 & CFG3_cplusplus) ? exp_assign() : exp_const_assign();
    if (settings.ansi && !(e->type && (ty_attr_table[tybasic(e->type->ty)] & TYA_integral)))
        err_error(MSG_integral_expected);
    e = evalu8_fold_sizeof(e);
    int64_t value = 0;
    if (e->op == op_const && e->type && (ty_attr_table[tybasic(e->type->ty)] & TYA_integral))
        value = expr_value_int(e);
    else
        err_error(MSG_int_const_expected);
    expr_free_tree(e);
    return value;
}

int msc_check_size_64k(uint32_t size)
{
    if (ty_size_table[ty_int] == 2 && size > 0xFFFF) {
        err_error(MSG_size_exceeds_64k);
        return 1;
    }
    return 0;
}

// The code of a pointer to a member function of the given code.
static uint32_t member_ptr_code(uint32_t func_code)
{
    switch (func_code) {
    case ty_far_cfunc:
    case ty_far_pascal_func:
    case ty_far_std_func:
    case ty_far_sys_func:
    case ty_interrupt_func:
        return ty_far_ptr;
    case ty_far16_pascal_func:
        return ty_far16_ptr;
    default:
        return ty_ptr;
    }
}

// The virtual-table shape type needs the virtual-table pointer symbol of the
// class machinery, which does not exist yet: asking for it is an internal
// error of this module for now.
uint32_t msc_backend_type(TypeNode *t)
{
    uint32_t code = tybasic(t->ty);
    uint32_t mods = t->ty & ~(uint32_t)TY_MASK_CODE;
    switch (code) {
    case ty_bool:
        return mods | ty_char;
    case ty_char16:
    case ty_wchar:
        return mods | ty_ushort;
    case ty_dchar:
        return mods | ty_ulong;
    case ty_enum:
        if (!t->next)
            msc_assert(__LINE__);
        return mods | tybasic(t->next->ty);
    case ty_ref: {
        TypeNode *r = t->next;
        if (r && tybasic(r->ty) == ty_struct && r->tag && r->tag->sinfo && r->tag->sinfo->this_kind)
            return mods | r->tag->sinfo->this_kind;
        return mods | tybasic(settings.ptr_type);
    }
    case ty_near_ref:
        return mods | ty_ptr;
    case ty_far_ref:
        return mods | ty_far_ptr;
    case ty_nullptr:
        return mods | tybasic(settings.ptr_type);
    case ty_memptr: {
        TypeNode *m = t->next;
        if (m && (ty_attr_table[tybasic(m->ty)] & TYA_function))
            return mods | member_ptr_code(tybasic(m->ty));
        return mods | ty_uint;
    }
    case ty_vtshape:
        msc_assert(__LINE__);
    default:
        return t->ty;
    }
}

TypeNode *msc_pointer_to(TypeNode *type)
{
    if (!type)
        msc_assert(__LINE__);
    uint32_t code = tybasic(settings.ptr_type);
    switch (tybasic(type->ty)) {
    case ty_void:
        if (type->ty == ty_void && typenode_void_ptr)
            return typenode_void_ptr;
        break;
    case ty_struct:
        if (type->tag && type->tag->sinfo && type->tag->sinfo->this_kind)
            code = type->tag->sinfo->this_kind;
        break;
    case ty_cfunc:
    case ty_pascal_func:
    case ty_std_func:
    case ty_sys_func:
        code = ty_ptr;
        break;
    case ty_far_cfunc:
    case ty_far_pascal_func:
    case ty_far_std_func:
    case ty_far_sys_func:
    case ty_interrupt_func:
        code = ty_far_ptr;
        break;
    case ty_far16_pascal_func:
        code = ty_far16_ptr;
        break;
    default:
        break;
    }
    return typenode_new_with_next(code, type);
}

TypeNode *msc_address_of_type(TypeNode *type, ExprNode *e)
{
    if (!type)
        msc_assert(__LINE__);
    // &*p is exactly p's pointer type.
    if (e && e->op == op_ind && e->left && e->left->type &&
        (ty_attr_table[tybasic(e->left->type->ty)] & TYA_pointer))
        return e->left->type;
    uint32_t code = 0;
    if (type->ty & mTYfar) {
        code = ty_far_ptr;
    } else if (type->ty & mTYcs) {
        code = ty_cs_ptr;
    } else if (e && (e->op == op_var || e->op == op_relconst) && e->sym) {
        Symbol *s = e->sym;
        bool class_kind = (settings.flags3 & CFG3_cplusplus) && tybasic(type->ty) == ty_struct &&
                          type->tag && type->tag->sinfo && type->tag->sinfo->this_kind;
        if (!class_kind) {
            switch (s->sclass) {
            case sc_auto: case sc_register: case sc_parameter: case sc_regpar:
            case sc_fastpar: case sc_shadowreg: case sc_bprel:
                code = (settings.winflags & 0x800) ? ty_ss_ptr : ty_ptr;   // "-Ww": SS differs from DS
                break;
            case sc_static: case sc_extern: case sc_global: case sc_comdef: case sc_comdat:
                if (!(ty_attr_table[tybasic(type->ty)] & TYA_function))
                    code = ty_ptr;
                break;
            default:
                break;
            }
        }
    }
    if (!code)
        return msc_pointer_to(type);
    return typenode_new_with_next(code, type);
}

TypeNode *msc_strip_arrays(TypeNode *type)
{
    while (type && tybasic(type->ty) == ty_array)
        type = type->next;
    return type;
}

int32_t msc_type_size(uint32_t code)
{
    code = tybasic(code);
    if (code == ty_void)
        return 1;
    int32_t size = ty_size_table[code];
    if (size == -1)
        msc_assert(__LINE__);
    return size;
}
