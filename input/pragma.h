// The macro table, directives and pragmas.
#pragma once
#include <cstddef>
#include <cstdint>

struct ListCell;
struct MacroDef;
struct InputBlock;
struct Symbol;

extern int &pragma_init_seg_level;   // static-initialization level of init_seg

// The packing in force is settings.pack (member alignment minus one), which
// the packing pragmas set and member layout reads.

// A register pseudo-variable ("_AX", "_EBX", ...) for an undeclared name:
// a new symbol of class sc_pseudo in the current symbol table, or null when
// the name is none of the target's registers.
Symbol *pragma_pseudo_register(const char *name);

// State of the outer input saved while a rescanned text's macro call
// collects arguments past the text's end.
struct RescanState {
    InputBlock *top;
    unsigned char *read_ptr;
    int cur_char;
};

// Macro table.
extern unsigned char *&pragma_body_buf;   // buffer of the #define body scanner
extern size_t &pragma_body_capacity;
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

// In-band marker bytes of macro texts. A stored replacement text holds
// MARK_stored followed by a parameter number (1 to PRAGMA_MAX_PARAMS), by
// MARK_stringize and a parameter number, by MARK_paste, or by MARK_stored
// again for a literal 0xFF byte. The other three occur only in texts being
// expanded.
enum : unsigned char {
    MARK_stringize = 0xFA,
    MARK_paste = 0xFB,
    MARK_no_expand = 0xFC,     // the identifier that follows is never expanded
    MARK_placeholder = 0xFD,   // an empty expansion or argument
    MARK_separator = 0xFE,     // keeps an expansion from fusing with its neighbours
    MARK_stored = 0xFF,
};
// Parameter numbers end below the first marker value that may follow
// MARK_stored, so that no parameter reads as a marker.
enum : int { PRAGMA_MAX_PARAMS = MARK_stringize - 1 };

// Directives.
extern int &pragma_cond_depth;              // conditionals open; 0 outside any
// Include aliases: [0] for quoted names, [1] for bracketed names. Each list
// holds pairs of cells: a name as an #include gives it, then the name that
// is opened instead.
extern ListCell *(&pragma_include_aliases)[2];

void pragma_directive_dispatch();
void pragma_define();
void pragma_undef();
void pragma_include();
ListCell *pragma_define_params(uint8_t *flags, bool *failed);
unsigned char *pragma_define_body(MacroDef *entry);
unsigned char *pragma_body_reserve(size_t n, unsigned char *p);
void pragma_include_open(int form, const char *name);

void pragma_if();
void pragma_elif();
void pragma_else();
void pragma_elseif();
void pragma_endif();
void pragma_ifdef();
void pragma_ifndef();
void pragma_line();
void pragma_error();
void pragma_ident();
void pragma_pragma();

// Pragmas. The bodies of the pragmas that share one routine return what
// the #pragma handler does next.
enum : int {
    PRAGMA_continue = 0,      // the pragma's operands were read: check the end
    PRAGMA_done = 1,          // the directive has ended
    PRAGMA_unrecognized = 2,  // report an unrecognized pragma, skip the rest
    PRAGMA_failed = 3,        // a diagnostic was given: skip the rest
};
int pragma_pack_or_dbcs(bool is_dbcs);
int pragma_message_or_locale(int which);   // 1 "message", 2 "setlocale"
int pragma_comment();

// The precompiled-header image's relocation: a pointer that lies inside the
// range [base, base + size) an image was written for is moved by
// subtracting `offset`. The image loader sets it; nothing sets it here.
struct PragmaImageRange {
    uintptr_t base;
    size_t size;
    intptr_t offset;
};
extern PragmaImageRange &pragma_ph_range;

struct Token;
MacroDef **pragma_macro_table_balance();
void pragma_ph_relocate_macros(bool check, MacroDef *list);
void token_list_relocate(Token **link);
void pragma_ph_swap_macro_table(MacroDef **buckets);

void pragma_skip_false_group();
void pragma_skip_line();
void pragma_check_eol();
void pragma_cond_push();
void pragma_if_balance_check();

// Puts the preprocessor's state back to its start, freeing what it holds
// in the standard library's heap.
void pragma_reset();
