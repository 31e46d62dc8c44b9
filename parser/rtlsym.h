// Run-time library symbols.
#pragma once

struct Symbol;

// Indices of the table of run-time library symbols.
enum : int {
    RTLSYM_except_handler3 = 1,
    RTLSYM_cpp_framehandler = 2,
    RTLSYM_local_unwind2 = 3,
    RTLSYM_tls_index = 4,
    RTLSYM_tls_array = 5,
    RTLSYM_ptrchk = 15,
    RTLSYM_except_list = 10,
    RTLSYM_setjmp3 = 11,
    RTLSYM_alloca = 13,
    RTLSYM_COUNT = 21,
};

// The table, read by index; filled by rtlsym_build_table.
extern Symbol *(&rtlsym_table)[RTLSYM_COUNT];
void rtlsym_reset();

void rtlsym_build_table();
