// Symbols and symbol tables.
#include "repr/symbol.h"

uint32_t sym_next_seq = 0;
uint32_t sym_seq_limit = ~0u;

void sym_use_local_table()
{
}
