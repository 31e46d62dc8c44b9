// The program driver and the external-declaration loop.
#pragma once

int nwc_main(int argc, char **argv);
void nwc_predefined_decls();
void nwc_extdecl_loop(int nested);
void nwc_close_d_file();

extern int nwc_coprocessor;   // the run-time's indicator of a floating-point coprocessor
