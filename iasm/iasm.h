// The inline assembler.
#pragma once

int iasm_statement(int form);
int iasm_operand_word();
