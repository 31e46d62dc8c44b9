// The D module writer's hooks, called by the front end while it reads.
#pragma once
#include <cstdint>
#include <cstdio>

struct Symbol;
struct MacroDef;
struct ExprNode;

// Bits of settings.dwriter, set by the command line.
enum : uint32_t {
    DW_hi = 0x1,   // "-hi": quoted includes are translated in place
    DW_hs = 0x2,   // "-hs": all included text is translated in place
    DW_ht = 0x4,   // "-ht": underlying types instead of typedef names
    DW_hc = 0x8,   // "-hc": code lines are not echoed
};

// The bit of the include flags that marks an angle-bracket name.
enum : unsigned { QUILLAN_INC_angle = 0x4 };

// The writer's state; all of it is zero at program start.
extern int quillan_include_depth;     // source files open, the main file included
extern int quillan_angle_depth;       // files open inside an angle-bracket include
extern int quillan_first_line_seen;   // a line has passed the emit test
extern int quillan_in_comment;        // the echo scanner is inside a block comment
extern uint8_t quillan_linkage;       // linkage of the current extern block (7 = D)
extern int quillan_indent_level;      // blanks in front of the aggregate being written

[[noreturn]] void quillan_assert(int line);

void quillan_begin_module(const char *output_name);
void quillan_end_module();
int quillan_should_emit();
void quillan_indent(int n);
void quillan_write_declaration(Symbol *s);
void quillan_echo_line();
void quillan_define_macro(MacroDef *m);
void quillan_include_open(const char *name, unsigned flags);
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
