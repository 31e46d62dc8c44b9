// C++ name decoration: the decorated names of symbols, template instances,
// virtual tables and type-information objects.
//
// A decoration is built in a work record of its own: a growable text and
// the two back-reference lists (names already written, types already
// written). Names are kept as places in the text, so the list needs no
// copies. A decoration nested inside another (the instance name of a
// function template) gets a work record of its own, so the outer partial
// name is never touched; the finished text is copied into the module's
// result buffer at the end of each public entry point.
#include "repr/newman.h"

#include <cstring>

#include "foundation/err.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "input/token.h"
#include "parser/cpp.h"
#include "parser/exp2.h"
#include "repr/el.h"
#include "repr/newman_internal.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

// Builds each decorated name by appending letter codes to a work record, in an order that is part
// of the name's format. A symbol is written as its name, its enclosing scopes and then its storage
// and type; types, parameters, scopes and template arguments recurse into one another on the same
// record, so they share its back-reference lists. Because a back-reference is one digit giving a
// position in a list, changing what is recorded, or when, changes the text that follows. The
// settings select between spellings, and newman_state.in_template_args changes how arrays and
// parameter types are written. The public functions at the end start a record, run these writers
// and hand over the result.
enum : int { MANGLE_BACKREFS = 10 };

// The two lists are filled from index 0, and entries at or above names or ntypes are
// uninitialised. The type pointers are stored without raising their reference counts, so the types
// must outlive the record.
struct MangleWork {
    ByteBuffer text;
    // Offsets into text stay right even if the buffer moves when it grows, which a pointer would
    // not.
    uint32_t name_at[MANGLE_BACKREFS];
    uint32_t name_len[MANGLE_BACKREFS];
    int names = 0;
    TypeNode *types[MANGLE_BACKREFS];
    int ntypes = 0;
};

static void put(MangleWork *w, int c)
{
    bytebuf_put_char(&w->text, c);
}

static void puts_(MangleWork *w, const char *s)
{
    bytebuf_write(&w->text, s, strlen(s));
}

// The work text has no terminating zero, so its length is passed along. The returned text lies in
// the module's buffer and outlives the work record.
static const char *finish(MangleWork *w)
{
    return newman_set_result((const char *)w->text.start, w->text.length());
}

// Under this setting template instances start with "$" instead of "?$", type arguments get a 'T'
// in front, and value arguments use prefixes without '$'.
static bool opt_Nt()
{
    return settings.flags4 & CFG4_opt_Nt;
}

static bool far_data()
{
    return settings.model & MODEL_vcm;
}

static uint32_t code_of(TypeNode *t)
{
    return tybasic(t->ty);
}

// Gives 0 for none, 1 for const, 2 for volatile and 3 for both. Callers add it to a base letter,
// so const turns 'A' into 'B' and 'P' into 'Q', or use it to index a prefix table.
static int cv_of(uint32_t ty)
{
    return ((ty & mTYconst) ? 1 : 0) | ((ty & mTYvolatile) ? 2 : 0);
}

// ---------------------------------------------------------------------------
// Numbers and names

static void number(MangleWork *w, uint64_t v)
{
    // The values 1 to 10 take one digit that is one less than the value: 1 gives "0" and 10 gives
    // "9".
    if (v >= 1 && v <= 10) {
        put(w, (int)('0' + v - 1));
        return;
    }
    // Sixteen places hold the sixteen 4-bit groups of a 64-bit value.
    char digits[16];
    int n = 0;
    // The lowest group comes out first, so the digits are written back in reverse: 26 is 0x1A and
    // becomes "BK@". Zero produces no digits and leaves just the '@'.
    for (; v; v >>= 4)
        digits[n++] = (char)('A' + (v & 0xF));
    while (n)
        put(w, digits[--n]);
    put(w, '@');
}

static void name(MangleWork *w, const char *text)
{
    // A name that starts with '?' is already a code: it is copied without a closing '@' and
    // without entering the back-reference list. Instance names starting with "?$" are the
    // exception when opt_Nt is off; they are treated like ordinary names.
    if (text[0] == '?' && !(text[1] == '$' && !opt_Nt())) {
        // A conversion operator's name carries its target type after "?B"; that part is dropped
        // here.
        if (text[1] == 'B')
            puts_(w, "?B");
        else
            puts_(w, text);
        return;
    }
    size_t len = strlen(text);
    // A name seen before is replaced by its index: a second "foo" after a first at index 0 is
    // written as "0", with no '@'.
    for (int i = 0; i < w->names; i++)
        if (w->name_len[i] == len && memcmp(w->text.start + w->name_at[i], text, len) == 0) {
            put(w, '0' + i);
            return;
        }
    // Once ten names are recorded, further new ones are spelled out each time, since an index must
    // stay a single digit.
    if (w->names < MANGLE_BACKREFS) {
        // The offset has to be taken before the name is appended, while the end of the text is
        // still where the name will start.
        w->name_at[w->names] = (uint32_t)w->text.length();
        w->name_len[w->names] = (uint32_t)len;
        w->names++;
    }
    bytebuf_write(&w->text, text, len);
    put(w, '@');
}

static void symbol_decoration(MangleWork *w, Symbol *s);
static void function_type(MangleWork *w, TypeNode *ft);
static void type_letters(MangleWork *w, TypeNode *t);
static void instance_name(MangleWork *w, Param *args, Symbol *templ);

// The scopes of s, innermost first; the caller writes the closing '@'.
static void scope(MangleWork *w, Symbol *s)
{
    // For a class B inside a class A this writes "B@A@"; the caller's '@' then ends the list.
    for (; s; s = s->scope) {
        if (s->sclass == sc_namespace) {
            name(w, s->name);
        } else if (s->sclass == sc_struct || s->sclass == sc_template) {
            name(w, sym_display_name(s));
        } else {
            // A function: local classes and local statics.
            puts_(w, "?1?");
            // The function's decoration already contains its own outer scopes, so the walk ends
            // here instead of writing them twice.
            symbol_decoration(w, s);
            return;
        }
    }
}

// A global S becomes "S@@", and S in namespace N becomes "S@N@@".
static void qualified_tag(MangleWork *w, Symbol *tag)
{
    name(w, sym_display_name(tag));
    scope(w, tag->scope);
    put(w, '@');
}

// ---------------------------------------------------------------------------
// Types

static bool far_pointer(TypeNode *p)
{
    // A plain pointer or reference counts as far when data is far by the memory model and the
    // pointee has no segment modifier of its own. A missing pointee makes it near.
    switch (code_of(p)) {
    case ty_far_ptr:
    case ty_handle_ptr:
    case ty_far_ref:
        return true;
    case ty_ptr:
    case ty_ref:
        return far_data() && p->next && !(p->next->ty & mTYsegments);
    default:
        return false;
    }
}

static bool is_array(TypeNode *t)
{
    return t && code_of(t) == ty_array;
}

static bool is_function(TypeNode *t)
{
    return t && (ty_attr_table[code_of(t)] & TYA_function);
}

// The 'Y' form of an array; the element's cv is written for template
// arguments.
static void array_form(MangleWork *w, TypeNode *t)
{
    // Counts the nested array levels first, because the number of dimensions precedes the
    // dimensions. int[3][4] gives "Y123H": two dimensions as '1', then 3 as '2', 4 as '3', and the
    // element type.
    uint64_t dims = 0;
    TypeNode *e = t;
    for (; is_array(e); e = e->next)
        dims++;
    put(w, 'Y');
    number(w, dims);
    for (e = t; is_array(e); e = e->next) {
        // A variable-length dimension has no number to write, so 'X' takes its place.
        if (e->tflags & TF_vla)
            put(w, 'X');
        else
            number(w, e->dim);
    }
    // The cv letter written by pointee_part comes from the array type, not the element, and a
    // direct array argument has no such letter at all. const char[4] as an argument becomes
    // "Y03_OD".
    if (newman_state.in_template_args && e) {
        static const char *const prefix[4] = {"", "_O", "_P", "_Q"};
        puts_(w, prefix[cv_of(e->ty)]);
    }
    type_letters(w, e);
}

// The pointee letter and type of a pointer, reference or array p.
static void pointee_part(MangleWork *w, TypeNode *p)
{
    TypeNode *q = p->next;
    bool memptr = code_of(p) == ty_memptr;
    bool far = far_pointer(p);
    if (is_function(q)) {
        // For functions a digit replaces the cv letter. A member pointer also names its class,
        // closed by '@', before the function type.
        if (memptr) {
            put(w, far ? '9' : '8');
            scope(w, p->tag);
            put(w, '@');
        } else {
            put(w, far ? '7' : '6');
        }
        function_type(w, q);
        return;
    }
    // Without a pointee the cv bits are taken from the pointer type itself.
    int cv = q ? cv_of(q->ty) : cv_of(p->ty);
    if (memptr) {
        // Member pointers use 'Q' to 'T', or four letters further on when far, followed by the
        // class they point into.
        put(w, 'Q' + cv + (far ? 4 : 0));
        scope(w, p->tag);
        put(w, '@');
    } else {
        // Near pointees use 'A' to 'D', far ones 'E' to 'H', and huge pointers add 8. A pointer to
        // const char thus gets 'B' and then 'D'.
        put(w, 'A' + cv + (far ? 4 : 0) + (code_of(p) == ty_huge_ptr ? 8 : 0));
    }
    // An array below a pointer must go through array_form, which keeps all dimensions: int(*)[3]
    // gives 'A' and "Y02H" here.
    if (!q || code_of(q) == ty_void)
        put(w, 'X');
    else if (is_array(q))
        array_form(w, q);
    else
        type_letters(w, q);
}

// The storage letter of data: the cv letter of the type itself.
static int storage_letter(TypeNode *t)
{
    bool far = far_data() && !(t->ty & mTYsegments);
    return 'A' + cv_of(t->ty) + (far ? 4 : 0);
}

static void type_letters(MangleWork *w, TypeNode *t)
{
    if (!t) {
        // A chain cut short by an earlier error.
        put(w, 'X');
        return;
    }
    uint32_t code = code_of(t);
    // Handled before the switch and the pointer code below, so a reference gets 'A' rather than a
    // 'P' letter. A reference to const int is "ABH".
    if (ty_attr_table[code] & TYA_reference) {
        put(w, 'A');
        pointee_part(w, t);
        return;
    }
    switch (code) {
    case ty_bool: puts_(w, "_N"); return;
    case ty_char: put(w, 'D'); return;
    case ty_schar: put(w, 'C'); return;
    case ty_uchar: put(w, 'E'); return;
    case ty_char16: puts_(w, "_X"); return;
    case ty_short: put(w, 'F'); return;
    case ty_wchar:
        // With this setting the type shares 'G' with unsigned short. Otherwise decorating it has a
        // side effect: the lexer mode records that the "_Y" form was used.
        if (settings.flags4 & CFG4_opt_pragma) {
            put(w, 'G');
        } else {
            puts_(w, "_Y");
            lexer_mode |= LEX_mfc_decorated;
        }
        return;
    case ty_ushort: put(w, 'G'); return;
    case ty_int: put(w, 'H'); return;
    case ty_uint: put(w, 'I'); return;
    case ty_long: put(w, 'J'); return;
    case ty_ulong: put(w, 'K'); return;
    case ty_dchar: puts_(w, "_Y"); return;
    case ty_llong: puts_(w, "_J"); return;
    case ty_ullong: puts_(w, "_K"); return;
    case ty_float: put(w, 'M'); return;
    case ty_double: put(w, 'N'); return;
    // Which of the two types gets "O" depends on the size of int: this one when int has 4 bytes,
    // ty_ldouble when it has 2. The other gets "_Z", so the two stay distinct on either target.
    case ty_double_alias: puts_(w, ty_size_table[ty_int] == 4 ? "O" : "_Z"); return;
    case ty_ldouble: puts_(w, ty_size_table[ty_int] == 2 ? "O" : "_Z"); return;
    case ty_ifloat: puts_(w, "_R"); return;
    case ty_idouble: puts_(w, "_S"); return;
    case ty_ildouble: puts_(w, "_T"); return;
    case ty_cfloat: puts_(w, "_U"); return;
    case ty_cdouble: puts_(w, "_V"); return;
    case ty_cldouble: puts_(w, "_W"); return;
    case ty_nullptr: puts_(w, "_Z"); return;
    case ty_void: put(w, 'X'); return;
    case ty_array:
        // The outermost dimension is not written, because pointee_part starts from the element
        // type: int[3][4] becomes "QAY03H" and int[3] becomes "QAH".
        put(w, (t->ty & mTYvolatile) ? 'S' : 'Q');
        pointee_part(w, t);
        return;
    case ty_struct: {
        // The union and class bits exclude each other. With neither set, or with no sinfo to read
        // them from, the letter is 'U'.
        uint32_t f = t->tag && t->tag->sinfo ? t->tag->sinfo->sflags & (STR_union | STR_class) : 0;
        if (f == (STR_union | STR_class))
            newman_assert(NEWMAN_IE_class_union);
        put(w, f == STR_union ? 'T' : f == STR_class ? 'V' : 'U');
        qualified_tag(w, t->tag);
        return;
    }
    case ty_enum:
        puts_(w, "W4");
        qualified_tag(w, t->tag);
        return;
    case ty_ident:
    case ty_template: {
        const char *text = code == ty_ident ? t->ident : t->template_sym ? t->template_sym->name : "";
        // Inside a template's own declaration (a conversion function
        // template's "operator T", say) a parameter type is spelled by its
        // name, as in template arguments.
        if (newman_state.in_template_args || scopestack_in_template()) {
            put(w, 'V');
            name(w, text);
        } else {
            // The 'X' fills the type's place after the error, so the rest of the decoration can
            // still be built.
            err_error(MSG_no_argument_type, text);
            put(w, 'X');
        }
        return;
    }
    default:
        break;
    }
    if ((ty_attr_table[code] & (TYA_pointer | TYA_member_ptr)) && !(ty_attr_table[code] & TYA_reference)) {
        // This letter holds the cv of the pointer itself, 'P' to 'S'; that of the pointee follows
        // in pointee_part. The 'E' marks an 8-byte pointer, so a const pointer to char is "QAD",
        // or "QEAD" with 8 bytes.
        put(w, 'P' + cv_of(t->ty));
        if (ty_size_table[code] == 8)
            put(w, 'E');
        pointee_part(w, t);
        return;
    }
    if (ty_attr_table[code] & TYA_function) {
        function_type(w, t);
        return;
    }
    // After an earlier error an unknown type kind is passed over and nothing is written; without
    // one it is an internal error.
    if (err_count == 0)
        newman_assert(NEWMAN_IE_type_kind);
}

// A type without back-references (type_letters writes a reference as 'A'
// and the pointee letter of what it refers to).
static void mangle_type_noref(MangleWork *w, TypeNode *t)
{
    type_letters(w, t);
}

// A type with back-references (parameters and template arguments).
static void type_backref(MangleWork *w, TypeNode *t)
{
    uint32_t code = code_of(t);
    int cv = cv_of(t->ty);
    // Unqualified basic types are written directly and not recorded, so they use up no index. In
    // (int, S*, S*) the first S* therefore gets index 0 and the second is written as "0". The test
    // relies on the numeric order of the type codes.
    if (code <= ty_ldouble && code != ty_bool && code != ty_enum && cv == 0) {
        type_letters(w, t);
        return;
    }
    for (int i = 0; i < w->ntypes; i++)
        if (exp_type_match(w->types[i], t, TM_exact)) {
            put(w, '0' + i);
            return;
        }
    // Basic types and classes have no letter of their own for cv, so a prefix carries it: const
    // int is "_OH". Pointers need none, as their 'P' to 'S' letter already shows it.
    if ((code <= ty_cldouble || code == ty_struct) && cv) {
        static const char *const prefix[4] = {"", "_O", "_P", "_Q"};
        puts_(w, prefix[cv]);
    }
    // In template arguments the outermost dimension must be kept to tell int[3] from int[4]; the
    // ordinary array form would drop it.
    if (newman_state.in_template_args && code == ty_array)
        array_form(w, t);
    else
        mangle_type_noref(w, t);
    // Recorded after the type is written, so types inside it come first: for a pointer to a
    // function taking S*, the S* gets the lower index. Recording earlier would change the digits
    // that follow.
    if (w->ntypes < MANGLE_BACKREFS)
        w->types[w->ntypes++] = t;
}

// The form of a return type or of a type-information name: '?', the cv
// letter and the tag form for an enum or a class; 'X' for void.
static void class_or_type(MangleWork *w, TypeNode *t, bool far_tags)
{
    // A returned struct S is written "?AUS@@", a const one "?BUS@@". Type-information names pass
    // far_tags as false, which keeps their letter independent of the memory model.
    uint32_t code = code_of(t);
    if (code == ty_struct || code == ty_enum) {
        bool far = far_tags && far_data() && !(t->ty & mTYsegments);
        put(w, '?');
        put(w, 'A' + cv_of(t->ty) + (far ? 4 : 0));
        type_letters(w, t);
    } else if (code == ty_void) {
        put(w, 'X');
    } else {
        mangle_type_noref(w, t);
    }
}

// Near and far variants share a letter here; the distance is expressed by function_storage or
// pointee_part. An unlisted function kind is an internal error.
static int convention_letter(TypeNode *ft)
{
    switch (code_of(ft)) {
    case ty_cfunc:
    case ty_far_cfunc:
    case ty_cfunc57:
        return 'A';
    case ty_pascal_func:
    case ty_far_pascal_func:
    case ty_far16_pascal_func:
        return 'C';
    case ty_std_func:
    case ty_far_std_func:
        return 'G';
    case ty_interrupt_func:
        return 'K';
    case ty_sys_func:
    case ty_far_sys_func:
    case ty_member_func:
    case ty_d_func:
        return 'E';
    default:
        newman_assert(NEWMAN_IE_convention);
    }
}

static void param_list(MangleWork *w, TypeNode *ft)
{
    bool any = false;
    for (Param *p = ft->params; p; p = p->next)
        if (p->type) {
            type_backref(w, p->type);
            any = true;
        }
    // A fixed prototype ends with '@', or is just 'X' when it has no parameters. Anything else,
    // such as a variable argument list, ends with 'Z': (int) gives "H@" and (int, ...) gives "HZ".
    if ((ft->tflags & (TF_prototype | TF_fixed)) == (TF_prototype | TF_fixed))
        put(w, any ? '@' : 'X');
    else
        put(w, 'Z');
}

// Writes convention, return type, parameters and a final 'Z'. A function of convention 'A' that
// takes and returns int becomes "AHH@Z". A missing return type is written like void.
static void function_type(MangleWork *w, TypeNode *ft)
{
    put(w, convention_letter(ft));
    if (ft->next)
        class_or_type(w, ft->next, true);
    else
        put(w, 'X');
    param_list(w, ft);
    put(w, 'Z');
}

// ---------------------------------------------------------------------------
// Symbols

static int access_of(Symbol *s)
{
    // The result is used as a number: function_storage multiplies it by 8 and data_storage adds it
    // to '0'. A member with none of the three access values is an internal error.
    switch (s->flags & SFL_access) {
    case SFL_private: return 0;
    case SFL_protected: return 1;
    case SFL_public: return 2;
    default: newman_assert(NEWMAN_IE_access);
    }
}

static void function_storage(MangleWork *w, Symbol *s)
{
    TypeNode *ft = s->type;
    FuncInfo *fi = s->finfo;
    int far = (ty_attr_table[code_of(ft)] & TYA_far_func) ? 1 : 0;
    // Only a class scope makes a member; functions in a namespace take the free-function form, 'Y'
    // or 'Z'.
    Symbol *cls = s->scope && s->scope->sclass == sc_struct ? s->scope : nullptr;
    if (!cls) {
        put(w, far ? 'Z' : 'Y');
        function_type(w, ft);
        return;
    }
    uint32_t ff = fi ? fi->fflags : 0;
    int kind;
    // A function with a thunk gets kind 3 unless it is a template instance. Its decoration ends
    // after the storage letter, with no function type.
    if (fi && fi->thunk && !(ff & FF_template_inst)) {
        kind = 3;
    } else {
        bool st = ff & FF_static_member, virt = ff & FF_virtual;
        if (st && virt)
            newman_assert(NEWMAN_IE_static_virtual);
        kind = st ? 1 : virt ? 2 : 0;
    }
    // One letter packs three facts: access in steps of 8, kind in steps of 2, and far as 1. A
    // public near function is 'Q' when plain, 'S' when static and 'U' when virtual; a private
    // static one is 'C'.
    put(w, 'A' + 8 * access_of(s) + 2 * kind + far);
    if (kind == 3)
        return;
    // A static member has no object, so the letter for `this` is left out.
    if (kind == 1) {
        function_type(w, ft);
        return;
    }
    TypeNode *this_type = cpp_this_type(ft, cls);
    // The reference is held while the type is read and then given back, which lets a type that
    // nobody else holds be freed. The letter must be computed before the release.
    this_type->refcount++;
    // The cv of the object `this` points to marks const and volatile members: a const member
    // function gets 'B', or 'F' when `this` is far.
    int object = 'A' + cv_of(this_type->next ? this_type->next->ty : 0) + (far_pointer(this_type) ? 4 : 0);
    typenode_release(this_type);
    put(w, object);
    // Constructors and destructors have no return type, so '@' stands in its place. A public near
    // constructor taking int, with convention 'E' and a near `this`, gives "QAE@H@Z".
    if (ff & (FF_ctor | FF_dtor)) {
        put(w, convention_letter(ft));
        put(w, '@');
        param_list(w, ft);
        put(w, 'Z');
    } else {
        function_type(w, ft);
    }
}

static void data_storage(MangleWork *w, Symbol *s)
{
    Symbol *sc = s->scope;
    // Class members get '0' to '2' by access. Static variables and those local to a function get
    // '4', and the remaining ones, including those in namespaces, get '3'.
    if (sc && sc->sclass == sc_struct)
        put(w, '0' + access_of(s));
    else if (s->sclass == sc_static || s->sclass == sc_locstat || (sc && sc->sclass != sc_namespace))
        put(w, '4');
    else
        put(w, '3');
    mangle_type_noref(w, s->type);
    // The cv of the variable itself comes last: with near data a global int x is "?x@@3HA" and a
    // const one "?x@@3HB".
    put(w, storage_letter(s->type));
}

static void symbol_decoration(MangleWork *w, Symbol *s)
{
    bool func = s->type && is_function(s->type);
    put(w, '?');
    if (func && s->finfo && (s->finfo->fflags & FF_template_inst)) {
        // The instance's own decoration: a work record of its own, so
        // this partial name and its lists stay as they are.
        MangleWork inner;
        instance_name(&inner, s->finfo->template_args, s);
        // name() measures its argument with strlen, so the inner text needs a terminating zero.
        // The instance name then gets a '@' and a back-reference entry like any other name.
        put(&inner, 0);
        name(w, (const char *)inner.text.start);
    } else if (func && s->finfo && (s->finfo->fflags & FF_operator)) {
        // An operator's code is copied whole, without '@' or a back-reference entry.
        puts_(w, s->name);
    } else {
        name(w, s->name);
    }
    scope(w, s->scope);
    put(w, '@');
    // A symbol without a type ends after its scopes.
    if (func)
        function_storage(w, s);
    else if (s->type)
        data_storage(w, s);
}

// The name of s as a linkage name: decorated for C++ linkage in C++.
static void linkage_name(MangleWork *w, Symbol *s)
{
    // Writes into the caller's record, so a symbol named in a template argument shares the
    // back-references of the surrounding instance name.
    if ((settings.flags3 & CFG3_cplusplus) && s->type && s->type->mangle == mangle_cpp)
        symbol_decoration(w, s);
    else
        puts_(w, sym_display_name(s));
}

const char *mangle_symbol_name(Symbol *s)
{
    // Names without C++ linkage are returned undecorated, and no work record is built for them.
    if (!(settings.flags3 & CFG3_cplusplus) || !s->type || s->type->mangle != mangle_cpp)
        return sym_display_name(s);
    MangleWork w;
    symbol_decoration(&w, s);
    return finish(&w);
}

// ---------------------------------------------------------------------------
// Template instances

static void hex_bytes(MangleWork *w, const unsigned char *p, int n)
{
    static const char hex[] = "0123456789ABCDEF";
    for (int i = 0; i < n; i++) {
        // The low half of each byte comes first, so 0x3F is written "F3". The float 1.0, stored as
        // 00 00 80 3F, becomes "000008F3".
        put(w, hex[p[i] & 0xF]);
        put(w, hex[p[i] >> 4]);
    }
}

static void string_form(MangleWork *w, const unsigned char *p, uint32_t n)
{
    static const char special[] = ",/\\:. \n\t'-";
    for (uint32_t i = 0; i < n; i++) {
        unsigned c = p[i];
        const char *at;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            // Letters and digits stand for themselves; each other byte starts with '?', so the
            // forms cannot be confused.
            put(w, (int)c);
        } else if (c >= 0x80 && (((c & 0x7F) >= 'a' && (c & 0x7F) <= 'z') || ((c & 0x7F) >= 'A' && (c & 0x7F) <= 'Z'))) {
            // A byte that is a letter with the top bit set is written as that letter: 0xE1 becomes
            // "?a".
            put(w, '?');
            put(w, (int)(c & 0x7F));
        } else if (c != 0 && (at = strchr(special, (int)c)) != nullptr) {
            put(w, '?');
            put(w, (int)('0' + (at - special)));
        } else {
            // Remaining bytes become two letters from 'A' to 'P', high half first: '_' is 0x5F and
            // gives "?$FP".
            put(w, '?');
            put(w, '$');
            put(w, (int)('A' + (c >> 4)));
            put(w, (int)('A' + (c & 0xF)));
        }
    }
    put(w, '@');
}

// The integral value of a constant node, narrowed by its type.
static uint64_t const_value(ExprNode *e)
{
    uint64_t v = (uint64_t)expr_value_int(e);
    uint32_t code = e->type ? code_of(e->type) : ty_int;
    int size = code < TY_COUNT ? ty_size_table[code] : 8;
    // Values of 8 bytes skip this step, where the shift by 64 would be undefined. Otherwise excess
    // bits are cut and a signed value is extended again: the byte 0xFF becomes -1 as a signed type
    // and stays 255 as an unsigned one.
    if (size > 0 && size < 8) {
        int bits = size * 8;
        uint64_t mask = (UINT64_C(1) << bits) - 1;
        v &= mask;
        if (!(ty_attr_table[code] & TYA_unsigned) && (v >> (bits - 1)) & 1)
            v |= ~mask;
    }
    return v;
}

static void value_argument(MangleWork *w, ExprNode *e)
{
    int errors_before = err_count;
    if (e->op == op_var && e->sym && e->sym->sclass == sc_const) {
        put(w, 'V');
        name(w, e->sym->name);
        return;
    }
    // A variable with a known value is replaced by that value, so the constant and its literal
    // yield the same instance name. The recursion follows constants initialised from other
    // constants.
    if (e->op == op_var && e->sym && (e->sym->flags & SFL_has_value) && e->sym->value &&
        !(e->sym->type && code_of(e->sym->type) == ty_struct)) {
        value_argument(w, e->sym->value);
        return;
    }
    uint32_t code = e->type ? code_of(e->type) : ty_int;
    if (e->op == op_const) {
        const char *prefix = nullptr;
        int n = 0;
        if (code == ty_float) {
            prefix = opt_Nt() ? "F" : "$F";
            n = 4;
        } else if (code == ty_double || code == ty_double_alias) {
            prefix = opt_Nt() ? "D" : "$D";
            n = 8;
        } else if (code == ty_ldouble) {
            prefix = opt_Nt() ? "L" : "$L";
            n = 10;
        }
        if (prefix) {
            puts_(w, prefix);
            hex_bytes(w, e->value, n);
            return;
        }
        if ((ty_attr_table[code] & (TYA_integral | TYA_pointer | TYA_member_ptr)) || code == ty_bool ||
            code == ty_enum) {
            // The integer 5 becomes "$04", since number() writes 5 as '4'. A negative value is
            // sign-extended to 64 bits, so -1 is written as sixteen 'P's and a '@'.
            puts_(w, opt_Nt() ? "I" : "$0");
            number(w, const_value(e));
            return;
        }
    } else if (e->op == op_string) {
        if (e->offset)
            err_error(MSG_const_init_expected);
        puts_(w, opt_Nt() ? "S" : "$S");
        uint32_t n = e->length;
        // One terminating zero is left out: "ab" stored with length 3 gives "$Sab@".
        if (n && e->string[n - 1] == 0)
            n--;
        string_form(w, e->string, n);
        return;
    } else if ((e->op == op_relconst && e->sym) || (e->op == op_addr && e->left && e->left->op == op_var)) {
        // The address of a symbol, folded or not.
        Symbol *target = e->op == op_relconst ? e->sym : e->left->sym;
        // There is no form for an address inside an object, so an offset is an error; the symbol
        // is still written.
        if (e->op == op_relconst && e->offset)
            err_error(MSG_const_init_expected);
        if (opt_Nt()) {
            put(w, 'R');
            name(w, target->name);
        } else {
            puts_(w, "$1");
            // The full linkage name keeps apart symbols that share a short name in different
            // scopes.
            linkage_name(w, target);
        }
        return;
    }
    err_error(MSG_const_init_expected);
    // An argument of no supported form stops the compiler if no error had been counted on entry.
    // After earlier errors the argument is left out and decoration goes on.
    if (errors_before == 0)
        newman_assert(NEWMAN_IE_template_value);
}

static void instance_name(MangleWork *w, Param *args, Symbol *templ)
{
    if (!templ)
        newman_assert(NEWMAN_IE_no_template);
    puts_(w, opt_Nt() ? "$" : "?$");
    name(w, templ->name);
    if (templ->scope)
        scope(w, templ->scope);
    // Saved and restored because instances nest: the address of a template function as an argument
    // leads back here, and the outer argument list must continue with the flag set.
    int saved = newman_state.in_template_args;
    newman_state.in_template_args = 1;
    for (Param *p = args; p; p = p->next) {
        // A type takes precedence over a value, and a value over a symbol, which is written with
        // its scopes. For a global template C with the argument int the result is "?$C@H".
        if (p->type) {
            if (opt_Nt())
                put(w, 'T');
            type_backref(w, p->type);
        } else if (p->default_expr) {
            value_argument(w, p->default_expr);
        } else if (p->sym) {
            put(w, 'V');
            qualified_tag(w, p->sym);
        } else if (err_count == 0) {
            newman_assert(NEWMAN_IE_argument_kind);
        }
    }
    newman_state.in_template_args = saved;
}

const char *mangle_template_instance_name(Param *args, Symbol *templ)
{
    MangleWork w;
    instance_name(&w, args, templ);
    return finish(&w);
}

// ---------------------------------------------------------------------------
// Tables and type-information names

Symbol *mangle_vtable_symbol(ListCell *base_path, Symbol *cls, TypeNode *table_type, int kind)
{
    MangleWork w;
    put(&w, '?');
    if (kind == 0)
        name(&w, (settings.flags3 & CFG3_rtti) ? "?_Q" : "?_7");
    else
        name(&w, "?_8");
    scope(&w, cls);
    put(&w, '@');
    put(&w, kind == 0 ? '6' : '7');
    put(&w, storage_letter(table_type));
    // Each class on the path is written with its scopes and closed by '@'; this separates the
    // several tables one class can have. The '@' after the loop ends the path.
    for (ListCell *c = base_path; c; c = c->next) {
        scope(&w, (Symbol *)c->data);
        put(&w, '@');
    }
    put(&w, '@');
    Symbol *s = scopestack_define(finish(&w), SCOPE_global, sc_global);
    s->type = table_type;
    // The symbol holds a reference of its own; the caller keeps the one it had.
    table_type->refcount++;
    return s;
}

const char *mangle_type_text(const char *prefix, TypeNode *type)
{
    MangleWork w;
    puts_(&w, prefix);
    // A missing type is written like void. For int and the prefix "?B" the result is "?BH".
    if (!type)
        put(&w, 'X');
    else
        class_or_type(&w, type, false);
    return finish(&w);
}
