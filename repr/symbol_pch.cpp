// Symbols of a loaded precompiled-header image: every pointer inside every
// symbol of a name tree and what the symbol owns (its FuncInfo, StructInfo,
// EnumInfo, static data and value tree) is moved by the image's load offset.
// Runs only when an image is loaded, which no switch of this tool enables.
#include <vector>

#include "include/dt.h"
#include "include/list.h"
#include "include/srcpos.h"
#include "include/symbol.h"
#include "include/type.h"
#include "repr/blockopt.h"
#include "repr/el.h"
#include "repr/pch_move.h"
#include "repr/symbol.h"
#include "repr/type.h"

// The cells of a list and the pointers they hold.
static void move_list(ListCell **list)
{
    for (ListCell **c = list;; c = &(*c)->next) {
        pch_move(c);
        if (!*c)
            return;
        pch_move((void **)&(*c)->data);
    }
}

static void move_data(DataDef **list)
{
    for (DataDef **d = list;; d = &(*d)->next) {
        pch_move(d);
        if (!*d)
            return;
        switch ((*d)->kind) {
        case DD_string_addr:
        case DD_bytes:
            pch_move(&(*d)->data.bytes);
            break;
        case DD_sym_addr:
            pch_move(&(*d)->data.sym);
            break;
        default:
            break;
        }
    }
}

static void move_funcinfo(FuncInfo *fi, std::vector<Symbol **> &trees)
{
    move_list(&fi->scope_trees);
    for (ListCell *c = fi->scope_trees; c; c = c->next)
        trees.push_back((Symbol **)&c->data);
    bblock_fix_pch_pointers(&fi->first_block);
    pch_move(&fi->locals.items);
    for (uint32_t i = 0; fi->locals.items && i < fi->locals.count; i++)
        pch_move(&fi->locals.items[i]);
    pch_move(&fi->body_start.Sfilptr);
    pch_move(&fi->body_end.Sfilptr);
    pch_move(&fi->func_name_sym);
    pch_move(&fi->class_sym);
    pch_move(&fi->member_of);
    pch_move(&fi->next_overload);
    move_list(&fi->friend_of);
    pch_move(&fi->try_first_block);
    pch_move(&fi->try_last_block);
    expr_fix_pch_pointers(&fi->prologue);
    token_list_relocate(&fi->body_tokens);
    pch_move(&fi->thunk);
    pch_move(&fi->alias_of);
    move_list(&fi->thunks);
    pch_move(&fi->template_params);
    paramlist_fix_pch_pointers(fi->template_params);
    pch_move(&fi->template_args);
    paramlist_fix_pch_pointers(fi->template_args);
    move_list(&fi->pending_instances);
    move_list(&fi->types);
    pch_move(&fi->specializations);
    pch_move(&fi->sym2);
}

// One symbol's own pointers; the trees it leads to are added to `trees`.
static void move_symbol(Symbol *s, std::vector<Symbol **> &trees)
{
    trees.push_back(&s->left);
    trees.push_back(&s->right);
    pch_move(&s->next);
    pch_move(&s->hidden);
    pch_move(&s->scope);
    pch_move(&s->type);
    move_data(&s->dt);
    if (s->flags & (SFL_has_value | SFL_has_tree)) {
        expr_fix_pch_pointers(&s->value);
        return;
    }
    switch (s->sclass) {
    case sc_struct:
        pch_move(&s->sinfo);
        if (StructInfo *si = s->sinfo) {
            move_list(&si->members);
            pch_move(&si->members_last);
            trees.push_back(&si->member_table);
        }
        return;
    case sc_enum:
        pch_move(&s->einfo);
        if (EnumInfo *ei = s->einfo) {
            pch_move(&ei->naming_typedef);
            move_list(&ei->enumerators);
        }
        return;
    case sc_namespace:
        trees.push_back(&s->ns_members);
        move_list(&s->symlist);
        return;
    case sc_alias:
        pch_move(&s->alias_target);
        return;
    case sc_funcalias: case sc_memalias: case sc_adl:
        move_list(&s->symlist);
        break;
    default:
        break;
    }
    if (s->type && (ty_attr_table[tybasic(s->type->ty)] & TYA_function)) {
        pch_move(&s->finfo);
        if (s->finfo)
            move_funcinfo(s->finfo, trees);
    }
}

void sym_fix_pch_pointers(Symbol **tree)
{
    // Trees of any shape, and the trees their symbols own: an explicit
    // stack of the slots still to move.
    std::vector<Symbol **> trees;
    trees.push_back(tree);
    while (!trees.empty()) {
        Symbol **slot = trees.back();
        trees.pop_back();
        pch_move(slot);
        if (*slot)
            move_symbol(*slot, trees);
    }
}
