// The macro table, directives and pragmas.
#pragma once
#include <cstddef>
#include <cstdint>

struct ListCell;
struct MacroDef;
struct InputBlock;

extern int pragma_init_seg_level;   // static-initialization level of init_seg

// State of the outer input saved while a rescanned text's macro call
// collects arguments past the text's end.
struct RescanState {
    InputBlock *top;
    unsigned char *read_ptr;
    int cur_char;
};

// Macro table.
extern unsigned char *pragma_body_buf;   // buffer of the #define body scanner
extern size_t pragma_body_capacity;
void pragma_macro_table_create();
MacroDef *pragma_macro_lookup();                       // entry of the current identifier
MacroDef **pragma_macro_slot(uint32_t hash, const char *name);
uint32_t name_hash(const char *name);
MacroDef *pragma_define_macro(const char *text, const char *name);
MacroDef *pragma_define_protected(const char *text, const char *name);
void pragma_define_defined();
MacroDef *pragma_define_keyword(int code, const char *name);
char *pragma_dynamic_macro_text(MacroDef *entry);
int pragma_macro_collect_args(RescanState *rescan_state, ListCell **args_out, MacroDef *entry);
int pragma_defined_operator();
char *pragma_quote_string(const char *s);
void pragma_listing_ident();

// Directives.
void pragma_include_open(int form, const char *name);
void pragma_if_balance_check();
