// The scope stack and name lookup.
#pragma once

void sym_push_global_levels();
