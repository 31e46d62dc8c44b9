// Virtual-function tables of C++ classes: the entries of a class's own
// table and of its base sub-objects, slot assignment and override checks,
// abstract classes, final overriders of virtual bases, and the table
// symbols.
#include <cstring>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "parser/cpp.h"
#include "parser/exp2.h"
#include "parser/init.h"
#include "parser/msc.h"
#include "parser/struct.h"
#include "repr/newman.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

// Numbers of the table module's internal errors.
enum : int {
    STRUCT_IE_vtbl_slot_args = 6301,
    STRUCT_IE_vtbl_inherited_mark = 6302,
    STRUCT_IE_vtbl_table_twice = 6310,
};

[[noreturn]] static void struct_vtbl_assert(int n)
{
    fatal_internal_error("struct", n);
}

// Fields not given as arguments start at zero, as the pool memory is cleared.
VtblEntry *struct_vtbl_entry_new(Symbol *func, int16_t adjust, uint8_t flags)
{
    VtblEntry *e = (VtblEntry *)pool_calloc(sizeof(VtblEntry));
    e->func = func;
    e->adjust = adjust;
    e->flags = flags;
    return e;
}

// A copy of the entry list, entries copied too. When `mark` is a cell of
// the list, *mark_copy gets the cell of the copy at the same place.
static ListCell *copy_entries(ListCell *list, ListCell *mark, ListCell **mark_copy)
{
    // The entries are duplicated along with the cells because take_override changes entries in
    // place; copying cells alone would let an override in this class show up in its base's table.
    ListCell *copy = nullptr;
    if (mark_copy)
        *mark_copy = nullptr;
    for (ListCell *c = list; c; c = c->next) {
        VtblEntry *e = (VtblEntry *)c->data;
        ListCell *n = list_add_last(struct_vtbl_entry_new(e->func, e->adjust, e->flags), &copy);
        if (c == mark && mark_copy)
            *mark_copy = n;
    }
    return copy;
}

// Counts one more user of the list instead of copying it. Whoever wants to change a shared list
// must first call own_table_private or subobject_private.
static ListCell *share(ListCell *list)
{
    if (list)
        list->count++;
    return list;
}

// The class's own table becomes its private copy.
static void own_table_private(StructInfo *si)
{
    // Without a primary base the list was never shared. With one, BC_own_entries on the primary
    // base's record tells whether the copy has already been made.
    BaseClass *p = si->primary_base;
    if (!p || (p->bflags & BC_own_entries))
        return;
    ListCell *shared = si->vtbl_entries;
    ListCell *mark = nullptr;
    // vtbl_last has to move to the corresponding cell of the copy, since struct_vtbl_regroup
    // requires it to lie in the current list.
    si->vtbl_entries = copy_entries(shared, si->vtbl_last, &mark);
    si->vtbl_last = mark;
    // Gives up this class's share only after copying, as the list must stay alive until then.
    list_release(&shared);
    p->bflags |= BC_own_entries;
}

// The sub-object's table becomes its private copy.
static void subobject_private(BaseClass *s)
{
    // The flag makes repeated calls harmless, and struct_gen_vtbls reads it later to see whether
    // the sub-object needs a table of its own.
    if (s->bflags & BC_own_entries)
        return;
    ListCell *shared = s->vtbl_entries;
    s->vtbl_entries = copy_entries(shared, nullptr, nullptr);
    list_release(&shared);
    s->bflags |= BC_own_entries;
}

// The links and the table symbol belong to the original record and are cleared. The entry list
// pointer is copied without being counted, so the caller must replace it with a shared list.
static BaseClass *new_subobject(BaseClass *from, Symbol *owner)
{
    BaseClass *n = (BaseClass *)pool_calloc(sizeof(BaseClass));
    *n = *from;
    n->next = nullptr;
    n->access_decls = nullptr;
    n->vtbl_sym = nullptr;
    n->owner = owner;
    n->bflags &= ~BC_own_entries;
    return n;
}

// Every sub-object with a table holds a table pointer of its own, and a
// class is at most 64 KB: a list longer than this belongs to a class whose
// size was already reported, and is not made longer.
enum : int { SUBOBJECTS_MAX = 0x10000 / 4 };

// A refused record is not linked, and the caller's tail then has to stay where it is.
static bool append_subobject(BaseClass *n, BaseClass **tail, int *count)
{
    if (*count >= SUBOBJECTS_MAX)
        return false;
    *tail = n;
    ++*count;
    return true;
}

// An entry of the list for the class reached through a virtual base.
static BaseClass *find_virtual_subobject(BaseClass *list, Symbol *cls)
{
    // Records reached without a virtual base are ignored: a class may occur several times that
    // way, each time as a separate sub-object.
    for (BaseClass *s = list; s; s = s->next)
        if (s->base_sym == cls && (s->bflags & (BC_virtual | BC_via_virtual)))
            return s;
    return nullptr;
}

static Symbol *function_class(Symbol *f)
{
    return f && f->finfo ? f->finfo->member_of : nullptr;
}

// Strictly more derived: a class does not count as more derived than itself.
static bool more_derived(Symbol *a, Symbol *b)
{
    return a && b && a != b && exp_derived_from(a, b, nullptr) != 0;
}

// Where the other path's overrider belongs to a more derived class, the
// entry present takes it.
static void merge_subobject(BaseClass *present, BaseClass *other)
{
    // Both lists are tables for the same base class, so their slots correspond by position and can
    // be walked in parallel.
    ListCell *o = other->vtbl_entries;
    for (ListCell *c = present->vtbl_entries; c && o; c = c->next, o = o->next) {
        VtblEntry *pe = (VtblEntry *)c->data, *oe = (VtblEntry *)o->data;
        if (pe->func == oe->func || !more_derived(function_class(oe->func), function_class(pe->func)))
            continue;
        // The position is noted because making the table private replaces its cells, after which
        // `c` would still point into the shared list.
        int index = 0;
        for (ListCell *d = present->vtbl_entries; d != c; d = d->next)
            index++;
        subobject_private(present);
        c = list_item_at(index, present->vtbl_entries);
        VtblEntry *e = (VtblEntry *)c->data;
        e->func = oe->func;
        e->flags = oe->flags;
        e->adjust = oe->adjust;
    }
}

// Sets up the class's tables from its bases before its own functions are entered. The class starts
// by sharing its primary base's table, then lists the sub-objects of its bases that carry tables.
// Lists are shared until an override needs a change.
void struct_vtbl_start(Symbol *tag)
{
    StructInfo *si = tag->sinfo;
    if (si->primary_base) {
        StructInfo *pi = si->primary_base->base_sym->sinfo;
        si->vtbl_entries = share(pi->vtbl_entries);
        // Marks the end of the inherited entries; whatever is added after this cell belongs to the
        // class itself.
        si->vtbl_last = list_last_cell(pi->vtbl_entries);
        si->primary_base->bflags &= ~BC_own_entries;
    }
    int count = 0;
    BaseClass **tail = &si->subobjects;
    // Continues after records already in the list and counts them, so the limit applies to the
    // whole list.
    while (*tail) {
        tail = &(*tail)->next;
        count++;
    }
    // The tail moves on only when the record was really linked.
    auto add = [&](BaseClass *n) {
        if (append_subobject(n, tail, &count))
            tail = &n->next;
    };
    for (BaseClass *b = si->bases; b; b = b->next) {
        StructInfo *bi = b->base_sym->sinfo;
        bool virt = (b->bflags & BC_virtual) != 0;
        // Only sub-objects that carry a table are listed.
        if (b != si->primary_base && bi->vptr_sym && !(virt && find_virtual_subobject(si->subobjects, b->base_sym))) {
            BaseClass *n = new_subobject(b, tag);
            n->vtbl_entries = share(bi->vtbl_entries);
            add(n);
            if (virt) {
                // The chain of primary bases inside the virtual base.
                uint32_t off = b->offset;
                int guard = 0;
                for (BaseClass *p = bi->primary_base; p && guard < 256; guard++) {
                    // Offsets add up along the chain: a virtual base at 16 whose primary base lies
                    // at 0 gives 16 for both.
                    off += p->offset;
                    BaseClass *c = new_subobject(p, tag);
                    c->offset = off;
                    // The primary base is not virtual itself, but its position depends on the
                    // virtual base around it, so it is treated in the same way from here on.
                    c->bflags = (c->bflags & ~BC_virtual) | BC_via_virtual;
                    c->vtbl_entries = share(p->base_sym->sinfo->vtbl_entries);
                    add(c);
                    p = p->base_sym->sinfo->primary_base;
                }
            }
        }
        for (BaseClass *e = bi->subobjects; e; e = e->next) {
            uint32_t fl = e->bflags;
            // A non-virtual part of a virtual base is shared along with it and must be recognised
            // when another path reaches it.
            if (virt && !(fl & BC_virtual))
                fl |= BC_via_virtual;
            if (fl & (BC_virtual | BC_via_virtual)) {
                if (BaseClass *present = find_virtual_subobject(si->subobjects, e->base_sym)) {
                    // Reached by a second path: no second record is made, but overriders from that
                    // path may still replace less derived ones.
                    merge_subobject(present, e);
                    continue;
                }
            }
            BaseClass *n = new_subobject(e, tag);
            n->bflags = fl & ~BC_own_entries;
            // The base's own offset is added: a sub-object at 4 in a base at 8 lies at 12 here.
            n->offset = e->offset + b->offset;
            n->vtbl_entries = share(e->vtbl_entries);
            add(n);
        }
    }
}

// The name comparison comes first, so the signatures are compared only for functions of the same
// name.
static bool entry_matches(VtblEntry *e, Symbol *func)
{
    return e->func && !strcmp(e->func->name, func->name) && cpp_same_signature(func->type, nullptr, e->func);
}

// The offset of `base` in `derived` along the first path, or false when a
// virtual base lies on it (or `base` is not reached).
static bool fixed_base_offset(Symbol *derived, Symbol *base, uint32_t *offset, int depth)
{
    // Example: a base at 8 inside a class that lies at 4 gives 12. On a false result *offset is
    // not set.
    if (derived == base) {
        *offset = 0;
        return true;
    }
    if (depth > 256 || !derived->sinfo)
        return false;
    for (BaseClass *b = derived->sinfo->bases; b; b = b->next) {
        uint32_t below = 0;
        if (b->base_sym != base && !exp_derived_from(b->base_sym, base, nullptr))
            continue;
        // The place of a virtual base depends on the complete object, so no constant offset
        // exists.
        if (b->bflags & BC_virtual)
            return false;
        if (!fixed_base_offset(b->base_sym, base, &below, depth + 1))
            return false;
        *offset = b->offset + below;
        return true;
    }
    return false;
}

// References are excluded explicitly, so that a reference type which also has the pointer
// attribute is not taken for a pointer.
static bool is_pointer_code(uint32_t code)
{
    return (ty_attr_table[code] & TYA_pointer) && !(ty_attr_table[code] & TYA_reference);
}

static bool is_reference_code(uint32_t code)
{
    return (ty_attr_table[code] & TYA_reference) != 0;
}

// The rank of a covariant return: 0 not convertible, 1 without an
// adjustment of the returned pointer, 2 with one.
static int covariant_rank(TypeNode *base_ret, TypeNode *over_ret)
{
    if (!base_ret || !over_ret)
        return 0;
    uint32_t cb = tybasic(base_ret->ty), co = tybasic(over_ret->ty);
    // A pointer can replace only a pointer and a reference only a reference.
    if (!((is_pointer_code(cb) && is_pointer_code(co)) || (is_reference_code(cb) && is_reference_code(co))))
        return 0;
    TypeNode *tb = base_ret->next, *to = over_ret->next;
    if (!tb || !to || tybasic(tb->ty) != ty_struct || tybasic(to->ty) != ty_struct || !tb->tag || !to->tag)
        return 0;
    if (tb->tag == to->tag)
        return 1;
    int d = exp_derived_from(to->tag, tb->tag, nullptr);
    // A class reached only through a non-public path counts as not
    // convertible, and so does an ambiguous one.
    if (!d || (d & 4) || !exp_base_unique(tb->tag, to->tag, nullptr))
        return 0;
    uint32_t off = 0;
    // No fixed offset means a virtual base on the way, so the returned pointer has to be adjusted
    // at run time.
    if (!fixed_base_offset(to->tag, tb->tag, &off, 0))
        return 2;
    // If D derives from A at 0 and B at 4, returning D* in place of A* needs no change and ranks
    // 1, while in place of B* it ranks 2.
    return off ? 2 : 1;
}

static bool is_function_type(TypeNode *t)
{
    return t && (ty_attr_table[tybasic(t->ty)] & TYA_function);
}

// Destructors and invariants return no value: the return type their
// types record (the implicit int of a declared one, void for a generated
// one) is not part of what an override must match.
static bool returns_no_value(Symbol *f)
{
    return f->finfo && (f->finfo->fflags & (FF_dtor | FF_invariant));
}

// Returns the same ranks as covariant_rank and reports an error itself when the result is 0.
int struct_check_override(Symbol *overridden, Symbol *overrider)
{
    TypeNode *tb = overridden->type, *to = overrider->type;
    int rank = 0;
    // An exact match of the whole type settles the rank. Otherwise the parameters must match, and
    // only the return type may differ.
    if (exp_type_match(tb, to, 0)) {
        rank = 1;
    } else if (is_function_type(tb) && is_function_type(to) && exp_param_lists_match(tb->params, to->params) &&
               (tb->tflags & (TF_prototype | TF_fixed)) == (to->tflags & (TF_prototype | TF_fixed))) {
        if (returns_no_value(overridden) && returns_no_value(overrider))
            rank = 1;
        else
            rank = exp_type_match(tb->next, to->next, 0) ? 1 : covariant_rank(tb->next, to->next);
    }
    // Exception specifications count only when exception handling is on, and not against a
    // generated function, for which no specification was written.
    if (rank && (settings.flags3 & CFG3_eh) && is_function_type(tb) && is_function_type(to) &&
        !(overridden->finfo && (overridden->finfo->fflags & FF_generated)) && !exp_exc_spec_covers(tb, to))
        rank = 0;
    if (!rank)
        err_override_return_type(overridden, overrider);
    return rank;
}

// The adjustment-of-return flag of a checked override.
static void take_override(VtblEntry *e, Symbol *func)
{
    // The check compares with the function still in the slot, so it must run before e->func is
    // replaced. A rank of 0 has already been reported, and the function is entered all the same.
    int rank = struct_check_override(e->func, func);
    if (rank > 1)
        e->flags |= VTE_covariant;
    else
        e->flags &= (uint8_t)~VTE_covariant;
    e->func = func;
}

// Pass 0 only tells whether `func` matches an entry in any of the class's tables. Any other pass
// enters it: in the own table, where it overrides or is appended, and in each sub-object table
// with a match. The result then tells whether something was overridden.
bool struct_vtbl_slot(Symbol *cls, Symbol *func, int pass)
{
    if (!cls || !cls->sinfo || !func || !func->finfo)
        struct_vtbl_assert(STRUCT_IE_vtbl_slot_args);
    StructInfo *si = cls->sinfo;
    if (pass == 0) {
        for (ListCell *c = si->vtbl_entries; c; c = c->next)
            if (entry_matches((VtblEntry *)c->data, func))
                return true;
        bool noted = false;
        for (BaseClass *s = si->subobjects; s && !noted; s = s->next)
            for (ListCell *c = s->vtbl_entries; c; c = c->next)
                if (entry_matches((VtblEntry *)c->data, func)) {
                    noted = true;
                    break;
                }
        return noted;
    }
    // Needed before any write, or the override would change the base class's table.
    own_table_private(si);
    bool any = false, own = false;
    for (ListCell *c = si->vtbl_entries; c; c = c->next) {
        VtblEntry *e = (VtblEntry *)c->data;
        if (entry_matches(e, func)) {
            take_override(e, func);
            own = any = true;
        }
    }
    // A function that matches only in a sub-object's table still gets an entry of its own here,
    // with no adjustment.
    if (!own)
        list_add_last(struct_vtbl_entry_new(func, 0, 0), &si->vtbl_entries);
    for (BaseClass *s = si->subobjects; s; s = s->next) {
        // The position survives the copying done by subobject_private, whereas the cell found in
        // the shared list does not.
        int index = 0;
        ListCell *hit = nullptr;
        for (ListCell *c = s->vtbl_entries; c; c = c->next, index++)
            if (entry_matches((VtblEntry *)c->data, func)) {
                hit = c;
                break;
            }
        if (!hit)
            continue;
        subobject_private(s);
        VtblEntry *e = (VtblEntry *)list_item_at(index, s->vtbl_entries)->data;
        take_override(e, func);
        // With a virtual base on the way the final offset is not settled yet, so the entry is only
        // flagged and struct_vtbl_vbase_adjust fills in the value later.
        if (s->bflags & (BC_virtual | BC_via_virtual))
            e->flags |= VTE_via_vbase;
        else
            e->adjust = (int16_t)-(int32_t)s->offset;
        any = true;
    }
    if (!any && (func->finfo->fflags & FF_virtual))
        func->finfo->fflags |= FF_new_slot;
    return any;
}

// Groups the class's own entries by name. Inherited ones keep their places, as the base's slot
// numbers depend on them.
void struct_vtbl_regroup(Symbol *tag)
{
    StructInfo *si = tag->sinfo;
    // The link after which the class's own entries begin; with nothing inherited, that is the head
    // of the list.
    ListCell **cut = si->vtbl_last ? &si->vtbl_last->next : &si->vtbl_entries;
    if (si->vtbl_last && !list_find_item(si->vtbl_last->data, si->vtbl_entries))
        struct_vtbl_assert(STRUCT_IE_vtbl_inherited_mark);
    ListCell *taken = *cut;
    *cut = nullptr;
    while (taken) {
        ListCell *c = taken;
        taken = c->next;
        c->next = nullptr;
        const char *name = ((VtblEntry *)c->data)->func->name;
        // An entry goes in front of the first one of the same name, or to the end if there is
        // none. Entries f(int), g, f(char) become f(char), f(int), g.
        ListCell **link = cut;
        while (*link && strcmp(((VtblEntry *)(*link)->data)->func->name, name))
            link = &(*link)->next;
        if (*link) {
            c->next = *link;
            *link = c;
        } else {
            *link = c;
        }
    }
}

// A table's pure classification: 0 none or empty, 1 mixed, 2 all pure.
int struct_vtbl_classify(ListCell *entries)
{
    // Indexed by two bits: 1 for a pure function seen, 2 for any other. Only pure gives k = 1 and
    // thus 2; both kinds give k = 3 and thus 1; an empty table or one without pure functions gives
    // 0.
    static const int table[4] = {0, 2, 0, 1};
    int k = 0;
    for (ListCell *c = entries; c; c = c->next) {
        Symbol *f = ((VtblEntry *)c->data)->func;
        k |= f && f->finfo && (f->finfo->fflags & FF_pure) ? 1 : 2;
    }
    return table[k];
}

// One pure function left in any table is enough, including an inherited one that was not
// overridden. The flag is set here but never cleared.
void struct_vtbl_mark_abstract(Symbol *tag)
{
    StructInfo *si = tag->sinfo;
    bool abstract = struct_vtbl_classify(si->vtbl_entries) != 0;
    for (BaseClass *s = si->subobjects; s && !abstract; s = s->next)
        abstract = struct_vtbl_classify(s->vtbl_entries) != 0;
    if (abstract)
        si->sflags |= STR_abstract;
}

// The entry for the virtual base as the direct base's side sees it.
static BaseClass *vbase_as_seen_by(BaseClass *direct, Symbol *vbase)
{
    return find_virtual_subobject(direct->base_sym->sinfo->subobjects, vbase);
}

void struct_vtbl_check_final_overriders(Symbol *tag)
{
    // Compares the table kept for each virtual base with the one each direct base has for it.
    // Example: L and R both override V::f and D derives from both; unless D overrides f too,
    // neither function prevails and the call is ambiguous.
    StructInfo *si = tag->sinfo;
    for (BaseClass *s = si->subobjects; s; s = s->next) {
        if (!(s->bflags & BC_virtual))
            continue;
        for (BaseClass *b = si->bases; b; b = b->next) {
            BaseClass *other = vbase_as_seen_by(b, s->base_sym);
            if (!other)
                continue;
            ListCell *o = other->vtbl_entries;
            for (ListCell *c = s->vtbl_entries; c && o; c = c->next, o = o->next) {
                Symbol *f1 = ((VtblEntry *)c->data)->func, *f2 = ((VtblEntry *)o->data)->func;
                if (f1 == f2 || !f1 || !f2)
                    continue;
                Symbol *c1 = function_class(f1), *c2 = function_class(f2);
                // The slot is settled when the class itself overrides, or when one of the two
                // classes derives from the other.
                if (c1 == tag || c2 == tag || more_derived(c1, c2) || more_derived(c2, c1))
                    continue;
                err_ambiguous_symbol(f1, f2);
            }
        }
    }
}

// Carries virtual operators and conversions found in the own table, inherited ones included, into
// the class's lists. The search before adding prevents duplicates.
void struct_vtbl_gather_functions(Symbol *tag)
{
    StructInfo *si = tag->sinfo;
    for (ListCell *c = si->vtbl_entries; c; c = c->next) {
        Symbol *f = ((VtblEntry *)c->data)->func;
        if (!f || !f->finfo)
            continue;
        if ((f->finfo->fflags & FF_operator) && !list_find_item(f, si->operator_fns))
            list_add_last(f, &si->operator_fns);
        if ((f->finfo->fflags & FF_conversion) && !list_find_item(f, si->conversion_fns))
            list_add_last(f, &si->conversion_fns);
    }
}

// The this-adjustments of entries reached through virtual bases, once the
// virtual bases have their offsets.
static bool declaring_offset(BaseClass *list, Symbol *cls, uint32_t *offset, int depth)
{
    if (depth > 256)
        return false;
    // The listed classes themselves are tried first; only then are their bases searched.
    for (BaseClass *s = list; s; s = s->next) {
        if (s->base_sym == cls) {
            *offset = s->offset;
            return true;
        }
    }
    for (BaseClass *s = list; s; s = s->next) {
        for (BaseClass *b = s->base_sym->sinfo->bases; b; b = b->next) {
            // The offset recorded for a virtual base here need not hold in the complete object, so
            // such a path is not followed.
            if (b->bflags & BC_virtual)
                continue;
            // A copy cut off from its neighbours limits the recursion to this one base.
            BaseClass one = *b;
            one.next = nullptr;
            uint32_t below = 0;
            if (declaring_offset(&one, cls, &below, depth + 1)) {
                *offset = s->offset + below;
                return true;
            }
        }
    }
    return false;
}

// Must run after the virtual bases have been placed, because it computes with their offsets.
void struct_vtbl_vbase_adjust(Symbol *tag)
{
    StructInfo *si = tag->sinfo;
    for (BaseClass *s = si->subobjects; s; s = s->next) {
        if (!(s->bflags & (BC_virtual | BC_via_virtual)))
            continue;
        bool any = false;
        // Looks first whether anything needs adjusting, so that an unaffected sub-object goes on
        // sharing its table.
        for (ListCell *c = s->vtbl_entries; c && !any; c = c->next)
            any = (((VtblEntry *)c->data)->flags & VTE_via_vbase) != 0;
        if (!any)
            continue;
        subobject_private(s);
        for (ListCell *c = s->vtbl_entries; c; c = c->next) {
            VtblEntry *e = (VtblEntry *)c->data;
            if (!(e->flags & VTE_via_vbase))
                continue;
            Symbol *fc = function_class(e->func);
            // Zero stands for the start of the class itself, which is right when the overrider is
            // a member of it.
            uint32_t off = 0;
            if (fc && fc != tag) {
                if (BaseClass *v = sym_find_base_class(si->vbases, fc))
                    off = v->offset;
                else if (!declaring_offset(si->subobjects, fc, &off, 0))
                    off = 0;
            }
            // Leads from the sub-object to the class that holds the function: from 16 to 4 gives
            // -12. The unsigned difference wraps, and the casts turn it into the negative number.
            e->adjust = (int16_t)(int32_t)(off - s->offset);
        }
    }
}

// ---------------------------------------------------------------------------
// Table symbols

static TypeNode *table_type(uint32_t elem_code_or_mptr, uint32_t count, bool mptr)
{
    TypeNode *elem;
    if (mptr) {
        // The element type comes from the global typedef "__mptr" when that exists, otherwise int
        // is used. The node is copied before const is added, so the typedef keeps its own type.
        Symbol *m = scopestack_lookup("__mptr", SCOPE_global);
        TypeNode *base = m && m->sclass == sc_typedef && m->type ? m->type : typenode_basic_types[ty_int];
        elem = typenode_copy(base);
        elem->ty |= mTYconst;
    } else {
        elem = typenode_new(elem_code_or_mptr | mTYconst);
    }
    // An array of const elements is a const array.
    TypeNode *arr = typenode_new_with_next(ty_array | mTYconst, elem);
    arr->dim = count;
    return arr;
}

static Symbol *make_table(Symbol *existing, ListCell *path, Symbol *cls, uint32_t count, bool vtbl, int sclass)
{
    // A symbol that was only declared extern is reused and becomes the definition; one that is
    // already defined must not be made again.
    Symbol *s = existing;
    if (s && s->sclass != sc_extern)
        struct_vtbl_assert(STRUCT_IE_vtbl_table_twice);
    if (!s) {
        TypeNode *t = table_type(ty_int, count, vtbl);
        // The path puts the sub-object's class into the name, which keeps its table apart from the
        // class's own.
        s = mangle_vtable_symbol(path, cls, t, vtbl ? 0 : 1);
    }
    s->sclass = (int8_t)sclass;
    return s;
}

// An external table is declared; any other is filled. The data output
// hook of this tool writes nothing, so the emit flag has no further effect.
static void define_table(Symbol *s, int sclass, ListCell *entries, BaseClass *vbases, Symbol *cls,
                         uint32_t ptr_offset, bool vtbl)
{
    if (sclass == sc_extern) {
        init_declaration(s);
        return;
    }
    if (vtbl)
        init_vtbl_data(s, entries, cls);
    else
        init_vbtbl_data(s, vbases, cls, ptr_offset);
}

void struct_gen_vtbls(Symbol *cls, int sclass, int emit)
{
    (void)emit;
    StructInfo *si = cls->sinfo;
    // A declaration adds nothing once a symbol exists, whether that one is declared or defined.
    if (si->vtbl_sym && sclass == sc_extern)
        return;
    bool rtti = (settings.flags3 & CFG3_rtti) != 0;
    // A table of nothing but pure functions is not made.
    if (struct_vtbl_classify(si->vtbl_entries) != 2) {
        BaseClass *p = si->primary_base;
        // A separate table is needed when the class has no primary base, when its entries differ
        // from that base's, or when run-time type information is on, since the table then has to
        // identify this very class.
        if ((!p || (p->bflags & BC_own_entries) || rtti) && si->vtbl_entries) {
            uint32_t n = (uint32_t)list_length(si->vtbl_entries) + 2;
            si->vtbl_sym = make_table(si->vtbl_sym, nullptr, cls, n, true, sclass);
            define_table(si->vtbl_sym, sclass, si->vtbl_entries, nullptr, cls, 0, true);
        } else if (p) {
            // The class shares its primary base's table: that table is
            // made once, here only when the base has none yet (or has but
            // an external declaration of one that is now to be filled).
            Symbol *shared = p->base_sym->sinfo->vtbl_sym;
            if (!shared || (sclass != sc_extern && shared->sclass == sc_extern))
                struct_gen_vtbls(p->base_sym, sclass, emit);
            si->vtbl_sym = p->base_sym->sinfo->vtbl_sym;
        }
    }
    for (BaseClass *s = si->subobjects; s; s = s->next) {
        if (!(s->bflags & BC_own_entries)) {
            // An unchanged sub-object table equals the base's, so the base's own table serves,
            // except with run-time type information.
            if (!(rtti && s->base_sym->sinfo->vptr_sym))
                continue;
            subobject_private(s);
        }
        if (!s->vtbl_entries || struct_vtbl_classify(s->vtbl_entries) == 2)
            continue;
        if (s->vtbl_sym && sclass == sc_extern)
            continue;
        ListCell *path = nullptr;
        list_add_last(s->base_sym, &path);
        uint32_t n = (uint32_t)list_length(s->vtbl_entries) + 2;
        s->vtbl_sym = make_table(s->vtbl_sym, path, cls, n, true, sclass);
        list_release(&path);
        define_table(s->vtbl_sym, sclass, s->vtbl_entries, nullptr, cls, 0, true);
    }
}

// Makes the virtual-base tables: one for the class itself, then one for each record in
// vbtbl_bases. A class without virtual bases has none.
void struct_gen_vbtbls(Symbol *cls, int sclass, int emit)
{
    (void)emit;
    StructInfo *si = cls->sinfo;
    if (!si->vbases || (si->vbtbl_sym && sclass == sc_extern))
        return;
    // The count starts at 1, so a table has one element more than there are virtual bases: three
    // bases give four.
    uint32_t n = 1;
    for (BaseClass *v = si->vbases; v; v = v->next)
        n++;
    si->vbtbl_sym = make_table(si->vbtbl_sym, nullptr, cls, n, false, sclass);
    define_table(si->vbtbl_sym, sclass, nullptr, si->vbases, cls, si->vbptr_offset, false);
    for (BaseClass *e = si->vbtbl_bases; e; e = e->next) {
        StructInfo *ei = e->base_sym->sinfo;
        // For the records in vbtbl_bases the field vtbl_sym holds the virtual-base table's symbol.
        if (e->vtbl_sym && sclass == sc_extern)
            continue;
        uint32_t m = 1;
        for (BaseClass *v = ei->vbases; v; v = v->next)
            m++;
        ListCell *path = nullptr;
        list_add_last(e->base_sym, &path);
        e->vtbl_sym = make_table(e->vtbl_sym, path, cls, m, false, sclass);
        list_release(&path);
        // The position of the table pointer in the whole object: a base at 8 with its pointer at 4
        // gives 12.
        define_table(e->vtbl_sym, sclass, nullptr, ei->vbases, cls, e->offset + ei->vbptr_offset, false);
    }
}
