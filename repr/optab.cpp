// The operator tables: attributes of each operator code and the tables of
// the relational operators. The rows are in optab.def, one per operator;
// each table below is one column of them.
#include "include/el.h"
#include "include/tablecheck.h"

namespace {

// The integer forms that are no comparison.
enum : uint8_t { REL_FALSE = 0, REL_TRUE = 1 };

// Each include of optab.def expands both kinds of row, so both macros must be defined every time;
// the kind not wanted expands to nothing. Here only the operator codes are kept.
#define OP_ROW(code, attr1, attr2, attr3, weight) code,
#define REL_ROW(code, negation, swapped, integer, unord_invalid)
constexpr int op_row_codes[] = {
#include "repr/optab.def"
};
#undef OP_ROW
#undef REL_ROW

#define OP_ROW(code, attr1, attr2, attr3, weight)
#define REL_ROW(code, negation, swapped, integer, unord_invalid) code,
constexpr int rel_row_codes[] = {
#include "repr/optab.def"
};
#undef OP_ROW
#undef REL_ROW

// The code array has no stated size, so its length is the true number of rows. The tables below do
// state theirs, and a missing row would silently leave zeros at the end; these checks stop the
// build instead.
static_assert(sizeof op_row_codes / sizeof op_row_codes[0] == OP_TABLE_SIZE &&
                  table_in_code_order(op_row_codes),
              "one operator row for each code, in code order");
// Relational rows start at OP_REL_FIRST, so a row's place in the tables below is its code minus
// OP_REL_FIRST.
static_assert(sizeof rel_row_codes / sizeof rel_row_codes[0] == OP_REL_COUNT &&
                  table_in_code_order(rel_row_codes, OP_REL_FIRST),
              "one relational row for each relational operator, in code order");

}  // namespace

// Stays empty through the four operator columns, while OP_ROW is redefined for each.
#define REL_ROW(code, negation, swapped, integer, unord_invalid)

#define OP_ROW(code, attr1, attr2, attr3, weight) attr1,
const uint8_t op_attr1_table[OP_TABLE_SIZE] = {
#include "repr/optab.def"
};
#undef OP_ROW

#define OP_ROW(code, attr1, attr2, attr3, weight) attr2,
const uint8_t op_attr2_table[OP_TABLE_SIZE] = {
#include "repr/optab.def"
};
#undef OP_ROW

#define OP_ROW(code, attr1, attr2, attr3, weight) attr3,
const uint8_t op_attr3_table[OP_TABLE_SIZE] = {
#include "repr/optab.def"
};
#undef OP_ROW

#define OP_ROW(code, attr1, attr2, attr3, weight) weight,
const uint8_t op_weight_table[OP_TABLE_SIZE] = {
#include "repr/optab.def"
};
#undef OP_ROW

#undef REL_ROW
// Now the roles change: operator rows vanish and REL_ROW selects the column.
#define OP_ROW(code, attr1, attr2, attr3, weight)

#define REL_ROW(code, negation, swapped, integer, unord_invalid) negation,
const uint8_t rel_negate_table[OP_REL_COUNT] = {
#include "repr/optab.def"
};
#undef REL_ROW

#define REL_ROW(code, negation, swapped, integer, unord_invalid) swapped,
const uint8_t rel_swap_table[OP_REL_COUNT] = {
#include "repr/optab.def"
};
#undef REL_ROW

#define REL_ROW(code, negation, swapped, integer, unord_invalid) integer,
const uint8_t rel_integer_table[OP_REL_COUNT] = {
#include "repr/optab.def"
};
#undef REL_ROW

#define REL_ROW(code, negation, swapped, integer, unord_invalid) unord_invalid,
const uint8_t rel_unord_invalid_table[OP_REL_COUNT] = {
#include "repr/optab.def"
};
#undef REL_ROW

#undef OP_ROW
