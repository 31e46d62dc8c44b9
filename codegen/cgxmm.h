// The SSE code generator: the instruction selection for XMM registers, the
// generators of the scalar floating operators kept in XMM registers, and
// the SIMD operators.
#pragma once
#include <cstdint>

struct CodeItem;
struct ExprNode;

// Internal errors of this module, by fixed number.
enum : int {
    CGXMM_IE_move_type = 1,       // a type without an XMM move
    CGXMM_IE_op_type,             // an operator not listed for the type
    CGXMM_IE_op_operator,         // an operator without an XMM instruction
    CGXMM_IE_const_reg,           // a constant pattern for a register that is not XMM
    CGXMM_IE_const_size,          // a constant pattern of another size than 4 or 8
    CGXMM_IE_convert_op,          // a conversion operator without an SSE form
    CGXMM_IE_convert_source,      // a general-register result from a general-register source
    CGXMM_IE_rex_w_model,         // REX.W outside the 64-bit model
    CGXMM_IE_zero_extend_model,   // a zero-extension outside the 64-bit model
    CGXMM_IE_negate_wanted,       // a negation with nothing wanted
    CGXMM_IE_simd_alloc,          // the argument array of a SIMD operator not allocated
    CGXMM_IE_simd_args,           // a SIMD operator with another count than 2 to 4 arguments
    CGXMM_IE_simd_opcode,         // an opcode outside the lists of its form
};

[[noreturn]] void cgxmm_assert(int number);

// The instruction selection. Opcodes are prefix, 0F and the opcode byte
// in one value.
uint32_t xmm_load_opcode(unsigned type);
uint32_t xmm_store_opcode(unsigned type);
uint32_t xmm_op_opcode(unsigned type, unsigned op);

// Code that puts the `size`-byte (4 or 8) bit pattern into XMM register
// `reg` (register number 16-23).
CodeItem *xmm_load_const(unsigned reg, unsigned size, uint64_t pattern);

CodeItem *xmm_gen_binary(ExprNode *e, uint32_t *wanted);
CodeItem *xmm_gen_assign_op(ExprNode *e, uint32_t op, ExprNode *e1, ExprNode *e2, uint32_t *wanted);
CodeItem *xmm_gen_convert(ExprNode *e, uint32_t *wanted);
CodeItem *xmm_gen_lvalue_op(ExprNode *e, uint32_t *wanted);
CodeItem *xmm_gen_negate(ExprNode *e, uint32_t *wanted);

// The SIMD operators: one instruction on vector operands (163) and the
// store of an XMM value by a given instruction (164).
CodeItem *xmm_gen_simd_op(ExprNode *e, uint32_t *wanted);
CodeItem *xmm_gen_simd_store(ExprNode *e, uint32_t *wanted);
