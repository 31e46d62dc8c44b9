// The inline assembler: parses asm statements into instruction records.
#pragma once
#include <cstdint>

struct BasicBlock;

// Reads one asm statement or brace block at the current token (form 4 for
// asm, 2 for __asm and _asm); returns 1 when the code may have set the
// function's return value.
int iasm_statement(int form);
// Turns an identifier that spells an assembler keyword into its token code.
int iasm_operand_word();
// The registers the inline-assembler code of a block changes; merges the
// block's flag byte into iasm_function_flags.
uint32_t iasm_block_info(BasicBlock *b);
extern uint32_t iasm_function_flags;
