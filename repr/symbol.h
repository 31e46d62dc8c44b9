// Symbols and symbol tables.
#pragma once
#include <cstdint>

extern uint32_t sym_next_seq;    // sequence number of the next symbol created
extern uint32_t sym_seq_limit;   // symbols numbered above it are not visible

void sym_use_local_table();      // make the function-local table the current one
