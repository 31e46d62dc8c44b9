// The inline assembler's shared state and its routines across its files:
// statements, operand expressions, operand classes and matching, emission.
#pragma once
#include <cstdint>

#include "include/asmtab.h"
#include "include/msgnum.h"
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
    IASM_IE_no_pattern = 1,        // the matcher returned none
    IASM_IE_data_size = 2,         // a data element size the tables do not hold
    IASM_IE_jump_distance = 3,     // an unknown jump distance
    IASM_IE_pattern_subclass = 4,  // a pattern subclass that no list holds
    IASM_IE_prefix_byte = 5,       // an unknown prefix byte
    IASM_IE_segment = 6,           // a segment register number above 5
    IASM_IE_bad_form = 22,         // iasm_statement called with an unknown form
};
[[noreturn]] void iasm_assert(int number);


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
