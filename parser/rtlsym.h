// Run-time library symbols.
#pragma once

struct Symbol;

// Indices of the table of run-time library symbols.
enum : int {
    RTLSYM_tls_index = 4,
    RTLSYM_tls_array = 5,
    RTLSYM_COUNT = 21,
};

// The table, read by index; filled by rtlsym_build_table.
extern Symbol *(&rtlsym_table)[RTLSYM_COUNT];
void rtlsym_reset();

void rtlsym_build_table();
