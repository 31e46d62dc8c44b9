// Run-time library symbols.
#include "parser/rtlsym.h"

Symbol *rtlsym_table[RTLSYM_COUNT] = {};

void rtlsym_build_table()
{
}
