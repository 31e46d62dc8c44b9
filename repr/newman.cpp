// C++ name decoration.
//
// Only the operator table and the reading of an operator name after the
// keyword `operator` exist yet; decorating types (and with it the names of
// conversion operators) is an internal error of this module for now.
#include "repr/newman.h"

#include "foundation/err.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/token.h"
#include "input/token.h"
#include "parser/nwc.h"
#include "repr/type.h"

[[noreturn]] static void mangle_assert(int line)
{
    fatal_internal_error("newman", line);
}

enum : int {
    mangle_msg_rpar = 17,
    mangle_msg_rbracket = 34,
    mangle_msg_not_operator = 242,
    mangle_msg_array_new = 342,
};

// The operator table: token, operator and decoration code. Operators with
// two operator codes have two rows; a lookup by token takes the first.
struct MangleOperator {
    uint8_t token;
    uint8_t oper;
    const char *code;
};

static const MangleOperator mangle_operators[] = {
    {tok_new, op_new, "?2"},
    {tok_delete, op_delete, "?3"},
    {tok_plus, op_add, "?H"},
    {tok_plus, op_uplus, "?H"},
    {tok_minus, op_sub, "?G"},
    {tok_minus, op_neg, "?G"},
    {tok_star, op_mul, "?D"},
    {tok_star, op_ind, "?D"},
    {tok_div, op_div, "?K"},
    {tok_mod, op_mod, "?L"},
    {tok_xor, op_xor, "?T"},
    {tok_and, op_and, "?I"},
    {tok_and, op_addr, "?I"},
    {tok_or, op_or, "?U"},
    {tok_tilde, op_com, "?S"},
    {tok_not, op_not, "?7"},
    {tok_assign, op_eq, "?4"},
    {tok_assign, op_streq, "?4"},
    {tok_lt, op_lt, "?M"},
    {tok_gt, op_gt, "?O"},
    {tok_new, op_new_array, "?_P"},
    {tok_delete, op_delete_array, "?_Q"},
    {tok_unord, op_unord, "?_S"},
    {tok_lg, op_lg, "?_T"},
    {tok_leg, op_leg, "?_U"},
    {tok_ule, op_ule, "?_V"},
    {tok_ul, op_ul, "?_W"},
    {tok_uge, op_uge, "?_X"},
    {tok_ug, op_ug, "?_Y"},
    {tok_ue, op_ue, "?_Z"},
    {tok_addass, op_addass, "?Y"},
    {tok_minass, op_minass, "?Z"},
    {tok_mulass, op_mulass, "?X"},
    {tok_divass, op_divass, "?_0"},
    {tok_modass, op_modass, "?_1"},
    {tok_xorass, op_xorass, "?_6"},
    {tok_andass, op_andass, "?_4"},
    {tok_orass, op_orass, "?_5"},
    {tok_shl, op_shl, "?6"},
    {tok_shr, op_shr, "?5"},
    {tok_shrass, op_shrass, "?_2"},
    {tok_shlass, op_shlass, "?_3"},
    {tok_eqeq, op_eqeq, "?8"},
    {tok_ne, op_ne, "?9"},
    {tok_le, op_le, "?N"},
    {tok_ge, op_ge, "?P"},
    {tok_andand, op_andand, "?V"},
    {tok_oror, op_oror, "?W"},
    {tok_plpl, op_postinc, "?E"},
    {tok_plpl, op_preinc, "?E"},
    {tok_minmin, op_postdec, "?F"},
    {tok_minmin, op_predec, "?F"},
    {tok_lpar, op_call, "?R"},
    {tok_lbracket, op_index, "?A"},
    {tok_arrow, op_arrow, "?C"},
    {tok_comma, op_comma, "?Q"},
    {tok_arrowstar, op_arrow_star, "?J"},
};
static_assert(sizeof mangle_operators / sizeof mangle_operators[0] == 57, "57 operator rows");

// new[] and delete[] need the array-new setting; without it the message is
// given once and the setting is made.
static void mangle_need_array_new()
{
    if (!(settings.flags4 & CFG4_array_new)) {
        err_error(mangle_msg_array_new);
        settings.flags4 |= CFG4_array_new;
    }
}

const char *mangle_operator_after_keyword(int *oper, TypeNode **conv_type)
{
    *conv_type = nullptr;
    *oper = 0;
    int tok = token_cur.code;
    const MangleOperator *row = nullptr;
    for (const MangleOperator &r : mangle_operators)
        if (r.token == tok) {
            row = &r;
            break;
        }
    if (!row) {
        TypeNode *base = nullptr;
        if (nwc_decl_specifiers(&base)) {
            // A conversion operator is named by the decoration of its
            // target type, which is not built yet.
            mangle_assert(__LINE__);
        }
        if (base)
            typenode_release(base);
        err_error(mangle_msg_not_operator);
        return nullptr;
    }
    token_next();
    if ((tok == tok_new || tok == tok_delete) && token_cur.code == tok_lbracket) {
        token_next();
        if (token_cur.code == tok_rbracket)
            token_next();
        else
            err_error(mangle_msg_rbracket);
        mangle_need_array_new();
        row = tok == tok_new ? &mangle_operators[20] : &mangle_operators[21];
    } else if (tok == tok_lpar) {
        if (token_cur.code == tok_rpar)
            token_next();
        else
            err_error(mangle_msg_rpar);
    } else if (tok == tok_lbracket) {
        if (token_cur.code == tok_rbracket)
            token_next();
        else
            err_error(mangle_msg_rbracket);
    }
    *oper = row->oper;
    return row->code;
}
