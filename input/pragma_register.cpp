// The register pseudo-variables.
#include "input/pragma_internal.h"
#include "include/tablecheck.h"

// ---------------------------------------------------------------------------
// Register pseudo-variables

enum : int { PSEUDO_REGISTERS = 24 };

// One row per register: its name and its type. Sorted by name; the index
// is the register number.
#define PSEUDO_REGISTER_ROWS(X) \
    X("AH", ty_uchar) X("AL", ty_uchar) X("AX", ty_ushort) \
    X("BH", ty_uchar) X("BL", ty_uchar) X("BP", ty_ushort) \
    X("BX", ty_ushort) X("CH", ty_uchar) X("CL", ty_uchar) \
    X("CX", ty_ushort) X("DH", ty_uchar) X("DI", ty_ushort) \
    X("DL", ty_uchar) X("DX", ty_ushort) X("EAX", ty_ulong) \
    X("EBP", ty_ulong) X("EBX", ty_ulong) X("ECX", ty_ulong) \
    X("EDI", ty_ulong) X("EDX", ty_ulong) X("ESI", ty_ulong) \
    X("ESP", ty_ulong) X("SI", ty_ushort) X("SP", ty_ushort)
#define PSEUDO_REGISTER_NAME(name, type) name,
#define PSEUDO_REGISTER_TYPE(name, type) type,
static constexpr const char *pseudo_register_names[PSEUDO_REGISTERS] = {
    PSEUDO_REGISTER_ROWS(PSEUDO_REGISTER_NAME)};
static const uint8_t pseudo_register_types[PSEUDO_REGISTERS] = {
    PSEUDO_REGISTER_ROWS(PSEUDO_REGISTER_TYPE)};
#undef PSEUDO_REGISTER_NAME
#undef PSEUDO_REGISTER_TYPE
#undef PSEUDO_REGISTER_ROWS

static_assert(table_names_present(pseudo_register_names), "one row for each register");
static_assert(table_names_sorted(pseudo_register_names), "the register rows are sorted by name");

Symbol *pragma_pseudo_register(const char *name)
{
    if (!name || name[0] != '_')
        return nullptr;
    int reg = string_table_search(PSEUDO_REGISTERS, pseudo_register_names, name + 1);
    if (reg < 0)
        return nullptr;
    uint32_t ty = pseudo_register_types[reg];
    if (ty == ty_ulong && target_16bit())
        return nullptr;   // the 32-bit registers do not exist there
    // The symbol lives in the function levels; outside a function body there
    // is none, and the name stays undeclared.
    if (!scopestack_find_level(SCOPE_function))
        return nullptr;
    Symbol *s = scopestack_define(name, SCOPE_function, sc_pseudo);
    s->pseudo_reg = (uint32_t)reg;
    s->type = typenode_new(ty);
    s->type->refcount++;
    sym_table_add(s);
    return s;
}
