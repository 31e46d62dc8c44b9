// The register pseudo-variables.
#include "input/pragma_internal.h"

// ---------------------------------------------------------------------------
// Register pseudo-variables

enum : int { PSEUDO_REGISTERS = 24 };

// Sorted; the index is the register number.
static const char *const pseudo_register_names[PSEUDO_REGISTERS] = {
    "AH",  "AL",  "AX",  "BH",  "BL",  "BP",  "BX",  "CH",  "CL",  "CX",  "DH",  "DI",
    "DL",  "DX",  "EAX", "EBP", "EBX", "ECX", "EDI", "EDX", "ESI", "ESP", "SI",  "SP",
};

static const uint8_t pseudo_register_types[PSEUDO_REGISTERS] = {
    ty_uchar,  ty_uchar,  ty_ushort, ty_uchar,  ty_uchar,  ty_ushort, ty_ushort, ty_uchar,
    ty_uchar,  ty_ushort, ty_uchar,  ty_ushort, ty_uchar,  ty_ushort, ty_ulong,  ty_ulong,
    ty_ulong,  ty_ulong,  ty_ulong,  ty_ulong,  ty_ulong,  ty_ulong,  ty_ushort, ty_ushort,
};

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
