// The directives: #define, #undef and #include, conditional compilation,
// #line, #error and #ident, and the dispatch to #pragma.
#include "input/pragma.h"

#include "input/pragma_internal.h"
#include "include/tablecheck.h"

PragmaState pragma_state;

int &pragma_init_seg_level = pragma_state.init_seg_level;
int &pragma_cond_depth = pragma_state.cond_depth;
static uint8_t *&cond_states = pragma_state.cond_states;
static int &cond_capacity = pragma_state.cond_capacity;
static int &dispatch_depth = pragma_state.dispatch_depth;
ListCell *(&pragma_include_aliases)[2] = pragma_state.include_aliases;

// The macro table, the saved stacks and the image range lie in the
// front-end heap; the conditional states and the rebalancing's work array
// are the standard library's.
void pragma_reset()
{
    heap_free(pragma_state.cond_states);
    heap_free_array(pragma_state.balance_work);
    pragma_state = PragmaState{};
}

[[noreturn]] void pragma_assert(int line)
{
    fatal_internal_error("pragma", line);
}

// ---------------------------------------------------------------------------
// Directives
//
// The lexer runs a handler as soon as it has read "#" and a directive name;
// the handler reads the rest of the line, which ends as a tok_eol token
// while the directive flag is set. A handler leaves the current character
// at the line's newline or, when it read the newline as a token, at the
// first character of the next line.

enum : int {
    BODY_MAX = 16368,             // longest replacement text
    MAX_DIRECTIVE_NESTING = 256,  // directives run while another one reads its line
    MAX_INCLUDE_DEPTH = 256,      // files open for reading at once
};

// States of a conditional level.
enum : uint8_t {
    COND_open = 0,    // no group of the conditional has been taken yet
    COND_taken = 1,   // a group was taken, or an #elif came after one
    COND_else = 2,    // "#else" was met
};


static bool digraphs_on()
{
    return (settings.flags3 & CFG3_digraphs) != 0;
}

static bool from_file()
{
    return blklst_top && blklst_top->kind == BLK_file;
}

// Skips a block comment whose "/*" was just read, with the current
// character the one after it. Quietly (for false groups) it only stops at
// the end of input; otherwise an unterminated comment is reported as the
// lexer reports it.
static void skip_block_comment(bool quiet)
{
    if (!quiet) {
        token_skip_block_comment();
        return;
    }
    int c = blklst_cur_char;
    for (;;) {
        if (c == 0)
            return;
        if (c == '*') {
            c = blklst_getc();
            if (c == '/') {
                blklst_getc();
                return;
            }
            continue;
        }
        c = blklst_getc();
    }
}

// Reads up to the newline, which stays the current character.
static void skip_to_newline()
{
    int c = blklst_cur_char;
    while (c != '\n' && c != 0)
        c = blklst_getc();
}

// Reads the rest of the line with string and character literals (and, with
// `angle`, bracketed names) read as units, so that a comment start or a
// quote inside one means nothing. A literal ends at the line end at the
// latest. With `comments`, "//" ends the line and a block comment is
// skipped even across lines; with `splice`, a backslash before the newline
// continues the line.
static void skip_line_scan(bool comments, bool angle, bool splice, bool quiet)
{
    int c = blklst_cur_char;
    int quote = 0;
    while (c != 0 && c != '\n') {
        if (quote) {
            if (c == '\\') {
                c = blklst_getc();
                if (c == '\n' || c == 0)
                    continue;
            } else if (c == quote) {
                quote = 0;
            }
            c = blklst_getc();
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (angle && c == '<') {
            quote = '>';
        } else if (comments && c == '/') {
            c = blklst_getc();
            if (c == '*') {
                blklst_getc();
                skip_block_comment(quiet);
                c = blklst_cur_char;
            } else if (c == '/') {
                skip_to_newline();
                return;
            }
            continue;
        } else if (splice && c == '\\') {
            c = blklst_getc();
            if (c == '\r')
                c = blklst_getc();
            if (c == '\n')
                c = blklst_getc();
            continue;
        }
        c = blklst_getc();
    }
}

static void skip_line(bool quiet)
{
    if (strict()) {
        skip_line_scan(true, false, false, quiet);
        return;
    }
    if (!settings.expand_listing && from_file()) {
        // Cut the line buffer at the read position.
        if (blklst_cur_char != '\n' && blklst_cur_char != 0) {
            blklst_read_ptr += strlen((const char *)blklst_read_ptr);
            blklst_cur_char = '\n';
        }
        return;
    }
    skip_to_newline();
}

void pragma_skip_line()
{
    skip_line(false);
}

void pragma_check_eol()
{
    int c = blklst_cur_char;
    for (;;) {
        switch (c) {
        case ' ': case '\t': case '\v': case '\f': case '\r':
        case MARK_placeholder: case MARK_separator:
            c = blklst_getc();
            continue;
        case '\n': case 0:
            return;
        case '/':
            c = blklst_getc();
            if (c == '/') {
                skip_to_newline();
                return;
            }
            if (c == '*') {
                blklst_getc();
                token_skip_block_comment();
                c = blklst_cur_char;
                continue;
            }
            break;
        default:
            break;
        }
        if (strict())
            err_preprocessor(MSG_eol_expected);
        pragma_skip_line();
        return;
    }
}

// ---------------------------------------------------------------------------
// Dispatch

typedef void (*DirectiveHandler)();

// One row per directive, in the order of the directive table.
#define DIRECTIVE_ROWS(X) \
    X(DIR_define, pragma_define) X(DIR_elif, pragma_elif) X(DIR_else, pragma_else) \
    X(DIR_elseif, pragma_elseif) X(DIR_endif, pragma_endif) X(DIR_error, pragma_error) \
    X(DIR_ident, pragma_ident) X(DIR_if, pragma_if) X(DIR_ifdef, pragma_ifdef) \
    X(DIR_ifndef, pragma_ifndef) X(DIR_include, pragma_include) X(DIR_line, pragma_line) \
    X(DIR_pragma, pragma_pragma) X(DIR_undef, pragma_undef)
#define DIRECTIVE_CODE(code, handler) code,
#define DIRECTIVE_HANDLER(code, handler) handler,
static constexpr int directive_handler_codes[TOKEN_DIRECTIVES] = {DIRECTIVE_ROWS(DIRECTIVE_CODE)};
static_assert(table_in_code_order(directive_handler_codes),
              "the directive handlers are in the order of the directive table");
static const DirectiveHandler directive_handlers[TOKEN_DIRECTIVES] = {DIRECTIVE_ROWS(DIRECTIVE_HANDLER)};
#undef DIRECTIVE_CODE
#undef DIRECTIVE_HANDLER
#undef DIRECTIVE_ROWS

void pragma_directive_dispatch()
{
    int index = token_cur.directive;
    if (index == DIR_unknown) {
        err_lexical(MSG_unknown_directive);
        return;   // the rest of the line is read as ordinary tokens
    }
    if (index < 0 || index >= TOKEN_DIRECTIVES)
        pragma_assert(PRAGMA_IE_directive_index);
    // A directive met while another one reads its line runs inside it.
    if (++dispatch_depth > MAX_DIRECTIVE_NESTING)
        err_report_fatal(MSG_text, "directives nested more than 256 levels deep");
    uint32_t outer = lexer_mode & LEX_directive;
    lexer_mode |= LEX_directive;
    directive_handlers[index]();
    lexer_mode = (lexer_mode & ~LEX_directive) | outer;
    dispatch_depth--;
}

// ---------------------------------------------------------------------------
// #define and #undef

// The file whose macro list receives a definition: the file being read,
// else the main source file.
static SourceFile *defining_file()
{
    InputBlock *f = blklst_current_file();
    if (f && f->pos.Sfilptr && *f->pos.Sfilptr)
        return *f->pos.Sfilptr;
    if (!filetab_files || filetab_count < 1 || !filetab_files[0])
        pragma_assert(PRAGMA_IE_no_file_table);
    return filetab_files[0];
}

static void file_macro_append(SourceFile *file, MacroDef *m)
{
    m->file_next = nullptr;
    if (file->macros_tail)
        *file->macros_tail = m;
    else
        file->macros = m;
    file->macros_tail = &m->file_next;
}

// A new entry that takes the old one's place in its tree.
MacroDef *entry_replacing(MacroDef *old, const char *name)
{
    size_t len = strlen(name);
    MacroDef *m = (MacroDef *)pool_calloc(sizeof(MacroDef) + len);
    memcpy(m->name, name, len + 1);
    if (old) {
        m->left = old->left;
        m->right = old->right;
        m->keyword_code = old->keyword_code;
        m->mflags = old->mflags & MAC_keyword;
    }
    return m;
}

// 1-based position of `name` among the parameters, 0 when absent.
static int param_number(ListCell *params, const char *name, size_t len)
{
    int n = 1;
    for (ListCell *c = params; c; c = c->next, n++) {
        const char *p = (const char *)c->data;
        if (strlen(p) == len && !memcmp(p, name, len))
            return n;
    }
    return 0;
}

static void release_params(ListCell **params)
{
    list_release_with(mem_release, params);
}

ListCell *pragma_define_params(uint8_t *flags, bool *failed)
{
    *failed = false;
    ListCell *params = nullptr;
    int code = token_read(0);
    if (code == tok_rpar)
        return nullptr;
    auto variadic = [&]() {
        *flags |= MAC_variadic;
        list_add_last(mem_copy_string("__VA_ARGS__"), &params);
        code = token_read(0);
    };
    for (;;) {
        if (code == tok_ident) {
            const char *name = token_ident_buf;
            if (param_number(params, name, strlen(name)))
                err_preprocessor(MSG_already_defined, name);
            list_add_last(mem_copy_string(name), &params);
            pragma_listing_ident();
            code = token_read(0);
            if (code == tok_comma) {
                code = token_read(0);
                continue;
            }
            if (code == tok_ellipsis && !strict())
                variadic();   // "name..."
            break;
        }
        if (code == tok_ellipsis && settings.ansi != 'Y') {
            variadic();
            break;
        }
        if (code == tok_ellipsis)
            break;   // strict C89 has no variable arguments: ")" was due
        err_preprocessor(MSG_ident_expected);
        *failed = true;
        break;
    }
    if (!*failed && code != tok_rpar) {
        err_preprocessor(MSG_rpar_expected);
        *failed = true;
    }
    if (*failed) {
        skip_rest_unless_eol(code);
        release_params(&params);
    }
    return params;
}

unsigned char *pragma_body_reserve(size_t n, unsigned char *p)
{
    size_t used = (size_t)(p - pragma_body_buf);
    size_t needed = used + n;
    if (needed > BODY_MAX)
        err_report_fatal(MSG_max_length, "macro text", (unsigned)BODY_MAX);
    if (needed > pragma_body_capacity) {
        size_t cap = pragma_body_capacity * 2;
        if (cap < needed)
            cap = needed;
        if (cap > BODY_MAX)
            cap = BODY_MAX;
        pragma_body_buf = (unsigned char *)mem_resize(pragma_body_buf, cap + 1);
        pragma_body_capacity = cap;
    }
    return pragma_body_buf + used;
}

// The body scanner's output: a write position in the body buffer.
struct BodyWriter {
    size_t w = 0;
    size_t paste_end = (size_t)-1;   // w right after the last paste stored

    unsigned char last() const { return w ? pragma_body_buf[w - 1] : 0; }
    void put(int c)
    {
        pragma_body_reserve(1, pragma_body_buf + w);
        pragma_body_buf[w++] = (unsigned char)c;
    }
    bool after_paste() const { return paste_end == w; }
    void blank()
    {
        if (w && last() != ' ' && !after_paste())
            put(' ');
    }
    void trim()
    {
        while (w && last() == ' ' && !after_paste())
            w--;
    }
};

unsigned char *pragma_define_body(MacroDef *entry)
{
    const bool function_like = !(entry->mflags & MAC_object_like);
    const bool digraphs = digraphs_on();
    BodyWriter b;
    long pending = -1;   // where an unresolved "#" (stringize) was stored
    int quote = 0;
    bool escaped = false;
    int c = blklst_cur_char;

    auto stray_hash = [&]() {
        err_preprocessor(MSG_hash_needs_param);
        pending = -1;
    };

start:
    while (c == ' ' || c == '\t')
        c = blklst_getc();
    while (c != 0 && c != '\n') {
        if (token_class(c) & CC_lead) {
            // A double-byte character: its second byte means nothing.
            b.put(c);
            c = blklst_getc();
            if (c == 0 || c == '\n')
                break;
            b.put(c);
            if (c == MARK_stored)
                b.put(c);
            c = blklst_getc();
            escaped = false;
            continue;
        }
        if (c == MARK_stored) {
            b.put(c);
            b.put(c);
            c = blklst_getc();
            escaped = false;
            continue;
        }
        if (quote) {
            b.put(c);
            if (c == quote && !escaped)
                quote = 0;
            escaped = c == '\\' && !escaped;
            c = blklst_getc();
            continue;
        }
        if (pending >= 0 && c != ' ' && c != '\t' && c != '\r' && c != '/' &&
            !(token_class(c) & CC_ident))
            stray_hash();   // "#" must be followed by a parameter
        switch (c) {
        case ' ':
        case '\t':
            b.blank();
            c = blklst_getc();
            continue;
        case '\r':
            c = blklst_getc();
            continue;
        case '"':
        case '\'':
            quote = c;
            escaped = false;
            b.put(c);
            c = blklst_getc();
            continue;
        case '/': {
            int next = blklst_getc();
            if (next == '*') {
                blklst_getc();
                token_skip_block_comment();
                c = blklst_cur_char;
                if (b.w == 0)
                    goto start;
                b.blank();
                continue;
            }
            if (next == '/') {
                skip_to_newline();
                c = blklst_cur_char;
                continue;
            }
            if (pending >= 0)
                stray_hash();
            b.put('/');
            c = next;
            continue;
        }
        default:
            break;
        }

        // "#", "##", and their digraphs "%:" and "%:%:".
        bool hash = c == '#';
        if (!hash && c == '%' && digraphs) {
            int next = blklst_getc();
            if (next != ':') {
                b.put('%');
                c = next;
                continue;
            }
            hash = true;
            c = '%';   // spelled "%:"
        }
        if (hash) {
            int spelling = c;
            int next = blklst_getc();
            bool paste = next == '#';
            bool half = false;   // "%:%" read, not followed by ":"
            if (!paste && next == '%' && digraphs) {
                next = blklst_getc();
                paste = next == ':';
                half = !paste;
            }
            if (paste) {
                if (pending >= 0)
                    stray_hash();
                b.trim();
                c = blklst_getc();
                while (c == ' ' || c == '\t' || c == '\r')
                    c = blklst_getc();
                if (b.w == 0) {
                    err_preprocessor(MSG_paste_at_edge);   // nothing to paste to
                    continue;
                }
                b.put(MARK_stored);
                b.put(MARK_paste);
                b.paste_end = b.w;
                entry->mflags |= MAC_has_paste;
                continue;
            }
            if (function_like) {
                if (pending >= 0)
                    stray_hash();
                pending = (long)b.w;
            }
            b.put(spelling);
            if (spelling == '%')
                b.put(':');
            if (half) {
                if (pending >= 0)
                    stray_hash();
                b.put('%');
            }
            c = next;
            continue;
        }

        if (token_class(c) & CC_digit) {
            // A number, with what may follow in it ("10L", "1e+5", "0x1F"):
            // none of its letters names a parameter.
            int prev;
            do {
                b.put(c);
                prev = c;
                c = blklst_getc();
            } while ((token_class(c) & (CC_ident | CC_digit)) || c == '.' ||
                     ((c == '+' || c == '-') &&
                      (prev == 'e' || prev == 'E' || prev == 'p' || prev == 'P')));
            continue;
        }

        if (token_class(c) & CC_ident) {
            size_t start = b.w;
            do {
                b.put(c);
                c = blklst_getc();
            } while (token_class(c) & (CC_ident | CC_digit));
            int n = param_number(entry->params, (const char *)pragma_body_buf + start, b.w - start);
            if (n) {
                if (pending >= 0) {
                    // "#" and the blanks after it become the stringize marker.
                    b.w = (size_t)pending;
                    b.put(MARK_stored);
                    b.put(MARK_stringize);
                    pending = -1;
                } else {
                    b.w = start;
                    b.put(MARK_stored);
                }
                b.put(n);
            } else if (pending >= 0) {
                stray_hash();
            }
            continue;
        }

        b.put(c);
        escaped = c == '\\' && !escaped;
        c = blklst_getc();
    }

    if (b.after_paste() && b.w) {
        err_preprocessor(MSG_paste_at_edge);   // nothing to paste to
        b.w -= 2;
        b.paste_end = (size_t)-1;
    }
    if (pending >= 0)
        stray_hash();
    b.trim();
    unsigned char *text = (unsigned char *)pool_alloc(b.w + 1);
    if (!text)
        pragma_assert(PRAGMA_IE_body_no_storage);
    memcpy(text, pragma_body_buf, b.w);
    text[b.w] = 0;
    return text;
}

static bool same_params(ListCell *a, ListCell *b)
{
    for (; a && b; a = a->next, b = b->next)
        if (strcmp((const char *)a->data, (const char *)b->data))
            return false;
    return !a && !b;
}

void pragma_define()
{
    SourceFile *file = defining_file();
    int code = token_read(0);
    if (code != tok_ident) {
        err_preprocessor(MSG_ident_expected);
        skip_rest_unless_eol(code);
        return;
    }
    MacroDef *old = pragma_macro_lookup();
    MacroDef *m = entry_replacing(old, token_ident_buf);
    pragma_listing_ident();
    if (old && (old->mflags & (MAC_defined | MAC_protected))) {
        if (old->mflags & (MAC_protected | MAC_in_expansion)) {
            err_preprocessor(MSG_cannot_redefine, old->name);
            pragma_skip_line();
            return;
        }
        if (!old->text)
            pragma_assert(PRAGMA_IE_redefine_no_text);
    }

    if (blklst_cur_char == '(') {
        blklst_getc();
        bool failed;
        m->params = pragma_define_params(&m->mflags, &failed);
        if (failed)
            return;
        int count = list_length(m->params);
        if (count > PRAGMA_MAX_PARAMS) {
            // More would be read back as marker bytes.
            err_preprocessor(MSG_too_many_params, (unsigned)count, (unsigned)PRAGMA_MAX_PARAMS);
            release_params(&m->params);
            pragma_skip_line();
            return;
        }
    } else {
        m->mflags |= MAC_object_like;
    }
    m->text = pragma_define_body(m);

    if (strict() && old && (old->mflags & MAC_defined) && !(old->mflags & MAC_keyword)) {
        bool same = !strcmp((const char *)old->text, (const char *)m->text) &&
                    (old->mflags & MAC_object_like) == (m->mflags & MAC_object_like) &&
                    same_params(old->params, m->params);
        if (!same)
            err_preprocessor(MSG_already_defined, m->name);
    }

    m->mflags |= MAC_defined;
    macro_store(m);
    writer_hooks.d.define_macro(m);
    file_macro_append(file, m);
    lexer_mode |= LEX_macro_changed;
}

void pragma_undef()
{
    int code = token_read(0);
    if (code != tok_ident) {
        err_preprocessor(MSG_ident_expected);
        skip_rest_unless_eol(code);
        return;
    }
    MacroDef *old = pragma_macro_lookup();
    pragma_listing_ident();
    if (old && (old->mflags & MAC_protected)) {
        err_preprocessor(MSG_cannot_redefine, old->name);
        pragma_check_eol();
        return;
    }
    MacroDef *m = entry_replacing(old, token_ident_buf);
    macro_store(m);
    file_macro_append(defining_file(), m);
    lexer_mode |= LEX_macro_changed;
    pragma_check_eol();
}

// ---------------------------------------------------------------------------
// #include

void pragma_include()
{
    file_check_interrupt();
    int mode = token_filename_mode;
    token_filename_mode = 1;
    int code = token_read(TR_expand);
    token_filename_mode = mode;
    if ((code != tok_string && code != tok_filename) || token_cur.lit_type != ty_char) {
        err_preprocessor(MSG_filespec_expected);
        skip_rest_unless_eol(code);
        return;
    }
    char *name = heap_strdup(token_cur.string);
    int form = code == tok_string ? FILE_INCLUDE_quoted : FILE_INCLUDE_angle;
    pragma_check_eol();
    // The line end is read again once the included file is done.
    if (blklst_cur_char == '\n')
        blklst_ungetc('\n');
    if (settings.expand_listing) {
        blklst_listing_len = 0;
        if (blklst_listing_buf)
            blklst_listing_buf[0] = 0;
    }
    pragma_include_open(form, name);
    heap_free(name);
    blklst_getc();
}

void pragma_include_open(int form, const char *name)
{
    const char *b = name;
    while (*b && isspace((unsigned char)*b))
        b++;
    size_t n = strlen(b);
    while (n && isspace((unsigned char)b[n - 1]))
        n--;
    char *given = (char *)heap_alloc(n + 1);
    memcpy(given, b, n);
    given[n] = 0;

    const char *use = given;
    for (ListCell *c = pragma_include_aliases[(form & FILE_FIND_angle) ? 1 : 0]; c; c = c->next->next) {
        if (!c->next)
            pragma_assert(PRAGMA_IE_alias_no_target);   // a name without its target
        if (!filetab_compare_names((const char *)c->data, given)) {
            use = (const char *)c->next->data;
            break;
        }
    }

    char *found = const_cast<char *>(use);
    if (!file_find_include(form, &found))
        err_report_fatal(MSG_cannot_open_input, use);
    SourceFile *file = filetab_find(found);
    mem_release(found);
    if (file && (file->fflags & SF_once)) {
        // Not read again, but included all the same.
        InputBlock *f = blklst_current_file();
        if (f && f->pos.Sfilptr && *f->pos.Sfilptr)
            list_add_last(file, &(*f->pos.Sfilptr)->includes);
        heap_free(given);
        return;
    }
    if (file_include_depth >= MAX_INCLUDE_DEPTH)
        err_report_fatal(MSG_text, "include files nested more than 256 levels deep");
    lexer_mode |= LEX_included;
    // The file layer searches the name again (with the same includer, so
    // it finds the same file) and tells the D writer the name as given.
    blklst_push(form, BLK_file, use);
    heap_free(given);
}

// ---------------------------------------------------------------------------
// Conditional compilation

void pragma_cond_push()
{
    pragma_cond_depth++;
    if (pragma_cond_depth >= cond_capacity) {
        cond_capacity += 10;
        cond_states = (uint8_t *)heap_realloc(cond_states, (size_t)cond_capacity);
    }
    cond_states[pragma_cond_depth] = COND_open;
}

// Reads and evaluates the condition of #if or #elif: 1 or 0, or -1 when
// something other than the line end follows it.
static int if_condition()
{
    token_read(TR_expand);
    int64_t value = msc_int_const_expr();
    if (token_cur.code != tok_eol && token_cur.code != tok_eof) {
        err_preprocessor(MSG_eol_expected);
        pragma_skip_line();
        return -1;
    }
    return value != 0;
}

// The group that follows is not read.
static void skip_group()
{
    blklst_listing_suspend++;
    pragma_skip_false_group();
}

void pragma_if()
{
    int taken = if_condition();
    if (taken < 0)
        return;   // no level: a later #endif has no #if
    pragma_cond_push();
    if (!taken) {
        blklst_listing_unputc();
        skip_group();
    }
}

static void ifdef(bool wanted)
{
    int code = token_read(0);
    if (code != tok_ident) {
        err_preprocessor(MSG_ident_expected);
        return;
    }
    MacroDef *m = pragma_macro_lookup();
    bool defined = m && (m->mflags & MAC_defined);
    pragma_listing_ident();
    pragma_check_eol();
    pragma_cond_push();
    if (defined != wanted)
        skip_group();
}

void pragma_ifdef()
{
    ifdef(true);
}

void pragma_ifndef()
{
    ifdef(false);
}

// #elif, #elseif or #else in the group being read: the rest of the
// conditional is skipped.
static void leave_group(uint8_t state)
{
    pragma_skip_line();
    if (pragma_cond_depth == 0 || cond_states[pragma_cond_depth] == COND_else) {
        err_preprocessor(MSG_else_without_if);
        return;
    }
    cond_states[pragma_cond_depth] = state;
    skip_group();
}

void pragma_elif()
{
    leave_group(COND_taken);
}

void pragma_elseif()
{
    if (strict())
        err_lexical(MSG_unknown_directive);
    pragma_elif();
}

void pragma_else()
{
    leave_group(COND_else);
}

void pragma_endif()
{
    pragma_check_eol();
    if (pragma_cond_depth == 0)
        err_preprocessor(MSG_endif_without_if);
    else
        pragma_cond_depth--;
}

// The name after "#" in a false group, as a directive index; DIR_none when
// no name follows (the line is skipped without a message).
static int skipped_directive()
{
    int c = blklst_cur_char;
    for (;;) {
        if (c == ' ' || c == '\t' || c == '\r') {
            c = blklst_getc();
            continue;
        }
        if (c == '/') {
            c = blklst_getc();
            if (c != '*')
                return DIR_none;
            blklst_getc();
            skip_block_comment(true);
            c = blklst_cur_char;
            continue;
        }
        break;
    }
    if (!(token_class(c) & CC_ident))
        return DIR_none;
    token_read_identifier();
    if (!strcmp(token_ident_buf, "define"))
        return DIR_define;
    return string_table_search(TOKEN_DIRECTIVES, token_directive_names, token_ident_buf);
}

void pragma_skip_false_group()
{
    const int entry = pragma_cond_depth;
    if (entry < 1)
        pragma_assert(PRAGMA_IE_skip_outside_conditional);
    for (;;) {
        int c = blklst_cur_char;
        switch (c) {
        case ' ': case '\t': case '\r': case '\n': case '\v': case '\f':
            blklst_getc();
            continue;
        case 0:
            err_preprocessor(MSG_eof_before_endif);
            err_report_fatal(MSG_premature_eof);
        case '/':
            c = blklst_getc();
            if (c == '*') {
                blklst_getc();
                skip_block_comment(true);
            } else if (c == '/') {
                skip_to_newline();
            } else {
                skip_line(true);
            }
            continue;
        case '#':
            break;
        case '%':
            if (digraphs_on()) {
                c = blklst_getc();
                if (c == ':')
                    break;
            }
            skip_line(true);
            continue;
        default:
            skip_line(true);
            continue;
        }

        blklst_getc();
        int index = skipped_directive();
        uint8_t &state = cond_states[pragma_cond_depth];
        switch (index) {
        case DIR_if:
        case DIR_ifdef:
        case DIR_ifndef:
            pragma_cond_push();
            skip_line(true);
            break;
        case DIR_elif:
        case DIR_elseif:
            if (state == COND_else)
                err_preprocessor(MSG_else_without_if);
            if (pragma_cond_depth == entry && state == COND_open) {
                // The condition decides whether this group is read.
                pragma_cond_depth--;
                blklst_listing_suspend--;
                blklst_listing_puts("#elif ");
                int taken = if_condition();
                if (taken < 0)
                    return;
                pragma_cond_push();
                if (taken)
                    return;
                blklst_listing_unputc();
                blklst_listing_suspend++;
                break;
            }
            skip_line(true);
            break;
        case DIR_else:
            pragma_check_eol();
            if (state == COND_else)
                err_preprocessor(MSG_else_without_if);
            if (pragma_cond_depth == entry && state == COND_open) {
                state = COND_else;
                blklst_listing_suspend--;
                blklst_listing_puts("#else\n");
                return;
            }
            state = COND_else;
            break;
        case DIR_endif:
            if (pragma_cond_depth == 0)
                pragma_assert(PRAGMA_IE_skip_endif_depth);
            pragma_cond_depth--;
            if (pragma_cond_depth < entry) {
                blklst_listing_suspend--;
                blklst_listing_puts("#endif ");
                if (blklst_cur_char == '\n')
                    blklst_listing_putc('\n');
                pragma_check_eol();
                return;
            }
            pragma_check_eol();
            break;
        case DIR_include:
        case DIR_line:
            // The operand is passed over whole: a name such as <a/*b.h>
            // opens no comment.
            skip_line_scan(strict(), true, false, true);
            break;
        case DIR_define:
            // As the body scanner reads it: literals, comments, spliced lines.
            skip_line_scan(true, false, true, true);
            break;
        case DIR_unknown:
            if (strict())
                err_lexical(MSG_unknown_directive);
            skip_line(true);
            break;
        case DIR_none:
        case DIR_error:
        case DIR_ident:
        case DIR_pragma:
        case DIR_undef:
            skip_line(true);
            break;
        default:
            pragma_assert(PRAGMA_IE_skip_index);
        }
    }
}

void pragma_if_balance_check()
{
    if (pragma_cond_depth != 0)
        err_preprocessor(MSG_eof_before_endif);
}

// ---------------------------------------------------------------------------
// #line, #error, #ident, #pragma

void pragma_line()
{
    int code = token_read(TR_expand);
    if (code != tok_int_const) {
        err_preprocessor(MSG_line_number_expected);
        skip_rest_unless_eol(code);
        return;
    }
    uint64_t number = (uint64_t)token_cur.int_value;
    if (blklst_cur_char == '_') {
        // "12_34": the two numbers are joined as decimal digits.
        blklst_getc();
        code = token_read(TR_expand);
        if (code != tok_int_const) {
            err_preprocessor(MSG_line_number_expected);
            skip_rest_unless_eol(code);
            return;
        }
        uint64_t low = (uint64_t)token_cur.int_value;
        uint64_t scale = 10;
        for (uint64_t v = low; v >= 10; v /= 10)
            scale *= 10;
        number = number * scale + low;
    }
    InputBlock *f = blklst_current_file();
    if (f) {
        int c = blklst_cur_char;
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != 0 && c != MARK_placeholder &&
            c != MARK_separator) {
            err_preprocessor(MSG_bad_token);
            pragma_skip_line();
            return;
        }
        // The next line read gets the number.
        f->pos.Slinnum = (uint32_t)number - 1;
    }
    int mode = token_filename_mode;
    token_filename_mode = 1;
    code = token_read(TR_expand);
    if (code == tok_string) {
        // Only the wide form of C's L"..." is refused (and still used);
        // u"...", U"..." and C++'s L"..." name the file like "...".
        if (token_cur.lit_type == ty_ushort)
            err_preprocessor(MSG_string_expected);
        token_cur.lit_type = ty_char;   // the name is read as a narrow string
        uint32_t length;
        char *name = token_narrow_string(&length);
        f = blklst_current_file();
        if (f)
            f->pos.Sfilptr = filetab_index_of(filetab_add(name));
        mem_release(name);
        code = token_cur.code;
    }
    token_filename_mode = mode;
    if (code != tok_eol && code != tok_eof) {
        err_lexical(MSG_eol_expected);
        pragma_check_eol();
    }
}

void pragma_error()
{
    SourcePos pos = token_srcpos();
    InputBlock *f = blklst_current_file();
    const char *file = f && f->pos.Sfilptr && *f->pos.Sfilptr ? (*f->pos.Sfilptr)->name
                                                               : "preprocessed";
    enum { TEXT_MAX = 79 };
    char text[TEXT_MAX + 1];
    size_t n = 0;
    int c = blklst_cur_char;
    while (c == ' ' || c == '\t')
        c = blklst_getc();
    for (; c != '\n' && c != 0; c = blklst_getc())
        if (n < TEXT_MAX && c != '\r')
            text[n++] = (char)c;
    text[n] = 0;
    printf("Error %s %d: %s\n", file, (int)pos.Slinnum, text);
    fflush(stdout);
    fatal_exit(1);
}

void pragma_ident()
{
    if (strict())
        err_preprocessor(MSG_unrecognized_pragma);
    int code = token_read(TR_expand);
    if (code != tok_string) {
        err_preprocessor(MSG_string_expected);
        skip_rest_unless_eol(code);
        return;
    }
    uint32_t length;
    char *text = token_narrow_string(&length);
    writer_hooks.obj.pragma_b(text);
    mem_release(text);
    if (token_cur.code != tok_eol && token_cur.code != tok_eof) {
        if (strict())
            err_preprocessor(MSG_eol_expected);
        pragma_skip_line();
    }
}
