// The lexer: its state, start-up, identifiers, the scanner and comments.
//
// The lexer reads the characters of the input stack. The current character
// (blklst_cur_char) is always the first one not yet consumed: every reader
// below leaves the character after what it took as the current one.
#include "input/token.h"

#include <cstring>

#include "input/token_internal.h"

[[noreturn]] void token_assert(int line)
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

// The module's state over its files: the current token, the replay list,
// the identifier and string buffers (the string buffer is the standard
// library's), the lexer's modes and the character classes of the keywords'
// language; the saved-token lists' state lives in the token-list file.
struct TokenState {
    Token cur = token_initial();
    Token *replay_list = nullptr;
    char ident_buf[TOKEN_IDENT_BUF] = {};
    uint32_t ident_hash = 0;
    char *string_buf = nullptr;
    size_t string_cap = 0;
    uint32_t sb_len = 0;            // bytes of the literal being built
    uint32_t lexer_mode = 0;
    int filename_mode = 0;
    unsigned char char_class[257] = {};
};
static TokenState token_state;

Token &token_cur = token_state.cur;
Token *&token_replay_list = token_state.replay_list;
char (&token_ident_buf)[TOKEN_IDENT_BUF] = token_state.ident_buf;
uint32_t &token_ident_hash = token_state.ident_hash;
char *&token_string_buf = token_state.string_buf;
size_t &token_string_cap = token_state.string_cap;
uint32_t &sb_len = token_state.sb_len;
uint32_t &lexer_mode = token_state.lexer_mode;
int &token_filename_mode = token_state.filename_mode;
unsigned char (&token_char_class)[257] = token_state.char_class;

void token_reset()
{
    heap_free(token_string_buf);
    bytebuf_free(&token_out);
    token_list_reset();
    token_state = TokenState{};
}

// The UTF-16 and UTF-32 forms of literals are built here.
ByteBuffer token_out;

static bool digraphs()
{
    return (settings.flags3 & CFG3_digraphs) != 0;
}

// ---------------------------------------------------------------------------
// The shared string buffer

// Room for `needed` bytes; a literal may not need more than TOKEN_STRING_MAX.
void string_reserve(size_t needed)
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
void string_reserve_unchecked(size_t needed)
{
    if (needed <= token_string_cap)
        return;
    token_string_buf = (char *)heap_realloc(token_string_buf, needed + 256);
    token_string_cap = needed + 256;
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
                token_assert(TOKEN_IE_token_startup);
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
        token_assert(TOKEN_IE_token_set_codepage);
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
        err_error(MSG_locale_unsupported, name);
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
            if (quote == '"' && token_filename_mode > 0 && !(prefix & PFX_raw)) {
                // A file name: its bytes as they stand, like "..."; the
                // prefix only gives the literal's type.
                int code = read_string_token(PFX_raw_name);
                token_cur.lit_type = (uint8_t)string_lit_type(prefix);
                return code;
            }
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
            token_assert(TOKEN_IE_ident_token);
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
                token_assert(TOKEN_IE_token_read);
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
            // (the library's span routine tests many bytes at a time)
            unsigned char *p = blklst_read_ptr;
            p += strcspn(reinterpret_cast<const char *>(p), "*/\xFF");
            blklst_read_ptr = p;
        }
        c = blklst_getc();
    }
}
