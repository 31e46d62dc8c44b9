// Expression trees of a loaded precompiled-header image: every pointer of
// every node (operands, symbols, string bytes, types, positions) is moved by
// the load offset. Runs only when an image is loaded, which no switch of
// this tool enables.
#include <vector>

#include "include/el.h"
#include "include/srcpos.h"
#include "repr/el.h"
#include "repr/pch_move.h"

void expr_fix_pch_pointers(ExprNode **slot)
{
    // The trees may be deep (long comma chains): an explicit stack.
    std::vector<ExprNode **> work;
    work.push_back(slot);
    while (!work.empty()) {
        ExprNode **link = work.back();
        work.pop_back();
        pch_move(link);
        ExprNode *e = *link;
        if (!e)
            continue;
        pch_move(&e->type);
        pch_move(&e->bit_sym);
        pch_move(&e->pos.Sfilptr);
        switch (e->op) {
        case op_var:
        case op_relconst:
            pch_move(&e->sym);
            if (e->eflags & 0x10)
                pch_move(&e->targs);
            continue;
        case op_sizeof:
            pch_move(&e->sym);
            continue;
        case op_string:
        case op_bytes:
            pch_move(&e->string);
            continue;
        case op_const:
            continue;
        case op_dtor_mark:
            pch_move(&e->dtor);
            break;
        default:
            break;
        }
        if (op_is_binary(e->op)) {
            work.push_back(&e->right);
            work.push_back(&e->left);
        } else if (op_is_unary(e->op)) {
            work.push_back(&e->left);
        }
    }
}
