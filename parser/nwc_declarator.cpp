// Declaration specifiers, declarators and parameter lists.
//
// The specifier parser reads the storage classes, type keywords, qualifiers
// and type names at the start of a declaration and gives the base type; the
// declarator parser builds pointers, references, member pointers, arrays and
// function types on top of it, reads the declarator's name and gives the
// result its linkage kind.
#include "parser/nwc.h"

#include <cstdio>
#include <cstring>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/token.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "input/token.h"
#include "parser/cpp.h"
#include "parser/enum.h"
#include "parser/exp.h"
#include "parser/exp2.h"
#include "parser/msc.h"
#include "parser/nspace.h"
#include "parser/struct.h"
#include "parser/template.h"
#include "parser/eh.h"
#include "repr/newman.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

int nwc_level = 0;
Symbol *nwc_decl_class = nullptr;
Symbol *nwc_decl_namespace = nullptr;
int nwc_decl_oper = 0;
uint32_t nwc_decl_flags = 0;
ExprNode *nwc_decl_vla_dim = nullptr;
int nwc_prototype_depth = 0;
Param *nwc_kr_params = nullptr;

// Set once the declarator being read has an old-style identifier list.
static bool decl_kr_this = false;
Symbol *nwc_linkage_pragmas = nullptr;

[[noreturn]] static void decl_assert(int line)
{
    fatal_internal_error("nwc", line);
}

enum : int {
    decl_msg_rpar = 17,
    decl_msg_rpar_params = 18,
    decl_msg_ident_expected = 19,
    decl_msg_arg_count = 26,
    decl_msg_rbracket = 34,
    decl_msg_undefined = 38,
    decl_msg_lpar = 46,
    decl_msg_lpar_after = 47,
    decl_msg_integral = 57,
    decl_msg_long_long = 95,
    decl_msg_complex_model = 96,
    decl_msg_after_struct = 110,
    decl_msg_illegal_combination = 111,
    decl_msg_empty_decl = 127,
    decl_msg_keyword_unsupported = 131,
    decl_msg_explicit_params = 134,
    decl_msg_abstract_ident = 150,
    decl_msg_params_context = 160,
    decl_msg_dimension = 178,
    decl_msg_storage_class = 191,
    decl_msg_declspec = 205,
    decl_msg_based = 206,
    decl_msg_far16 = 208,
    decl_msg_class_before_colcol = 246,
    decl_msg_dtor_name = 305,
    decl_msg_not_class_template = 312,
    decl_msg_conversion_return = 317,
    decl_msg_typename_nested = 352,
    decl_msg_typename_template = 353,
    decl_msg_namespace_scope = 367,
    decl_msg_template_id = 374,
    decl_msg_rpar_declarator = 378,
};

// Nesting of declarators, parameter lists and specifiers read inside one
// another; input that goes deeper is refused with a diagnostic.
static int decl_depth = 0;
static const int decl_depth_max = 200;
static bool decl_depth_reported = false;

static bool decl_cplusplus()
{
    return settings.flags3 & CFG3_cplusplus;
}

static bool decl_ptr16()
{
    return ty_size_table[ty_ptr] == 2;
}

static bool decl_far_code()
{
    return settings.model & 1;
}

static bool decl_far_data()
{
    return settings.model & 2;
}

// Raises the nesting depth; false (after one report) when the bound is
// reached, and the caller then reads nothing more.
static bool decl_enter()
{
    if (decl_depth >= decl_depth_max) {
        if (!decl_depth_reported) {
            err_error(decl_msg_illegal_combination);
            // The rest of the declaration is passed over, up to ";", "{"
            // or the end of input, so that the levels being left find
            // nothing more to read.
            while (token_cur.code != tok_semi && token_cur.code != tok_lbrace && token_cur.code != tok_eof)
                token_next();
        }
        decl_depth_reported = true;
        return false;
    }
    decl_depth++;
    return true;
}

static void decl_leave()
{
    if (--decl_depth == 0)
        decl_depth_reported = false;
}

// Makes `code` a node above `owned`, taking over the reference to it; the
// new node is held once.
static TypeNode *decl_wrap(uint32_t code, TypeNode *owned)
{
    TypeNode *t = typenode_new(code);
    t->next = owned;
    t->refcount = 1;
    return t;
}

// A permanent basic type, held once more.
static TypeNode *decl_basic(uint32_t code)
{
    TypeNode *t = typenode_basic_types[code];
    if (!t)
        decl_assert(__LINE__);
    t->refcount++;
    return t;
}

// ---------------------------------------------------------------------------
// __declspec, __based and decltype

static const char *const decl_declspec_names[] = {"dllexport", "dllimport", "naked", "thread"};

uint32_t nwc_declspec()
{
    token_next();
    if (token_cur.code != tok_lpar) {
        err_error(decl_msg_lpar_after, "declspec");
        return 0;
    }
    token_next();
    uint32_t bits = 0;
    int i = -1;
    if (token_cur.code == tok_ident) {
        i = string_table_search(4, decl_declspec_names, token_cur.ident);
        token_next();
    }
    bool full_target = settings.flags2 & CFG2_win32;
    switch (i) {
    case 0: bits = mTYexport; break;
    case 1: bits = full_target ? mTYimport : 0; break;
    case 2: bits = mTYnaked; break;
    case 3: bits = full_target ? mTYthread : 0; break;
    default: err_error(decl_msg_declspec); break;
    }
    if (token_cur.code == tok_rpar)
        token_next();
    else
        err_error(decl_msg_rpar);
    return bits;
}

void nwc_based()
{
    token_next();
    bool ok = false;
    int seg = 0;
    if (token_cur.code != tok_lpar) {
        err_error(decl_msg_lpar);
    } else if (token_next() == tok_segname) {
        if (token_next() != tok_lpar) {
            err_error(decl_msg_lpar);
        } else if (token_next() == tok_string) {
            const char *s = token_cur.string;
            if (*s == '_')
                s++;
            static const struct { const char *name; int code; } segs[] = {
                {"CODE", tok_cs}, {"DATA", tok_near}, {"STACK", tok_ss}};
            for (const auto &g : segs)
                if (!strcmp(s, g.name))
                    seg = g.code;
            ok = seg != 0;
            token_next();
        }
    }
    if (!ok) {
        // One message for the construct: the parentheses are passed over.
        err_error(decl_msg_based);
        for (int i = 0; i < 2 && token_cur.code == tok_rpar; i++)
            token_next();
        return;
    }
    for (int i = 0; i < 2; i++) {
        if (token_cur.code == tok_rpar)
            token_next();
        else
            err_error(decl_msg_rpar);
    }
    // The segment keyword becomes the current token; the token after it is
    // read next.
    token_push_back();
    token_cur.code = (uint8_t)seg;
}

// An expression that denotes an object (for the reference that decltype
// gives a parenthesised or lvalue operand).
static bool decl_is_lvalue(ExprNode *e)
{
    switch (e->op) {
    case op_ind:
    case op_bit:
        return true;
    case op_cond:
        return decl_cplusplus() && e->right && e->right->op == op_colon &&
               decl_is_lvalue(e->right->left) && decl_is_lvalue(e->right->right);
    case op_comma:
        return decl_is_lvalue(e->right);
    case op_var: {
        if (!settings.ansi)
            return true;
        Symbol *s = e->sym;
        if (!s)
            return false;
        if (!strncmp(s->name, "_anon_", 6))
            return true;
        return s->type == e->type;
    }
    default:
        return false;
    }
}

TypeNode *nwc_decltype()
{
    if (token_cur.code != tok_decltype)
        decl_assert(__LINE__);
    token_next();
    if (token_cur.code != tok_lpar) {
        err_error(decl_msg_lpar_after, "decltype");
        return decl_basic(ty_int);
    }
    token_next();
    bool parenthesised = token_cur.code == tok_lpar;
    bool saved_suspended = sym_table_suspended;
    unsigned char saved_targs = exp_in_template_args;
    sym_table_suspended = true;
    exp_in_template_args = 0;
    ExprNode *e = exp_comma();
    sym_table_suspended = saved_suspended;
    exp_in_template_args = saved_targs;
    if (token_cur.code == tok_rpar)
        token_next();
    else
        err_error(decl_msg_rpar);
    TypeNode *t;
    if (!e || !e->type) {
        t = decl_basic(ty_int);
    } else if (!parenthesised && e->op == op_var && e->sym && e->sym->type) {
        t = e->sym->type;
        t->refcount++;
    } else if ((parenthesised && e->op == op_var) || decl_is_lvalue(e)) {
        t = decl_wrap(ty_ref, e->type);
        e->type->refcount++;
    } else {
        t = e->type;
        t->refcount++;
    }
    if (e)
        expr_free_tree(e);
    return t;
}

// ---------------------------------------------------------------------------
// Declaration specifiers

// Type-specifier set.
enum : uint32_t {
    decl_T_char = 0x1,
    decl_T_signed = 0x2,
    decl_T_unsigned = 0x4,
    decl_T_short = 0x8,
    decl_T_int = 0x10,
    decl_T_long = 0x20,
    decl_T_llong = 0x40,
    decl_T_float = 0x80,
    decl_T_double = 0x100,
    decl_T_void = 0x200,
    decl_T_bool = 0x400,
    decl_T_wchar = 0x800,
    decl_T_char16 = 0x1000,
    decl_T_char32 = 0x2000,
    decl_T_imaginary = 0x4000,
    decl_T_complex = 0x8000,
    decl_T_tag = 0x10000,       // enum, struct, union or class
    decl_T_name = 0x20000,      // typedef name or template class
    decl_T_decltype = 0x40000,
    decl_T_obtained = decl_T_tag | decl_T_name | decl_T_decltype,
};

// Qualifier set bits are the type word's modifier bits.
static const uint32_t decl_Q_attributes = mTYthread | mTYexport | mTYimport | mTYnaked;

// The state of one run of the specifier loop.
struct DeclSpecState {
    uint32_t sc_set;
    uint32_t types;
    uint32_t quals;
    uint32_t kept_cv;       // const and volatile of a class typedef
    TypeNode *obtained;     // the type of an enum, class, name or decltype (one reference)
    bool dependent;         // a typedef whose type depends on template parameters
    bool typename_seen;
};

static uint32_t decl_type_keyword_bit(int code)
{
    switch (code) {
    case tok_char: return decl_T_char;
    case tok_signed: return decl_T_signed;
    case tok_unsigned: return decl_T_unsigned;
    case tok_short: return decl_T_short;
    case tok_int: return decl_T_int;
    case tok_long: return decl_T_long;
    case tok_int64: return decl_T_llong;
    case tok_float: return decl_T_float;
    case tok_double: return decl_T_double;
    case tok_void: return decl_T_void;
    case tok_bool: return decl_T_bool;
    case tok_wchar_t: return decl_T_wchar;
    case tok_char16_t: return decl_T_char16;
    case tok_char32_t: return decl_T_char32;
    case tok_imaginary: return decl_T_imaginary;
    case tok_complex: return decl_T_complex;
    default: return 0;
    }
}

static uint32_t decl_storage_keyword_bit(int code)
{
    switch (code) {
    case tok_auto: return NWC_SC_auto;
    case tok_static: return NWC_SC_static;
    case tok_extern: return NWC_SC_extern;
    case tok_register: return NWC_SC_register;
    case tok_typedef: return NWC_SC_typedef;
    case tok_inline: return NWC_SC_inline;
    case tok_overload: return NWC_SC_overload;
    case tok_virtual: return NWC_SC_virtual;
    default: return 0;
    }
}

static void decl_long_long_check()
{
    if (ty_size_table[ty_int] == 2)
        err_error(decl_msg_long_long);
}

// Adds a type obtained otherwise (enum, class, name, decltype) to the set,
// taking over one reference to it.
static void decl_add_obtained(DeclSpecState *st, uint32_t bit, TypeNode *type)
{
    if (st->types & (decl_T_tag | decl_T_decltype)) {
        err_error(decl_msg_after_struct);
        st->types = 0;
    } else if (st->types & bit) {
        err_error(decl_msg_illegal_combination);
        typenode_release(type);
        return;
    }
    st->types |= bit;
    typenode_release(st->obtained);
    st->obtained = type;
}

static void decl_add_type_keyword(DeclSpecState *st, int code)
{
    uint32_t bit = decl_type_keyword_bit(code);
    if (bit == decl_T_long && (st->types & decl_T_long) && !(st->types & decl_T_llong)) {
        decl_long_long_check();
        st->types = (st->types & ~decl_T_long) | decl_T_llong;
        return;
    }
    if (bit == decl_T_llong)
        decl_long_long_check();
    if (st->types & (decl_T_tag | decl_T_decltype)) {
        err_error(decl_msg_after_struct);
        st->types = bit;
        typenode_release(st->obtained);
        st->obtained = nullptr;
        return;
    }
    if ((st->types & bit) || (bit == decl_T_long && (st->types & decl_T_llong))) {
        err_error(decl_msg_illegal_combination);
        return;
    }
    st->types |= bit;
}

// The storage class of a declaration at the current level from the set of
// storage-class keywords.
static int decl_storage_class(uint32_t set)
{
    int level = nwc_level;
    switch (set) {
    case 0:
        if (level == 0)
            return decl_cplusplus() ? cpp_default_sclass : sc_global;
        return level == 1 ? sc_parameter : sc_auto;
    case NWC_SC_auto:
        if (level == 0 || level == 1)
            break;
        return sc_auto;
    case NWC_SC_static:
        if (level == 1)
            break;
        return sc_static;
    case NWC_SC_extern:
        if (level == 1)
            break;
        return sc_extern;
    case NWC_SC_register:
        if (level == 0)
            break;
        return level == 1 ? sc_regpar : sc_register;
    case NWC_SC_typedef:
        return sc_typedef;
    case NWC_SC_inline:
        return sc_inline;
    case NWC_SC_static | NWC_SC_inline:
        return sc_sinline;
    case NWC_SC_overload:
        if (settings.ansi)
            break;
        return sc_overload;
    case NWC_SC_virtual:
        if (level != -1)
            break;
        return NWC_SC_VIRTUAL_MEMBER;
    default:
        break;
    }
    err_error(decl_msg_storage_class, "");
    return sc_static;
}

// The base type from the type-specifier set; int (and *bad set) for a
// combination that names no type.
static TypeNode *decl_base_from_keywords(DeclSpecState *st, bool *bad)
{
    uint32_t t = st->types;
    if (t & decl_T_obtained) {
        if ((t & ~decl_T_obtained) || !st->obtained) {
            *bad = true;
            return decl_basic(ty_int);
        }
        TypeNode *r = st->obtained;
        st->obtained = nullptr;
        return r;
    }
    // long long with signed and/or int, or unsigned.
    uint32_t code = ~0u;
    bool imaginary = t & decl_T_imaginary, complex = t & decl_T_complex;
    if (imaginary || complex) {
        if (imaginary && complex) {
            code = ~0u;
        } else {
            uint32_t rest = t & ~(decl_T_imaginary | decl_T_complex);
            if (rest == decl_T_float)
                code = imaginary ? ty_ifloat : ty_cfloat;
            else if (rest == decl_T_double)
                code = imaginary ? ty_idouble : ty_cdouble;
            else if (rest == (decl_T_long | decl_T_double))
                code = imaginary ? ty_ildouble : ty_cldouble;
            if (code != ~0u && !(ty_size_table[ty_int] == 4 && (settings.flags2 & CFG2_win32) &&
                                 settings.inline8087)) {
                err_error(decl_msg_complex_model);
                return decl_basic(ty_int);
            }
        }
    } else {
        static const struct { uint32_t set; uint32_t code; } table[] = {
            {0, ty_int},
            {decl_T_char, ty_char},
            {decl_T_signed | decl_T_char, ty_schar},
            {decl_T_unsigned | decl_T_char, ty_uchar},
            {decl_T_short, ty_short},
            {decl_T_signed | decl_T_short, ty_short},
            {decl_T_short | decl_T_int, ty_short},
            {decl_T_signed | decl_T_short | decl_T_int, ty_short},
            {decl_T_unsigned | decl_T_short, ty_ushort},
            {decl_T_unsigned | decl_T_short | decl_T_int, ty_ushort},
            {decl_T_int, ty_int},
            {decl_T_signed, ty_int},
            {decl_T_signed | decl_T_int, ty_int},
            {decl_T_unsigned, ty_uint},
            {decl_T_unsigned | decl_T_int, ty_uint},
            {decl_T_long, ty_long},
            {decl_T_signed | decl_T_long, ty_long},
            {decl_T_long | decl_T_int, ty_long},
            {decl_T_signed | decl_T_long | decl_T_int, ty_long},
            {decl_T_unsigned | decl_T_long, ty_ulong},
            {decl_T_unsigned | decl_T_long | decl_T_int, ty_ulong},
            {decl_T_llong, ty_llong},
            {decl_T_signed | decl_T_llong, ty_llong},
            {decl_T_llong | decl_T_int, ty_llong},
            {decl_T_signed | decl_T_llong | decl_T_int, ty_llong},
            {decl_T_unsigned | decl_T_llong, ty_ullong},
            {decl_T_unsigned | decl_T_llong | decl_T_int, ty_ullong},
            {decl_T_float, ty_float},
            {decl_T_double, ty_double},
            {decl_T_long | decl_T_double, ~1u},
            {decl_T_void, ty_void},
            {decl_T_bool, ty_bool},
            {decl_T_wchar, ~2u},
            {decl_T_char16, ty_char16},
            {decl_T_char32, ty_dchar},
        };
        for (const auto &row : table)
            if (row.set == t)
                code = row.code;
        if (code == ~1u)
            code = (settings.flags2 & CFG2_win32) ? ty_ldouble : ty_double_alias;
        else if (code == ~2u)
            code = ty_wchar;   // no setting of this tool makes wchar_t 4 bytes
    }
    if (code == ~0u) {
        *bad = true;
        return decl_basic(ty_int);
    }
    if (code == ty_char) {
        typenode_plain_char->refcount++;
        return typenode_plain_char;
    }
    return decl_basic(code);
}

// Gives the tokens of `Class :: name` back: the name (the current token) is
// read again after a `::` that follows a parser-made token for the class.
static void decl_give_back_qualified(Symbol *cls)
{
    token_push_back();
    token_cur.code = tok_colcol;
    token_push_back();
    token_set_symbol(&token_cur, cls);
}

// Skips a template argument list at "<", brackets counted.
static void decl_skip_angle_list()
{
    int depth = 0;
    do {
        if (token_cur.code == tok_lt)
            depth++;
        else if (token_cur.code == tok_gt)
            depth--;
        else if (token_cur.code == tok_eof || token_cur.code == tok_semi)
            return;
        token_next();
    } while (depth > 0);
}

// A chain of dependent-name types for `:: [template] ident [<...>]` ...
// after a type that stands for a template parameter or a dependent name.
static TypeNode *decl_dependent_chain(TypeNode *owned)
{
    while (token_cur.code == tok_colcol) {
        token_next();
        if (token_cur.code == tok_template)
            token_next();
        if (token_cur.code != tok_ident) {
            err_error(decl_msg_ident_expected);
            break;
        }
        TypeNode *t = decl_wrap(ty_ident, owned);
        t->ident = mem_copy_string(token_cur.ident);
        t->tflags |= TF_dependent;
        owned = t;
        token_next();
        if (token_cur.code == tok_lt)
            decl_skip_angle_list();
    }
    return owned;
}

static bool decl_is_dependent_type(TypeNode *t)
{
    return t && (tybasic(t->ty) == ty_ident || (t->tflags & TF_dependent) || typenode_is_dependent(t));
}

// The access check of a member type named through its class: from the
// current member function's class when that derives from the naming class,
// else from the naming class.
static void decl_check_member_access(Symbol *member, Symbol *naming)
{
    Symbol *func = sym_current_function;
    Symbol *from = naming;
    Symbol *own = func && func->finfo ? func->finfo->member_of : nullptr;
    if (own && exp_derived_from(own, naming, nullptr))
        from = own;
    cpp_check_access(member, func, from);
}

// Decides what a looked-up name gives the specifiers. The current token
// is the name. Returns false when the specifiers end here (the tokens are
// left for the declarator or an expression).
static bool decl_name_specifier(DeclSpecState *st, Symbol *s)
{
    bool cpp = decl_cplusplus();
    for (int guard = 0; s && guard < 1000; guard++) {
        switch (s->sclass) {
        case sc_typedef: {
            TypeNode *type = s->type;
            if (!type)
                return false;
            if (cpp && (scopestack_in_template() || st->typename_seen) && decl_is_dependent_type(type) &&
                token_peek() == tok_colcol) {
                token_next();
                type->refcount++;
                TypeNode *chain = decl_dependent_chain(type);
                decl_add_obtained(st, decl_T_name, chain);
                st->dependent = true;
                return true;
            }
            if (cpp && tybasic(type->ty) == ty_struct && type->tag) {
                st->kept_cv |= type->ty & (mTYconst | mTYvolatile);
                s = type->tag;
                continue;
            }
            TypeNode *copy = typenode_copy(type);
            copy->typedef_sym = s;
            copy->refcount = 1;
            if (cpp && decl_is_dependent_type(type))
                st->dependent = true;
            decl_add_obtained(st, decl_T_name, copy);
            token_next();
            return true;
        }
        case sc_template:
            if (!cpp)
                return false;
            if (scopestack_in_template()) {
                token_next();
                TypeNode *t = template_class_type(s);
                if (!t)
                    return false;
                t->refcount++;
                if (token_cur.code == tok_colcol) {
                    t = decl_dependent_chain(t);
                    st->dependent = true;
                }
                decl_add_obtained(st, decl_T_name, t);
                return true;
            }
            token_next();
            s = template_class_instance(s, 2);
            if (!s)
                return false;
            // The instance's tag is decided again; its name is no longer
            // the current token.
            if (s->type) {
                if (token_cur.code == tok_colcol) {
                    token_push_back();
                    token_set_symbol(&token_cur, s);
                    continue;
                }
                s->type->refcount++;
                decl_add_obtained(st, decl_T_tag, s->type);
                return true;
            }
            return false;
        case sc_struct:
        case sc_enum: {
            if (!cpp || !s->type)
                return false;
            token_next();
            if (token_cur.code != tok_colcol) {
                s->type->refcount++;
                decl_add_obtained(st, decl_T_tag, s->type);
                return true;
            }
            token_next();
            if (token_cur.code == tok_template)
                token_next();
            Symbol *m = nullptr;
            if (token_cur.code == tok_ident) {
                // The class's own name is the class itself, except before
                // "(", where it names a constructor for the declarator.
                if (!strcmp(token_cur.ident, s->name))
                    m = token_peek() == tok_lpar ? nullptr : s;
                else if (s->sclass == sc_struct)
                    m = cpp_find_member(s, token_cur.ident, 0);
            }
            if (m && (m->sclass == sc_typedef || m->sclass == sc_struct || m->sclass == sc_enum ||
                      m->sclass == sc_template)) {
                if (m == s) {
                    token_next();
                    s->type->refcount++;
                    decl_add_obtained(st, decl_T_tag, s->type);
                    return true;
                }
                if (m->sclass != sc_typedef && (nwc_level != 0 || struct_current_class))
                    decl_check_member_access(m, s);
                s = m;
                continue;
            }
            decl_give_back_qualified(s);
            return false;
        }
        case sc_namespace:
            if (!cpp)
                return false;
            token_next();
            s = nspace_qualified_member(s);
            if (!s)
                return false;
            continue;
        case sc_alias:
            s = s->alias_target;
            continue;
        default:
            if (cpp && s->hidden && token_peek() == tok_colcol) {
                s = s->hidden;
                continue;
            }
            return false;
        }
    }
    return false;
}

// The specifier loop shared by nwc_specifier_parse and nwc_decl_specifiers.
static int decl_specifiers(uint32_t *sc_set, int *sclass, TypeNode **type, bool storage_allowed)
{
    DeclSpecState st{};
    if (sc_set)
        st.sc_set = *sc_set & NWC_SC_typedef;
    bool cpp = decl_cplusplus();
    bool any_storage = false;
    bool any_type = false;
    bool ended_without_type = false;
    if (!decl_enter()) {
        *type = decl_basic(ty_int);
        return 0;
    }
    for (bool more = true; more;) {
        int code = token_cur.code;
        if (uint32_t bit = decl_storage_keyword_bit(code)) {
            token_next();
            any_storage = true;
            if (!storage_allowed) {
                err_error(decl_msg_storage_class, "");
                continue;
            }
            if (st.sc_set & bit)
                err_error(decl_msg_storage_class, "");
            st.sc_set |= bit;
            if (bit == NWC_SC_extern && cpp && nwc_level == -1)
                struct_current_class = nullptr;
            continue;
        }
        if (decl_type_keyword_bit(code)) {
            token_next();
            decl_add_type_keyword(&st, code);
            any_type = true;
            continue;
        }
        switch (code) {
        case tok_const:
        case tok_volatile:
        case tok_thread_local: {
            uint32_t q = code == tok_const ? mTYconst : code == tok_volatile ? mTYvolatile : mTYthread;
            if (st.quals & q)
                err_error(decl_msg_illegal_combination);
            st.quals |= q;
            token_next();
            continue;
        }
        case tok_restrict:
        case tok_unaligned:
            token_next();
            continue;
        case tok_declspec: {
            uint32_t q = nwc_declspec();
            if (st.quals & q)
                err_error(decl_msg_illegal_combination);
            st.quals |= q;
            continue;
        }
        case tok_enum: {
            TypeNode *t = enum_declaration();
            if (!t)
                t = typenode_basic_types[ty_int];
            t->refcount++;
            decl_add_obtained(&st, decl_T_tag, t);
            any_type = true;
            continue;
        }
        case tok_struct:
        case tok_union:
        case tok_class: {
            token_next();
            TypeNode *t = struct_specifier(code, nullptr, nullptr, nullptr);
            if (!t)
                t = typenode_basic_types[ty_int];
            any_type = true;
            if (cpp && tybasic(t->ty) == ty_struct && t->tag) {
                Symbol *tag = t->tag;
                if (token_cur.code == tok_colcol) {
                    token_push_back();
                    token_set_ident(tag->name);
                    Symbol *s = scopestack_lookup(tag->name, SCOPE_mask_cpp | SCOPE_want_tag);
                    if (!s)
                        s = tag;
                    if (decl_name_specifier(&st, s))
                        continue;
                    more = false;
                    continue;
                }
                if (nwc_level >= 2 && token_cur.code == tok_lpar && tag->sinfo && tag->sinfo->ctor) {
                    token_push_back();
                    token_set_ident(tag->name);
                    ended_without_type = true;
                    more = false;
                    continue;
                }
            }
            t->refcount++;
            decl_add_obtained(&st, decl_T_tag, t);
            continue;
        }
        case tok_decltype:
            if (!cpp) {
                more = false;
                continue;
            }
            decl_add_obtained(&st, decl_T_decltype, nwc_decltype());
            any_type = true;
            continue;
        case tok_typename: {
            if (!cpp) {
                more = false;
                continue;
            }
            token_next();
            st.typename_seen = true;
            if (token_cur.code == tok_colcol) {
                if (!scopestack_in_template())
                    err_error(decl_msg_typename_template);
                continue;
            }
            if (token_cur.code == tok_ident) {
                Symbol *s = scopestack_lookup(token_cur.ident, SCOPE_mask_cpp);
                if (any_type || (!(s && s->sclass == sc_template) && !scopestack_in_template()))
                    err_error(decl_msg_typename_template);
                if (s && decl_name_specifier(&st, s)) {
                    any_type = true;
                    continue;
                }
                more = false;
                continue;
            }
            err_error(decl_msg_typename_nested);
            more = false;
            continue;
        }
        case tok_namespace:
            if (!cpp) {
                more = false;
                continue;
            }
            err_error(decl_msg_namespace_scope);
            token_next();
            nspace_definition();
            continue;
        case tok_using:
            if (!cpp) {
                more = false;
                continue;
            }
            token_next();
            nspace_using();
            more = false;
            continue;
        case tok_ident:
        case tok_symbol:
        case tok_colcol: {
            if (code == tok_symbol && (any_type || (st.types & decl_T_obtained)))
                decl_assert(__LINE__);
            if (code == tok_ident && (st.types || any_type)) {
                more = false;
                continue;
            }
            Symbol *s = nullptr;
            if (code == tok_symbol) {
                s = token_cur.symbol;
            } else if (code == tok_ident) {
                s = scopestack_lookup(token_cur.ident, cpp ? SCOPE_mask_cpp : SCOPE_mask_c);
            } else {
                if (!cpp || st.types || any_type) {
                    more = false;
                    continue;
                }
                int next = token_peek();
                if (next != tok_ident) {
                    more = false;   // "::new", "::delete" and the rest
                    continue;
                }
                token_next();
                s = scopestack_lookup(token_cur.ident, SCOPE_global);
                if (!s || !decl_name_specifier(&st, s)) {
                    // The name is the declarator's: give the "::" back.
                    token_push_back();
                    token_cur.code = tok_colcol;
                    more = false;
                    continue;
                }
                any_type = true;
                continue;
            }
            if (s && decl_name_specifier(&st, s)) {
                any_type = true;
                continue;
            }
            more = false;
            continue;
        }
        case tok_semi:
            if (settings.ansi && !(st.types & decl_T_obtained) && !scopestack_in_template() &&
                (st.types || st.quals || st.sc_set))
                err_error(decl_msg_empty_decl);
            more = false;
            continue;
        default:
            more = false;
            continue;
        }
    }

    bool bad = false;
    TypeNode *base = decl_base_from_keywords(&st, &bad);
    typenode_release(st.obtained);
    st.obtained = nullptr;
    if (bad)
        err_error(decl_msg_illegal_combination);
    if (sclass)
        *sclass = bad ? sc_static : decl_storage_class(st.sc_set);
    else if (sc_set)
        *sc_set = st.sc_set;
    uint32_t mods = st.quals | st.kept_cv;
    if (mods)
        typenode_set_word(&base, base->ty | mods);
    if (st.dependent && cpp && !(base->tflags & TF_dependent)) {
        TypeNode *d = typenode_mark_dependent(base);
        if (d != base) {
            d->refcount++;
            typenode_release(base);
            base = d;
        }
    }
    *type = base;
    decl_leave();
    if (ended_without_type)
        return 0;
    int result = 0;
    if (any_storage)
        result |= NWC_SPEC_sclass;
    if (any_type || st.types || (st.quals & (mTYconst | mTYvolatile)))
        result |= NWC_SPEC_type;
    if (st.quals & decl_Q_attributes)
        result |= NWC_SPEC_attr;
    return result;
}

int nwc_specifier_parse(uint32_t *sc_set, int *sclass, TypeNode **type)
{
    return decl_specifiers(sc_set, sclass, type, sc_set || sclass);
}

int nwc_decl_specifiers(TypeNode **type)
{
    return decl_specifiers(nullptr, nullptr, type, false);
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
            err_error(decl_msg_far16);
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
        err_error(decl_msg_keyword_unsupported);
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
        err_error(decl_msg_illegal_combination);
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
    err_error(decl_msg_illegal_combination);
    return ty_ref;
}

// Puts a new node of `code` above the type in *slot (a pointer, reference
// or member pointer) with the pending calling convention and linkage kind,
// then reads the qualifiers after it.
static void decl_pointer_level(TypeNode **slot, TypeNode ***base_slot, uint32_t code, DeclPending *p,
                               Symbol *member_class)
{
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
                err_error(decl_msg_illegal_combination);
            token_next();
            continue;
        }
        default:
            return;
        }
        if (t->ty & q)
            err_error(decl_msg_illegal_combination);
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
        err_error(decl_msg_abstract_ident, text);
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
        err_error(decl_msg_illegal_combination);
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
        if (token_cur.code == tok_lt) {
            int depth = 0;
            do {
                if (token_cur.code == tok_lt)
                    depth++;
                else if (token_cur.code == tok_gt)
                    depth--;
                else if (token_cur.code == tok_eof || token_cur.code == tok_semi)
                    break;
                save();
            } while (depth > 0);
        }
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
static bool decl_cpp_name(DeclState *ds, TypeNode **slot, TypeNode ***base_slot, DeclPending *p)
{
    bool global = false;
    Symbol *ns = nullptr, *cls = nullptr;
    if (token_cur.code == tok_colcol) {
        token_next();
        global = true;
        if (token_cur.code != tok_ident && token_cur.code != tok_operator && token_cur.code != tok_tilde) {
            err_error(decl_msg_ident_expected);
            return false;
        }
    }
    for (int guard = 0; guard < 10000; guard++) {
        int code = token_cur.code;
        if (code == tok_operator) {
            token_next();
            int oper = 0;
            TypeNode *conv = nullptr;
            const char *encoded = mangle_operator_after_keyword(&oper, &conv);
            nwc_decl_oper = oper;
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
                err_error(decl_msg_ident_expected);
                return false;
            }
            if (cls) {
                if (strcmp(token_cur.ident, cls->name))
                    err_error(decl_msg_dtor_name, cls->name);
                decl_take_name(ds, "?1", p);
            } else {
                if (ds->mode != NWC_DECL_named)
                    err_error(decl_msg_abstract_ident, "~");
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
            err_error(decl_msg_ident_expected);
            return false;
        }
        char text[TOKEN_IDENT_BUF];
        snprintf(text, sizeof text, "%s", code == tok_ident ? token_cur.ident : token_cur.symbol->name);
        int next = token_peek();
        if (cls && code == tok_ident && !strcmp(text, cls->name) && next != tok_colcol) {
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
            err_error(decl_msg_not_class_template, text);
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
                decl_pointer_level(slot, base_slot, ty_memptr, p, q);
                return true;
            }
            continue;
        }
        if (q && q->sclass == sc_typedef && q->type && tybasic(q->type->ty) == ty_ident &&
            token_cur.code == tok_star) {
            token_next();
            decl_pointer_level(slot, base_slot, ty_memptr, p, q);
            return true;
        }
        err_error(decl_msg_class_before_colcol, text);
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
                    err_error(decl_msg_illegal_combination);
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
                decl_assert(__LINE__);
            if (token_cur.code == tok_rpar)
                token_next();
            else if (!decl_depth_reported)
                err_error(decl_msg_rpar_declarator);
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
        err_error(decl_msg_illegal_combination);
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
        int64_t v = msc_int_const_expr();
        if (v <= 0) {
            err_error(decl_msg_dimension, (int)v);
            v = v < 0 ? 1 : 0;
        }
        a->dim = (uint32_t)v;
    } else {
        ExprNode *e = exp_assign();
        bool integral = e && e->type && (ty_attr_table[tybasic(e->type->ty)] & TYA_integral);
        if (!integral && !(e && e->type && scopestack_in_template() && decl_is_dependent_type(e->type)))
            err_error(decl_msg_integral);
        if (e)
            e = evalu8_fold_sizeof(e);
        if (e && e->op == op_const && integral) {
            int64_t v = expr_value_int(e);
            expr_free_tree(e);
            if (v < 0 || (v == 0 && settings.ansi)) {
                err_error(decl_msg_dimension, (int)v);
                v = v < 0 ? 1 : 0;
            }
            a->dim = (uint32_t)v;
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
        err_error(decl_msg_rbracket);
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
                err_error(decl_msg_explicit_params);
            return suffix_slot;
        }
        if (c == tok_lpar) {
            if (ds->mode == NWC_DECL_new)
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
        decl_assert(__LINE__);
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
    decl_parse(&ds, &result, &p);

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
                        err_error(decl_msg_conversion_return);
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
                if (nwc_decl_oper == op_new || nwc_decl_oper == op_delete || nwc_decl_oper == op_new_array ||
                    nwc_decl_oper == op_delete_array)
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
    nwc_decl_flags = r.flags;
    nwc_decl_vla_dim = r.vla;
}

// One parameter after its specifiers: its declarator, the adjustments of
// its type and its default argument.
static void decl_parameter(TypeNode *func, TypeNode *spec_type)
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
    Param *p = paramlist_append(&func->params, t);
    typenode_release(t);
    if (pname[0])
        p->name = mem_copy_string(pname);
    if (cpp && token_cur.code == tok_assign) {
        token_next();
        if (scopestack_in_template()) {
            decl_collect_default(false);
            p->default_expr = expr_make_int_const(typenode_basic_types[ty_int], 1);
        } else if (nwc_level == -1) {
            p->default_tokens = decl_collect_default(true);
        } else {
            p->default_expr = exp_decay(exp_assign());
        }
    }
}

TypeNode *nwc_param_list(TypeNode *type, char *name)
{
    if (!type)
        decl_assert(__LINE__);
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
            err_error(decl_msg_rpar);
        token_next();
    } else {
        if (cpp && nwc_lookahead_is_decl() == 2) {
            typenode_release(f);
            decl_leave();
            return nullptr;
        }
        DeclResults saved = decl_save_results();
        if (token_cur.code == tok_register)
            token_next();
        TypeNode *spec = nullptr;
        int seen = nwc_decl_specifiers(&spec);
        if (!seen && !cpp && token_cur.code == tok_ident) {
            typenode_release(spec);
            f->tflags &= ~TF_prototype;
            if (nwc_level == 0 && name && name[0] && nwc_prototype_depth == 1 && !decl_kr_this) {
                Symbol *earlier = scopestack_lookup(name, SCOPE_mask_c);
                nwc_kr_identifier_list(earlier ? earlier->type : nullptr, f);
            } else {
                err_error(decl_msg_params_context);
                decl_skip_to_rpar();
            }
        } else {
            // The parameters' names are visible to the later parameters'
            // declarators (a dimension may name an earlier parameter).
            scopestack_push(nullptr, (ScopeLookup)paramlist_get_symbol, SCOPE_prototype);
            ScopeLevel *params_level = scope_stack;
            if (tybasic(spec->ty) == ty_void && !(spec->ty & ~TY_MASK_CODE) && !spec->typedef_sym &&
                token_cur.code == tok_rpar) {
                typenode_release(spec);
                f->tflags |= TF_fixed;
            } else {
                for (int count = 0;; count++) {
                    decl_parameter(f, spec);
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
                                err_error(decl_msg_rpar);
                                decl_skip_to_rpar();
                            }
                            break;
                        }
                        nwc_decl_specifiers(&spec);
                        continue;
                    }
                    if (!decl_depth_reported)
                        err_error(decl_msg_rpar);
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
            err_error(decl_msg_params_context);
            f->ty = (f->ty & ~TY_MASK_CODE) | ty_far_cfunc;
            break;
        default:
            break;
        }
    }
    if (token_cur.code == tok_rpar)
        token_next();
    else if (!decl_depth_reported)
        err_error(decl_msg_rpar_params);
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
    while (token_cur.code != tok_rpar) {
        if (token_cur.code == tok_ident) {
            Param *p = paramlist_append(&nwc_kr_params, nullptr);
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
        err_error(decl_msg_ident_expected);
        decl_skip_to_rpar();
        break;
    }
    if (count > allowed)
        err_error(decl_msg_arg_count, allowed, "function", count);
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
        err_error(decl_msg_ident_expected);
        return nullptr;
    }
    Symbol *s = scopestack_lookup(token_cur.ident, global ? SCOPE_global : SCOPE_mask_cpp);
    if (!s) {
        err_error(decl_msg_undefined, token_cur.ident);
        token_next();
        return nullptr;
    }
    if (want_template && s->sclass != sc_template && s->sclass != sc_functempl)
        err_error(decl_msg_template_id);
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
                err_error(decl_msg_ident_expected);
                return s;
            }
            Symbol *m = s->sclass == sc_struct ? cpp_find_member(s, token_cur.ident, 0) : nullptr;
            if (!m) {
                err_error(decl_msg_undefined, token_cur.ident);
                token_next();
                return nullptr;
            }
            token_next();
            s = m;
        } else if (s->sclass == sc_namespace && token_cur.code == tok_colcol) {
            s = nspace_qualified_member(s);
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
