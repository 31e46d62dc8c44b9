// Declaration specifiers: the storage classes, type keywords, qualifiers
// and type names at the start of a declaration give the base type;
// __declspec, __based and decltype.
#include "parser/nwc_internal.h"

// ---------------------------------------------------------------------------
// __declspec, __based and decltype

static const char *const decl_declspec_names[] = {"dllexport", "dllimport", "naked", "thread"};

// Entered with the __declspec keyword as the current token; leaves the token after ")" current.
// The result holds mTY modifier bits for the caller to merge into its qualifiers. It is 0 after a
// missing "(", where nothing past the keyword is consumed.
uint32_t nwc_declspec()
{
    token_next();
    if (token_cur.code != tok_lpar) {
        err_error(MSG_lpar_expected_after, "declspec");
        return 0;
    }
    token_next();
    uint32_t bits = 0;
    int i = -1;
    if (token_cur.code == tok_ident) {
        // The index found picks the case below by position, so the order of decl_declspec_names
        // and the case numbers must change together. An operand that is no identifier leaves i at
        // -1, is not consumed, and so draws the ")" message as well as the unsupported one.
        i = string_table_search(4, decl_declspec_names, token_cur.ident);
        token_next();
    }
    // Without CFG2_win32, dllimport and thread are still accepted without a message but add no
    // bit; dllexport and naked count on every target.
    bool full_target = settings.flags2 & CFG2_win32;
    switch (i) {
    case 0: bits = mTYexport; break;
    case 1: bits = full_target ? mTYimport : 0; break;
    case 2: bits = mTYnaked; break;
    case 3: bits = full_target ? mTYthread : 0; break;
    default: err_error(MSG_unsupported_declspec); break;
    }
    if (token_cur.code == tok_rpar)
        token_next();
    else
        err_error(MSG_rpar_expected);
    return bits;
}

// Accepts __based(__segname("...")) and replaces the whole construct in the token stream with one
// segment keyword, so that the caller goes on as if that keyword had been written. After an error
// no keyword is put in.
void nwc_based()
{
    token_next();
    bool ok = false;
    int seg = 0;
    if (token_cur.code != tok_lpar) {
        err_error(MSG_lpar_expected);
    } else if (token_next() == tok_segname) {
        if (token_next() != tok_lpar) {
            err_error(MSG_lpar_expected);
        } else if (token_next() == tok_string) {
            const char *s = token_cur.string;
            // One leading underscore is optional: "_CODE" and "CODE" both give tok_cs.
            if (*s == '_')
                s++;
            static const struct { const char *name; int code; } segs[] = {
                {"CODE", tok_cs}, {"DATA", tok_near}, {"STACK", tok_ss}};
            // An unknown name leaves seg at 0, which ok then treats as failure; the token codes in
            // the table must therefore be non-zero.
            for (const auto &g : segs)
                if (!strcmp(s, g.name))
                    seg = g.code;
            ok = seg != 0;
            token_next();
        }
    }
    if (!ok) {
        // One message for the construct: the parentheses are passed over.
        err_error(MSG_unsupported_based);
        // At most the two closing parentheses of the construct are passed, and just where they are
        // the current token. After an unknown segment name the string is consumed already, so both
        // go; after __based(x) the current token is x and nothing is passed.
        for (int i = 0; i < 2 && token_cur.code == tok_rpar; i++)
            token_next();
        return;
    }
    // One ")" closes __segname and one closes __based; each that is missing gets its own message,
    // and the keyword is delivered all the same.
    for (int i = 0; i < 2; i++) {
        if (token_cur.code == tok_rpar)
            token_next();
        else
            err_error(MSG_rpar_expected);
    }
    // The segment keyword becomes the current token; the token after it is
    // read next.
    token_push_back();
    // Must follow the push-back, which keeps the token after the construct; overwriting the code
    // first would lose it. For "_STACK" the caller now sees tok_ss and then the kept token.
    token_cur.code = (uint8_t)seg;
}

// An expression that denotes an object (for the reference that decltype
// gives a parenthesised or lvalue operand).
static bool decl_is_lvalue(ExprNode *e)
{
    // Works on the operator at the top of the tree and descends just where an operand decides the
    // answer: both arms of a conditional, the right side of a comma.
    switch (e->op) {
    case op_ind:
    case op_bit:
        return true;
    case op_cond:
        // The arms hang below an op_colon node on the right. Both must be lvalues, and in C a
        // conditional is not one whatever its arms are.
        return decl_cplusplus() && e->right && e->right->op == op_colon &&
               decl_is_lvalue(e->right->left) && decl_is_lvalue(e->right->right);
    case op_comma:
        return decl_is_lvalue(e->right);
    case op_var: {
        // Outside ansi mode a variable node counts as an lvalue without a look at its symbol.
        if (!settings.ansi)
            return true;
        Symbol *s = e->sym;
        if (!s)
            return false;
        if (!strncmp(s->name, "_anon_", 6))
            return true;
        // Compares node addresses, not the structure of the types: an expression that was given a
        // type node other than its symbol's own is not taken for the object itself.
        return s->type == e->type;
    }
    default:
        return false;
    }
}

// Returns a type on which the caller holds one reference, on the error paths too, where it is int.
// The current token must be decltype; on return the operand and its ")" are passed.
TypeNode *nwc_decltype()
{
    if (token_cur.code != tok_decltype)
        nwc_assert(NWC_IE_decltype_token);
    token_next();
    if (token_cur.code != tok_lpar) {
        err_error(MSG_lpar_expected_after, "decltype");
        return decl_basic(ty_int);
    }
    token_next();
    // Tells just that the operand begins with "(". It is set for "(a) + b" as well as for "(a)",
    // which is why the reference case below also asks for op_var at the top of the tree.
    bool parenthesised = token_cur.code == tok_lpar;
    // Both settings belong to the surrounding parse and are put back straight after the operand.
    // Nothing may return between here and there, or the caller would go on with the operand's
    // settings.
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
        err_error(MSG_rpar_expected);
    TypeNode *t;
    // An operand without a type becomes int, so callers need no null check.
    if (!e || !e->type) {
        t = decl_basic(ty_int);
    } else if (!parenthesised && e->op == op_var && e->sym && e->sym->type) {
        // An unparenthesised name gives the type its symbol was declared with, read from the
        // symbol rather than from the expression node. With "int x", decltype(x) is int, while
        // decltype((x)) takes the next branch and is a reference to int.
        t = e->sym->type;
        t->refcount++;
    } else if ((parenthesised && e->op == op_var) || decl_is_lvalue(e)) {
        // decl_wrap takes over a reference to its operand, so the count is raised for the new
        // node; the expression tree keeps its own until it is freed.
        t = decl_wrap(ty_ref, e->type);
        e->type->refcount++;
    } else {
        t = e->type;
        t->refcount++;
    }
    // Freed last: by now t holds its own reference and no longer depends on the tree.
    if (e)
        expr_free_tree(e);
    return t;
}

// ---------------------------------------------------------------------------
// Declaration specifiers

// Type-specifier set.
enum : uint32_t {
    // One bit for each keyword makes the set independent of the order written: "unsigned long int"
    // and "int unsigned long" both give 0x4 | 0x20 | 0x10 = 0x34, and the table in
    // decl_base_from_keywords needs a single row for them.
    decl_T_char = 0x1,
    decl_T_signed = 0x2,
    decl_T_unsigned = 0x4,
    decl_T_short = 0x8,
    decl_T_int = 0x10,
    decl_T_long = 0x20,
    // Set by the 64-bit keyword, or in place of decl_T_long when a second "long" arrives; the two
    // bits together name no type.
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
    // The bits whose type node lies in DeclSpecState::obtained. None of them may be combined with
    // a keyword bit.
    decl_T_obtained = decl_T_tag | decl_T_name | decl_T_decltype,
};

// The state of one run of the specifier loop.
struct DeclSpecState {
    // NWC_SC_ bits, one for each storage-class keyword read so far.
    uint32_t sc_set;
    uint32_t types;
    // mTY modifier bits from const, volatile, thread_local and __declspec; they are applied to the
    // base type after the loop.
    uint32_t quals;
    uint32_t kept_cv;       // const and volatile of a class typedef
    TypeNode *obtained;     // the type of an enum, class, name or decltype (one reference)
    bool dependent;         // a typedef whose type depends on template parameters
    // Lets a dependent typedef followed by "::" be read as a dependent name outside a template
    // too.
    bool typename_seen;
};

// The result 0 doubles as the test that the token is no type keyword; decl_specifiers relies on it
// to reach its switch.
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

// Here too 0 means that the token is some other kind, so an NWC_SC_ value of 0 could not be
// recognised.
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

// Reports a 64-bit integer on a target whose int has 2 bytes. It does not stop anything: the
// callers still record the type.
static void decl_long_long_check()
{
    if (ty_size_table[ty_int] == 2)
        err_error(MSG_long_long_16);
}

// Adds a type obtained otherwise (enum, class, name, decltype) to the set,
// taking over one reference to it.
static void decl_add_obtained(DeclSpecState *st, uint32_t bit, TypeNode *type)
{
    // A further type after a class, enum or decltype is taken as the start of the next
    // declaration: the set is emptied and the new type replaces the old. In "struct S { } T x;"
    // the base type becomes T.
    if (st->types & (decl_T_tag | decl_T_decltype)) {
        err_error(MSG_missing_semi_after_struct);
        st->types = 0;
    } else if (st->types & bit) {
        // Reached for a second typedef name or template type. The first one stays, and the
        // reference handed over for the second is given up here, since the caller no longer owns
        // it.
        err_error(MSG_illegal_combination);
        typenode_release(type);
        return;
    }
    st->types |= bit;
    // The field owns a single reference, so the old one is released before the new type goes in. A
    // name added after plain keywords is not refused here; decl_base_from_keywords finds that
    // mixture.
    typenode_release(st->obtained);
    st->obtained = type;
}

static void decl_add_type_keyword(DeclSpecState *st, int code)
{
    uint32_t bit = decl_type_keyword_bit(code);
    // The second "long" turns 0x20 into 0x40. A third then finds decl_T_llong set and falls
    // through to the illegal combination below.
    if (bit == decl_T_long && (st->types & decl_T_long) && !(st->types & decl_T_llong)) {
        decl_long_long_check();
        st->types = (st->types & ~decl_T_long) | decl_T_llong;
        return;
    }
    if (bit == decl_T_llong)
        decl_long_long_check();
    // The same recovery as in decl_add_obtained, with the keyword starting the new set. The old
    // type has to be dropped with it, because its bit is gone.
    if (st->types & (decl_T_tag | decl_T_decltype)) {
        err_error(MSG_missing_semi_after_struct);
        st->types = bit;
        typenode_release(st->obtained);
        st->obtained = nullptr;
        return;
    }
    // The set stays as it was, so "int int x" is reported once and x is still an int.
    if ((st->types & bit) || (bit == decl_T_long && (st->types & decl_T_llong))) {
        err_error(MSG_illegal_combination);
        return;
    }
    st->types |= bit;
}

// The storage class of a declaration at the current level from the set of
// storage-class keywords.
static int decl_storage_class(uint32_t set)
{
    // The level decides what a keyword may mean: 0 is file level, 1 a parameter list, -1 the level
    // where virtual is accepted, higher ones are blocks. The set is matched as a whole, so a
    // combination without a case of its own ends in the error below.
    int level = nwc_level;
    switch (set) {
    case 0:
        // In C++ the default at file level comes from cpp_default_sclass, so it can differ between
        // declarations; C has the fixed sc_global. All levels but 0 and 1, with -1 among them,
        // give sc_auto.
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
        // A register parameter has a class of its own, to keep it apart from a register variable
        // in a block.
        return level == 1 ? sc_regpar : sc_register;
    case NWC_SC_typedef:
        return sc_typedef;
    case NWC_SC_inline:
        return sc_inline;
    // The one pair that is accepted; "extern inline", for instance, goes to the default case.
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
    // The refused cases break out to here. sc_static is the stand-by result after the message, so
    // the caller can carry on with the declaration.
    err_error(MSG_bad_sclass, "");
    return sc_static;
}

// The base type from the type-specifier set; int (and *bad set) for a
// combination that names no type.
static TypeNode *decl_base_from_keywords(DeclSpecState *st, bool *bad)
{
    // Returns one reference for the caller. With *bad set the caller reports the error; where this
    // function has reported one itself it leaves *bad alone, so that there is a single message.
    uint32_t t = st->types;
    if (t & decl_T_obtained) {
        // A mixture such as "T unsigned" is refused. The obtained type then stays in *st, and
        // decl_specifiers releases it.
        if ((t & ~decl_T_obtained) || !st->obtained) {
            *bad = true;
            return decl_basic(ty_int);
        }
        TypeNode *r = st->obtained;
        // Ownership moves to the caller; without clearing the field, the release in
        // decl_specifiers would drop the reference just returned.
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
            // With the two bits taken out, the rest must be float, double or long double exactly.
            // For complex with "long double" the set is 0x8120, the rest 0x120, and the code
            // ty_cldouble; complex with int, or alone, keeps ~0u and is bad.
            uint32_t rest = t & ~(decl_T_imaginary | decl_T_complex);
            if (rest == decl_T_float)
                code = imaginary ? ty_ifloat : ty_cfloat;
            else if (rest == decl_T_double)
                code = imaginary ? ty_idouble : ty_cdouble;
            else if (rest == (decl_T_long | decl_T_double))
                code = imaginary ? ty_ildouble : ty_cldouble;
            // The combination names a type, but it is usable just with a 4-byte int, CFG2_win32
            // and inline 8087 code together. The message is given here and *bad stays unset.
            if (code != ~0u && !(ty_size_table[ty_int] == 4 && (settings.flags2 & CFG2_win32) &&
                                 settings.inline8087)) {
                err_error(MSG_complex_not_supported);
                return decl_basic(ty_int);
            }
        }
    } else {
        // Maps whole sets to type codes. The empty set is int, which covers declarations without a
        // type keyword; a set with no row, such as short with long, keeps ~0u. The codes ~1u and
        // ~2u mark rows that are settled after the search.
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
        // The code of long double depends on the target, so it can't stand in the static table.
        if (code == ~1u)
            code = (settings.flags2 & CFG2_win32) ? ty_ldouble : ty_double_alias;
        else if (code == ~2u)
            code = ty_wchar;   // no setting of this tool makes wchar_t 4 bytes
    }
    if (code == ~0u) {
        *bad = true;
        return decl_basic(ty_int);
    }
    // Plain char has a node of its own outside typenode_basic_types, which is why it does not go
    // through decl_basic; the reference is counted by hand.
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
    // Pushed back last to first. For "S::f(" the current token is f: f goes back, then "::", and a
    // symbol token for S becomes current, so the next reader sees S, "::", f. The symbol token
    // spares it another lookup of the class.
    token_push_back();
    token_cur.code = tok_colcol;
    token_push_back();
    token_set_symbol(&token_cur, cls);
}

// Skips a template argument list at "<".
void decl_skip_angle_list()
{
    // Ends on the token after the matching ">": for "<A<int> >" the depth runs 1, 2, 1, 0. An
    // unclosed list ends at ";" or the end of the file, which is left current so that the
    // following declarations are not swallowed.
    decl_pass_angle_list(token_next);
}

// A chain of dependent-name types for `:: [template] ident [<...>]` ...
// after a type that stands for a template parameter or a dependent name.
static TypeNode *decl_dependent_chain(TypeNode *owned)
{
    // Each round puts a ty_ident node above the type so far: "T::a::b" gives b above a above T.
    // The reference passed in moves into the chain, and the outermost node is returned with one
    // reference. If a name is missing, the chain built up to there is returned.
    while (token_cur.code == tok_colcol) {
        token_next();
        if (token_cur.code == tok_template)
            token_next();
        if (token_cur.code != tok_ident) {
            err_error(MSG_ident_expected);
            break;
        }
        TypeNode *t = decl_wrap(ty_ident, owned);
        // The name is copied before token_next moves on from it. A template argument list after
        // the name is skipped and leaves no trace in the node.
        t->ident = mem_copy_string(token_cur.ident);
        t->tflags |= TF_dependent;
        owned = t;
        token_next();
        if (token_cur.code == tok_lt)
            decl_skip_angle_list();
    }
    return owned;
}

// A null type is not dependent. The cheap tests on the node itself come before
// typenode_is_dependent.
bool decl_is_dependent_type(TypeNode *t)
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
    // Null outside member functions; the naming class is used then.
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
    // Each round decides one symbol, and "continue" starts over with what it stands for: an
    // alias's target, a namespace's member, a typedef's class. Every round expects the current
    // token to stand for s, so a branch that has read further must restore that first. The bound
    // ends a cycle of symbols that lead to one another.
    for (int guard = 0; s && guard < 1000; guard++) {
        switch (s->sclass) {
        case sc_typedef: {
            TypeNode *type = s->type;
            if (!type)
                return false;
            // Peeks, so that the name is still current if no "::" follows. Otherwise the members
            // of a type not yet known can't be looked up, and the rest of the name becomes a
            // chain; the count is raised because the chain takes over a reference.
            if (cpp && (scopestack_in_template() || st->typename_seen) && decl_is_dependent_type(type) &&
                token_peek() == tok_colcol) {
                token_next();
                type->refcount++;
                TypeNode *chain = decl_dependent_chain(type);
                decl_add_obtained(st, decl_T_name, chain);
                st->dependent = true;
                return true;
            }
            // Goes on with the class itself, so that "::" after the typedef name is handled like
            // one after the class name. The class's own type node lacks the typedef's qualifiers:
            // for "typedef const S CS;" the const is kept here and applied again at the end of
            // decl_specifiers.
            if (cpp && tybasic(type->ty) == ty_struct && type->tag) {
                st->kept_cv |= type->ty & (mTYconst | mTYvolatile);
                s = type->tag;
                continue;
            }
            // A copy, because typedef_sym is written into the node and the typedef's own type must
            // not change. An argument bound to a template parameter is not recorded as a typedef.
            // The count of 1 is the reference that decl_add_obtained takes over.
            TypeNode *copy = typenode_copy(type);
            if (!template_is_bound_arg(s))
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
            // Inside a template the arguments may depend on its parameters, so a type is asked for
            // rather than an instance.
            if (scopestack_in_template()) {
                token_next();
                TypeNode *t = template_class_type(s);
                if (!t)
                    return false;
                if (tybasic(t->ty) == ty_struct && t->tag) {
                    // Arguments that name no template parameter: the
                    // instance itself, named like any class.
                    s = t->tag;
                    // The name and its arguments are consumed already. Pushing back "::" and
                    // making a symbol token for the instance current gives the next round what the
                    // class case expects, as in "V<int>::iterator".
                    if (token_cur.code == tok_colcol) {
                        token_push_back();
                        token_set_symbol(&token_cur, s);
                        continue;
                    }
                    s->type->refcount++;
                    decl_add_obtained(st, decl_T_tag, s->type);
                    return true;
                }
                // The chain and decl_add_obtained each take over a reference, so one is added here
                // to be passed along.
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
            // In C a tag alone names no type; it has to follow struct, union or enum, which
            // decl_specifiers handles.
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
            // Stays null for what can't be a member type, such as "S::~S" or a constructor
            // "S::S(", and the tokens are then given back for the declarator. For an enum just its
            // own name is recognised, as members are searched in classes alone.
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
                // Done while the naming class s is still known, before s moves on to the member.
                // Typedef members are not checked here, nor is anything at file level while no
                // class is being declared.
                if (m->sclass != sc_typedef && (nwc_level != 0 || struct_current_class))
                    decl_check_member_access(m, s);
                // The member's name is the current token now, so the next round can treat it like
                // any looked-up name, and "A::B::C" is resolved one class at a time.
                s = m;
                continue;
            }
            // The member is a function, an object or unknown: the qualified name belongs to the
            // declarator, which must see it from the class on.
            decl_give_back_qualified(s);
            return false;
        }
        case sc_namespace:
            if (!cpp)
                return false;
            // The namespace's name is passed first; the member found after "::" is decided in the
            // next round.
            token_next();
            s = nspace_qualified_member(s);
            if (!s)
                return false;
            continue;
        case sc_alias:
            s = s->alias_target;
            continue;
        default:
            // A name that is no type may hide another symbol. Before "::" the hidden one is tried,
            // since an object can't be meant there; without "::" the visible one counts and the
            // specifiers end.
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
    // Only the typedef bit of the caller's set is carried in, so that a typedef read earlier still
    // applies; other bits are dropped.
    DeclSpecState st{};
    if (sc_set)
        st.sc_set = *sc_set & NWC_SC_typedef;
    bool cpp = decl_cplusplus();
    bool any_storage = false;
    bool any_type = false;
    bool ended_without_type = false;
    // At the nesting bound the caller still gets a counted int. decl_leave is not called on this
    // path, while every other path reaches the one call near the end, so the loop must not return
    // directly.
    if (!decl_enter()) {
        *type = decl_basic(ty_int);
        return 0;
    }
    for (bool more = true; more;) {
        int code = token_cur.code;
        if (uint32_t bit = decl_storage_keyword_bit(code)) {
            token_next();
            any_storage = true;
            // The keyword is consumed even when refused, otherwise the loop would meet it again
            // for ever.
            if (!storage_allowed) {
                err_error(MSG_bad_sclass, "");
                continue;
            }
            if (st.sc_set & bit)
                err_error(MSG_bad_sclass, "");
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
                err_error(MSG_illegal_combination);
            st.quals |= q;
            token_next();
            continue;
        }
        // Accepted and dropped: they leave no mark on the type.
        case tok_restrict:
        case tok_unaligned:
            token_next();
            continue;
        case tok_declspec: {
            uint32_t q = nwc_declspec();
            if (st.quals & q)
                err_error(MSG_illegal_combination);
            st.quals |= q;
            continue;
        }
        case tok_enum: {
            TypeNode *t = enum_declaration();
            if (!t)
                t = typenode_basic_types[ty_int];
            // enum_declaration's result and the basic int are borrowed here, so a reference is
            // added for decl_add_obtained to take over.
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
                // "struct S::N" goes on like a name: "::" is pushed back and the tag's name
                // becomes current, the form decl_name_specifier expects. If the lookup finds
                // nothing, the tag just read is used.
                if (token_cur.code == tok_colcol) {
                    token_push_back();
                    token_set_ident(tag->name);
                    Symbol *s = scopestack_lookup(tag->name, SCOPE_mask_cpp | SCOPE_class | SCOPE_want_tag);
                    if (!s)
                        s = tag;
                    if (decl_name_specifier(&st, s))
                        continue;
                    more = false;
                    continue;
                }
                // In a block, a class with a constructor followed by "(" may begin an expression
                // that constructs an object. The name is put before the "(" again and the result
                // is forced to 0, which tells the caller that no declaration specifiers were
                // found.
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
            // The "::" is left current for the tok_colcol case of the next round.
            if (token_cur.code == tok_colcol) {
                if (!scopestack_in_template())
                    err_error(MSG_typename_outside_template);
                continue;
            }
            if (token_cur.code == tok_ident) {
                Symbol *s = scopestack_lookup(token_cur.ident, SCOPE_mask_cpp | SCOPE_class);
                // Reported when a type came before, or when the code is outside a template and the
                // name is not a template itself. The name is still resolved afterwards, so parsing
                // goes on normally.
                if (any_type || (!(s && s->sclass == sc_template) && !scopestack_in_template()))
                    err_error(MSG_typename_outside_template);
                if (s && decl_name_specifier(&st, s)) {
                    any_type = true;
                    continue;
                }
                more = false;
                continue;
            }
            err_error(MSG_typename_name_expected);
            more = false;
            continue;
        }
        case tok_namespace:
            if (!cpp) {
                more = false;
                continue;
            }
            // Misplaced here, but the definition is read through all the same, so that its tokens
            // are not taken for specifiers.
            err_error(MSG_namespace_scope);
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
            // A symbol token is made by the parser for a name it has resolved, and the specifiers
            // must not have a type by then.
            if (code == tok_symbol && (any_type || (st.types & decl_T_obtained)))
                nwc_assert(NWC_IE_symbol_after_type);
            // Once there is a type, an identifier is the declarator's name even if it names a type
            // too: in "T T;" the second T is declared. Qualifiers and storage classes don't count,
            // so "const T x" still reads T as the type.
            if (code == tok_ident && (st.types || any_type)) {
                more = false;
                continue;
            }
            Symbol *s = nullptr;
            if (code == tok_symbol) {
                s = token_cur.symbol;
            } else if (code == tok_ident) {
                // In C++ the members of the classes being declared are
                // names too (a member typedef names a type).
                s = scopestack_lookup(token_cur.ident, cpp ? SCOPE_mask_cpp | SCOPE_class : SCOPE_mask_c);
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
                // After a leading "::" just the global scope is searched, so a local name can't
                // hide the type.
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
            // Covers "int;" and the like. Class, enum and other obtained types are exempt, since
            // "struct S;" declares something without a declarator.
            if (settings.ansi && !(st.types & decl_T_obtained) && !scopestack_in_template() &&
                (st.types || st.quals || st.sc_set))
                err_error(MSG_empty_declaration);
            more = false;
            continue;
        default:
            more = false;
            continue;
        }
    }

    bool bad = false;
    TypeNode *base = decl_base_from_keywords(&st, &bad);
    // Holds a type here just when the combination was refused; in the good case the reference has
    // moved into base.
    typenode_release(st.obtained);
    st.obtained = nullptr;
    if (bad)
        err_error(MSG_illegal_combination);
    // After a bad type the storage class is not examined, which avoids a second message for the
    // same declaration. A caller without sclass gets the raw set and decides for itself.
    if (sclass)
        *sclass = bad ? sc_static : decl_storage_class(st.sc_set);
    else if (sc_set)
        *sc_set = st.sc_set;
    uint32_t mods = st.quals | st.kept_cv;
    // base is passed by address and may be another node afterwards, so no earlier copy of the
    // pointer may be used below.
    if (mods)
        typenode_set_word(&base, base->ty | mods);
    // Marking may give back a different node. That one then needs a reference of its own and the
    // old base is released; when the node is the same, the count must stay as it is.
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
    // *type is filled in even so, and the caller has to release it.
    if (ended_without_type)
        return 0;
    int result = 0;
    if (any_storage)
        result |= NWC_SPEC_sclass;
    // const or volatile alone counts as a type, with int as the base: "const x" sets this bit,
    // while "static x" sets just NWC_SPEC_sclass.
    if (any_type || st.types || (st.quals & (mTYconst | mTYvolatile)))
        result |= NWC_SPEC_type;
    if (st.quals & decl_Q_attributes)
        result |= NWC_SPEC_attr;
    return result;
}

// The caller chooses by its pointers: sclass receives the class worked out for the current level,
// sc_set alone the raw keyword set, and with neither a storage-class keyword is an error. The
// caller owns one reference to *type.
int nwc_specifier_parse(uint32_t *sc_set, int *sclass, TypeNode **type)
{
    return decl_specifiers(sc_set, sclass, type, sc_set || sclass);
}

// For places where just a type may stand: storage-class keywords are reported and skipped, and
// still show up as NWC_SPEC_sclass in the result.
int nwc_decl_specifiers(TypeNode **type)
{
    return decl_specifiers(nullptr, nullptr, type, false);
}
