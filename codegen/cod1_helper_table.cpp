// The run-time helper table, one row per helper.
#include "codegen/cgcod.h"
#include "codegen/cod1_helper.h"

namespace {

// Supplies the constant data that drives cod_gen_helper_call, which picks a row by helper number
// and reads from it the result registers, the argument bytes popped and the x87 traffic.
// helpers_ready reads the same rows once to build a symbol for each helper and to turn the
// saved-register class into a mask. The result masks set one bit per register number, with AX 0,
// CX 1, DX 2 and BX 3, so AX with DX is 1 + 4 = 0x5 and CX with BX is 2 + 8 = 0xA.
constexpr uint32_t AXDX = 0x5, CXBX = 0xA, AXBXCXDX = 0xF, AX = 0x1;
// These results are not in general registers: cod_move_result passes x87 ones to x87_fix_result,
// and emits nothing for flags when the caller wants only the flags.
constexpr uint32_t FLAGS = 1u << reg_flags, X87 = 1u << reg_x87_top, X87PAIR = 1u << reg_x87_pair;
// A far pointer result: cod_pair_high takes ES as the high half, leaving BX as the offset.
constexpr uint32_t BXES = (1u << reg_bx) | (1u << reg_es);

}  // namespace

// Row order is fixed, because other code uses literal indexes: helper 1 can be expanded inline,
// helpers_ready overrides the masks of 12, 21 and 24 to 37, and 36 and 37 can be redirected by 20
// to rows 56 and 57. Rows may share a name yet differ in result registers, as 2 and 3 do. A zero
// result suits callers that want flags alone; wanting a register as well trips the assertion in
// cod_move_result. The last two columns are x87 pushes, for which room is made first, then pops: 3
// and 5 leave the modelled stack two lower.
const HelperRow helper_rows[HELPER_COUNT] = {
    {"_LCMP@", HS_all, 0, 0, 0, 0, 0, 0},
    {"_LMUL@", HS_but_ax_cx_dx, AXDX, AXDX, 0, 0, 0, 0},
    {"_LDIV@", HS_es_bp, AXDX, AXDX, 0, 0, 0, 0},
    {"_LDIV@", HS_es_bp, CXBX, CXBX, 0, 0, 0, 0},
    {"_ULDIV@", HS_es_bp, AXDX, AXDX, 0, 0, 0, 0},
    {"_ULDIV@", HS_es_bp, CXBX, CXBX, 0, 0, 0, 0},
    {"_DMUL@", HS_but_ax_dx_cx_bx, AXBXCXDX, AXDX, 8, HF_float, 1, 1},
    {"_DDIV@", HS_but_ax_dx_cx_bx, AXBXCXDX, AXDX, 8, HF_float, 1, 1},
    {"_DTST0@", HS_all, 0, 0, 0, HF_float, 0, 0},
    {"_DTST0EXC@", HS_all, 0, 0, 0, HF_float, 0, 0},
    {"_DCMP@", HS_all, 0, 0, 8, HF_float, 1, 1},
    {"_DCMPEXC@", HS_all, 0, 0, 8, HF_float, 1, 1},
    {"_DNEG@", HS_but_ax_dx, AXBXCXDX, AXDX, 0, HF_float, 0, 0},
    {"_DADD@", HS_but_ax_dx_cx_bx, AXBXCXDX, AXDX, 8, HF_float, 1, 1},
    {"_DSUB@", HS_but_ax_dx_cx_bx, AXBXCXDX, AXDX, 8, HF_float, 1, 1},
    {"_FMUL@", HS_but_ax_dx_cx_bx, AXDX, AX, 0, HF_float, 1, 1},
    {"_FDIV@", HS_but_ax_dx_cx_bx, AXDX, AX, 0, HF_float, 1, 1},
    {"_FTST0@", HS_all, 0, 0, 0, HF_float, 0, 0},
    {"_FTST0EXC@", HS_all, 0, 0, 0, HF_float, 0, 0},
    {"_FCMP@", HS_all, 0, 0, 0, HF_float, 1, 1},
    {"_FCMPEXC@", HS_all, 0, 0, 0, HF_float, 1, 1},
    {"_FNEG@", HS_but_ax, AXDX, AX, 0, HF_float, 0, 0},
    {"_FADD@", HS_but_ax_dx_cx_bx, AXDX, AX, 0, HF_float, 1, 1},
    {"_FSUB@", HS_but_ax_dx_cx_bx, AXDX, AX, 0, HF_float, 1, 1},
    {"_DBLLNG@", HS_but_ax_dx, AXDX, AX, 0, HF_float, 1, 1},
    {"_LNGDBL@", HS_but_ax_dx, AXBXCXDX, AXDX, 0, HF_float, 1, 1},
    {"_DBLINT@", HS_but_ax_dx, AX, AX, 0, HF_float, 1, 1},
    {"_INTDBL@", HS_but_ax_dx, AXBXCXDX, AXDX, 0, HF_float, 1, 1},
    {"_DBLUNS@", HS_but_ax_dx, AX, AX, 0, HF_float, 1, 1},
    {"_UNSDBL@", HS_but_ax_dx, AXBXCXDX, AXDX, 0, HF_float, 1, 1},
    {"_DBLULNG@", HS_but_ax_dx, AXDX, AX, 0, HF_float, 1, 1},
    {"_ULNGDBL@", HS_but_ax_dx, AXBXCXDX, AXDX, 0, HF_float, 1, 1},
    {"_DBLFLT@", HS_but_ax_dx, AXDX, AX, 0, HF_float, 1, 1},
    {"_FLTDBL@", HS_but_ax_dx, AXBXCXDX, AXDX, 0, HF_float, 1, 1},
    {"_DBLLLNG@", HS_but_ax_dx, AXBXCXDX, AXDX, 0, HF_float, 1, 1},
    {"_LLNGDBL@", HS_but_ax_dx, AXBXCXDX, AXDX, 0, HF_float, 1, 1},
    {"_DBLULLNG@", HS_but_ax_dx, AXBXCXDX, AXDX, 0, HF_float, 1, 1},
    {"_ULLNGDBL@", HS_but_ax_dx, AXBXCXDX, AXDX, 0, HF_float, 1, 1},
    {"_DTST@", HS_all, 0, 0, 0, HF_float, 0, 0},
    {"_HTOFPTR@", HS_mask_e7, BXES, BXES, 0, 0, 0, 0},
    {"_HCTOFPTR@", HS_mask_e7, BXES, BXES, 0, 0, 0, 0},
    {"_87TOPSW@", HS_all, 0, 0, 0, HF_float, 0, 0},
    {"_FLTTO87@", HS_all, X87, X87, 0, HF_float, 1, 0},
    {"_DBLTO87@", HS_all, X87, X87, 0, HF_float, 1, 0},
    {"_DBLINT87@", HS_but_ax, AX, AX, 0, HF_float, 0, 0},
    {"_DBLLNG87@", HS_but_ax_dx, AXDX, AX, 0, HF_float, 0, 0},
    {"_FTST@", HS_all, 0, 0, 0, HF_float, 0, 0},
    {"_FCOMPP@", HS_all, FLAGS, FLAGS, 0, HF_float, 0, 2},
    {"_FTEST@", HS_all, FLAGS, FLAGS, 0, HF_float, 0, 0},
    {"_FTEST0@", HS_all, FLAGS, FLAGS, 0, HF_float, 0, 0},
    {"_FDIVP", HS_but_ax_dx_cx_bx, X87, X87, 0, HF_float, 1, 1},
    {"_Cmul", HS_all, X87PAIR, X87PAIR, 0, HF_float | HF_not16, 3, 5},
    {"_Cdiv", HS_but_ax_cx_dx, X87PAIR, X87PAIR, 0, HF_float | HF_not16, 0, 2},
    {"_Ccmp", HS_but_ax, FLAGS, FLAGS, 0, HF_float | HF_not16, 0, 4},
    {"_U64_LDBL", HS_all, X87, X87, 0, HF_float | HF_not16 | HF_not16b, 2, 1},
    {"__LDBLULLNG", HS_but_ax_dx, 0, AXDX, 0, HF_float | HF_not16 | HF_not16b, 1, 2},
    {"__DBLULLNG", HS_but_ax_dx, 0, AX, 0, HF_float, 2, 2},
    {"__ULLNGDBL", HS_but_ax_dx, 0, AX, 0, HF_float, 1, 1},
};
