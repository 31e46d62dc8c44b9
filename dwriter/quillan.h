// The D module writer's hooks, called by the front end while it reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct Symbol;
struct MacroDef;
struct ExprNode;
struct TypeNode;
struct Param;
struct ByteBuffer;
struct SegmentRecord;

// The bit of the include flags that marks an angle-bracket name.
enum : unsigned { QUILLAN_INC_angle = 0x4 };

// The writer's state; all of it is zero at program start.
extern int &quillan_include_depth;     // source files open, the main file included
extern int &quillan_angle_depth;       // files open inside an angle-bracket include
extern int &quillan_first_line_seen;   // a line has passed the emit test
extern int &quillan_in_comment;        // the echo scanner is inside a block comment
extern uint8_t &quillan_linkage;       // linkage of the current extern block (7 = D)
extern int &quillan_indent_level;      // blanks in front of the aggregate being written

// Puts the writer's depths, modes and linkage back to their start.
void quillan_reset();

[[noreturn]] void quillan_assert(int line);

void quillan_begin_module(const char *output_name);
void quillan_end_module();
int quillan_should_emit();
void quillan_indent(int n);
void quillan_write_declaration(Symbol *s);
void quillan_write_struct(Symbol *tag);
void quillan_write_enum(Symbol *tag);

// D spellings. The type and parameter routines empty `out` first; the
// template-argument and value routines append to it. Each returns the
// buffer's text, valid until the buffer next changes. The spelling of a
// basic type, a tag or a named type ends with one blank.
char *quillan_type_text(ByteBuffer *out, TypeNode *type);
char *quillan_param_text(ByteBuffer *out, TypeNode *func_type);
char *quillan_template_args_text(ByteBuffer *out, Param *args);
char *quillan_value_text(ByteBuffer *out, ExprNode *e);
const char *quillan_basic_type_name(unsigned code);

// True when a name is one of D's keywords or special tokens; such a C name
// is written with "_" appended.
bool quillan_is_d_keyword(const char *name);
// Row i of the table of those words, or null past its end.
const char *quillan_d_keyword_row(size_t i);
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
void quillan_stub_codegen_a(void *file, unsigned line, unsigned offset);
void quillan_stub_codegen_b(void *routine, Symbol *s);
void quillan_stub_codegen_c(int seg, unsigned offset, unsigned target1, unsigned target2, unsigned flags);
void quillan_stub_codegen_d(int seg, unsigned offset, unsigned value);
void quillan_stub_codegen_e();
int quillan_stub_data_query(const char *segment, int n);
void quillan_stub_data_a(int seg, Symbol *s, unsigned offset);
int quillan_stub_query_b(Symbol *s);
void quillan_stub_pad(int seg, unsigned offset, unsigned padding);
int quillan_stub_query_c(int seg, unsigned offset, unsigned count, const void *bytes);
int quillan_stub_query_d(int seg, unsigned offset, unsigned value, Symbol *s, unsigned flags);
int quillan_stub_data_query_b(Symbol *s, int near_flag, unsigned size, int n);
void quillan_stub_data_b(SegmentRecord *seg, unsigned count, const void *bytes);
