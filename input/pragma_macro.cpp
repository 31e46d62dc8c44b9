// The macro table, the dynamic macros, the collection of a macro call's
// arguments and the `defined` operator.
#include "input/pragma_internal.h"

#include <algorithm>

MacroDef **&pragma_macro_buckets = pragma_state.macro_buckets;
uint32_t *&pragma_bucket_sizes = pragma_state.bucket_sizes;
unsigned char *&pragma_body_buf = pragma_state.body_buf;
size_t &pragma_body_capacity = pragma_state.body_capacity;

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

MacroDef **pragma_macro_slot(uint32_t hash, const char *name)
{
    if (!pragma_macro_buckets)
        pragma_assert(PRAGMA_IE_no_macro_table);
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
        pragma_assert(PRAGMA_IE_define_has_params);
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
        pragma_assert(PRAGMA_IE_dynamic_has_text);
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
    // The function being compiled, in double quotes; none outside a body.
    bool pretty = !strcmp(name, "__PRETTY_FUNCTION__");
    if (pretty || !strcmp(name, "__FUNC__") || !strcmp(name, "__FUNCTION__")) {
        Symbol *fn = sym_current_function;
        if (!f || !fn)
            return nullptr;
        return pragma_quote_string(pretty && (settings.flags3 & CFG3_cplusplus) ? cpp_pretty_name(fn) : fn->name);
    }
    pragma_assert(PRAGMA_IE_dynamic_unknown);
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

// Reads the character after a "/". Where the two open a comment, skips it,
// puts the character after the comment in *c and returns true; otherwise
// puts the character read in *c and returns false.
static bool slash_opens_comment(int *c)
{
    int next = blklst_getc();
    if (next == '*' || next == '/') {
        *c = next == '*' ? skip_block_comment() : skip_line_comment();
        return true;
    }
    *c = next;
    return false;
}

// Reads the arguments of a call whose "(" is the current character.
static int read_args(RescanState *rescan_state, ListCell **args_out, MacroDef *entry)
{
    if ((entry->mflags & MAC_object_like) || blklst_cur_char != '(')
        pragma_assert(PRAGMA_IE_args_not_function_like);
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
            if (slash_opens_comment(&c)) {
                arg.blank();
                continue;
            }
            arg.put('/');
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
        if (!settings.expand_listing) {
            // The bytes after it in the current text that this path would
            // take one by one, at once (within the argument's limit).
            const unsigned char *p = blklst_read_ptr, *q = p;
            while (*q > ' ' && *q < 0x7F && *q != '"' && *q != '\'' && *q != '/' && *q != '(' && *q != ')' &&
                   *q != ',')
                q++;
            size_t room = ARG_LIMIT - 2 - arg.buf.length();
            size_t n = std::min((size_t)(q - p), room > 0 ? room - 1 : 0);
            if (n) {
                bytebuf_write(&arg.buf, p, n);
                blklst_read_ptr = const_cast<unsigned char *>(p + n);
            }
        }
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
        pragma_assert(PRAGMA_IE_args_no_rpar);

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
            int next;
            if (slash_opens_comment(&next)) {
                c = next;
                last_skipped = ' ';
                continue;
            }
            // A lone "/": not a call. The "/" is read again, after the
            // character that separated it from the name, when there was one.
            blklst_ungetc(next);
            if (last_skipped && next != 0) {
                blklst_ungetc('/');
                blklst_cur_char = last_skipped;
            } else {
                blklst_cur_char = '/';
            }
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
        pragma_assert(PRAGMA_IE_listing_not_ident);
    if (--blklst_listing_suspend < 0)
        pragma_assert(PRAGMA_IE_listing_suspend);
    blklst_listing_puts(token_ident_buf);
    blklst_listing_putc(blklst_cur_char);
}
