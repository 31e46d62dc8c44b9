// Tokens, token lists and replay, and the lexer with its literals.
#pragma once
#include <cstddef>
#include <cstdint>
#include "include/srcpos.h"
#include "include/token.h"

struct Symbol;

// ---------------------------------------------------------------------------
// The current token and the replay of saved token lists

extern Token &token_cur;            // the token the parser looks at
extern Token *&token_replay_list;   // next token of the list being replayed, null when none

void token_startup();
int token_next();                  // advances; returns the new code
Token *token_duplicate();
void token_free_list(Token *list);
// A copy of a saved list, each token owning its own text.
Token *token_copy_list(Token *list);
Token *token_collect_list(int semicolon_after_brace);
void token_replay_begin(Token *list);
void token_replay_end();
void token_push_back();
void token_replay_mark_free(Token *list);
// Replays a saved list (which the replay frees) in place of the current
// token: the list is ended by a token of its own (code tok_none, which the
// lexer never makes), so that token_replay_saved_end can drop what a parser
// leaves of it and bring the current token back in every case.
void token_replay_saved(Token *list);
void token_replay_saved_end();
int token_peek();                  // code of the token after the current one
void token_set_ident(const char *name);
void token_set_symbol(Token *token, Symbol *symbol);
void token_check_extra_semicolon();
SourcePos token_srcpos();          // position of the current token
void token_skip_to(int code);
void token_expect(int code, int message);
void token_expect_arg(int code, int message, const char *arg);
void token_skip_if(int code);
bool token_is_blank(int c);
int string_table_search(int n, const char *const *table, const char *s);

// ---------------------------------------------------------------------------
// The lexer

// Identifier buffer: the text of the current identifier. The reader stores
// at most TOKEN_IDENT_MAX characters; token_set_ident may store up to 1800.
enum : int {
    TOKEN_IDENT_BUF = 1801,
    TOKEN_IDENT_MAX = 900,
};
extern char (&token_ident_buf)[TOKEN_IDENT_BUF];
// (first character << 16) + (length << 8) + last character, over unsigned
// bytes and without masking; computed while the identifier is read.
extern uint32_t &token_ident_hash;

// Shared string buffer: the bytes of the current string literal (and the
// text of the current number while it is collected).
extern char *&token_string_buf;
enum : uint32_t { TOKEN_STRING_MAX = 65000 };

// Lexer mode word.
extern uint32_t &lexer_mode;
enum : uint32_t {
    LEX_directive = 0x1,       // a directive is being read
    LEX_asm_form2 = 0x2,       // the inline assembler reads a statement
    LEX_asm_form4 = 0x4,
    LEX_asm_block = 0x8,       // assembler mode: ';' starts a comment
    LEX_eol_tokens = LEX_directive | LEX_asm_form2 | LEX_asm_form4,
    LEX_macro_changed = 0x2000,  // a macro was defined or undefined
    LEX_included = 0x8000,       // a file was included
    LEX_mfc_decorated = 0x10000, // a name was decorated in the form pragma "mfc" changes
};

// While positive, "<" starts a bracketed file name; its value is also the
// prefix of a plain string literal read meanwhile.
extern int &token_filename_mode;

// token_read flags.
enum : int {
    TR_expand = 1,      // expand macros and run directives
    TR_no_expand_next = 2,  // do not expand the next identifier
};

int token_read(int flags);
void token_read_identifier();
int directive_start();
bool token_needs_space(int a, int b);   // would a and b fuse into one token?
void token_set_codepage(int n);
void token_set_locale(const char *name);

// Comments, strings, characters and universal character names.
enum : int {
    PFX_raw_name = 0x1,   // no escape processing (file names)
    PFX_L = 0x2,
    PFX_u8 = 0x4,
    PFX_u = 0x8,
    PFX_U = 0x10,
    PFX_raw = 0x20,
};
void token_skip_line_comment();
void token_skip_block_comment();
uint32_t token_read_string(int prefix, int quote);
void token_read_char_const(int prefix);
uint32_t token_read_escape();
bool token_check_ucn(uint32_t c);
void token_read_ucn_ident(int write_position);
char *token_string_concat(int *type_out, uint32_t *length_out);
char *token_narrow_string(uint32_t *length_out);
void token_utf8_to_utf16(size_t n, const unsigned char *bytes);
void token_utf8_to_utf32(size_t n, const unsigned char *bytes);

// ---------------------------------------------------------------------------
// Tables (tokentab.cpp)

// Character classes (CC_ bits): entry 0 for the end-of-input value -1,
// then one entry per character.
extern unsigned char (&token_char_class)[257];
extern const unsigned char *const token_char_class_base;
inline unsigned char token_class(int c) { return token_char_class[c + 1]; }

extern const char token_basic_source_chars[TOKEN_BASIC_SOURCE_CHARS];

struct TokenKeyword {
    const char *name;
    uint8_t code;
};
extern const TokenKeyword token_c_keywords[TOKEN_C_KEYWORDS];
extern const TokenKeyword token_underscore_keywords[TOKEN_UNDERSCORE_KEYWORDS];
extern const TokenKeyword token_alt_keywords[TOKEN_ALT_KEYWORDS];
extern const TokenKeyword token_cpp_keywords[TOKEN_CPP_KEYWORDS];
extern const TokenKeyword token_bool_keywords[TOKEN_BOOL_KEYWORDS];
extern const TokenKeyword token_c_only_keywords[TOKEN_C_ONLY_KEYWORDS];

// Directive names in sorted order; the index is the value of a
// tok_directive token.
extern const char *const token_directive_names[TOKEN_DIRECTIVES];

// The directive codes: indexes of the directive names.
enum : int {
    DIR_none = -2,   // "#" without a name, as the false-group reader sees it
    DIR_unknown = -1,
    DIR_define = 0, DIR_elif, DIR_else, DIR_elseif, DIR_endif, DIR_error, DIR_ident,
    DIR_if, DIR_ifdef, DIR_ifndef, DIR_include, DIR_line, DIR_pragma, DIR_undef,
};

// Puts the current token, the replay and its lists, the buffers and the
// modes back to their start; the saved tokens lie in the front-end heap.
void token_reset();
