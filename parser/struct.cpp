// Struct, union and class specifiers, member layout, member tables and
// the member lists with class completion.
#include "parser/struct.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dwriter/out.h"
#include "dwriter/hooks.h"
#include "dwriter/quillan.h"
#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/inblock.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/token.h"
#include "include/type.h"
#include "input/blklst.h"
#include "input/token.h"
#include "parser/cpp.h"
#include "parser/exp.h"
#include "parser/exp2.h"
#include "parser/func.h"
#include "parser/init.h"
#include "parser/msc.h"
#include "parser/nspace.h"
#include "parser/nwc.h"
#include "parser/template.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    STRUCT_IE_struct_check_member_type = 224,
    STRUCT_IE_struct_layout_member = 283,
    STRUCT_IE_anonymous_not_struct = 330,
    STRUCT_IE_anonymous_self = 335,
    STRUCT_IE_struct_layout_begin = 474,
    STRUCT_IE_virtual_base_missing = 579,
    STRUCT_IE_struct_final_layout_ov = 592,
    STRUCT_IE_virtual_base_entry_missing = 628,
    STRUCT_IE_struct_member_lookup = 638,
    STRUCT_IE_struct_member_add = 660,
    STRUCT_IE_struct_tag_from_typedef = 694,
    STRUCT_IE_struct_new_tag = 744,
    STRUCT_IE_struct_specifier = 978,
    STRUCT_IE_struct_add_member_function_cls = 1248,
    STRUCT_IE_struct_add_member_function_func = 1249,
    STRUCT_IE_struct_friend_decl_type = 1414,
    STRUCT_IE_struct_friend_decl_cls = 1416,
    STRUCT_IE_struct_compile_deferred_bodies = 1880,
    STRUCT_IE_struct_member_list = 2232,
};

// Ends the run through fatal_internal_error, so code behind a failed check may rely on the
// condition without testing again.
[[noreturn]] static void struct_assert(int line)
{
    fatal_internal_error("struct", line);
}

// The do-while wrapper makes the check one statement, so it can stand in an if without braces and
// take its semicolon.
#define STRUCT_CHECK(cond, number)      \
    do {                                \
        if (!(cond))                    \
            struct_assert(number);      \
    } while (0)

// Counters raised around the specifier and declarator calls of this module. struct_specifier reads
// friend_specifiers to search the enclosing classes first. They are counts, not flags, because
// declarations nest in one another.
StructNesting struct_nesting = {};

void struct_nesting_reset()
{
    struct_nesting = StructNesting{};
}

// The module's state: the class being read, the base-list flag, the
// counter of generated tag names, the classes nested in a member list whose
// deferred bodies wait for the outermost class, and the depth of member
// lists.
struct StructState {
    // Null outside a class. It is also set to null for a while inside one, when friend or extern
    // specifiers are read, so that a class first named there does not become a member.
    Symbol *current_class = nullptr;
    // While nonzero, a class completed in the course of reading a base list counts as nested, and
    // struct_member_list queues its bodies instead of compiling them.
    int in_base_list = 0;
    // Raised before use, so the first generated name of a run ends in 1.
    int tag_counter = 0;
    // Filled at the end of nested member lists and emptied by the next class that is not nested.
    ListCell *waiting_classes = nullptr;
    int member_list_depth = 0;
};
static StructState struct_state;

// References to the fields of the one state object. Assigning a fresh StructState resets them in
// place, and the references stay valid.
Symbol *&struct_current_class = struct_state.current_class;
int &struct_in_base_list = struct_state.in_base_list;
int &struct_tag_counter = struct_state.tag_counter;
static ListCell *&struct_waiting_classes = struct_state.waiting_classes;
static int &member_list_depth = struct_state.member_list_depth;

void struct_reset()
{
    struct_state = StructState{};
    struct_nesting_reset();
}

static bool cplusplus()
{
    return (settings.flags3 & CFG3_cplusplus) != 0;
}

static const char *message_name(Symbol *s)
{
    return cplusplus() ? cpp_pretty_name(s) : s->name;
}

// Includes the test for a class record, so callers may read t->tag->sinfo once this is true.
static bool is_struct_type(TypeNode *t)
{
    return t && tybasic(t->ty) == ty_struct && t->tag && t->tag->sinfo;
}

// ---------------------------------------------------------------------------
// Layout

// Offsets and sizes are the target's 32-bit unsigned sizes: a value past
// that range is an error (in every memory model), never a wrapped offset.
static void report_too_large(uint64_t value)
{
    // The largest 64-bit value has 20 digits, so 24 bytes hold it with its terminator.
    char text[24];
    snprintf(text, sizeof text, "%" PRIu64, value);
    err_error(MSG_number_too_large, text);
}

// *offset + n, or the error and *offset unchanged when the sum leaves the
// 32-bit range.
static void advance_offset(uint32_t *offset, uint64_t n)
{
    // The sum is formed in 64 bits. 0xFFFFFFF0 plus 0x20 gives 0x100000010, which is reported as
    // it is, and the offset stays at 0xFFFFFFF0 instead of becoming 0x10.
    uint64_t sum = (uint64_t)*offset + n;
    if (sum > UINT32_MAX) {
        report_too_large(sum);
        return;
    }
    *offset = (uint32_t)sum;
}

// The member-alignment rule, with a rounding that would pass the 32-bit
// range reported and the offset left as it was.
static uint32_t align_member(uint32_t offset, uint32_t alignment, TypeNode *type)
{
    uint32_t r = msc_align_member(offset, alignment, type);
    // Rounding up never lowers a value unless it wraps: 0xFFFFFFFD rounded to 4 becomes 0, which
    // is less than the offset and so caught here.
    if (r < offset) {
        report_too_large((uint64_t)offset + alignment);
        return offset;
    }
    return r;
}

// Returns the offset at which the object was placed and moves *end past it. The size itself is
// handed to the alignment rule as the wanted alignment. If *end is 5 and the rule rounds it to 8
// for a size of 4, the object lies at 8 and *end becomes 12.
uint32_t struct_place_subobject(uint32_t *end, uint32_t size, TypeNode *type)
{
    // An object without size takes no room and causes no alignment, so it may share its offset
    // with what follows.
    if (size == 0)
        return *end;
    uint32_t at = align_member(*end, size, type);
    *end = at;
    advance_offset(end, size);
    msc_check_size_64k(*end);
    return at;
}

uint32_t struct_bitfield_width(TypeNode *type)
{
    int64_t w = msc_int_const_expr();
    uint64_t limit = (uint64_t)typenode_size(type) * 8;
    // The unsigned comparison catches negative widths too: -1 becomes a huge value and fails like
    // a width of 40 in a 32-bit type. Both are cut to the limit.
    if ((uint64_t)w > limit) {
        // The width message shows an int; a width beyond that range is
        // shown whole by the number message instead of a wrapped value.
        if (w >= INT32_MIN && w <= INT32_MAX) {
            err_error(MSG_field_too_wide, (int)w, (int)limit);
        } else {
            char text[24];
            snprintf(text, sizeof text, "%" PRId64, w);
            err_error(MSG_number_too_large, text);
        }
        // The clamp also lets callers store the width in the 8-bit field of a symbol.
        w = (int64_t)limit;
    }
    return (uint32_t)w;
}

// Closes the open bit-field unit: its bytes are added to the offset.
static void close_unit(StructLayout *lay)
{
    // While a unit is open the offset stays at its first byte, so all fields in it get the same
    // byte offset. Its bytes are counted only here. With no unit open the size is 0 and nothing
    // moves.
    advance_offset(&lay->offset, lay->unit_size);
    lay->unit_size = 0;
    lay->bits_used = 0;
}

static bool is_union(Symbol *tag)
{
    return (tag->sinfo->sflags & STR_union) != 0;
}

static bool is_function_type(TypeNode *t)
{
    return t && (ty_attr_table[tybasic(t->ty)] & TYA_function);
}

static bool is_integral_type(TypeNode *t)
{
    return t && (ty_attr_table[tybasic(t->ty)] & TYA_integral);
}

// A class with a destructor or a user-declared constructor, below arrays.
static bool class_has_ctor_or_dtor(TypeNode *t)
{
    // Arrays are stripped first, so a union member that is an array of such a class is found too.
    t = msc_strip_arrays(t);
    if (!is_struct_type(t))
        return false;
    StructInfo *si = t->tag->sinfo;
    return si->dtor || (si->sflags & STR_user_ctor);
}

// Reports, but changes neither the symbol nor its type; callers that need a usable type afterwards
// replace it themselves.
void struct_check_member_type(Symbol *m)
{
    TypeNode *t = m->type;
    STRUCT_CHECK(t, STRUCT_IE_struct_check_member_type);
    if (m->sclass == sc_field && !is_integral_type(t))
        err_error(MSG_field_not_integral, m->name);
    uint32_t code = tybasic(t->ty);
    if (!cplusplus() && (code == ty_void || is_function_type(t)))
        err_error(MSG_illegal_member_type, m->name);
    if (typenode_has_vla(t))
        err_error(MSG_vla_not_allowed, m->name);
    if (cplusplus() && m->sclass == sc_member)
        msc_check_abstract(t);
}

// The placement of a data member or bit field: checks, size and alignment,
// its offset, then the clash check and the member list.
static void place_member(StructLayout *lay, Symbol *m)
{
    Symbol *tag = lay->tag;
    StructInfo *si = tag->sinfo;
    TypeNode *t = m->type;
    struct_check_member_type(m);

    uint32_t size, align;
    uint32_t code = tybasic(t->ty);
    // Outside strict ANSI mode an array without a dimension takes no room, yet its element type
    // still counts for the alignment of the member and of the class.
    if (code == ty_array && (t->tflags & TF_size_open) && !t->dim && !settings.ansi && t->next) {
        size = 0;   // a flexible last member
        align = (uint32_t)typenode_alignment(t->next);
    } else if (code == ty_void || is_function_type(t)) {
        // These types have no size of their own; fixed values let the layout go on after the
        // report.
        size = 0;
        align = 1;
    } else {
        size = typenode_size(t);
        align = (uint32_t)typenode_alignment(t);
    }
    // The largest member alignment is collected here and later rounds the size of the whole class.
    if (align > si->max_align)
        si->max_align = align;

    if (is_union(tag)) {
        m->offset = 0;
        if (m->sclass == sc_field)
            m->bit_pos = 0;   // every field of a union starts at the union's first bit
        // In a union last_size is a maximum over the members and becomes the size of the union. In
        // a struct it is just the size of the member placed last.
        if (size > lay->last_size)
            lay->last_size = size;
        // Set after the member was handled, so the first member of a union stays unmarked and the
        // later ones receive the flag.
        lay->union_flag = SFL_union_later;
        if (cplusplus() && class_has_ctor_or_dtor(t))
            err_error(MSG_union_member_ctor);
    } else {
        lay->offset = align_member(lay->offset, align, t);
        m->offset = lay->offset;
        lay->last_size = size;
        // A bit field leaves the offset at the start of its unit, since more fields may share it;
        // close_unit or struct_layout_end adds the bytes.
        if (m->sclass != sc_field)
            advance_offset(&lay->offset, size);
    }
    // The check must come before the insertion, or the member would be found and reported as a
    // clash with itself.
    struct_check_member_redef(tag, m->name);
    struct_member_add(tag, m);
}

// Places one named member. Bit fields are gathered into units of their type's size; any other
// member ends the open unit first.
void struct_layout_member(StructLayout *lay, Symbol *m)
{
    Symbol *tag = lay->tag;
    STRUCT_CHECK(tag && tag->sinfo && m && m->type, STRUCT_IE_struct_layout_member);
    m->flags |= lay->union_flag;
    if (m->sclass == sc_field) {
        tag->sinfo->sflags |= STR_bitfields;
        // A bit field of a type that is not integral (a function declarator
        // among them) is reported here and goes on as an int bit field, so
        // that its unit, its layout and the D text are those of an integer.
        if (!is_integral_type(m->type)) {
            struct_check_member_type(m);
            typenode_store(&m->type, typenode_basic_types[ty_int]);
        }
        uint32_t w = m->bit_width;
        // A zero width is meaningful only for an unnamed field, which goes through
        // struct_layout_unnamed_field instead.
        if (w == 0)
            err_error(MSG_zero_sized_field);
        if (is_union(tag)) {
            place_member(lay, m);
            m->bit_width = (uint8_t)w;
            return;
        }
        uint32_t s = typenode_size(m->type);
        // A field joins the open unit only if its type has the unit's size and its bits still fit.
        // In a 4-byte unit with 30 bits used, a field of 2 bits fits, while one of 5 would need 35
        // and opens a new unit.
        if (!(lay->unit_size == s && (uint64_t)lay->bits_used + w <= 8ull * lay->unit_size)) {
            close_unit(lay);
            lay->unit_size = s;
        }
        place_member(lay, m);
        // The position is read before the width is added: fields of 3 and 5 bits get the positions
        // 0 and 3 and leave 8 bits used.
        m->bit_pos = (uint8_t)lay->bits_used;
        m->bit_width = (uint8_t)w;
        lay->bits_used += w;
        return;
    }
    // A class cannot hold itself by value, since its size would not be finite. After the report
    // the member goes on as an int, so that it has a size.
    if (m->type->tag == tag && tybasic(m->type->ty) == ty_struct) {
        err_error(MSG_same_type_as_struct, m->name, message_name(tag));
        typenode_store(&m->type, typenode_basic_types[ty_int]);
    }
    // The member has to start behind the bytes of the unit, which the offset does not contain yet.
    if (lay->bits_used != 0)
        close_unit(lay);
    place_member(lay, m);
}

void struct_layout_unnamed_field(StructLayout *lay, TypeNode *type, uint32_t width)
{
    if (is_union(lay->tag)) {
        err_error(MSG_unnamed_field_in_union);
        return;
    }
    uint32_t s = typenode_size(type);
    // A hole only uses up bits: after 10 used bits of a 4-byte unit a hole of 6 puts the next
    // field of that size at bit 16. A width of 0 ends the unit, so the next field starts in a new
    // one.
    lay->bits_used += width;
    if (lay->unit_size == s && width != 0 && (uint64_t)lay->bits_used < 8ull * lay->unit_size)
        return;
    close_unit(lay);
}

// Moves the members of an unnamed struct or union into the enclosing class, so that they are found
// there by name. The inner class keeps its size and type but loses its member list.
void struct_layout_anonymous(StructLayout *lay, TypeNode *type)
{
    STRUCT_CHECK(is_struct_type(type), STRUCT_IE_anonymous_not_struct);
    Symbol *tag = lay->tag;
    StructInfo *si = tag->sinfo;
    Symbol *inner = type->tag;
    if (inner == tag)
        struct_assert(STRUCT_IE_anonymous_self);
    // Any open bit-field unit ends first, as the inner object starts on bytes of its own.
    if (lay->bits_used != 0)
        close_unit(lay);
    uint32_t a = (uint32_t)typenode_alignment(type);
    if (a > si->max_align)
        si->max_align = a;
    uint32_t s = typenode_size(type);
    if (is_union(tag)) {
        if (s > lay->last_size)
            lay->last_size = s;
    } else {
        lay->last_size = s;
        lay->offset = align_member(lay->offset, a, type);
    }

    StructInfo *isi = inner->sinfo;
    isi->sflags |= STR_anon_member;
    // The list is taken off before the loop, because refused functions are added to the inner
    // class again while it runs.
    ListCell *members = isi->members;
    isi->members = nullptr;
    isi->members_last = nullptr;
    isi->member_table = nullptr;
    for (ListCell *c = members; c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        // The tree links still refer to the inner class's name table and would corrupt the table
        // the member goes into.
        m->left = m->right = nullptr;
        // A function written by the user is reported and returned to the inner class; it is not
        // entered in the outer one.
        if (sym_is_function(m) && m->finfo && !(m->finfo->fflags & FF_generated)) {
            err_error(MSG_function_in_anon_union, m->name);
            struct_member_add(inner, m);
            continue;
        }
        if (cplusplus()) {
            // The access in force at the point of the declaration replaces the one the member had
            // inside the inner class.
            m->flags = (m->flags & ~SFL_access) | (si->access & SFL_access);
            m->flags |= lay->union_flag;
        }
        // Offsets were relative to the inner object. With that object at 8, a member at 4 ends up
        // at 12. Other kinds of member have no place in the object.
        if (m->sclass == sc_member || m->sclass == sc_field)
            m->offset += lay->offset;
        struct_check_member_redef(tag, m->name);
        struct_member_add(tag, m);
    }
    // The cells go, while the symbols live on in the list they were moved to.
    list_release(&members);
    if (is_union(tag))
        lay->union_flag = SFL_union_later;
    else
        advance_offset(&lay->offset, s);
}

// Fixes the size of the class's own part. In C++ this is not final: struct_final_layout rounds it
// and adds the virtual bases.
void struct_layout_end(StructLayout *lay)
{
    Symbol *tag = lay->tag;
    StructInfo *si = tag->sinfo;
    uint32_t size;
    if (is_union(tag)) {
        size = lay->last_size;
    } else {
        size = lay->offset;
        // The bytes of a unit still open are not in the offset. The member placed last was a field
        // of that unit, so last_size is the size of the unit.
        if (lay->bits_used != 0)
            advance_offset(&size, lay->last_size);
    }
    if (msc_check_size_64k(size))
        size &= 0xFFFF;
    si->size = size;
    // C rounds here, so that the elements of an array stay aligned: an int followed by a char
    // takes 5 bytes, which become 8 with a 4-byte alignment.
    if (!cplusplus())
        si->size = align_member(si->size, si->max_align, tag->type);
}

// The C++ layout start: the virtual-base pointer and the direct
// non-virtual bases.
uint32_t struct_layout_start(Symbol *tag)
{
    // C++ classes get their base part here, before any member. The offset returned is where the
    // first member may go.
    StructInfo *si = tag->sinfo;
    if (!cplusplus())
        return 0;
    uint32_t end = 0;

    // The pointer is needed when a direct base is virtual or brings virtual bases of its own.
    bool needs_vbptr = false;
    for (BaseClass *b = si->bases; b; b = b->next)
        if ((b->bflags & BC_virtual) || b->base_sym->sinfo->vbases)
            needs_vbptr = true;
    Symbol *lender = nullptr;
    if (needs_vbptr) {
        // The first non-virtual base that has such a pointer lends it, so the class adds none of
        // its own. A virtual base cannot lend, since its own place is found through the pointer.
        for (BaseClass *b = si->bases; b; b = b->next)
            if (!(b->bflags & BC_virtual) && b->base_sym->sinfo->vbptr_sym) {
                lender = b->base_sym;
                break;
            }
        if (lender) {
            si->vbptr_sym = lender->sinfo->vbptr_sym;
            si->vbptr_owner = lender;
        } else {
            // Without a lender the class gets its own pointer at offset 0, and the bases start
            // behind it, at 4 with 4-byte pointers.
            TypeNode *pt = msc_pointer_to(typenode_basic_types[ty_int]);
            Symbol *vb = sym_create("__vbptr", sc_member, pt);
            vb->flags |= SFL_public;
            vb->offset = 0;
            struct_member_add(tag, vb);
            si->vbptr_sym = vb;
            si->vbptr_offset = 0;
            end = typenode_size(vb->type);
            if (end > si->max_align)
                si->max_align = end;
        }
    }

    // Two bases never share an address: a base that took no room moves the
    // next one on by a byte.
    bool placed_any = false;
    uint32_t before_prev = 0;
    auto place_base = [&](BaseClass *b) {
        // Two bases of size 0: the first is placed at 0 and leaves the end at 0, so for the second
        // the end equals before_prev and moves to 1. The flag is needed because both values are
        // also 0 before the first base.
        if (placed_any && end == before_prev)
            advance_offset(&end, 1);
        before_prev = end;
        placed_any = true;
        StructInfo *bi = b->base_sym->sinfo;
        // The base's own virtual bases are left out of its size here; they are placed once for the
        // complete object by struct_final_layout.
        b->offset = struct_place_subobject(&end, bi->size_no_vbases, b->base_sym->type);
    };
    // Bases with a virtual table pointer are placed ahead of the others. The first of them becomes
    // the primary base, whose pointer this class shares.
    for (BaseClass *b = si->bases; b; b = b->next) {
        if ((b->bflags & BC_virtual) || !b->base_sym->sinfo->vptr_sym)
            continue;
        place_base(b);
        if (!si->primary_base)
            si->primary_base = b;
    }
    // Every base counts for the alignment, the virtual ones and those already placed included, so
    // the test for skipping comes after it.
    for (BaseClass *b = si->bases; b; b = b->next) {
        StructInfo *bi = b->base_sym->sinfo;
        if (bi->max_align > si->max_align)
            si->max_align = bi->max_align;
        if ((b->bflags & BC_virtual) || bi->vptr_sym)
            continue;
        place_base(b);
    }
    // Taking over the primary base's symbol makes struct_insert_vptr a no-op for this class later.
    if (si->primary_base && !si->vptr_sym)
        si->vptr_sym = si->primary_base->base_sym->sinfo->vptr_sym;
    if (lender) {
        // Possible only now that the bases have offsets: a lender at 8 that keeps its pointer at 4
        // gives 12.
        BaseClass *lb = sym_find_base_class(si->bases, lender);
        si->vbptr_offset = lender->sinfo->vbptr_offset + (lb ? lb->offset : 0);
    }
    struct_vtbl_start(tag);
    return end;
}

// Must run after the base list is read and before the first member is placed, because the start
// offset depends on the bases.
void struct_layout_begin(StructLayout *lay, Symbol *tag)
{
    STRUCT_CHECK(tag && tag->sinfo, STRUCT_IE_struct_layout_begin);
    *lay = StructLayout{};
    lay->tag = tag;
    lay->offset = struct_layout_start(tag);
}

static void shift_bases(BaseClass *list, uint32_t d)
{
    for (BaseClass *b = list; b; b = b->next)
        b->offset += d;
}

// Adds a virtual table pointer at the front of a class that may already have members, since the
// first virtual function can follow them. Everything placed so far moves back by the room the
// pointer takes.
void struct_insert_vptr(uint32_t *end, Symbol *tag)
{
    StructInfo *si = tag->sinfo;
    // One pointer per class: it was either inserted for an earlier virtual function or inherited
    // from the primary base.
    if (si->vptr_sym)
        return;
    // The pointed-to type is the global typedef of this name if there is one, and int otherwise.
    Symbol *mptr = scopestack_lookup("__mptr", SCOPE_global);
    TypeNode *target = mptr && mptr->sclass == sc_typedef ? mptr->type : typenode_basic_types[ty_int];
    uint32_t kind = si->this_kind ? si->this_kind : ty_ptr;
    TypeNode *pt = typenode_new_with_next(kind, target);
    Symbol *vp = sym_create("__vptr", sc_member, pt);
    vp->flags |= SFL_public;
    vp->offset = 0;
    uint32_t psize = typenode_size(pt);
    if (psize > si->max_align)
        si->max_align = psize;
    uint32_t e = *end;
    struct_place_subobject(end, psize, pt);
    // The growth, alignment included. With an end of 8 and a 4-byte pointer it is 4, so members at
    // 0 and 4 move to 4 and 8 while the pointer takes 0.
    uint32_t d = *end - e;
    // Functions, typedefs and static members have no offset in the object and are left alone.
    for (ListCell *c = si->members; c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        if (m->sclass == sc_member || m->sclass == sc_field)
            m->offset += d;
    }
    // All offsets kept for the class count from its start, so these must move by the same distance
    // as the members. A list left out would address the wrong bytes.
    si->vbptr_offset += d;
    shift_bases(si->bases, d);
    shift_bases(si->vbases, d);
    shift_bases(si->subobjects, d);
    shift_bases(si->vbtbl_bases, d);
    // Entered after the loop, or the pointer's own offset would be shifted too.
    struct_member_add(tag, vp);
    si->vptr_sym = vp;
}

// The copy keeps class, flags, offset and table index, but drops the list link and the parts that
// belong to the original's owner, so the two records never share table entries or access
// declarations.
static BaseClass *copy_base(BaseClass *b)
{
    BaseClass *n = (BaseClass *)pool_calloc(sizeof(BaseClass));
    *n = *b;
    n->next = nullptr;
    n->vtbl_entries = nullptr;
    n->vtbl_sym = nullptr;
    n->access_decls = nullptr;
    return n;
}

// Walks to the final null link, which makes an empty list no special case. The record's own link
// must be null.
static void append_base(BaseClass **list, BaseClass *b)
{
    while (*list)
        list = &(*list)->next;
    *list = b;
}

void struct_final_layout(Symbol *tag)
{
    StructInfo *si = tag->sinfo;
    // 1. The virtual bases, each once.
    for (BaseClass *b = si->bases; b; b = b->next) {
        // The virtual bases of a direct base come before that base itself if it is virtual; this
        // order is also their order in memory.
        for (BaseClass *v = b->base_sym->sinfo->vbases; v; v = v->next)
            if (!sym_find_base_class(si->vbases, v->base_sym)) {
                BaseClass *n = copy_base(v);
                // Kind bits come from the inherited record, access bits from the direct base
                // through which it is reached.
                n->bflags = (v->bflags & ~(BC_public | BC_protected | BC_private)) |
                            (b->bflags & (BC_public | BC_protected | BC_private));
                append_base(&si->vbases, n);
            }
        if ((b->bflags & BC_virtual) && !sym_find_base_class(si->vbases, b->base_sym))
            append_base(&si->vbases, copy_base(b));
    }
    // 2, 3. The size without them, then the virtual bases after it.
    si->size = align_member(si->size, si->max_align, tag->type);
    // Classes derived from this one place it with this size. With 5 bytes of members and alignment
    // 4 it is 8; a virtual base of 4 bytes then goes to 8 and the full size becomes 12.
    si->size_no_vbases = si->size;
    for (BaseClass *v = si->vbases; v; v = v->next)
        v->offset = struct_place_subobject(&si->size, v->base_sym->sinfo->size_no_vbases, v->base_sym->type);
    // 4. The empty class.
    if (si->size == 0) {
        // A complete object takes at least one byte, so that two objects have different addresses.
        // As a base it takes none unless the option is set.
        si->max_align = si->size = si->size_no_vbases = 1;
        si->sflags |= STR_empty;
        if (!(settings.flags4 & CFG4_opt_Jb))
            si->size_no_vbases = 0;
    } else {
        int n = 0;
        bool all_empty = true;
        for (BaseClass *b = si->bases; b; b = b->next) {
            n++;
            if (!(b->base_sym->sinfo->sflags & STR_empty))
                all_empty = false;
        }
        // A class that holds nothing but empty bases is empty too. With bases that take one byte
        // each, two of them give a size of 2, equal to their number; any member would make it
        // larger.
        if (n && all_empty && si->size == (uint32_t)n)
            si->sflags |= STR_empty;
        // Virtual bases were added after the first rounding, so the full size is rounded again.
        si->size = align_member(si->size, si->max_align, tag->type);
    }
    // 5. Sub-objects move with their virtual bases.
    int32_t shift = 0;
    // Relies on the list order: a virtual sub-object comes before the ones inside it. If it moves
    // from 8 to 16, the entries reached through it that follow also move by 8.
    for (BaseClass *s = si->subobjects; s; s = s->next) {
        if (s->bflags & BC_virtual) {
            BaseClass *v = sym_find_base_class(si->vbases, s->base_sym);
            STRUCT_CHECK(v, STRUCT_IE_virtual_base_missing);
            shift = (int32_t)(v->offset - s->offset);
            s->offset = v->offset;
        } else if (s->bflags & BC_via_virtual) {
            s->offset += (uint32_t)shift;
        }
    }
    // 6. Adjustments of table entries through virtual bases.
    struct_vtbl_vbase_adjust(tag);
    // 7. Virtual-base table indices.
    uint32_t isize = (uint32_t)msc_type_size(ty_int);
    // Zero means that no index was given yet, so numbering starts one int into the table.
    uint32_t counter = isize;
    // The class uses the lender's pointer, and code compiled for the lender reads the table by the
    // lender's indices. Those are kept, and new entries start behind the largest: after 4 and 8
    // comes 12.
    if (si->vbptr_owner) {
        uint32_t top = isize;
        for (BaseClass *ov = si->vbptr_owner->sinfo->vbases; ov; ov = ov->next) {
            STRUCT_CHECK(ov->vbtbl_index != 0, STRUCT_IE_struct_final_layout_ov);
            if (BaseClass *mine = sym_find_base_class(si->vbases, ov->base_sym))
                mine->vbtbl_index = ov->vbtbl_index;
            if (ov->vbtbl_index > top)
                top = ov->vbtbl_index;
        }
        counter = top + isize;
    }
    for (BaseClass *v = si->vbases; v; v = v->next)
        if (!v->vbtbl_index) {
            v->vbtbl_index = (uint16_t)counter;
            counter += isize;
        }
    // 8. The sub-objects whose own "__vbptr" needs a table.
    si->vbtbl_bases = nullptr;
    for (BaseClass *b = si->bases; b; b = b->next) {
        StructInfo *bi = b->base_sym->sinfo;
        if (!bi->vbptr_sym)
            continue;
        // A virtual base exists once in the object, so it is recorded once however many paths lead
        // to it.
        if ((b->bflags & BC_virtual) && sym_find_base_class(si->vbtbl_bases, b->base_sym))
            continue;
        // The same pointer symbol at the same offset is the very pointer this class uses, which
        // its own table already serves.
        bool shared = !(b->bflags & BC_virtual) && bi->vbptr_sym == si->vbptr_sym &&
                      b->offset + bi->vbptr_offset == si->vbptr_offset;
        if (!shared)
            append_base(&si->vbtbl_bases, copy_base(b));
        for (BaseClass *e = bi->vbtbl_bases; e; e = e->next) {
            if ((e->bflags & BC_virtual) && sym_find_base_class(si->vbtbl_bases, e->base_sym))
                continue;
            BaseClass *n = copy_base(e);
            // The entry's offset was relative to the base and becomes relative to this class.
            n->offset += b->offset;
            append_base(&si->vbtbl_bases, n);
        }
    }
    // The sum made above does not hold for entries that are virtual bases: they lie where this
    // class placed them, so their offsets are taken from the list of virtual bases.
    for (BaseClass *e = si->vbtbl_bases; e; e = e->next)
        if (e->bflags & BC_virtual) {
            BaseClass *v = sym_find_base_class(si->vbases, e->base_sym);
            STRUCT_CHECK(v, STRUCT_IE_virtual_base_entry_missing);
            e->offset = v->offset;
        }
}

// ---------------------------------------------------------------------------
// Member tables

Symbol *struct_member_lookup(Symbol *cls, const char *name)
{
    // Looks in the class's own table alone; names of base classes are not searched.
    STRUCT_CHECK(cls && cls->sinfo, STRUCT_IE_struct_member_lookup);
    return sym_tree_find(name, cls->sinfo->member_table);
}

void struct_check_member_redef(Symbol *cls, const char *name)
{
    Symbol *m = struct_member_lookup(cls, name);
    // A class or enum tag may share its name with another member, so it does not count as a clash.
    if (m && m->sclass != sc_struct && m->sclass != sc_enum) {
        err_error(MSG_already_defined, name);
        return;
    }
    if (!cplusplus())
        return;
    // Names restored by access declarations are kept with the base records, not in the name table,
    // and so need a search of their own.
    for (BaseClass *b = cls->sinfo->bases; b; b = b->next)
        if (sym_list_find_name(b->access_decls, name)) {
            err_error(MSG_already_defined, name);
            return;
        }
}

// Appends to the member list in any case, but enters the name table only if the name is free or
// held by a tag that can be hidden. Callers run struct_check_member_redef first to report clashes.
void struct_member_add(Symbol *cls, Symbol *m)
{
    STRUCT_CHECK(cls && cls->sinfo && m, STRUCT_IE_struct_member_add);
    StructInfo *si = cls->sinfo;
    if (cplusplus()) {
        m->scope = cls;
        if (scopestack_in_template()) {
            // Inside a template a member may not take the name of one of its parameters or
            // arguments.
            Symbol *p = scopestack_lookup(m->name, SCOPE_template_params | SCOPE_template_args);
            if (p)
                err_error(MSG_template_param_redecl, m->name);
        }
    }
    // Appended after the last cell kept, so that a long member list is
    // not walked for every member.
    ListCell **end = &si->members;
    // The remembered cell is used only while it is really the last one; otherwise the append walks
    // from the head of the list.
    if (si->members && si->members_last && !si->members_last->next)
        end = &si->members_last->next;
    si->members_last = list_add_last(m, end);
    m->left = m->right = nullptr;
    // A member of the name of a C++ tag hides the tag (the tree insertion
    // links it); any other clash was reported by the caller, and the first
    // member of the name stays in the table.
    Symbol *old = sym_tree_find(m->name, si->member_table);
    if (old && !(cplusplus() && (old->sclass == sc_struct || old->sclass == sc_enum ||
                                 old->sclass == sc_template) && !old->hidden))
        return;
    sym_tree_insert(&si->member_table, m);
}

// ---------------------------------------------------------------------------
// Tags

char *struct_tag_name()
{
    // The result is a heap copy that the caller releases. The buffer takes the prefix, the longest
    // int and the terminator.
    char text[24];
    snprintf(text, sizeof text, "_N%d", ++struct_tag_counter);
    return mem_copy_string(text);
}

// On success *s is the class tag itself: a typedef of a class is replaced by its tag. On failure
// *s is left as it was, so callers can still name it in a message.
bool struct_tag_from_typedef(Symbol **s)
{
    STRUCT_CHECK(s, STRUCT_IE_struct_tag_from_typedef);
    Symbol *p = *s;
    if (!p)
        return false;
    if (p->sclass == sc_struct)
        return true;
    if (p->sclass == sc_typedef && p->type && tybasic(p->type->ty) == ty_struct && p->type->tag) {
        *s = p->type->tag;
        return true;
    }
    return false;
}

// The model's default kind of the this pointer.
static uint32_t default_this_kind()
{
    uint32_t code = tybasic(settings.ptr_type);
    return code == ty_far_ptr ? ty_far_ptr : ty_ptr;
}

static bool is_tag_like(Symbol *s)
{
    return s->sclass == sc_struct || s->sclass == sc_enum || s->sclass == sc_template;
}

// Creates an incomplete class and enters it where its name belongs: the C tag scopes, no scope for
// a template instance, the class being read, or the nearest file, function or namespace level.
Symbol *struct_new_tag(const char *name, uint32_t kind_flags, uint32_t this_kind, Symbol *templ, Param *targs,
                       int kind)
{
    Symbol *s;
    if (!cplusplus()) {
        if (!sym_current_function)
            kind_flags |= STR_outside_func;
        s = scopestack_define(name, SCOPE_c_func_tags | SCOPE_c_file_tags, sc_struct);
    } else if (templ) {
        // An instance is not entered in a scope level; it is reached through the template's list
        // of instances below.
        kind_flags |= STR_outside_func;
        s = sym_alloc(name);
        s->sclass = sc_struct;
        s->scope = templ->scope;
    } else {
        if (!sym_current_function)
            kind_flags |= STR_outside_func;
        Symbol *cls = struct_current_class;
        // A level of -1 means that a member list is being read. Without the member flag the class
        // goes to an outer level even there, as for a tag first named in use.
        if ((kind & STRUCT_NEW_member) && cls && nwc_level == -1) {
            struct_check_member_redef(cls, name);
            s = sym_alloc(name);
            s->sclass = sc_struct;
            s->flags |= cls->sinfo->access & SFL_access;
            struct_member_add(cls, s);
        } else {
            ScopeLevel *level = scopestack_find_level(SCOPE_global | SCOPE_function | SCOPE_namespace);
            STRUCT_CHECK(level, STRUCT_IE_struct_new_tag);
            Symbol *o = level->root ? level->lookup(name, level->root) : nullptr;
            // An ordinary name of the level keeps its place in the table, and the new tag hangs
            // behind it, where lookups that want a tag can find it.
            if (o && !is_tag_like(o) && !o->hidden) {
                // An ordinary name of the level hides the new tag.
                s = sym_alloc(name);
                s->sclass = sc_struct;
                o->hidden = s;
                s->scope = o->scope;
            } else {
                s = sym_alloc(name);
                s->sclass = sc_struct;
                scopestack_add_to_level(s, level);
                if (level->kind & SCOPE_namespace)
                    s->scope = (Symbol *)level->root;
            }
        }
    }
    if ((settings.winflags & WFL_f) && (settings.model & (MODEL_far_data | MODEL_vcm)))
        kind_flags |= STR_export;
    StructInfo *si = (StructInfo *)pool_calloc(sizeof(StructInfo));
    s->sinfo = si;
    si->pack = (uint8_t)settings.pack;
    if (cplusplus()) {
        si->this_kind = this_kind ? this_kind : default_this_kind();
        if (templ) {
            if (templ->sclass == sc_template && templ->tinfo) {
                kind_flags |= templ->tinfo->decl_flags;
                list_add_last(s, &templ->tinfo->instances);
            }
            si->template_args = targs;
            si->template_sym = templ;
        }
    }
    si->sflags = kind_flags;
    TypeNode *t = typenode_new(ty_struct);
    // Both flags stay until the member list is complete. They mark the class as declared only,
    // which base lists, friend declarations and dynamic casts test.
    t->tflags |= TF_forward | TF_size_open;
    t->tag = s;
    typenode_store(&s->type, t);
    return s;
}

// ---------------------------------------------------------------------------
// Base-class lists

// The class named in a base list: a plain name is looked up as the first
// name of a qualified class name; a qualified one goes to the expression
// module's qualified-name reader.
static Symbol *base_class_name(bool *dependent)
{
    *dependent = false;
    if (token_cur.code == tok_ident && token_peek() != tok_colcol) {
        Symbol *s = scopestack_lookup(token_cur.ident, SCOPE_mask_c | SCOPE_class | SCOPE_template_args |
                                                           SCOPE_namespace | SCOPE_want_tag);
        if (s && s->sclass == sc_typedef) {
            // Has to be read from the typedef before the next step replaces it by the tag.
            if (typenode_is_dependent(s->type))
                *dependent = true;
            struct_tag_from_typedef(&s);
        }
        // The name is reported and consumed here; the caller knows from the token it saw that a
        // second message is not due.
        if (!s) {
            err_error(MSG_undefined_ident, token_cur.ident);
            token_next();
            return nullptr;
        }
        token_next();
        // If an ordinary name stands in front of a class template, the template is the one meant
        // in a base list.
        if (s->sclass != sc_template && s->hidden && s->hidden->sclass == sc_template)
            s = s->hidden;
        if (s->sclass == sc_template)
            s = template_class_instance(s, 2);   // an instance named with its arguments
        return s;
    }
    if (token_cur.code == tok_ident || token_cur.code == tok_colcol || token_cur.code == tok_symbol) {
        int dep = 0;
        Symbol *s = exp_qualified_class_name(nullptr, 0, &dep);
        *dependent = dep != 0;
        return s;
    }
    return nullptr;
}

// Returns the direct bases in source order, or null when no ':' follows. A base that is refused is
// reported and left out, and reading goes on after the next comma.
BaseClass *struct_base_list(uint32_t this_kind, Symbol *templ, uint32_t, int)
{
    if (token_cur.code != tok_colon)
        return nullptr;
    // Saved, not just cleared at the end, because template arguments in a base list can bring in
    // another class with a base list.
    int saved = struct_in_base_list;
    struct_in_base_list = 1;
    BaseClass *list = nullptr;
    uint32_t first_kind = this_kind;
    bool first = true;
    token_next();
    for (;;) {
        uint32_t bf = 0;
        bool seen_access = false, seen_virtual = false;
        for (;;) {
            uint32_t a = 0;
            switch (token_cur.code) {
            case tok_private: a = BC_private; break;
            case tok_protected: a = BC_protected; break;
            case tok_public: a = BC_public; break;
            case tok_virtual: a = BC_virtual; break;
            default: break;
            }
            if (!a)
                break;
            // A repeated keyword is reported, and the access then counts as public whatever was
            // read before.
            if (a == BC_virtual ? seen_virtual : seen_access) {
                err_error(MSG_ident_expected);
                bf = (bf & ~(BC_public | BC_protected | BC_private)) | BC_public;
            } else {
                bf |= a;
            }
            if (a == BC_virtual)
                seen_virtual = true;
            else
                seen_access = true;
            token_next();
        }
        bool dependent = false;
        // Recorded before the call, which consumes the token, to tell an undefined name that was
        // already reported from a missing one.
        bool named = token_cur.code == tok_ident;
        Symbol *b = base_class_name(&dependent);
        if (!b) {
            if (!named)
                err_error(MSG_ident_expected);
            break;
        }
        if (b->hidden)
            b = b->hidden;
        if (!struct_tag_from_typedef(&b)) {
            err_error(MSG_not_struct_or_class, b->name);
        } else if (sym_find_base_class(list, b)) {
            // The comma expression below completes a template instance before its forward flag is
            // read; tested the other way round, an instance not yet built would be refused.
            err_error(MSG_duplicate_base, message_name(b));
        } else if (template_complete_class(b), b->type->tflags & TF_forward) {
            err_error(MSG_forward_base, message_name(b));
        } else {
            // The record is zero-filled, so its list link is null, as append_base requires.
            BaseClass *bc = (BaseClass *)pool_calloc(sizeof(BaseClass));
            bc->base_sym = b;
            bc->bflags = bf | (dependent && templ ? (uint32_t)BC_dependent : 0u);
            append_base(&list, bc);
            // The kind of `this` pointer must agree among the bases. If the class states none, the
            // first base sets it and later ones are compared with it.
            if (first && !first_kind)
                first_kind = b->sinfo->this_kind;
            else if (first_kind && b->sinfo->this_kind && b->sinfo->this_kind != first_kind)
                err_error(MSG_ambient_model, message_name(b));
            first = false;
        }
        if (token_cur.code != tok_comma)
            break;
        token_next();
    }
    if (token_cur.code != tok_lbrace)
        err_error(MSG_lbrace_expected);
    struct_in_base_list = saved;
    return list;
}

// ---------------------------------------------------------------------------
// Specifiers

// A struct tag in no scope level.
static Symbol *unlisted_tag(const char *name, uint32_t kflags, uint32_t this_kind)
{
    // Carries the same incomplete state as a tag of struct_new_tag, so define_body can fill it,
    // but no lookup can find it.
    Symbol *s = sym_alloc(name);
    s->sclass = sc_struct;
    StructInfo *si = (StructInfo *)pool_calloc(sizeof(StructInfo));
    s->sinfo = si;
    si->sflags = kflags;
    si->pack = (uint8_t)settings.pack;
    si->this_kind = this_kind ? this_kind : default_this_kind();
    TypeNode *t = typenode_new(ty_struct);
    t->tflags |= TF_forward | TF_size_open;
    t->tag = s;
    typenode_store(&s->type, t);
    return s;
}

// Skips a body that a built-in declaration text defined first: braces are
// counted from the current '{' until they balance.
static void skip_body()
{
    int depth = 0;
    for (;;) {
        // Without this test a missing brace would keep the loop running at the end of the input.
        if (token_cur.code == tok_eof)
            err_report_fatal(MSG_premature_eof);
        // Tokens before the first brace, such as a base list, are passed over. For `{ a { b } }`
        // the depth goes 1, 2, 1, 0, and the token after the last brace becomes current.
        if (token_cur.code == tok_lbrace)
            depth++;
        else if (token_cur.code == tok_rbrace && --depth == 0) {
            token_next();
            return;
        }
        token_next();
    }
}

static TypeNode *int_type()
{
    return typenode_basic_types[ty_int];
}

static bool is_static_data_member(Symbol *m)
{
    return (m->sclass == sc_extern || m->sclass == sc_global) && !sym_is_function(m);
}

// The body of a definition: the base list, the member list, then the D
// writer's declaration hook.
static TypeNode *define_body(Symbol *tag, uint32_t this_kind, Symbol *templ, uint32_t kflags, int access_kind)
{
    StructInfo *si = tag->sinfo;
    if (cplusplus()) {
        si->bases = struct_base_list(this_kind, templ, kflags, access_kind);
        // A class without a stated kind takes that of its first base, the one struct_base_list
        // compared the others with.
        if (!this_kind && si->bases)
            si->this_kind = si->bases->base_sym->sinfo->this_kind;
    }
    // struct_member_list starts at the first token inside the braces and itself steps over the
    // closing one.
    if (token_cur.code == tok_lbrace)
        token_next();
    struct_member_list(tag, access_kind);
    if (settings.objfmt == 2 && !settings.dbgexpr)
        writer_hooks.obj.func(1, tag);
    // The hooks run when the member list is done, so they see final offsets and sizes.
    writer_hooks.d.write_declaration(tag);
    if (cplusplus() && (si->sflags & STR_static_data)) {
        for (ListCell *c = si->members; c; c = c->next) {
            Symbol *m = (Symbol *)c->data;
            if (!is_static_data_member(m))
                continue;
            // A local class may not have static data; an instance is exempt even if the function
            // being compiled caused it.
            if (sym_current_function && !templ)
                err_error(MSG_local_class_static, m->name);
            if (m->sclass == sc_global)
                out_symbol_hook(m);
        }
    }
    return tag->type;
}

// Reads what follows the class keyword and returns the type: a definition, a forward declaration
// or a mention. The first half finds a tag for the name, the second decides whether to fill, keep
// or create one. After most errors the result is int, so that the declaration can go on.
TypeNode *struct_specifier(int keyword, Symbol *inst_tag, Symbol *templ, Param *targs)
{
    bool cpp = cplusplus();
    uint32_t kflags = 0;
    int access_kind = 0;
    switch (keyword) {
    case tok_struct: break;
    case tok_union: kflags = STR_union; break;
    case tok_class: kflags = STR_class; access_kind = 2; break;
    default: struct_assert(STRUCT_IE_struct_specifier);
    }
    // Classes from built-in text are marked, so that a later definition of the same class in the
    // source is skipped instead of being reported.
    if (blklst_top && blklst_top->kind == BLK_static)
        kflags |= STR_builtin_text;

    uint32_t this_kind = 0;
    uint32_t mask = SCOPE_global | SCOPE_namespace | SCOPE_want_tag;
    bool qualified = false;
    if (cpp) {
        switch (token_cur.code) {
        case tok_declspec: {
            uint32_t attr = nwc_declspec();
            if (attr & mTYexport)
                kflags |= STR_export;
            if (attr & mTYimport)
                kflags |= STR_declspec2;
            break;
        }
        case tok_far:
        case tok_near:
            if (!(settings.target_env & ENV_flat32))
                this_kind = token_cur.code == tok_far ? ty_far_ptr : ty_ptr;
            token_next();
            break;
        case tok_export:
            kflags |= STR_export;
            token_next();
            break;
        case tok_colcol:
            mask = SCOPE_global;
            qualified = true;
            token_next();
            break;
        default:
            break;
        }
    }

    char name[NWC_NAME_MAX + 1];
    Symbol *tag = nullptr;
    if (token_cur.code != tok_ident) {
        // The flag set here is what is_anonymous_aggregate later tests to tell an unnamed class
        // from a named one.
        char *gen = struct_tag_name();
        snprintf(name, sizeof name, "%s", gen);
        mem_release(gen);
        kflags |= STR_generated_name;
    } else {
        snprintf(name, sizeof name, "%s", token_cur.ident);
        token_next();
        if (!cpp) {
            tag = scopestack_lookup_first(name, SCOPE_c_func_tags | SCOPE_c_file_tags);
        } else if (inst_tag) {
            tag = inst_tag;
        } else if (token_cur.code == tok_lt) {
            Symbol *s = scopestack_lookup(name, mask);
            if (!s) {
                err_error(MSG_undefined_ident, name);
                return int_type();
            }
            if (s->sclass != sc_template) {
                err_error(MSG_not_class_template, name);
                return int_type();
            }
            if (scopestack_find_level(SCOPE_template_params)) {
                // Inside a template definition the arguments may name its
                // parameters: the type stays a template-instance type then.
                TypeNode *t = template_class_type(s);
                if (!t)
                    return int_type();
                if (tybasic(t->ty) != ty_struct || !t->tag)
                    return t;
                tag = t->tag;
            } else {
                tag = template_class_instance(s, 2);
            }
            if (!tag)
                return int_type();
            // Walks a chain such as `A<int>::B::C`, each name being a class member of the one
            // before it.
            while (token_cur.code == tok_colcol) {
                token_next();
                if (token_cur.code != tok_ident) {
                    err_error(MSG_ident_expected);
                    return int_type();
                }
                Symbol *m = cpp_find_member(tag, token_cur.ident, 0);
                if (!m || !struct_tag_from_typedef(&m)) {
                    err_error(MSG_undefined_ident, token_cur.ident);
                    return int_type();
                }
                tag = m;
                token_next();
            }
            qualified = true;
            // A qualified instance without a body is a plain mention and needs no further search.
            if (token_cur.code != tok_lbrace)
                return tag->type;
        } else if (token_cur.code == tok_colcol) {
            // The name was already consumed. It is put back as the current token, so that the
            // qualified-name reader gets the whole chain from its start.
            token_push_back();
            token_set_ident(name);
            Symbol *s = nspace_qualified_name(2);
            if (!s)
                return int_type();
            qualified = true;
            if (s->sclass == sc_struct || struct_tag_from_typedef(&s)) {
                tag = s;
                // From here on the name is the last part of the chain, as messages and lookups
                // below expect.
                snprintf(name, sizeof name, "%s", s->name);
            } else {
                return int_type();
            }
        } else {
            Symbol *cls = struct_current_class;
            Symbol *s = nullptr;
            if (templ) {
                s = nullptr;
            } else if (cls && nwc_level == -1) {
                // A definition or base list is looked up in the class's own table alone, so it can
                // introduce a new nested class; a mere mention goes through cpp_find_member.
                bool defines = token_cur.code == tok_lbrace || token_cur.code == tok_colon;
                s = defines ? struct_member_lookup(cls, name) : cpp_find_member(cls, name, 0);
                if (s && !is_tag_like(s) && s->hidden)
                    s = s->hidden;
                // A nested class that was declared in one access section may not be defined or
                // declared again in another; a mention is free to appear anywhere.
                if (s && s->sclass == sc_struct && s->scope == cls &&
                    (s->flags & SFL_access) != (cls->sinfo->access & SFL_access) &&
                    (defines || token_cur.code == tok_semi))
                    err_error(MSG_change_access, message_name(cls), name);
            } else {
                // A friend's class is looked for in the enclosing classes
                // first (a class nested beside the befriending one); one not
                // found is declared outside them.
                if (struct_nesting.friend_specifiers) {
                    ScopeLevel *level = nullptr;
                    s = scopestack_lookup_next(name, SCOPE_class | SCOPE_want_tag, &level);
                }
                if (!s)
                    s = scopestack_lookup_first(name, SCOPE_mask_c | SCOPE_namespace | SCOPE_want_tag);
            }
            if (s && s->sclass == sc_typedef)
                err_error(MSG_typedef_after_key, name);
            if (s && s->sclass == sc_template && !templ && !(cls && nwc_level == -1) &&
                (token_cur.code == tok_lbrace || token_cur.code == tok_colon)) {
                // A class defined in the level that holds a class template
                // of its name clashes with the template; it may not hide
                // it as a name of an inner level would.
                ScopeLevel *level = scopestack_find_level(SCOPE_global | SCOPE_function | SCOPE_namespace);
                if (level && level->root && level->lookup(name, level->root) == s) {
                    // The template is kept as the tag while `s` is cleared. The test below then
                    // leaves it in place, and the definition branch reports the clash.
                    tag = s;
                    s = nullptr;
                }
            }
            if (s && !struct_tag_from_typedef(&s))
                s = nullptr;
            if (s || !tag)
                tag = s;
        }
    }

    // A definition.
    if (token_cur.code == tok_lbrace || (cpp && token_cur.code == tok_colon)) {
        if (tag && tag->sclass != sc_struct) {
            // The name is another kind of tag: the body is read into a tag
            // of its own that no scope lists, so that parsing goes on.
            err_error(MSG_already_defined, name);
            tag = unlisted_tag(name, kflags, this_kind);
            return define_body(tag, this_kind, templ, kflags, access_kind);
        }
        // A declared class is filled in place, so pointers and other types that already refer to
        // it see the members.
        if (tag && (tag->type->tflags & TF_forward)) {
            // Struct and class may be mixed freely, but a union cannot complete a struct or the
            // reverse; a new tag then takes the body.
            if (cpp && (tag->sinfo->sflags & STR_union) != (kflags & STR_union)) {
                err_error(MSG_already_defined, name);
                tag = struct_new_tag(name, kflags, this_kind, templ, targs, STRUCT_NEW_member);
            } else {
                tag->sinfo->sflags |= kflags & (STR_export | STR_declspec2);
                if (this_kind)
                    tag->sinfo->this_kind = this_kind;
            }
            // The packing in force at the definition counts, not the one at the forward
            // declaration.
            tag->sinfo->pack = (uint8_t)settings.pack;
        } else if (tag) {
            // The body was read from the built-in text already; the one in the source is passed
            // over token by token.
            if (tag->sinfo->sflags & STR_builtin_text) {
                skip_body();
                return tag->type;
            }
            err_error(MSG_already_defined, name);
            return tag->type;
        } else {
            tag = struct_new_tag(name, kflags, this_kind, templ, targs, STRUCT_NEW_member);
        }
        return define_body(tag, this_kind, templ, kflags, access_kind);
    }

    // A reference or a forward declaration.
    int ckind = STRUCT_NEW_member;
    // `struct X;` declares a tag at this point, so the tag found above, or none, is kept. Anywhere
    // else, as in `struct X *p`, the name may refer to a tag of an outer level and is searched for
    // again.
    bool keep = (token_cur.code == tok_comma || token_cur.code == tok_semi || qualified) &&
                exp_assign_depth == 0 && !templ;
    if (qualified && tag && token_cur.code == tok_semi)
        return tag->type;
    if (!keep) {
        if (cpp) {
            tag = nullptr;
            ScopeLevel *level = nullptr;
            // Goes outward level by level. At each find a tag behind an ordinary name is
            // preferred, and names that lead to no tag are passed over.
            for (Symbol *s = scopestack_lookup_next(name, SCOPE_mask_cpp | SCOPE_class | SCOPE_want_tag, &level); s;
                 s = scopestack_lookup_next(name, SCOPE_mask_cpp | SCOPE_class | SCOPE_want_tag, &level)) {
                Symbol *t = s;
                if (!is_tag_like(t) && t->sclass != sc_typedef && t->hidden)
                    t = t->hidden;
                if (is_tag_like(t) || (t->sclass == sc_typedef && struct_tag_from_typedef(&t))) {
                    tag = t;
                    break;
                }
            }
            // A tag that is created for a mention does not become a member of the class being read
            // but goes to the enclosing level.
            ckind = 0;
        } else {
            tag = scopestack_lookup(name, SCOPE_c_func_tags | SCOPE_c_file_tags);
        }
    }
    if (!tag && cpp && !templ) {
        // A tag of the name that the level of new tags already holds (the
        // search above may have stopped at an inner level, such as a
        // template's parameters) is the one named: a second tag of the name
        // may not hide behind it.
        ScopeLevel *level = scopestack_find_level(SCOPE_global | SCOPE_function | SCOPE_namespace);
        Symbol *o = level && level->root ? level->lookup(name, level->root) : nullptr;
        if (o && o->sclass == sc_struct && o->sinfo)
            tag = o;
    }
    if (!tag)
        tag = struct_new_tag(name, kflags, this_kind, templ, targs, ckind);
    if (tag->sclass == sc_none)
        return int_type();
    Symbol *t = tag;
    bool ok = cpp ? struct_tag_from_typedef(&t) : t->sclass == sc_struct;
    // Only the union bit has to agree, so `class X` may name what was declared as `struct X`.
    if (!ok || (t->sinfo->sflags & STR_union) != (kflags & STR_union)) {
        err_error(MSG_bad_tag, name);
        return int_type();
    }
    // A declaration without a body ("struct X;") goes to the D writer too,
    // which declares the tag opaque unless a body comes.
    if (token_cur.code == tok_semi && (t->type->tflags & TF_forward))
        writer_hooks.d.write_declaration(t);
    return t->type;
}

// ---------------------------------------------------------------------------
// C++ members

uint32_t struct_storage_keywords()
{
    // Collects the leading keywords in any order. A repeated one just sets its bit again, and
    // `overload` is accepted without a bit; the first other token ends the loop and stays current.
    uint32_t k = 0;
    for (;;) {
        uint32_t bit;
        switch (token_cur.code) {
        case tok_inline: bit = SKW_inline; break;
        case tok_static: bit = SKW_static; break;
        case tok_extern: bit = SKW_extern; break;
        case tok_typedef: bit = SKW_typedef; break;
        case tok_explicit: bit = SKW_explicit; break;
        case tok_mutable: bit = SKW_mutable; break;
        case tok_thread_local: bit = SKW_thread_local; break;
        case tok_virtual: bit = SKW_virtual; break;
        case tok_friend: bit = SKW_friend; break;
        case tok_overload: bit = 0; break;
        default: return k;
        }
        k |= bit;
        token_next();
    }
}

bool struct_is_instance_member(Symbol *s)
{
    // Data members, bit fields and non-static member functions need an object; static members,
    // typedefs and nested tags do not.
    if (!s)
        return false;
    if (s->sclass == sc_member || s->sclass == sc_field)
        return true;
    return sym_is_function(s) && s->finfo && (s->finfo->fflags & FF_member) &&
           !(s->finfo->fflags & FF_static_member);
}

// The same kind of overload-chain entry: the same storage class, or
// neither of the two a function template.
static bool same_kind(Symbol *a, Symbol *b)
{
    // A function template may share its parameter list with an ordinary function, so the two are
    // not compared as duplicates.
    return a->sclass == b->sclass || (a->sclass != sc_functempl && b->sclass != sc_functempl);
}

// The link of a name tree that holds the symbol, or null; the tree is
// walked without recursion, since its depth follows the input.
static Symbol **tree_link_of(Symbol **root, Symbol *s)
{
    // Returns the link rather than the node, so that the caller can exchange the node without
    // knowing its parent.
    std::vector<Symbol **> pending{root};
    while (!pending.empty()) {
        Symbol **link = pending.back();
        pending.pop_back();
        if (!*link)
            continue;
        if (*link == s)
            return link;
        pending.push_back(&(*link)->left);
        pending.push_back(&(*link)->right);
    }
    return nullptr;
}

// Puts `now` in the place of the member `was` in the member list and in
// the name table.
static void replace_member(Symbol *cls, Symbol *was, Symbol *now)
{
    StructInfo *si = cls->sinfo;
    // Both places must change together: the list drives layout and completion, the table drives
    // name lookup.
    for (ListCell *c = si->members; c; c = c->next)
        if (c->data == was)
            c->data = now;
    if (Symbol **link = tree_link_of(&si->member_table, was)) {
        // The new symbol takes over the tree links and the hidden tag, so the names below it and
        // behind it stay reachable.
        now->left = was->left;
        now->right = was->right;
        now->hidden = was->hidden;
        was->left = was->right = nullptr;
        *link = now;
    }
}

// Enters a function in the class. The first one of a name goes into the member list and the name
// table; later overloads hang on its next_overload chain and are in neither, so code that visits
// all functions must follow the chain.
void struct_add_member_function(Symbol *cls, Symbol *func, int mode)
{
    STRUCT_CHECK(cls && cls->sclass == sc_struct && cls->sinfo, STRUCT_IE_struct_add_member_function_cls);
    STRUCT_CHECK(func && sym_is_function(func) && func->finfo && (func->type->tflags & TF_prototype), STRUCT_IE_struct_add_member_function_func);
    FuncInfo *fi = func->finfo;
    fi->fflags |= FF_member | FF_cpp_linkage;
    fi->member_of = cls;
    StructInfo *si = cls->sinfo;
    Symbol *old = struct_member_lookup(cls, func->name);
    if (!old) {
        // With no member of that name left, this can still find a clash with an access
        // declaration.
        struct_check_member_redef(cls, func->name);
        struct_member_add(cls, func);
    } else if (!sym_is_function(old) || !old->finfo) {
        err_error(MSG_already_defined, old->name);
        struct_member_add(cls, func);
    } else {
        // A static and a non-static function with the same parameters cannot be overloaded. Once
        // either the new function or an entry seen so far is static, parameter lists alone decide.
        bool any_static = (fi->fflags & FF_static_member) != 0;
        Symbol *clash = nullptr;
        Symbol **link = &old;   // the link that holds the entry being looked at
        Symbol *last = old;
        for (Symbol *e = old; e; e = e->finfo->next_overload) {
            last = e;
            if (e->finfo->fflags & FF_static_member)
                any_static = true;
            if (same_kind(e, func)) {
                bool hit = false;
                if (any_static) {
                    hit = exp_param_lists_match(e->type->params, func->type->params) != 0;
                } else if (e->sclass == sc_funcalias || func->sclass == sc_funcalias) {
                    // A function brought in by a using declaration gives way to the class's own
                    // function of the same signature: it is marked hidden, whichever of the two
                    // came first. Two such entries clash only when they stand for the same
                    // function.
                    if (e->sclass == sc_funcalias) {
                        if (!(e->finfo->fflags2 & FF2_hidden_alias)) {
                            if (func->sclass == sc_funcalias)
                                hit = e->finfo->alias_of == func->finfo->alias_of &&
                                      cpp_same_signature(func->type, nullptr, e);
                            else if (cpp_same_signature(func->type, nullptr, e))
                                e->finfo->fflags2 |= FF2_hidden_alias;
                        }
                    } else if ((mode == 0 || (e->finfo->fflags & FF_template_inst)) &&
                               cpp_same_signature(func->type, nullptr, e)) {
                        func->finfo->fflags2 |= FF2_hidden_alias;
                    }
                } else if (mode == 0 || (e->finfo->fflags & FF_template_inst)) {
                    hit = cpp_same_signature(func->type, nullptr, e);
                }
                if (hit) {
                    clash = e;
                    break;
                }
            }
            // Follows the chain one step behind, so that a clashing entry can be replaced through
            // the pointer that holds it.
            link = &e->finfo->next_overload;
        }
        if (clash) {
            err_error(MSG_already_defined, cpp_pretty_name(clash));
            // The new function takes the clashing entry's place in the chain
            // (and, for the first entry, in the member list and name table).
            fi->next_overload = clash->finfo->next_overload;
            clash->finfo->next_overload = nullptr;
            if (clash == old) {
                replace_member(cls, old, func);
                // The function now heads the chain and is no longer a later overload.
                fi->fflags &= ~FF_overload_later;
                func->scope = cls;
                goto finish;
            }
            *link = func;
        } else {
            last->finfo->next_overload = func;
        }
        // Marks an entry that is reached through the head of the chain only.
        fi->fflags |= FF_overload_later;
        func->scope = cls;
    }
finish:
    // Generated helpers ("?_D", "?_G", "?_H") do not stand for the class's
    // own destructor or constructors.
    if ((fi->fflags & FF_dtor) && !(fi->fflags & FF_helper))
        si->dtor = func;
    // Keeps the first constructor; the others are found through its overload chain.
    if ((fi->fflags & FF_ctor) && !(fi->fflags & FF_helper) && !si->ctor)
        si->ctor = func;
    if (fi->fflags & FF_invariant)
        si->invariant = func;
}

int struct_member_function_decl(Symbol *cls, Symbol *func, uint32_t keywords)
{
    if (nwc_decl_class && nwc_decl_class != cls)
        err_error(MSG_member_of_other_class, message_name(nwc_decl_class));
    func->sclass = (keywords & SKW_inline) ? sc_inline : sc_extern;
    if (func->type->refcount > 1 && (func->type->tflags & TF_dependent))
        err_error(MSG_dependent_function_type, func->name);
    struct_add_member_function(cls, func, 0);
    FuncInfo *fi = func->finfo;
    // The function is entered in the class before this call reads what follows the declarator, so
    // its record is complete when the body's tokens are stored.
    int body = nwc_function_definition(nullptr, nwc_decl_oper, NWC_FD_allow, func->sclass, func);
    StructInfo *si = cls->sinfo;
    if (!body) {
        // The first virtual function that is neither pure nor defined in the class is marked, once
        // per class, as the one the class's tables go with.
        if ((fi->fflags & FF_virtual) && !(fi->fflags & FF_pure) && !(si->sflags & STR_tables_chosen)) {
            fi->fflags2 |= FF2_class_tables;
            si->sflags |= STR_tables_chosen;
        }
        return 0;
    }
    // The body waits until the class is complete, which lets it use members declared further down.
    list_add_last(func, &si->deferred_bodies);
    return 1;
}

// Enters a static data member. It takes no part in the layout, so no offset is given.
void struct_static_member(Symbol *m, Symbol *cls)
{
    StructInfo *si = cls->sinfo;
    if (si->sflags & STR_export) {
        uint32_t mods = mTYexport;
        if (msc_type_size(ty_ptr) == 2)
            mods |= mTYfar;
        typenode_set_word(&m->type, m->type->ty | mods);
    }
    if (si->sflags & STR_declspec2)
        typenode_set_word(&m->type, m->type->ty | mTYimport);
    if (nwc_decl_class || sym_is_function(m))
        err_error(MSG_bad_sclass, "static");
    struct_check_member_redef(cls, m->name);
    if (token_cur.code == tok_assign) {
        // A value inside the class is accepted for a constant of integral type only.
        if (!(m->type->ty & mTYconst) || !is_integral_type(m->type))
            err_error(MSG_static_init_outside);
        // The member counts as global just while its value is read. Afterwards it is external
        // again, since this is a declaration and the definition stands outside the class.
        m->sclass = sc_global;
        init_declaration(m);
        m->sclass = sc_extern;
        if (!(m->flags & SFL_has_value))
            err_error(MSG_static_init_not_const, m->name);
    } else {
        m->sclass = sc_extern;
        init_declaration(m);
    }
    // define_body looks for this flag before it walks the members for static data.
    si->sflags |= STR_static_data;
    struct_member_add(cls, m);
}

// Records the granting class in the function's list and in its overloads.
static void grant_friendship(Symbol *func, Symbol *cls)
{
    // Covers every overload from the given one on. The search before each append keeps a class
    // from being listed twice when it is named a friend repeatedly.
    for (Symbol *f = func; f; f = f->finfo ? f->finfo->next_overload : nullptr) {
        if (!f->finfo)
            break;
        if (!list_find_item(cls, f->finfo->friend_of))
            list_add_last(cls, &f->finfo->friend_of);
    }
}

// For a qualified friend, where the declaration names one signature and the other overloads must
// not gain access.
static void grant_friendship_one(Symbol *func, Symbol *cls)
{
    if (!list_find_item(cls, func->finfo->friend_of))
        list_add_last(cls, &func->finfo->friend_of);
}

void struct_friend_class_members(Symbol *friend_cls, Symbol *cls)
{
    for (ListCell *c = friend_cls->sinfo->members; c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        // The member list holds the head of each overload chain, and grant_friendship reaches the
        // rest.
        if (sym_is_function(m) && m->finfo)
            grant_friendship(m, cls);
    }
}

// Completes the friendships that were granted while this class was only declared: its functions
// were not known then, so the granting classes waited in friend_pending.
void struct_flush_pending_list(Symbol *cls)
{
    StructInfo *si = cls->sinfo;
    if (!si->friend_pending)
        return;
    for (ListCell *c = si->members; c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        if (!sym_is_function(m) || !m->finfo || m->sclass == sc_functempl || m->sclass == sc_funcalias)
            continue;
        for (ListCell *p = si->friend_pending; p; p = p->next)
            grant_friendship(m, (Symbol *)p->data);
    }
    list_release(&si->friend_pending);
}

// Handles one friend declarator for the current class. Returns 1 when a function body followed,
// which ends the declaration without a ';'.
int struct_friend_decl(TypeNode *spec_type, uint32_t keywords, const char *name, TypeNode *type)
{
    STRUCT_CHECK(type, STRUCT_IE_struct_friend_decl_type);
    Symbol *cls = struct_current_class;
    STRUCT_CHECK(cls && cls->sinfo, STRUCT_IE_struct_friend_decl_cls);
    if (!is_function_type(type)) {
        Symbol *fc = nullptr;
        if (is_struct_type(type)) {
            fc = type->tag;
        } else if (!spec_type && name[0] && tybasic(type->ty) == ty_int) {
            // `friend Name;` of an undeclared name: read again as `class Name`.
            token_push_back();
            token_set_ident(name);
            Symbol *saved = struct_current_class;
            // With no current class the name is declared outside the class being read instead of
            // becoming its member.
            struct_current_class = nullptr;
            sym_current_class = nullptr;
            TypeNode *t = struct_specifier(tok_class, nullptr, nullptr, nullptr);
            struct_current_class = saved;
            sym_current_class = saved;
            if (is_struct_type(t))
                fc = t->tag;
        }
        if (!fc) {
            err_error(MSG_friend_kind);
            return 0;
        }
        if (keywords & ~(SKW_friend | SKW_extern))
            err_error(MSG_bad_friend_sclass);
        if (!list_find_item(fc, cls->sinfo->friend_classes))
            list_add_last(fc, &cls->sinfo->friend_classes);
        // A complete class has its functions marked now. One that is only declared remembers the
        // granting class until struct_flush_pending_list runs at the end of its body.
        if (!(fc->type->tflags & TF_forward))
            struct_friend_class_members(fc, cls);
        else if (!list_find_item(cls, fc->sinfo->friend_pending))
            list_add_last(cls, &fc->sinfo->friend_pending);
        return 0;
    }
    if (keywords & SKW_virtual)
        err_error(MSG_bad_friend_sclass);
    if (nwc_decl_class || nwc_decl_namespace) {
        // A qualified friend: the overload of the same signature is found and
        // grants access like any other friend.
        if (nwc_decl_class)
            template_complete_class(nwc_decl_class);
        Symbol *f = nwc_decl_class ? cpp_find_member(nwc_decl_class, name, 1)
                                   : scopestack_lookup(name, SCOPE_mask_cpp);
        if (f && sym_is_function(f) && f->finfo) {
            Symbol *same = nullptr;
            // The name alone is not enough: the overload with the same signature is chosen, and
            // templates are passed over. Without a match the friend is reported as undefined.
            for (Symbol *o = f; o && o->finfo && !same; o = o->finfo->next_overload)
                if (o->sclass != sc_functempl && cpp_same_signature(type, nullptr, o))
                    same = o;
            f = same;
        }
        if (!f || !sym_is_function(f) || !f->finfo) {
            err_error(MSG_undefined_ident, name);
            return 0;
        }
        f->seq = 0;
        grant_friendship_one(f, cls);
        return 0;
    }
    // An unqualified friend function is declared at file (or namespace) scope.
    Symbol *saved_class = struct_current_class;
    // The declaration is made as if outside any class. All three settings must be put back before
    // the function returns to the member list.
    int saved_level = nwc_level;
    struct_current_class = nullptr;
    sym_current_class = nullptr;
    nwc_level = 0;
    char buf[NWC_NAME_MAX + 1];
    snprintf(buf, sizeof buf, "%s", name);
    Symbol *f = nwc_declare(nullptr, (keywords & SKW_inline) ? sc_inline : sc_extern, type, buf);
    nwc_level = saved_level;
    struct_current_class = saved_class;
    sym_current_class = saved_class;
    if (!f || !f->finfo)
        return 0;
    f->seq = 0;
    // A friend function goes by name here, so the whole overload chain from it on gains access.
    grant_friendship(f, cls);
    if (!list_find_item(f, cls->sinfo->friend_fns))
        list_add_last(f, &cls->sinfo->friend_fns);
    if (token_cur.code == tok_lbrace) {
        int body = nwc_function_definition(nullptr, nwc_decl_oper, NWC_FD_allow, f->sclass, f);
        if (body) {
            f->finfo->class_sym = cls;
            // A body written in the class is queued with the member bodies and compiled when the
            // class is complete.
            list_add_last(f, &cls->sinfo->deferred_bodies);
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Member lists

static uint32_t keywords_from_set(uint32_t set)
{
    uint32_t k = 0;
    if (set & NWC_SC_static) k |= SKW_static;
    if (set & NWC_SC_extern) k |= SKW_extern;
    if (set & NWC_SC_typedef) k |= SKW_typedef;
    if (set & NWC_SC_inline) k |= SKW_inline;
    if (set & NWC_SC_virtual) k |= SKW_virtual;
    return k;
}

// Is `base` a base of `cls`? The direct base through which it is reached
// goes to *direct, the access through the path to *access (BC_ bits).
static bool find_base(Symbol *cls, Symbol *base, BaseClass **direct, uint32_t *access, int depth)
{
    // Bounds the recursion through the bases; a class nested deeper is treated as not found.
    if (depth > 64)
        return false;
    for (BaseClass *b = cls->sinfo->bases; b; b = b->next) {
        uint32_t acc = b->bflags & (BC_public | BC_protected | BC_private);
        // Without a keyword the access is that of the deriving class's kind: private for `class`,
        // public otherwise.
        if (!acc)
            acc = (cls->sinfo->sflags & STR_class) ? BC_private : BC_public;
        uint32_t below = BC_public;
        // Searches depth first in declaration order and ends at the first path found. Only the
        // outermost call asks for the direct base, so the inner ones pass null.
        if (b->base_sym == base || find_base(b->base_sym, base, nullptr, &below, depth + 1)) {
            if (direct)
                *direct = b;
            *access = acc > below ? acc : below;
            return true;
        }
    }
    return false;
}

// Handles `Base::name;` in a member list. The member is not copied: it is recorded with the direct
// base through which it is reached, where the redefinition check also looks.
void struct_access_decl(Symbol *cls, Symbol *qual, const char *name, bool has_type, uint32_t keywords)
{
    if (has_type || keywords)
        err_error(MSG_access_decl_type, message_name(qual), name);
    BaseClass *direct = nullptr;
    uint32_t path = 0;
    if (!qual->sinfo || !find_base(cls, qual, &direct, &path, 0)) {
        err_error(MSG_must_be_base, message_name(qual));
        return;
    }
    Symbol *m = cpp_find_member(qual, name, 1);
    if (!m)
        return;
    // The declaration restores the access the member has as seen in the
    // named base; it can neither raise nor lower it.
    uint32_t in_force = cls->sinfo->access & SFL_access;
    uint32_t seen = (uint32_t)cpp_member_access(m, qual);
    // Restoring a member as private makes no sense and is refused; in the other sections its
    // access as seen in the base must equal the one in force.
    if (in_force == SFL_private)
        err_error(MSG_access_decl_section);
    else if (seen != in_force)
        err_error(MSG_raise_lower_access, name);
    if (sym_is_function(m) && m->finfo) {
        // One declaration stands for all overloads of the name, so they must agree in access.
        for (Symbol *f = m->finfo->next_overload; f && f->finfo; f = f->finfo->next_overload)
            if ((f->flags & SFL_access) != (m->flags & SFL_access)) {
                err_error(MSG_overload_access, name);
                break;
            }
        for (Symbol *f = m; f && f->finfo; f = f->finfo->next_overload)
            list_add_first(f, &direct->access_decls);
    } else {
        list_add_first(m, &direct->access_decls);
    }
}

// The parameters of a function type, or null.
static Param *params_of(TypeNode *t)
{
    return is_function_type(t) ? t->params : nullptr;
}

// A constructor's return type: a pointer to the class.
static void set_ctor_return(Symbol *m, Symbol *cls)
{
    // Other symbols may share the type. It is copied before the return type changes, or theirs
    // would change too.
    if (m->type->refcount > 1)
        typenode_store(&m->type, typenode_copy(m->type));
    TypeNode *p = msc_pointer_to(cls->type);
    typenode_store(&m->type->next, p);
}

// A constructor whose first parameter (the only one, or the one before
// defaulted ones) is the class by value: that parameter becomes a reference.
static void check_copy_ctor_param(Symbol *m, Symbol *cls)
{
    Param *p = params_of(m->type);
    if (!p || !p->type || tybasic(p->type->ty) != ty_struct || p->type->tag != cls)
        return;
    // `X(X)` and `X(X, int = 0)` are copy constructors, `X(X, int)` is not. Passing the class by
    // value would need the very constructor being declared, so the parameter is turned into a
    // reference.
    for (Param *q = p->next; q; q = q->next)
        if (!q->default_expr && !q->default_tokens)
            return;
    err_error(MSG_copy_ctor_by_value, message_name(cls));
    TypeNode *ref = msc_reference_to(p->type);
    typenode_store(&p->type, ref);
}

// Classifies one C++ member declarator and enters it. Returns 1 when a
// function body followed.
static int cpp_member(Symbol *cls, StructLayout *lay, uint32_t keywords, bool has_type, char *name, TypeNode *t)
{
    // Takes over the type `t`: each path releases it once. The declarator's findings arrive in the
    // nwc_decl_ globals, which the caller cleared before reading it.
    StructInfo *si = cls->sinfo;
    uint32_t df = nwc_decl_flags;
    Symbol *qual = nwc_decl_class;
    bool is_func = is_function_type(t);
    bool ctor = (df & NWC_DF_ctor) != 0, dtor = (df & NWC_DF_dtor) != 0, inv = (df & NWC_DF_invariant) != 0;
    // `X::f` inside X names its own member, so the qualifier is dropped. A qualifier naming
    // another class makes the declaration an access declaration.
    if (qual == cls) {
        qual = nullptr;
        nwc_decl_class = nullptr;
    }
    if (qual) {
        if (((ctor || dtor || inv) && has_type) || ((dtor || inv) && params_of(t)))
            err_error(MSG_bad_ctor_dtor);
        struct_access_decl(cls, qual, name, has_type && !(ctor || dtor || inv), keywords);
        typenode_release(t);
        return 0;
    }
    // The constructor is named by the class's name (or its template's);
    // the declarator leaves an unqualified destructor with the class name.
    bool own_name = !strcmp(name, cls->name) || !strcmp(name, "?0") ||
                    (si->template_sym && !strcmp(name, si->template_sym->name));
    // The class name counts as a constructor only when it declares a function.
    if (!dtor && !inv && own_name && is_func)
        ctor = true;
    if (dtor && strcmp(name, "?1") && !own_name)
        err_error(MSG_tilde_class_name, cls->name);
    // Special functions get fixed names, so that all constructors of a class share one overload
    // chain whatever the class or template is called.
    if (ctor)
        snprintf(name, NWC_NAME_MAX + 1, "?0");
    else if (dtor)
        snprintf(name, NWC_NAME_MAX + 1, "?1");
    else if (inv)
        snprintf(name, NWC_NAME_MAX + 1, "__invariant");
    if (ctor || dtor || inv) {
        // None of them may have a return type or be static, and destructor and invariant take no
        // parameters. A destructor alone may be virtual.
        bool bad = has_type || !is_func || ((dtor || inv) && params_of(t)) ||
                   ((ctor || inv) && (keywords & (SKW_virtual | SKW_extern))) || (dtor && (keywords & SKW_extern)) ||
                   (keywords & SKW_static);
        if (bad)
            err_error(MSG_bad_ctor_dtor);
        // A constructor or invariant stays non-virtual after the report, and
        // none of the three is static: each works on the object at `this`.
        if (ctor || inv)
            keywords &= ~SKW_virtual;
        keywords &= ~SKW_static;
        if (ctor && (si->sflags & STR_hidden))
            err_error(MSG_no_ctor_allowed, message_name(cls));
    }
    Symbol *m = sym_create(name, sc_none, t);
    typenode_release(t);
    // The access section in force is written into the symbol here; later changes of section do not
    // affect it.
    m->flags |= lay->union_flag | (si->access & SFL_access);
    m->scope = cls;
    if (ctor && is_func) {
        set_ctor_return(m, cls);
        check_copy_ctor_param(m, cls);
    }
    if ((ctor || dtor || inv) && is_func)
        typenode_set_mangling(&m->type, mangle_cpp);
    if (nwc_decl_oper && !is_func) {
        err_error(MSG_operator_not_function);
        m->name[0] = 'x';
    }

    bool field = false;
    uint32_t width = 0;
    // After a constructor the colon starts the initializer list, so it must not be read as a field
    // width.
    if (token_cur.code == tok_colon && !ctor) {
        token_next();
        field = true;
        if (keywords & ~SKW_mutable)
            err_error(MSG_sclass_illegal_for, "", "bit fields");
        m->sclass = sc_field;
        width = struct_bitfield_width(m->type);
        m->bit_width = (uint8_t)width;
        if (is_func) {
            err_error(MSG_bad_sclass, "");
            // It goes on as an int bit field: the word that would hold a
            // function's record holds the field's position and width, so
            // nothing may take it for a function afterwards.
            typenode_store(&m->type, typenode_basic_types[ty_int]);
        }
    } else if (keywords & SKW_typedef) {
        m->sclass = sc_typedef;
    }

    if (is_func && m->sclass != sc_typedef && !field) {
        FuncInfo *fi = m->finfo;
        if (!fi) {
            sym_attach_funcinfo(m);
            fi = m->finfo;
        }
        // `f()` in C++ states that there are no parameters. struct_add_member_function insists on
        // this flag, and a shared type is copied before it is set.
        if (!(m->type->tflags & TF_prototype)) {
            if (m->type->refcount > 1)
                typenode_store(&m->type, typenode_copy(m->type));
            m->type->tflags |= TF_prototype;
        }
        if (ctor) {
            fi->fflags |= FF_ctor;
            si->sflags |= STR_user_ctor;
            if (keywords & SKW_explicit)
                fi->fflags |= FF_explicit;
        } else if (keywords & SKW_explicit) {
            err_error(MSG_explicit_ctor_only);
        }
        if (dtor)
            fi->fflags |= FF_dtor;
        if (inv)
            fi->fflags |= FF_invariant;
        if (keywords & SKW_static)
            fi->fflags |= FF_static_member;
        if (settings.ansi && !has_type && !nwc_decl_oper && !(ctor || dtor || inv))
            err_error(MSG_return_type_missing, m->name);
        bool overrides = false;
        // A function without the keyword is still virtual if it overrides one. The table search
        // with 0 only asks; it is tried when some base has a virtual table.
        if (!(keywords & SKW_virtual) && (si->vptr_sym || si->bases)) {
            for (BaseClass *b = si->bases; b; b = b->next)
                if (b->base_sym->sinfo->vptr_sym)
                    overrides = true;
            overrides = overrides && struct_vtbl_slot(cls, m, 0);
        }
        if (keywords & SKW_mutable)
            err_error(MSG_mutable_misuse);
        if ((keywords & SKW_virtual) || overrides) {
            // Comes before the function is entered, so the class has its table pointer when the
            // slot is made. Members placed earlier move, and the layout offset moves with them.
            struct_insert_vptr(&lay->offset, cls);
            fi->fflags |= FF_virtual;
            if (keywords & SKW_static)
                err_error(MSG_static_virtual, m->name);
            int body = struct_member_function_decl(cls, m, keywords);
            // Whether the function is pure is known only after the call above has read the rest of
            // its declaration; for the same reason the table slot is filled last.
            if (fi->fflags & FF_pure)
                si->sflags |= STR_abstract;
            struct_vtbl_slot(cls, m, 1);
            return body;
        }
        return struct_member_function_decl(cls, m, keywords);
    }

    if (keywords & SKW_explicit)
        err_error(MSG_explicit_ctor_only);
    if (keywords & SKW_virtual)
        err_error(MSG_bad_sclass, "virtual");
    if (keywords & SKW_mutable) {
        uint32_t code = tybasic(m->type->ty);
        // Mutable needs a stored, changeable object, which typedefs, static members, references
        // and const members are not.
        if ((keywords & (SKW_typedef | SKW_static)) || code == ty_ref || code == ty_near_ref ||
            code == ty_far_ref || (m->type->ty & mTYconst))
            err_error(MSG_mutable_misuse);
        else
            m->flags |= SFL_mutable;
    }
    if (m->sclass == sc_typedef) {
        if (keywords & ~(SKW_typedef | SKW_mutable))
            err_error(MSG_bad_sclass, "typedef");
        struct_check_member_type(m);
        struct_check_member_redef(cls, m->name);
        struct_member_add(cls, m);
        return 0;
    }
    // Static data leaves before the layout, so it takes no room in the object.
    if ((keywords & SKW_static) && !field) {
        struct_static_member(m, cls);
        return 0;
    }
    if (keywords & (SKW_inline | SKW_extern))
        err_error(MSG_bad_sclass, (keywords & SKW_inline) ? "inline" : "extern");
    if (!field)
        m->sclass = sc_member;
    struct_layout_member(lay, m);
    return 0;
}

// A name that declares a constructor or destructor without type specifiers.
static bool ctor_name_follows(Symbol *cls)
{
    if (token_cur.code == tok_tilde)
        return true;
    if (token_cur.code != tok_ident)
        return false;
    bool own = !strcmp(token_cur.ident, cls->name) ||
               (cls->sinfo->template_sym && !strcmp(token_cur.ident, cls->sinfo->template_sym->name));
    if (!own)
        return false;
    // Looks one token ahead: in a class X, `X(int);` declares a constructor, while `X *next;`
    // starts with a type.
    int next = token_peek();
    return next == tok_lpar || next == tok_semi;
}

// Collects a friend declaration's tokens up to and past its ';', or the '}'
// that ends a friend function's body.
static Token *collect_friend()
{
    Token *list = token_collect_list(0);
    if (token_cur.code == tok_semi || token_cur.code == tok_rbrace)
        token_next();
    return list;
}

static bool list_holds_template_args(Token *list)
{
    // A '<' of any use counts, as in `operator<`. The effect is merely that the friend is read at
    // the end of the class.
    for (Token *t = list; t; t = t->next)
        if (t->code == tok_lt)
            return true;
    return false;
}

// Reads saved friend declarations as if they stood in the class. The token lists are used up here:
// each cell is emptied, and the caller releases just the cells.
void struct_replay_friends(Symbol *tag, ListCell *lists, char *name)
{
    // struct_specifier treats `class X;` as a declaration at depth 0 only, so the depth of a
    // surrounding expression is set aside.
    int saved_depth = exp_assign_depth;
    exp_assign_depth = 0;
    Symbol *saved_class = struct_current_class;
    struct_current_class = tag;
    sym_current_class = tag;
    for (ListCell *c = lists; c; c = c->next) {
        // A friend function template is handled whole by the template module and needs no replay.
        if (template_friend_function(tag, (Token *)c->data)) {
            c->data = nullptr;
            continue;
        }
        token_replay_saved((Token *)c->data);
        c->data = nullptr;
        uint32_t set = 0;
        TypeNode *base = nullptr;
        // The friend's specifiers name classes outside the member list: a
        // class named first here is not a member of the befriending class.
        struct_current_class = nullptr;
        sym_current_class = nullptr;
        struct_nesting.friend_specifiers++;
        int spec = nwc_specifier_parse(&set, nullptr, &base);
        struct_nesting.friend_specifiers--;
        struct_current_class = tag;
        sym_current_class = tag;
        uint32_t keywords = SKW_friend | keywords_from_set(set);
        // The reference taken here matches the release at the end of the loop, so the shared int
        // type keeps its count.
        if (!base)
            base = typenode_basic_types[ty_int], base->refcount++;
        TypeNode *spec_type = (spec & NWC_SPEC_type) ? base : nullptr;
        if (token_cur.code == tok_semi) {
            // friend class X;
            struct_friend_decl(spec_type, keywords, "", base);
        } else {
            for (;;) {
                name[0] = 0;
                struct_nesting.friends++;
                TypeNode *t = nwc_declarator(name, base);
                struct_nesting.friends--;
                if ((nwc_decl_flags & (NWC_DF_ctor | NWC_DF_dtor)) && nwc_decl_class &&
                    ((spec & NWC_SPEC_type) || ((nwc_decl_flags & NWC_DF_dtor) && params_of(t))))
                    err_error(MSG_bad_ctor_dtor);
                // A declarator without a name was no usable friend and is skipped; its type is
                // released all the same.
                int body = t && name[0] ? struct_friend_decl(spec_type, keywords, name, t) : 0;
                typenode_release(t);
                if (body || token_cur.code != tok_comma)
                    break;
                token_next();
            }
        }
        typenode_release(base);
        // Ends the replay of this list and returns to the tokens that were being read before; the
        // next list can start only then.
        token_replay_saved_end();
    }
    struct_current_class = saved_class;
    sym_current_class = saved_class;
    exp_assign_depth = saved_depth;
}

// The friend declarations of other classes that name a specialization of
// the instance's template: each one whose arguments the instance's match
// makes the instance a friend of its class.
void struct_instance_friends(Symbol *tag)
{
    Symbol *templ = tag->sinfo ? tag->sinfo->template_sym : nullptr;
    if (!templ || templ->sclass != sc_template || !templ->tinfo)
        return;
    // Friend declarations are kept with the primary template, so a specialization looks there.
    Symbol *primary = templ->tinfo->primary ? templ->tinfo->primary : templ;
    if (!primary->tinfo)
        return;
    for (ListCell *c = primary->tinfo->friend_decls; c; c = c->next) {
        TemplateFriendDecl *f = (TemplateFriendDecl *)c->data;
        if (template_friend_decl_matches(f, tag))
            struct_befriend_instance(f->cls, tag);
    }
}

void struct_befriend_instance(Symbol *cls, Symbol *inst)
{
    // struct_friend_decl grants access to the current class, so the befriending class takes that
    // place for the call.
    Symbol *saved_class = struct_current_class, *saved_sym_class = sym_current_class;
    struct_current_class = cls;
    sym_current_class = cls;
    struct_friend_decl(inst->type, SKW_friend, "", inst->type);
    struct_current_class = saved_class;
    sym_current_class = saved_sym_class;
}

// The scopes in which an instance's member bodies are compiled: the file
// level, the scopes enclosing the template and the instance's arguments.
// Returns the number of levels pushed; the caller restores the saved top.
static int push_instance_scopes(Symbol *tag)
{
    Symbol *templ = tag->sinfo->template_sym;
    ScopeLevel *file = scopestack_find_level(SCOPE_global);
    STRUCT_CHECK(file, STRUCT_IE_struct_compile_deferred_bodies);
    // The scopes at the place of use are taken off the stack first; a member body must not see the
    // local names of the code that caused the instance.
    scopestack_set_top(file);
    Symbol *primary = templ->tinfo && templ->tinfo->primary ? templ->tinfo->primary : templ;
    int n = scopestack_push_enclosing(primary);
    // The arguments are pushed last and so are found before names of the enclosing scopes. The
    // level they take is the 1 added to the count.
    template_push_args(templ->tinfo ? templ->tinfo->tparams : nullptr, tag->sinfo->template_args);
    return n + 1;
}

// Compiles the bodies queued for a class, in the order they were added. With `instance` set, the
// scopes of a template instance are set up around them.
void struct_compile_deferred_bodies(Symbol *tag, int instance)
{
    StructInfo *si = tag->sinfo;
    bool is_instance = si->template_sym != nullptr && si->template_sym->sclass == sc_template;
    ScopeLevel *saved_top = scope_stack;
    int pushed = -1;
    // Each entry is taken off before it is compiled, so bodies queued in the meantime are handled
    // by the same loop.
    while (ListCell *c = si->deferred_bodies) {
        Symbol *f = (Symbol *)c->data;
        si->deferred_bodies = c->next;
        c->next = nullptr;
        list_release(&c);
        FuncInfo *fi = f->finfo;
        if (!fi || !fi->body_tokens || (fi->fflags & FF_template_inst))
            continue;
        // Ordinary members of an instance keep their tokens until struct_instantiate_member_body
        // asks for them. Virtual ones are compiled now, since the virtual table refers to them
        // without a visible call.
        if (is_instance && fi->member_of && !(fi->fflags & FF_virtual))
            continue;
        // The scopes are pushed once, for the first body that is really compiled, and removed
        // after the last.
        if (instance && is_instance && pushed < 0)
            pushed = push_instance_scopes(tag);
        Token *list = fi->body_tokens;
        // Cleared before the body is compiled, so that a request for the same function from inside
        // it finds nothing left to do.
        fi->body_tokens = nullptr;
        token_replay_saved(list);
        func_nested_body(f);
        token_replay_saved_end();
    }
    if (pushed >= 0) {
        scopestack_pop_n(pushed);
        scopestack_set_top(saved_top);
    }
}

// Compiles one member of a template instance on demand. A function without saved tokens, or of an
// ordinary class, is left alone, so repeated calls do no harm.
void struct_instantiate_member_body(Symbol *func)
{
    if (!func || !func->finfo || !func->finfo->body_tokens)
        return;
    Symbol *cls = func->finfo->member_of;
    if (!cls || !cls->sinfo || !cls->sinfo->template_sym || cls->sinfo->template_sym->sclass != sc_template)
        return;
    Symbol *saved_class = struct_current_class;
    Symbol *saved_sym_class = sym_current_class;
    // Compilation can start in the middle of other code. Current class, sequence limit and scope
    // stack are saved here and put back in full afterwards.
    uint32_t saved_limit = sym_seq_limit;
    ScopeLevel *saved_top = scope_stack;
    struct_current_class = nullptr;
    sym_current_class = nullptr;
    if (cls->sinfo->template_sym->tinfo)
        sym_seq_limit = cls->sinfo->template_sym->tinfo->seq;
    int pushed = push_instance_scopes(cls);
    Token *list = func->finfo->body_tokens;
    func->finfo->body_tokens = nullptr;
    token_replay_saved(list);
    func_nested_body(func);
    token_replay_saved_end();
    scopestack_pop_n(pushed);
    scopestack_set_top(saved_top);
    sym_seq_limit = saved_limit;
    struct_current_class = saved_class;
    sym_current_class = saved_sym_class;
}

// Parses the saved default arguments of the member functions' parameters.
static void parse_default_args(Symbol *cls)
{
    for (ListCell *c = cls->sinfo->members; c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        if (!sym_is_function(m))
            continue;
        // Overloads are not in the member list, so each chain is followed from its head.
        for (Symbol *f = m; f; f = f->finfo ? f->finfo->next_overload : nullptr) {
            for (Param *p = params_of(f->type); p; p = p->next) {
                if (!p->default_tokens)
                    continue;
                // Default arguments were stored as tokens while the class was read. They are
                // parsed now, when members declared later are known; the saved list is cleared
                // first, so it is used once.
                Token *list = p->default_tokens;
                p->default_tokens = nullptr;
                token_replay_saved(list);
                p->default_expr = exp_decay(exp_assign());
                token_replay_saved_end();
            }
            if (!f->finfo)
                break;
        }
    }
}

// The storage keywords before an unnamed bit field or an anonymous member.
static void check_no_keywords(uint32_t keywords, const char *what)
{
    if (keywords)
        err_error(MSG_sclass_illegal_for, "", what);
}

static bool is_anonymous_aggregate(TypeNode *base)
{
    // An unnamed class followed directly by ';' or ',' declares no member of its own, as in `union
    // { int a; float b; };`, so its members go to the enclosing class.
    return is_struct_type(base) && (base->tag->sinfo->sflags & STR_generated_name) &&
           (token_cur.code == tok_semi || token_cur.code == tok_comma);
}

// The declarators of one member declaration after its specifiers. Returns 1
// when a function body ended the declaration.
static int member_declarators(Symbol *tag, StructLayout *lay, TypeNode *base, uint32_t keywords, bool has_type,
                              bool after_tilde)
{
    bool cpp = cplusplus();
    for (;;) {
        if (token_cur.code == tok_colon) {
            if (cpp)
                check_no_keywords(keywords, "bit field hole");
            token_next();
            uint32_t w = struct_bitfield_width(base);
            struct_layout_unnamed_field(lay, base, w);
        } else if (is_anonymous_aggregate(base)) {
            if (cpp)
                check_no_keywords(keywords, "anonymous unions");
            struct_layout_anonymous(lay, base);
        } else {
            char name[NWC_NAME_MAX + 1];
            name[0] = 0;
            // The declarator reports through these globals; values left from the previous member
            // would make this one look qualified or like a constructor.
            nwc_decl_class = nullptr;
            nwc_decl_flags = 0;
            nwc_decl_oper = 0;
            struct_nesting.member_declarators++;
            TypeNode *t = nwc_declarator(name, base);
            struct_nesting.member_declarators--;
            // No name means no member; the type is released, since no symbol was made for it.
            if (!name[0]) {
                if (after_tilde)
                    err_error(MSG_tilde_class_name, tag->name);
                typenode_release(t);
            } else if (cpp) {
                if (cpp_member(tag, lay, keywords, has_type, name, t))
                    return 1;
            } else {
                bool field = token_cur.code == tok_colon;
                // The storage class depends on the token after the declarator: a colon makes it a
                // bit field.
                Symbol *m = sym_create(name, field ? sc_field : sc_member, t);
                typenode_release(t);
                if (field) {
                    token_next();
                    m->bit_width = (uint8_t)struct_bitfield_width(m->type);
                }
                struct_layout_member(lay, m);
            }
        }
        if (token_cur.code != tok_comma)
            return 0;
        token_next();
    }
}

enum : int { MEMBER_LIST_DEPTH_MAX = 200 };

// One member declaration of a C++ member list.
static void cpp_member_declaration(Symbol *tag, StructLayout *lay, uint32_t *access, ListCell **friend_lists)
{
    // Reads one declaration of the member list. The access section lives in the caller's variable
    // and lasts from one call to the next; it is copied to the class record before anything is
    // entered.
    StructInfo *si = tag->sinfo;
    switch (token_cur.code) {
    case tok_public:
    case tok_private:
    case tok_protected:
        *access = token_cur.code == tok_public ? SFL_public
                  : token_cur.code == tok_private ? SFL_private : SFL_protected;
        token_next();
        if (token_cur.code != tok_colon)
            err_error(MSG_colon_expected);
        else
            token_next();
        return;
    case tok_template:
        si->access = (uint16_t)*access;
        template_parse_declaration(tag, (int)*access);
        return;
    case tok_using: {
        si->access = (uint16_t)*access;
        Symbol *s = nspace_using_member(tag);
        if (!s)
            return;
        if (sym_is_function(s) && s->finfo) {
            // The chain is taken apart and each function entered by itself, so that it is compared
            // with the functions the class already has. The next link must be read before it is
            // cleared.
            while (s) {
                Symbol *next = s->finfo ? s->finfo->next_overload : nullptr;
                if (s->finfo)
                    s->finfo->next_overload = nullptr;
                s->flags = (s->flags & ~SFL_access) | *access;
                if (s->finfo)
                    struct_add_member_function(tag, s, 0);
                s = next;
            }
        } else {
            s->flags = (s->flags & ~SFL_access) | *access;
            struct_check_member_redef(tag, s->name);
            struct_member_add(tag, s);
        }
        return;
    }
    case tok_static_assert:
        nwc_static_assert();
        return;
    default:
        break;
    }

    uint32_t keywords = struct_storage_keywords();
    if (keywords & SKW_friend) {
        if (keywords & SKW_virtual)
            err_error(MSG_bad_friend_sclass);
        // The tokens are gathered first and replayed at once, or at the end of the class if they
        // contain a '<'.
        Token *list = collect_friend();
        // The other leading keywords go back in front of the declaration.
        static const struct {
            uint32_t bit;
            uint8_t code;
        } put_back[] = {
            {SKW_inline, tok_inline}, {SKW_static, tok_static}, {SKW_extern, tok_extern},
            {SKW_typedef, tok_typedef}, {SKW_explicit, tok_explicit}, {SKW_mutable, tok_mutable},
            {SKW_thread_local, tok_thread_local},
        };
        // Each keyword found is put in front of the list, so they end up in the reverse of the
        // table's order, which does not matter to the specifier parser's set. `virtual` was
        // reported above and is dropped.
        for (const auto &k : put_back) {
            if (!(keywords & k.bit))
                continue;
            Token *t = token_duplicate();
            token_set_symbol(t, nullptr);
            t->code = k.code;
            t->next = list;
            list = t;
        }
        if (list_holds_template_args(list)) {
            list_add_last(list, friend_lists);
        } else {
            ListCell *one = nullptr;
            list_add_last(list, &one);
            char name[NWC_NAME_MAX + 1];
            struct_replay_friends(tag, one, name);
            list_release(&one);
        }
        return;
    }
    si->access = (uint16_t)*access;
    if (token_cur.code == tok_declspec)
        nwc_declspec();
    bool after_tilde = token_cur.code == tok_tilde;
    TypeNode *base = nullptr;
    bool has_type = false;
    // A constructor or destructor has no specifiers to read; int serves as its base type for now,
    // and a constructor gets its real return type later.
    if (ctor_name_follows(tag)) {
        base = typenode_basic_types[ty_int];
        base->refcount++;
    } else {
        uint32_t set = 0;
        // With extern the specifiers are read as outside the class, so a class named there for the
        // first time does not become a member. The class is put back right after.
        if (keywords & SKW_extern) {
            struct_current_class = nullptr;
            sym_current_class = nullptr;
        }
        int spec = nwc_specifier_parse(&set, nullptr, &base);
        struct_current_class = tag;
        sym_current_class = tag;
        // Keywords may also follow the type, as in `int static n`, and are joined with the leading
        // ones.
        keywords |= keywords_from_set(set);
        has_type = (spec & NWC_SPEC_type) != 0;
        if (!base) {
            base = typenode_basic_types[ty_int];
            base->refcount++;
        }
    }
    int body = member_declarators(tag, lay, base, keywords, has_type, after_tilde);
    typenode_release(base);
    // A function body ends the declaration by itself, so no ';' is asked for.
    if (body)
        return;
    if (token_cur.code != tok_semi) {
        err_error(MSG_member_semi_expected);
        token_skip_to(tok_semi);
    }
    token_next();
}

// One member declaration of a C member list.
static void c_member_declaration(Symbol *tag, StructLayout *lay)
{
    TypeNode *base = nullptr;
    nwc_decl_specifiers(&base);
    // A declaration without a type means int. The added reference balances the release below.
    if (!base) {
        base = typenode_basic_types[ty_int];
        base->refcount++;
    }
    member_declarators(tag, lay, base, 0, true, false);
    typenode_release(base);
    if (token_cur.code != tok_semi) {
        err_error(MSG_member_semi_expected);
        token_skip_to(tok_semi);
    }
    token_next();
}

// Drops a `__debug` member that is not compiled: its tokens up to ';'.
static void skip_debug_member()
{
    // The tokens are read only to find the end of the member, then freed without being parsed.
    Token *list = token_collect_list(0);
    token_free_list(list);
    if (token_cur.code == tok_semi || token_cur.code == tok_rbrace)
        token_next();
}

// True when a base or a member's class has a destructor.
static bool needs_generated_dtor(Symbol *tag)
{
    StructInfo *si = tag->sinfo;
    if (si->dtor)
        return false;
    for (BaseClass *b = si->bases; b; b = b->next)
        if (b->base_sym->sinfo->dtor)
            return true;
    for (ListCell *c = si->members; c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        // Static members and functions are passed over, since destroying an object does not touch
        // them; arrays count through their element type.
        if (m->sclass != sc_member)
            continue;
        TypeNode *t = msc_strip_arrays(m->type);
        if (is_struct_type(t) && t->tag->sinfo->dtor)
            return true;
    }
    return false;
}

// The same rule as for the destructor: a base or data member with an invariant gives the class
// one, unless it declares its own.
static bool needs_generated_invariant(Symbol *tag)
{
    StructInfo *si = tag->sinfo;
    if (si->invariant)
        return false;
    for (BaseClass *b = si->bases; b; b = b->next)
        if (b->base_sym->sinfo->invariant)
            return true;
    for (ListCell *c = si->members; c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        TypeNode *t = m->sclass == sc_member ? msc_strip_arrays(m->type) : nullptr;
        if (is_struct_type(t) && t->tag->sinfo->invariant)
            return true;
    }
    return false;
}

// Whether a generated constructor is needed is the constructor module's
// test. It is asked only for a class that could need one: with virtual
// functions or bases, with a base, or with a data member whose class has a
// constructor or needs one.
static bool needs_generated_ctor(Symbol *tag)
{
    StructInfo *si = tag->sinfo;
    // Cheap conditions first: the walk over the members ends as soon as one of them shows a
    // possible need.
    bool may_need = si->vptr_sym || si->vbptr_sym || si->bases;
    for (ListCell *c = si->members; c && !may_need; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        TypeNode *t = m->sclass == sc_member ? msc_strip_arrays(m->type) : nullptr;
        if (is_struct_type(t) && (t->tag->sinfo->ctor || (t->tag->sinfo->sflags & STR_needs_ctor)))
            may_need = true;
    }
    return may_need && cpp_needs_ctor(tag) != 0;
}

// The C++ completion at the closing brace: the own table's entries
// regrouped, a generated destructor, the abstract mark, the final layout,
// the destructor's body, a generated invariant, the table's operator and
// conversion functions and the final overriders of virtual bases.
static void cpp_complete(Symbol *tag)
{
    // The order matters. The destructor is declared before the abstract mark and the layout,
    // because it can add to the tables, while its body is finished after the layout, when the
    // offsets are final. The class counts as incomplete until the last line.
    struct_vtbl_regroup(tag);
    Symbol *gen_dtor = needs_generated_dtor(tag) ? struct_gen_dtor(tag) : nullptr;
    struct_vtbl_mark_abstract(tag);
    struct_final_layout(tag);
    if (gen_dtor)
        cpp_dtor_body_finish(gen_dtor);
    if (needs_generated_invariant(tag))
        struct_gen_invariant(tag);
    struct_vtbl_gather_functions(tag);
    struct_vtbl_check_final_overriders(tag);
    tag->type->tflags &= ~(TF_forward | TF_size_open);
}

// After the scope is popped: the constructor rule for const members, then
// the copy operations of an exported class.
static void cpp_check_ctor(Symbol *tag)
{
    StructInfo *si = tag->sinfo;
    // Runs only for a class without a constructor of its own. If none will be generated either,
    // nothing could ever give a const member its value, so each one is reported.
    if (!si->ctor) {
        if (needs_generated_ctor(tag)) {
            si->sflags |= STR_user_ctor | STR_needs_ctor;
        } else {
            for (ListCell *c = si->members; c; c = c->next) {
                Symbol *m = (Symbol *)c->data;
                if ((m->sclass == sc_member || m->sclass == sc_field) && (m->type->ty & mTYconst))
                    err_error(MSG_const_member_no_ctor, m->name);
            }
        }
    }
    struct_choose_copy_ctor(tag);
    // An exported class gets its copy functions here, without waiting for a use; unions are left
    // out.
    if ((si->sflags & STR_export) && !(si->sflags & STR_union)) {
        struct_gen_assign(tag, 0);
        struct_gen_assign(tag, 2);
        struct_gen_copy_ctor(0, tag);
    }
    struct_declare_surrogates(tag);
}

// Reads the members from the token after '{' through the closing '}', lays the class out and
// completes it. Afterwards the class is no longer marked as incomplete, and in C++ its stored
// default arguments, friends and bodies have been read or queued.
TypeNode *struct_member_list(Symbol *tag, int access_kind)
{
    STRUCT_CHECK(tag && tag->sinfo && tag->type, STRUCT_IE_struct_member_list);
    bool cpp = cplusplus();
    StructInfo *si = tag->sinfo;
    // Member lists nested in member lists (through the specifiers of their
    // members) are bounded; a body nested deeper is skipped.
    if (member_list_depth >= MEMBER_LIST_DEPTH_MAX) {
        err_error(MSG_illegal_combination);
        // The opening brace was already consumed. Putting the current token back and making '{'
        // current again lets skip_body count from the right depth.
        token_push_back();
        token_cur.code = tok_lbrace;
        skip_body();
        tag->type->tflags &= ~(TF_forward | TF_size_open);
        return tag->type;
    }
    member_list_depth++;
    StructLayout lay;
    struct_layout_begin(&lay, tag);

    Symbol *saved_class = struct_current_class;
    Symbol *saved_sym_class = sym_current_class;
    uint16_t saved_access = si->access;
    // Bit 2 comes from the `class` keyword, whose members start out private; struct and union
    // start public.
    uint32_t access = (access_kind & 2) ? SFL_private : SFL_public;
    ListCell *friend_lists = nullptr;
    if (cpp) {
        struct_current_class = tag;
        sym_current_class = tag;
        scopestack_push_class(tag);
        if (settings.verbosity == 2)
            printf("class %s\n", cpp_pretty_name(tag));
    }
    int saved_level = nwc_level;
    // A level of -1 tells struct_specifier and struct_new_tag that names belong to the class being
    // read.
    nwc_level = -1;
    bool empty = token_cur.code == tok_rbrace;

    while (token_cur.code != tok_rbrace) {
        // Without this the loop would never meet its closing brace.
        if (token_cur.code == tok_eof)
            err_report_fatal(MSG_premature_eof);
        if (token_cur.code == tok_debug) {
            if (!(settings.debug_checks & DBG_debug)) {
                skip_debug_member();
                continue;
            }
            token_next();
        }
        if (cpp) {
            // Restored for every member, since reading the previous one may have completed other
            // classes and left these changed.
            struct_current_class = tag;
            sym_current_class = tag;
            nwc_level = -1;
            cpp_member_declaration(tag, &lay, &access, &friend_lists);
        } else {
            c_member_declaration(tag, &lay);
        }
    }
    (void)saved_access;

    // Adds a bit-field unit still open at the end, so it must come before the completion, which
    // builds on the size.
    struct_layout_end(&lay);
    if (cpp) {
        si->access = (uint16_t)access;
        cpp_complete(tag);
        // The class scope is left for the constructor check and entered again below, so that
        // default arguments and late friends are read in the scope of the completed class.
        scopestack_pop();
        struct_current_class = saved_class;
        sym_current_class = saved_sym_class;
        cpp_check_ctor(tag);

        scopestack_push_class(tag);
        struct_current_class = tag;
        sym_current_class = tag;
        parse_default_args(tag);
        if (friend_lists) {
            char name[NWC_NAME_MAX + 1];
            struct_replay_friends(tag, friend_lists, name);
            list_release(&friend_lists);
        }
        scopestack_pop();
        struct_current_class = saved_class;
        sym_current_class = saved_sym_class;
        if (si->template_sym)
            struct_instance_friends(tag);

        // Bodies of a nested class may use the enclosing class, which is not complete yet, so they
        // are queued. An instance of a template and a class met in a base list are queued for the
        // same reason.
        bool nested = saved_level == -1 || struct_in_base_list || si->template_sym;
        if (!nested) {
            while (ListCell *c = struct_waiting_classes) {
                Symbol *w = (Symbol *)c->data;
                // Removed before its bodies are compiled, because those can complete further
                // classes and add to this list while the loop runs.
                list_remove_data(w, &struct_waiting_classes);
                struct_compile_deferred_bodies(w, 1);
            }
        }
        nwc_level = saved_level;
        // The functions of this class are now known, so friendships granted earlier are applied
        // before any body is compiled.
        struct_flush_pending_list(tag);
        if (nested)
            list_add_last(tag, &struct_waiting_classes);
        else
            struct_compile_deferred_bodies(tag, 0);
        // The closing brace stays current while default arguments, friends and bodies are
        // replayed, and is passed only now.
        token_next();
        if (!si->template_sym) {
            switch (token_cur.code) {
            case tok_struct: case tok_union: case tok_class: case tok_extern: case tok_static:
            case tok_typedef: case tok_inline: case tok_thread_local: case tok_declspec:
                err_error(MSG_semi_after_class, cpp_pretty_name(tag));
                // These keywords start a new declaration, so the ';' was forgotten. The keyword is
                // put back and a ';' made current, which ends the class declaration as if it had
                // been written.
                token_push_back();
                token_cur.code = tok_semi;
                break;
            default:
                break;
            }
        }
    } else {
        // A C struct has no tables, friends or bodies to finish, so it is complete as soon as its
        // layout is.
        tag->type->tflags &= ~(TF_forward | TF_size_open);
        if (empty && settings.ansi)
            err_error(MSG_empty_struct);
        token_next();
        nwc_level = saved_level;
    }
    // Balances the increment above; the path for a body nested too deep returns before that
    // increment and needs no such step.
    member_list_depth--;
    file_check_interrupt();
    return tag->type;
}
