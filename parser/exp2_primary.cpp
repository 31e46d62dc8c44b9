// Primary and postfix expressions.
#include "parser/exp2_internal.h"

// ---------------------------------------------------------------------------
// Primary and postfix expressions

static ExprNode *real_const(uint32_t code, const void *bytes, size_t n)
{
    ExprNode *e = expr_make_typed_const(typenode_basic_types[code]);
    memcpy(e->value, bytes, n);
    return e;
}

// Numeric literals; floating ones take their type from the token's form.
static ExprNode *literal_const()
{
    ExprNode *e;
    switch (token_cur.code) {
    case tok_int_const: {
        TypeNode *t = token_cur.lit_type < TY_COUNT ? typenode_basic_types[token_cur.lit_type] : nullptr;
        if (!t)
            exp2_assert(EXP2_IE_literal_const);
        e = expr_make_int_const(t, token_cur.int_value);
        break;
    }
    case tok_float_const:
        e = real_const(ty_float, &token_cur.real_value.f, sizeof(float));
        break;
    case tok_double_const:
        e = real_const(ty_double, &token_cur.real_value.d, sizeof(double));
        break;
    case tok_ldouble_const:
        // long double held in the double's format
        e = real_const(ty_double_alias, &token_cur.real_value.d, sizeof(double));
        break;
    default:
        e = real_const(ty_ldouble, &token_cur.real_value.x, 10);
        break;
    }
    advance();
    return e;
}

static ExprNode *double_bits(uint64_t bits)
{
    return real_const(ty_double, &bits, sizeof bits);
}

// A node of bytes (a string literal or emitted bytes) of the given type; the
// caller's reference to the type moves to the node.
static ExprNode *byte_node(unsigned op, unsigned char *bytes, uint32_t length, TypeNode **type)
{
    ExprNode *e = expr_new_node();
    e->op = (uint8_t)op;
    e->string = bytes;
    e->length = length;
    e->offset = 0;
    typenode_store(&e->type, *type);
    typenode_store(type, nullptr);
    return e;
}

// Adjacent string literals joined into one; the type is a pointer to the
// character type (const in C++, with C linkage kind on the pointer).
static ExprNode *string_literal()
{
    int code = ty_char;
    uint32_t length = 0;
    char *bytes = token_string_concat(&code, &length);
    TypeNode *ch = code == ty_char ? typenode_plain_char
                                   : (code >= 0 && code < (int)TY_COUNT ? typenode_basic_types[code] : nullptr);
    if (!ch)
        exp2_assert(EXP2_IE_string_literal);
    TypeNode *ptr = nullptr;
    if (cplusplus()) {
        TypeNode *cc = nullptr;
        typenode_store(&cc, ch);
        typenode_set_modifiers(&cc, cc->ty | mTYconst);
        typenode_store(&ptr, msc_pointer_to(cc));
        typenode_store(&cc, nullptr);
        typenode_set_mangling(&ptr, mangle_c);
    } else {
        ptr = typenode_pointer_to(ch);   // holds one reference
    }
    return byte_node(op_string, (unsigned char *)bytes, length, &ptr);
}

// "asm(...)" / "__emit__(...)": the bytes of constant elements.
static ExprNode *emit_bytes()
{
    advance();
    token_expect(tok_lpar, MSG_lpar_expected);
    uint32_t count = 0, capacity = 16;
    unsigned char *bytes = (unsigned char *)mem_alloc_bytes(capacity);
    while (token_cur.code != tok_rpar && token_cur.code != tok_eof) {
        ExprNode *e = evalu8_fold(exp_assign());
        if (e->op != op_const) {
            err_error(MSG_int_const_expected);
        } else {
            uint32_t code = e->type ? tybasic(e->type->ty) : TY_TABLE_SIZE;
            int size = code < TY_TABLE_SIZE ? ty_size_table[code] : -1;
            if (size <= 0 || size > EXPR_VALUE_SIZE) {
                err_error(MSG_integral_expected);
            } else {
                int64_t v = code == ty_int ? expr_value_int(e) : -1;
                uint32_t n = v >= 0 && v <= 255 ? 1 : (uint32_t)size;
                // The buffer always has room for what this element adds.
                if (capacity - count < n || capacity - count < 10) {
                    capacity = count + n + 16;
                    bytes = (unsigned char *)mem_resize(bytes, capacity);
                }
                memcpy(bytes + count, e->value, n);
                count += n;
            }
        }
        expr_free_tree(e);
        if (token_cur.code != tok_comma)
            break;
        advance();
    }
    token_expect(tok_rpar, MSG_rpar_expected);
    TypeNode *t = nullptr;
    typenode_store(&t, typenode_basic_types[ty_long]);
    typenode_set_modifiers(&t, t->ty | mTYvolatile);
    return byte_node(op_bytes, bytes, count, &t);
}

// The "__func__" array of the current function, made on first use; null
// outside a function.
static Symbol *func_name_symbol()
{
    Symbol *f = sym_current_function;
    if (!f || !f->finfo)
        return nullptr;
    if (f->finfo->func_name_sym)
        return f->finfo->func_name_sym;
    const char *text = cplusplus() ? cpp_pretty_name(f) : f->name;
    uint32_t n = (uint32_t)strlen(text) + 1;
    TypeNode *elem = nullptr;
    typenode_store(&elem, typenode_plain_char);
    typenode_set_modifiers(&elem, elem->ty | mTYconst);
    TypeNode *array = typenode_new_with_next(ty_array, elem);
    array->dim = n;
    typenode_store(&elem, nullptr);
    Symbol *s = sym_create("__func__", sc_static, array);
    datadef_append_bytes(&s->dt, n, text);
    f->finfo->func_name_sym = s;
    out_symbol_hook(s);
    return s;
}

// A call of an undeclared name declares "extern int name()" at file scope,
// with the function type code and linkage kind of the linkage in force.
static ExprNode *implicit_function(const char *name)
{
    uint32_t kind = settings.cur_linkage + 1;
    bool far_code = (settings.model & (MODEL_far_code | MODEL_vcm)) != 0;
    uint32_t code;
    switch (kind) {
    case mangle_pascal:
    case mangle_fortran:
        code = far_code ? ty_far_pascal_func : ty_pascal_func;
        break;
    case mangle_stdcall:
        code = far_code ? ty_far_std_func : ty_std_func;
        break;
    case mangle_d:
        code = ty_d_func;
        break;
    default:   // C, C++ and syscall
        code = far_code ? ty_far_cfunc : ty_cfunc;
        break;
    }
    TypeNode *t = typenode_new_with_next(code, typenode_basic_types[ty_int]);
    t->mangle = (uint8_t)kind;
    Symbol *s = scopestack_define(name, SCOPE_global, sc_extern);
    typenode_store(&s->type, t);
    sym_attach_funcinfo(s);
    if (cplusplus())
        s->finfo->fflags |= FF_member | FF_cpp_linkage;
    if ((settings.flags3 & CFG3_require_prototypes) || cplusplus())
        err_error(MSG_no_prototype, cplusplus() ? cpp_pretty_name(s) : s->name);
    advance();
    return expr_make_var(s);
}

// A name that lookup did not find (the current token is the name, "this"
// or a symbol token).
static ExprNode *name_not_found(const char *name)
{
    if (lexer_mode & LEX_directive) {
        advance();   // undefined names are 0 in conditions
        return int_const(0);
    }
    if (token_cur.code == tok_this) {
        err_error(MSG_undefined_ident, "this");
        advance();
        return int_const(0);
    }
    if (!settings.ansi) {
        if (Symbol *r = pragma_pseudo_register(name)) {
            advance();
            return expr_make_var(r);
        }
    }
    if (!strcmp(name, "__func__")) {
        if (Symbol *s = func_name_symbol()) {
            advance();
            return expr_make_var(s);
        }
    }
    if (sym_seq_limit != ~0u) {
        // Inside a template instance the caller meets the name next.
        err_error(MSG_undefined_ident, name);
        return int_const(0);
    }
    if (token_peek() == tok_lpar)
        return implicit_function(name);
    Symbol *suggestion = nullptr;
    if (token_cur.code == tok_ident && !err_error_suppressed())
        suggestion = scopestack_spelling_search(name, cplusplus() ? PRIM_mask_cpp : PRIM_mask_c);
    // Declared as it is reported, so that later uses are quiet.
    Symbol *s = scopestack_define(name, SCOPE_global, sc_extern);
    s->sclass = sc_none;
    typenode_store(&s->type, typenode_basic_types[ty_int]);
    if (suggestion)
        err_error(MSG_undefined_suggest, name, suggestion->name);
    else
        err_error(MSG_undefined_ident, name);
    advance();
    return int_const(0);
}

static bool names_value(Symbol *s)
{
    return s->sclass >= 0 && s->sclass <= sc_max && (sclass_attributes[s->sclass] & SCA_variable);
}

// C: an enumerator's value, or a variable node.
static ExprNode *found_c(Symbol *s)
{
    ExprNode *e;
    if (s->sclass == sc_const && (s->flags & SFL_has_value) && s->value) {
        e = expr_copy_tree(s->value);
    } else {
        e = expr_make_var(s);
        if (!names_value(s))
            err_error(MSG_not_variable, s->name, "");
    }
    advance();
    return exp_deref_reference(e);
}

static bool is_type_name(Symbol *s)
{
    return s->sclass == sc_typedef || s->sclass == sc_struct || s->sclass == sc_enum;
}

// *this typed with the class, or null when "this" is not in scope.
ExprNode *this_object(Symbol *cls)
{
    Symbol *th = scopestack_lookup("this", SCOPE_function);
    if (!th)
        return nullptr;
    return expr_make_unary(op_ind, cls->type, expr_make_var(th));
}

// Class and member-function levels hold members; a statement level holds
// them only as the level of a with-statement.
static bool in_member_scope(Symbol *s, ScopeLevel *level)
{
    if (level->kind & (SCOPE_class | SCOPE_member_body))
        return true;
    return (level->kind & SCOPE_statement) && s->scope && s->scope->sclass == sc_struct;
}

// C++: a name found in a class, member-function or with scope is a member;
// the current token is the name again.
static ExprNode *member_in_scope(Symbol *s, ScopeLevel *level)
{
    Symbol *cls = s->scope && s->scope->sclass == sc_struct ? s->scope : nullptr;
    if (!cls && (level->kind & (SCOPE_class | SCOPE_member_body)))
        cls = (Symbol *)level->root;
    if (!cls || cls->sclass != sc_struct || !cls->type)
        exp2_assert(EXP2_IE_member_in_scope_no_cls);
    ExprNode *object = nullptr;
    if (level->kind & SCOPE_statement) {
        object = func_with_object(level);
        if (!object)
            exp2_assert(EXP2_IE_member_in_scope);
    } else if (level->kind & SCOPE_member_body) {
        Symbol *f = sym_current_function;
        if (!(f && f->finfo && (f->finfo->fflags & FF_static_member)))
            object = this_object(cls);
    } else if (Symbol *f = sym_current_function) {
        // A body defined inside its class finds the members in the class
        // level: a non-static member function reaches them through *this.
        if (f->finfo && f->finfo->member_of && !(f->finfo->fflags & FF_static_member))
            object = this_object(cls);
    }
    return exp_identifier(object, cls->type, 0);
}

// C++: a class name: a functional cast, or a qualified member.
static ExprNode *class_name(Symbol *cls, bool global_qualified)
{
    advance();
    if (token_cur.code == tok_lpar)
        return exp_simple_type_cast(cls->type);
    if (token_cur.code != tok_colcol) {
        err_error(MSG_class_colcol, cls->name);
        return int_const(0);
    }
    token_push_back();
    token_set_symbol(&token_cur, cls);
    TypeNode *type = cls->type;
    ExprNode *object = nullptr;
    if (!global_qualified) {
        Symbol *f = sym_current_function;
        Symbol *mine = f && f->finfo ? f->finfo->member_of : nullptr;
        if (mine && mine->sclass == sc_struct && exp_derived_from(mine, cls, nullptr)) {
            type = mine->type;
            if (mine != cls && !exp_address_operand)
                object = this_object(mine);
        } else if (sym_current_class && exp_derived_from(sym_current_class, cls, nullptr)) {
            type = sym_current_class->type;
        }
    }
    return exp_identifier(object, type, global_qualified);
}

// C++: a function followed by "<" names a function template of its overload
// chain with explicit arguments; null when it does not.
Symbol *function_template_of(Symbol *s)
{
    for (Symbol *g = s; g; g = g->finfo ? g->finfo->next_overload : nullptr) {
        Symbol *t = g->sclass == sc_funcalias && g->finfo && g->finfo->alias_of ? g->finfo->alias_of : g;
        if (t->sclass == sc_functempl)
            return t;
        if (!g->finfo)
            break;
    }
    return nullptr;
}

static ExprNode *name_cpp(const char *name, Symbol *s, bool global_qualified);

// C++: `[::] [template] name { :: [template] name }` naming a class, a
// namespace, a typedef, an enum or any other symbol (destructor names and
// base-class lists). Class templates become instances, namespaces continue
// with their members, aliases with their targets and typedefs with their
// struct; after a class, "::" name is a member of it. A dependent typedef or
// class type sets *dependent. Null when nothing is named.
Symbol *exp_qualified_class_name(Symbol *start, int flags, int *dependent)
{
    bool global = false;
    if (token_cur.code == tok_colcol) {
        global = true;
        advance();
    }
    if (token_cur.code == tok_template)
        advance();
    if (token_cur.code != tok_ident)
        return nullptr;
    Symbol *s;
    if (start) {
        Symbol *scope = start;
        s = cpp_lookup_member_scoped(&scope, token_cur.ident, 0);
    } else {
        uint32_t mask = global ? SCOPE_global | SCOPE_template_args | SCOPE_want_tag
                               : SCOPE_mask_c | SCOPE_class | SCOPE_template_args | SCOPE_namespace |
                                     SCOPE_want_tag;
        if (flags & 1)
            mask &= ~(uint32_t)(SCOPE_function | SCOPE_block);
        if (token_peek() == tok_colcol)
            mask |= SCOPE_types_only;
        s = scopestack_lookup(token_cur.ident, mask);
    }
    advance();
    for (int hops = 0; s; hops++) {
        if (hops > 64)
            return nullptr;   // a cycle of aliases
        if (s->sclass == sc_template) {
            // The name has been read: the current token follows it.
            s = template_class_instance(s, 2);
        } else if (s->sclass == sc_alias) {
            s = s->alias_target;
        } else if (s->sclass == sc_namespace) {
            if (token_cur.code != tok_colcol)
                return s;
            s = nspace_qualified_member(s);
            if (s)
                advance();   // the member's name
        } else if (s->sclass == sc_typedef) {
            if (s->type && (s->type->tflags & TF_dependent) && dependent)
                *dependent = 1;
            if (!struct_tag_from_typedef(&s))
                return s;
        } else if (s->sclass == sc_struct) {
            if (s->type && (s->type->tflags & TF_dependent) && dependent)
                *dependent = 1;
            if (token_cur.code != tok_colcol)
                return s;
            advance();
            if (token_cur.code == tok_template)
                advance();
            if (token_cur.code != tok_ident)
                return nullptr;
            Symbol *m = cpp_find_member(s, token_cur.ident, 0);
            if (m && !global)
                cpp_check_access(m, sym_current_function, s);
            advance();
            s = m;
        } else {
            return s;
        }
    }
    return s;
}

// C++: the name before "::" looked up again for a qualifying name.
static ExprNode *qualified_again(const char *name, bool global_qualified)
{
    token_push_back();
    token_set_ident(name);
    Symbol *q = scopestack_lookup(name, PRIM_mask_qualified);
    return q ? name_cpp(name, q, global_qualified) : name_not_found(name);
}

// C++: a symbol found for a name (step by storage class); the current token
// is the name or its symbol token.
static ExprNode *name_cpp(const char *name, Symbol *s, bool global_qualified)
{
    // Aliases, class templates and typedefs of classes lead to what they
    // name; the bound keeps a cycle of aliases from looping.
    for (int hops = 0; s; hops++) {
        if (hops > 64)
            return name_not_found(name);
        if (s->sclass == sc_typedef && s->type && tybasic(s->type->ty) == ty_struct && s->type->tag)
            s = s->type->tag;
        else if (s->sclass == sc_template)
            s = template_class_instance(s, 0);
        else if (s->sclass == sc_alias)
            s = s->alias_target;
        else if (s->sclass == sc_namespace) {
            advance();
            s = nspace_qualified_member(s);
        } else
            break;
    }
    if (!s)
        return name_not_found(name);
    if (s->sclass == sc_struct)
        return class_name(s, global_qualified);
    exp_address_operand = 0;
    if (s->sclass == sc_typedef || s->sclass == sc_enum) {
        advance();
        if (token_cur.code == tok_colcol)
            return qualified_again(name, global_qualified);
        return exp_simple_type_cast(s->type);
    }
    advance();
    if (token_cur.code == tok_colcol) {
        // Only a qualifying name (a type or namespace) can stand before
        // "::"; a value found again is taken as it is.
        Symbol *q = scopestack_lookup(name, PRIM_mask_qualified);
        if (q && q != s) {
            token_push_back();
            token_set_ident(name);
            return name_cpp(name, q, global_qualified);
        }
    }
    if (s->sclass == sc_const && (s->flags & SFL_has_value) && s->value)
        return expr_copy_tree(s->value);
    if (s->sclass == sc_funcalias && s->finfo && s->finfo->alias_of &&
        s->finfo->alias_of->sclass == sc_functempl)
        s = s->finfo->alias_of;
    Param *targs = nullptr;
    bool explicit_targs = false;
    if (sym_is_function(s) || s->sclass == sc_functempl) {
        if (token_cur.code == tok_lg) {
            explicit_targs = true;   // "<>": an empty explicit list
            advance();
        } else if (token_cur.code == tok_lt) {
            if (Symbol *ft = function_template_of(s)) {
                unsigned char saved = exp_in_template_args;
                exp_in_template_args = 1;
                targs = template_explicit_fn_args(ft);
                exp_in_template_args = saved;
                explicit_targs = true;
                s = ft;
            }
        }
    }
    ExprNode *e;
    if (s->type && sym_is_function(s) && (s->type->ty & mTYimport)) {
        e = expr_new_node();
        e->op = op_var;
        e->sym = s;
        typenode_store(&e->type, s->type);
    } else {
        e = expr_make_var(s);
    }
    if (s->sclass >= 0 && s->sclass <= sc_max && (sclass_attributes[s->sclass] & SCA_stack) && s->scope &&
        sym_is_function(s->scope) && s->scope != sym_current_function)
        err_error(MSG_not_accessible, cpp_pretty_name(s));
    if (explicit_targs && e->op == op_var) {
        e->targs = targs;
        e->eflags |= EF_explicit_targs;
    } else {
        paramlist_free(&targs);
    }
    // A member of an anonymous union is the containing object at the
    // member's offset, through every enclosing anonymous union.
    for (int depth = 0; e->op == op_var && e->sym->sclass == sc_anon && e->sym->scope && depth < 64; depth++) {
        e->offset += e->sym->offset;
        e->sym = e->sym->scope;
    }
    // The value check, of what the node names after the replacement.
    int sc = e->op == op_var ? e->sym->sclass : s->sclass;
    bool passes = (sc >= sc_inline && sc <= sc_einline) || sc == sc_functempl || sc == sc_funcalias;
    const char *kind = "";
    if (!passes) {
        uint8_t attr = sc >= 0 && sc <= sc_max ? sclass_attributes[sc] : 0;
        if (sym_static_init) {
            passes = attr & SCA_static_addr;
            kind = "static ";
        } else {
            passes = attr & SCA_variable;
        }
    }
    if (!passes) {
        err_error(MSG_not_variable, cpp_pretty_name(s), kind);
        return e;
    }
    return exp_deref_reference(e);
}

// C++: the names that argument-dependent lookup may extend.
static bool adl_wanted(Symbol *s, ScopeLevel *level)
{
    if (!(settings.flags4 & CFG4_opt_Ak))
        return false;
    if (!s)
        return true;
    if (s->sclass == sc_funcalias) {
        Symbol *t = s->finfo ? s->finfo->alias_of : nullptr;
        return t && (!t->scope || t->scope->sclass == sc_namespace);
    }
    return s->sclass != sc_typedef && sym_is_function(s) && level &&
           (level->kind & (SCOPE_global | SCOPE_namespace));
}

// Collects "<" ... ">" (nesting outside parentheses) and the token after
// it, and replays them; returns the code of that token.
static int peek_past_angles()
{
    Token *head = nullptr;
    Token **tail = &head;
    int angles = 0, parens = 0;
    for (;;) {
        Token *t = token_duplicate();
        *tail = t;
        tail = &t->next;
        int code = token_cur.code;
        if (code == tok_eof)
            break;
        if (code == tok_lpar)
            parens++;
        else if (code == tok_rpar && parens)
            parens--;
        else if (code == tok_lt && !parens)
            angles++;
        else if (code == tok_gt && !parens && --angles == 0) {
            advance();
            Token *after = token_duplicate();
            *tail = after;
            break;
        }
        advance();
    }
    int after_code = 0;
    for (Token *t = head; t; t = t->next)
        after_code = t->code;
    token_replay_mark_free(head);
    token_replay_begin(head);
    advance();
    return after_code;
}

// C++: a call whose function argument-dependent lookup finds. Null (and
// the tokens as they were) when no call follows the name.
static ExprNode *adl_call(const char *name, Symbol *s)
{
    advance();
    Param *targs = nullptr;
    bool explicit_targs = false;
    if (s && token_cur.code == tok_lt && peek_past_angles() == tok_lpar) {
        unsigned char saved = exp_in_template_args;
        exp_in_template_args = 1;
        targs = template_explicit_fn_args(s);
        exp_in_template_args = saved;
        explicit_targs = true;
    } else if (s && token_cur.code == tok_lg) {
        advance();
        if (token_cur.code == tok_lpar) {
            explicit_targs = true;
        } else {
            token_push_back();
            token_cur.code = tok_lg;
        }
    }
    if (token_cur.code != tok_lpar) {
        token_push_back();
        token_set_ident(name);
        paramlist_free(&targs);
        return nullptr;
    }
    advance();
    unsigned char saved = exp_in_template_args;
    exp_in_template_args = 0;
    ListCell *args = nullptr;
    exp_arg_list(&args);
    token_expect(tok_rpar, MSG_rpar_expected);
    exp_in_template_args = saved;
    if (!s)
        s = scopestack_lookup(name, PRIM_mask_global_ns);
    Symbol *set = adl_lookup(name, s, args);
    if (!set) {
        err_error(MSG_undefined_ident, name);
        sym_free_expr_list(args);
        paramlist_free(&targs);
        return int_const(0);
    }
    Symbol *f = cpp_overload_call(set, nullptr, args, nullptr, explicit_targs ? targs : nullptr,
                                  explicit_targs ? 8 : 0);
    ExprNode *call = f ? exp_function_call(expr_make_var(f), nullptr, nullptr, args) : nullptr;
    if (!f)
        sym_free_expr_list(args);
    if (set->sclass == sc_adl)
        list_release(&set->symlist);
    paramlist_free(&targs);
    return call ? exp_intrinsic(call) : int_const(0);
}

// An identifier (or "this", or a symbol token) and what it names.
static ExprNode *name_expr(const char *name, Symbol *s, ScopeLevel *level, bool global_qualified)
{
    if (!cplusplus()) {
        // A member found through a __with statement's level names the
        // member of its object; the current token is the name.
        if (s && level && (level->kind & SCOPE_statement) && (s->sclass == sc_member || s->sclass == sc_field))
            if (ExprNode *object = func_with_object(level))
                return exp_identifier(object, object->type, 0);
        return s ? found_c(s) : name_not_found(name);
    }
    if (token_cur.code == tok_ident && !global_qualified && adl_wanted(s, level)) {
        if (ExprNode *call = adl_call(name, s))
            return call;
    }
    if (s && level && in_member_scope(s, level) && !is_type_name(s)) {
        advance();
        if (token_cur.code == tok_colcol)
            return qualified_again(name, global_qualified);
        token_push_back();
        token_set_ident(name);
        exp_address_operand = 0;
        return member_in_scope(s, level);
    }
    return s ? name_cpp(name, s, global_qualified) : name_not_found(name);
}

// "operator" and the operator tokens after it become one identifier token
// of the operator function's name; returns a copy of the name.
static char *operator_name()
{
    advance();
    int oper = 0;
    TypeNode *conversion = nullptr;
    const char *encoded = mangle_operator_after_keyword(&oper, &conversion);
    // A token that names no operator has been reported; the word itself
    // stands for the name, which nothing declares.
    char *name = mem_copy_string(encoded ? encoded : "operator");
    token_push_back();
    token_set_ident(name);
    return name;
}

// An identifier kept past its token: the name is read by the lookup after
// the parser has moved on, and the token's text is overwritten by then.
// Names of ordinary length stay in the record itself, so an expression
// costs no heap copy per identifier.
namespace {
struct SavedName {
    char inline_text[64];
    char *name;
    explicit SavedName(const char *text)
    {
        size_t n = strlen(text);
        name = n < sizeof inline_text ? static_cast<char *>(memcpy(inline_text, text, n + 1))
                                      : mem_copy_string(text);
    }
    ~SavedName()
    {
        if (name != inline_text)
            mem_release(name);
    }
    SavedName(const SavedName &) = delete;
    SavedName &operator=(const SavedName &) = delete;
};
}  // namespace

// After "::": the name at global scope.
static ExprNode *global_name()
{
    advance();
    if (token_cur.code == tok_operator) {
        char *name = operator_name();
        ExprNode *e = name_expr(name, scopestack_lookup(name, SCOPE_global), nullptr, true);
        mem_release(name);
        return e;
    }
    bool template_keyword = token_cur.code == tok_template;
    if (template_keyword)
        advance();
    if (token_cur.code != tok_ident) {
        err_error(template_keyword ? MSG_template_id : MSG_ident_expected);
        advance();
        return int_const(0);
    }
    SavedName saved(token_cur.ident);
    const char *name = saved.name;
    Symbol *s = scopestack_lookup(name, SCOPE_global);
    if (template_keyword && !(s && (s->sclass == sc_template || s->sclass == sc_functempl)))
        err_error(MSG_template_id);
    return name_expr(name, s, nullptr, true);
}

static ExprNode *identifier()
{
    if ((lexer_mode & LEX_directive) && !strcmp(token_cur.ident, "defined"))
        return exp_postfix(int_const(pragma_defined_operator()));
    ExprNode *e;
    {
        SavedName saved(token_cur.ident);
        ScopeLevel *level = nullptr;
        Symbol *s = scopestack_lookup_full(saved.name, cplusplus() ? PRIM_mask_cpp : PRIM_mask_c, &level);
        e = name_expr(saved.name, s, level, false);
    }
    // The postfix operators apply to a call found through argument-
    // dependent lookup as to any name: f(x).m.
    return exp_postfix(e);
}

ExprNode *exp_primary()
{
    ExprNode *e;
    switch (token_cur.code) {
    case tok_int_const:
    case tok_float_const:
    case tok_double_const:
    case tok_ldouble_const:
    case tok_real80_const:
        e = literal_const();
        break;
    case tok_string:
        e = string_literal();
        break;
    case tok_ident:
        return identifier();
    case tok_colcol:
        e = global_name();
        break;
    case tok_operator:
        mem_release(operator_name());
        return identifier();
    case tok_symbol: {
        Symbol *s = token_cur.symbol;
        e = name_expr(s->name, s, nullptr, false);
        break;
    }
    case tok_this: {
        Symbol *s = scopestack_lookup("this", cplusplus() ? SCOPE_function : SCOPE_global | SCOPE_function);
        e = name_expr("this", s, nullptr, false);
        break;
    }
    case tok_true:
    case tok_false:
        e = expr_make_int_const(typenode_basic_types[ty_bool], token_cur.code == tok_true);
        advance();
        break;
    case tok_nullptr:
        e = expr_make_int_const(typenode_basic_types[ty_nullptr], 0);
        e->op = op_nullptr;
        advance();
        break;
    case tok_inf:
        e = double_bits(0x7FF0000000000000ull);
        advance();
        break;
    case tok_nan:
        e = double_bits(0x7FF8000000000000ull);
        advance();
        break;
    case tok_nans:
        e = double_bits(0x7FF0200000000000ull);
        advance();
        break;
    case tok__imaginary: {
        float one = 1.0f;
        e = real_const(ty_ifloat, &one, sizeof one);
        advance();
        break;
    }
    case tok_asm:
    case tok_emit:
        e = emit_bytes();
        break;
    default:
        // The missing operand is reported; the tree still gets a node. The
        // end of input is never consumed.
        err_error(MSG_expr_expected);
        if (token_cur.code != tok_eof)
            advance();
        e = int_const(0);
        break;
    }
    return exp_postfix(e);
}

// Postfix "++" / "--".
static ExprNode *postfix_incdec(ExprNode *e, bool inc)
{
    unsigned op = inc ? op_postinc : op_postdec;
    if (cplusplus()) {
        ExprNode *n = expr_make_binary(op, e->type, e, int_const(0));
        if (ExprNode *call = cpp_operator_overload(n))
            return call;
        expr_free_tree(n->right);
        n->right = nullptr;
        if (!settings.ansi) {
            // A missing operator++(int) may be stood in for by operator++().
            n->op = inc ? op_preinc : op_predec;
            if (ExprNode *call = cpp_operator_overload(n)) {
                err_warning(WARN_preinc_for_postinc);
                return call;
            }
            n->op = op;
        }
        e = n;
    } else {
        e = expr_make_binary(op, e->type, e, nullptr);
    }
    exp_incdec(e);
    msc_check_modifiable(e);
    return e;
}

// C++: "__istype ( type-id )" after "." or "->" (the current token is
// "__istype"), tested on the object.
ExprNode *istype_test(ExprNode *object)
{
    advance();
    token_expect(tok_lpar, MSG_lpar_expected);
    TypeNode *t = nullptr;
    nwc_decl_specifiers(&t);
    t = nwc_type_id(t);
    nwc_type_check(t);
    object = cpp_istype_test(object, t);
    token_expect(tok_rpar, MSG_rpar_expected);
    return object;
}

ExprNode *exp_postfix(ExprNode *e)
{
    for (;;) {
        switch (token_cur.code) {
        case tok_lpar:
        case tok_lbracket: {
            bool call = token_cur.code == tok_lpar;
            unsigned char saved = exp_in_template_args;
            if (cplusplus())
                exp_in_template_args = 0;
            e = call ? exp_function_call_expr(e) : exp_subscript(e);
            exp_in_template_args = saved;
            if (call)
                advance();
            break;
        }
        case tok_dot:
            advance();
            if (cplusplus() && token_cur.code == tok_istype) {
                e = istype_test(e);
            } else {
                e = exp_identifier(e, e->type, 0);
            }
            break;
        case tok_arrow:
            advance();
            e = exp_arrow(e);
            break;
        case tok_plpl:
        case tok_minmin:
            e = postfix_incdec(e, token_cur.code == tok_plpl);
            advance();
            break;
        default:
            return e;
        }
    }
}
