// The expression parser turns the assignment and relational token codes
// into operator codes by a fixed offset, so both code lists must keep the
// same order; these checks fail the build when one of them moves.
#include "include/el.h"
#include "include/token.h"

namespace {

constexpr int ASSIGN_OFFSET = (int)tok_assign - (int)op_eq;
constexpr int RELATIONAL_OFFSET = (int)tok_le - (int)op_le;

static_assert(ASSIGN_OFFSET == 93 && RELATIONAL_OFFSET == 95, "the offsets the parser subtracts");

struct Pair {
    int token, op;
};

constexpr Pair assignments[] = {
    {tok_assign, op_eq},     {tok_addass, op_addass}, {tok_minass, op_minass},
    {tok_mulass, op_mulass}, {tok_divass, op_divass}, {tok_modass, op_modass},
    {tok_shrass, op_shrass}, {tok_shlass, op_shlass}, {tok_andass, op_andass},
    {tok_xorass, op_xorass}, {tok_orass, op_orass},
};

constexpr Pair relationals[] = {
    {tok_le, op_le},       {tok_gt, op_gt},   {tok_lt, op_lt},   {tok_ge, op_ge},
    {tok_eqeq, op_eqeq},   {tok_ne, op_ne},   {tok_unord, op_unord}, {tok_lg, op_lg},
    {tok_leg, op_leg},     {tok_ule, op_ule}, {tok_ul, op_ul},   {tok_uge, op_uge},
    {tok_ug, op_ug},       {tok_ue, op_ue},
};

template <int N>
constexpr bool in_step(const Pair (&pairs)[N], int offset)
{
    for (int i = 0; i < N; i++)
        if (pairs[i].token - pairs[i].op != offset || pairs[i].token != pairs[0].token + i)
            return false;
    return true;
}

static_assert(in_step(assignments, ASSIGN_OFFSET) && assignments[10].token == tok_orass,
              "tok_assign..tok_orass map in order onto op_eq..op_orass");
static_assert(in_step(relationals, RELATIONAL_OFFSET) && relationals[13].token == tok_ue,
              "tok_le..tok_ue map in order onto op_le..op_ue");

}  // namespace
