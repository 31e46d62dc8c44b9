// C++ names and run-time helper symbols: the printable names of C++
// symbols for messages, the cached symbols of the run-time support
// functions, and the calls of operator new and operator delete.
#include <cstring>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/cpp.h"
#include "parser/exp2.h"
#include "repr/el.h"
#include "repr/newman.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

CppNamesState cpp_names;

void cpp_names_reset()
{
    mem_release(cpp_names.buf);
    cpp_names = CppNamesState{};
}

// ---------------------------------------------------------------------------
// The name buffer

void namebuf_reserve(size_t n)
{
    if (cpp_names.capacity >= n)
        return;
    size_t capacity = cpp_names.capacity + 2 * n;
    char *b = (char *)mem_resize(cpp_names.buf, capacity);
    if (!cpp_names.capacity)
        b[0] = 0;
    cpp_names.buf = b;
    cpp_names.capacity = capacity;
}

void namebuf_set(const char *text)
{
    size_t n = strlen(text);
    namebuf_reserve(n + 1);
    memmove(cpp_names.buf, text, n + 1);
}

void namebuf_append(const char *text)
{
    size_t n = strlen(text);
    size_t have = cpp_names.buf ? strlen(cpp_names.buf) : 0;
    namebuf_reserve(have + n + 1);
    memmove(cpp_names.buf + have, text, n + 1);
}

// ---------------------------------------------------------------------------
// Printable names

static bool is_class(Symbol *s)
{
    return s && s->sclass == sc_struct;
}

// The name of a constructor's or destructor's class as messages show it.
static const char *class_name_of(Symbol *cls)
{
    if (!cls)
        return "";
    if (cls->sinfo && (cls->sinfo->sflags & STR_generated_name))
        return "__unnamed";
    return mangle_display_name(cls->name);
}

// The text of a function symbol by its kind; null for a plain function.
static const char *function_kind_text(Symbol *s, char **owned)
{
    FuncInfo *fi = s->finfo;
    uint32_t ff = fi->fflags;
    bool ctor = (ff & FF_ctor) || (strcmp(s->name, "?0") == 0 && is_class(s->scope));
    int kinds = ((ff & FF_operator) ? 1 : 0) + ((ff & FF_conversion) ? 1 : 0) + (ctor ? 1 : 0) +
                ((ff & FF_dtor) ? 1 : 0);
    if (kinds > 1)
        cpp_assert(CPP_IE_function_kind_text_kinds);
    const char *text = nullptr;
    const char *tail = nullptr;
    if (ff & FF_operator) {
        text = "operator ";
        if (fi->oper == op_new_array) {
            tail = "new[]";
        } else if (fi->oper == op_delete_array) {
            tail = "delete[]";
        } else {
            int row = mangle_operator_index(fi->oper);
            if (row < 0)
                cpp_assert(CPP_IE_function_kind_text_row);
            tail = mangle_operators[row].display;
        }
    } else if (ff & FF_conversion) {
        text = "operator ";
        TypeNode *target = s->type->next;
        uint32_t code = target ? tybasic(target->ty) : ty_int;
        if (!target || target->next)
            tail = s->name;
        else if ((code == ty_struct || code == ty_enum) && target->tag)
            tail = mangle_display_name(target->tag->name);
        else
            tail = code < TY_COUNT ? ty_name_table[code] : s->name;
    } else if (ff & FF_dtor) {
        text = "~";
        tail = class_name_of(s->scope);
    } else if (ctor) {
        text = "";
        tail = class_name_of(s->scope);
    } else {
        return nullptr;
    }
    size_t n1 = strlen(text), n2 = strlen(tail);
    char *joined = (char *)mem_alloc_bytes(n1 + n2 + 1);
    if (!joined)
        cpp_assert(CPP_IE_function_kind_text_no_joined);
    memcpy(joined, text, n1);
    memcpy(joined + n1, tail, n2 + 1);
    *owned = joined;
    return joined;
}

const char *cpp_pretty_name(Symbol *s)
{
    Symbol *outer = s->scope;
    if (outer && (outer->sclass == sc_struct || outer->sclass == sc_namespace)) {
        cpp_pretty_name(outer);
        namebuf_append("::");
    } else {
        namebuf_set("");
    }
    char *owned = nullptr;
    const char *chosen = nullptr;
    if (sym_is_function(s) && s->finfo)
        chosen = function_kind_text(s, &owned);
    if (!chosen)
        chosen = sym_display_name(s);
    const char *text = mangle_display_name(chosen);
    // The display text may live in the decoration buffer and the chosen
    // text in the symbol: both are copied before the buffer changes.
    char *head = mem_copy_string(cpp_names.buf);
    char *tail = mem_copy_string(text);
    if (!head || !tail)
        cpp_assert(CPP_IE_cpp_pretty_name);
    namebuf_set(head);
    namebuf_append(tail);
    mem_release(head);
    mem_release(tail);
    mem_release(owned);
    return cpp_names.buf;
}

// ---------------------------------------------------------------------------
// Run-time support symbols

static Symbol *rtl_lookup(Symbol **slot, const char *name)
{
    if (!*slot)
        *slot = scopestack_lookup(name, SCOPE_global);
    return *slot;
}

// The type of the fourth parameter of a support function.
static TypeNode *fourth_param_type(Symbol *f)
{
    if (!f || !f->type || !(ty_attr_table[tybasic(f->type->ty)] & TYA_function))
        return nullptr;
    Param *p = f->type->params;
    for (int i = 0; i < 3 && p; i++)
        p = p->next;
    return p ? p->type : nullptr;
}

void cpp_init_rtl_symbols()
{
    CppRtlSymbols &r = cpp_names.rtl;
    rtl_lookup(&r.mptr, "__mptr");
    rtl_lookup(&r.genthunk, "__genthunk");
    rtl_lookup(&r.vec_new, "__vec_new");
    rtl_lookup(&r.vec_delete, "__vec_delete");
    rtl_lookup(&r.vec_ctor, "__vec_ctor");
    rtl_lookup(&r.vec_cpct, "__vec_cpct");
    rtl_lookup(&r.vec_dtor, "__vec_dtor");
    rtl_lookup(&r.vec_invariant, "__vec_invariant");
    rtl_lookup(&r.fatexit, "_fatexit");
    if (!r.ctor_ptr_type)
        r.ctor_ptr_type = fourth_param_type(r.vec_new);
    if (!r.dtor_ptr_type)
        r.dtor_ptr_type = fourth_param_type(r.vec_delete);
}

// ---------------------------------------------------------------------------
// operator new and operator delete

// The array form needs the array-new setting; without it an array
// new-expression calls the global plain operator.
static int operator_form(int flags)
{
    if ((flags & 2) && !(settings.flags4 & CFG4_array_new))
        flags = (flags & ~2) | 1;
    return flags;
}

// The class of a pointer's pointee, or null.
static Symbol *pointee_class(TypeNode *pointer)
{
    TypeNode *t = pointer ? pointer->next : nullptr;
    return t && tybasic(t->ty) == ty_struct ? t->tag : nullptr;
}

// The operator's candidates: the class's member unless the global form is
// asked, else the name through the scope stack; *access_class is the class
// whose member was found.
static Symbol *operator_candidates(int flags, const char *name, Symbol *cls, Symbol **access_class)
{
    *access_class = nullptr;
    if (!(flags & 1) && cls)
        if (Symbol *m = cpp_find_member(cls, name, 0)) {
            *access_class = cls;
            return m;
        }
    Symbol *g = scopestack_lookup(name, SCOPE_mask_cpp);
    if (!g)
        cpp_assert(CPP_IE_operator_candidates);
    return g;
}

ExprNode *cpp_new_call(int flags, int, ExprNode *size, ListCell *placement, TypeNode *pointer_type)
{
    flags = operator_form(flags);
    const char *name = (flags & 2) ? "?_P" : "?2";
    Symbol *access_class;
    Symbol *set = operator_candidates(flags, name, pointee_class(pointer_type), &access_class);
    ListCell *args = placement;
    list_add_first(size, &args);
    Symbol *f = cpp_overload_call(set, nullptr, args, access_class, nullptr, 0);
    if (!f)
        f = set;
    ExprNode *call = exp_function_call(expr_make_var(f), nullptr, nullptr, args);
    if (call)
        expr_replace_type(call, pointer_type);
    return call;
}

ExprNode *cpp_delete_call(int flags, Symbol *accessing, ExprNode *pointer, ExprNode *size)
{
    TypeNode *pt = pointer->type;
    if (pt && pt->next && (pt->next->ty & (mTYconst | mTYvolatile))) {
        TypeNode *plain = typenode_copy(pt->next);
        plain->ty &= ~(mTYconst | mTYvolatile);
        expr_replace_type(pointer, typenode_new_with_next(pt->ty, plain));
    }
    flags = operator_form(flags);
    const char *name = (flags & 2) ? "?_Q" : "?3";
    Symbol *access_class;
    Symbol *set = operator_candidates(flags, name, pointee_class(pointer->type), &access_class);

    // (pointer, size) first, without a report; then (pointer) alone, whose
    // failure is reported and leaves the function that lookup found.
    ListCell *args = nullptr;
    Symbol *f = nullptr;
    if (size) {
        ExprNode *both = expr_join_param(pointer, size);
        f = cpp_overload_resolve(set, nullptr, both, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr,
                                 nullptr);
        both->left = both->right = nullptr;
        expr_free_tree(both);
        if (f) {
            list_add_last(pointer, &args);
            list_add_last(size, &args);
        } else {
            expr_free_tree(size);
        }
    }
    if (!f) {
        list_add_last(pointer, &args);
        f = cpp_overload_call(set, nullptr, args, nullptr, nullptr, 0);
        if (!f)
            f = set;
    }
    if (access_class && f->scope && f->scope->sclass == sc_struct)
        cpp_check_access(f, accessing, access_class);
    return exp_function_call(expr_make_var(f), nullptr, nullptr, args);
}
