// Symbols and symbol tables.
//
// Symbols come from the never-freed pool and live for the whole run;
// releasing a name tree releases what its symbols own (types, values,
// static data, function bodies, the records of tags and templates) and
// leaves the symbols themselves readable. Every pointer released here is
// cleared, so a symbol that is reached twice (a copy sharing its original's
// records, an overload chain that is also in a tree) is released only once.
#include "repr/symbol.h"

#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "codegen/cgcod.h"
#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/type.h"
#include "input/token.h"
#include "parser/template.h"
#include "repr/blockopt.h"
#include "repr/dt.h"
#include "repr/el.h"
#include "repr/scope.h"
#include "repr/type.h"

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    SYM_IE_sym_new_overload_alias = 197,
    SYM_IE_sym_tree_insert = 285,
    SYM_IE_sym_rebuild_subtree = 335,
    SYM_IE_sym_free_funcinfo = 365,
    SYM_IE_sym_free_struct = 395,
    SYM_IE_sym_free_one = 461,
    SYM_IE_sym_table_add_capacity = 545,
    SYM_IE_sym_table_add_table_index = 554,
    SYM_IE_sym_table_drop_temps = 564,
    SYM_IE_sym_push_global_levels = 748,
    SYM_IE_sym_push_body_levels = 755,
};

[[noreturn]] static void sym_assert(int line)
{
    fatal_internal_error("symbol", line);
}

#define SYM_CHECK(cond, number) do { if (!(cond)) sym_assert(number); } while (0)

// The module's state: sequence numbers, the function-local table and the
// current one, the function and class being compiled, the entry switches
// and the counter of temporary names.
struct SymState {
    uint32_t sym_next_seq = 0;
    uint32_t sym_seq_limit = ~0u;
    SymbolTable sym_func_table = {0, 0, nullptr};
    SymbolTable *sym_cur_table = &sym_func_table;
    Symbol *sym_current_function = nullptr;
    Symbol *sym_current_class = nullptr;
    bool sym_table_suspended = false;
    bool sym_temps_suppressed = false;
    bool sym_static_init = false;
    bool sym_cg_align16 = false;
    unsigned sym_temp_counter = 0;   // the number of the next "_TMP%d"
};
static SymState sym_state;

uint32_t &sym_next_seq = sym_state.sym_next_seq;
uint32_t &sym_seq_limit = sym_state.sym_seq_limit;
SymbolTable &sym_func_table = sym_state.sym_func_table;
SymbolTable *&sym_cur_table = sym_state.sym_cur_table;
Symbol *&sym_current_function = sym_state.sym_current_function;
Symbol *&sym_current_class = sym_state.sym_current_class;
bool &sym_table_suspended = sym_state.sym_table_suspended;
bool &sym_temps_suppressed = sym_state.sym_temps_suppressed;
bool &sym_static_init = sym_state.sym_static_init;
bool &sym_cg_align16 = sym_state.sym_cg_align16;
static unsigned &sym_temp_counter = sym_state.sym_temp_counter;

void sym_reset()
{
    sym_state = SymState{};
    sym_cur_table = &sym_func_table;
}

// Storage-class attributes: SCA_variable, SCA_static_addr, SCA_stack.
const uint8_t sclass_attributes[sc_max + 1] = {
    /* sc_none */      0x5,
    /* sc_auto */      0x9,
    /* sc_static */    0x5,
    /* sc_reserved3 */ 0x1,
    /* sc_extern */    0x5,
    /* sc_register */  0x9,
    /* sc_pseudo */    0x1,
    /* sc_global */    0x5,
    /* sc_comdat */    0x5,
    /* sc_parameter */ 0x9,
    /* sc_regpar */    0x9,
    /* sc_fastpar */   0x9,
    /* sc_shadowreg */ 0x9,
    /* sc_typedef */   0,
    /* sc_reserved14 */ 0,
    /* sc_reserved15 */ 0,
    /* sc_label */     0,
    /* sc_struct */    0,
    /* sc_enum */      0,
    /* sc_field */     0x1,
    /* sc_const */     0x5,
    /* sc_member */    0x5,
    /* sc_anon */      0,
    /* sc_inline */    0x1,
    /* sc_sinline */   0x1,
    /* sc_einline */   0x1,
    /* sc_overload */  0x1,
    /* sc_reserved27 */ 0,
    /* sc_reserved28 */ 0,
    /* sc_locstat */   0x5,
    /* sc_template */  0,
    /* sc_functempl */ 0,
    /* sc_ftexpspec */ 0,
    /* sc_linkage */   0,
    /* sc_public */    0x5,
    /* sc_comdef */    0x5,
    /* sc_bprel */     0x9,
    /* sc_namespace */ 0,
    /* sc_alias */     0,
    /* sc_funcalias */ 0,
    /* sc_memalias */  0,
    /* sc_stack */     0x9,
    /* sc_adl */       0,
    /* sc_max */       0,
};

static bool sym_cplusplus()
{
    return (settings.flags3 & CFG3_cplusplus) != 0;
}

bool sym_is_function(Symbol *s)
{
    return s && s->type && (ty_attr_table[tybasic(s->type->ty)] & TYA_function);
}

// The storage classes whose `info` holds something other than a FuncInfo
// even when the symbol carries a function type (a bit field declared with a
// function declarator, after its message, holds its position and width).
static bool sym_info_is_funcinfo(Symbol *s)
{
    if (!sym_is_function(s) || !s->info)
        return false;
    if (s->flags & (SFL_has_value | SFL_has_tree))
        return false;
    switch (s->sclass) {
    case sc_struct: case sc_enum: case sc_template: case sc_namespace: case sc_alias: case sc_field:
        return false;
    default:
        return true;
    }
}

void sym_use_local_table()
{
    sym_cur_table = &sym_func_table;
}

// ---------------------------------------------------------------------------
// Creation

// A zeroed symbol of that name that takes no sequence number.
static Symbol *sym_alloc_raw(const char *name)
{
    size_t len = strlen(name);
    Symbol *s = (Symbol *)pool_calloc(sizeof(Symbol) + len + 8);
    if (!s)
        err_fatal_out_of_memory();
    memcpy(s->name, name, len + 1);
    return s;
}

Symbol *sym_alloc(const char *name)
{
    Symbol *s = sym_alloc_raw(name);
    s->seq = sym_next_seq++;
    s->table_index = -1;
    return s;
}

void sym_attach_funcinfo(Symbol *s)
{
    s->location = 3;
    s->regsave = s->type && tybasic(s->type->ty) == ty_interrupt_func ? 0x20 : cg_default_regsave;
    s->cg_index = -1;
    if (!s->finfo) {
        s->finfo = (FuncInfo *)pool_calloc(sizeof(FuncInfo));
        if (!s->finfo)
            err_fatal_out_of_memory();
    }
}

Symbol *sym_create(const char *name, int sclass, TypeNode *type)
{
    Symbol *s = sym_alloc(name);
    s->sclass = (int8_t)sclass;
    s->type = type;
    if (type) {
        type->refcount++;
        if (sym_is_function(s))
            sym_attach_funcinfo(s);
    }
    return s;
}

Symbol *sym_new_temp(int sclass, TypeNode *type)
{
    char name[32];
    snprintf(name, sizeof name, "_TMP%u", sym_temp_counter++);
    return sym_create(name, sclass, type);
}

Symbol *sym_new_auto_temp(TypeNode *type)
{
    Symbol *s = sym_new_temp(sc_auto, type);
    if (!sym_temps_suppressed) {
        s->flags |= SFL_temp;
        if (!sym_static_init)
            sym_table_add(s);
    }
    return s;
}

Symbol *sym_new_overload_alias(Symbol *s)
{
    SYM_CHECK(sym_is_function(s), SYM_IE_sym_new_overload_alias);
    Symbol *a = sym_create(s->name, sc_funcalias, s->type);
    Symbol *target = s;
    if (s->sclass == sc_funcalias && s->finfo && s->finfo->alias_of)
        target = s->finfo->alias_of;
    a->finfo->alias_of = target;
    a->hidden = s->hidden;
    return a;
}

// ---------------------------------------------------------------------------
// Name trees

// Orders a searched (or new) name against a stored one: the first bytes by
// their signed difference, the rest byte by byte as unsigned values, so a
// name sorts before every longer name it is a prefix of. The walk stops at
// the first difference or at the common end, never past either name.
static int sym_name_compare(const char *a, const char *b)
{
    int d = (int)(signed char)a[0] - (int)(signed char)b[0];
    if (d != 0 || a[0] == 0)
        return d;
    for (size_t i = 1;; i++) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

Symbol *sym_tree_find(const char *name, void *tree)
{
    Symbol *s = (Symbol *)tree;
    while (s) {
        int c = sym_name_compare(name, s->name);
        if (c == 0)
            return s;
        s = c < 0 ? s->left : s->right;
    }
    return nullptr;
}

// The symbol that an existing tree entry makes hideable in C++, or null.
static Symbol *sym_hideable(Symbol *existing)
{
    switch (existing->sclass) {
    case sc_struct: case sc_template: case sc_enum:
        return existing;
    case sc_alias: {
        Symbol *t = existing->alias_target;
        if (t && (t->sclass == sc_struct || t->sclass == sc_enum))
            return t;
        return nullptr;
    }
    default:
        return nullptr;
    }
}

// Keeping the name trees short. Headers declare long runs of names in
// sorted order (v0001, v0002, ...), which would grow a tree into a list and
// make every insertion and lookup walk it. When a new symbol lands deeper
// than SYM_TREE_DEEP, the links of its path are looked at from the bottom
// up, and the lowest subtree that is too high for its size (its height
// above log to the base 3/2 of its size) is rebuilt balanced. The tree
// order stays the same, and so does every lookup's result.
enum : int {
    SYM_TREE_DEEP = 32,     // depths up to this are never looked at
    SYM_TREE_PATH = 256,    // the links of the path kept, from the bottom
};

static std::vector<Symbol *> sym_balance_work;   // the flattened subtree

static size_t sym_subtree_size(Symbol *root)
{
    size_t n = 0;
    std::vector<Symbol *> &stack = sym_balance_work;
    size_t base = stack.size();
    if (root)
        stack.push_back(root);
    while (stack.size() > base) {
        Symbol *s = stack.back();
        stack.pop_back();
        n++;
        if (s->left)
            stack.push_back(s->left);
        if (s->right)
            stack.push_back(s->right);
    }
    return n;
}

static Symbol *sym_balanced_tree(Symbol **items, size_t n)
{
    if (n == 0)
        return nullptr;
    size_t mid = n / 2;
    Symbol *root = items[mid];
    root->left = sym_balanced_tree(items, mid);
    root->right = sym_balanced_tree(items + mid + 1, n - mid - 1);
    return root;
}

// Rebuilds the subtree below `link` (of `n` symbols) balanced.
static void sym_rebuild_subtree(Symbol **link, size_t n)
{
    std::vector<Symbol *> &items = sym_balance_work;
    items.clear();
    items.reserve(n + 1);
    std::vector<Symbol *> stack;
    Symbol *s = *link;
    while (s || !stack.empty()) {
        while (s) {
            stack.push_back(s);
            s = s->left;
        }
        s = stack.back();
        stack.pop_back();
        items.push_back(s);
        s = s->right;
    }
    SYM_CHECK(items.size() == n, SYM_IE_sym_rebuild_subtree);
    *link = sym_balanced_tree(items.data(), n);
    items.clear();
}

// Whether a subtree of `n` symbols is higher than log to the base 3/2 of n.
static bool sym_too_high(size_t height, size_t n)
{
    double power = 1;
    for (size_t h = 0; h < height; h++) {
        power *= 1.5;
        if (power > (double)n)
            return true;
    }
    return false;
}

// `ring` holds the last links of the path of a new symbol at `depth`.
static void sym_tree_rebalance(Symbol **ring[], int depth, Symbol *added)
{
    size_t size = 1;   // of the subtree below the link looked at
    Symbol *child = added;
    int kept = depth < SYM_TREE_PATH ? depth : SYM_TREE_PATH;
    for (int i = 1; i <= kept; i++) {
        Symbol **link = ring[(depth - i) % SYM_TREE_PATH];
        Symbol *u = *link;
        Symbol *other = u->left == child ? u->right : u->left;
        sym_balance_work.clear();
        size += 1 + sym_subtree_size(other);
        if (sym_too_high((size_t)i, size)) {
            sym_rebuild_subtree(link, size);
            return;
        }
        child = u;
    }
}

void sym_tree_insert(Symbol **tree, Symbol *s)
{
    Symbol **ring[SYM_TREE_PATH];
    int depth = 0;
    Symbol **link = tree;
    while (Symbol *cur = *link) {
        int c = sym_name_compare(s->name, cur->name);
        if (c != 0) {
            ring[depth % SYM_TREE_PATH] = link;
            depth++;
        }
        if (c < 0) {
            link = &cur->left;
            continue;
        }
        if (c > 0) {
            link = &cur->right;
            continue;
        }
        // An equal name.
        Symbol *h = sym_cplusplus() ? sym_hideable(cur) : nullptr;
        if (!h) {
            err_error(MSG_already_defined, s->name);
            return;
        }
        if (h->sclass == sc_struct && h->sinfo) {
            Symbol *ctor = h->sinfo->ctor;
            if (ctor && ctor->finfo && !(ctor->finfo->fflags & FF_generated))
                err_error(MSG_no_ctor_allowed, s->name);
        }
        if (h->sclass == sc_struct && h->sinfo)
            h->sinfo->sflags |= STR_hidden;
        else if (h->sclass == sc_template && h->tinfo)
            h->tinfo->decl_flags |= STR_hidden;
        SYM_CHECK(!h->hidden, SYM_IE_sym_tree_insert);
        s->left = cur->left;
        s->right = cur->right;
        s->hidden = h;
        cur->left = nullptr;
        cur->right = nullptr;
        *link = s;
        return;
    }
    *link = s;
    if (depth > SYM_TREE_DEEP)
        sym_tree_rebalance(ring, depth, s);
}

Symbol *sym_create_in_tree(const char *name, Symbol **tree)
{
    Symbol *s = sym_alloc(name);
    sym_tree_insert(tree, s);
    return s;
}

// ---------------------------------------------------------------------------
// Releasing a tree

static void sym_release_type_cell(void *data)
{
    typenode_release((TypeNode *)data);
}

static void sym_release_expr_cell(void *data)
{
    expr_free_tree((ExprNode *)data);
}

void sym_free_expr_list(void *list)
{
    ListCell *l = (ListCell *)list;
    list_release_with(sym_release_expr_cell, &l);
}

static void sym_free_base_list(BaseClass **list)
{
    for (BaseClass *b = *list; b; b = b->next) {
        list_release(&b->access_decls);
        list_release(&b->vtbl_entries);
    }
    *list = nullptr;
}

// Releases a function record's contents. Returns false for a later function
// of a C++ overload chain, which is released through the first one: then
// nothing more of the symbol, and nothing below it in its tree, is released.
static bool sym_free_funcinfo(Symbol *s, std::vector<Symbol *> &work)
{
    FuncInfo *f = s->finfo;
    bblock_free_list(&f->first_block);
    if (f->locals.items) {
        sym_table_drop_temps(f->locals.items, 0, f->locals.count);
        sym_array_free(f->locals.items);
    }
    f->locals = SymbolTable{0, 0, nullptr};

    if (sym_cplusplus()) {
        if (f->fflags & FF_overload_later)
            return false;
        if (f->member_of && f->member_of->sclass == sc_struct && f->member_of->sinfo) {
            if (ListCell *c = sym_list_find_cell(f->member_of->sinfo->members, s))
                c->data = nullptr;
        }
        if (Symbol *n = f->next_overload) {
            if (n->finfo && sym_info_is_funcinfo(n)) {
                n->finfo->fflags &= ~FF_overload_later;
                n->finfo->member_of = nullptr;
            }
            work.push_back(n);
            f->next_overload = nullptr;
        }
        if (f->specializations) {
            work.push_back(f->specializations);
            f->specializations = nullptr;
        }
        if (f->fflags & FF_operator)
            SYM_CHECK(f->oper >= 1 && f->oper <= 185, SYM_IE_sym_free_funcinfo);
        list_release(&f->friend_of);
        list_release(&f->pending_instances);
        paramlist_free(&f->template_params);
        paramlist_free(&f->template_args);
        list_release_with(sym_release_type_cell, &f->types);
        if (f->body_tokens) {
            token_free_list(f->body_tokens);
            f->body_tokens = nullptr;
        }
        expr_free_tree(f->prologue);
        f->prologue = nullptr;
        // A thunk descriptor is a pool record with no further ownership.
        if (!(f->fflags & FF_template_inst))
            f->thunk = nullptr;
        for (ListCell *c = f->thunks; c; c = c->next)
            if (c->data)
                work.push_back((Symbol *)c->data);
        list_release(&f->thunks);
    }
    for (ListCell *c = f->scope_trees; c; c = c->next)
        if (c->data)
            work.push_back((Symbol *)c->data);
    list_release(&f->scope_trees);
    return true;
}

static void sym_free_struct(Symbol *s, std::vector<Symbol *> &work)
{
    StructInfo *si = s->sinfo;
    SYM_CHECK(si, SYM_IE_sym_free_struct);
    if (si->member_table) {
        work.push_back(si->member_table);
        si->member_table = nullptr;
    }
    list_release(&si->members);
    si->members_last = nullptr;
    if (!sym_cplusplus())
        return;
    sym_free_base_list(&si->bases);
    sym_free_base_list(&si->vbases);
    sym_free_base_list(&si->subobjects);
    sym_free_base_list(&si->vbtbl_bases);
    si->primary_base = nullptr;
    list_release(&si->vtbl_entries);
    si->vtbl_last = nullptr;
    list_release(&si->operator_fns);
    list_release(&si->conversion_fns);
    list_release(&si->friend_pending);
    list_release(&si->friend_classes);
    list_release(&si->friend_fns);
    list_release(&si->deferred_bodies);
    paramlist_free(&si->template_args);
    paramlist_free(&si->written_args);
}

static void sym_free_template(Symbol *s)
{
    TemplateInfo *t = s->tinfo;
    if (!t)
        return;
    list_release(&t->instances);
    list_release_with(template_member_def_release, &t->member_defs);
    list_release_with(template_spec_member_release, &t->spec_members);
    list_release_with(template_spec_member_body_release, &t->spec_member_bodies);
    list_release_with(template_friend_decl_release, &t->friend_decls);
    list_release(&t->friend_classes);
    paramlist_free(&t->tparams);
    paramlist_free(&t->spec_args);
    if (t->body_tokens) {
        token_free_list(t->body_tokens);
        t->body_tokens = nullptr;
    }
}

// Releases what one symbol owns; queues the symbols below it.
static void sym_free_one(Symbol *s, std::vector<Symbol *> &work)
{
    if (sym_info_is_funcinfo(s) && !sym_free_funcinfo(s, work))
        return;

    switch (s->sclass) {
    case sc_auto: case sc_register: case sc_parameter:
    case sc_regpar: case sc_fastpar: case sc_shadowreg:
        if (s->cg_defs) {
            bitvec_free(s->cg_defs);
            s->cg_defs = nullptr;
        }
        break;
    case sc_label:
        if (!s->info)
            err_error(MSG_undefined_label, s->name);
        break;
    case sc_struct:
        sym_free_struct(s, work);
        break;
    case sc_enum:
        SYM_CHECK(s->einfo, SYM_IE_sym_free_one);
        list_release(&s->einfo->enumerators);
        break;
    case sc_template:
        sym_free_template(s);
        break;
    case sc_namespace:
        if (s->ns_members) {
            work.push_back(s->ns_members);
            s->ns_members = nullptr;
        }
        list_release(&s->symlist);
        break;
    case sc_funcalias: case sc_memalias: case sc_adl:
        list_release(&s->symlist);
        break;
    default:
        break;
    }

    if (s->flags & (SFL_has_value | SFL_has_tree)) {
        expr_free_tree(s->value);
        s->value = nullptr;
    }
    if (s->dt) {
        datadef_free_list(s->dt);
        s->dt = nullptr;
    }
    if (s->type) {
        typenode_release(s->type);
        s->type = nullptr;
    }

    if (s->right)
        work.push_back(s->right);
    if (s->hidden)
        work.push_back(s->hidden);
    if (s->left)
        work.push_back(s->left);
}

// The walk keeps its own stack: a tree built from names in sorted order is
// one long chain, and the overload chains and nested trees may be long too.
void sym_free_tree(Symbol *tree)
{
    if (!tree)
        return;
    std::vector<Symbol *> work;
    work.push_back(tree);
    while (!work.empty()) {
        Symbol *s = work.back();
        work.pop_back();
        sym_free_one(s, work);
    }
}

// Releases what a compiled body holds once nothing needs it any more: its
// blocks with their expression trees, its local symbols and the symbol
// trees of its levels all go back to their free lists. The function's own
// record, its type and its other data stay.
void sym_release_body(Symbol *f)
{
    if (!f || !f->finfo || !sym_info_is_funcinfo(f))
        return;
    FuncInfo *fi = f->finfo;
    bblock_free_list(&fi->first_block);
    fi->try_first_block = fi->try_last_block = nullptr;
    if (fi->locals.items) {
        sym_table_drop_temps(fi->locals.items, 0, fi->locals.count);
        sym_array_free(fi->locals.items);
    }
    fi->locals = SymbolTable{0, 0, nullptr};
    for (ListCell *c = fi->scope_trees; c; c = c->next)
        sym_free_tree((Symbol *)c->data);
    list_release(&fi->scope_trees);
}

// ---------------------------------------------------------------------------
// Symbol tables

Symbol **sym_array_alloc(uint32_t n)
{
    return (Symbol **)mem_alloc_bytes((size_t)n * sizeof(Symbol *));
}

Symbol **sym_array_calloc(uint32_t n)
{
    return (Symbol **)mem_alloc_zeroed((size_t)n * sizeof(Symbol *));
}

Symbol **sym_array_resize(Symbol **items, uint32_t n)
{
    return (Symbol **)mem_resize(items, (size_t)n * sizeof(Symbol *));
}

void sym_array_free(Symbol **items)
{
    mem_release(items);
}

int sym_table_add(Symbol *s)
{
    if (sym_table_suspended)
        return -1;
    SymbolTable *t = sym_cur_table;
    SYM_CHECK(t->capacity >= t->count, SYM_IE_sym_table_add_capacity);
    if (t->count == t->capacity) {
        uint32_t grow = t == &sym_func_table ? 99 : 1;
        Symbol **items = sym_array_resize(t->items, t->capacity + grow);
        if (!items)
            err_fatal_out_of_memory();
        t->items = items;
        t->capacity += grow;
    }
    SYM_CHECK(s->table_index == -1, SYM_IE_sym_table_add_table_index);
    int index = (int)t->count;
    t->items[t->count++] = s;
    s->table_index = index;
    return index;
}

void sym_table_drop_temps(Symbol **items, uint32_t start, uint32_t end)
{
    if (items && items == sym_func_table.items)
        SYM_CHECK(start <= end && end <= sym_func_table.count, SYM_IE_sym_table_drop_temps);
    for (uint32_t i = start; i < end; i++) {
        Symbol *s = items[i];
        if (!s || !(s->flags & SFL_temp))
            continue;
        items[i] = nullptr;
        s->left = nullptr;
        s->right = nullptr;
        s->table_index = -1;
        sym_free_tree(s);
    }
}

// ---------------------------------------------------------------------------
// Copies

Symbol *sym_copy(Symbol *s)
{
    Symbol *c = sym_alloc_raw(s->name);
    memcpy((void *)c, (const void *)s, sizeof(Symbol));
    c->left = nullptr;
    c->right = nullptr;
    c->next = nullptr;
    c->table_index = -1;
    if (s->dt) {
        c->dt = nullptr;
        sym_init_static_data(c);
    }
    if (s->flags & (SFL_has_value | SFL_has_tree))
        c->value = expr_copy_tree(s->value);
    if (c->type)
        c->type->refcount++;
    return c;
}

// ---------------------------------------------------------------------------
// List searches

Symbol *sym_list_find_name(ListCell *list, const char *name)
{
    for (; list; list = list->next) {
        Symbol *s = (Symbol *)list->data;
        if (s && strcmp(s->name, name) == 0)
            return s;
    }
    return nullptr;
}

ListCell *sym_list_find_cell(ListCell *list, void *data)
{
    for (; list; list = list->next)
        if (list->data == data)
            return list;
    return nullptr;
}

int sym_list_length(ListCell *list)
{
    int n = 0;
    for (; list; list = list->next)
        n++;
    return n;
}

// The bases of a class whose own base list is worth searching.
static BaseClass *sym_bases_of(Symbol *s)
{
    return s && s->sclass == sc_struct && s->sinfo ? s->sinfo->bases : nullptr;
}

// Searches the base graph without recursion, and each class once: a class
// reached along two paths (a diamond) was searched in vain the first time,
// so a lattice of n classes costs n steps, not 2^depth, and a long chain of
// bases cannot exhaust the stack.
BaseClass *sym_find_base_class(BaseClass *bases, Symbol *cls)
{
    std::unordered_set<Symbol *> seen;
    std::vector<BaseClass *> work;
    for (BaseClass *b = bases; b; b = b->next) {
        if (b->base_sym == cls)
            return b;
        BaseClass *first = sym_bases_of(b->base_sym);
        if (!first || !seen.insert(b->base_sym).second)
            continue;
        work.assign(1, first);
        while (!work.empty()) {
            BaseClass *list = work.back();
            work.pop_back();
            for (BaseClass *e = list; e; e = e->next) {
                if (e->base_sym == cls)
                    return b;
                BaseClass *next = sym_bases_of(e->base_sym);
                if (next && seen.insert(e->base_sym).second)
                    work.push_back(next);
            }
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Lookup helpers and names

Symbol *sym_lookup_ident(const char *name)
{
    if (!sym_cplusplus())
        return scopestack_lookup(name, SCOPE_mask_c);
    return scopestack_lookup(name, SCOPE_mask_cpp | (sym_current_class ? (uint32_t)SCOPE_class : 0u));
}

const char *sym_display_name(Symbol *s)
{
    switch (s->sclass) {
    case sc_struct:
        if (s->sinfo) {
            if (s->sinfo->naming_typedef)
                return s->sinfo->naming_typedef->name;
            if (s->sinfo->sflags & STR_generated_name)
                return "__unnamed";
        }
        break;
    case sc_enum:
        if (sym_cplusplus() && s->einfo) {
            if (s->einfo->naming_typedef)
                return s->einfo->naming_typedef->name;
            if (s->einfo->eflags & EN_anonymous)
                return "__unnamed";
        }
        break;
    case sc_namespace:
        if (s->name[0] == '?' && s->name[1] == '%')
            return "unique";
        break;
    default:
        break;
    }
    return s->name;
}

// Searches the struct tags of one name tree (in name order, with the tags
// that hide behind ordinary names) for a data member or bit field.
static void sym_find_member_in_tree(Symbol *tree, const char *name, Symbol **found,
                                    Symbol **found_in)
{
    std::vector<Symbol *> work;
    Symbol *s = tree;
    while (s || !work.empty()) {
        while (s) {
            work.push_back(s);
            s = s->left;
        }
        s = work.back();
        work.pop_back();
        Symbol *tags[2] = {s, s->hidden};
        for (Symbol *tag : tags) {
            if (!tag || tag->sclass != sc_struct || !tag->sinfo)
                continue;
            Symbol *m = sym_tree_find(name, tag->sinfo->member_table);
            if (!m || (m->sclass != sc_member && m->sclass != sc_field))
                continue;
            if (*found && (*found)->offset != m->offset)
                err_error(MSG_member_of_two, name, (*found_in)->name, tag->name);
            *found = m;
            *found_in = tag;
        }
        s = s->right;
    }
}

Symbol *sym_find_any_member(const char *name)
{
    uint32_t kinds = sym_cplusplus() ? (SCOPE_global | SCOPE_function)
                                     : (SCOPE_c_func_tags | SCOPE_c_file_tags);
    Symbol *found = nullptr;
    Symbol *found_in = nullptr;
    for (ScopeLevel *l = scope_stack; l; l = l->outer)
        if ((l->kind & kinds) && l->root)
            sym_find_member_in_tree((Symbol *)l->root, name, &found, &found_in);
    return found;
}

// ---------------------------------------------------------------------------
// Queries of the code generator

uint32_t sym_alignment(Symbol *s)
{
    if (s->salign > 0)
        return (uint32_t)s->salign;
    uint32_t a = (uint32_t)typenode_alignment(s->type);
    if (sym_cg_align16 && s->sclass == sc_auto && a < 16 && typenode_size(s->type) == 16)
        a = 16;
    return a;
}

bool sym_cg_flag_test(Symbol *s, int selector)
{
    if (s->flags & 0x800)
        return true;
    return selector == 0 && (s->flags & 0x400) && !(s->flags & 0x40000)
           && ((settings.flags4 & (CMD4_opt_fa | CMD4_opt_space)) || settings.objfmt == 0);
}

// ---------------------------------------------------------------------------
// The standard scope levels

void sym_push_global_levels()
{
    SYM_CHECK(!scope_stack, SYM_IE_sym_push_global_levels);
    scopestack_push(nullptr, sym_tree_find, sym_cplusplus() ? SCOPE_cpp_file_tags : SCOPE_c_file_tags);
    scopestack_push(nullptr, sym_tree_find, SCOPE_global);
}

void sym_push_body_levels()
{
    SYM_CHECK(scope_stack, SYM_IE_sym_push_body_levels);
    if (!sym_cplusplus())
        scopestack_push(nullptr, sym_tree_find, SCOPE_c_func_tags);
    scopestack_push(nullptr, sym_tree_find, SCOPE_function);
}

// Keeps a popped body tree with the current function, or releases it.
static void sym_keep_or_free(Symbol *tree)
{
    if (!tree)
        return;
    Symbol *f = sym_current_function;
    if (f && f->finfo && sym_info_is_funcinfo(f))
        list_add_last(tree, &f->finfo->scope_trees);
    else
        sym_free_tree(tree);
}

void sym_pop_body_levels()
{
    sym_keep_or_free((Symbol *)scopestack_pop());
    if (!sym_cplusplus())
        sym_keep_or_free((Symbol *)scopestack_pop());
}
