// The macro table, the dynamic macros, the collection of a macro call's
// arguments and the `defined` operator; the directives: #define, #undef and
// #include, conditional compilation, #line, #error and #ident; the pragmas;
// the register pseudo-variables; and the macro table's part of the
// precompiled-header image.
#include "input/pragma.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "dwriter/out.h"
#include "dwriter/hooks.h"
#include "dwriter/quillan.h"
#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/bytebuf.h"
#include "include/macrodef.h"
#include "include/settings.h"
#include "include/srcpos.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "input/blklst.h"
#include "input/file.h"
#include "input/filename.h"
#include "input/token.h"
#include "parser/msc.h"
#include "parser/nwc.h"
#include "platform/locale.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

int pragma_init_seg_level = 1;

enum : int {
    MACRO_BUCKETS = 2003,
    ARG_LIMIT = 16000,       // an argument may not reach this many bytes
    ARG_GROWTH = 50,
    BODY_CAPACITY = 80,      // first capacity of the #define body buffer
};

// Message numbers.
enum : MessageId {
    MSG_rpar_expected = 17,
    MSG_ident_expected = 19,
    MSG_arg_count = 26,
    MSG_unterminated_arg = 31,
};
enum : int { WARN_arg_count = 19 };

static MacroDef **pragma_macro_buckets = nullptr;
// Entries in each bucket's tree, kept by macro_store; the depth a tree may
// reach before part of it is rebuilt balanced is measured against it.
static uint32_t *pragma_bucket_sizes = nullptr;
static void macro_store(MacroDef *m);
static void macro_recount_buckets();
unsigned char *pragma_body_buf = nullptr;
size_t pragma_body_capacity = 0;

[[noreturn]] static void pragma_assert(int line)
{
    fatal_internal_error("pragma", line);
}

// ---------------------------------------------------------------------------
// The table

void pragma_macro_table_create()
{
    pragma_macro_buckets = (MacroDef **)mem_alloc_zeroed(MACRO_BUCKETS * sizeof(MacroDef *));
    pragma_bucket_sizes = (uint32_t *)mem_alloc_zeroed(MACRO_BUCKETS * sizeof(uint32_t));
    pragma_body_buf = (unsigned char *)mem_alloc_bytes(BODY_CAPACITY + 1);
    pragma_body_capacity = BODY_CAPACITY;
}

// (first character << 16) + (length << 8) + last character, the same sum
// the lexer forms while it reads an identifier.
uint32_t name_hash(const char *name)
{
    size_t len = strlen(name);
    if (len == 0)
        return 0;
    return ((uint32_t)(unsigned char)name[0] << 16) + ((uint32_t)len << 8) +
           (uint32_t)(unsigned char)name[len - 1];
}

// Order within a bucket: the difference of the first characters as a
// signed byte, then the rest of the names as unsigned bytes. Lookup and
// insertion walk the same path, which is all the tree needs.
static int name_order(const char *a, const char *b)
{
    int d = (int8_t)(uint8_t)((unsigned char)a[0] - (unsigned char)b[0]);
    if (d != 0 || a[0] == 0)
        return d;
    return strcmp(a + 1, b + 1);
}

MacroDef **pragma_macro_slot(uint32_t hash, const char *name)
{
    if (!pragma_macro_buckets)
        pragma_assert(__LINE__);
    MacroDef **link = &pragma_macro_buckets[hash % MACRO_BUCKETS];
    while (MacroDef *m = *link) {
        int d = name_order(name, m->name);
        if (d == 0)
            break;
        link = d < 0 ? &m->left : &m->right;
    }
    return link;
}

MacroDef *pragma_macro_lookup()
{
    return *pragma_macro_slot(token_ident_hash, token_ident_buf);
}

// The slot of `name`, with a new entry without flags in it when the name
// was absent.
static MacroDef *entry_for(const char *name)
{
    MacroDef **slot = pragma_macro_slot(name_hash(name), name);
    if (!*slot) {
        size_t len = strlen(name);
        MacroDef *m = (MacroDef *)pool_calloc(sizeof(MacroDef) + len);
        memcpy(m->name, name, len + 1);
        macro_store(m);
        return m;
    }
    return *slot;
}

MacroDef *pragma_define_macro(const char *text, const char *name)
{
    MacroDef *m = entry_for(name);
    if (m->params)
        pragma_assert(__LINE__);
    m->mflags |= MAC_defined | MAC_object_like;
    m->text = (unsigned char *)pool_strdup(text);
    return m;
}

MacroDef *pragma_define_protected(const char *text, const char *name)
{
    MacroDef *m = pragma_define_macro(text, name);
    m->mflags |= MAC_protected;
    return m;
}

void pragma_define_defined()
{
    MacroDef *m = entry_for("defined");
    m->text = nullptr;
    m->mflags = (uint8_t)((m->mflags & ~MAC_defined) | MAC_protected);
}

MacroDef *pragma_define_keyword(int code, const char *name)
{
    MacroDef *m = entry_for(name);
    m->keyword_code = (uint8_t)code;
    m->mflags |= MAC_keyword;
    return m;
}

// ---------------------------------------------------------------------------
// Dynamic macros

// The text in double quotes, with every backslash and double quote escaped
// (and line ends written as escapes), so that it reads as one well-formed
// string literal whatever the text holds.
char *pragma_quote_string(const char *s)
{
    if (!s)
        return nullptr;
    size_t n = 3;
    for (const char *p = s; *p; p++)
        n += (*p == '\\' || *p == '"' || *p == '\n' || *p == '\r') ? 2 : 1;
    char *q = (char *)heap_alloc(n);
    char *w = q;
    *w++ = '"';
    for (const char *p = s; *p; p++) {
        switch (*p) {
        case '\\': case '"': *w++ = '\\'; *w++ = *p; break;
        case '\n': *w++ = '\\'; *w++ = 'n'; break;
        case '\r': *w++ = '\\'; *w++ = 'r'; break;
        default: *w++ = *p; break;
        }
    }
    *w++ = '"';
    *w = 0;
    return q;
}

char *pragma_dynamic_macro_text(MacroDef *entry)
{
    if (!entry || entry->text)
        pragma_assert(__LINE__);
    const char *name = entry->name;
    InputBlock *f = blklst_current_file();
    if (!strcmp(name, "__LINE__")) {
        if (!f)
            return nullptr;
        char digits[16];
        snprintf(digits, sizeof digits, "%u", f->pos.Slinnum);
        return heap_strdup(digits);
    }
    if (!strcmp(name, "__FILE__")) {
        if (!f || !f->pos.Sfilptr || !*f->pos.Sfilptr)
            return nullptr;
        return pragma_quote_string((*f->pos.Sfilptr)->name);
    }
    // No function is ever being compiled yet, so the function macros give
    // no text.
    if (!strcmp(name, "__FUNC__") || !strcmp(name, "__FUNCTION__") ||
        !strcmp(name, "__PRETTY_FUNCTION__"))
        return nullptr;
    pragma_assert(__LINE__);
}

// ---------------------------------------------------------------------------
// Argument collection

static unsigned char pragma_no_text[1] = {0};

// Double-byte lead byte of the code page in force.
static bool is_lead_byte(int c)
{
    return c >= 0x80 && c <= 0xFF && (token_class(c) & CC_lead);
}

// One argument being read; its storage grows in steps of 50 bytes.
struct ArgReader {
    ByteBuffer buf{ARG_GROWTH};

    void put(int c)
    {
        if (buf.length() + 2 >= ARG_LIMIT) {   // with its terminating zero
            err_preprocessor(MSG_unterminated_arg);
            err_fatal_out_of_memory();
        }
        bytebuf_put_char(&buf, c);
    }
    bool ends_in_blank() const { return buf.length() && buf.cur[-1] == ' '; }
    void blank()
    {
        if (!ends_in_blank())
            put(' ');
    }
    char *take()
    {
        size_t n = buf.length();
        char *s = (char *)heap_alloc(n + 1);
        if (n)
            memcpy(s, buf.start, n);
        s[n] = 0;
        bytebuf_reset(&buf);
        return s;
    }
};

static void free_args(ListCell **args)
{
    list_release_with(heap_free, args);
}

// Skips a block comment whose "/*" was just read; returns the character
// after it (0 at end of input).
static int skip_block_comment()
{
    int c = blklst_getc();
    for (;;) {
        if (c == 0)
            return 0;
        if (c == '*') {
            c = blklst_getc();
            if (c == '/')
                return blklst_getc();
            continue;
        }
        c = blklst_getc();
    }
}

// Skips a line comment whose "//" was just read; returns the line end (or 0).
static int skip_line_comment()
{
    int c;
    while ((c = blklst_getc()) != 0 && c != '\n')
        ;
    return c;
}

// Reads the arguments of a call whose "(" is the current character.
static int read_args(RescanState *rescan_state, ListCell **args_out, MacroDef *entry)
{
    if ((entry->mflags & MAC_object_like) || blklst_cur_char != '(')
        pragma_assert(__LINE__);
    int nparams = list_length(entry->params);
    bool variadic = (entry->mflags & MAC_variadic) != 0;
    ListCell *args = nullptr;
    int nargs = 0;
    int argno = 1;
    int depth = 0;
    int quote = 0;
    bool escaped = false;
    bool switched = false;
    ArgReader arg;

    auto end_arg = [&]() {
        char *s = arg.take();
        if (nparams > 0 || *s) {
            list_add_last(s, &args);
            nargs++;
        } else {
            heap_free(s);
        }
    };

    int c = blklst_getc();
    for (;;) {
        if (c == 0) {
            // The rescanned text ended inside the list: go on in the input
            // that lies outside it, once.
            if (rescan_state && !switched && !blklst_top) {
                switched = true;
                blklst_top = rescan_state->top;
                blklst_read_ptr = rescan_state->read_ptr;
                blklst_cur_char = rescan_state->cur_char;
                c = blklst_getc();
                continue;
            }
            err_preprocessor(MSG_unterminated_arg);
            free_args(&args);
            break;
        }
        if (is_lead_byte(c)) {
            arg.put(c);
            c = blklst_getc();
            if (c == 0)
                continue;
            arg.put(c);
            escaped = false;
            c = blklst_getc();
            continue;
        }
        if (quote) {
            arg.put(c);
            if (c == quote && !escaped)
                quote = 0;
            escaped = c == '\\' && !escaped;
            c = blklst_getc();
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            escaped = false;
            arg.put(c);
            c = blklst_getc();
            continue;
        }
        if (isspace(c)) {
            arg.blank();
            c = blklst_getc();
            continue;
        }
        if (c == '/') {
            int next = blklst_getc();
            if (next == '*' || next == '/') {
                c = next == '*' ? skip_block_comment() : skip_line_comment();
                arg.blank();
                continue;
            }
            arg.put('/');
            c = next;
            continue;
        }
        if (c == ')' && depth == 0) {
            if (arg.ends_in_blank())
                bytebuf_set_length(&arg.buf, arg.buf.length() - 1);
            end_arg();
            break;
        }
        if (c == ',' && depth == 0 && !(variadic && argno == nparams)) {
            end_arg();
            argno++;
            c = blklst_getc();
            continue;
        }
        if (c == '(')
            depth++;
        else if (c == ')')
            depth--;
        arg.put(c);
        c = blklst_getc();
    }

    if (switched) {
        // Hand the outer input's state back and leave the private stack
        // empty, as the rescan left it.
        rescan_state->top = blklst_top;
        rescan_state->read_ptr = blklst_read_ptr;
        rescan_state->cur_char = blklst_cur_char;
        blklst_top = nullptr;
        blklst_read_ptr = pragma_no_text;
    }
    if (c == 0) {
        *args_out = nullptr;
        return 0;
    }
    if (blklst_cur_char != ')')
        pragma_assert(__LINE__);

    if (variadic && nargs == nparams - 1) {
        list_add_last(heap_strdup(""), &args);
        nargs++;
    }
    if (nargs != nparams) {
        if (settings.ansi)
            err_preprocessor(MSG_arg_count, nparams, entry->name, nargs);
        else
            err_warning(WARN_arg_count, nparams, entry->name, nargs);
    }
    *args_out = args;
    return 1;
}

int pragma_macro_collect_args(RescanState *rescan_state, ListCell **args_out, MacroDef *entry)
{
    *args_out = nullptr;
    if (entry->mflags & MAC_object_like)
        return 1;

    // Between the name and "(": blanks, line ends, markers and comments.
    int c = blklst_cur_char;
    int last_skipped = 0;
    for (;;) {
        if (isspace(c) || c == 0xFD || c == 0xFE) {
            last_skipped = c;
            c = blklst_getc();
            continue;
        }
        if (c == '/') {
            int next = blklst_getc();
            if (next == '*' || next == '/') {
                c = next == '*' ? skip_block_comment() : skip_line_comment();
                last_skipped = ' ';
                continue;
            }
            // A lone "/": it is the current character again.
            blklst_ungetc(next);
            blklst_cur_char = '/';
            return 0;
        }
        break;
    }
    if (c != '(') {
        // Not a call: keep the character that separated the name from what
        // follows.
        if (last_skipped) {
            blklst_ungetc(c);
            blklst_cur_char = last_skipped;
        }
        return 0;
    }
    return read_args(rescan_state, args_out, entry);
}

// ---------------------------------------------------------------------------
// `defined` and the expanded-line buffer

int pragma_defined_operator()
{
    int code = token_read(0);
    bool paren = code == tok_lpar;
    if (paren)
        code = token_read(0);
    if (code != tok_ident) {
        err_error(MSG_ident_expected);
        return 0;
    }
    MacroDef *m = pragma_macro_lookup();
    int value = m && (m->mflags & MAC_defined) ? 1 : 0;
    pragma_listing_ident();
    code = token_read(TR_expand);
    if (paren) {
        if (code == tok_rpar)
            token_read(TR_expand);
        else
            err_error(MSG_rpar_expected);
    }
    return value;
}

// Ends the hold the lexer put on the buffer when the identifier began; the
// same flag as the lexer's decides whether there is one.
void pragma_listing_ident()
{
    if (!settings.expand_listing)
        return;
    // A keyword counts as an identifier: its spelling is in the identifier
    // buffer as well.
    if (token_cur.code != tok_ident && token_cur.code >= tok_symbol)
        pragma_assert(__LINE__);
    if (--blklst_listing_suspend < 0)
        pragma_assert(__LINE__);
    blklst_listing_puts(token_ident_buf);
    blklst_listing_putc(blklst_cur_char);
}

// ---------------------------------------------------------------------------
// Directives
//
// The lexer runs a handler as soon as it has read "#" and a directive name;
// the handler reads the rest of the line, which ends as a tok_eol token
// while the directive flag is set. A handler leaves the current character
// at the line's newline or, when it read the newline as a token, at the
// first character of the next line.

enum : MessageId {
    MSG_premature_eof = 2,
    MSG_unrecognized_token = 6,
    MSG_unrecognized_pragma = 15,
    MSG_unknown_directive = 20,
    MSG_eol_expected = 22,
    MSG_line_number_expected = 24,
    MSG_filespec_expected = 27,
    MSG_endif_without_if = 28,
    MSG_eof_before_endif = 29,
    MSG_else_without_if = 30,
    MSG_cannot_redefine = 33,
    MSG_already_defined = 36,
    MSG_cannot_open_input = 49,
    MSG_string_expected = 56,
    MSG_text = 65,
    MSG_paste_at_edge = 79,
    MSG_hash_needs_param = 80,
    MSG_max_length = 83,
    MSG_too_many_params = 84,
};

enum : int {
    BODY_MAX = 16368,             // longest replacement text
    MAX_DIRECTIVE_NESTING = 256,  // directives run while another one reads its line
    MAX_INCLUDE_DEPTH = 256,      // files open for reading at once
};

// Indexes of the directive table (the token value of tok_directive).
enum : int {
    DIR_none = -2,   // "#" without a name, as the false-group reader sees it
    DIR_unknown = -1,
    DIR_define = 0, DIR_elif, DIR_else, DIR_elseif, DIR_endif, DIR_error, DIR_ident,
    DIR_if, DIR_ifdef, DIR_ifndef, DIR_include, DIR_line, DIR_pragma, DIR_undef,
};

// States of a conditional level.
enum : uint8_t {
    COND_open = 0,    // no group of the conditional has been taken yet
    COND_taken = 1,   // a group was taken, or an #elif came after one
    COND_else = 2,    // "#else" was met
};

int pragma_cond_depth = 0;
static uint8_t *cond_states = nullptr;   // indexed by depth; never freed
static int cond_capacity = 0;
static int dispatch_depth = 0;

ListCell *pragma_include_aliases[2] = {nullptr, nullptr};

static bool strict()
{
    return settings.ansi != 0;
}

static bool digraphs_on()
{
    return (settings.flags3 & CFG3_digraphs) != 0;
}

static bool from_file()
{
    return blklst_top && blklst_top->kind == BLK_file;
}

// After an operand that was not what the directive wanted: the rest of the
// line goes, unless the operand was the line end itself.
static void skip_rest_unless_eol(int code)
{
    if (code != tok_eol && code != tok_eof)
        pragma_skip_line();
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

static const DirectiveHandler directive_handlers[TOKEN_DIRECTIVES] = {
    pragma_define, pragma_elif,   pragma_else,    pragma_elseif, pragma_endif,
    pragma_error,  pragma_ident,  pragma_if,      pragma_ifdef,  pragma_ifndef,
    pragma_include, pragma_line,  pragma_pragma,  pragma_undef,
};

void pragma_directive_dispatch()
{
    int index = token_cur.directive;
    if (index == DIR_unknown) {
        err_lexical(MSG_unknown_directive);
        return;   // the rest of the line is read as ordinary tokens
    }
    if (index < 0 || index >= TOKEN_DIRECTIVES)
        pragma_assert(__LINE__);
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
        pragma_assert(__LINE__);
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
static MacroDef *entry_replacing(MacroDef *old, const char *name)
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
        pragma_assert(__LINE__);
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
            pragma_assert(__LINE__);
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
    int form = code == tok_string ? 3 : 6;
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
    for (ListCell *c = pragma_include_aliases[(form & 4) ? 1 : 0]; c; c = c->next->next) {
        if (!c->next)
            pragma_assert(__LINE__);   // a name without its target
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
        pragma_assert(__LINE__);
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
                pragma_assert(__LINE__);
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
            pragma_assert(__LINE__);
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
            err_preprocessor(MSG_unrecognized_token);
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
        if (token_cur.lit_type != ty_char)
            err_preprocessor(MSG_string_expected);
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

// ---------------------------------------------------------------------------
// #pragma
//
// "#pragma" [namespace word] name operands. The name is found in a sorted
// table; its flags say whether "(" follows the name (and ")" ends the
// operands), whether the action reads its own first token, and whether that
// token must be an identifier. A handler reads tokens with expansion, so
// the newline ends the operands as tok_eol.

enum : MessageId {
    MSG_not_power_of_2 = 32,
    MSG_separator_expected = 35,
    MSG_undefined_ident = 38,
    MSG_lpar_expected = 46,
    MSG_cseg_not_global = 78,
    MSG_pop_without_push = 88,
    MSG_locale_unsupported = 94,
    MSG_far16_model = 208,
    MSG_mfc_too_late = 227,
};
enum : int { WARN_unrecognized_pragma = 17 };

// Flags of a pragma table entry.
enum : uint8_t {
    PF_parens = 1,       // "(" follows the name; the operands end at ")"
    PF_own_first = 2,    // the action reads its own first token
    PF_ident_first = 4,  // the first token must be an identifier
};

// The largest packing value taken, so that the packing in force plus one
// stays a positive 32-bit value wherever layout uses it.
enum : int64_t { PACK_MAX = (int64_t)1 << 30 };

// The target environments of the 32-bit flat models (-mx, -mp, -mf, -mn).
enum : uint32_t { TARGET_ENV_32 = 0x1 | 0x8 | 0x40 | 0x100 };

// The decorated name of a symbol is shorter than this.
enum : int { DECORATED_NAME_MAX = 918 };

static ListCell *pack_stack = nullptr;       // saved packing values, newest first
static ListCell *codepage_stack = nullptr;   // saved code pages, newest first
static int codepage_in_force = -1;           // -1: the command line's, settings.dbcs

static bool end_of_line(int code)
{
    return code == tok_eol || code == tok_eof;
}

static int next_token()
{
    return token_read(TR_expand);
}

// The next token read in file-name mode ("<" starts a bracketed name).
static int next_file_name_token()
{
    int mode = token_filename_mode;
    token_filename_mode = 1;
    int code = token_read(TR_expand);
    token_filename_mode = mode;
    return code;
}

static bool target_16bit()
{
    return ty_size_table[ty_int] == 2;
}

static bool is_ident(const char *name)
{
    return token_cur.code == tok_ident && !strcmp(token_ident_buf, name);
}

// The string literals from the current token on as one narrow heap string;
// the token after them is current.
static char *read_narrow_string()
{
    uint32_t length;
    return token_narrow_string(&length);
}

// ---------------------------------------------------------------------------
// Packing and code pages

static void *stack_value(int v)
{
    return (void *)(intptr_t)v;
}

static void pack_default()
{
    settings.pack = settings.struct_align;
}

// The packing value at the current token (an integer constant).
static void pack_value()
{
    int64_t value = msc_int_const_expr();
    if (value != 0 && (value < 0 || (value & (value - 1)) != 0))
        err_preprocessor(MSG_not_power_of_2);
    // Zero, a negative value and one too large for layout restore the
    // default packing: nothing may store an alignment of 0 or less.
    if (value <= 0 || value > PACK_MAX)
        pack_default();
    else
        settings.pack = (int32_t)(value - 1);
}

static int codepage_default()
{
    return settings.dbcs;
}

static int codepage_current()
{
    return codepage_in_force < 0 ? codepage_default() : codepage_in_force;
}

// A code page at the current token (an integer constant).
static void codepage_value()
{
    int64_t value = msc_int_const_expr();
    if (value < 0 || value > 3)
        err_error(MSG_unrecognized_pragma);
    else
        codepage_in_force = (int)value;
}

static void codepage_reset()
{
    if (settings.dbcs > 3) {
        err_error(MSG_unrecognized_pragma);
        codepage_in_force = 0;
    } else {
        codepage_in_force = settings.dbcs;
    }
}

// Skips tokens up to ")" or the line end; that token stays current.
static void skip_to_rpar()
{
    while (token_cur.code != tok_rpar && !end_of_line(token_cur.code))
        next_token();
}

int pragma_pack_or_dbcs(bool is_dbcs)
{
    ListCell **stack = is_dbcs ? &codepage_stack : &pack_stack;
    int result = PRAGMA_continue;
    if (token_cur.code == tok_int_const) {
        if (is_dbcs)
            codepage_value();
        else
            pack_value();
    } else if (is_ident("push")) {
        list_add_first(stack_value(is_dbcs ? codepage_current() : settings.pack), stack);
        if (next_token() != tok_rpar) {
            if (token_cur.code != tok_comma)
                err_error(MSG_separator_expected);
            next_token();
            if (is_dbcs)
                codepage_value();
            else
                pack_value();
        }
    } else if (is_ident("pop")) {
        if (!*stack) {
            err_preprocessor(MSG_pop_without_push);
            result = PRAGMA_failed;
        } else {
            ListCell *top = *stack;
            int value = (int)(intptr_t)top->data;
            list_remove_data(top->data, stack);
            if (is_dbcs)
                codepage_in_force = value;
            else
                settings.pack = value;
            next_token();
            skip_to_rpar();
        }
    } else if (is_dbcs) {
        codepage_reset();
    } else {
        pack_default();
    }
    if (is_dbcs)
        token_set_codepage(codepage_current());
    return result;
}

// ---------------------------------------------------------------------------
// Message and locale

// The locale of that name gives the double-byte lead bytes. The name is
// checked by the run-time stand-in and never reaches the host's locale.
static void select_locale(const char *name)
{
    if (!platform_setlocale(name)) {
        err_error(MSG_locale_unsupported, name);
        return;
    }
    for (int c = 0x81; c <= 0xFF; c++)
        if (platform_locale_lead_byte(c))
            token_char_class[c + 1] |= CC_lead;
}

int pragma_message_or_locale(int which)
{
    if (which != 1 && which != 2)
        pragma_assert(__LINE__);
    bool parens = token_cur.code == tok_lpar;
    if (parens)
        next_token();
    if (token_cur.code != tok_string) {
        err_preprocessor(MSG_string_expected);
        return PRAGMA_failed;
    }
    char *text = read_narrow_string();
    if (which == 1) {
        fputs(text, stdout);
        putchar('\n');
        fflush(stdout);
    } else {
        select_locale(text);
    }
    mem_release(text);
    if (parens) {
        if (token_cur.code != tok_rpar) {
            err_error(MSG_rpar_expected);
            return PRAGMA_failed;
        }
        next_token();
    }
    return PRAGMA_continue;
}

// ---------------------------------------------------------------------------
// Comment

int pragma_comment()
{
    static const char *const kinds[] = {"compiler", "exestr", "lib", "linker", "user"};
    enum { K_compiler, K_exestr, K_lib, K_linker, K_user };
    int kind = string_table_search(5, kinds, token_ident_buf);
    if (kind < 0 || kind == K_user) {
        err_preprocessor(MSG_unrecognized_pragma);
        return PRAGMA_failed;
    }
    if (kind == K_linker) {
        pragma_skip_line();
        return PRAGMA_done;
    }
    char *text = nullptr;
    if (next_token() == tok_comma) {
        if (next_token() != tok_string) {
            err_error(MSG_string_expected);
            return PRAGMA_failed;
        }
        text = read_narrow_string();
    }
    switch (kind) {
    case K_compiler:
        writer_hooks.obj.pragma_c();
        break;
    case K_exestr:
        writer_hooks.obj.pragma_b(text ? text : const_cast<char *>(""));
        break;
    case K_lib:
        writer_hooks.obj.pragma_query(text ? text : "");
        break;
    }
    mem_release(text);
    return PRAGMA_continue;
}

// ---------------------------------------------------------------------------
// The other actions. Each starts with the token after the name (or after
// "(") current, unless its entry reads its own first token.

static int pragma_ignored()
{
    skip_rest_unless_eol(token_cur.code);
    return PRAGMA_done;
}

static int pragma_unrecognized()
{
    return PRAGMA_unrecognized;
}

static int pragma_act_pack()
{
    return pragma_pack_or_dbcs(false);
}

static int pragma_act_dbcs()
{
    return pragma_pack_or_dbcs(true);
}

static int pragma_act_message()
{
    return pragma_message_or_locale(1);
}

static int pragma_act_setlocale()
{
    return pragma_message_or_locale(2);
}

static int pragma_dosseg()
{
    writer_hooks.obj.pragma_a();
    return PRAGMA_continue;
}

static int pragma_includelib()
{
    int code = next_file_name_token();
    if (code != tok_string && code != tok_filename) {
        err_preprocessor(MSG_filespec_expected);
        return PRAGMA_failed;
    }
    writer_hooks.obj.pragma_query(token_cur.string);
    next_token();
    return PRAGMA_continue;
}

static int pragma_init_seg()
{
    static const char *const levels[] = {"compiler", "lib", "user"};
    int index = string_table_search(3, levels, token_ident_buf);
    if (index < 0)
        return PRAGMA_unrecognized;
    pragma_init_seg_level = 3 - index;
    next_token();
    return PRAGMA_continue;
}

static int pragma_mfc()
{
    settings.flags4 |= CFG4_opt_pragma;
    if (lexer_mode & LEX_mfc_decorated)
        err_error(MSG_mfc_too_late);
    return PRAGMA_continue;
}

// The declared symbol named by the current identifier, or null after the
// error 38.
static Symbol *named_symbol()
{
    Symbol *s = sym_lookup_ident(token_ident_buf);
    if (!s)
        err_error(MSG_undefined_ident, token_ident_buf);
    return s;
}

static int pragma_noreturn()
{
    Symbol *s = named_symbol();
    if (!s)
        return PRAGMA_failed;
    s->flags |= SFL_noreturn;
    next_token();
    return PRAGMA_continue;
}

static int pragma_startaddress()
{
    Symbol *s = named_symbol();
    if (!s)
        return PRAGMA_failed;
    writer_hooks.obj.pragma_symbol(s);
    if (sym_is_function(s))
        nwc_pending_mark(s);
    next_token();
    return PRAGMA_continue;
}

static int pragma_once()
{
    InputBlock *f = blklst_current_file();
    if (f && f->pos.Sfilptr && *f->pos.Sfilptr)
        (*f->pos.Sfilptr)->fflags |= SF_once;
    return PRAGMA_continue;
}

// "code_seg" with an optional segment name, "cseg" with an identifier.
static int code_segment(const char *name)
{
    if (nwc_level != 0) {
        err_preprocessor(MSG_cseg_not_global);
        return PRAGMA_failed;
    }
    nwc_flush_pending();
    out_data_stub_call(name);
    return PRAGMA_continue;
}

static int pragma_code_seg()
{
    char *name = token_cur.code == tok_string ? read_narrow_string() : nullptr;
    int result = code_segment(name);
    mem_release(name);
    return result;
}

static int pragma_cseg()
{
    char *name = heap_strdup(token_ident_buf);
    int result = code_segment(name);
    heap_free(name);
    if (result == PRAGMA_continue)
        next_token();
    return result;
}

static int pragma_include_alias()
{
    int code = next_file_name_token();
    if (code != tok_string && code != tok_filename) {
        err_error(MSG_filespec_expected);
        return PRAGMA_failed;
    }
    int kind = code;
    char *given = heap_strdup(token_cur.string);
    if (next_token() != tok_comma) {
        err_error(MSG_separator_expected);
        heap_free(given);
        return PRAGMA_failed;
    }
    if (next_file_name_token() != kind) {
        err_error(MSG_filespec_expected);
        heap_free(given);
        return PRAGMA_failed;
    }
    // The pair is kept for the rest of the run: in the pool, which is
    // released with the heap at the end.
    char *opened = pool_strdup(token_cur.string);
    char *alias = pool_strdup(given);
    heap_free(given);
    ListCell **list = &pragma_include_aliases[kind == tok_string ? 0 : 1];
    list_add_first(opened, list);
    list_add_first(alias, list);
    next_token();
    return PRAGMA_continue;
}

static int pragma_alias()
{
    char *alias_name;
    if (token_cur.code == tok_string) {
        alias_name = read_narrow_string();
    } else if (token_cur.code == tok_ident) {
        Symbol *s = named_symbol();
        if (!s)
            return PRAGMA_failed;
        if (sym_is_function(s))
            nwc_pending_mark(s);
        char decorated[DECORATED_NAME_MAX + 1];
        decorated[0] = 0;
        int n = writer_hooks.obj.query_a(s, decorated);
        if (n < 0 || n >= DECORATED_NAME_MAX)
            pragma_assert(__LINE__);
        decorated[n] = 0;
        alias_name = (char *)mem_copy_string(decorated);
        next_token();
    } else {
        return PRAGMA_unrecognized;
    }
    int result = PRAGMA_continue;
    if (token_cur.code != tok_comma) {
        err_error(MSG_separator_expected);
        result = PRAGMA_failed;
    } else if (next_token() != tok_string) {
        err_error(MSG_string_expected);
        result = PRAGMA_failed;
    } else {
        char *target = read_narrow_string();
        writer_hooks.obj.pragma_text(alias_name, target);
        mem_release(target);
    }
    mem_release(alias_name);
    return result;
}

static int pragma_linkage()
{
    char *name = heap_strdup(token_ident_buf);
    int result = PRAGMA_continue;
    uint32_t bits = 0;
    int kind = 0;
    if (next_token() != tok_comma) {
        err_error(MSG_separator_expected);
        result = PRAGMA_failed;
    } else if (next_token() != tok_ident) {
        err_preprocessor(MSG_ident_expected);
        result = PRAGMA_failed;
    } else if (is_ident("far16")) {
        if (target_16bit()) {
            kind = 3;
            bits = 0x20001000;
        } else {
            kind = 5;
            bits = 0x10000000;
        }
        next_token();
    } else if (is_ident("system")) {
        kind = 1;
        if (target_16bit()) {
            bits = 0x1000;
        } else if (settings.target_env & TARGET_ENV_32) {
            bits = 0x1000008;
        } else {
            // Nothing is applied on such a target.
            err_preprocessor(MSG_far16_model);
            result = PRAGMA_failed;
        }
        if (result == PRAGMA_continue && next_token() == tok_comma) {
            next_token();
            if (is_ident("_cdecl") || is_ident("cdecl")) {
                bits |= 0x10000000;
                kind = 1;
                next_token();
            } else if (is_ident("_pascal") || is_ident("pascal")) {
                bits |= 0x20000000;
                kind = 3;
                next_token();
            } else {
                result = PRAGMA_unrecognized;
            }
        }
    } else {
        result = PRAGMA_unrecognized;
    }
    if (result == PRAGMA_continue)
        nwc_pragma_type(bits, kind, name);
    heap_free(name);
    return result;
}

// ---------------------------------------------------------------------------
// The table and the handler

typedef int (*PragmaAction)();

struct PragmaEntry {
    uint8_t flags;
    PragmaAction action;
};

enum : int { PRAGMA_COUNT = 35 };

static const char *const pragma_names[PRAGMA_COUNT] = {
    "STDC",          "alias",        "align",           "auto_inline",  "cfm_export",
    "code_seg",      "comment",      "cseg",            "dbcs",         "dosseg",
    "function",      "hdrstop",      "include_alias",   "includelib",   "init_seg",
    "inline_depth",  "inline_recursion", "intrinsic",   "linkage",      "message",
    "mfc",           "noreturn",     "once",            "optimize",     "options",
    "pack",          "parameter",    "pascal_object",   "segment",      "setlocale",
    "startaddress",  "template",     "template_access", "trace",        "warning",
};

static const PragmaEntry pragma_entries[PRAGMA_COUNT] = {
    {PF_own_first, pragma_ignored},                      // STDC
    {PF_parens, pragma_alias},                           // alias
    {0, pragma_act_pack},                                // align
    {0, pragma_ignored},                                 // auto_inline
    {PF_ident_first, pragma_unrecognized},               // cfm_export
    {PF_parens, pragma_code_seg},                        // code_seg
    {PF_parens | PF_ident_first, pragma_comment},        // comment
    {PF_ident_first, pragma_cseg},                       // cseg
    {PF_parens, pragma_act_dbcs},                        // dbcs
    {0, pragma_dosseg},                                  // dosseg
    {0, pragma_ignored},                                 // function
    {PF_own_first, pragma_ignored},                      // hdrstop
    {PF_parens | PF_own_first, pragma_include_alias},    // include_alias
    {PF_own_first, pragma_includelib},                   // includelib
    {PF_parens | PF_ident_first, pragma_init_seg},       // init_seg
    {0, pragma_ignored},                                 // inline_depth
    {0, pragma_ignored},                                 // inline_recursion
    {0, pragma_ignored},                                 // intrinsic
    {PF_parens | PF_ident_first, pragma_linkage},        // linkage
    {0, pragma_act_message},                             // message
    {0, pragma_mfc},                                     // mfc
    {PF_parens | PF_ident_first, pragma_noreturn},       // noreturn
    {0, pragma_once},                                    // once
    {0, pragma_ignored},                                 // optimize
    {PF_ident_first, pragma_unrecognized},               // options
    {PF_parens, pragma_act_pack},                        // pack
    {PF_ident_first, pragma_unrecognized},               // parameter
    {0, pragma_unrecognized},                            // pascal_object
    {0, pragma_unrecognized},                            // segment
    {0, pragma_act_setlocale},                           // setlocale
    {PF_parens | PF_ident_first, pragma_startaddress},   // startaddress
    {PF_own_first, pragma_unrecognized},                 // template
    {PF_ident_first, pragma_unrecognized},               // template_access
    {PF_ident_first, pragma_unrecognized},               // trace
    {0, pragma_ignored},                                 // warning
};

// An unrecognized pragma: an error behind a namespace word, else a warning
// outside strict ANSI mode; the rest of the line goes.
static void pragma_not_recognized(bool namespaced)
{
    if (namespaced)
        err_error(MSG_unrecognized_pragma);
    else if (!strict())
        err_warning(WARN_unrecognized_pragma);
    skip_rest_unless_eol(token_cur.code);
}

void pragma_pragma()
{
    static const char *const namespaces[] = {"JVX", "QRX", "VQ"};
    if (next_token() != tok_ident) {
        skip_rest_unless_eol(token_cur.code);
        return;
    }
    bool namespaced = false;
    if (string_table_search(3, namespaces, token_ident_buf) >= 0) {
        namespaced = true;
        if (next_token() != tok_ident) {
            pragma_not_recognized(true);
            return;
        }
    }
    int index = string_table_search(PRAGMA_COUNT, pragma_names, token_ident_buf);
    if (index < 0) {
        pragma_not_recognized(namespaced);
        return;
    }
    const PragmaEntry &entry = pragma_entries[index];
    if (entry.flags & PF_parens) {
        if (next_token() != tok_lpar) {
            err_preprocessor(MSG_lpar_expected);
            pragma_not_recognized(namespaced);
            return;
        }
    }
    if (!(entry.flags & PF_own_first)) {
        next_token();
        if ((entry.flags & PF_ident_first) && token_cur.code != tok_ident) {
            err_preprocessor(MSG_ident_expected);
            pragma_not_recognized(namespaced);
            return;
        }
    }

    switch (entry.action()) {
    case PRAGMA_done:
        return;
    case PRAGMA_unrecognized:
        pragma_not_recognized(namespaced);
        return;
    case PRAGMA_failed:
        skip_rest_unless_eol(token_cur.code);
        return;
    case PRAGMA_continue:
        break;
    default:
        pragma_assert(__LINE__);
    }
    if (entry.flags & PF_parens) {
        if (token_cur.code != tok_rpar) {
            err_preprocessor(MSG_rpar_expected);
            skip_rest_unless_eol(token_cur.code);
            return;
        }
        next_token();
    }
    if (!end_of_line(token_cur.code))
        pragma_not_recognized(namespaced);
}

// ---------------------------------------------------------------------------
// Register pseudo-variables

enum : int { PSEUDO_REGISTERS = 24 };

// Sorted; the index is the register number.
static const char *const pseudo_register_names[PSEUDO_REGISTERS] = {
    "AH",  "AL",  "AX",  "BH",  "BL",  "BP",  "BX",  "CH",  "CL",  "CX",  "DH",  "DI",
    "DL",  "DX",  "EAX", "EBP", "EBX", "ECX", "EDI", "EDX", "ESI", "ESP", "SI",  "SP",
};

static const uint8_t pseudo_register_types[PSEUDO_REGISTERS] = {
    ty_uchar,  ty_uchar,  ty_ushort, ty_uchar,  ty_uchar,  ty_ushort, ty_ushort, ty_uchar,
    ty_uchar,  ty_ushort, ty_uchar,  ty_ushort, ty_uchar,  ty_ushort, ty_ulong,  ty_ulong,
    ty_ulong,  ty_ulong,  ty_ulong,  ty_ulong,  ty_ulong,  ty_ulong,  ty_ushort, ty_ushort,
};

Symbol *pragma_pseudo_register(const char *name)
{
    if (!name || name[0] != '_')
        return nullptr;
    int reg = string_table_search(PSEUDO_REGISTERS, pseudo_register_names, name + 1);
    if (reg < 0)
        return nullptr;
    uint32_t ty = pseudo_register_types[reg];
    if (ty == ty_ulong && target_16bit())
        return nullptr;   // the 32-bit registers do not exist there
    // The symbol lives in the function levels; outside a function body there
    // is none, and the name stays undeclared.
    if (!scopestack_find_level(SCOPE_function))
        return nullptr;
    Symbol *s = scopestack_define(name, SCOPE_function, sc_pseudo);
    s->pseudo_reg = (uint32_t)reg;
    s->type = typenode_new(ty);
    s->type->refcount++;
    sym_table_add(s);
    return s;
}

// ---------------------------------------------------------------------------
// Macro-table relocation for a precompiled-header image
//
// These routines run only when an image is written or loaded, which no
// switch of this tool enables.

PragmaImageRange pragma_ph_range = {0, 0, 0};

static bool in_image(const void *p)
{
    return (uintptr_t)p - pragma_ph_range.base < pragma_ph_range.size;
}

template <typename T>
static void image_move(T **slot)
{
    if (*slot && in_image((const void *)*slot))
        *slot = (T *)((uintptr_t)*slot - (uintptr_t)pragma_ph_range.offset);
}

// Bucket trees are walked with an explicit stack, so that a degenerate
// tree of any depth is safe.
struct MacroWalk {
    MacroDef **items = nullptr;
    size_t count = 0, capacity = 0;

    void push(MacroDef *m)
    {
        if (count == capacity) {
            capacity = capacity ? capacity * 2 : 64;
            items = (MacroDef **)heap_realloc_array(items, capacity, sizeof(MacroDef *));
        }
        items[count++] = m;
    }
    MacroDef *pop() { return items[--count]; }
    ~MacroWalk() { heap_free(items); }
};

// Calls fn on every entry of the tree, each before its links are followed,
// so that fn may relocate them.
template <typename Fn>
static void macro_tree_preorder(MacroDef *root, Fn fn)
{
    MacroWalk stack;
    if (root)
        stack.push(root);
    while (stack.count) {
        MacroDef *m = stack.pop();
        fn(m);
        if (m->right)
            stack.push(m->right);
        if (m->left)
            stack.push(m->left);
    }
}

// Calls fn on every entry of the tree in tree order.
template <typename Fn>
static void macro_tree_walk(MacroDef *root, Fn fn)
{
    MacroWalk stack;
    MacroDef *m = root;
    while (m || stack.count) {
        while (m) {
            stack.push(m);
            m = m->left;
        }
        m = stack.pop();
        fn(m);
        m = m->right;
    }
}

// The work array of the rebalancing; it only grows.
static MacroDef **balance_work = nullptr;
static size_t balance_capacity = 0;

static MacroDef *balanced_tree(MacroDef **items, size_t n)
{
    if (n == 0)
        return nullptr;
    size_t mid = n / 2;
    MacroDef *root = items[mid];
    root->left = balanced_tree(items, mid);
    root->right = balanced_tree(items + mid + 1, n - mid - 1);
    return root;
}

MacroDef **pragma_macro_table_balance()
{
    if (!pragma_macro_buckets)
        pragma_assert(__LINE__);
    for (int b = 0; b < MACRO_BUCKETS; b++) {
        MacroDef *root = pragma_macro_buckets[b];
        if (!root || (!root->left && !root->right))
            continue;
        size_t count = 0;
        macro_tree_walk(root, [&](MacroDef *) { count++; });
        if (count < 3)
            continue;
        if (count > balance_capacity) {
            balance_work = (MacroDef **)heap_realloc_array(balance_work, count, sizeof(MacroDef *));
            balance_capacity = count;
        }
        size_t filled = 0;
        macro_tree_walk(root, [&](MacroDef *m) {
            if (filled < count)
                balance_work[filled] = m;
            filled++;
        });
        if (filled != count)
            pragma_assert(__LINE__);
        pragma_macro_buckets[b] = balanced_tree(balance_work, count);
    }
    return pragma_macro_buckets;
}

// The entries of a tree in tree order, in the work array; their count.
static size_t macro_tree_flatten(MacroDef *root)
{
    size_t count = 0;
    macro_tree_walk(root, [&](MacroDef *) { count++; });
    if (count > balance_capacity) {
        // The standard library's heap: a bucket may hold more entries than
        // one block of the front-end heap has room for.
        balance_work = (MacroDef **)heap_realloc_array(balance_work, count, sizeof(MacroDef *));
        balance_capacity = count;
    }
    size_t filled = 0;
    macro_tree_walk(root, [&](MacroDef *m) { balance_work[filled++] = m; });
    return count;
}

static size_t macro_tree_size(MacroDef *root)
{
    size_t count = 0;
    macro_tree_walk(root, [&](MacroDef *) { count++; });
    return count;
}

static void macro_recount_buckets()
{
    for (int b = 0; b < MACRO_BUCKETS; b++)
        pragma_bucket_sizes[b] = (uint32_t)macro_tree_size(pragma_macro_buckets[b]);
}

// The depth a tree of n entries may have: log to the base 3/2 of n,
// rounded down.  A deeper entry always has an ancestor whose subtree is
// out of balance.
static int macro_depth_limit(uint32_t n)
{
    int limit = 0;
    for (double x = 1.5; x <= n; x *= 1.5)
        limit++;
    return limit;
}

// Stores `m` in the place of its name: over the entry of that name, or at
// the empty link where the name belongs.  Headers define long runs of
// names in sorted order (FOO_1, FOO_2, ...), which would grow a bucket's
// tree into a list; so when a new entry lands deeper than a balanced
// tree of the bucket's size allows, the lowest subtree on its path that
// is out of balance (a child holding more than 2/3 of it) is rebuilt
// balanced.  The tree order stays the same, and so does every lookup's
// result; only the walks get shorter.
static void macro_store(MacroDef *m)
{
    enum { PATH = 128 };
    uint32_t b = name_hash(m->name) % MACRO_BUCKETS;
    MacroDef **path[PATH];
    int depth = 0;
    MacroDef **link = &pragma_macro_buckets[b];
    while (MacroDef *e = *link) {
        int d = name_order(m->name, e->name);
        if (d == 0)
            break;
        if (depth < PATH)
            path[depth] = link;
        depth++;
        link = d < 0 ? &e->left : &e->right;
    }
    if (MacroDef *old = *link) {
        // The new entry takes the old one's place with its links.
        m->left = old->left;
        m->right = old->right;
        *link = m;
        return;
    }
    *link = m;
    uint32_t n = ++pragma_bucket_sizes[b];
    if (depth <= macro_depth_limit(n))
        return;
    if (depth <= PATH) {
        size_t size = 1;   // of the subtree below path[i], the path's side
        MacroDef *child = m;
        for (int i = depth - 1; i >= 0; i--) {
            MacroDef *u = *path[i];
            MacroDef *other = u->left == child ? u->right : u->left;
            size_t whole = size + 1 + macro_tree_size(other);
            if (3 * size > 2 * whole) {
                size_t count = macro_tree_flatten(u);
                *path[i] = balanced_tree(balance_work, count);
                return;
            }
            size = whole;
            child = u;
        }
    }
    // No subtree was out of balance: the bucket's count was behind (an
    // image's tree came in); the whole tree is rebuilt and counted.
    size_t count = macro_tree_flatten(pragma_macro_buckets[b]);
    pragma_macro_buckets[b] = balanced_tree(balance_work, count);
    pragma_bucket_sizes[b] = (uint32_t)count;
}

static void relocate_params(ListCell **link)
{
    for (; *link; link = &(*link)->next) {
        image_move(link);
        image_move((char **)&(*link)->data);
    }
}

// The pointers of one entry of an image.
static void relocate_entry(MacroDef *m)
{
    image_move(&m->left);
    image_move(&m->right);
    image_move(&m->file_next);
    image_move(&m->text);
    relocate_params(&m->params);
}

// Enters an image's entry into the current table in place of an entry of
// the same name, whose tree links it takes over.
static void enter_image_entry(MacroDef *m)
{
    MacroDef **slot = pragma_macro_slot(name_hash(m->name), m->name);
    MacroDef *old = *slot;
    if (old == m)
        return;
    if (old) {
        if (old->mflags & MAC_protected) {
            if (strict())
                err_preprocessor(MSG_already_defined, m->name);
            return;   // a protected entry keeps its place
        }
        if (strict() && (old->mflags & MAC_defined) &&
            (!old->text || !m->text || strcmp((const char *)old->text, (const char *)m->text)))
            err_preprocessor(MSG_already_defined, m->name);
        m->left = old->left;
        m->right = old->right;
    } else {
        m->left = m->right = nullptr;
    }
    macro_store(m);
}

void pragma_ph_relocate_macros(bool check, MacroDef *list)
{
    image_move(&list);
    for (MacroDef *m = list; m; m = m->file_next) {
        relocate_entry(m);
        if (check && !(m->mflags & MAC_protected))
            enter_image_entry(m);
    }
}

void token_list_relocate(Token **link)
{
    while (*link && in_image(*link)) {
        image_move(link);
        Token *t = *link;
        switch (t->code) {
        case tok_string:
        case tok_filename:
            image_move(&t->string);
            break;
        case tok_ident:
            image_move(&t->ident);
            break;
        case tok_symbol:
            image_move(&t->symbol);
            break;
        default:
            break;
        }
        image_move(&t->pos.Sfilptr);
        link = &t->next;
    }
}

void pragma_ph_swap_macro_table(MacroDef **buckets)
{
    image_move(&buckets);
    if (!buckets)
        pragma_assert(__LINE__);
    for (int b = 0; b < MACRO_BUCKETS; b++) {
        image_move(&buckets[b]);
        // The links are moved before the walk follows them.
        macro_tree_preorder(buckets[b], [](MacroDef *m) { relocate_entry(m); });
    }
    MacroDef **replaced = pragma_macro_buckets;
    pragma_macro_buckets = buckets;
    macro_recount_buckets();
    if (!replaced)
        return;
    for (int b = 0; b < MACRO_BUCKETS; b++) {
        macro_tree_walk(replaced[b], [](MacroDef *m) {
            if ((m->mflags & (MAC_defined | MAC_protected)) != MAC_defined || m->params)
                return;
            MacroDef **slot = pragma_macro_slot(name_hash(m->name), m->name);
            if (*slot && (*slot)->params) {
                // A function-like entry of the image gives way to the plain one.
                MacroDef *n = entry_replacing(*slot, m->name);
                n->mflags |= MAC_defined | MAC_object_like;
                n->text = m->text ? (unsigned char *)pool_strdup((const char *)m->text) : nullptr;
                *slot = n;
                return;
            }
            pragma_define_macro((const char *)m->text, m->name);
        });
    }
}
