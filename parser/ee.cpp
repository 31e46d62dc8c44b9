// Debugger expressions: the expression text pushed by the input layer at
// the requested line is compiled where a statement would begin, and its
// value is stored through a temporary pointer.
#include "parser/ee.h"

#include "include/el.h"
#include "include/symbol.h"
#include "include/token.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "input/token.h"
#include "parser/func.h"
#include "parser/msc.h"
#include "repr/blockopt.h"
#include "repr/el.h"
#include "repr/symbol.h"

// The module's state.
struct EeState {
    int pending = 0;
    int nesting = 0;
    ExprNode *result = nullptr;
    Symbol *function = nullptr;
};
static EeState ee_state;

// These references are bound to the fields of the one state object, so a reset has to assign into
// that object; code that reads them keeps seeing the current values.
int &ee_pending = ee_state.pending;
int &ee_nesting = ee_state.nesting;
ExprNode *&ee_result = ee_state.result;
Symbol *&ee_function = ee_state.function;

void ee_reset()
{
    ee_state = EeState{};
}

void ee_parse_expression()
{
    if (!ee_pending)
        return;
    // Taken before parsing, so that locals the expression itself adds fall into the range marked
    // at the end, together with the result pointer.
    unsigned first = sym_cur_table ? sym_cur_table->count : 0;
    ee_nesting++;
    ExprNode *e = func_expression(0);
    if (e && e->type && tybasic(e->type->ty) != ty_void) {
        TypeNode *ptr = msc_pointer_to(e->type);
        Symbol *tmp = sym_new_auto_temp(ptr);
        // An index of -1 means the temporary is in no table yet; the test keeps it from being
        // listed twice.
        if (tmp->table_index == -1)
            sym_table_add(tmp);
        bool aggregate = (ty_attr_table[tybasic(e->type->ty)] & TYA_aggregate) ||
                         tybasic(e->type->ty) == ty_struct || tybasic(e->type->ty) == ty_array;
        ExprNode *target = expr_make_unary(op_ind, e->type, expr_make_var(tmp));
        e = expr_make_binary(aggregate ? op_streq : op_eq, e->type, target, e);
    }
    if (bblock_cur)
        bblock_append_expr(bblock_cur, e);
    else
        expr_free_tree(e);
    // The result may point at the tree only when a block took it, because otherwise the tree has
    // just been freed.
    ee_result = bblock_cur ? e : nullptr;
    if (token_cur.code == tok_semi)
        token_next();
    ee_nesting--;
    ee_pending = 0;
    ee_function = sym_current_function;
    ee_mark_locals(first);
}

void ee_mark_locals(unsigned first)
{
    SymbolTable *t = sym_cur_table;
    if (!t)
        return;
    // With 5 symbols before the expression and 7 after it, entries 5 and 6 are visited; those with
    // other storage classes stay as they are.
    for (unsigned i = first; i < t->count; i++) {
        Symbol *s = t->items[i];
        if (s->sclass == sc_auto || s->sclass == sc_register) {
            s->sclass = sc_stack;
            s->location = 32;
        }
    }
}
