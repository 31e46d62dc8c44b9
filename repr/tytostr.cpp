// Type text for messages.
//
// The text of a type is built from the outside of the type inwards:
// qualifiers and pointer symbols go in front of what has been built so far,
// array bounds and parameter lists behind it, and the base type goes in
// front last. A pointed-to type, an array's element type and a function's
// return type are spelled in a buffer of their own and then put in front.
#include "repr/tytostr.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "foundation/util.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/cpp.h"
#include "repr/el.h"

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    TYTOSTR_IE_type_code = 107,
};

[[noreturn]] static void tytostr_assert(int line)
{
    fatal_internal_error("tytostr", line);
}

static bool cplusplus()
{
    return (settings.flags3 & CFG3_cplusplus) != 0;
}

static bool buffer_empty(ByteBuffer *b)
{
    return b->length() == 0;
}

// The name of a tag: the printable name in C++, the plain name in C.
static const char *tag_name(Symbol *s)
{
    return cplusplus() ? cpp_pretty_name(s) : s->name;
}

// The text of a nested type, without the blank that a basic type name
// leaves at its end, appended to `out`. Used for the entries of lists.
static void append_list_entry(TypeNode *t, ByteBuffer *out)
{
    ByteBuffer tmp;
    const char *text = typetext_of_type(t, &tmp);
    size_t n = strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        n--;
    bytebuf_write(out, text, n);
}

void typetext_cv(uint32_t ty, ByteBuffer *out)
{
    if (ty & mTYconst)
        bytebuf_put_string(out, "const ");
    if (ty & mTYvolatile)
        bytebuf_put_string(out, "volatile ");
}

static void append_params(TypeNode *t, ByteBuffer *out)
{
    bytebuf_put_char(out, '(');
    bool fixed = (t->tflags & TF_fixed) != 0;
    if (!t->params) {
        if (cplusplus()) {
            if (!fixed)
                bytebuf_put_string(out, "...");
        } else if (fixed) {
            bytebuf_put_string(out, "void");
        }
    } else {
        for (Param *p = t->params; p; p = p->next) {
            if (p != t->params)
                bytebuf_put_char(out, ',');
            append_list_entry(p->type, out);
        }
        if (!fixed)
            bytebuf_put_string(out, ",...");
    }
    bytebuf_put_char(out, ')');
    if (cplusplus())
        typetext_cv(t->ty, out);
}

char *typetext_of_params(TypeNode *func_type, ByteBuffer *out)
{
    if (func_type && tybasic(func_type->ty) < TY_COUNT &&
        (ty_attr_table[tybasic(func_type->ty)] & TYA_function))
        append_params(func_type, out);
    return bytebuf_c_string(out);
}

char *typetext_of_args(ListCell *exprs, ByteBuffer *out)
{
    bytebuf_put_char(out, '(');
    for (ListCell *c = exprs; c; c = c->next) {
        if (c != exprs)
            bytebuf_put_char(out, ',');
        ExprNode *e = (ExprNode *)c->data;
        append_list_entry(e ? e->type : nullptr, out);
    }
    bytebuf_put_char(out, ')');
    return bytebuf_c_string(out);
}

void typetext_of_targ_expr(ExprNode *e, ByteBuffer *out)
{
    if (!e)
        return;
    if (e->op == op_const && e->type && tybasic(e->type->ty) < TY_COUNT &&
        (ty_attr_table[tybasic(e->type->ty)] & TYA_integral)) {
        char text[16];
        snprintf(text, sizeof text, "%d", (int)(int32_t)(uint32_t)expr_value_int(e));
        bytebuf_put_string(out, text);
    } else if (e->op == op_var && e->sym) {
        bytebuf_put_string(out, e->sym->name);
    }
}

char *typetext_of_targs(Param *args, ByteBuffer *out)
{
    for (Param *p = args; p; p = p->next) {
        if (p != args)
            bytebuf_put_char(out, ',');
        if (p->type)
            append_list_entry(p->type, out);
        else if (p->default_expr)
            typetext_of_targ_expr(p->default_expr, out);
        else if (p->name)
            bytebuf_put_string(out, p->name);
    }
    return bytebuf_c_string(out);
}

// Puts the text of `t` in front of the contents of `out`.
static void prepend_type(TypeNode *t, ByteBuffer *out)
{
    ByteBuffer tmp;
    bytebuf_prepend_string(out, typetext_of_type(t, &tmp));
}

static bool is_function(TypeNode *t)
{
    return t && tybasic(t->ty) < TY_COUNT && (ty_attr_table[tybasic(t->ty)] & TYA_function);
}

static bool is_array(TypeNode *t)
{
    return t && tybasic(t->ty) == ty_array;
}

// After a pointer, reference or member pointer: a pointed-to function or
// array continues the walk (it puts the text so far in parentheses), any
// other type is spelled and put in front. Returns true when the text is
// complete.
static bool finish_pointer(TypeNode *t, ByteBuffer *out)
{
    if (is_function(t->next) || is_array(t->next))
        return false;
    if (t->next)
        prepend_type(t->next, out);
    return true;
}

static void walk(TypeNode *t, ByteBuffer *out)
{
    for (; t; t = t->next) {
        uint32_t code = tybasic(t->ty);
        if (code >= TY_COUNT)
            tytostr_assert(TYTOSTR_IE_type_code);
        uint32_t attr = ty_attr_table[code];
        bool pointer_like = (attr & (TYA_pointer | TYA_reference)) != 0;
        bool member_ptr = (attr & TYA_member_ptr) != 0;
        bool function = (attr & TYA_function) != 0;

        if (!pointer_like && !member_ptr && !function && code != ty_array)
            typetext_cv(t->ty, out);
        if (t->ty & mTYloadds)
            bytebuf_put_string(out, "__loadds ");
        if (t->ty & mTYfar)
            bytebuf_put_string(out, "__far ");
        if (t->ty & mTYnear)
            bytebuf_put_string(out, "__near ");
        if (t->ty & mTYcs)
            bytebuf_put_string(out, "__cs ");
        if (t->ty & mTYexport)
            bytebuf_put_string(out, "__export ");
        if (t->ty & mTYimport)
            bytebuf_put_string(out, "__import ");
        if (t->mangle == mangle_pascal)
            bytebuf_put_string(out, "__pascal ");
        else if (t->mangle == mangle_syscall)
            bytebuf_put_string(out, "__syscall ");

        if (pointer_like) {
            bytebuf_prepend_string(out, code == tybasic(settings.ptr_type) ? "*" : ty_name_table[code]);
            typetext_cv(t->ty, out);
            if (finish_pointer(t, out))
                return;
            continue;
        }
        if (member_ptr) {
            bytebuf_put_char(out, ' ');
            if (!t->tag)
                bytebuf_put_string(out, "struct {}");
            else
                bytebuf_put_string(out, tag_name(t->tag));
            bytebuf_put_string(out, "::*");
            typetext_cv(t->ty, out);
            if (finish_pointer(t, out))
                return;
            continue;
        }

        switch (code) {
        case ty_array: {
            if (!buffer_empty(out))
                bytebuf_wrap(out, '(', ')');
            uint32_t cv = 0;
            TypeNode *a = t;
            for (; is_array(a); a = a->next) {
                bytebuf_put_char(out, '[');
                if (a->tflags & TF_static_dim)
                    bytebuf_put_string(out, "static ");
                if (a->tflags & TF_vla) {
                    bytebuf_put_char(out, '*');
                } else if (!(a->tflags & TF_size_open)) {
                    char text[16];
                    snprintf(text, sizeof text, "%lu", (unsigned long)a->dim);
                    bytebuf_put_string(out, text);
                }
                bytebuf_put_char(out, ']');
                cv |= a->ty & (mTYconst | mTYvolatile);
            }
            if (a) {
                if (cv) {
                    // The qualifiers of the array levels belong to the elements.
                    TypeNode element = *a;
                    element.ty |= cv;
                    prepend_type(&element, out);
                } else {
                    prepend_type(a, out);
                }
            }
            return;
        }
        case ty_struct: {
            Symbol *tag = t->tag;
            if (!cplusplus())
                bytebuf_put_string(out, tag && tag->sinfo && (tag->sinfo->sflags & STR_union) ? "union " : "struct ");
            // An unnamed struct has a generated tag name, which means nothing
            // to the reader.
            if (!tag || (tag->sinfo && (tag->sinfo->sflags & STR_generated_name)))
                bytebuf_put_string(out, "{}");
            else
                bytebuf_put_string(out, tag_name(tag));
            break;
        }
        case ty_enum: {
            Symbol *tag = t->tag;
            bytebuf_put_string(out, "enum ");
            if (!tag || (tag->einfo && (tag->einfo->eflags & EN_anonymous)))
                bytebuf_put_string(out, "{}");
            else
                bytebuf_put_string(out, tag_name(tag));
            // The next type of an enum is its underlying type, which is not
            // part of the enum's spelling.
            return;
        }
        case ty_ident:
            if (t->ident)
                bytebuf_put_string(out, t->ident);
            break;
        case ty_template:
            if (t->template_sym)
                bytebuf_put_string(out, t->template_sym->name);
            bytebuf_put_char(out, '<');
            typetext_of_targs(t->params, out);
            bytebuf_put_char(out, '>');
            break;
        default:
            if (function) {
                bool had_text = !buffer_empty(out);
                bytebuf_put_string(out, ty_name_table[code]);
                if (had_text)
                    bytebuf_wrap(out, '(', ')');
                append_params(t, out);
                if (t->next)
                    prepend_type(t->next, out);
                return;
            }
            {
                const char *name = ty_name_table[code];
                size_t n = strlen(name);
                if (n > 0 && isalpha((unsigned char)name[n - 1]))
                    bytebuf_prepend(out, " ", 1);
                bytebuf_prepend_string(out, name);
            }
            break;
        }
    }
}

char *typetext_of_type(TypeNode *type, ByteBuffer *out)
{
    bytebuf_reset(out);
    walk(type, out);
    return bytebuf_c_string(out);
}
