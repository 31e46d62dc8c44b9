// The D module writer's hooks, called by the front end while it reads.
#pragma once
#include <cstdio>

struct Symbol;
struct MacroDef;
struct ExprNode;

extern FILE *d_output_file;   // the D module being written

void quillan_begin_module(const char *output_name);
void quillan_end_module();
void quillan_write_declaration(Symbol *s);
void quillan_echo_line();
void quillan_define_macro(MacroDef *m);
void quillan_include_open(int form, const char *name);
void quillan_include_close();

// Hooks of an object-module writer that this tool does not produce.
void quillan_stub_term();
void quillan_stub_symbol(Symbol *s);
int quillan_stub_func(int code, Symbol *s);
void quillan_stub_expr(ExprNode *e);
void quillan_stub_eh(void *a, void *b, void *c);
void quillan_stub_pragma_a();
void quillan_stub_pragma_b(char *text);
void quillan_stub_pragma_c();
int quillan_stub_pragma_query(const char *name);
void quillan_stub_pragma_symbol(Symbol *s);
void quillan_stub_pragma_text(char *alias_name, char *target_name);
int quillan_stub_query_a(Symbol *s, char *buffer);
