// Run-time library symbols.
#pragma once

void rtlsym_build_table();
