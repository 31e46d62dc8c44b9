// The D module writer. The module header and the include bookkeeping are
// here; the line echo, the macro constants and the declarations are written
// by the writer's declaration part.
#include "dwriter/quillan.h"

#include <cstring>

#include "foundation/tk.h"
#include "include/settings.h"

FILE *d_output_file = nullptr;

// Linkage of the declarations written last: the module starts in D.
static const char *cur_linkage = "D";
static int include_depth = 0;     // 1 while the main source is read
static int angle_depth = 0;       // open angle-bracket includes (and what they include)

enum : int {
    INC_angle = 0x4,      // the include form of an angle-bracket name
    DW_hi = 0x1,          // "-hi": translate quoted includes in place
    DW_hs = 0x2,          // "-hs": translate all included text in place
};

void quillan_begin_module(const char *output_name)
{
    fprintf(d_output_file, "/* Converted to D from %s by quillan */\n", settings.source_name);
    char *module = fname_strip_ext(output_name);
    fprintf(d_output_file, "module %s;\n", module);
    mem_release(module);
    cur_linkage = "D";
}

void quillan_end_module()
{
}

void quillan_write_declaration(Symbol *)
{
}

void quillan_echo_line()
{
}

void quillan_define_macro(MacroDef *)
{
}

static bool text_is_translated()
{
    return include_depth == 1 || (settings.dwriter & DW_hs) ||
           ((settings.dwriter & DW_hi) && angle_depth == 0);
}

void quillan_include_open(int form, const char *name)
{
    bool translated = text_is_translated();
    bool angle = form & INC_angle;
    include_depth++;
    if (angle || angle_depth > 0)
        angle_depth++;
    bool new_translated = (settings.dwriter & DW_hs) || ((settings.dwriter & DW_hi) && !angle);
    if (translated && !new_translated && d_output_file) {
        char *base = fname_strip_ext(fname_base(name));
        fprintf(d_output_file, angle ? "import std.c.%s;\n" : "import %s;\n", base);
        mem_release(base);
    }
}

void quillan_include_close()
{
    include_depth--;
    if (include_depth != 0 && angle_depth > 0)
        angle_depth--;
}

void quillan_stub_term() {}
void quillan_stub_symbol(Symbol *) {}
int quillan_stub_func(int, Symbol *) { return 0; }
void quillan_stub_expr(ExprNode *) {}
void quillan_stub_eh(void *, void *, void *) {}
void quillan_stub_pragma_a() {}
void quillan_stub_pragma_b(char *) {}
void quillan_stub_pragma_c() {}
int quillan_stub_pragma_query(const char *) { return 0; }
void quillan_stub_pragma_symbol(Symbol *) {}
void quillan_stub_pragma_text(char *, char *) {}
int quillan_stub_query_a(Symbol *, char *) { return 0; }
