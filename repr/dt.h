// Static-data definition records: allocation, the append operations,
// merging of zero runs and the total size.
#pragma once
#include <cstdint>

#include "include/dt.h"

struct Symbol;

[[noreturn]] void dt_assert(int line);

DataDef *datadef_new(unsigned kind);
void datadef_free_list(DataDef *list);
DataDef **datadef_last(DataDef **list);
void datadef_concat(DataDef **list, DataDef *other);

DataDef *datadef_append_zeros(DataDef **list, long n);
void datadef_append_bytes(DataDef **list, uint32_t n, const void *bytes);
void datadef_append_dword(DataDef **list, uint32_t value);
void datadef_append_string_address(DataDef **list, unsigned ptr_type, Symbol *owner, uint32_t n,
                                   const void *bytes);
void datadef_append_symbol_address(DataDef **list, Symbol *s, uint32_t offset, unsigned ptr_type);
void datadef_append_code_offset(DataDef **list, uint32_t offset);

void sym_init_static_data(Symbol *s);
void datadef_common_zeros(Symbol *s);
void datadef_merge_zero_runs(DataDef *list);
int datadef_is_all_zeros(DataDef *list);
void datadef_mark_common(DataDef *list);
uint32_t datadef_size(DataDef *list);

// Puts the module's state back to its start.
void dt_reset();
