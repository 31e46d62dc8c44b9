// The D module writer: the module header, the emit test, the include hooks
// with their import lines, the echo of every source line, the constants
// and aliases of object-like macros, and the declarations: variables,
// prototypes, aliases, aggregates with bit-field accessors and enums, with
// the D spelling of their types and values. Every hook appends its text to
// the D stream at once.
#include "dwriter/quillan.h"
#include "dwriter/quillan_cp1252.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/bytebuf.h"
#include "include/el.h"
#include "include/inblock.h"
#include "include/list.h"
#include "include/macrodef.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "input/blklst.h"
#include "input/file.h"
#include "input/file_dstream.h"
#include "parser/cpp.h"
#include "repr/evalu8.h"

// The writer's state.
struct QuillanState {
    int include_depth = 0;
    // Set when the main file has been closed. The parser completes a
    // function definition only after reading the token that follows its
    // body, so a definition at the very end of the header (often followed
    // only by the closing #endif of its guard) reaches the declaration
    // writer after the main file is closed; it still belongs to the main
    // file and is written.
    bool main_closed = false;
    int angle_depth = 0;
    int first_line_seen = 0;
    int in_comment = 0;
    uint8_t linkage = 0;
    int indent_level = 0;
};
static QuillanState quillan_state;

int &quillan_include_depth = quillan_state.include_depth;
static bool &quillan_main_closed = quillan_state.main_closed;
int &quillan_angle_depth = quillan_state.angle_depth;
int &quillan_first_line_seen = quillan_state.first_line_seen;
int &quillan_in_comment = quillan_state.in_comment;
uint8_t &quillan_linkage = quillan_state.linkage;
int &quillan_indent_level = quillan_state.indent_level;

void quillan_reset()
{
    quillan_state = QuillanState{};
}

enum : uint8_t { LINKAGE_D = 7 };

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    QUILLAN_IE_access = 619,
    QUILLAN_IE_include_depth = 370,
    QUILLAN_IE_linkage_kind = 794,
    QUILLAN_IE_type_code = 897,
};

void quillan_assert(int line)
{
    fatal_internal_error("quillan", line);
}

// ---------------------------------------------------------------------------
// Names

// A decorated name (a class-template instance is named "?$A@H") holds
// characters that a D identifier cannot: each character other than a
// letter or a digit becomes "_" and a letter of its own ('_' itself "__",
// '@' "_0", '$' "_1", '?' "_2", any other "_x" and two hex digits), so
// that two decorated names never give one identifier.
static void decorated_as_d(std::string *out, const char *name)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const char *p = name; *p; p++) {
        unsigned char c = (unsigned char)*p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out->push_back((char)c);
            continue;
        }
        out->push_back('_');
        switch (c) {
        case '_': out->push_back('_'); break;
        case '@': out->push_back('0'); break;
        case '$': out->push_back('1'); break;
        case '?': out->push_back('2'); break;
        default:
            out->push_back('x');
            out->push_back(hex[c >> 4]);
            out->push_back(hex[c & 0xF]);
            break;
        }
    }
}

static bool is_decorated(const char *name)
{
    return name && name[0] == '?';
}

// A C name as D can hold it: a D keyword gets "_" appended.
static void put_name(ByteBuffer *out, const char *name)
{
    if (is_decorated(name)) {
        std::string d;
        decorated_as_d(&d, name);
        bytebuf_put_string(out, d.c_str());
        return;
    }
    bytebuf_put_string(out, name);
    if (quillan_is_d_keyword(name))
        bytebuf_put_char(out, '_');
}

static void write_name(FILE *f, const char *name)
{
    if (is_decorated(name)) {
        std::string d;
        decorated_as_d(&d, name);
        fputs(d.c_str(), f);
        return;
    }
    fputs(name, f);
    if (quillan_is_d_keyword(name))
        fputc('_', f);
}

// The name under which the aggregate writer and the opaque declarations
// know a tag.
static std::string d_tag_key(const char *name)
{
    std::string d;
    if (is_decorated(name))
        decorated_as_d(&d, name);
    else
        d = name;
    return d;
}

// A variable or function whose name was changed still names its C symbol.
static void write_mangle_pragma(FILE *f, const char *name)
{
    if (quillan_is_d_keyword(name))
        fprintf(f, "pragma(mangle, \"%s\") ", name);
}

// ---------------------------------------------------------------------------
// Struct and union tags that the D text names while they have no body. At
// the end of the module each one that got no definition is declared once
// as an opaque aggregate, so that the module declares every type it names.

namespace {

struct OpaqueTag {
    std::string name;
    const char *keyword;
};

struct QuillanTagState {
    std::vector<OpaqueTag> named;            // in the order first named
    std::unordered_set<std::string> seen;    // the names in `named`
    std::unordered_set<std::string> written; // aggregates written with this name

    void reset()
    {
        named.clear();
        seen.clear();
        written.clear();
    }
};

QuillanTagState quillan_tags;

const char *aggregate_keyword(const Symbol *tag)
{
    uint32_t sflags = tag->sinfo ? tag->sinfo->sflags : 0;
    return (sflags & STR_class) ? "class" : (sflags & STR_union) ? "union" : "struct";
}

// True when a name can stand alone in a D declaration.
bool is_plain_identifier(const char *name)
{
    if (!name || !*name)
        return false;
    for (const char *p = name; *p; p++) {
        unsigned char c = (unsigned char)*p;
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
        if (!letter && !(p != name && c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

// The class-template instance that encloses a tag, directly or through
// classes nested in it; null when there is none.
Symbol *enclosing_instance(Symbol *tag)
{
    // An instance's own decorated name holds its scopes already.
    if (!(settings.flags3 & CFG3_cplusplus) || is_decorated(tag->name))
        return nullptr;
    for (Symbol *o = tag->scope; o && o->sclass == sc_struct; o = o->scope)
        if (is_decorated(o->name))
            return o;
    return nullptr;
}

// A class nested in a class-template instance exists once per instance, so
// its plain name cannot name it at file level. It is written and spelled
// under its name qualified the way a decorated name qualifies a name by its
// scopes: the name and each class between it and the instance followed by
// "@", then the instance's decorated name and "@", as a D identifier.
const char *nested_instance_name(Symbol *tag, Symbol *instance)
{
    static std::string d;
    std::string q;
    for (Symbol *o = tag; o && o != instance; o = o->scope) {
        q += o->name;
        q += '@';
    }
    q += instance->name;
    q += '@';
    d.clear();
    decorated_as_d(&d, q.c_str());
    return d.c_str();
}

// A typedef that is a member of a class-template instance (or of a class
// nested in one). The module declares such an alias only inside the
// instance's aggregate, and not at all when the instance has bases, so a
// type it names is spelled as the type itself.
bool is_instance_member(Symbol *s)
{
    Symbol *cls = s->scope;
    return (settings.flags3 & CFG3_cplusplus) && cls && cls->sclass == sc_struct &&
           (is_decorated(cls->name) || enclosing_instance(cls));
}

// The tag's name, qualified by its enclosing classes and namespaces in C++.
// The last part is the name under which the aggregate itself is written, so
// that a tag named by a typedef is spelled as the struct the module declares
// (its printable name would be the typedef's, which no aggregate carries).
const char *tag_display_name(Symbol *tag)
{
    Symbol *outer = tag->scope;
    if (Symbol *instance = enclosing_instance(tag))
        return nested_instance_name(tag, instance);
    // A class-template instance's decorated name holds its scopes already,
    // and the aggregate is written under it at the level where it stands.
    if (!(settings.flags3 & CFG3_cplusplus) || !outer || is_decorated(tag->name) ||
        (outer->sclass != sc_struct && outer->sclass != sc_namespace))
        return tag->name;
    cpp_pretty_name(outer);
    namebuf_append("::");
    namebuf_append(tag->name);
    return cpp_names.buf;
}

// Notes a tag that a spelling names while it has no body.
void tag_named(Symbol *tag, const char *name)
{
    if (!tag->type || !(tag->type->tflags & TF_forward))
        return;
    std::string key = d_tag_key(name);
    if (!is_plain_identifier(key.c_str()))
        return;
    if (quillan_tags.seen.insert(key).second)
        quillan_tags.named.push_back({key, aggregate_keyword(tag)});
}

}  // namespace

// ---------------------------------------------------------------------------
// Module header and end

static bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

// Writes the module name made from the output file name: the extension is
// dropped and the directory part kept, but a D module name cannot hold a
// path separator, so the separators become "." and the segments that name
// no package (empty ones, "." and "..") are left out.
static void write_module_name(FILE *f, const char *output_name)
{
    char *stripped = fname_strip_ext(output_name ? output_name : "");
    bool first = true;
    const char *p = stripped;
    while (*p) {
        if (is_separator(*p)) {
            p++;
            continue;
        }
        const char *q = p;
        while (*q && !is_separator(*q))
            q++;
        size_t n = (size_t)(q - p);
        bool dots = (n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.');
        if (!dots) {
            if (!first)
                fputc('.', f);
            fwrite(p, 1, n, f);
            first = false;
        }
        p = q;
    }
    mem_release(stripped);
}

void quillan_begin_module(const char *output_name)
{
    FILE *f = file_d_stream;
    if (f) {
        const char *source = settings.source_name ? settings.source_name : "";
        fprintf(f, "/* Converted to D from %s by quillan */\n", source);
        fputs("module ", f);
        write_module_name(f, output_name);
        fputs(";\n", f);
    }
    quillan_linkage = LINKAGE_D;
    quillan_main_closed = false;
    quillan_tags.reset();
}

void quillan_end_module()
{
    FILE *f = file_d_stream;
    if (f) {
        for (const OpaqueTag &t : quillan_tags.named) {
            if (quillan_tags.written.count(t.name))
                continue;
            fprintf(f, "%s ", t.keyword);
            write_name(f, t.name.c_str());
            fputs(";\n", f);
        }
    }
    quillan_tags.reset();
}

// ---------------------------------------------------------------------------
// Emit test and indentation

// 1 when the text being read now is translated: the main file itself, all
// text under "-hs", and under "-hi" all text outside angle-bracket includes.
int quillan_should_emit()
{
    if (quillan_include_depth == 1)
        return 1;
    if (quillan_include_depth == 0 && quillan_main_closed)
        return 1;
    if (settings.dwriter & DW_hs)
        return 1;
    if ((settings.dwriter & DW_hi) && quillan_angle_depth == 0)
        return 1;
    return 0;
}

// The blanks go out in one write rather than one at a time: each write
// to the D stream has a fixed cost.
void quillan_indent(int n)
{
    FILE *f = file_d_stream;
    if (!f)
        return;
    static const char blanks[] = "                                ";
    const int chunk = (int)sizeof blanks - 1;
    for (; n > 0; n -= chunk)
        fwrite(blanks, 1, (size_t)(n < chunk ? n : chunk), f);
}

// ---------------------------------------------------------------------------
// Declarations

namespace {

// The names of the linkage kinds in "extern (%s):"; C++ (2) has none, since
// its declarations are not written.
const char *const linkage_names[8] = {nullptr, "C", nullptr, "Pascal", "FORTRAN", "Syscall", "Windows", "D"};

bool is_function_type(const TypeNode *t)
{
    return t && (ty_attr_table[tybasic(t->ty)] & TYA_function);
}

// The function type code that a linkage calls for, or 0 when any code fits.
uint32_t calling_convention_of(uint8_t linkage)
{
    switch (linkage) {
    case mangle_c: return ty_cfunc;
    case mangle_stdcall: return ty_std_func;
    case mangle_pascal: return ty_pascal_func;
    default: return 0;
    }
}

// The linkage kind whose D functions have the calling convention of a
// function type code; 0 for a code that no D linkage has.
uint8_t linkage_of_convention(uint32_t code)
{
    switch (code) {
    case ty_cfunc: case ty_far_cfunc: case ty_cfunc57: return mangle_c;
    case ty_pascal_func: case ty_far_pascal_func: case ty_far16_pascal_func: return mangle_pascal;
    case ty_std_func: case ty_far_std_func: return mangle_stdcall;
    case ty_sys_func: case ty_far_sys_func: return mangle_syscall;
    case ty_d_func: return mangle_d;
    default: return 0;
    }
}

bool is_anonymous_enum_tag(const Symbol *s)
{
    return s->sclass == sc_enum && s->einfo && (s->einfo->eflags & EN_anonymous);
}

// The linkage that the spelling of a type needs around it: a D function
// pointer type takes its calling convention from the linkage in force where
// it is written, so a type spelled as one (directly or as the pointee or
// element of pointers and arrays) needs the linkage of its function's
// convention. 0 when the spelling holds no such function type; a type
// spelled by a typedef name carries its linkage with it.
uint8_t spelled_convention(const TypeNode *t)
{
    bool ht = (settings.dwriter & DW_ht) != 0;
    for (; t; t = t->next) {
        if (t->typedef_sym && !is_anonymous_enum_tag(t->typedef_sym) && !ht)
            return 0;
        switch (tybasic(t->ty)) {
        case ty_ptr: case ty_ss_ptr: case ty_cs_ptr: case ty_far_ptr: case ty_huge_ptr: case ty_handle_ptr:
            if (is_function_type(t->next))
                return linkage_of_convention(tybasic(t->next->ty));
            break;
        case ty_ref: case ty_array:
            break;
        default:
            return 0;
        }
    }
    return 0;
}

void write_prototype(FILE *f, Symbol *s, ByteBuffer *text)
{
    uint32_t wanted = calling_convention_of(s->type->mangle);
    if (wanted && tybasic(s->type->ty) != wanted)
        return;
    write_mangle_pragma(f, s->name);
    fputs(quillan_type_text(text, s->type->next), f);
    fputc(' ', f);
    write_name(f, s->name);
    fprintf(f, "%s;\n", quillan_param_text(text, s->type));
}

void write_variable(FILE *f, Symbol *s, ByteBuffer *text)
{
    // An enumerator is no symbol of the library.
    if (s->sclass != sc_const)
        write_mangle_pragma(f, s->name);
    if (s->sclass == sc_extern)
        fputs("extern ", f);
    bool constant = s->sclass == sc_const || (s->type && (s->type->ty & mTYconst));
    if (constant)
        fputs("const ", f);
    fputs(quillan_type_text(text, s->type), f);
    write_name(f, s->name);
    if (constant && (s->flags & SFL_has_value) && s->value) {
        bytebuf_reset(text);
        fprintf(f, " = %s", quillan_value_text(text, s->value));
    }
    fputs(";\n", f);
}

// True when a spelling is the name as D writes it followed by exactly one
// more character: the alias of a tag to its own name ("typedef struct X X").
bool spells_own_name(const char *spelling, const char *name)
{
    size_t n = strlen(name);
    if (strncmp(spelling, name, n) != 0)
        return false;
    if (quillan_is_d_keyword(name) && spelling[n++] != '_')
        return false;
    return spelling[n] && !spelling[n + 1];
}

}  // namespace

void quillan_write_declaration(Symbol *s)
{
    if (!s || !quillan_should_emit() || !quillan_first_line_seen)
        return;
    FILE *f = file_d_stream;
    if (!f)
        return;
    // A struct or union declared without a body is declared at the end of
    // the module unless its body comes.
    if (s->sclass == sc_struct && s->type && (s->type->tflags & TF_forward)) {
        tag_named(s, tag_display_name(s));
        return;
    }
    uint8_t k = s->type ? s->type->mangle : (uint8_t)mangle_none;
    // A typedef of a function pointer is written in the extern block of its
    // function's calling convention, since a D function pointer type takes
    // its convention from the linkage in force; the alias carries it.
    if (s->sclass == sc_typedef && k != mangle_cpp) {
        uint8_t convention = spelled_convention(s->type);
        if (convention && linkage_names[convention])
            k = convention;
    }
    if (k != mangle_none && k != quillan_linkage) {
        if (k == mangle_cpp)
            return;
        if (k > mangle_d)
            quillan_assert(QUILLAN_IE_linkage_kind);
        fprintf(f, "extern (%s):\n", linkage_names[k]);
        quillan_linkage = k;
    }
    ByteBuffer text;
    switch (s->sclass) {
    case sc_static: case sc_extern: case sc_global: case sc_comdat:
    case sc_const: case sc_inline: case sc_sinline:
        if (is_function_type(s->type))
            write_prototype(f, s, &text);
        else
            write_variable(f, s, &text);
        break;
    case sc_typedef: {
        const char *spelling = quillan_type_text(&text, s->type);
        if (spells_own_name(spelling, s->name))
            break;
        fprintf(f, "alias %s", spelling);
        write_name(f, s->name);
        fputs(";\n", f);
        break;
    }
    case sc_struct:
        quillan_write_struct(s);
        break;
    case sc_enum:
        quillan_write_enum(s);
        break;
    default:
        fprintf(f, "symbol %s\n", s->name);
        break;
    }
}

// ---------------------------------------------------------------------------
// Aggregates and enums

namespace {

const char *access_label(uint32_t access)
{
    switch (access) {
    case SFL_public: return "public";
    case SFL_protected: return "protected";
    case SFL_private: return "private";
    default: quillan_assert(QUILLAN_IE_access);
    }
}

bool is_anonymous_member_tag(const Symbol *s)
{
    return s && s->sclass == sc_struct && s->sinfo && (s->sinfo->sflags & STR_anon_member);
}

// The type code that decides a bit field's accessors: an enum's by its
// underlying type.
uint32_t bitfield_code(const TypeNode *t)
{
    uint32_t code = t ? tybasic(t->ty) : ty_int;
    if (code == ty_enum && t->next)
        code = tybasic(t->next->ty);
    return code < TY_COUNT ? code : ty_int;
}

// An enum type, also one that the front end holds as its base type named
// through the enum's tag.
bool is_enum_type(const TypeNode *t)
{
    return t && (tybasic(t->ty) == ty_enum || (t->typedef_sym && t->typedef_sym->sclass == sc_enum));
}

// A spelling without its trailing blanks, for a cast.
int cast_length(const char *spelling)
{
    size_t n = strlen(spelling);
    while (n && spelling[n - 1] == ' ')
        n--;
    return (int)n;
}

// Per-aggregate state of the bit-field storage members.
struct BitfieldState {
    int64_t last_unit = -1;   // offset of the last storage unit seen
    int counter = 0;          // storage members made so far
    char storage[32] = "";    // name of the current storage member
    unsigned storage_bits = 0;   // width of the current storage member
    // The storage member's type when D converts an int to it only by a
    // cast (a signed type narrower than int, an enum); empty otherwise.
    std::string storage_cast;
};

void write_bitfield(FILE *f, Symbol *m, const char *spelling, int indent, BitfieldState &bs)
{
    unsigned p = m->bit_pos, w = m->bit_width;
    uint32_t code = bitfield_code(m->type);
    if ((int64_t)m->offset != bs.last_unit || bs.counter == 0) {
        // A new storage unit; a unit at the offset of the data member just
        // before it (in a union) gets one too, so that the accessors never
        // name a storage member that was not declared.
        bs.counter++;
        snprintf(bs.storage, sizeof bs.storage, "__bitfield%d", bs.counter);
        quillan_indent(indent);
        fprintf(f, "%s%s;\n", spelling, bs.storage);
        bs.last_unit = m->offset;
        int size = ty_size_table[code] > 0 ? ty_size_table[code] : 4;
        bs.storage_bits = size >= 8 ? 64 : 8 * (unsigned)size;
        // (A bool is converted by a cast to 0 or 1, which would lose the
        // other bits: it gets none.)
        bool narrow_signed = size < 4 && !(ty_attr_table[code] & TYA_unsigned) && code != ty_bool;
        if (narrow_signed || is_enum_type(m->type))
            bs.storage_cast.assign(spelling, (size_t)cast_length(spelling));
        else
            bs.storage_cast.clear();
    }
    // The field's mask, and the storage mask that clears the field: as wide
    // as the storage member, so that D takes it as a value of its size.
    unsigned long long mask = w >= 64 ? ~0ULL : (1ULL << w) - 1;
    unsigned long long keep = p < 64 ? ~(mask << p) : ~0ULL;
    if (bs.storage_bits < 64)
        keep &= (1ULL << bs.storage_bits) - 1;
    const char *st = bs.storage;
    int n = cast_length(spelling);
    // An int comes back to a plain char (which D spells as an unsigned
    // type) or to an enum only through a cast.
    bool cast_back = code == ty_char || is_enum_type(m->type);
    quillan_indent(indent);
    fputs(spelling, f);
    write_name(f, m->name);
    // A bool field holds 0 or 1, read like an unsigned one.
    if ((ty_attr_table[code] & (TYA_unsigned | TYA_pointer)) || code == ty_bool) {
        if (cast_back)
            fprintf(f, "() { return cast(%.*s)((%s >> %u) & 0x%llx); }\n", n, spelling, st, p, mask);
        else
            fprintf(f, "() { return (%s >> %u) & 0x%llx; }\n", st, p, mask);
    } else {
        // The shifted storage is converted to a signed type of the field's
        // size before the right shift, so that the sign of a negative value
        // comes back: the field's own type, but byte for a plain char, which
        // is signed on the target, and the underlying type for an enum.
        int bits = 8 * ty_size_table[code];
        const char *sign_type = code == ty_char ? "byte" : quillan_basic_type_name(code);
        int sign_len = (int)strlen(sign_type);
        if (!cast_back) {
            sign_type = spelling;
            sign_len = n;
        }
        fputs("() { return ", f);
        if (cast_back)
            fprintf(f, "cast(%.*s)(", n, spelling);
        fprintf(f, "cast(%.*s)(%s << %d) >> %d", sign_len, sign_type, st, bits - (int)p - (int)w, bits - (int)w);
        fputs(cast_back ? "); }\n" : "; }\n", f);
    }
    // The value is masked to the field's width before it is shifted, so a
    // value too wide for the field cannot change its neighbours.
    quillan_indent(indent);
    fputs(spelling, f);
    write_name(f, m->name);
    fprintf(f, "(%svalue) { %s = ", spelling, st);
    if (!bs.storage_cast.empty())
        fprintf(f, "cast(%s)(", bs.storage_cast.c_str());
    fprintf(f, "(%s & 0x%llx) | ((value & 0x%llx) << %u)", st, keep, mask, p);
    fputs(bs.storage_cast.empty() ? "; return value; }\n" : "); return value; }\n", f);
}

// The bytes a type takes, without reporting anything: 0 for a type whose
// size is not known.
uint64_t quiet_size(const TypeNode *t)
{
    if (!t || tybasic(t->ty) >= TY_COUNT)
        return 0;
    uint32_t code = tybasic(t->ty);
    if (ty_size_table[code] != -1)
        return ty_size_table[code] > 0 ? (uint64_t)ty_size_table[code] : 0;
    if (t->tflags & (TF_size_open | TF_vla))
        return 0;
    switch (code) {
    case ty_enum: return quiet_size(t->next);
    case ty_array: return (uint64_t)t->dim * quiet_size(t->next);
    case ty_struct: return t->tag && t->tag->sinfo ? t->tag->sinfo->size : 0;
    default: return 0;
    }
}

bool is_data_member(const Symbol *m)
{
    return m->sclass == sc_member || m->sclass == sc_field;
}

// A bit field in the storage unit of the bit field before it.
bool same_unit(const Symbol *prev, const Symbol *m)
{
    return prev->sclass == sc_field && m->sclass == sc_field && prev->offset == m->offset;
}

// Writes the members of one aggregate. The member list is flat: the members
// of an anonymous struct or union stand in it at their place, with their
// offsets in the aggregate. They are found again by the layout, so that
// each is written inside an anonymous block of its kind and the D layout is
// the C layout: in a struct, data members that overlap belong to a union;
// in a union, data members that follow a member at the union's offset and
// lie beyond it belong to a struct.
class AggregateWriter {
public:
    AggregateWriter(FILE *f, int level, std::vector<Symbol *> &members)
        : f(f), level(level), members(members) {}

    void write(bool is_union)
    {
        if (is_union)
            write_union(0, members.size(), 0);
        else
            write_struct(0, members.size(), 0);
    }

private:
    FILE *f;
    int level;
    std::vector<Symbol *> &members;
    ByteBuffer text;
    uint32_t access = SFL_public;
    BitfieldState bs;

    // Anonymous blocks nest no deeper than this; deeper ones are written flat.
    static constexpr int BLOCK_DEPTH_MAX = 32;

    int indent(int depth) const { return level + 4 + 4 * depth; }

    void open_block(const char *keyword, int depth)
    {
        quillan_indent(indent(depth));
        fprintf(f, "%s\n", keyword);
        quillan_indent(indent(depth));
        fputs("{\n", f);
    }

    void close_block(int depth)
    {
        quillan_indent(indent(depth));
        fputs("}\n", f);
    }

    void write_struct(size_t lo, size_t hi, int depth)
    {
        size_t i = lo;
        while (i < hi) {
            Symbol *m = members[i];
            if (!is_data_member(m)) {
                write_member(m, depth);
                i++;
                continue;
            }
            uint64_t start = m->offset;
            uint64_t end = start + quiet_size(m->type);
            bool overlap = false;
            size_t j = i + 1;
            for (; j < hi && is_data_member(members[j]); j++) {
                Symbol *n = members[j];
                if (same_unit(members[j - 1], n))
                    continue;
                if (n->offset < start || n->offset >= end)
                    break;
                overlap = true;
                end = std::max<uint64_t>(end, n->offset + quiet_size(n->type));
            }
            if (overlap && depth < BLOCK_DEPTH_MAX) {
                open_block("union", depth);
                write_union(i, j, start, depth + 1);
                close_block(depth);
            } else {
                for (size_t k = i; k < j; k++)
                    write_member(members[k], depth);
            }
            i = j;
        }
    }

    void write_union(size_t lo, size_t hi, uint64_t base, int depth = 0)
    {
        size_t i = lo;
        while (i < hi) {
            Symbol *m = members[i];
            size_t j = i + 1;
            if (is_data_member(m))
                while (j < hi && is_data_member(members[j]) && members[j]->offset > base)
                    j++;
            if (j - i > 1 && depth < BLOCK_DEPTH_MAX) {
                open_block("struct", depth);
                write_struct(i, j, depth + 1);
                close_block(depth);
            } else {
                for (size_t k = i; k < j; k++)
                    write_member(members[k], depth);
            }
            i = j;
        }
    }

    // A member spelled as a D function pointer type takes the linkage of
    // its function's calling convention when that is not the linkage in
    // force, which the member's type would otherwise take.
    void write_member_linkage(TypeNode *type)
    {
        uint8_t convention = spelled_convention(type);
        if (convention && convention != quillan_linkage && linkage_names[convention])
            fprintf(f, "extern (%s) ", linkage_names[convention]);
    }

    void write_member(Symbol *m, int depth)
    {
        int inner = indent(depth);
        uint32_t a = m->flags & SFL_access;
        if (a && a != access) {
            quillan_indent(inner - 2);
            fprintf(f, "%s:\n", access_label(a));
            access = a;
        }
        const char *spelling = quillan_type_text(&text, m->type);
        switch (m->sclass) {
        case sc_member:
            bs.last_unit = m->offset;
            quillan_indent(inner);
            write_member_linkage(m->type);
            fprintf(f, "%s", spelling);
            write_name(f, m->name);
            fputs(";\n", f);
            break;
        case sc_field:
            write_bitfield(f, m, spelling, inner, bs);
            break;
        case sc_struct:
            quillan_indent_level = inner;
            quillan_write_struct(m);
            quillan_indent_level = level;
            break;
        case sc_enum:
            quillan_indent_level = inner;
            quillan_write_enum(m);
            quillan_indent_level = level;
            break;
        case sc_typedef:
            if (!spells_own_name(spelling, m->name)) {
                quillan_indent(inner);
                fprintf(f, "alias %s ", spelling);
                write_name(f, m->name);
                fputs(";\n", f);
            }
            break;
        default:
            break;
        }
    }
};

// The hidden table pointers join the member list when the layout makes
// them, after members that the layout then moves behind them: "__vptr" goes
// in front of everything laid out before the first virtual function. Each
// is moved in front of the first data member that lies beyond it, so that
// the members are written in the order of their offsets and D lays them out
// where the front end did; members at equal offsets keep their order.
void place_hidden_pointers(const StructInfo *si, std::vector<Symbol *> &members)
{
    for (Symbol *hidden : {si->vbptr_sym, si->vptr_sym}) {
        auto at = std::find(members.begin(), members.end(), hidden);
        if (!hidden || at == members.end())
            continue;
        members.erase(at);
        auto to = std::find_if(members.begin(), members.end(), [hidden](const Symbol *m) {
            return is_data_member(m) && m->offset > hidden->offset;
        });
        members.insert(to, hidden);
    }
}

}  // namespace

void quillan_write_struct(Symbol *tag)
{
    FILE *f = file_d_stream;
    if (!f || !tag)
        return;
    // A member tag without a body (C++) is declared at the end of the module
    // unless its body comes.
    if (tag->type && (tag->type->tflags & TF_forward)) {
        tag_named(tag, tag_display_name(tag));
        return;
    }
    int level = quillan_indent_level;
    StructInfo *si = tag->sinfo;
    uint32_t sflags = si ? si->sflags : 0;
    const char *keyword = aggregate_keyword(tag);
    quillan_indent(level);
    fprintf(f, "%s ", keyword);
    if (Symbol *instance = enclosing_instance(tag)) {
        const char *name = nested_instance_name(tag, instance);
        fputs(name, f);
        quillan_tags.written.insert(name);
    } else {
        write_name(f, tag->name);
        quillan_tags.written.insert(d_tag_key(tag->name));
    }
    if (si && (si->bases || si->vbases)) {
        fputs(";\n", f);
        return;
    }
    fputs("\n", f);
    quillan_indent(level);
    fputs("{\n", f);
    std::vector<Symbol *> members;
    for (ListCell *c = si ? si->members : nullptr; c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        // The tag of an anonymous member stands for members that follow it.
        if (m && !is_anonymous_member_tag(m))
            members.push_back(m);
    }
    if (si && !(sflags & STR_union))
        place_hidden_pointers(si, members);
    AggregateWriter(f, level, members).write((sflags & STR_union) != 0);
    quillan_indent(level);
    fputs("}\n", f);
}

void quillan_write_enum(Symbol *tag)
{
    FILE *f = file_d_stream;
    if (!f || !tag)
        return;
    int level = quillan_indent_level;
    EnumInfo *ei = tag->einfo;
    uint32_t eflags = ei ? ei->eflags : EN_incomplete;
    quillan_indent(level);
    if (eflags & EN_anonymous)
        fputs("enum", f);
    else
    {
        fputs("enum ", f);
        write_name(f, tag->name);
    }
    ByteBuffer text;
    TypeNode *base = tag->type ? tag->type->next : nullptr;
    if (base && tybasic(base->ty) != ty_int)
        fprintf(f, " : %s", quillan_type_text(&text, base));
    if (eflags & EN_incomplete) {
        fputs(";\n", f);
        return;
    }
    fputs("\n", f);
    quillan_indent(level);
    fputs("{\n", f);
    uint64_t expected = 0;
    for (ListCell *c = ei->enumerators; c; c = c->next) {
        Symbol *e = (Symbol *)c->data;
        if (!e)
            continue;
        quillan_indent(level + 4);
        write_name(f, e->name);
        if ((e->flags & SFL_has_value) && e->value) {
            uint64_t value = (uint64_t)expr_const_int_value_fe(e->value);
            if (value != expected) {
                bytebuf_reset(&text);
                fprintf(f, " = %s", quillan_value_text(&text, e->value));
            }
            expected = value + 1;
        } else {
            expected++;
        }
        fputs(",\n", f);
    }
    quillan_indent(level);
    fputs("}\n", f);
}

// ---------------------------------------------------------------------------
// Type spelling

namespace {

// D names of the basic codes 0..26; null where the front end's name is used.
const char *const d_basic_names[27] = {
    "bool", "char", "byte", "ubyte", nullptr, "wchar", "short", "wchar", "ushort", nullptr,
    "int", "uint", "int", "uint", "dchar", "long", "ulong", "float", "double", "double",
    "real", "ifloat", "idouble", "ireal", "cfloat", "cdouble", "creal",
};

bool is_letter_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Appends the spelling of a type, made in a buffer of its own.
void put_type(ByteBuffer *out, TypeNode *t)
{
    ByteBuffer sub;
    bytebuf_put_string(out, quillan_type_text(&sub, t));
}

void put_params(ByteBuffer *out, TypeNode *func)
{
    ByteBuffer sub;
    bytebuf_put_string(out, quillan_param_text(&sub, func));
}

void prepend_type(ByteBuffer *out, TypeNode *t)
{
    ByteBuffer sub;
    bytebuf_prepend_string(out, quillan_type_text(&sub, t));
}


}  // namespace

const char *quillan_basic_type_name(unsigned code)
{
    if (code < 27 && d_basic_names[code])
        return d_basic_names[code];
    if (code < TY_COUNT)
        return ty_name_table[code];
    quillan_assert(QUILLAN_IE_type_code);
}

char *quillan_type_text(ByteBuffer *out, TypeNode *type)
{
    bytebuf_reset(out);
    bool ht = (settings.dwriter & DW_ht) != 0;
    for (TypeNode *t = type; t; t = t->next) {
        if (t->typedef_sym && !is_anonymous_enum_tag(t->typedef_sym) && !ht && !is_instance_member(t->typedef_sym)) {
            put_name(out, t->typedef_sym->name);
            bytebuf_put_char(out, ' ');
            break;
        }
        uint32_t code = tybasic(t->ty);
        if (code >= TY_COUNT)
            quillan_assert(QUILLAN_IE_type_code);
        bool stop = true;
        switch (code) {
        case ty_ptr: case ty_ss_ptr: case ty_cs_ptr: case ty_far_ptr: case ty_huge_ptr: case ty_handle_ptr:
            if (is_function_type(t->next)) {
                put_type(out, t->next->next);
                bytebuf_put_string(out, " function");
                put_params(out, t->next);
            } else {
                put_type(out, t->next);
                bytebuf_put_char(out, '*');
            }
            break;
        case ty_ref:
            put_type(out, t->next);
            bytebuf_put_char(out, '*');
            break;
        case ty_array: {
            put_type(out, t->next);
            bytebuf_put_char(out, '[');
            if (t->tflags & TF_static_dim)
                bytebuf_put_string(out, "static ");
            if (t->tflags & TF_vla) {
                bytebuf_put_char(out, '*');
            } else if (!(t->tflags & TF_size_open)) {
                char dim[24];
                snprintf(dim, sizeof dim, "%lu", (unsigned long)t->dim);
                bytebuf_put_string(out, dim);
            }
            bytebuf_put_char(out, ']');
            break;
        }
        case ty_struct:
            if (t->tag) {
                const char *name = tag_display_name(t->tag);
                tag_named(t->tag, name);
                put_name(out, name);
            } else {
                bytebuf_put_string(out, "{}");
            }
            bytebuf_put_char(out, ' ');
            break;
        case ty_memptr:
            bytebuf_put_char(out, ' ');
            if (t->tag)
                put_name(out, tag_display_name(t->tag));
            else
                bytebuf_put_string(out, "struct {}");
            bytebuf_put_string(out, "::*");
            if (is_function_type(t->next) || (t->next && t->next->ty == ty_array))
                stop = false;
            else
                prepend_type(out, t->next);
            break;
        case ty_ident:
            if (t->ident)
                bytebuf_put_string(out, t->ident);
            stop = false;
            break;
        case ty_template: {
            bytebuf_put_string(out, t->template_sym ? t->template_sym->name : "");
            bytebuf_put_string(out, "!(");
            ByteBuffer sub;
            bytebuf_put_string(out, quillan_template_args_text(&sub, t->params));
            bytebuf_put_char(out, ')');
            stop = false;
            break;
        }
        case ty_enum:
            stop = false;
            break;
        default:
            if (ty_attr_table[code] & TYA_function) {
                bool was_empty = out->length() == 0;
                bytebuf_put_string(out, ty_name_table[code]);
                if (!was_empty)
                    bytebuf_wrap(out, '(', ')');
                put_params(out, t);
                prepend_type(out, t->next);
            } else {
                // A basic type; the other pointer and reference codes take
                // this way too, their pointee spelled in front of them.
                const char *name = quillan_basic_type_name(code);
                size_t n = strlen(name);
                bool blank = n && is_letter_char(name[n - 1]);
                if (blank)
                    bytebuf_prepend_string(out, " ");
                bytebuf_prepend_string(out, name);
                stop = false;
            }
            break;
        }
        if (stop)
            break;
    }
    return bytebuf_c_string(out);
}

char *quillan_param_text(ByteBuffer *out, TypeNode *func_type)
{
    bytebuf_reset(out);
    if (!is_function_type(func_type))
        return bytebuf_c_string(out);
    bool fixed = (func_type->tflags & TF_fixed) != 0;
    bytebuf_put_char(out, '(');
    if (!func_type->params) {
        if (!fixed)
            bytebuf_put_string(out, "...");
    } else {
        for (Param *p = func_type->params; p; p = p->next) {
            if (p->type)
                put_type(out, p->type);
            if (p->name)
                put_name(out, p->name);
            if (p->next)
                bytebuf_put_string(out, ", ");
        }
        if (!fixed)
            bytebuf_put_string(out, ",...");
    }
    bytebuf_put_char(out, ')');
    return bytebuf_c_string(out);
}

char *quillan_template_args_text(ByteBuffer *out, Param *args)
{
    for (Param *p = args; p; p = p->next) {
        if (p->type)
            put_type(out, p->type);
        else if (p->default_expr)
            quillan_value_text(out, p->default_expr);
        else if (p->name)
            put_name(out, p->name);
        if (p->next)
            bytebuf_put_char(out, ',');
    }
    return bytebuf_c_string(out);
}

namespace {

// One part of a floating constant as a D floating literal that reads back
// to the same value: the shortest "%g" form that does, always with a point
// or an exponent, then the suffix of its width. Infinities and NaNs are
// spelled by the type's properties.
void put_float_part(ByteBuffer *out, long double v, int width, const char *type_name, const char *suffix)
{
    char text[64];
    if (v != v || v - v != 0) {
        if (v != v) {
            snprintf(text, sizeof text, "%s.nan", type_name);
        } else {
            snprintf(text, sizeof text, "%s%s.infinity", v < 0 ? "-" : "", type_name);
        }
        bytebuf_put_string(out, text);
        return;
    }
    for (int prec = 6; prec <= 21; prec++) {
        snprintf(text, sizeof text, "%.*Lg", prec, v);
        bool same;
        if (width == 0)
            same = strtof(text, nullptr) == (float)v;
        else if (width == 1)
            same = strtod(text, nullptr) == (double)v;
        else
            same = strtold(text, nullptr) == v;
        if (same)
            break;
    }
    if (!strpbrk(text, ".e"))
        strcat(text, ".0");
    bytebuf_put_string(out, text);
    bytebuf_put_string(out, suffix);
}

long double read_float(const unsigned char *p, int width)
{
    if (width == 0) {
        float f;
        memcpy(&f, p, 4);
        return f;
    }
    if (width == 1) {
        double d;
        memcpy(&d, p, 8);
        return d;
    }
    long double v = 0;
    memcpy(&v, p, 10);
    return v;
}

// A floating constant of code 17..26: real, imaginary, or a complex value
// written as the sum of its two parts.
void put_float_value(ByteBuffer *out, const ExprNode *e, uint32_t code)
{
    static const int part_bytes[3] = {4, 8, 10};
    static const char *const real_suffix[3] = {"f", "", "L"};
    static const char *const imag_suffix[3] = {"fi", "i", "Li"};
    static const char *const real_names[3] = {"float", "double", "real"};
    static const char *const imag_names[3] = {"ifloat", "idouble", "ireal"};
    int width;
    switch (code) {
    case ty_float: case ty_ifloat: case ty_cfloat: width = 0; break;
    case ty_ldouble: case ty_ildouble: case ty_cldouble: width = 2; break;
    default: width = 1; break;
    }
    long double first = read_float(e->value, width);
    if (code >= ty_cfloat) {
        long double second = read_float(e->value + part_bytes[width], width);
        bytebuf_put_char(out, '(');
        put_float_part(out, first, width, real_names[width], real_suffix[width]);
        bytebuf_put_string(out, " + ");
        put_float_part(out, second, width, imag_names[width], imag_suffix[width]);
        bytebuf_put_char(out, ')');
    } else if (code >= ty_ifloat) {
        put_float_part(out, first, width, imag_names[width], imag_suffix[width]);
    } else {
        put_float_part(out, first, width, real_names[width], real_suffix[width]);
    }
}

}  // namespace

char *quillan_value_text(ByteBuffer *out, ExprNode *e)
{
    if (!e)
        return bytebuf_c_string(out);
    if (e->op == op_const || e->op == op_sizeof) {
        uint32_t code = e->type ? tybasic(e->type->ty) : ty_int;
        char text[40];
        if (code >= ty_float && code <= ty_cldouble && e->op == op_const) {
            put_float_value(out, e, code);
            return bytebuf_c_string(out);
        }
        int64_t v = expr_const_int_value_fe(e);
        switch (code) {
        case ty_bool:
            snprintf(text, sizeof text, "%s", v ? "true" : "false");
            break;
        case ty_char:
            // A plain char is signed unless chars are unsigned: a negative
            // value is written as the signed number it is.
            if (v < 0) {
                snprintf(text, sizeof text, "%lld", (long long)v);
                break;
            }
            [[fallthrough]];
        case ty_uchar: case ty_char16: case ty_wchar: case ty_ushort: case ty_uint: case ty_ulong:
        case ty_dchar:
            snprintf(text, sizeof text, "%lluU", (unsigned long long)v);
            break;
        case ty_llong:
            snprintf(text, sizeof text, "%lldL", (long long)v);
            break;
        case ty_ullong:
            snprintf(text, sizeof text, "%lluUL", (unsigned long long)v);
            break;
        default:
            snprintf(text, sizeof text, "%lld", (long long)v);
            break;
        }
        bytebuf_put_string(out, text);
    } else if (e->op == op_var && e->sym) {
        put_name(out, e->sym->name);
    }
    return bytebuf_c_string(out);
}

// ---------------------------------------------------------------------------
// Include hooks

void quillan_include_open(const char *name, unsigned flags)
{
    // The test describes the including text: the depths are not raised yet.
    bool translated = quillan_should_emit();
    bool angle = (flags & QUILLAN_INC_angle) != 0;
    quillan_include_depth++;
    if (quillan_angle_depth != 0 || angle)
        quillan_angle_depth++;
    if (!translated || (settings.dwriter & DW_hs))
        return;
    if ((settings.dwriter & DW_hi) && !angle)
        return;
    FILE *f = file_d_stream;
    if (!f)
        return;
    char *stripped = fname_strip_ext(name ? name : "");
    fprintf(f, angle ? "import std.c.%s;\n" : "import %s;\n", fname_base(stripped));
    mem_release(stripped);
}

void quillan_include_close()
{
    quillan_include_depth--;
    if (quillan_include_depth < 0)
        quillan_assert(QUILLAN_IE_include_depth);
    if (quillan_include_depth == 0)
        quillan_main_closed = true;
    if (quillan_angle_depth != 0)
        quillan_angle_depth--;
}

// ---------------------------------------------------------------------------
// Line echo

static bool is_blank_char(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static bool is_line_end(unsigned char c)
{
    return c == 0 || c == '\r' || c == '\n';
}

namespace {

// Classes of the bytes for the echo: what can change the scanner's state,
// and what the writer cannot copy as it stands.
enum : uint8_t {
    ECHO_blank = 1,     // tab, line feed, vertical tab, form feed, carriage return, blank
    ECHO_marker = 2,    // '/' and '*'
    ECHO_slash = 4,     // '/'
    ECHO_special = 8,   // carriage return, line feed and bytes from 0x80 on
};

struct EchoClasses {
    uint8_t of[256];
    constexpr EchoClasses() : of()
    {
        for (unsigned c : {' ', '\t', '\n', '\v', '\f', '\r'})
            of[c] |= ECHO_blank;
        of[(unsigned)'/'] |= ECHO_marker | ECHO_slash;
        of[(unsigned)'*'] |= ECHO_marker;
        of[(unsigned)'\r'] |= ECHO_special;
        of[(unsigned)'\n'] |= ECHO_special;
        for (unsigned c = 0x80; c < 256; c++)
            of[c] |= ECHO_special;
    }
};
constexpr EchoClasses echo_classes;

#if defined(__SSE2__)
// The bytes of the sixteen at p that have one of the classes, as a bit mask.
inline unsigned echo_hits(const unsigned char *p, uint8_t classes)
{
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i hit = _mm_setzero_si128();
    if (classes & (ECHO_marker | ECHO_slash))
        hit = _mm_cmpeq_epi8(v, _mm_set1_epi8('/'));
    if (classes & ECHO_marker)
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('*')));
    if (classes & ECHO_special)   // carriage return, line feed, and the high bit
        hit = _mm_or_si128(_mm_or_si128(hit, v), _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                                             _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    return (unsigned)_mm_movemask_epi8(hit);
}
#endif

// The first byte of [p, end) with one of the classes, or end. Sixteen
// bytes are tested at a time where the machine allows it, never reading
// outside the range: the last block ends at the end and may overlap bytes
// already passed, which hold no hit. The table decides short ranges.
inline const unsigned char *echo_skip_to(const unsigned char *p, const unsigned char *end, uint8_t classes)
{
#if defined(__SSE2__)
    if (end - p >= 16) {
        for (;;) {
            if (unsigned m = echo_hits(p, classes))
                return p + __builtin_ctz(m);
            p += 16;
            if (end - p < 16)
                break;
        }
        if (p == end)
            return end;
        const unsigned char *q = end - 16;
        unsigned m = echo_hits(q, classes);
        return m ? q + __builtin_ctz(m) : end;
    }
#endif
    while (p < end && !(echo_classes.of[*p] & classes))
        p++;
    return p;
}

// The D text of one echoed line when it is not built in place in the D
// file's buffer: it is built whole and written with one call.
std::string echo_text;

// The length of the valid UTF-8 sequence at [p, end), or 0 when the bytes
// there are none (a stray continuation byte, a cut or overlong sequence, a
// surrogate, a code point past U+10FFFF).
size_t utf8_sequence_length(const unsigned char *p, const unsigned char *end)
{
    unsigned char lead = p[0];
    size_t n;
    unsigned char low = 0x80, high = 0xBF;   // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if ((size_t)(end - p) < n || p[1] < low || p[1] > high)
        return 0;
    for (size_t k = 2; k < n; k++)
        if ((p[k] & 0xC0) != 0x80)
            return 0;
    return n;
}

// Writes the UTF-8 form of the character that byte c (0x80 or above)
// stands for in Windows-1252; returns the place after it.
char *put_cp1252(char *out, unsigned char c)
{
    uint32_t u = c >= 0xA0 ? c : quillan_cp1252_high[c - 0x80];
    if (u < 0x800) {
        *out++ = (char)(0xC0 | (u >> 6));
    } else {
        *out++ = (char)(0xE0 | (u >> 12));
        *out++ = (char)(0x80 | ((u >> 6) & 0x3F));
    }
    *out++ = (char)(0x80 | (u & 0x3F));
    return out;
}

}  // namespace

// Writes one line of the D file: the prefix of an echoed code line when
// asked, the characters [from, to) without carriage returns and line
// feeds, and a line feed. Bytes that are not valid UTF-8, which a D source
// must be, become the UTF-8 form of their Windows-1252 character. The
// comment flag says whether the D text is left inside a block comment.
static void write_echo(const unsigned char *from, const unsigned char *to, bool code, bool comment_open)
{
    FILE *f = file_d_stream;
    if (!f)
        return;
    // At most the prefix, three bytes for each byte of the text, and the
    // line feed: built straight into the D file's buffer when it has room.
    size_t most = 8 + 3 * (size_t)(to - from) + 1;
    char *direct = file_d_echo_begin(f, most);
    bool in_place = direct != nullptr;
    if (!in_place) {
        echo_text.resize(most);
        direct = echo_text.data();
    }
    char *out = direct;
    if (code) {
        memcpy(out, "//C     ", 8);
        out += 8;
    }
    const unsigned char *p = from;
    while (p < to) {
        const unsigned char *q = echo_skip_to(p, to, ECHO_special);
        memcpy(out, p, (size_t)(q - p));
        out += q - p;
        if (q == to)
            break;
        if (*q >= 0x80) {
            size_t n = utf8_sequence_length(q, to);
            if (n) {
                memcpy(out, q, n);
                out += n;
                p = q + n;
                continue;
            }
            out = put_cp1252(out, *q);
        }
        p = q + 1;
    }
    *out++ = '\n';
    size_t used = (size_t)(out - direct);
    if (in_place)
        file_d_echo_end(used, comment_open);
    else
        file_d_echo_write(f, direct, used, comment_open);
}

// Echoes the line that the file layer has just produced. Code is written
// behind the "//C     " prefix, comment and blank text as it stands. A line
// that holds both is cut where a block comment that stays open begins after
// code, and where a block comment closes before code, so that every D line
// is either code or comment. String and character literals are not
// recognised: a comment marker inside one counts as a marker.
//
// The scan visits only the bytes that can change its state: inside a
// comment the markers '/' and '*'; after code outside a comment the '/'
// (a '*' there is code as well); before any code the first byte that is
// not blank.
void quillan_echo_line()
{
    if (!quillan_should_emit())
        return;
    quillan_first_line_seen = 1;
    InputBlock *b = blklst_file_block;
    if (!b || !b->text)
        return;
    bool hc = (settings.dwriter & DW_hc) != 0;
    const unsigned char *seg = b->text;
    const unsigned char *end = seg + strlen((const char *)seg);
    const unsigned char *p = seg;
    // Where the line's last "*/" starts, found when first asked for.
    const unsigned char *last_close = nullptr;
    bool last_close_known = false;
    bool code = false;
    while (p < end) {
        if (quillan_in_comment)
            p = echo_skip_to(p, end, ECHO_marker);
        else if (code)
            p = echo_skip_to(p, end, ECHO_slash);
        else
            while (echo_classes.of[*p] & ECHO_blank)
                p++;
        if (p >= end)
            break;
        unsigned char c = *p;
        if (c == '*') {
            if (!quillan_in_comment) {
                code = true;
                p++;
            } else if (p[1] != '/') {
                p++;
            } else {
                quillan_in_comment = 0;
                p++;   // onto the '/'
                if (!code && !is_line_end(p[1])) {
                    // The comment part becomes a line of its own; what
                    // follows is scanned as if a new line began.
                    write_echo(seg, p + 1, false, false);
                    seg = p + 1;
                }
                p++;
            }
        } else if (c == '/' && p[1] == '/') {
            if (!quillan_in_comment)
                break;   // the rest is a line comment
            p += 2;
        } else if (c == '/' && p[1] == '*') {
            quillan_in_comment = 1;
            bool closes = false;
            if (code) {
                if (!last_close_known) {
                    for (const unsigned char *q = end - 1; q > seg; q--)
                        if (*q == '/' && q[-1] == '*') {
                            last_close = q - 1;
                            break;
                        }
                    last_close_known = true;
                }
                closes = last_close && last_close >= p + 2;
            }
            if (code && !closes) {
                // Code followed by a comment that stays open: the code part
                // is a line of its own, and the comment is scanned again
                // with a clear code flag as the last segment.
                if (!hc)
                    write_echo(seg, p, true, false);
                quillan_in_comment = 0;
                seg = p;
                code = false;
            } else {
                p += 2;
            }
        } else {
            if (!quillan_in_comment && !is_blank_char(c))
                code = true;
            p++;
        }
    }
    if (code && hc)
        return;
    write_echo(seg, end, code, quillan_in_comment != 0);
}

// ---------------------------------------------------------------------------
// Macro constants and aliases

static bool is_letter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

static bool is_digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

static int digit_value(unsigned char c)
{
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// Where the unsigned 64-bit conversion at automatic base stops: leading
// white space and a "+" are skipped; "0x" gives base 16, "0b" base 2, a
// leading "0" base 8, anything else base 10. No minus sign is taken. When
// no digit is converted the result is the start of the text. The value is
// of no interest, so an overflow needs no care.
static const unsigned char *unsigned_conversion_end(const unsigned char *text)
{
    const unsigned char *p = text;
    while (is_blank_char(*p))
        p++;
    if (*p == '+')
        p++;
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value(p[2]) < 16) {
        base = 16;
        p += 2;
    } else if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B') && digit_value(p[2]) < 2) {
        base = 2;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    const unsigned char *digits = p;
    while (digit_value(*p) < base)
        p++;
    return p == digits ? text : p;
}

static bool is_int_suffix(unsigned char c)
{
    return c == 'u' || c == 'U' || c == 'l' || c == 'L';
}

// Writes the macro's line when its text is a single integer, a single
// identifier or a single floating constant; returns without writing for
// any other text.
static void write_macro_value(FILE *f, const char *name, const unsigned char *text)
{
    const char *t = (const char *)text;

    // An integer, possibly with a suffix of "u" and "l" letters.
    const unsigned char *end = unsigned_conversion_end(text);
    if (*end == 0) {
        fprintf(f, "const %s = %s;\n", name, t);
        return;
    }
    if (end != text && is_int_suffix(*end)) {
        int u = 0, l = 0;
        for (const unsigned char *q = end; *q; q++) {
            if (*q == 'u' || *q == 'U')
                u++;
            else if (*q == 'l' || *q == 'L')
                l++;
            else
                return;
        }
        if (u > 1 || l > 2)
            return;
        // D has no "LL": its long is 64 bits, while a C long here is 32.
        fprintf(f, "const %s = %.*s%s%s;\n", name, (int)(end - text), t, u ? "U" : "",
                l == 2 ? "L" : "");
        return;
    }

    // An identifier becomes an alias.
    if (is_letter(text[0]) || text[0] == '_') {
        for (const unsigned char *q = text + 1; *q; q++)
            if (!is_letter(*q) && !is_digit(*q) && *q != '_')
                return;
        fprintf(f, "alias %s %s;\n", t, name);
        return;
    }

    // A floating constant keeps its text, with at most one suffix letter.
    char *fend = nullptr;
    strtod(t, &fend);
    bool suffix = (fend[0] == 'f' || fend[0] == 'F' || fend[0] == 'l' || fend[0] == 'L') &&
                  fend[1] == 0;
    if (*fend == 0 || suffix)
        fprintf(f, "const %s = %s;\n", name, t);
}

void quillan_define_macro(MacroDef *m)
{
    if (!m || !quillan_should_emit() || !quillan_first_line_seen)
        return;
    if (m->mflags & (MAC_protected | MAC_variadic | MAC_keyword))
        return;
    if (!(m->mflags & MAC_object_like))
        return;
    if (!m->text || !m->text[0])
        return;
    FILE *f = file_d_stream;
    if (!f)
        return;
    write_macro_value(f, m->name, m->text);
}

// ---------------------------------------------------------------------------
// Object-module writer hooks: this tool writes no object module.

void quillan_stub_term() {}
void quillan_stub_symbol(Symbol *) {}
int quillan_stub_func(int, Symbol *) { return 0; }
void quillan_stub_expr(ExprNode *) {}
void quillan_stub_eh(void *, void *, void *) {}
void quillan_stub_pragma_a() {}
void quillan_stub_pragma_b(char *) {}
void quillan_stub_pragma_c() {}
int quillan_stub_pragma_query(const char *) { return 0; }
void quillan_stub_pragma_symbol(Symbol *) {}
void quillan_stub_pragma_text(char *, char *) {}
int quillan_stub_query_a(Symbol *, char *) { return 0; }
void quillan_stub_codegen_a(void *, unsigned, unsigned) {}
void quillan_stub_codegen_b(void *, Symbol *) {}
void quillan_stub_codegen_c(int, unsigned, unsigned, unsigned, unsigned) {}
void quillan_stub_codegen_d(int, unsigned, unsigned) {}
void quillan_stub_codegen_e() {}
int quillan_stub_data_query(const char *, int) { return 0; }
void quillan_stub_data_a(int, Symbol *, unsigned) {}
int quillan_stub_query_b(Symbol *) { return 0; }
void quillan_stub_pad(int, unsigned, unsigned) {}
int quillan_stub_query_c(int, unsigned, unsigned, const void *) { return 0; }
int quillan_stub_query_d(int, unsigned, unsigned, Symbol *, unsigned) { return 0; }
int quillan_stub_data_query_b(Symbol *, int, unsigned, int) { return 0; }
void quillan_stub_data_b(SegmentRecord *, unsigned, const void *) {}
