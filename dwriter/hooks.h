// The table through which the front end calls the D writer's hooks and the
// object-writer entry points.  The program driver fills it with the default
// routines at start-up; a test may point any member at a recorder.
#pragma once
#include "dwriter/quillan.h"

struct DWriterHooks {
    void (*begin_module)(const char *output_name);
    void (*end_module)();
    void (*echo_line)();
    void (*define_macro)(MacroDef *m);
    void (*include_open)(const char *name, unsigned flags);
    void (*include_close)();
    void (*write_declaration)(Symbol *s);
    void (*write_struct)(Symbol *tag);
    void (*write_enum)(Symbol *tag);
};

struct ObjWriterHooks {
    void (*term)();
    void (*symbol)(Symbol *s);
    int (*func)(int code, Symbol *s);
    void (*expr)(ExprNode *e);
    void (*eh)(void *a, void *b, void *c);
    void (*pragma_a)();
    void (*pragma_b)(char *text);
    void (*pragma_c)();
    int (*pragma_query)(const char *name);
    void (*pragma_symbol)(Symbol *s);
    void (*pragma_text)(char *alias_name, char *target_name);
    int (*query_a)(Symbol *s, char *buffer);
    void (*codegen_a)(void *file, unsigned line, unsigned offset);
    void (*codegen_b)(void *routine, Symbol *s);
    void (*codegen_c)(int seg, unsigned offset, unsigned target1, unsigned target2, unsigned flags);
    void (*codegen_d)(int seg, unsigned offset, unsigned value);
    void (*codegen_e)();
    int (*data_query)(const char *segment, int n);
    void (*data_a)(int seg, Symbol *s, unsigned offset);
    int (*query_b)(Symbol *s);
    void (*pad)(int seg, unsigned offset, unsigned padding);
    int (*query_c)(int seg, unsigned offset, unsigned count, const void *bytes);
    int (*query_d)(int seg, unsigned offset, unsigned value, Symbol *s, unsigned flags);
    int (*data_query_b)(Symbol *s, int near_flag, unsigned size, int n);
    void (*data_b)(SegmentRecord *seg, unsigned count, const void *bytes);
};

struct WriterHooks {
    DWriterHooks d;
    ObjWriterHooks obj;
};

// Holds the defaults from program start.
extern WriterHooks writer_hooks;

// Sets every member back to its default: the D writer's routines and the
// object writer's do-nothing routines.
void writer_hooks_reset();
