// Tokens, token lists and replay; the lexer with its comments, string,
// character and numeric literals.
//
// The lexer reads the characters of the input stack. The current character
// (blklst_cur_char) is always the first one not yet consumed: every reader
// below leaves the character after what it took as the current one.
#include "input/token.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/utf.h"
#include "foundation/util.h"
#include "include/bytebuf.h"
#include "include/inblock.h"
#include "include/list.h"
#include "include/macrodef.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "input/blklst.h"
#include "input/html.h"
#include "input/pragma.h"

// Message numbers.
enum : MessageId {
    MSG_premature_eof = 2,
    MSG_string_too_long = 4,
    MSG_ident_too_long = 5,
    MSG_bad_token = 6,
    MSG_not_hex_digit = 7,
    MSG_bad_ucn = 8,
    MSG_not_ucn_ident = 9,
    MSG_not_representable = 10,
    MSG_exponent_expected = 11,
    MSG_illegal_char = 16,
    MSG_ident_expected = 19,
    MSG_unterminated_string = 61,
    MSG_octal_expected = 63,
    MSG_comment_eof = 68,
    MSG_binary_expected = 73,
    MSG_bad_escape = 76,
    MSG_hex_float_exponent = 77,
    MSG_pascal_too_long = 89,
    MSG_locale = 94,
    MSG_long_long_16 = 95,
    MSG_bad_d_char = 98,
    MSG_bad_utf8 = 99,
    MSG_concat_mismatch = 100,
    MSG_not_narrow = 103,
};
enum : int {
    WARN_nested_comment = 3,
    WARN_extra_semicolon = 7,
    WARN_not_representable = 24,
};

[[noreturn]] static void token_assert(int line)
{
    fatal_internal_error("token", line);
}

// ---------------------------------------------------------------------------
// Process-wide state

static Token token_initial()
{
    Token t{};
    t.code = tok_none;
    return t;
}

Token token_cur = token_initial();
Token *token_replay_list = nullptr;
static ListCell *token_replay_stack = nullptr;   // suspended replays, innermost first
static Token *token_free_tokens = nullptr;       // recycled saved tokens

char token_ident_buf[TOKEN_IDENT_BUF];
uint32_t token_ident_hash = 0;

char *token_string_buf = nullptr;
static size_t token_string_cap = 0;
static uint32_t sb_len = 0;            // bytes of the literal being built

uint32_t lexer_mode = 0;
int token_filename_mode = 0;

unsigned char token_char_class[257];

// The UTF-16 and UTF-32 forms of literals are built here.
static ByteBuffer token_out;

static bool cplusplus()
{
    return (settings.flags3 & CFG3_cplusplus) != 0;
}

static bool digraphs()
{
    return (settings.flags3 & CFG3_digraphs) != 0;
}

// The character just read came from a source file (and not from a macro
// text, where the marker bytes mean something).
static inline bool char_from_file()
{
    return blklst_top && blklst_top->kind == BLK_file;
}

static inline int set_code(int code)
{
    token_cur.code = (uint8_t)code;
    return code;
}

// The token `code`, whose last character is the current one: it is consumed.
static inline int consume(int code)
{
    blklst_getc();
    return set_code(code);
}

// `longer` when the next character is `second` (consumed too), else `shorter`.
static inline int extend_if(int second, int longer, int shorter)
{
    if (blklst_getc() == second)
        return consume(longer);
    return set_code(shorter);
}


static inline uint32_t ident_hash(const char *s, size_t n)
{
    if (n == 0)
        return 0;
    return ((uint32_t)(unsigned char)s[0] << 16) + ((uint32_t)n << 8) + (unsigned char)s[n - 1];
}

static inline int hex_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static inline bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

static inline bool is_hex_digit(int c)
{
    return hex_value(c) >= 0;
}

// ---------------------------------------------------------------------------
// The shared string buffer

// Room for `needed` bytes; a literal may not need more than TOKEN_STRING_MAX.
static void string_reserve(size_t needed)
{
    if (needed <= token_string_cap)
        return;
    if (needed > TOKEN_STRING_MAX) {
        err_lexical(MSG_string_too_long, (unsigned)TOKEN_STRING_MAX);
        err_fatal_out_of_memory();
    }
    size_t cap = needed + 256;
    if (cap > TOKEN_STRING_MAX)
        cap = TOKEN_STRING_MAX;
    token_string_buf = (char *)heap_realloc(token_string_buf, cap);
    token_string_cap = cap;
}

// Room for a saved literal being replayed (its length is known to be sane).
static void string_reserve_unchecked(size_t needed)
{
    if (needed <= token_string_cap)
        return;
    token_string_buf = (char *)heap_realloc(token_string_buf, needed + 256);
    token_string_cap = needed + 256;
}

static inline void sb_put(int c)
{
    if (sb_len + 1 > token_string_cap)
        string_reserve(sb_len + 1);
    token_string_buf[sb_len++] = (char)c;
}

static void sb_put16(uint32_t u)
{
    string_reserve(sb_len + 2);
    uint16_t v = (uint16_t)u;
    memcpy(token_string_buf + sb_len, &v, 2);
    sb_len += 2;
}

static void out_put16(uint32_t u)
{
    uint16_t v = (uint16_t)u;
    bytebuf_write(&token_out, &v, 2);
}

static void out_put32(uint32_t u)
{
    bytebuf_write(&token_out, &u, 4);
}

// ---------------------------------------------------------------------------
// Start-up and code pages

static void install(const TokenKeyword *table, int n, int skip)
{
    for (int i = 0; i < n; i++)
        pragma_define_keyword(table[i].code, table[i].name + skip);
}

void token_startup()
{
    bool strict = settings.ansi != 0;
    install(token_c_keywords, TOKEN_C_KEYWORDS, 0);
    install(token_underscore_keywords, TOKEN_UNDERSCORE_KEYWORDS, 0);
    if (settings.flags4 & CFG4_alt_tokens)
        install(token_alt_keywords, TOKEN_ALT_KEYWORDS, 0);
    if (cplusplus()) {
        install(token_cpp_keywords, TOKEN_CPP_KEYWORDS, 0);
        if (settings.flags4 & CFG4_bool_kw)
            install(token_bool_keywords, TOKEN_BOOL_KEYWORDS, 0);
        if (settings.flags4 & CFG4_wchar_kw)
            pragma_define_keyword(tok_wchar_t, "wchar_t");
    } else {
        install(token_c_only_keywords, TOKEN_C_ONLY_KEYWORDS, 0);
    }
    if (!strict) {
        pragma_define_keyword(tok_asm, "asm");
        install(token_underscore_keywords, TOKEN_UNDERSCORE_KEYWORDS, 1);
        install(token_underscore_keywords, 5, 2);
    }

    // The character classes that depend on the settings.
    memcpy(token_char_class, token_char_class_base, sizeof token_char_class);
    if (cplusplus()) {
        for (int i = 0; i < TOKEN_BASIC_SOURCE_CHARS; i++) {
            unsigned char c = (unsigned char)token_basic_source_chars[i];
            if (c == 0)
                token_assert(__LINE__);
            token_char_class[c + 1] |= CC_basic;
        }
    }
    if (!strict)
        token_char_class['$' + 1] |= CC_ident;
    token_char_class[0xFF + 1] |= CC_buffer_end;
    token_set_codepage(settings.dbcs);

    bytebuf_free(&token_out);
}

void token_set_codepage(int n)
{
    if (n < 0 || n > 3)
        token_assert(__LINE__);
    for (int c = 0x81; c <= 0xFF; c++)
        token_char_class[c + 1] &= (unsigned char)~CC_lead;
    for (int c = 0x81; c <= 0xFE; c++) {
        bool lead = n == 1 ? (c <= 0x9F || (c >= 0xE0 && c <= 0xFC)) : n >= 2;
        if (lead)
            token_char_class[c + 1] |= CC_lead;
    }
}

void token_set_locale(const char *name)
{
    if (!setlocale(LC_ALL, name)) {
        err_error(MSG_locale, name);
        return;
    }
    for (int c = 0x81; c <= 0xFF; c++) {
        char byte = (char)c;
        mbstate_t state{};
        // A byte that starts a character but does not finish one.
        if (mbrlen(&byte, 1, &state) == (size_t)-2)
            token_char_class[c + 1] |= CC_lead;
    }
}

bool token_needs_space(int a, int b)
{
    unsigned ca = token_class(a), cb = token_class(b);
    if ((ca | cb) & CC_punct)
        return false;
    if ((ca & (CC_ident | CC_digit)) && (cb & (CC_ident | CC_digit)))
        return true;
    return (ca & CC_operator) && (cb & CC_operator);
}

// ---------------------------------------------------------------------------
// The expanded-line buffer ("-e") around identifiers

// The identifier's first character was echoed already: take it back and
// hold the echo until the identifier is known.
static inline void listing_hold()
{
    blklst_listing_unputc();
    blklst_listing_suspend++;
}

// Ends the hold and writes the identifier and the character after it.
static void listing_release()
{
    blklst_listing_suspend--;
    blklst_listing_puts(token_ident_buf);
    blklst_listing_putc(blklst_cur_char);
}

// ---------------------------------------------------------------------------
// Identifiers

static void ident_too_long()
{
    err_lexical(MSG_ident_too_long);
}

void token_read_identifier()
{
    char *buf = token_ident_buf;
    size_t n = 0;
    buf[n++] = (char)blklst_cur_char;
    unsigned char *p = blklst_read_ptr;
    int c;
    for (;;) {
        c = *p;
        if (token_class(c) & (CC_ident | CC_digit)) {
            p++;
        } else if (token_class(c) & CC_buffer_end) {
            // A text ends (or a 0xFF byte): the input stack refills.
            blklst_read_ptr = p;
            c = blklst_getc_refill();
            p = blklst_read_ptr;
            if (!(token_class(c) & (CC_ident | CC_digit)))
                break;
        } else {
            blklst_read_ptr = p + 1;
            blklst_cur_char = c;
            if (settings.expand_listing)
                blklst_listing_putc(c);
            break;
        }
        if (n == TOKEN_IDENT_MAX) {
            // Keep the first three characters and go on behind them.
            ident_too_long();
            n = 3;
        }
        buf[n++] = (char)c;
    }
    if (c == '\\') {
        blklst_getc();
        token_read_ucn_ident((int)n);
        return;
    }
    buf[n] = 0;
    token_ident_hash = ident_hash(buf, n);
}

// Appends code point v in UTF-8 at buf[*n] (1 to 3 bytes; nothing above
// 0xFFFF), within the identifier limit.
static void ucn_ident_store(uint32_t v, size_t *n, bool *too_long)
{
    unsigned char bytes[3];
    size_t k;
    if (v < 0x80) {
        bytes[0] = (unsigned char)v;
        k = 1;
    } else if (v < 0x800) {
        bytes[0] = (unsigned char)(0xC0 | (v >> 6));
        bytes[1] = (unsigned char)(0x80 | (v & 0x3F));
        k = 2;
    } else if (v < 0x10000) {
        bytes[0] = (unsigned char)(0xE0 | (v >> 12));
        bytes[1] = (unsigned char)(0x80 | ((v >> 6) & 0x3F));
        bytes[2] = (unsigned char)(0x80 | (v & 0x3F));
        k = 3;
    } else {
        return;
    }
    for (size_t i = 0; i < k; i++) {
        if (*n >= TOKEN_IDENT_MAX) {
            if (!*too_long)
                ident_too_long();
            *too_long = true;
            return;
        }
        token_ident_buf[(*n)++] = (char)bytes[i];
    }
}

// Entered right after a backslash inside (or at the start of) an
// identifier.
void token_read_ucn_ident(int write_position)
{
    size_t n = (size_t)write_position;
    bool too_long = false;
    int c = blklst_cur_char;
    for (;;) {
        // c is the character after a backslash.
        if (c != 'u' && c != 'U') {
            err_lexical(MSG_bad_token);
            break;
        }
        int digits = c == 'u' ? 4 : 8;
        uint32_t v = 0;
        bool complete = true;
        for (int i = 0; i < digits; i++) {
            c = blklst_getc();
            int d = hex_value(c);
            if (d < 0) {
                err_lexical(MSG_not_hex_digit, c);
                complete = false;
                break;
            }
            v = v * 16 + (uint32_t)d;
        }
        if (!complete)
            break;
        c = blklst_getc();
        if (token_check_ucn(v) && !ucn_is_ident_char(v))
            err_lexical(MSG_not_ucn_ident, (unsigned)v);
        ucn_ident_store(v, &n, &too_long);
        while (token_class(c) & (CC_ident | CC_digit)) {
            if (n >= TOKEN_IDENT_MAX) {
                if (!too_long)
                    ident_too_long();
                too_long = true;
            } else {
                token_ident_buf[n++] = (char)c;
            }
            c = blklst_getc();
        }
        if (c != '\\')
            break;
        c = blklst_getc();
    }
    token_ident_buf[n] = 0;
    token_ident_hash = ident_hash(token_ident_buf, n);
}

// The prefix bits of a literal whose prefix is the current identifier and
// whose opening quote is `quote`; 0 when the identifier is no prefix.
static int literal_prefix(int quote)
{
    const char *s = token_ident_buf;
    size_t n = strlen(s);
    auto letter = [](char c) {
        return c == 'L' ? PFX_L : c == 'u' ? PFX_u : c == 'U' ? PFX_U : c == 'R' ? PFX_raw : 0;
    };
    int prefix = 0;
    if (n == 1)
        prefix = letter(s[0]);
    else if (n == 2 && s[0] == 'u' && s[1] == '8')
        prefix = PFX_u8;
    else if (n == 2 && s[1] == 'R' && (s[0] == 'u' || s[0] == 'U' || s[0] == 'L'))
        prefix = letter(s[0]) | PFX_raw;
    else if (n == 3 && !strcmp(s, "u8R"))
        prefix = PFX_u8 | PFX_raw;
    // There are no raw character constants.
    if (quote == '\'' && (prefix & PFX_raw))
        prefix = 0;
    return prefix;
}

static int string_lit_type(int prefix)
{
    switch (prefix & (PFX_L | PFX_u8 | PFX_u | PFX_U)) {
    case PFX_L:
        return (settings.flags4 & CFG4_wchar_kw) ? ty_wchar : ty_ushort;
    case PFX_u:
        return ty_char16;
    case PFX_U:
        return ty_dchar;
    default:
        return ty_char;
    }
}

static int read_string_token(int prefix)
{
    uint32_t length = token_read_string(prefix, '"');
    token_cur.string = token_string_buf;
    token_cur.length = length;
    token_cur.lit_type = (uint8_t)string_lit_type(prefix);
    return set_code(tok_string);
}

// Expands macro `m`, whose name was just read. False when it is not
// called after all (a function-like macro without "(").
static bool expand_macro(MacroDef *m, bool held)
{
    if (!m->text) {
        // A dynamic macro: its text is made at the point of use.
        char *text = pragma_dynamic_macro_text(m);
        blklst_ungetc(blklst_cur_char);
        if (held)
            blklst_listing_suspend--;
        if (text)
            blklst_push_text(BLK_text, text);
        blklst_getc();
        return true;
    }
    ListCell *args = nullptr;
    if (!pragma_macro_collect_args(nullptr, &args, m))
        return false;
    blklst_push_call_expansion(args, m);
    if (held) {
        blklst_listing_suspend--;
        blklst_listing_putc(0xFE);
    }
    blklst_getc();
    return true;
}

// An identifier that starts at the current character, or with `ucn` right
// after a backslash. Returns its token code, or -1 when scanning goes on
// (a macro was expanded, or nothing was read).
static int ident_token(int flags, bool ucn)
{
    int first = blklst_cur_char;
    // In "-e" the echo is held for every identifier, so that whoever ends
    // the hold (the lexer below, or a directive reading a name) finds one.
    // A name that starts with a universal character name has its backslash
    // echoed as well; the decoded name replaces both.
    bool held = settings.expand_listing;
    if (held) {
        if (ucn)
            blklst_listing_unputc();
        listing_hold();
    }
    bool began_rescanned = blklst_top && (blklst_top->bflags & 0x40);
    if (ucn) {
        token_read_ucn_ident(0);
        if (!token_ident_buf[0]) {
            if (held)
                blklst_listing_suspend--;
            return -1;
        }
    } else {
        token_read_identifier();
    }
    token_cur.ident = token_ident_buf;

    int quote = blklst_cur_char;
    if (!ucn && (quote == '"' || quote == '\'') &&
        (first == 'L' || first == 'u' || first == 'U' || first == 'R')) {
        int prefix = literal_prefix(quote);
        if (prefix) {
            if (held)
                listing_release();
            blklst_getc();
            if (quote == '"')
                return read_string_token(prefix);
            token_read_char_const(prefix);
            return tok_int_const;
        }
    }

    if (!(flags & TR_expand))
        return set_code(tok_ident);   // in "-e" the caller writes the name
    MacroDef *m = pragma_macro_lookup();
    if (m && (m->mflags & MAC_defined) && !(flags & TR_no_expand_next) &&
        !(began_rescanned && blklst_top && (blklst_top->bflags & 0x40))) {
        if (m->mflags & MAC_in_expansion)
            token_assert(__LINE__);
        if (expand_macro(m, held))
            return -1;
    }
    int code = tok_ident;
    if (m && (m->mflags & MAC_keyword) && !(lexer_mode & LEX_directive))
        code = m->keyword_code;
    if (held)
        listing_release();
    return set_code(code);
}

// ---------------------------------------------------------------------------
// The scanner

int directive_start()
{
    int c = blklst_cur_char;
    for (;;) {
        if (c == ' ' || c == '\t' || c == '\r') {
            c = blklst_getc();
            continue;
        }
        if (c == '/') {
            int c2 = blklst_getc();
            if (c2 == '*') {
                blklst_getc();
                token_skip_block_comment();
                c = blklst_cur_char;
                continue;
            }
            if (c2 == '/') {
                // The comment ends the line: an empty directive.
                blklst_getc();
                token_skip_line_comment();
                return tok_none;
            }
            blklst_ungetc(c2);
            blklst_cur_char = c = '/';
        }
        break;
    }
    if (token_class(c) & CC_ident) {
        bool held = settings.expand_listing != 0;
        if (held)
            listing_hold();
        token_read_identifier();
        int index = !strcmp(token_ident_buf, "define")
                        ? 0
                        : string_table_search(TOKEN_DIRECTIVES, token_directive_names, token_ident_buf);
        if (held)
            listing_release();
        token_cur.directive = index;
        return set_code(tok_directive);
    }
    // An empty directive, or no name: the caller scans on from here.
    if (c != '\n' && c != 0)
        err_lexical(MSG_ident_expected);
    return tok_none;
}

static int token_read_number(bool after_dot);

int token_read(int flags)
{
    for (;;) {
        int c = blklst_cur_char;
        token_cur.pos = blklst_srcpos();
        switch (c) {
        case 0xFD: case 0xFE:
            // Placeholder and separator of macro texts; from a source file
            // they are ordinary bytes that form no token.
            if (char_from_file())
                err_lexical(MSG_bad_token);
            blklst_getc();
            continue;
        case 0xFC:
            if (char_from_file()) {
                err_lexical(MSG_bad_token);
                blklst_getc();
                continue;
            }
            flags |= TR_no_expand_next;
            blklst_getc();
            continue;
        case ' ': case '\t': case '\v': case '\f': case '\r':
            if (!settings.expand_listing) {
                unsigned char *p = blklst_read_ptr;
                while (*p == ' ' || *p == '\t')
                    p++;
                blklst_read_ptr = p;
            }
            blklst_getc();
            continue;
        case '\n':
            blklst_getc();
            if (lexer_mode & LEX_eol_tokens)
                return set_code(tok_eol);
            continue;
        case 0:
            if (!blklst_top)
                return set_code(tok_eof);
            blklst_getc();
            continue;
        case 0x1A:
            return set_code(tok_eof);
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            return token_read_number(false);
        case '"': {
            int prefix = token_filename_mode;
            if (prefix > 1)
                token_assert(__LINE__);
            blklst_getc();
            return read_string_token(prefix < 0 ? 0 : prefix);
        }
        case '\'':
            blklst_getc();
            token_read_char_const(0);
            return tok_int_const;
        case '\\': {
            int c2 = blklst_getc();
            if (c2 == '\n') {
                blklst_getc();
                continue;
            }
            if (c2 == '\r') {
                if (blklst_getc() == '\n')
                    blklst_getc();
                else
                    err_lexical(MSG_bad_token);
                continue;
            }
            int code = ident_token(flags, true);
            if (code < 0)
                continue;
            return code;
        }
        case '#':
            blklst_getc();
        directive: {
            int code = directive_start();
            if (code == tok_none)
                continue;
            if (flags) {
                pragma_directive_dispatch();
                continue;
            }
            return code;
        }
        case ';':
            if (lexer_mode & LEX_asm_block) {
                // An assembler comment; the newline stays.
                while (c != '\n' && c != 0)
                    c = blklst_getc();
                continue;
            }
            blklst_getc();
            return set_code(tok_semi);
        case '/':
            c = blklst_getc();
            if (c == '/') {
                blklst_getc();
                token_skip_line_comment();
                continue;
            }
            if (c == '*') {
                blklst_getc();
                token_skip_block_comment();
                continue;
            }
            if (c == '=')
                return consume(tok_divass);
            return set_code(tok_div);
        case '!':
            c = blklst_getc();
            if (c == '=')
                return consume(tok_ne);
            if (c == '<') {
                c = blklst_getc();
                if (c == '=')
                    return consume(tok_ug);
                if (c == '>') {
                    return extend_if('=', tok_unord, tok_ue);
                }
                return set_code(tok_uge);
            }
            if (c == '>') {
                return extend_if('=', tok_ul, tok_ule);
            }
            return set_code(tok_not);
        case '.':
            c = blklst_getc();
            if (is_digit(c))
                return token_read_number(true);
            if (c == '.') {
                if (blklst_getc() == '.')
                    return consume(tok_ellipsis);
                err_lexical(MSG_bad_token);   // the two dots are dropped
                continue;
            }
            if (c == '*' && cplusplus())
                return consume(tok_dotstar);
            return set_code(tok_dot);
        case '<':
            if (token_filename_mode > 0) {
                blklst_getc();
                uint32_t length = token_read_string(PFX_raw_name, '>');
                token_cur.string = token_string_buf;
                token_cur.length = length;
                token_cur.lit_type = ty_char;
                return set_code(tok_filename);
            }
            c = blklst_getc();
            if (c == '=')
                return consume(tok_le);
            if (c == '<') {
                return extend_if('=', tok_shlass, tok_shl);
            }
            if (c == '>') {
                return extend_if('=', tok_leg, tok_lg);
            }
            if (digraphs() && c == '%')
                return consume(tok_lbrace);
            if (digraphs() && c == ':')
                return consume(tok_lbracket);
            return set_code(tok_lt);
        case '>':
            c = blklst_getc();
            if (c == '=')
                return consume(tok_ge);
            if (c == '>') {
                return extend_if('=', tok_shrass, tok_shr);
            }
            return set_code(tok_gt);
        case '=':
            return extend_if('=', tok_eqeq, tok_assign);
        case '*':
            return extend_if('=', tok_mulass, tok_star);
        case '&':
            c = blklst_getc();
            if (c == '=')
                return consume(tok_andass);
            if (c == '&')
                return consume(tok_andand);
            return set_code(tok_and);
        case '+':
            c = blklst_getc();
            if (c == '=')
                return consume(tok_addass);
            if (c == '+')
                return consume(tok_plpl);
            return set_code(tok_plus);
        case '-':
            c = blklst_getc();
            if (c == '-')
                return consume(tok_minmin);
            if (c == '=')
                return consume(tok_minass);
            if (c == '>') {
                if (blklst_getc() == '*' && cplusplus())
                    return consume(tok_arrowstar);
                return set_code(tok_arrow);
            }
            return set_code(tok_minus);
        case '%':
            c = blklst_getc();
            if (c == '=')
                return consume(tok_modass);
            if (digraphs() && c == '>')
                return consume(tok_rbrace);
            if (digraphs() && c == ':') {
                blklst_getc();
                goto directive;
            }
            return set_code(tok_mod);
        case '^':
            return extend_if('=', tok_xorass, tok_xor);
        case '|':
            c = blklst_getc();
            if (c == '|')
                return consume(tok_oror);
            if (c == '=')
                return consume(tok_orass);
            return set_code(tok_or);
        case ':':
            c = blklst_getc();
            if (c == ':' && cplusplus())
                return consume(tok_colcol);
            if (c == '>' && digraphs())
                return consume(tok_rbracket);
            return set_code(tok_colon);
        case '[': blklst_getc(); return set_code(tok_lbracket);
        case ']': blklst_getc(); return set_code(tok_rbracket);
        case '(': blklst_getc(); return set_code(tok_lpar);
        case ')': blklst_getc(); return set_code(tok_rpar);
        case '{': blklst_getc(); return set_code(tok_lbrace);
        case '}': blklst_getc(); return set_code(tok_rbrace);
        case ',': blklst_getc(); return set_code(tok_comma);
        case '?': blklst_getc(); return set_code(tok_question);
        case '~': blklst_getc(); return set_code(tok_tilde);
        default:
            if (token_class(c) & CC_ident) {
                // Letters, '_', and '$' outside strict ANSI mode.
                int code = ident_token(flags, false);
                if (code < 0)
                    continue;
                return code;
            }
            if ((c >= 0x01 && c <= 0x08) || (c >= 0x0E && c <= 0x1F))
                err_lexical(MSG_illegal_char, (unsigned)c);
            else
                err_lexical(MSG_bad_token);   // '@', '`', '$' in strict mode, 0x7F..0xFF
            blklst_getc();
            continue;
        }
    }
}

// ---------------------------------------------------------------------------
// Comments

void token_skip_line_comment()
{
    int c = blklst_cur_char;
    if (!settings.expand_listing && char_from_file()) {
        // Cut the file line at the read position.
        if (c != '\n') {
            blklst_read_ptr += strlen((const char *)blklst_read_ptr);
            blklst_cur_char = c = '\n';
        }
    } else {
        while (c != '\n' && c != 0)
            c = blklst_getc();
    }
    if (c == '\n' && !(lexer_mode & LEX_eol_tokens))
        blklst_getc();
}

void token_skip_block_comment()
{
    uint32_t start_line = blklst_srcpos().Slinnum;
    int c = blklst_cur_char;
    for (;;) {
        if (c == '*') {
            c = blklst_getc();
            if (c == '/') {
                blklst_getc();
                return;
            }
            continue;
        }
        if (c == '/') {
            c = blklst_getc();
            if (c == '*') {
                err_warning(WARN_nested_comment);
                c = blklst_getc();
            }
            continue;
        }
        if (c == 0) {
            err_lexical(MSG_comment_eof, (int)start_line);
            err_report_fatal(MSG_premature_eof);
        }
        if (!settings.expand_listing && char_from_file()) {
            // Straight over the line buffer to the next byte that matters.
            unsigned char *p = blklst_read_ptr;
            while (*p != '*' && *p != '/' && *p != 0 && *p != 0xFF)
                p++;
            blklst_read_ptr = p;
        }
        c = blklst_getc();
    }
}

// ---------------------------------------------------------------------------
// String and character literals

bool token_check_ucn(uint32_t c)
{
    bool allowed;
    if (cplusplus())
        allowed = c > 31 && !(c >= 127 && c <= 159) &&
                  !(c < 128 && (token_class((int)c) & CC_basic)) && c < 0x10000;
    else
        allowed = !(c >= 0xD800 && c <= 0xDFFF) &&
                  ((c >= 160 && c < 0x10000) || c == '$' || c == '@' || c == '`');
    if (!allowed)
        err_lexical(MSG_bad_ucn, (unsigned)c);
    return allowed;
}

// One escape sequence; the current character is the one after the
// backslash. `ucn` tells whether it was a universal character name.
static uint32_t read_escape(bool *ucn)
{
    *ucn = false;
    int c = blklst_cur_char;
    if (c >= '0' && c <= '7') {
        uint32_t v = 0;
        for (int i = 0; i < 3 && c >= '0' && c <= '7'; i++) {
            v = v * 8 + (uint32_t)(c - '0');
            c = blklst_getc();
        }
        if (v > 255)
            err_lexical(MSG_not_representable);
        return v;
    }
    uint32_t v;
    switch (c) {
    case '"': case '\'': case '?': case '\\': v = (uint32_t)c; break;
    case 'a': v = 7; break;
    case 'b': v = 8; break;
    case 'f': v = 12; break;
    case 'n': v = 10; break;
    case 'r': v = 13; break;
    case 't': v = 9; break;
    case 'v': v = 11; break;
    case 'x': {
        c = blklst_getc();
        if (!is_hex_digit(c)) {
            if (settings.ansi)
                err_lexical(MSG_not_hex_digit, c);
            return 'x';
        }
        v = 0;
        for (int i = 0; i < 3 && is_hex_digit(c); i++) {
            v = v * 16 + (uint32_t)hex_value(c);
            c = blklst_getc();
        }
        return v;
    }
    case 'u': case 'U': {
        int digits = c == 'u' ? 4 : 8;
        v = 0;
        for (int i = 0; i < digits; i++) {
            c = blklst_getc();
            int d = hex_value(c);
            if (d < 0) {
                err_lexical(MSG_not_hex_digit, c);
                return v;
            }
            v = v * 16 + (uint32_t)d;
        }
        blklst_getc();
        token_check_ucn(v);
        *ucn = true;
        return v;
    }
    default:
        v = (uint32_t)c;
        if (blklst_listing_suspend <= 0)
            err_lexical(MSG_bad_escape);
        break;
    }
    blklst_getc();
    return v;
}

uint32_t token_read_escape()
{
    bool ucn;
    return read_escape(&ucn);
}

void token_utf8_to_utf16(size_t n, const unsigned char *bytes)
{
    size_t i = 0;
    while (i < n) {
        uint32_t cp = bytes[i];
        if (cp < 0x80) {
            i++;
        } else if (const char *error = utf_decode_char(&cp, &i, n, bytes)) {
            err_lexical(MSG_bad_utf8, error);
            continue;
        }
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            out_put16(0xD800 + (cp >> 10));
            out_put16(0xDC00 + (cp & 0x3FF));
        } else {
            out_put16(cp);
        }
    }
}

void token_utf8_to_utf32(size_t n, const unsigned char *bytes)
{
    size_t i = 0;
    while (i < n) {
        uint32_t cp = bytes[i];
        if (cp < 0x80) {
            i++;
        } else if (const char *error = utf_decode_char(&cp, &i, n, bytes)) {
            err_lexical(MSG_bad_utf8, error);
            continue;
        }
        out_put32(cp);
    }
}

// Appends code point v in UTF-8 (nothing beyond the Unicode range).
static void sb_put_utf8(uint32_t v)
{
    if (v < 0x80) {
        sb_put((int)v);
    } else if (v < 0x800) {
        sb_put((int)(0xC0 | (v >> 6)));
        sb_put((int)(0x80 | (v & 0x3F)));
    } else if (v < 0x10000) {
        sb_put((int)(0xE0 | (v >> 12)));
        sb_put((int)(0x80 | ((v >> 6) & 0x3F)));
        sb_put((int)(0x80 | (v & 0x3F)));
    } else if (v <= 0x10FFFF) {
        sb_put((int)(0xF0 | (v >> 18)));
        sb_put((int)(0x80 | ((v >> 12) & 0x3F)));
        sb_put((int)(0x80 | ((v >> 6) & 0x3F)));
        sb_put((int)(0x80 | (v & 0x3F)));
    }
}

// The string buffer holds the UTF-8 bytes of a "u" or "U" literal read
// since `pending`; they are converted and appended to the output buffer.
static void flush_pending(int kind, uint32_t pending)
{
    const unsigned char *bytes = (const unsigned char *)token_string_buf + pending;
    size_t n = sb_len - pending;
    if (kind == PFX_u)
        token_utf8_to_utf16(n, bytes);
    else
        token_utf8_to_utf32(n, bytes);
    sb_len = pending;
}

[[noreturn]] static void string_at_eof()
{
    err_lexical(MSG_unterminated_string);
    err_report_fatal(MSG_premature_eof);
}

uint32_t token_read_string(int prefix, int quote)
{
    const int kind = prefix & (PFX_L | PFX_u8 | PFX_u | PFX_U);
    const bool wide = kind == PFX_L;                       // 16-bit units as read
    const bool utf = kind == PFX_u || kind == PFX_U;       // converted from UTF-8
    const bool raw = (prefix & PFX_raw) != 0;
    const bool escapes = !(prefix & (PFX_raw_name | PFX_raw));
    const bool dbcs = !(prefix & (PFX_u8 | PFX_u | PFX_U));
    if (kind != 0 && kind != PFX_L && kind != PFX_u8 && kind != PFX_u && kind != PFX_U)
        token_assert(__LINE__);

    auto put_unit = [wide](int c) {
        if (wide)
            sb_put16((uint32_t)c);
        else
            sb_put(c);
    };

    sb_len = 0;
    bytebuf_reset(&token_out);
    bool pascal = false;
    int c = blklst_cur_char;

    // The delimiter of a raw string, up to "(".
    char delim[16];
    int delim_len = 0;
    if (raw) {
        for (;;) {
            if (c == 0)
                string_at_eof();
            if (c == '(') {
                c = blklst_getc();
                break;
            }
            if (c == ' ' || c == ')' || c == '\\' || c == '\t' || c == '\v' || c == '\f' || c == '\n')
                err_lexical(MSG_bad_d_char, c);
            if (delim_len == 16) {
                err_lexical(MSG_string_too_long, 16u);
                delim_len = 0;
            }
            delim[delim_len++] = (char)c;
            c = blklst_getc();
        }
    }

    for (;;) {
        if (c == 0)
            string_at_eof();
        if (raw) {
            if (c == ')') {
                int k = 0;
                c = blklst_getc();
                while (k < delim_len && c == (unsigned char)delim[k]) {
                    k++;
                    c = blklst_getc();
                }
                if (k == delim_len && c == quote) {
                    blklst_getc();
                    break;
                }
                // Not the end: keep what matched, look at c again.
                put_unit(')');
                for (int i = 0; i < k; i++)
                    put_unit((unsigned char)delim[i]);
                continue;
            }
        } else if (c == quote) {
            blklst_getc();
            break;
        } else if (c == '\n') {
            err_lexical(MSG_unterminated_string);
            c = blklst_getc();
            continue;
        }
        if (c == 0xFD && !char_from_file()) {
            c = blklst_getc();
            continue;
        }
        if (dbcs && (token_class(c) & CC_lead)) {
            int trail = blklst_getc();
            if (trail != 0 && trail != '\n') {
                if (wide) {
                    sb_put16((uint32_t)(c << 8 | trail));
                } else {
                    sb_put(c);
                    sb_put(trail);
                }
                c = blklst_getc();
                continue;
            }
            put_unit(c);
            c = trail;
            continue;
        }
        if (c == '\\' && escapes) {
            c = blklst_getc();
            while (c == '\r')
                c = blklst_getc();
            if (c == '\n') {
                c = blklst_getc();
                continue;
            }
            if ((c == 'p' || c == 'P') && !pascal && !settings.ansi && sb_len == 0 &&
                token_out.length() == 0) {
                // A length-prefixed string: the count goes in front.
                pascal = true;
                if (utf)
                    (kind == PFX_u ? out_put16 : out_put32)(0);
                else
                    put_unit(0);
                c = blklst_getc();
                continue;
            }
            bool ucn;
            uint32_t v = read_escape(&ucn);
            c = blklst_cur_char;
            if (wide) {
                sb_put16(v);
            } else if (utf) {
                // The escape's value is the unit (a pair above 0xFFFF in UTF-16).
                flush_pending(kind, 0);
                if (kind == PFX_U) {
                    out_put32(v);
                } else if (v > 0xFFFF && v <= 0x10FFFF) {
                    out_put16(0xD800 + ((v - 0x10000) >> 10));
                    out_put16(0xDC00 + ((v - 0x10000) & 0x3FF));
                } else {
                    out_put16(v);
                }
            } else if (ucn && kind == PFX_u8) {
                sb_put_utf8(v);
            } else {
                sb_put((int)(v & 0xFF));
            }
            continue;
        }
        put_unit(c);
        c = blklst_getc();
    }

    uint32_t units;   // units after a Pascal count, without the terminator
    switch (kind) {
    case 0:
    case PFX_u8:
        units = sb_len - 1;
        sb_put(0);
        if (pascal) {
            if (units > 255)
                err_lexical(MSG_pascal_too_long, (unsigned)units);
            token_string_buf[0] = (char)units;
        }
        break;
    case PFX_L:
        units = sb_len / 2 - 1;
        sb_put16(0);
        if (pascal) {
            uint16_t u16 = (uint16_t)units;
            memcpy(token_string_buf, &u16, 2);
        }
        break;
    case PFX_u:
    case PFX_U: {
        flush_pending(kind, 0);
        size_t unit = kind == PFX_u ? 2 : 4;
        units = (uint32_t)(token_out.length() / unit) - 1;
        if (kind == PFX_u) {
            out_put16(0);
            if (pascal) {
                uint16_t u16 = (uint16_t)units;
                memcpy(token_out.start, &u16, 2);
            }
        } else {
            out_put32(0);
            if (pascal)
                memcpy(token_out.start, &units, 4);
        }
        string_reserve(token_out.length());
        memcpy(token_string_buf, token_out.start, token_out.length());
        sb_len = (uint32_t)token_out.length();
        break;
    }
    default:
        token_assert(__LINE__);
    }
    return sb_len;
}

void token_read_char_const(int prefix)
{
    uint32_t length = token_read_string(prefix, '\'');
    int kind = prefix & (PFX_L | PFX_u8 | PFX_u | PFX_U);
    uint32_t unit = (kind == PFX_L || kind == PFX_u) ? 2 : kind == PFX_U ? 4 : 1;
    uint32_t content = length - unit;
    const unsigned char *s = (const unsigned char *)token_string_buf;
    bool plain_unsigned = (settings.flags3 & CFG3_char_eq_uchar) != 0;
    set_code(tok_int_const);

    if (content >= 5) {
        err_lexical(MSG_string_too_long, 4u);
        token_cur.lit_type = ty_int;
        token_cur.int_value = 0;
        return;
    }
    uint64_t value = 0;
    int type;
    if (kind == PFX_L || kind == PFX_u) {
        uint16_t u;
        memcpy(&u, s, 2);
        value = u;
        type = kind == PFX_u ? ty_char16 : (settings.flags4 & CFG4_wchar_kw) ? ty_wchar : ty_ushort;
    } else if (kind == PFX_U) {
        uint32_t u;
        memcpy(&u, s, 4);
        value = u;
        type = ty_dchar;
    } else if (content == 1) {
        bool zero_extend = (settings.flags1 & CFG1_char_unsigned) || plain_unsigned;
        value = zero_extend ? (uint64_t)s[0] : (uint64_t)(int64_t)(int8_t)s[0];
        type = plain_unsigned ? ty_uchar : ty_char;
    } else {
        // The first character is the most significant.
        for (uint32_t i = 0; i < content; i++)
            value = value << 8 | s[i];
        type = plain_unsigned ? ty_uint : ty_int;
        if ((int)content > ty_size_table[ty_int])
            type = plain_unsigned ? ty_ulong : ty_long;
    }
    token_cur.int_value = (int64_t)value;
    token_cur.lit_type = (uint8_t)type;
}

// Units of a string literal type.
static uint32_t unit_size(int lit_type)
{
    switch (lit_type) {
    case ty_char:
        return 1;
    case ty_char16: case ty_wchar: case ty_ushort:
        return 2;
    case ty_dchar:
        return 4;
    default:
        token_assert(__LINE__);
    }
}

// Narrow bytes in the form of wide type `to`, appended to the output buffer.
static void widen_narrow(int to, size_t n, const unsigned char *bytes)
{
    if (to == ty_char16) {
        token_utf8_to_utf16(n, bytes);
    } else if (to == ty_dchar) {
        token_utf8_to_utf32(n, bytes);
    } else {
        for (size_t i = 0; i < n; i++)
            out_put16(bytes[i]);
    }
}

char *token_string_concat(int *type_out, uint32_t *length_out)
{
    if (token_cur.code != tok_string)
        token_assert(__LINE__);
    int type = token_cur.lit_type;
    uint32_t unit = unit_size(type);
    if (token_cur.length < unit)
        token_assert(__LINE__);
    ByteBuffer joined;
    bytebuf_write(&joined, token_cur.string, token_cur.length);

    while (token_next() == tok_string) {
        int next_type = token_cur.lit_type;
        uint32_t next_unit = unit_size(next_type);
        if (token_cur.length < next_unit)
            token_assert(__LINE__);
        const unsigned char *bytes = (const unsigned char *)token_cur.string;
        if (next_type == type) {
            bytebuf_set_length(&joined, joined.length() - unit);
            bytebuf_write(&joined, bytes, token_cur.length);
        } else if (type == ty_char && next_unit > 1) {
            // The narrow text so far takes the wide type.
            bytebuf_reset(&token_out);
            widen_narrow(next_type, joined.length() - 1, joined.start);
            bytebuf_reset(&joined);
            bytebuf_write(&joined, token_out.start, token_out.length());
            bytebuf_write(&joined, bytes, token_cur.length);
            type = next_type;
            unit = next_unit;
        } else if (next_type == ty_char && unit > 1) {
            bytebuf_set_length(&joined, joined.length() - unit);
            bytebuf_reset(&token_out);
            widen_narrow(type, token_cur.length - 1, bytes);
            bytebuf_write(&joined, token_out.start, token_out.length());
            const uint32_t zero = 0;
            bytebuf_write(&joined, &zero, unit);
        } else {
            err_error(MSG_concat_mismatch);
            continue;
        }
        if (joined.length() > TOKEN_STRING_MAX) {
            err_lexical(MSG_string_too_long, (unsigned)TOKEN_STRING_MAX);
            err_fatal_out_of_memory();
        }
    }

    uint32_t length = (uint32_t)joined.length();
    char *result = (char *)mem_alloc_bytes(length);
    memcpy(result, joined.start, length);
    *type_out = type;
    *length_out = length;
    return result;
}

char *token_narrow_string(uint32_t *length_out)
{
    int type;
    char *s = token_string_concat(&type, length_out);
    if (type != ty_char)
        err_error(MSG_not_narrow);
    return s;
}

// ---------------------------------------------------------------------------
// Numeric literals

namespace {

enum NumberState {
    NS_zero,       // "0" read
    NS_decimal,
    NS_octal,
    NS_bad_octal,  // an octal literal that met 8 or 9
    NS_hex_prefix, // "0x" read
    NS_hex,
    NS_bin_prefix, // "0b" read
    NS_binary,
    NS_h_hex,      // hexadecimal digits that expect an "h"
    NS_error,
};

}  // namespace

// After a bad digit: the digit itself goes when it is part of the word.
static int swallow_bad_digit(int c)
{
    if (token_class(c) & (CC_ident | CC_digit))
        c = blklst_getc();
    return c;
}

// The value of the collected integer text, as the unsigned 64-bit
// conversion reads it: "0x" and "0b" (followed by a digit of their radix)
// and a leading "0" select the radix; `base16` reads the whole text in
// base 16. Overflow gives UINT64_MAX and sets *overflow.
static uint64_t integer_value(const char *s, size_t n, bool base16, bool *overflow)
{
    *overflow = false;
    size_t i = 0;
    unsigned base = 10;
    if (base16) {
        base = 16;
    } else if (n >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && is_hex_digit(s[2])) {
        base = 16;
        i = 2;
    } else if (n >= 3 && s[0] == '0' && (s[1] == 'b' || s[1] == 'B') && (s[2] == '0' || s[2] == '1')) {
        base = 2;
        i = 2;
    } else if (s[0] == '0') {
        base = 8;
    }
    uint64_t v = 0;
    for (; i < n; i++) {
        int d = hex_value((unsigned char)s[i]);
        if (d < 0 || (unsigned)d >= base)
            break;
        if (*overflow)
            continue;
        if (v > (UINT64_MAX - (unsigned)d) / base) {
            *overflow = true;
            v = UINT64_MAX;
            continue;
        }
        v = v * base + (unsigned)d;
    }
    return v;
}

// The type of an integer constant from its suffixes, radix and value.
static int integer_type(uint64_t v, bool decimal, bool is_unsigned, int longs, bool reported)
{
    bool directive = (lexer_mode & LEX_directive) != 0;
    bool bit63 = (v >> 63) != 0;
    bool above32 = v > 0xFFFFFFFFu;
    bool bit31 = (v & 0x80000000u) != 0;
    auto not_representable = [&reported]() {
        if (!reported)
            err_lexical(MSG_not_representable);
        reported = true;
    };

    if (ty_size_table[ty_int] >= 4) {
        if (!is_unsigned && longs == 0) {
            if (decimal) {
                if (bit63)
                    not_representable();
                return v > 0x7FFFFFFF ? ty_llong : directive ? ty_long : ty_int;
            }
            return bit63 ? ty_ullong : above32 ? ty_llong : bit31 ? ty_uint : directive ? ty_long : ty_int;
        }
        if (is_unsigned && longs == 0)
            return above32 ? ty_ullong : directive ? ty_ulong : ty_uint;
        if (!is_unsigned && longs == 1) {
            if (decimal) {
                if (bit63)
                    not_representable();
                return v > 0x7FFFFFFF ? ty_llong : ty_long;
            }
            return bit63 ? ty_ullong : above32 ? ty_llong : bit31 ? ty_ulong : ty_long;
        }
        if (is_unsigned && longs == 1)
            return above32 ? ty_ullong : ty_ulong;
        if (!is_unsigned)
            return decimal || !bit63 ? ty_llong : ty_ullong;
        return ty_ullong;
    }

    // A 2-byte int.
    if (above32 || longs == 2)
        not_representable();
    if (longs == 2)
        return is_unsigned ? ty_ullong : ty_llong;
    if (!is_unsigned && longs == 0) {
        if (decimal)
            return v > 0x7FFF || directive ? ty_long : ty_int;
        return bit31 ? ty_ulong : v > 0xFFFF || directive ? ty_long : (v & 0x8000) ? ty_uint : ty_int;
    }
    if (is_unsigned && longs == 0)
        return v > 0xFFFF || directive ? ty_ulong : ty_uint;
    if (!is_unsigned)
        return decimal || !bit31 ? ty_long : ty_ulong;
    return ty_ulong;
}

// A floating constant: the collected text is read again, then reading goes
// on in the input.
static int read_float_constant()
{
    const char *text = token_string_buf;
    const size_t n = sb_len;
    size_t i = 0;
    auto peek = [&]() -> int { return i < n ? (unsigned char)text[i] : blklst_cur_char; };
    auto advance = [&]() {
        if (i < n)
            i++;
        else
            blklst_getc();
    };

    static std::string conv;   // the text handed to the conversion
    conv.clear();
    const char *point = localeconv()->decimal_point;
    bool hex = n >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) {
        conv += "0x";
        i = 2;
    }
    auto digit = [hex](int c) { return hex ? is_hex_digit(c) : is_digit(c); };
    while (digit(peek())) {
        conv += (char)peek();
        advance();
    }
    if (peek() == '.') {
        conv += point;
        advance();
        while (digit(peek())) {
            conv += (char)peek();
            advance();
        }
    }
    int e = peek();
    if (hex ? (e == 'p' || e == 'P') : (e == 'e' || e == 'E')) {
        conv += hex ? 'p' : 'e';
        advance();
        if (peek() == '+' || peek() == '-') {
            conv += (char)peek();
            advance();
        }
        if (!is_digit(peek())) {
            err_lexical(MSG_exponent_expected);
            conv += '0';
        }
        while (is_digit(peek())) {
            conv += (char)peek();
            advance();
        }
    } else if (hex) {
        err_lexical(MSG_hex_float_exponent);
        conv += "p0";
    }

    int code = tok_double_const;
    int suffix = peek();
    if (suffix == 'f' || suffix == 'F') {
        code = tok_float_const;
        advance();
    } else if (suffix == 'l' || suffix == 'L') {
        code = (settings.target_env & 0x100) ? tok_real80_const : tok_ldouble_const;
        advance();
    }
    if (i < n)
        err_lexical(MSG_bad_token);   // collected characters that form no part of it

    errno = 0;
    switch (code) {
    case tok_float_const:
        token_cur.real_value.f = strtof(conv.c_str(), nullptr);
        token_cur.lit_type = ty_float;
        break;
    case tok_real80_const:
        token_cur.real_value.x = strtold(conv.c_str(), nullptr);
        token_cur.lit_type = ty_ldouble;
        break;
    default:
        token_cur.real_value.d = strtod(conv.c_str(), nullptr);
        token_cur.lit_type = code == tok_ldouble_const ? ty_ldouble : ty_double;
        break;
    }
    if (errno == ERANGE && !settings.ansi)
        err_warning(WARN_not_representable);
    return set_code(code);
}

static int token_read_number(bool after_dot)
{
    sb_len = 0;
    int c = blklst_cur_char;
    bool strict = settings.ansi != 0;
    if (after_dot) {
        sb_put('.');
        return read_float_constant();
    }

    NumberState st = c == '0' ? NS_zero : NS_decimal;
    sb_put(c);
    c = blklst_getc();
    bool is_float = false;
    bool h_suffix = false;
    for (bool more = true; more;) {
        switch (st) {
        case NS_zero:
            if (c == '.') {
                is_float = true;
                more = false;
            } else if (c >= '0' && c <= '7') {
                st = NS_octal;
            } else if (c == '8' || c == '9' || c == 'e' || c == 'E') {
                if (strict) {
                    is_float = true;
                    more = false;
                } else {
                    st = NS_h_hex;
                }
            } else if (c == 'x' || c == 'X') {
                sb_put(c);
                c = blklst_getc();
                st = NS_hex_prefix;
            } else if ((c == 'b' || c == 'B') && !strict) {
                sb_put(c);
                c = blklst_getc();
                st = NS_bin_prefix;
            } else if (c && strchr("abcdfABCDF", c)) {
                if (strict) {
                    err_lexical(MSG_octal_expected);
                    c = swallow_bad_digit(c);
                    st = NS_error;
                } else {
                    st = NS_h_hex;
                }
            } else if (c == 'h' || c == 'H') {
                st = NS_h_hex;
            } else {
                more = false;
            }
            break;
        case NS_decimal:
            if (is_digit(c)) {
                sb_put(c);
                c = blklst_getc();
            } else if (is_hex_digit(c) || c == 'h' || c == 'H') {
                st = NS_h_hex;
            } else {
                is_float = c == '.';
                more = false;
            }
            break;
        case NS_octal:
        case NS_bad_octal:
            if (c >= '0' && c <= '7') {
                sb_put(c);
                c = blklst_getc();
            } else if (c == '8' || c == '9') {
                st = NS_bad_octal;
                sb_put(c);
                c = blklst_getc();
            } else if (strict && (c == 'e' || c == 'E')) {
                is_float = true;   // "017e1" is a floating constant
                more = false;
            } else if (!strict && (is_hex_digit(c) || c == 'h' || c == 'H')) {
                st = NS_h_hex;
            } else {
                is_float = c == '.';
                more = false;
            }
            break;
        case NS_hex_prefix:
            if (is_hex_digit(c)) {
                st = NS_hex;
            } else if (c == '.' || c == 'p' || c == 'P') {
                is_float = true;
                more = false;
            } else {
                err_lexical(MSG_not_hex_digit, c);
                more = false;
            }
            break;
        case NS_hex:
            if (is_hex_digit(c)) {
                sb_put(c);
                c = blklst_getc();
            } else {
                is_float = c == '.' || c == 'p' || c == 'P';
                more = false;
            }
            break;
        case NS_bin_prefix:
            if (c == '0' || c == '1') {
                st = NS_binary;
            } else if (is_hex_digit(c) || c == 'h' || c == 'H') {
                st = NS_h_hex;
            } else {
                err_lexical(MSG_binary_expected);
                c = swallow_bad_digit(c);
                st = NS_error;
            }
            break;
        case NS_binary:
            if (c == '0' || c == '1') {
                sb_put(c);
                c = blklst_getc();
            } else if (is_hex_digit(c) || c == 'h' || c == 'H') {
                st = NS_h_hex;
            } else {
                more = false;
            }
            break;
        case NS_h_hex:
            if (is_hex_digit(c)) {
                sb_put(c);
                c = blklst_getc();
            } else if (c == 'h' || c == 'H') {
                c = blklst_getc();
                h_suffix = true;
                more = false;
            } else if (c == '.' || memchr(token_string_buf, 'e', sb_len) ||
                       memchr(token_string_buf, 'E', sb_len)) {
                is_float = true;   // "12e5", "1E3"
                more = false;
            } else {
                err_lexical(MSG_not_hex_digit, c);
                more = false;
            }
            break;
        case NS_error:
            if (is_digit(c))
                c = blklst_getc();
            else
                more = false;
            break;
        default:
            token_assert(__LINE__);
        }
    }
    if (is_float)
        return read_float_constant();
    if (st == NS_bad_octal)
        err_lexical(MSG_octal_expected);

    bool overflow = false;
    uint64_t v = sb_len == 1 ? (uint64_t)(token_string_buf[0] - '0')
                             : integer_value(token_string_buf, sb_len, h_suffix, &overflow);
    if (overflow)
        err_lexical(MSG_not_representable);

    // Suffixes, in any order; each role once ("l" twice is long long).
    bool is_unsigned = false;
    int longs = 0;
    for (c = blklst_cur_char;; c = blklst_getc()) {
        if (c == 'u' || c == 'U') {
            if (is_unsigned)
                err_lexical(MSG_bad_token);
            is_unsigned = true;
        } else if (c == 'l' || c == 'L') {
            if (longs == 2)
                err_lexical(MSG_bad_token);
            else if (++longs == 2 && ty_size_table[ty_int] < 4)
                err_lexical(MSG_long_long_16);
        } else {
            break;
        }
    }

    token_cur.int_value = (int64_t)v;
    token_cur.lit_type =
        (uint8_t)integer_type(v, token_string_buf[0] != '0', is_unsigned, longs, overflow);
    return set_code(tok_int_const);
}

// ---------------------------------------------------------------------------
// Saved tokens, lists and replay

static Token *token_alloc()
{
    Token *t = token_free_tokens;
    if (t)
        token_free_tokens = t->next;
    else
        t = (Token *)pool_alloc(sizeof(Token));
    return t;
}

// Frees the text a saved token owns.
static void token_release_text(Token *t)
{
    if (t->code == tok_string || t->code == tok_filename)
        mem_release(t->string);
    else if (t->code == tok_ident && t->ident != t->inline_ident)
        mem_release(t->ident);
}

static void token_release(Token *t)
{
    token_release_text(t);
    t->next = token_free_tokens;
    token_free_tokens = t;
}

Token *token_duplicate()
{
    Token *t = token_alloc();
    *t = token_cur;
    t->pos = token_srcpos();
    t->next = nullptr;
    t->tflags = 0;
    if (token_cur.code == tok_string || token_cur.code == tok_filename) {
        t->string = (char *)mem_alloc_bytes(token_cur.length);
        memcpy(t->string, token_cur.string, token_cur.length);
    } else if (token_cur.code == tok_ident) {
        size_t n = strlen(token_cur.ident);
        if (n <= TOKEN_INLINE_IDENT_MAX) {
            memcpy(t->inline_ident, token_cur.ident, n + 1);
            t->ident = t->inline_ident;
        } else {
            char *text = (char *)mem_alloc_bytes(n + 1);
            memcpy(text, token_cur.ident, n + 1);
            t->ident = text;
        }
    }
    return t;
}

void token_free_list(Token *list)
{
    while (list) {
        Token *next = list->next;
        token_release(list);
        list = next;
    }
}

int token_next()
{
    Token *t = token_replay_list;
    if (!t)
        return token_read(TR_expand);

    Token *next = t->next;
    token_cur = *t;
    token_cur.next = nullptr;
    if (t->code == tok_string || t->code == tok_filename) {
        string_reserve_unchecked(t->length + 1);
        memcpy(token_string_buf, t->string, t->length);
        token_cur.string = token_string_buf;
    } else if (t->code == tok_ident) {
        size_t n = strlen(t->ident);
        memcpy(token_ident_buf, t->ident, n + 1);
        token_cur.ident = token_ident_buf;
        token_ident_hash = ident_hash(token_ident_buf, n);
    }
    if (t->tflags & TKF_free_after_replay)
        token_release(t);
    token_replay_list = next;
    if (!next)
        token_replay_end();
    return token_cur.code;
}

void token_replay_begin(Token *list)
{
    if (!list)
        return;
    if (token_replay_list)
        list_add_first(token_replay_list, &token_replay_stack);
    token_replay_list = list;
    token_cur.pos = list->pos;
}

void token_replay_end()
{
    if (token_replay_stack) {
        void *resumed = token_replay_stack->data;
        list_remove_data(resumed, &token_replay_stack);
        token_replay_list = (Token *)resumed;
    } else {
        token_replay_list = nullptr;
    }
}

void token_push_back()
{
    Token *t = token_duplicate();
    t->tflags |= TKF_free_after_replay;
    token_replay_begin(t);
}

void token_replay_mark_free(Token *list)
{
    for (; list; list = list->next)
        list->tflags |= TKF_free_after_replay;
}

int token_peek()
{
    Token *old = token_duplicate();
    old->tflags |= TKF_free_after_replay;
    token_next();
    int code = token_cur.code;
    token_push_back();
    token_replay_begin(old);
    token_next();
    return code;
}

Token *token_collect_list(int semicolon_after_brace)
{
    Token *head = nullptr;
    Token **tail = &head;
    int depth = 0;
    bool seen_try = false;
    for (;;) {
        Token *t = token_duplicate();
        *tail = t;
        tail = &t->next;
        switch (token_cur.code) {
        case tok_try:
            if (depth == 0)
                seen_try = true;
            break;
        case tok_lbrace:
            depth++;
            break;
        case tok_rbrace:
            if (--depth > 0)
                break;
            if (seen_try) {
                // A function try block goes on with its handlers.
                if (token_next() == tok_catch) {
                    depth = 0;
                    continue;
                }
                token_push_back();
            }
            if (semicolon_after_brace) {
                if (token_next() == tok_semi) {
                    *tail = token_duplicate();
                    return head;
                }
                token_push_back();
            }
            return head;
        case tok_semi:
        case tok_eol:
            if (depth == 0)
                return head;
            break;
        case tok_eof:
            err_report_fatal(MSG_premature_eof);
        default:
            break;
        }
        token_next();
    }
}

void token_set_ident(const char *name)
{
    size_t n = strlen(name);
    if (n >= TOKEN_IDENT_BUF)
        token_assert(__LINE__);
    memcpy(token_ident_buf, name, n + 1);
    token_ident_hash = ident_hash(token_ident_buf, n);
    token_cur.code = tok_ident;
    token_cur.ident = token_ident_buf;
}

void token_set_symbol(Token *token, Symbol *symbol)
{
    // A saved token gives up the text it owned.
    if (token != &token_cur)
        token_release_text(token);
    token->code = tok_symbol;
    token->symbol = symbol;
}

void token_check_extra_semicolon()
{
    if (!token_replay_list && blklst_cur_char == ';')
        err_warning(WARN_extra_semicolon);
}

SourcePos token_srcpos()
{
    return token_replay_list ? token_cur.pos : blklst_srcpos();
}

void token_skip_to(int code)
{
    while (token_cur.code != code) {
        if (token_cur.code == tok_eof)
            err_report_fatal(MSG_premature_eof);
        token_next();
    }
}

void token_expect(int code, int message)
{
    if (token_cur.code != code)
        err_error(message);
    token_next();
}

void token_expect_arg(int code, int message, const char *arg)
{
    if (token_cur.code == code)
        token_next();
    else
        err_error(message, arg);
}

void token_skip_if(int code)
{
    if (token_cur.code == code)
        token_next();
}

bool token_is_blank(int c)
{
    return c == ' ' || c == '\t' || (c == '\n' && !(lexer_mode & LEX_directive));
}

int string_table_search(int n, const char *const *table, const char *s)
{
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int d = strcmp(s, table[mid]);
        if (d == 0)
            return mid;
        if (d < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}
