// Expression trees.
#pragma once

extern bool el_frontend_mode;   // every node carries a type; the optimizer is never entered

void expr_module_init();
