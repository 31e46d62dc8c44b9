// Run-time library symbols.
#include "parser/rtlsym.h"

void rtlsym_build_table()
{
}
