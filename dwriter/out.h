// The output layer of completed definitions. No object file is produced:
// what an object writer would receive goes to functions that do nothing.
#pragma once

struct Symbol;

void out_symbol_hook(Symbol *s);
void out_code_label(int vptr_offset, int slot_offset, int this_adjust, int ptr_type,
                    int unused, Symbol *target, Symbol *thunk);
void out_nop(Symbol *func);
void out_data_stub_call(const char *segment);
void out_data_definition(Symbol *s);
Symbol *out_string_literal(unsigned count, const char *bytes);
