// Declarators and parameter lists: pointers, references, member pointers,
// arrays and function types built on the base type, the declarator's name
// and the linkage kind of the result; the names of templates.
#include "parser/nwc_internal.h"

int &nwc_level = nwc_state.level;
Symbol *&nwc_decl_class = nwc_state.decl_class;
Symbol *&nwc_decl_namespace = nwc_state.decl_namespace;
int &nwc_decl_oper = nwc_state.decl_oper;
uint32_t &nwc_decl_flags = nwc_state.decl_flags;
ExprNode *&nwc_decl_vla_dim = nwc_state.decl_vla_dim;
int &nwc_prototype_depth = nwc_state.prototype_depth;
Param *&nwc_kr_params = nwc_state.kr_params;
bool &decl_kr_this = nwc_state.decl_kr_this;
Symbol *&nwc_linkage_pragmas = nwc_state.linkage_pragmas;
static int &decl_depth = nwc_state.decl_depth;
bool &decl_depth_reported = nwc_state.decl_depth_reported;
int &decl_levels = nwc_state.decl_levels;

// Nesting of declarators, parameter lists and specifiers read inside one
// another; input that goes deeper is refused with a diagnostic.
static const int decl_depth_max = 200;

// Refuses a declarator that is nested or built too deep: one report, and
// the rest of the declaration is passed over, up to ";", "{" or the end of
// input, so that the levels being left find nothing more to read.
static bool decl_refuse()
{
    nwc_decl_flags |= NWC_DF_refused;
    if (!decl_depth_reported) {
        err_error(MSG_illegal_combination);
        while (token_cur.code != tok_semi && token_cur.code != tok_lbrace && token_cur.code != tok_eof)
            token_next();
    }
    decl_depth_reported = true;
    return false;
}

// Raises the nesting depth; false (after one report) when the bound is
// reached, and the caller then reads nothing more.
bool decl_enter()
{
    if (decl_depth >= decl_depth_max)
        return decl_refuse();
    decl_depth++;
    return true;
}

void decl_leave()
{
    if (--decl_depth == 0)
        decl_depth_reported = false;
}

// Type levels (pointers, references, member pointers, array dimensions and
// parameter lists) that the declarator being read has added. The type
// checker and the writers walk a type level by level, so a declarator that
// builds more than this many is refused the way too deep a nesting is.
static const int decl_levels_max = 1000;

// Counts one more level; false (after the report of `decl_enter`) when the
// bound is reached, and the caller then adds nothing more.
bool decl_add_level()
{
    if (decl_levels < decl_levels_max) {
        decl_levels++;
        return true;
    }
    return decl_refuse();
}

// ---------------------------------------------------------------------------
// Declarators

// Modifiers and linkage kind collected from keywords until they are applied
// to the next pointer, reference, member pointer or the final type.
struct DeclPending {
    uint32_t mods;
    uint8_t kind;
};

// The state of the outermost declarator being read.
struct DeclState {
    int mode;
    char *name;
    bool named;
    int pushed;             // scope levels pushed for a qualified name
    TypeNode *conv_type;    // conversion function: its type (one reference)
    bool is_operator;
};

static bool decl_linkage_is_cpp()
{
    return settings.cur_linkage == 1;
}

static void decl_set_kind(DeclPending *p, uint8_t kind)
{
    if (!decl_linkage_is_cpp())
        p->kind = kind;
}

static bool decl_is_function_code(uint32_t code)
{
    return ty_attr_table[code & TY_MASK_CODE] & TYA_function;
}

// One modifier keyword of the prefix loop; false when the token is none.
static bool decl_modifier_keyword(DeclPending *p)
{
    bool ptr16 = decl_ptr16();
    switch (token_cur.code) {
    case tok_near: p->mods |= mTYnear; break;
    case tok_far: p->mods |= mTYfar; break;
    case tok_huge:
        if (ptr16)
            p->mods |= mTYhuge;
        break;
    case tok_cs: p->mods |= mTYcs; break;
    case tok_ss: p->mods |= mTYss; break;
    case tok_handle: p->mods |= mTYhandle; break;
    case tok_far16:
        if (ptr16)
            p->mods |= mTYfar;
        else if (ty_size_table[ty_int] == 4)
            p->mods |= mTYfar16;
        else
            err_error(MSG_far16_model);
        break;
    case tok_export:
        p->mods |= mTYexport | (ptr16 ? mTYfar : 0);
        break;
    case tok_loadds: p->mods |= mTYloadds; break;
    case tok_interrupt: p->mods |= mTYinterrupt; break;
    case tok_cdecl:
        p->mods |= mTYcdecl;
        decl_set_kind(p, mangle_c);
        break;
    case tok_pascal:
    case tok_fortran:
        p->mods |= mTYpascal;
        decl_set_kind(p, mangle_pascal);
        break;
    case tok_system:
        if (ptr16) {
            p->mods |= mTYfar | mTYpascal;
            decl_set_kind(p, mangle_pascal);
            break;
        }
        [[fallthrough]];
    case tok_syscall:
        p->mods |= mTYsyscall;
        decl_set_kind(p, mangle_syscall);
        break;
    case tok_stdcall:
        p->mods |= mTYstdcall;
        decl_set_kind(p, mangle_stdcall);
        break;
    case tok_ddecl:
        p->mods |= mTYddecl;
        decl_set_kind(p, mangle_d);
        break;
    case tok_fastcall:
        break;
    case tok_saveregs:
        err_error(MSG_keyword_not_supported);
        break;
    case tok_declspec:
        p->mods |= nwc_declspec();
        return true;   // nwc_declspec read past its ")"
    default:
        return false;
    }
    token_next();
    if (settings.flags3 & CFG3_opt_NF)
        p->mods &= ~(mTYfar | mTYhuge | mTYhandle | mTYloadds | mTYinterrupt);
    return true;
}

uint32_t nwc_cv_qualifiers()
{
    uint32_t bits = 0;
    for (;;) {
        switch (token_cur.code) {
        case tok_const: bits |= mTYconst; break;
        case tok_volatile: bits |= mTYvolatile; break;
        case tok_restrict:
        case tok_unaligned: break;
        default: return bits;
        }
        token_next();
    }
}

// The pointer code for the pending segment modifiers; 111 for a
// combination that names no pointer kind.
static uint32_t decl_pointer_code(uint32_t seg)
{
    switch (seg) {
    case 0: return ty_ptr51;
    case mTYnear: return ty_ptr;
    case mTYfar: return ty_far_ptr;
    case mTYhuge: return ty_huge_ptr;
    case mTYcs: return ty_cs_ptr;
    case mTYss: return ty_ss_ptr;
    case mTYhandle: return ty_handle_ptr;
    case mTYfar16: return ty_far16_ptr;
    default:
        err_error(MSG_illegal_combination);
        return ty_ptr51;
    }
}

static uint32_t decl_reference_code(uint32_t seg)
{
    if (seg == 0)
        return ty_ref;
    if (seg == mTYnear && decl_far_data())
        return ty_near_ref;
    if (seg == mTYfar && !decl_far_data())
        return ty_far_ref;
    err_error(MSG_illegal_combination);
    return ty_ref;
}

// Puts a new node of `code` above the type in *slot (a pointer, reference
// or member pointer) with the pending calling convention and linkage kind,
// then reads the qualifiers after it.
static void decl_pointer_level(TypeNode **slot, TypeNode ***base_slot, uint32_t code, DeclPending *p,
                               Symbol *member_class)
{
    if (!decl_add_level())
        return;
    TypeNode *t;
    if (member_class) {
        t = typenode_new_member_ptr(member_class, *slot);
        typenode_release(*slot);
        t->refcount = 1;
    } else {
        t = decl_wrap(code, *slot);
    }
    bool at_base = *base_slot == slot;
    *slot = t;
    if (at_base)
        *base_slot = &t->next;
    uint32_t keep = p->mods & ~(mTYsegments | mTYcallconv | mTYinterrupt);
    t->ty |= p->mods & (mTYcallconv | mTYinterrupt);
    if (p->kind)
        t->mangle = p->kind;
    p->mods = keep;
    p->kind = 0;
    for (;;) {
        uint32_t q = 0;
        switch (token_cur.code) {
        case tok_const: q = mTYconst; break;
        case tok_volatile: q = mTYvolatile; break;
        case tok_restrict:
        case tok_unaligned:
            token_next();
            continue;
        case tok_seg16: {
            uint32_t c = tybasic(t->ty);
            if (c == ty_ptr51 || c == ty_ptr || c == ty_far_ptr || c == ty_far16_ptr)
                t->ty = (t->ty & ~TY_MASK_CODE) | ty_far16_ptr;
            else
                err_error(MSG_illegal_combination);
            token_next();
            continue;
        }
        default:
            return;
        }
        if (t->ty & q)
            err_error(MSG_illegal_combination);
        t->ty |= q;
        token_next();
    }
}

static void decl_copy_name(char *name, const char *text)
{
    if (!name)
        return;
    size_t n = strlen(text);
    if (n > (size_t)NWC_NAME_MAX)
        n = NWC_NAME_MAX;   // the longest names made fit; this is never reached
    memcpy(name, text, n);
    name[n] = 0;
}

// The linkage pragma's record for a name not yet declared: the modifier bits
// are in its offset, the linkage kind in its location.
static void decl_consult_linkage_pragma(const char *name, DeclPending *p)
{
    if (!nwc_linkage_pragmas)
        return;
    Symbol *s = sym_tree_find(name, nwc_linkage_pragmas);
    if (s && s->sclass == sc_linkage) {
        p->mods = s->offset & ~TY_MASK_CODE;
        p->kind = s->location;
    }
}

// Stores the declarator's name: message 150 in the abstract modes.
static void decl_take_name(DeclState *ds, const char *text, DeclPending *p)
{
    if (ds->mode != NWC_DECL_named)
        err_error(MSG_ident_in_abstract_declarator, text);
    decl_copy_name(ds->name, text);
    ds->named = true;
    decl_consult_linkage_pragma(text, p);
}

// The segment modifiers before a name: at most one, neither ss nor handle;
// huge becomes far.
static void decl_check_name_segments(DeclPending *p)
{
    uint32_t seg = p->mods & mTYsegments;
    if ((seg & (seg - 1)) || (seg & (mTYss | mTYhandle)))
        err_error(MSG_illegal_combination);
    if (p->mods & mTYhuge)
        p->mods = (p->mods & ~mTYhuge) | mTYfar;
}

static bool decl_is_type_keyword(int code)
{
    switch (code) {
    case tok_char: case tok_const: case tok_double: case tok_float: case tok_int: case tok_long:
    case tok_short: case tok_signed: case tok_unsigned: case tok_void: case tok_volatile:
    case tok_bool: case tok_wchar_t: case tok_char16_t: case tok_char32_t: case tok_int64:
        return true;
    default:
        return false;
    }
}

// C++: after "(" in the prefix, a name decides whether the parenthesis
// holds a declarator: the tokens of a possibly qualified name with
// template arguments are collected and the token after them looked at.
// The tokens are then read again. The current token is the one after "(".
static bool decl_lookahead_paren_declarator(int mode)
{
    Token *first = nullptr, **link = &first;
    auto save = [&]() {
        Token *t = token_duplicate();
        t->tflags |= TKF_free_after_replay;
        *link = t;
        link = &t->next;
        token_next();
    };
    int guard = 0;
    if (token_cur.code == tok_colcol)
        save();
    while ((token_cur.code == tok_ident || token_cur.code == tok_symbol) && guard++ < 10000) {
        save();
        if (token_cur.code == tok_lt)
            decl_pass_angle_list(save);
        if (token_cur.code != tok_colcol)
            break;
        save();
    }
    bool declarator = false;
    if (token_cur.code == tok_star) {
        declarator = true;
    } else if (token_cur.code == tok_rpar) {
        save();
        int c = token_cur.code;
        declarator = c == tok_assign || c == tok_semi || c == tok_lbracket || c == tok_lpar ||
                     (mode != NWC_DECL_type_id && c == tok_comma);
    }
    // Read the collected tokens again, then the current one.
    token_push_back();
    if (first) {
        token_replay_begin(first);
        token_next();
    }
    return declarator;
}

// Reads the tokens of a default argument up to "," or ")" at depth 0,
// brackets counted; kept as a list when `keep` is set.
static Token *decl_collect_default(bool keep)
{
    Token *first = nullptr, **link = &first;
    int depth = 0;
    while (token_cur.code != tok_eof) {
        int c = token_cur.code;
        if (depth == 0 && (c == tok_comma || c == tok_rpar))
            break;
        if (c == tok_lpar || c == tok_lbracket || c == tok_lbrace)
            depth++;
        else if ((c == tok_rpar || c == tok_rbracket || c == tok_rbrace) && depth > 0)
            depth--;
        if (keep) {
            Token *t = token_duplicate();
            *link = t;
            link = &t->next;
        }
        token_next();
    }
    return first;
}

static TypeNode **decl_suffixes(DeclState *ds, TypeNode **slot, TypeNode **suffix_slot);

static TypeNode **decl_parse(DeclState *ds, TypeNode **slot, DeclPending *p);

// The name part of a C++ declarator at an identifier, "::", "~",
// "operator" or a parser-made symbol token. Returns true when the prefix
// loop goes on (a member pointer was made).
// The name by which a class is written in a constructor or destructor
// name: a template instance's own name is its decorated one, and it is
// written with its template's name.
static const char *decl_class_name(Symbol *cls)
{
    if (cls->sinfo && cls->sinfo->template_sym && cls->sinfo->template_sym->sclass == sc_template)
        return cls->sinfo->template_sym->name;
    return cls->name;
}

static bool decl_cpp_name(DeclState *ds, TypeNode **slot, TypeNode ***base_slot, DeclPending *p)
{
    // A member pointer names no member: what its qualifiers pushed is
    // undone before the prefix goes on.
    int pushed_before = ds->pushed;
    Symbol *class_before = nwc_decl_class, *ns_before = nwc_decl_namespace;
    auto undo_qualifiers = [&]() {
        if (ds->pushed > pushed_before)
            scopestack_pop_n(ds->pushed - pushed_before);
        ds->pushed = pushed_before;
        nwc_decl_class = class_before;
        nwc_decl_namespace = ns_before;
    };
    bool global = false;
    Symbol *ns = nullptr, *cls = nullptr;
    if (token_cur.code == tok_colcol) {
        token_next();
        global = true;
        if (token_cur.code != tok_ident && token_cur.code != tok_operator && token_cur.code != tok_tilde) {
            err_error(MSG_ident_expected);
            return false;
        }
    }
    for (int guard = 0; guard < 10000; guard++) {
        int code = token_cur.code;
        if (code == tok_operator) {
            token_next();
            // The caller is given the operator's token (the decoration
            // reader gives its operator code); a conversion function's is
            // the first token of its type.
            int oper_token = token_cur.code;
            int oper = 0;
            TypeNode *conv = nullptr;
            // The target type of a conversion function is read by a
            // declarator of its own, which must not take this one's
            // qualifying class and flags.
            Symbol *cls_before = nwc_decl_class, *ns_before = nwc_decl_namespace;
            uint32_t flags_before = nwc_decl_flags;
            ExprNode *vla_before = nwc_decl_vla_dim;
            const char *encoded = mangle_operator_after_keyword(&oper, &conv);
            nwc_decl_class = cls_before;
            nwc_decl_namespace = ns_before;
            nwc_decl_flags = flags_before | (nwc_decl_flags & NWC_DF_refused);
            nwc_decl_vla_dim = vla_before;
            nwc_decl_oper = oper || conv ? oper_token : 0;
            ds->is_operator = true;
            if (conv) {
                typenode_release(ds->conv_type);
                ds->conv_type = conv;
            }
            if (encoded)
                decl_take_name(ds, encoded, p);
            return false;
        }
        if (code == tok_tilde) {
            token_next();
            if (token_cur.code != tok_ident) {
                err_error(MSG_ident_expected);
                return false;
            }
            if (cls) {
                if (strcmp(token_cur.ident, decl_class_name(cls)))
                    err_error(MSG_tilde_class_name, decl_class_name(cls));
                decl_take_name(ds, "?1", p);
            } else {
                if (ds->mode != NWC_DECL_named)
                    err_error(MSG_ident_in_abstract_declarator, "~");
                decl_copy_name(ds->name, token_cur.ident);
                ds->named = true;
            }
            nwc_decl_flags |= NWC_DF_dtor;
            token_next();
            return false;
        }
        if (code == tok_invariant && cls) {
            decl_take_name(ds, "__invariant", p);
            nwc_decl_flags |= NWC_DF_invariant;
            token_next();
            return false;
        }
        if (code != tok_ident && code != tok_symbol) {
            err_error(MSG_ident_expected);
            return false;
        }
        char text[TOKEN_IDENT_BUF];
        snprintf(text, sizeof text, "%s", code == tok_ident ? token_cur.ident : token_cur.symbol->name);
        int next = token_peek();
        if (cls && code == tok_ident && !strcmp(text, decl_class_name(cls)) && next != tok_colcol) {
            decl_take_name(ds, "?0", p);
            nwc_decl_flags |= NWC_DF_ctor;
            token_next();
            return false;
        }
        if (next == tok_lt && code == tok_ident) {
            Symbol *t = cls ? cpp_find_member(cls, text, 0)
                            : ns ? nspace_lookup_member(text, ns)
                                 : scopestack_lookup(text, global ? SCOPE_global : SCOPE_mask_cpp);
            if (t && t->sclass == sc_template) {
                token_next();
                Symbol *inst = template_class_instance(t, 2);
                if (inst && token_cur.code == tok_colcol) {
                    token_push_back();
                    token_set_symbol(&token_cur, inst);
                    continue;
                }
                if (inst)
                    decl_take_name(ds, inst->name, p);
                return false;
            }
            err_error(MSG_not_class_template, text);
            decl_take_name(ds, text, p);
            token_next();
            decl_skip_angle_list();
            return false;
        }
        if (next != tok_colcol) {
            decl_take_name(ds, text, p);
            token_next();
            return false;
        }
        // A qualifier.
        Symbol *q;
        if (code == tok_symbol)
            q = token_cur.symbol;
        else if (ns)
            q = nspace_lookup_member(text, ns);
        else if (cls)
            q = cpp_find_member(cls, text, 0);
        else
            q = scopestack_lookup(text, global ? SCOPE_global : SCOPE_mask_cpp);
        for (int hops = 0; q && hops < 100; hops++) {
            if (q->sclass == sc_alias)
                q = q->alias_target;
            else if (q->sclass == sc_typedef && q->type && tybasic(q->type->ty) == ty_struct && q->type->tag)
                q = q->type->tag;
            else if (q->sclass != sc_struct && q->sclass != sc_namespace && q->hidden)
                q = q->hidden;
            else
                break;
        }
        token_next();   // "::"
        token_next();
        if (q && q->sclass == sc_namespace) {
            nspace_enter(q);
            ds->pushed++;
            ns = q;
            cls = nullptr;
            nwc_decl_namespace = q;
            continue;
        }
        if (q && q->sclass == sc_struct) {
            scopestack_push_class(q);
            ds->pushed++;
            cls = q;
            ns = nullptr;
            nwc_decl_class = q;
            if (token_cur.code == tok_star) {
                token_next();
                undo_qualifiers();
                decl_pointer_level(slot, base_slot, ty_memptr, p, q);
                return true;
            }
            continue;
        }
        if (q && q->sclass == sc_typedef && q->type && tybasic(q->type->ty) == ty_ident &&
            token_cur.code == tok_star) {
            token_next();
            undo_qualifiers();
            decl_pointer_level(slot, base_slot, ty_memptr, p, q);
            return true;
        }
        err_error(MSG_class_name_before_colcol, text);
    }
    return false;
}

static TypeNode **decl_parse(DeclState *ds, TypeNode **slot, DeclPending *p)
{
    bool cpp = decl_cplusplus();
    TypeNode **base_slot = slot;
    TypeNode **suffix_slot = slot;
    if (!decl_enter())
        return base_slot;
    for (bool prefix = true; prefix;) {
        if (decl_modifier_keyword(p))
            continue;
        switch (token_cur.code) {
        case tok_based:
            nwc_based();
            continue;
        case tok_const:
        case tok_volatile: {
            uint32_t q = token_cur.code == tok_const ? mTYconst : mTYvolatile;
            typenode_set_word(slot, (*slot)->ty | q);
            token_next();
            continue;
        }
        case tok_restrict:
        case tok_unaligned:
            token_next();
            continue;
        case tok_star:
            token_next();
            decl_pointer_level(slot, &base_slot, decl_pointer_code(p->mods & mTYsegments), p, nullptr);
            continue;
        case tok_and:
            if (!cpp) {
                prefix = false;
                break;
            }
            token_next();
            decl_pointer_level(slot, &base_slot, decl_reference_code(p->mods & mTYsegments), p, nullptr);
            continue;
        case tok_lpar: {
            if (cpp && (ds->mode == NWC_DECL_new || ds->mode == NWC_DECL_conversion)) {
                if (p->mods & (mTYsegments | mTYcallconv | mTYinterrupt))
                    err_error(MSG_illegal_combination);
                decl_leave();
                return base_slot;
            }
            int next = token_peek();
            bool params = decl_is_type_keyword(next) || next == tok_rpar;
            if (!params && cpp && (next == tok_ident || next == tok_colcol || next == tok_symbol)) {
                token_next();
                params = !decl_lookahead_paren_declarator(ds->mode);
                // Put the "(" back in front of the name.
                token_push_back();
                token_cur.code = tok_lpar;
            }
            if (params) {
                prefix = false;
                break;
            }
            token_next();
            TypeNode **inner_base = decl_parse(ds, slot, p);
            if (!inner_base)
                nwc_assert(NWC_IE_paren_declarator_type);
            if (token_cur.code == tok_rpar)
                token_next();
            else if (!decl_depth_reported)
                err_error(MSG_rpar_declarator_expected);
            // The suffixes go directly above the type the inner declarator
            // was built on, below what it built; when that type is this
            // level's base, the base then lies below them.
            TypeNode **end = decl_suffixes(ds, slot, inner_base);
            if (base_slot == slot)
                base_slot = end;
            decl_leave();
            return base_slot;
        }
        case tok_colcol:
        case tok_tilde:
        case tok_operator:
        case tok_symbol:
            if (!cpp) {
                prefix = false;
                break;
            }
            [[fallthrough]];
        case tok_ident:
            decl_check_name_segments(p);
            if (cpp) {
                if (decl_cpp_name(ds, slot, &base_slot, p))
                    continue;
            } else {
                decl_take_name(ds, token_cur.ident, p);
                token_next();
            }
            prefix = false;
            suffix_slot = slot;
            goto suffixes;
        default:
            prefix = false;
            break;
        }
    }
    // No name: leftover modifiers are an error.
    if (p->mods & (mTYsegments | mTYcallconv | mTYinterrupt | mTYloadds)) {
        err_error(MSG_illegal_combination);
        p->mods &= ~(mTYsegments | mTYcallconv | mTYinterrupt | mTYloadds);
        p->kind = 0;
    }
    suffix_slot = slot;
suffixes:
    {
        TypeNode **end = decl_suffixes(ds, slot, suffix_slot);
        if (base_slot == slot)
            base_slot = end;
    }
    decl_leave();
    return base_slot;
}

// The element count of a constant dimension `v` (read as unsigned when
// its type is): negative, or zero in strict standard mode, is reported and
// repaired; a count past the 32-bit range of the target's sizes, or a
// negative one past the range of int, is reported, never wrapped.
static uint32_t decl_settle_dimension(int64_t v, bool is_unsigned)
{
    if (is_unsigned || v > 0) {
        if ((uint64_t)v > UINT32_MAX) {
            char text[24];
            snprintf(text, sizeof text, "%" PRIu64, (uint64_t)v);
            err_error(MSG_number_too_large, text);
            return 1;
        }
        return (uint32_t)v;
    }
    if (v < INT32_MIN) {
        // Beyond what the dimension message shows: the number is shown whole.
        char text[24];
        snprintf(text, sizeof text, "%" PRId64, v);
        err_error(MSG_number_too_large, text);
        return 1;
    }
    if (v < 0 || settings.ansi) {
        err_error(MSG_bad_dimension, (int)v);
        return v < 0 ? 1 : 0;
    }
    return 0;
}

// An array suffix after "[".
static TypeNode *decl_array_suffix(TypeNode *elem_owned)
{
    bool cpp = decl_cplusplus();
    TypeNode *a = decl_wrap(ty_array, elem_owned);
    token_next();
    if (!cpp || !settings.ansi) {
        for (;;) {
            int c = token_cur.code;
            if (c == tok_static)
                a->tflags |= TF_static_dim;
            else if (c == tok_const)
                a->ty |= mTYconst;
            else if (c == tok_volatile)
                a->ty |= mTYvolatile;
            else if (c != tok_restrict)
                break;
            token_next();
        }
        if (token_cur.code == tok_star && token_peek() == tok_rbracket) {
            token_next();
            a->tflags |= TF_vla;
            a->vla_expr = nullptr;
        }
    }
    if (a->tflags & TF_vla) {
        // unspecified size
    } else if (token_cur.code == tok_rbracket) {
        a->tflags |= TF_size_open;
        a->dim = 0;
    } else if (cpp && settings.ansi && !scopestack_in_template()) {
        a->dim = decl_settle_dimension(msc_int_const_expr(), false);
    } else {
        ExprNode *e = exp_assign();
        bool integral = e && e->type && (ty_attr_table[tybasic(e->type->ty)] & TYA_integral);
        if (!integral && !(e && e->type && scopestack_in_template() && decl_is_dependent_type(e->type)))
            err_error(MSG_integral_expected);
        if (e)
            e = evalu8_fold_sizeof(e);
        if (e && e->op == op_const && integral) {
            // The value as its type holds it, as for an enumerator.
            int64_t v = expr_const_int_value(e);
            bool is_unsigned = ty_attr_table[tybasic(e->type->ty)] & TYA_unsigned;
            expr_free_tree(e);
            a->dim = decl_settle_dimension(v, is_unsigned);
        } else if (e && integral) {
            a->tflags |= TF_vla;
            a->vla_expr = e;
            nwc_decl_vla_dim = e;
        } else {
            if (e)
                expr_free_tree(e);
            a->dim = 1;
        }
    }
    if (token_cur.code == tok_rbracket)
        token_next();
    else
        err_error(MSG_rbracket_expected);
    return a;
}

// The suffixes (parameter lists and array dimensions) of a declarator,
// each inserted at *suffix_slot, between the base and what was built above
// it.
static TypeNode **decl_suffixes(DeclState *ds, TypeNode **slot, TypeNode **suffix_slot)
{
    bool cpp = decl_cplusplus();
    if (cpp && ds->mode == NWC_DECL_conversion)
        return suffix_slot;
    bool added = false;
    for (;;) {
        int c = token_cur.code;
        if (c == tok_lbrace) {
            if (!added && decl_is_function_code((*slot)->ty))
                err_error(MSG_explicit_params_required);
            return suffix_slot;
        }
        if (c == tok_lpar) {
            if (ds->mode == NWC_DECL_new)
                return suffix_slot;
            if (!decl_add_level())
                return suffix_slot;
            token_next();
            nwc_prototype_depth++;
            TypeNode *f = nwc_param_list(*suffix_slot, ds->mode == NWC_DECL_named ? ds->name : nullptr);
            nwc_prototype_depth--;
            if (!f) {
                token_push_back();
                token_cur.code = tok_lpar;
                return suffix_slot;
            }
            typenode_release(*suffix_slot);
            *suffix_slot = f;
            suffix_slot = &f->next;
            added = true;
            if (cpp && (!ds->name || !decl_kr_this)) {
                uint32_t cv = 0;
                while (token_cur.code == tok_const || token_cur.code == tok_volatile) {
                    cv |= token_cur.code == tok_const ? mTYconst : mTYvolatile;
                    token_next();
                }
                if (cv)
                    f->ty |= cv;
                if (token_cur.code == tok_throw) {
                    eh_exception_spec(f);
                    nwc_decl_flags |= NWC_DF_exspec;
                }
            }
        } else if (c == tok_lbracket) {
            if (!decl_add_level())
                return suffix_slot;
            TypeNode *a = decl_array_suffix(*suffix_slot);
            *suffix_slot = a;
            suffix_slot = &a->next;
            added = true;
        } else {
            return suffix_slot;
        }
        if (token_cur.code == tok_lbrace)
            return suffix_slot;
    }
}

TypeNode *nwc_declarator_parse(int mode, char *name, TypeNode *base)
{
    if (!base)
        nwc_assert(NWC_IE_declarator_no_base);
    bool cpp = decl_cplusplus();
    DeclState ds{};
    ds.mode = mode;
    ds.name = name;
    if (name)
        name[0] = 0;
    nwc_decl_class = nullptr;
    nwc_decl_namespace = nullptr;
    nwc_decl_oper = 0;
    nwc_decl_flags &= NWC_DF_exspec;
    nwc_decl_vla_dim = nullptr;
    if (nwc_prototype_depth == 0)
        decl_kr_this = false;

    int entered = 0;
    if (cpp && token_cur.code == tok_symbol && token_cur.symbol && token_cur.symbol->scope)
        entered = scopestack_push_enclosing(token_cur.symbol);

    TypeNode *result = base;
    base->refcount++;
    DeclPending p{};
    // A parameter's declarator counts its own levels.
    int saved_levels = decl_levels;
    decl_levels = 0;
    decl_parse(&ds, &result, &p);
    decl_levels = saved_levels;

    // Linkage of the result.
    bool linkage_cpp = decl_linkage_is_cpp();
    uint8_t current_kind = (uint8_t)(settings.cur_linkage + 1);
    if (!linkage_cpp && result->mangle == mangle_cpp)
        typenode_set_mangling(&result, mangle_c);
    bool is_function = decl_is_function_code(result->ty);
    if (ds.named && !is_function && nwc_prototype_depth == 0 && (!p.kind || linkage_cpp))
        typenode_set_mangling(&result, current_kind);
    if (p.kind)
        typenode_set_mangling(&result, p.kind);
    uint32_t merged = p.mods | (base->ty & decl_Q_attributes);
    if ((result->ty | merged) != result->ty)
        typenode_set_word(&result, result->ty | merged);

    // C++ names.
    if (cpp) {
        if (ds.is_operator) {
            if (!is_function) {
                typenode_release(ds.conv_type);
                ds.conv_type = nullptr;
            } else {
                if (ds.conv_type) {
                    if (result->next != typenode_basic_types[ty_int])
                        err_error(MSG_conversion_return_type);
                    TypeNode *old = result->next;
                    if (result->refcount > 1) {
                        TypeNode *c = typenode_copy(result);
                        c->refcount = 1;
                        typenode_release(result);
                        result = c;
                        old = result->next;
                    }
                    result->next = ds.conv_type;
                    ds.conv_type = nullptr;
                    typenode_release(old);
                }
                if (nwc_decl_oper == tok_new || nwc_decl_oper == tok_delete)
                    result->tflags |= TF_special;
            }
        }
        if (ds.is_operator || (nwc_decl_flags & (NWC_DF_ctor | NWC_DF_dtor | NWC_DF_invariant)))
            typenode_set_mangling(&result, mangle_cpp);
    }
    typenode_release(ds.conv_type);
    if (ds.pushed)
        scopestack_pop_n(ds.pushed);
    if (entered)
        scopestack_pop_n(entered);
    return result;
}

TypeNode *nwc_new_type(TypeNode *base)
{
    return nwc_declarator_parse(NWC_DECL_new, nullptr, base);
}

TypeNode *nwc_conversion_type(TypeNode *base)
{
    return nwc_declarator_parse(NWC_DECL_conversion, nullptr, base);
}

TypeNode *nwc_type_id(TypeNode *base)
{
    return nwc_declarator_parse(NWC_DECL_type_id, nullptr, base);
}

// ---------------------------------------------------------------------------
// Parameter lists

// The function type code for the current linkage and memory model.
static uint32_t decl_function_code()
{
    bool far = decl_far_code();
    switch (settings.cur_linkage) {
    case 2:   // Pascal
    case 3:   // FORTRAN
        return far ? ty_far_pascal_func : ty_pascal_func;
    case 5:   // stdcall
        return far ? ty_far_std_func : ty_std_func;
    case 6:   // D
        if (settings.model == 0)
            return ty_d_func;
        break;
    default:
        break;
    }
    return ty_default_func_table[settings.model % TY_MODELS];
}

// Skips to the ")" that closes the list (nested parentheses counted) and
// leaves it current.
static void decl_skip_to_rpar()
{
    int depth = 0;
    while (token_cur.code != tok_eof) {
        if (token_cur.code == tok_lpar)
            depth++;
        else if (token_cur.code == tok_rpar && depth-- == 0)
            return;
        else if (token_cur.code == tok_semi || token_cur.code == tok_lbrace)
            return;
        token_next();
    }
}

// The results of the enclosing declarator, kept while a parameter's own
// declarator is read.
struct DeclResults {
    Symbol *cls, *ns;
    int oper;
    uint32_t flags;
    ExprNode *vla;
};

static DeclResults decl_save_results()
{
    return {nwc_decl_class, nwc_decl_namespace, nwc_decl_oper, nwc_decl_flags, nwc_decl_vla_dim};
}

static void decl_restore_results(const DeclResults &r)
{
    nwc_decl_class = r.cls;
    nwc_decl_namespace = r.ns;
    nwc_decl_oper = r.oper;
    // A refusal inside a parameter's declarator holds for the whole one.
    nwc_decl_flags = r.flags | (nwc_decl_flags & NWC_DF_refused);
    nwc_decl_vla_dim = r.vla;
}

// One parameter after its specifiers: its declarator, the adjustments of
// its type and its default argument. It is appended to the function's list
// at `*tail`, the empty link at its end, which then moves past it.
static void decl_parameter(TypeNode *spec_type, Param **&tail)
{
    bool cpp = decl_cplusplus();
    char pname[NWC_NAME_MAX + 1];
    TypeNode *t = nwc_declarator_parse(NWC_DECL_named, pname, spec_type);
    nwc_type_check(t);
    uint32_t code = tybasic(t->ty);
    if (decl_is_function_code(code)) {
        TypeNode *ptr = msc_pointer_to(t);
        ptr->refcount++;
        typenode_release(t);
        t = ptr;
    } else if (code == ty_array) {
        t = msc_array_decay(t);
    }
    if (cpp)
        msc_check_abstract(t);
    Param *p = paramlist_append(tail, t);
    tail = &p->next;
    typenode_release(t);
    if (pname[0])
        p->name = mem_copy_string(pname);
    if (cpp && token_cur.code == tok_assign) {
        token_next();
        // Only while a template itself is being defined (its parameters in
        // scope): the members of an instance read their defaults.
        if (scopestack_find_level(SCOPE_template_params)) {
            decl_collect_default(false);
            p->default_expr = expr_make_int_const(typenode_basic_types[ty_int], 1);
        } else if (nwc_level == -1) {
            p->default_tokens = decl_collect_default(true);
        } else {
            p->default_expr = exp_decay(exp_assign());
        }
    }
}

// The lookup of a prototype's scope level: the names of the parameters read
// so far, whose list is the level's root.
static Symbol *decl_prototype_lookup(const char *name, void *root)
{
    return paramlist_get_symbol(name, (Param *)root);
}

TypeNode *nwc_param_list(TypeNode *type, char *name)
{
    if (!type)
        nwc_assert(NWC_IE_param_list_no_type);
    bool cpp = decl_cplusplus();
    TypeNode *f = typenode_new_with_next(decl_function_code(), type);
    f->refcount = 1;
    f->mangle = (uint8_t)(settings.cur_linkage + 1);
    if (token_cur.code == tok_rpar) {
        if (cpp || (settings.flags3 & CFG3_require_prototypes))
            f->tflags |= TF_prototype | TF_fixed;
        token_next();
        return f;
    }
    if (!decl_enter()) {
        decl_skip_to_rpar();
        if (token_cur.code == tok_rpar)
            token_next();
        return f;
    }
    f->tflags |= TF_prototype;
    if (token_cur.code == tok_ellipsis) {
        if (settings.ansi)
            err_error(MSG_rpar_expected);
        token_next();
    } else {
        // The look-ahead may make a class-template instance, whose member
        // declarations would leave their results here: the declarator's
        // own are kept across it.
        DeclResults saved = decl_save_results();
        if (cpp && nwc_lookahead_is_decl() == 2) {
            decl_restore_results(saved);
            typenode_release(f);
            decl_leave();
            return nullptr;
        }
        decl_restore_results(saved);
        if (token_cur.code == tok_register)
            token_next();
        TypeNode *spec = nullptr;
        int seen = nwc_decl_specifiers(&spec);
        if (!seen && !cpp && token_cur.code == tok_ident) {
            typenode_release(spec);
            f->tflags &= ~TF_prototype;
            if (nwc_level == 0 && name && name[0] && nwc_prototype_depth == 1 && !decl_kr_this) {
                Symbol *earlier = scopestack_lookup(name, SCOPE_mask_c);
                TypeNode *et = earlier ? earlier->type : nullptr;
                nwc_kr_identifier_list(et, f);
                // The definition keeps the prototype of an earlier
                // declaration: the body then matches the old-style
                // parameter declarations against it.
                if (et && decl_is_function_code(et->ty) && (et->tflags & TF_prototype)) {
                    Param **tail = &f->params;
                    while (*tail)
                        tail = &(*tail)->next;
                    for (Param *ep = et->params; ep; ep = ep->next) {
                        Param *np = paramlist_append(tail, ep->type);
                        tail = &np->next;
                        if (ep->name)
                            np->name = mem_copy_string(ep->name);
                    }
                    f->tflags = (uint16_t)((f->tflags & ~(TF_prototype | TF_fixed)) |
                                           (et->tflags & (TF_prototype | TF_fixed)));
                }
            } else {
                err_error(MSG_param_list_out_of_context);
                decl_skip_to_rpar();
            }
        } else {
            // The parameters' names are visible to the later parameters'
            // declarators (a dimension may name an earlier parameter).
            scopestack_push(nullptr, decl_prototype_lookup, SCOPE_prototype);
            ScopeLevel *params_level = scope_stack;
            if (tybasic(spec->ty) == ty_void && !(spec->ty & ~TY_MASK_CODE) && !spec->typedef_sym &&
                token_cur.code == tok_rpar) {
                typenode_release(spec);
                f->tflags |= TF_fixed;
            } else {
                Param **tail = &f->params;
                while (*tail)
                    tail = &(*tail)->next;
                for (int count = 0;; count++) {
                    decl_parameter(spec, tail);
                    params_level->root = f->params;
                    typenode_release(spec);
                    spec = nullptr;
                    int c = token_cur.code;
                    if (c == tok_rpar) {
                        f->tflags |= TF_fixed;
                        break;
                    }
                    if (c == tok_comma || (cpp && c == tok_ellipsis)) {
                        if (c == tok_comma)
                            token_next();
                        if (token_cur.code == tok_register)
                            token_next();
                        if (token_cur.code == tok_rpar) {
                            f->tflags |= TF_fixed;
                            break;
                        }
                        if (token_cur.code == tok_ellipsis) {
                            token_next();
                            if (token_cur.code != tok_rpar) {
                                err_error(MSG_rpar_expected);
                                decl_skip_to_rpar();
                            }
                            break;
                        }
                        nwc_decl_specifiers(&spec);
                        continue;
                    }
                    if (!decl_depth_reported)
                        err_error(MSG_rpar_expected);
                    decl_skip_to_rpar();
                    f->tflags |= TF_fixed;
                    break;
                }
            }
            scopestack_pop();
        }
        decl_restore_results(saved);
    }
    // A variadic prototype cannot have the callee pop the arguments.
    if ((f->tflags & TF_prototype) && !(f->tflags & TF_fixed)) {
        switch (tybasic(f->ty)) {
        case ty_pascal_func:
        case ty_std_func:
            f->ty = (f->ty & ~TY_MASK_CODE) | ty_cfunc;
            break;
        case ty_far_pascal_func:
        case ty_far_std_func:
            f->ty = (f->ty & ~TY_MASK_CODE) | ty_far_cfunc;
            break;
        case ty_d_func:
        case ty_far16_pascal_func:
            err_error(MSG_param_list_out_of_context);
            f->ty = (f->ty & ~TY_MASK_CODE) | ty_far_cfunc;
            break;
        default:
            break;
        }
    }
    if (token_cur.code == tok_rpar)
        token_next();
    else if (!decl_depth_reported)
        err_error(MSG_rpar_closing_params);
    decl_leave();
    return f;
}

void nwc_kr_identifier_list(TypeNode *earlier, TypeNode *func)
{
    if (nwc_kr_params && token_cur.code != tok_rpar)
        paramlist_free(&nwc_kr_params);
    int allowed = 32767;
    if (earlier && decl_is_function_code(earlier->ty) && (earlier->tflags & TF_prototype) &&
        (earlier->tflags & TF_fixed))
        allowed = paramlist_length(earlier->params);
    int count = 0;
    decl_kr_this = true;
    func->tflags |= TF_fixed;
    Param **tail = &nwc_kr_params;
    while (*tail)
        tail = &(*tail)->next;
    while (token_cur.code != tok_rpar) {
        if (token_cur.code == tok_ident) {
            Param *p = paramlist_append(tail, nullptr);
            tail = &p->next;
            p->name = mem_copy_string(token_cur.ident);
            count++;
            token_next();
            if (token_cur.code == tok_comma) {
                token_next();
                continue;
            }
            if (token_cur.code == tok_rpar)
                break;
        } else if (token_cur.code == tok_ellipsis) {
            func->tflags &= ~TF_fixed;
            token_next();
            break;
        }
        err_error(MSG_ident_expected);
        decl_skip_to_rpar();
        break;
    }
    if (count > allowed)
        err_error(MSG_arg_count, allowed, "function", count);
}

// ---------------------------------------------------------------------------
// Names of templates

Symbol *nwc_template_id_name()
{
    bool global = false;
    if (token_cur.code == tok_colcol) {
        global = true;
        token_next();
    }
    bool want_template = false;
    if (token_cur.code == tok_template) {
        want_template = true;
        token_next();
    }
    if (token_cur.code != tok_ident) {
        err_error(MSG_ident_expected);
        return nullptr;
    }
    Symbol *s = scopestack_lookup(token_cur.ident, global ? SCOPE_global : SCOPE_mask_cpp);
    if (!s) {
        err_error(MSG_undefined_ident, token_cur.ident);
        token_next();
        return nullptr;
    }
    if (want_template && s->sclass != sc_template && s->sclass != sc_functempl)
        err_error(MSG_template_id);
    token_next();
    for (int guard = 0; s && guard < 1000; guard++) {
        if (s->sclass == sc_template && token_cur.code == tok_lt) {
            s = template_class_instance(s, 2);
        } else if (s->sclass == sc_typedef && s->type && tybasic(s->type->ty) == ty_struct && s->type->tag) {
            s = s->type->tag;
        } else if ((s->sclass == sc_struct || s->sclass == sc_enum) && token_cur.code == tok_colcol) {
            token_next();
            if (token_cur.code == tok_template)
                token_next();
            if (token_cur.code != tok_ident) {
                err_error(MSG_ident_expected);
                return s;
            }
            Symbol *m = s->sclass == sc_struct ? cpp_find_member(s, token_cur.ident, 0) : nullptr;
            if (!m) {
                err_error(MSG_undefined_ident, token_cur.ident);
                token_next();
                return nullptr;
            }
            token_next();
            s = m;
        } else if (s->sclass == sc_namespace && token_cur.code == tok_colcol) {
            s = nspace_qualified_member(s);
            if (s)
                token_next();   // the member's name
        } else if (s->sclass == sc_alias) {
            s = s->alias_target;
        } else if (s->hidden && token_cur.code == tok_colcol) {
            s = s->hidden;
        } else {
            break;
        }
    }
    return s;
}
