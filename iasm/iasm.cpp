// The inline assembler: parses asm statements into instruction records.
#include "iasm/iasm.h"

#include "foundation/util.h"

[[noreturn]] static void iasm_assert(int line)
{
    fatal_internal_error("iasm", line);
}

int iasm_statement(int)
{
    // Statements reach the assembler once function bodies are parsed.
    iasm_assert(__LINE__);
}

int iasm_operand_word()
{
    iasm_assert(__LINE__);
}
