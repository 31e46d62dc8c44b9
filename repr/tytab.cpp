// The tables of the 72 basic type codes, each a column of the rows in
// tytab.def. Sizes and alignments are stored with the values of the 16-bit
// memory models; backconfig_target32 rewrites the entries that differ on
// the 32-bit target (the default). The entries past the 72 codes are 0.
#include "include/tablecheck.h"
#include "include/tycodes.h"

#define TY_ROW(code, name, attr, uns, size, align, relaxed, samesize) code,
static constexpr int ty_row_codes[] = {
#include "repr/tytab.def"
};
#undef TY_ROW
static_assert(sizeof ty_row_codes / sizeof ty_row_codes[0] == TY_COUNT &&
                  table_in_code_order(ty_row_codes),
              "one row for each basic type code, in code order");

#define TY_ROW(code, name, attr, uns, size, align, relaxed, samesize) name,
const char *const ty_name_table[TY_COUNT] = {
#include "repr/tytab.def"
};
#undef TY_ROW

#define TY_ROW(code, name, attr, uns, size, align, relaxed, samesize) attr,
uint32_t ty_attr_table[TY_TABLE_SIZE] = {
#include "repr/tytab.def"
};
#undef TY_ROW

// The code of each type's unsigned counterpart.
#define TY_ROW(code, name, attr, uns, size, align, relaxed, samesize) uns,
uint32_t ty_unsigned_table[TY_TABLE_SIZE] = {
#include "repr/tytab.def"
};
#undef TY_ROW

#define TY_ROW(code, name, attr, uns, size, align, relaxed, samesize) size,
int8_t ty_size_table[TY_TABLE_SIZE] = {
#include "repr/tytab.def"
};
#undef TY_ROW

#define TY_ROW(code, name, attr, uns, size, align, relaxed, samesize) align,
int8_t ty_align_table[TY_TABLE_SIZE] = {
#include "repr/tytab.def"
};
#undef TY_ROW

// The code two types are compared by under relaxed pointer compatibility.
#define TY_ROW(code, name, attr, uns, size, align, relaxed, samesize) relaxed,
uint8_t ty_relaxed_table[TY_COUNT] = {
#include "repr/tytab.def"
};
#undef TY_ROW

// The code two constant types are compared by.
#define TY_ROW(code, name, attr, uns, size, align, relaxed, samesize) samesize,
uint8_t ty_samesize_table[TY_COUNT] = {
#include "repr/tytab.def"
};
#undef TY_ROW

// The default function type of each memory model: near C functions in the
// models with near code (small, compact), far ones in the others (medium,
// large, -mv). The command line puts the Pascal or stdcall codes here in C++
// mode when -P or -Pz asks for them.
uint8_t ty_default_func_table[TY_MODELS] = {
    ty_cfunc, ty_far_cfunc, ty_cfunc, ty_far_cfunc, ty_far_cfunc,
};
