// Argument-dependent lookup: the namespaces and classes associated with the
// types of a call's arguments, and the functions of the called name that
// they declare.
#include "parser/adl.h"

#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/list.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/nspace.h"
#include "parser/struct.h"
#include "repr/scope.h"
#include "repr/symbol.h"

// Builds the set of functions that a call's arguments make visible beside the ordinary lookup.
// adl_lookup asks adl_associated for the entities. That walks each argument's type with
// adl_add_type, which hands classes to adl_add_class and, through it, their bases to
// adl_add_class_scopes. The name is then looked up in each entity, and the functions found are
// merged with the ordinary result. The walk shares adl_state.bases_seen, which belongs to one
// entity list at a time and so is emptied before and after that list is built.
AdlState adl_state;

void adl_reset()
{
    // The cells go first: overwriting the record would lose the only pointer to them.
    list_release(&adl_state.bases_seen);
    adl_state = AdlState{};
}

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    ADL_IE_adl_add_type = 16,
};

[[noreturn]] static void adl_assert(int number)
{
    fatal_internal_error("adl", number);
}

// Whether the list holds the entity (null, the global scope, included).
static bool adl_holds(ListCell *list, Symbol *entity)
{
    for (ListCell *c = list; c; c = c->next)
        if (c->data == entity)
            return true;
    return false;
}

void adl_add_unique(ListCell **list, Symbol *entity)
{
    if (!adl_holds(*list, entity))
        list_add_first(entity, list);
}

// The namespace or class that encloses the symbol; a local class stands in
// the namespace of its function; null is the global scope.
static Symbol *adl_enclosing(Symbol *s)
{
    Symbol *p = s->scope;
    // The hop limit ends a cyclic scope chain; running out of hops gives null, the same answer as
    // reaching the global scope.
    for (int hops = 0; p && hops < 10000; hops++) {
        if (p->sclass == sc_namespace || p->sclass == sc_struct)
            return p;
        p = p->scope;
    }
    return nullptr;
}

// Adds the scopes enclosing the direct and indirect bases, but not the bases themselves. If B1 and
// B2 both derive from A, A is walked under B1 and skipped under B2. Skipping is right only while
// bases_seen and the list were started together.
void adl_add_class_scopes(ListCell **list, Symbol *cls)
{
    if (!cls->sinfo)
        return;
    for (BaseClass *b = cls->sinfo->bases; b; b = b->next) {
        Symbol *base = b->base_sym;
        if (!base || adl_holds(adl_state.bases_seen, base))
            continue;
        // Each base is walked once, so a lattice of shared bases stays
        // linear.
        list_add_first(base, &adl_state.bases_seen);
        adl_add_unique(list, adl_enclosing(base));
        adl_add_class_scopes(list, base);
    }
}

void adl_add_class(ListCell **list, Symbol *cls)
{
    if (adl_holds(*list, cls))
        return;
    adl_add_unique(list, adl_enclosing(cls));
    adl_add_class_scopes(list, cls);
    // Listed before the template arguments are walked, so an argument type that leads back to this
    // class stops at the test on entry.
    adl_add_unique(list, cls);
    StructInfo *si = cls->sinfo;
    if (si && si->template_sym) {
        // For N::Box<M::Item>, neither with bases, the list gains N, Box, M and Item in that
        // order, so Item ends at the head; the second N is dropped as a duplicate.
        adl_add_unique(list, adl_enclosing(si->template_sym));
        for (Param *p = si->template_args; p; p = p->next)
            if (p->type)
                adl_add_type(list, p->type);
    }
}

// Peels one type layer per turn until a class, an enum or a basic type ends the walk. For a
// pointer to a function taking M::B and returning N::A *, recursion adds M and B from the
// parameter, then the loop follows the return type to N and A.
void adl_add_type(ListCell **list, TypeNode *type)
{
    for (int depth = 0; type && depth < 10000; depth++) {
        uint32_t code = tybasic(type->ty);
        uint32_t attr = ty_attr_table[code];
        switch (code) {
        case ty_enum:
            if (type->tag)
                adl_add_unique(list, adl_enclosing(type->tag));
            return;
        case ty_void:
        case ty_ident:
        case ty_nullptr:
        case ty_template:
            return;
        case ty_struct: {
            Symbol *tag = type->tag;
            if (!tag)
                return;
            // A union contributes its enclosing scope only: neither itself, nor its template
            // arguments.
            if (tag->sinfo && (tag->sinfo->sflags & STR_union))
                adl_add_unique(list, adl_enclosing(tag));
            else
                adl_add_class(list, tag);
            return;
        }
        case ty_memptr:
            // A member pointer contributes its class and then whatever the member's own type leads
            // to.
            if (type->tag)
                adl_add_class(list, type->tag);
            type = type->next;
            continue;
        default:
            break;
        }
        if (attr & TYA_function) {
            for (Param *p = type->params; p; p = p->next)
                if (p->type)
                    adl_add_type(list, p->type);
            type = type->next;
            continue;
        }
        if ((attr & (TYA_pointer | TYA_reference)) || code == ty_array) {
            type = type->next;
            continue;
        }
        if (attr & (TYA_integral | TYA_real | TYA_complex | TYA_imaginary | TYA_vector))
            return;
        adl_assert(ADL_IE_adl_add_type);
    }
}

// The function whose overloads an argument names by its address, or null.
static Symbol *adl_overloaded_address(ExprNode *e)
{
    Symbol *s = nullptr;
    if (e->op == op_relconst)
        s = e->sym;
    else if (e->op == op_addr && e->left && e->left->op == op_var)
        s = e->left->sym;
    // A function with no further overload yields null, so the caller uses the expression's own
    // type instead.
    if (s && sym_is_function(s) && s->finfo && s->finfo->next_overload)
        return s;
    return nullptr;
}

ListCell *adl_associated(ListCell *args)
{
    ListCell *list = nullptr;
    // A base still marked from an earlier list would be skipped here, and its scopes would be
    // missing from the new list.
    list_release(&adl_state.bases_seen);
    for (ListCell *c = args; c; c = c->next) {
        ExprNode *e = (ExprNode *)c->data;
        if (!e)
            continue;
        if (Symbol *f = adl_overloaded_address(e)) {
            // The address alone does not say which overload is meant, so the types of each one
            // from here on contribute.
            for (Symbol *g = f; g; g = g->finfo ? g->finfo->next_overload : nullptr)
                adl_add_type(&list, g->type);
            continue;
        }
        adl_add_type(&list, e->type);
    }
    list_release(&adl_state.bases_seen);
    return list;
}

// The symbol of the name in one associated entity.
static Symbol *adl_find_in(const char *name, Symbol *entity)
{
    if (!entity)
        return scopestack_lookup(name, SCOPE_global);
    if (entity->sclass == sc_namespace)
        return nspace_lookup_member(name, entity);
    return entity->sinfo ? struct_member_lookup(entity, name) : nullptr;
}

Symbol *adl_lookup(const char *name, Symbol *found, ListCell *args)
{
    ListCell *entities = adl_associated(args);
    if (!entities)
        return found;
    ListCell *result = nullptr;
    for (ListCell *c = entities; c; c = c->next) {
        Symbol *s = adl_find_in(name, (Symbol *)c->data);
        // A variable or class of this name in an associated entity is passed over and does not
        // stop the search.
        if (!s || !sym_is_function(s))
            continue;
        if (s->sclass == sc_typedef || s->sclass == sc_alias || s->sclass == sc_funcalias)
            continue;
        if (!adl_holds(result, s))
            list_add_first(s, &result);
    }
    list_release(&entities);
    if (!result)
        return found;
    if (found && !adl_holds(result, found))
        list_add_first(found, &result);
    if (!result->next) {
        Symbol *only = (Symbol *)result->data;
        list_release(&result);
        return only;
    }
    // The ordinary result, when it was added last, is at the head and gives the set its name and
    // type. The set shares that type, hence the extra reference, and takes over the result list,
    // which must not be released here.
    Symbol *first = (Symbol *)result->data;
    Symbol *set = sym_create(first->name, sc_adl, nullptr);
    set->type = first->type;
    if (set->type)
        set->type->refcount++;
    set->symlist = result;
    return set;
}
