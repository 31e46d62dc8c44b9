// The SSE instruction selection: the moves that load and store an XMM
// register for a type, and the instruction of an operator for a type. The
// opcodes are kept as the instruction record keeps them: the mandatory
// prefix, 0F and the opcode byte in one value.
#include <cstdio>

#include "codegen/cgxmm.h"
#include "include/tycodes.h"
#include "include/type.h"

namespace {

// The moves of one type; 0 marks a type that has none.
struct MoveRow {
    uint8_t type;
    uint32_t load, store;
};

constexpr uint32_t MOVSS_ld = 0xF30F10, MOVSS_st = 0xF30F11;
constexpr uint32_t MOVSD_ld = 0xF20F10, MOVSD_st = 0xF20F11;

const MoveRow move_rows[] = {
    {ty_int, MOVSS_ld, MOVSS_st},
    {ty_uint, MOVSS_ld, MOVSS_st},
    {ty_long, MOVSS_ld, MOVSS_st},
    {ty_ulong, MOVSS_ld, MOVSS_st},
    {ty_llong, MOVSD_ld, MOVSD_st},
    {ty_ullong, MOVSD_ld, MOVSD_st},
    {ty_float, MOVSS_ld, MOVSS_st},
    {ty_double, MOVSD_ld, MOVSD_st},
    {ty_ifloat, MOVSS_ld, MOVSS_st},
    {ty_idouble, MOVSD_ld, MOVSD_st},
    {ty_cfloat, MOVSS_ld, MOVSD_st},     // the store takes both parts
    {ty_cdouble, MOVSD_ld, MOVSD_st},
    {ty_float4, 0x0F28, 0x0F29},         // MOVAPS
    {ty_double2, 0x660F28, 0x660F29},    // MOVAPD
    {ty_schar16, 0x660F6F, 0x660F7F},    // MOVDQA
    {ty_uchar16, 0x660F6F, 0x660F7F},
    {ty_short8, 0x660F6F, 0x660F7F},
    {ty_ushort8, 0x660F6F, 0x660F7F},
    {ty_long4, 0x660F6F, 0x660F7F},
    {ty_ulong4, 0x660F6F, 0x660F7F},
    {ty_llong2, 0x660F6F, 0x660F7F},
    {ty_ullong2, 0x660F6F, 0x660F7F},
};

// The columns of the operator table: the types of each column.
enum Column { c_float, c_double, c_float4, c_double2, c_byte16, c_short8, c_long4, c_llong2, COLUMNS };

int column_of(unsigned type)
{
    switch (type) {
    case ty_float: case ty_ifloat: return c_float;
    case ty_double: case ty_idouble: return c_double;
    case ty_float4: return c_float4;
    case ty_double2: return c_double2;
    case ty_schar16: case ty_uchar16: return c_byte16;
    case ty_short8: case ty_ushort8: return c_short8;
    case ty_long4: case ty_ulong4: return c_long4;
    case ty_llong2: case ty_ullong2: return c_llong2;
    default: return -1;
    }
}

// One operator: its operator-assignment form and its opcode for each
// column (0: none).
struct OpRow {
    uint8_t op, assign_op;
    uint32_t opcode[COLUMNS];
};

const OpRow op_rows[] = {
    {1, 58, {0xF30F58, 0xF20F58, 0x0F58, 0x660F58, 0x660FFC, 0x660FFD, 0x660FFE, 0x660FD4}},   // ADD, PADD
    {2, 59, {0xF30F5C, 0xF20F5C, 0x0F5C, 0x660F5C, 0x660FF8, 0x660FF9, 0x660FFA, 0x660FFB}},   // SUB, PSUB
    {3, 60, {0xF30F59, 0xF20F59, 0x0F59, 0x660F59, 0, 0x660FD5, 0, 0}},                        // MUL, PMULLW
    {4, 61, {0xF30F5E, 0xF20F5E, 0x0F5E, 0x660F5E, 0, 0, 0, 0}},                               // DIV
    {8, 65, {0, 0, 0, 0, 0x660FDB, 0x660FDB, 0x660FDB, 0x660FDB}},                             // PAND
    {9, 66, {0, 0, 0, 0, 0x660FEF, 0x660FEF, 0x660FEF, 0x660FEF}},                             // PXOR
    {10, 67, {0, 0, 0, 0, 0x660FEB, 0x660FEB, 0x660FEB, 0x660FEB}},                            // POR
};

constexpr uint32_t UCOMISS = 0x0F2E, UCOMISD = 0x660F2E;

const MoveRow *move_row(unsigned type)
{
    for (const MoveRow &r : move_rows)
        if (r.type == type)
            return &r;
    printf("tym = x%x\n", type);
    cgxmm_assert(CGXMM_IE_move_type);
}

}  // namespace

uint32_t xmm_load_opcode(unsigned type)
{
    return move_row(type)->load;
}

uint32_t xmm_store_opcode(unsigned type)
{
    return move_row(type)->store;
}

uint32_t xmm_op_opcode(unsigned type, unsigned op)
{
    if (op >= 69 && op <= 94) {
        if (type == ty_float || type == ty_ifloat)
            return UCOMISS;
        if (type == ty_double || type == ty_idouble)
            return UCOMISD;
        cgxmm_assert(CGXMM_IE_op_type);
    }
    int col = column_of(type);
    for (const OpRow &r : op_rows) {
        if (r.op != op && r.assign_op != op)
            continue;
        if (col < 0 || !r.opcode[col])
            cgxmm_assert(CGXMM_IE_op_type);
        return r.opcode[col];
    }
    cgxmm_assert(CGXMM_IE_op_operator);
}
