// The tables of the 72 basic type codes, each a column of the rows in
// tytab.def. Sizes and alignments are stored with the values of the 16-bit
// memory models; backconfig_target32 rewrites the entries that differ on
// the 32-bit target (the default). The entries past the 72 codes are 0.
#include "include/tablecheck.h"
#include "include/tycodes.h"

#include <cstddef>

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
static constexpr uint32_t attr_stored[TY_TABLE_SIZE] = {
#include "repr/tytab.def"
};
#undef TY_ROW

// The code of each type's unsigned counterpart.
#define TY_ROW(code, name, attr, uns, size, align, relaxed, samesize) uns,
const uint32_t ty_unsigned_table[TY_TABLE_SIZE] = {
#include "repr/tytab.def"
};
#undef TY_ROW

#define TY_ROW(code, name, attr, uns, size, align, relaxed, samesize) size,
static constexpr int8_t size_stored[TY_TABLE_SIZE] = {
#include "repr/tytab.def"
};
#undef TY_ROW

#define TY_ROW(code, name, attr, uns, size, align, relaxed, samesize) align,
static constexpr int8_t align_stored[TY_TABLE_SIZE] = {
#include "repr/tytab.def"
};
#undef TY_ROW

// The code two types are compared by under relaxed pointer compatibility.
#define TY_ROW(code, name, attr, uns, size, align, relaxed, samesize) relaxed,
static constexpr uint8_t relaxed_stored[TY_COUNT] = {
#include "repr/tytab.def"
};
#undef TY_ROW

// The code two constant types are compared by.
#define TY_ROW(code, name, attr, uns, size, align, relaxed, samesize) samesize,
static constexpr uint8_t samesize_stored[TY_COUNT] = {
#include "repr/tytab.def"
};
#undef TY_ROW

// The default function type of each memory model: near C functions in the
// models with near code (small, compact), far ones in the others (medium,
// large, -mv). The command line puts the Pascal or stdcall codes here in C++
// mode when -P or -Pz asks for them.
static constexpr uint8_t default_func_stored[TY_MODELS] = {
    ty_cfunc, ty_far_cfunc, ty_cfunc, ty_far_cfunc, ty_far_cfunc,
};

template <typename T, size_t N>
static constexpr void copy_table(T (&to)[N], const T (&from)[N])
{
    for (size_t i = 0; i < N; i++)
        to[i] = from[i];
}

// The tables with the stored values, before the command line adapts them
// to the memory model and the switches.
static constexpr TyTables stored_tables()
{
    TyTables t{};
    copy_table(t.attr, attr_stored);
    copy_table(t.size, size_stored);
    copy_table(t.align, align_stored);
    copy_table(t.relaxed, relaxed_stored);
    copy_table(t.samesize, samesize_stored);
    copy_table(t.default_func, default_func_stored);
    return t;
}

constinit TyTables ty_tables = stored_tables();

void tytab_reset()
{
    ty_tables = stored_tables();
}
