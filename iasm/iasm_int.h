// The inline assembler's shared state and its routines across its files:
// statements, operand expressions, operand classes and matching, emission.
#pragma once
#include <cstdint>

#include "include/asmtab.h"
#include "include/srcpos.h"
#include "input/token.h"

struct BasicBlock;
struct CodeItem;
struct Symbol;
struct TypeNode;

// One parsed operand, or a subexpression being merged into one.
struct AsmOperand {
    const AsmRegister *reg;       // register written outside brackets, ST or ST(i)
    const AsmRegister *base;      // first register inside brackets
    const AsmRegister *index;     // second or scaled register inside brackets
    const AsmRegister *segment;   // segment override
    uint8_t deref;                // unary '*' and '->'
    uint8_t offset_flag;
    uint8_t seg_flag;
    uint8_t scale;                // 0: none written
    uint8_t is_const;             // a constant value was written (also 0)
    uint32_t cls;                 // AsmOperandClass, set by the matcher
    Symbol *sym;
    int32_t value;
    double fvalue;
    TypeNode *type;               // one reference held
    int32_t distance;             // 0 none, 1 SHORT, 2 NEAR, 3 FAR
    AsmOperand *live_next, *live_prev;   // the records not yet freed
};

enum : int { ASM_JUMP_SHORT = 1, ASM_JUMP_NEAR = 2, ASM_JUMP_FAR = 3 };

struct IasmState {
    bool in_block;
    SourcePos pos;             // the statement being read
    unsigned kind;             // opcode kind of the instruction being assembled
    const AsmOpcode *opcode;   // the instruction being assembled
    int value_set;             // the result of iasm_statement
    Symbol *dollar;            // "$"
    Symbol *local_size;        // "__LOCAL_SIZE"
    int bracket_depth;
    bool member_search_off;    // a name written with '::'
    char last_ident[TOKEN_IDENT_BUF];   // the last identifier read, for a label made late
    AsmOperand *live;          // operand records of the statement
    bool line_records;         // line-number records (off in this tool)
};
extern IasmState iasm_state;
void iasm_reset();

// Internal errors of the module, by fixed number.
enum : int {
    IASM_bad_form = 1,          // iasm_statement called with an unknown form
    IASM_no_pattern = 2,        // the matcher returned none
    IASM_data_size = 3,         // a data element size the tables do not hold
    IASM_jump_distance = 4,     // an unknown jump distance
    IASM_pattern_subclass = 5,  // a pattern subclass that no list holds
    IASM_prefix_byte = 6,       // an unknown prefix byte
    IASM_segment = 7,           // a segment register number above 5
    IASM_label_class = 8,       // an unknown storage class on a label path
};
[[noreturn]] void iasm_assert(int number);

// Messages of the inline assembler.
enum : int {
    IASM_MSG_rpar_expected = 17,
    IASM_MSG_ident_expected = 19,
    IASM_MSG_eol_expected = 22,
    IASM_MSG_int_const_expected = 23,
    IASM_MSG_align_power = 32,
    IASM_MSG_rbracket_expected = 34,
    IASM_MSG_undefined_ident = 38,
    IASM_MSG_colon_expected = 44,
    IASM_MSG_ambiguous = 121,
    IASM_MSG_const_init_expected = 151,
    IASM_MSG_pointer_required = 179,
    IASM_MSG_undefined_tag = 184,
    IASM_MSG_not_struct = 187,
    IASM_MSG_operand_count = 211,
    IASM_MSG_bad_operands = 212,
    IASM_MSG_float_operand = 213,
    IASM_MSG_addressing = 214,
    IASM_MSG_opcode_expected = 215,
    IASM_MSG_prefix = 216,
    IASM_MSG_operand = 217,
    IASM_MSG_ptr_expected = 218,
    IASM_WARN_bad_operands = 13,
    IASM_WARN_386 = 14,
};

// Statements.
int iasm_next_token();
// Reports a message without arguments and skips the statement; messages
// with arguments are reported with err_error before iasm_skip_statement.
[[noreturn]] void iasm_error(int message);
[[noreturn]] void iasm_skip_statement();
void iasm_expect(int token, int message);
void iasm_new_block();
Symbol *iasm_define_label(const char *name);
BasicBlock *iasm_label_block(Symbol *label);
bool iasm_model32();

// Operand expressions.
AsmOperand *iasm_operand();
AsmOperand *iasm_operand_new();
void iasm_operand_free(AsmOperand *o);
AsmOperand *iasm_operand_merge(AsmOperand *a, AsmOperand *b);
void iasm_operand_put_symbol(AsmOperand *o, Symbol *s);
void iasm_operand_free_all();

// Operand classes and matching.
AsmPattern iasm_match(const AsmOpcode *op, AsmOperand *o1, AsmOperand *o2, AsmOperand *o3, int *count);
uint32_t iasm_operand_class(AsmOperand *o);
uint32_t iasm_float_operand_class(AsmOperand *o);
bool iasm_class_matches(uint32_t p, uint32_t o);
bool iasm_float_class_matches(uint32_t p, uint32_t o);
uint32_t iasm_type_size_class(TypeNode *t);
void iasm_float_type_size(TypeNode *t, uint32_t *size, uint32_t *bits);

// Emission.
void iasm_emit(SourcePos pos, int count, AsmPattern pattern, const AsmOpcode *prefix, const AsmOpcode *op,
               AsmOperand *o1, AsmOperand *o2, AsmOperand *o3);
void iasm_encode_modrm(CodeItem *c, uint32_t flags, AsmOperand *x, AsmOperand *y);
uint32_t iasm_changed_regs(AsmPattern pattern, AsmOperand *o1, AsmOperand *o2);
