// C++ name decoration: the module's state, the operator lookups and the
// reading of an operator name after the keyword `operator`.
#include "repr/newman.h"

#include "foundation/err.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/token.h"
#include "input/token.h"
#include "parser/nwc.h"
#include "repr/newman_internal.h"
#include "repr/type.h"

NewmanState newman_state;

void newman_reset()
{
    bytebuf_free(&newman_state.result);
    newman_state.in_template_args = 0;
}

[[noreturn]] void newman_assert(int line)
{
    fatal_internal_error("newman", line);
}

const char *newman_set_result(const char *text, size_t n)
{
    ByteBuffer *b = &newman_state.result;
    bytebuf_reset(b);
    bytebuf_write(b, text, n);
    bytebuf_put_char(b, 0);
    return (const char *)b->start;
}

// Rows of new[] and delete[], which share their tokens with new and delete.
static const int mangle_row_new_array = 20;
static const int mangle_row_delete_array = 21;

int mangle_operator_index(int oper)
{
    for (int i = 0; i < MANGLE_OPERATOR_COUNT; i++)
        if (mangle_operators[i].oper == oper)
            return i;
    return -1;
}

const char *mangle_operator_code(int oper)
{
    int i = mangle_operator_index(oper);
    return i < 0 ? nullptr : mangle_operators[i].code;
}

static const MangleOperator *mangle_row_of_token(int tok)
{
    for (const MangleOperator &r : mangle_operators)
        if (r.token == tok)
            return &r;
    return nullptr;
}

// new[] and delete[] need the array-new setting; without it the message is
// given once and the setting is made.
static void mangle_need_array_new()
{
    if (!(settings.flags4 & CFG4_array_new)) {
        err_error(MSG_array_new_switch);
        settings.flags4 |= CFG4_array_new;
    }
}

const char *mangle_operator_after_keyword(int *oper, TypeNode **conv_type)
{
    *conv_type = nullptr;
    *oper = 0;
    int tok = token_cur.code;
    const MangleOperator *row = mangle_row_of_token(tok);
    if (!row) {
        // No operator token: a type names a conversion operator, decorated
        // by its target type.
        TypeNode *base = nullptr;
        if (nwc_decl_specifiers(&base)) {
            TypeNode *t = nwc_conversion_type(base);
            typenode_release(base);
            // The declarator's placeholder pointer kinds become the
            // target's before the type is decorated.
            nwc_type_check(t);
            *conv_type = t;
            return mangle_type_text("?B", t);
        }
        if (base)
            typenode_release(base);
        err_error(MSG_not_overloadable);
        return nullptr;
    }
    token_next();
    if ((tok == tok_new || tok == tok_delete) && token_cur.code == tok_lbracket) {
        token_next();
        if (token_cur.code == tok_rbracket)
            token_next();
        else
            err_error(MSG_rbracket_expected);
        mangle_need_array_new();
        row = &mangle_operators[tok == tok_new ? mangle_row_new_array : mangle_row_delete_array];
    } else if (tok == tok_lpar) {
        if (token_cur.code == tok_rpar)
            token_next();
        else
            err_error(MSG_rpar_expected);
    } else if (tok == tok_lbracket) {
        if (token_cur.code == tok_rbracket)
            token_next();
        else
            err_error(MSG_rbracket_expected);
    }
    *oper = row->oper;
    return row->code;
}

const char *mangle_operator_from_tokens(int *unknown, Token *tokens)
{
    if (!tokens || !tokens->next)
        return nullptr;
    int tok = tokens->code;
    const MangleOperator *row = mangle_row_of_token(tok);
    if (!row) {
        *unknown = 1;
        return nullptr;
    }
    Token *second = tokens->next;
    if ((tok == tok_new || tok == tok_delete) && second->code == tok_lbracket) {
        if (!second->next || second->next->code != tok_rbracket)
            err_error(MSG_rbracket_expected);
        mangle_need_array_new();
        row = &mangle_operators[tok == tok_new ? mangle_row_new_array : mangle_row_delete_array];
    } else if (tok == tok_lpar) {
        if (second->code != tok_rpar)
            err_error(MSG_rpar_expected);
    } else if (tok == tok_lbracket) {
        if (second->code != tok_rbracket)
            err_error(MSG_rbracket_expected);
    }
    return row->code;
}
