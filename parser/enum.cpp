// Enums: the enum specifier, enum tags, enumerator lists and the choice of
// the underlying type in C++.
#include "parser/enum.h"

#include <cstdio>
#include <cstring>

#include "dwriter/hooks.h"
#include "dwriter/quillan.h"
#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/token.h"
#include "include/type.h"
#include "input/token.h"
#include "parser/cpp.h"
#include "parser/exp.h"
#include "parser/exp2.h"
#include "parser/nspace.h"
#include "parser/nwc.h"
#include "parser/struct.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    ENUM_IE_tag_check_no_place = 577,
    ENUM_IE_no_tag_level = 131,
    ENUM_IE_candidate_type = 423,
    ENUM_IE_value_not_const = 333,
    ENUM_IE_not_enum_tag = 344,
    ENUM_IE_not_at_enum = 412,
};

[[noreturn]] static void enum_assert(int line)
{
    fatal_internal_error("enum", line);
}

// The ordinary-name levels that receive enumerators and C++ tags: levels
// whose root is a symbol tree or a namespace (no class, prototype or
// template level).
static constexpr uint32_t ENUM_NAME_LEVELS =
    SCOPE_global | SCOPE_function | SCOPE_block | SCOPE_statement | SCOPE_namespace;
static constexpr uint32_t ENUM_C_TAG_LEVELS = SCOPE_c_func_tags | SCOPE_c_file_tags;

static bool cplusplus()
{
    return (settings.flags3 & CFG3_cplusplus) != 0;
}

// The class whose member list is being read (C++), or null.
static Symbol *member_list_class()
{
    return cplusplus() && nwc_level == -1 ? struct_current_class : nullptr;
}

// A member takes the access in force in its class's member list.
static void give_class_access(Symbol *s, Symbol *cls)
{
    uint32_t access = cls->sinfo ? (uint32_t)(cls->sinfo->access & SFL_access) : 0u;
    s->flags = (s->flags & ~(uint32_t)SFL_access) | access;
}

static TypeNode *int_type()
{
    return typenode_basic_types[ty_int];
}

int enum_tag_check(Symbol **sym)
{
    if (!sym)
        enum_assert(ENUM_IE_tag_check_no_place);
    Symbol *s = *sym;
    if (!s)
        return 0;
    if (s->sclass == sc_enum)
        return 1;
    if (s->sclass == sc_typedef && s->type && tybasic(s->type->ty) == ty_enum && s->type->tag) {
        *sym = s->type->tag;
        return 1;
    }
    return 0;
}

Symbol *enum_new_tag(int anonymous, const char *name)
{
    Symbol *s;
    if (!cplusplus()) {
        s = scopestack_define(name, ENUM_C_TAG_LEVELS, sc_enum);
    } else if (Symbol *cls = member_list_class()) {
        struct_check_member_redef(cls, name);
        s = sym_alloc(name);
        s->sclass = sc_enum;
        give_class_access(s, cls);
        struct_member_add(cls, s);
    } else {
        ScopeLevel *level = scopestack_find_level(ENUM_NAME_LEVELS);
        if (!level)
            enum_assert(ENUM_IE_no_tag_level);
        Symbol *existing = level->root ? level->lookup(name, level->root) : nullptr;
        // An enum tag of the level that the lookup did not see (one that a
        // replayed template body declared after the template) is the tag.
        if (existing && existing->sclass == sc_enum)
            return existing;
        if (existing && existing->hidden && existing->hidden->sclass == sc_enum)
            return existing->hidden;
        s = sym_alloc(name);
        s->sclass = sc_enum;
        if (existing && !existing->hidden)
            existing->hidden = s;   // the ordinary name keeps its place and hides the tag
        else
            scopestack_add_to_level(s, level);
    }
    EnumInfo *info = (EnumInfo *)mem_alloc_zeroed(sizeof(EnumInfo));
    info->eflags = (anonymous ? (uint32_t)EN_anonymous : 0u) | EN_incomplete;
    s->einfo = info;
    TypeNode *t = typenode_new_with_next(ty_enum, int_type());
    t->tag = s;
    typenode_store(&s->type, t);
    return s;
}

// ---------------------------------------------------------------------------
// The enumerator list

// The code an integral expression type gives the candidate underlying type:
// the codes of the widening table, with a 4-byte dchar counted as unsigned
// long so that the table knows every candidate.
static uint32_t candidate_code(uint32_t code)
{
    if (code == ty_dchar)
        return ty_ulong;
    return code;
}

// The largest value of the candidate type and the candidate that replaces
// it when the counter reaches that value. Sets *msg_c when C reports the
// overflow and *msg_all when both languages do.
static uint32_t widen_candidate(uint32_t cand, bool negative, int64_t *limit, bool *msg_c, bool *msg_all)
{
    bool int4 = ty_size_table[ty_int] == 4;
    *msg_c = false;
    *msg_all = false;
    switch (cand) {
    case ty_int:
        *msg_c = true;
        if (int4) {
            *limit = 0x7FFFFFFF;
            return negative ? ty_llong : ty_ulong;
        }
        *limit = 0x7FFF;
        return negative ? ty_long : ty_uint;
    case ty_uint:
        if (int4) {
            *limit = 0xFFFFFFFF;
            return ty_llong;
        }
        *limit = 0xFFFF;
        return ty_long;
    case ty_long:
        *msg_c = true;
        *limit = 0x7FFFFFFF;
        return negative ? ty_llong : ty_ulong;
    case ty_ulong:
        *limit = 0xFFFFFFFF;
        return ty_llong;
    case ty_llong:
        *limit = INT64_MAX;
        *msg_all = negative;
        return negative ? ty_llong : ty_ullong;
    case ty_ullong:
        *limit = -1;   // 0xFFFFFFFFFFFFFFFF
        *msg_all = true;
        return ty_ullong;
    default:
        enum_assert(ENUM_IE_candidate_type);
    }
}

// The largest value of a fixed underlying type, as a 64-bit pattern.
static int64_t type_max(TypeNode *t)
{
    while (tybasic(t->ty) == ty_enum && t->next)
        t = t->next;
    uint32_t size = typenode_size(t);
    bool uns = (ty_attr_table[tybasic(t->ty)] & TYA_unsigned) != 0;
    if (size == 0 || size >= 8)
        return uns ? -1 : INT64_MAX;
    uint32_t bits = size * 8;
    return (int64_t)(uns ? (1ULL << bits) - 1 : (1ULL << (bits - 1)) - 1);
}

// Creates the enumerator `name` of `tag` and appends it to the list at
// `*tail`, the empty link at its end, which then moves past it.
static Symbol *new_enumerator(Symbol *tag, const char *name, ListCell **&tail)
{
    Symbol *s;
    if (Symbol *cls = member_list_class()) {
        for (ListCell *c = tag->einfo->enumerators; c; c = c->next)
            if (!strcmp(((Symbol *)c->data)->name, name)) {
                err_error(MSG_already_defined, name);
                break;
            }
        struct_check_member_redef(cls, name);
        s = sym_create(name, sc_const, int_type());
        give_class_access(s, cls);
        struct_member_add(cls, s);
    } else {
        s = sym_create(name, sc_const, int_type());
        scopestack_add(s, cplusplus() ? ENUM_NAME_LEVELS : (uint32_t)SCOPE_mask_c);
    }
    if (ListCell *cell = list_add_last(s, tail))
        tail = &cell->next;
    s->flags |= SFL_has_value;
    return s;
}

// Gives the enumerator the value `v` of its type, releasing an earlier one.
static void set_value(Symbol *s, int64_t v)
{
    ExprNode *old = s->value;
    s->value = expr_make_int_const(s->type, v);
    if (old)
        expr_free_tree(old);
}

// The enumerator list. A fixed underlying type (C++ "enum : type") is passed
// in `fixed`; the candidate then is that type and is never widened.
static void enumerators(Symbol *tag, TypeNode *fixed)
{
    bool cpp = cplusplus();
    int64_t counter = -1;
    bool negative = false;
    uint32_t cand = fixed ? tybasic(fixed->ty) : ty_int;

    ListCell **tail = &tag->einfo->enumerators;
    while (*tail)
        tail = &(*tail)->next;
    token_next();
    while (token_cur.code == tok_ident) {
        Symbol *s = new_enumerator(tag, token_cur.ident, tail);
        token_next();
        if (token_cur.code == tok_assign) {
            token_next();
            set_value(s, counter + 1);   // visible in its own initializer
            unsigned char saved = exp_in_template_args;
            exp_in_template_args = 0;
            ExprNode *e = cpp ? exp_assign() : exp_const_assign();
            exp_in_template_args = saved;
            uint32_t code = e->type ? tybasic(e->type->ty) : ty_int;
            if (!(ty_attr_table[code] & TYA_integral)) {
                err_error(MSG_integral_expected);
            } else if (cpp) {
                uint32_t c = candidate_code(code);
                if (!fixed && c > cand) {
                    cand = c;
                    if (ty_size_table[ty_int] == 4) {
                        if (cand == ty_long)
                            cand = ty_int;
                        else if (cand == ty_ulong)
                            cand = ty_uint;
                    }
                }
                typenode_store(&s->type, e->type);
            }
            e = evalu8_fold(e);
            if (e->op != op_const || !(ty_attr_table[code] & TYA_integral)) {
                if (ty_attr_table[code] & TYA_integral)
                    err_error(MSG_int_const_expected);
                counter = 0;
            } else {
                counter = expr_const_int_value(e);
                if (!(ty_attr_table[code] & TYA_unsigned) && counter < 0)
                    negative = true;
            }
            expr_free_tree(e);
        } else if (fixed) {
            if (counter == type_max(fixed))
                err_error(MSG_not_representable);
            counter++;
        } else {
            int64_t limit;
            bool msg_c, msg_all;
            uint32_t wider = widen_candidate(cand, negative, &limit, &msg_c, &msg_all);
            if (counter == limit) {
                if (msg_all || (msg_c && !cpp))
                    err_error(MSG_not_representable);
                cand = wider;
            }
            counter = (int64_t)((uint64_t)counter + 1);
            // The constant is made in the candidate type, which holds the
            // counter; int would cut off a value past its range.
            if (cpp)
                typenode_store(&s->type, typenode_basic_types[cand]);
        }
        set_value(s, counter);

        if (token_cur.code == tok_comma) {
            token_next();
            if (token_cur.code == tok_ident)
                continue;
            if (token_cur.code == tok_rbrace && !(settings.ansi && !cpp)) {
                token_next();
                break;
            }
            err_error(MSG_ident_expected);
            token_skip_to(tok_rbrace);
            token_next();
            break;
        }
        if (token_cur.code != tok_rbrace)
            err_error(MSG_rbrace_expected);
        token_next();
        break;
    }
    if (token_cur.code != tok_ident && tag->einfo->enumerators == nullptr) {
        // The list did not start with a name.
        if (token_cur.code != tok_rbrace || (settings.ansi && !cpp))
            err_error(MSG_ident_expected);
        token_skip_to(tok_rbrace);
        token_next();
    }

    if (!cpp)
        return;
    TypeNode *enum_type = tag->type;
    TypeNode *cand_type = fixed ? fixed : typenode_basic_types[cand];
    typenode_store(&enum_type->next, cand_type);
    for (ListCell *c = tag->einfo->enumerators; c; c = c->next) {
        Symbol *s = (Symbol *)c->data;
        ExprNode *v = s->value;
        s->value = nullptr;
        if (v->type && tybasic(v->type->ty) != tybasic(cand_type->ty)) {
            v = evalu8_fold(exp_implicit_cast(cand_type, v));
            if (v->op != op_const)
                enum_assert(ENUM_IE_value_not_const);
        }
        expr_replace_type(v, enum_type);
        s->value = v;
        typenode_store(&s->type, enum_type);
    }
}

void enum_enumerators(Symbol *tag)
{
    if (!tag || tag->sclass != sc_enum || !tag->einfo)
        enum_assert(ENUM_IE_not_enum_tag);
    enumerators(tag, nullptr);
}

// ---------------------------------------------------------------------------
// The specifier

// After a name that `::` follows: looks each further name up as a member of
// the class or namespace found so far. Returns the symbol reached (null
// when a name is missing or not found); `name` receives the last name read.
static Symbol *qualified_member(Symbol *s, char *name, size_t size)
{
    while (token_cur.code == tok_colcol) {
        Symbol *t = s;
        if (t && t->sclass == sc_typedef && t->type && tybasic(t->type->ty) == ty_struct)
            t = t->type->tag;
        bool is_class = t && t->sclass == sc_struct;
        bool is_ns = cplusplus() && t && t->sclass == sc_namespace;
        if (!is_class && !is_ns) {
            err_error(MSG_class_name_before_colcol, s ? s->name : name);
            return s;
        }
        token_next();
        if (token_cur.code != tok_ident) {
            err_error(MSG_ident_expected);
            return nullptr;
        }
        snprintf(name, size, "%s", token_cur.ident);
        s = is_class ? cpp_find_member(t, name, 0) : nspace_lookup_member(name, t);
        token_next();
    }
    return s;
}

// Reads C++ "enum name : type" after the name: the fixed underlying type,
// or null when no ':' follows or the type is not integral.
static TypeNode *fixed_base_type()
{
    if (!cplusplus() || token_cur.code != tok_colon)
        return nullptr;
    token_next();
    TypeNode *base = nullptr;
    nwc_decl_specifiers(&base);
    if (!base)
        return nullptr;
    TypeNode *t = nwc_type_id(base);
    typenode_release(base);
    if (t && !(ty_attr_table[tybasic(t->ty)] & TYA_integral)) {
        err_error(MSG_integral_expected);
        typenode_release(t);
        return nullptr;
    }
    return t;
}

// The declaration's result type for the tag.
static TypeNode *result_type(Symbol *tag)
{
    if (cplusplus())
        return tag->type;
    TypeNode *t = typenode_copy(tag->type->next ? tag->type->next : int_type());
    t->typedef_sym = tag;
    return t;
}

TypeNode *enum_declaration()
{
    if (token_cur.code != tok_enum)
        enum_assert(ENUM_IE_not_at_enum);
    bool cpp = cplusplus();
    Symbol *cls = member_list_class();
    char name[TOKEN_IDENT_BUF + 1];
    bool anonymous = false;

    token_next();
    if (token_cur.code == tok_ident) {
        snprintf(name, sizeof name, "%s", token_cur.ident);
        token_next();
    } else if (token_cur.code == tok_lbrace || (cpp && token_cur.code == tok_colon)) {
        char *gen = struct_tag_name();
        snprintf(name, sizeof name, "%s", gen);
        mem_release(gen);
        anonymous = true;
    } else {
        err_error(MSG_lbrace_or_tag_expected);
        return int_type();
    }

    // An existing tag.
    Symbol *found = nullptr;
    if (anonymous) {
        // A generated name is new.
    } else if (!cpp) {
        found = scopestack_lookup_first(name, ENUM_C_TAG_LEVELS);
    } else if (cls) {
        if (token_cur.code == tok_lbrace || token_cur.code == tok_colon) {
            found = struct_member_lookup(cls, name);
        } else {
            found = cpp_find_member(cls, name, 0);
            if (!found && token_cur.code == tok_colcol)
                found = scopestack_lookup(name, SCOPE_mask_cpp | SCOPE_class);
            if (token_cur.code == tok_colcol)
                found = qualified_member(found, name, sizeof name);
        }
        if (!enum_tag_check(&found))
            found = nullptr;
    } else if (token_cur.code == tok_colcol) {
        Symbol *s = scopestack_lookup(name, SCOPE_mask_cpp);
        s = qualified_member(s, name, sizeof name);
        if (!s)
            return int_type();
        Symbol *tag = s;
        if (enum_tag_check(&tag) && token_cur.code != tok_semi)
            return result_type(tag);
        // Give back ":: name" in front of the current token.
        token_push_back();
        token_set_ident(name);
        token_push_back();
        token_cur.code = tok_colcol;
        // A name reached through error recovery may have no enclosing
        // scope with a type (a tag of a prototype or block scope): the
        // qualification has been reported, and int stands in.
        if (!s->scope || !s->scope->type)
            return int_type();
        return s->scope->type;
    } else {
        ScopeLevel *level = scopestack_find_level(ENUM_NAME_LEVELS);
        if (!level)
            enum_assert(ENUM_IE_no_tag_level);
        found = scopestack_lookup_first(name, ENUM_NAME_LEVELS | SCOPE_want_tag);
        if (found && !enum_tag_check(&found) && found->sclass != sc_struct &&
            found->sclass != sc_template)
            found = nullptr;   // an ordinary name: a new tag hides behind it
    }

    TypeNode *fixed = fixed_base_type();

    // A definition.
    if (token_cur.code == tok_lbrace) {
        Symbol *tag = found;
        if (tag) {
            const char *msg_name = tag->name;
            bool bad = false;
            if (tag->sclass != sc_enum) {
                err_error(MSG_bad_tag, msg_name);
                bad = true;
            } else if (!(tag->einfo->eflags & EN_incomplete)) {
                err_error(MSG_already_defined, msg_name);
                bad = true;
            }
            if (bad) {
                if (fixed)
                    typenode_release(fixed);
                token_skip_to(tok_rbrace);
                token_next();
                return int_type();
            }
        } else {
            tag = enum_new_tag(anonymous, name);
        }
        enumerators(tag, fixed);
        if (fixed)
            typenode_release(fixed);
        tag->einfo->eflags &= ~EN_incomplete;
        writer_hooks.d.write_declaration(tag);
        return result_type(tag);
    }
    if (fixed) {
        // An opaque declaration: the tag gets its underlying type now.
        Symbol *tag = found && found->sclass == sc_enum ? found : nullptr;
        if (!tag) {
            tag = enum_new_tag(anonymous, name);
            writer_hooks.d.write_declaration(tag);
        }
        typenode_store(&tag->type->next, fixed);
        typenode_release(fixed);
        return result_type(tag);
    }

    // A reference or a forward declaration.
    Symbol *tag = nullptr;
    if ((token_cur.code == tok_comma || token_cur.code == tok_semi) && exp_assign_depth == 0) {
        tag = found && found->sclass == sc_enum ? found : nullptr;
    } else if (cpp) {
        if (found && found->sclass == sc_enum)
            tag = found;
        else {
            tag = scopestack_lookup(name, SCOPE_mask_cpp | SCOPE_want_tag |
                                              (cls ? (uint32_t)SCOPE_class : 0u));
            if (!enum_tag_check(&tag))
                tag = nullptr;
        }
    } else {
        tag = scopestack_lookup(name, ENUM_C_TAG_LEVELS);
        if (tag && tag->sclass != sc_enum) {
            err_error(MSG_bad_tag, name);
            return int_type();
        }
    }
    if (!tag) {
        tag = enum_new_tag(anonymous, name);
        writer_hooks.d.write_declaration(tag);
    }
    return result_type(tag);
}
