// Directives and pragmas.
#pragma once

extern int pragma_init_seg_level;   // static-initialization level of init_seg

void pragma_include_open(int form, const char *name);
void pragma_if_balance_check();
