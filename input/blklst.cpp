// The input stack: every character the lexer reads comes from the top block
// of this stack. Exhausted blocks are refilled (a file block gets its next
// logical line from the file layer) or popped. The expanded-line buffer
// collects the current line as the lexer saw it after macro expansion.
#include "input/blklst.h"

#include <cctype>
#include <cstring>
#include <string>

#include "dwriter/hooks.h"
#include "dwriter/quillan.h"
#include "foundation/err.h"
#include "foundation/getcmd.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/bytebuf.h"
#include "include/list.h"
#include "include/macrodef.h"
#include "include/msgnum.h"
#include "input/file.h"
#include "input/pragma.h"
#include "input/token.h"

// The one byte read while the stack is empty, so that reading never needs
// a test for a missing text.
static unsigned char blklst_empty_text[1] = {0};

// The module's state: the stack and its read position, the innermost file
// block and the last file position, the free list of blocks (front-end
// heap), the listing buffer (the standard library's) and the depth of
// rescans.
struct BlklstState {
    InputBlock *top = nullptr;
    unsigned char *read_ptr = blklst_empty_text;
    int cur_char = 0;
    InputBlock *file_block = nullptr;
    SourcePos last_file_pos = {0, nullptr};
    int dbgexpr_raised = 0;
    InputBlock *free_list = nullptr;
    char *listing_buf = nullptr;
    size_t listing_len = 0;
    size_t listing_cap = 0;
    int listing_suspend = 0;
    unsigned listing_lines = 0;
    FILE *listing_stream = nullptr;
    int rescan_depth = 0;
};
static BlklstState blklst_state;

InputBlock *&blklst_top = blklst_state.top;
unsigned char *&blklst_read_ptr = blklst_state.read_ptr;
int &blklst_cur_char = blklst_state.cur_char;
InputBlock *&blklst_file_block = blklst_state.file_block;
SourcePos &blklst_last_file_pos = blklst_state.last_file_pos;
int &blklst_dbgexpr_raised = blklst_state.dbgexpr_raised;
static InputBlock *&blklst_free_list = blklst_state.free_list;
char *&blklst_listing_buf = blklst_state.listing_buf;
size_t &blklst_listing_len = blklst_state.listing_len;
size_t &blklst_listing_cap = blklst_state.listing_cap;
int &blklst_listing_suspend = blklst_state.listing_suspend;
unsigned &blklst_listing_lines = blklst_state.listing_lines;
FILE *&blklst_listing_stream = blklst_state.listing_stream;
static int &blklst_rescan_depth = blklst_state.rescan_depth;

void blklst_reset()
{
    heap_free(blklst_listing_buf);
    blklst_state = BlklstState{};
}

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    BLKLST_IE_push_text = 88,
    BLKLST_IE_push_file = 108,
    BLKLST_IE_pop_not_top = 116,
    BLKLST_IE_pop_kind = 119,
    BLKLST_IE_preinclude_no_top = 138,
    BLKLST_IE_substitute_no_text = 524,
    BLKLST_IE_rescan_no_text = 640,
    BLKLST_IE_rescan_unbalanced = 763,
};

[[noreturn]] static void blklst_assert(int line)
{
    fatal_internal_error("blklst", line);
}

InputBlock *blklst_current_file()
{
    return blklst_file_block;
}


// ---------------------------------------------------------------------------
// Pushing and popping

// A cleared block, from the free list when one is there.
static InputBlock *block_new()
{
    InputBlock *b = blklst_free_list;
    if (b) {
        blklst_free_list = b->next;
        memset(b, 0, sizeof *b);
    } else {
        b = (InputBlock *)mem_alloc_zeroed(sizeof *b);
    }
    return b;
}

// Links `b` above the current top and starts reading its text.
static void block_link(InputBlock *b)
{
    if (blklst_top)
        blklst_top->saved_ptr = blklst_read_ptr;
    blklst_read_ptr = b->text;
    b->next = blklst_top;
    blklst_top = b;
}

static bool kind_is_text(int kind)
{
    return kind == BLK_text || kind == BLK_argument || kind == BLK_static;
}

void blklst_push_text(int kind, const char *text)
{
    if (!kind_is_text(kind) || !text)
        blklst_assert(BLKLST_IE_push_text);
    InputBlock *b = block_new();
    b->kind = (uint8_t)kind;
    b->text = (unsigned char *)const_cast<char *>(text);
    block_link(b);
}

void blklst_push(int flags, int kind, const char *text)
{
    if (kind != BLK_file) {
        blklst_push_text(kind, text);
        return;
    }
    InputBlock *b = block_new();
    b->kind = BLK_file;
    b->line_size = 80;
    // The file layer reads the file, sets the position's file and the
    // (empty) first line; a file it cannot open ends the run there.
    file_open_source(flags, b, text);
    if (!b->text)
        blklst_assert(BLKLST_IE_push_file);
    blklst_file_block = b;
    block_link(b);
}

void blklst_pop(InputBlock *block)
{
    if (!block || block != blklst_top)
        blklst_assert(BLKLST_IE_pop_not_top);
    int kind = block->kind;
    if (kind != BLK_file && !kind_is_text(kind))
        blklst_assert(BLKLST_IE_pop_kind);

    blklst_top = block->next;
    blklst_read_ptr = blklst_top ? blklst_top->saved_ptr : blklst_empty_text;

    switch (kind) {
    case BLK_text:
        heap_free(block->text);
        break;
    case BLK_file: {
        InputBlock *f = blklst_top;
        while (f && f->kind != BLK_file)
            f = f->next;
        blklst_file_block = f;
        blklst_last_file_pos = block->pos;
        heap_free(block->to_free);
        block->to_free = nullptr;
        if (cmd_preinclude_files) {
            if (!blklst_top)
                blklst_assert(BLKLST_IE_preinclude_no_top);
            // The next pre-include file follows the one that ended, before
            // the rest of the main source file.
            if (!blklst_top->next) {
                const char *name = (const char *)cmd_preinclude_files->data;
                list_remove_data(cmd_preinclude_files->data, &cmd_preinclude_files);
                pragma_include_open(FILE_INCLUDE_quoted, name);
            }
        }
        break;
    }
    default:   // argument and static texts belong to someone else
        break;
    }

    block->next = blklst_free_list;
    blklst_free_list = block;
}

// ---------------------------------------------------------------------------
// Reading

static inline int deliver(int c)
{
    blklst_cur_char = c;
    if (settings.expand_listing)
        blklst_listing_putc(c);
    return c;
}

// Is the debugger-expression text due at the end of the current line of
// file block `b`?
static bool dbgexpr_due(InputBlock *b)
{
    if (!settings.dbgexpr || !b->pos.Sfilptr || !*b->pos.Sfilptr)
        return false;
    return b->pos.Slinnum == (uint32_t)settings.dbgexpr_line &&
           ((*b->pos.Sfilptr)->fflags & SF_main);
}

int blklst_getc_refill()
{
    for (;;) {
        int c = *blklst_read_ptr++;
        if (c)
            return deliver(c);   // a 0xFF is an ordinary character here

        InputBlock *b = blklst_top;
        if (!b) {
            blklst_read_ptr = blklst_empty_text;
            blklst_cur_char = 0;
            return 0;
        }
        if (b->kind == BLK_file) {
            if (dbgexpr_due(b)) {
                // The file block resumes at its line end once the text is read.
                blklst_read_ptr--;
                settings.dbgexpr = 0;
                if (settings.dbgexpr_file) {
                    blklst_push_text(BLK_static, settings.dbgexpr_file);
                    blklst_dbgexpr_raised = 1;
                }
                continue;
            }
            while (file_next_line()) {
                blklst_read_ptr = b->text;
                writer_hooks.d.echo_line();
                c = *blklst_read_ptr;
                if (c) {
                    blklst_read_ptr++;
                    b->saved_ptr = blklst_read_ptr;
                    return deliver(c);
                }
            }
        }
        blklst_pop(b);
    }
}

// ---------------------------------------------------------------------------
// Expanded-line buffer

static bool is_line_end(int c)
{
    return c == '\n' || c == '\v' || c == '\f';
}

void blklst_listing_putc(int c)
{
    if (blklst_listing_suspend > 0 || c == 0xFD)
        return;
    if (blklst_listing_len && is_line_end((unsigned char)blklst_listing_buf[blklst_listing_len - 1])) {
        if (blklst_listing_stream)
            blklst_listing_flush(blklst_listing_stream);
        blklst_listing_len = 0;
        blklst_listing_buf[0] = 0;
        blklst_listing_lines++;
    }
    if (!(settings.flags2 & CFG2_expand) || c == 0)
        return;
    if (blklst_listing_len + 2 > blklst_listing_cap) {
        blklst_listing_cap += 80;
        blklst_listing_buf = (char *)heap_realloc(blklst_listing_buf, blklst_listing_cap);
    }
    blklst_listing_buf[blklst_listing_len++] = (char)c;
    blklst_listing_buf[blklst_listing_len] = 0;
}

void blklst_listing_puts(const char *s)
{
    while (*s)
        blklst_listing_putc((unsigned char)*s++);
}

void blklst_listing_unputc()
{
    if ((settings.flags2 & CFG2_expand) && blklst_listing_suspend == 0 && blklst_listing_len)
        blklst_listing_buf[--blklst_listing_len] = 0;
}

static bool is_blank(int c)
{
    return isspace(c) != 0;
}

// Writes the line with each run of separators turned into one blank where
// the characters on both sides would otherwise fuse into one token, and
// dropped everywhere else.
void blklst_listing_flush(FILE *stream)
{
    if (!blklst_listing_buf)
        return;
    const unsigned char *p = (const unsigned char *)blklst_listing_buf;
    size_t n = blklst_listing_len;
    for (size_t i = 0; i < n; i++) {
        int c = p[i];
        if (c == '\r' || c == '\n')
            continue;
        if (c == 0xFE) {
            size_t j = i;
            while (j < n && p[j] == 0xFE)
                j++;
            if (i > 0 && j < n) {
                int before = p[i - 1], after = p[j];
                if (!is_blank(before) && !is_blank(after) && token_needs_space(before, after))
                    fputc(' ', stream);
            }
            i = j - 1;
            continue;
        }
        fputc(c, stream);
    }
    fputc('\n', stream);
}

// ---------------------------------------------------------------------------
// Macro-call expansion texts
//
// A call is replaced by a text that is already fully expanded: the
// replacement text with its parameters substituted, stringized and pasted,
// then rescanned on a private input stack until no call is left in it.

// Pushed around an expansion so that it cannot fuse with its neighbours.
const char blklst_separator_text[] = "\xFE";

// Rescans nest once per level of calls inside calls (and of arguments that
// hold calls); past this depth the input is taken to recurse without end.
enum : int { BLKLST_MAX_RESCAN_DEPTH = 256 };


static bool is_text_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

static bool is_lead_byte(int c)
{
    return c >= 0x80 && (token_class(c) & CC_lead);
}

static bool is_ident_char(int c)
{
    return (token_class(c) & (CC_ident | CC_digit)) != 0;
}

// The buffer's text, terminated, on the standard library's heap: the
// buffer hands over its own storage rather than a copy of it.
static char *buffer_to_heap(ByteBuffer *b)
{
    bytebuf_put_char(b, 0);
    char *s = (char *)b->start;
    b->start = b->end = b->cur = nullptr;
    b->capacity = 0;
    return s;
}

char *blklst_arg_at(int n, ListCell *args)
{
    if (n < 1)
        return nullptr;
    for (ListCell *c = args; c; c = c->next)
        if (--n == 0)
            return (char *)c->data;
    return nullptr;
}

char *blklst_trim_arg(char *text)
{
    unsigned char *s = (unsigned char *)text;
    size_t w = 0;
    for (size_t r = 0; s[r]; r++)
        if (s[r] != MARK_placeholder && s[r] != MARK_separator)
            s[w++] = s[r];
    while (w && is_text_blank(s[w - 1]))
        w--;
    size_t b = 0;
    while (b < w && is_text_blank(s[b]))
        b++;
    memmove(s, s + b, w - b);
    s[w - b] = 0;
    return text;
}

char *blklst_trim_expansion(char *text)
{
    unsigned char *s = (unsigned char *)text;
    auto edge = [](int c) { return is_text_blank(c) || c == MARK_separator || c == MARK_placeholder; };
    size_t n = strlen(text);
    size_t end = n;
    while (end > 0 && edge(s[end - 1]))
        end--;
    size_t begin = 0;
    while (begin < end && edge(s[begin]))
        begin++;
    // Placeholders of the leading run stay in front, those of the trailing
    // run go to the end; blanks and separators of both runs are dropped.
    size_t w = 0;
    for (size_t i = 0; i < begin; i++)
        if (s[i] == MARK_placeholder)
            s[w++] = MARK_placeholder;
    for (size_t i = begin; i < end; i++)
        s[w++] = s[i];
    for (size_t i = end; i < n; i++)
        if (s[i] == MARK_placeholder)
            s[w++] = MARK_placeholder;
    s[w] = 0;
    return text;
}

char *blklst_stringize(const char *arg)
{
    const unsigned char *s = (const unsigned char *)(arg ? arg : "");
    auto edge = [](int c) { return is_text_blank(c) || c == MARK_separator || c == MARK_placeholder; };
    size_t end = strlen((const char *)s);
    while (end > 0 && edge(s[end - 1]))
        end--;
    size_t i = 0;
    while (i < end && edge(s[i]))
        i++;

    ByteBuffer out(10);
    bytebuf_reserve(&out, 2 * (end - i) + 3);
    bytebuf_put_char(&out, '"');
    int quote = 0;
    bool escaped = false;   // the previous character was an escaping backslash
    for (; i < end; i++) {
        int c = s[i];
        if (c == MARK_no_expand || c == MARK_separator)
            continue;
        if (is_lead_byte(c) && i + 1 < end) {
            // Its second byte may look like a quote or a backslash.
            bytebuf_put_char(&out, c);
            bytebuf_put_char(&out, s[++i]);
            escaped = false;
            continue;
        }
        switch (c) {
        case '"':
            bytebuf_put_char(&out, '\\');
            bytebuf_put_char(&out, '"');
            if (!quote)
                quote = '"';
            else if (quote == '"' && !escaped)
                quote = 0;
            escaped = false;
            break;
        case '\'':
            bytebuf_put_char(&out, '\'');
            if (!quote)
                quote = '\'';
            else if (quote == '\'' && !escaped)
                quote = 0;
            escaped = false;
            break;
        case '\\':
            bytebuf_put_char(&out, '\\');
            if (quote) {
                bytebuf_put_char(&out, '\\');
                escaped = !escaped;
            }
            break;
        case '?':
            bytebuf_put_char(&out, '\\');
            bytebuf_put_char(&out, '?');
            escaped = false;
            break;
        default:
            bytebuf_put_char(&out, c);
            escaped = false;
            break;
        }
    }
    bytebuf_put_char(&out, '"');
    return buffer_to_heap(&out);
}

// A byte after MARK_stored that names a parameter.
static bool is_param_number(int n)
{
    return n >= 1 && n <= PRAGMA_MAX_PARAMS;
}

// Length of the argument text without its trailing blanks and placeholders.
static size_t arg_trimmed_end(const unsigned char *a)
{
    size_t n = strlen((const char *)a);
    while (n && (is_text_blank(a[n - 1]) || a[n - 1] == MARK_placeholder))
        n--;
    return n;
}

static void put_bytes(ByteBuffer *out, const unsigned char *from, const unsigned char *to)
{
    if (to > from)
        bytebuf_write(out, from, (size_t)(to - from));
}

// The pastes whose operands carry no-expansion markers: `a` followed by a
// paste and then `b`, where b starts with an identifier or a digit. True
// when the pair was appended.
static bool paste_marked(ByteBuffer *out, const unsigned char *a, const unsigned char *b,
                         bool b_followed)
{
    const unsigned char *q = b;
    while (is_text_blank(*q) || *q == MARK_placeholder || *q == MARK_no_expand)
        q++;
    if (!is_ident_char(*q))
        return false;
    const unsigned char *b_end = b + strlen((const char *)b);
    if (b_followed)
        b_end = b + arg_trimmed_end(b);
    if (b_end < q)
        b_end = q;
    size_t a_end = arg_trimmed_end(a);

    // Nothing on the left: the right side stays as it was marked.
    if (a_end == 0 && q > b && q[-1] == MARK_no_expand) {
        put_bytes(out, q - 1, b_end);
        return true;
    }
    // A marked identifier that ends the left side: the pasted name is a new
    // name and loses the marker.
    const unsigned char *mark = nullptr;
    for (size_t i = 0; i < a_end; i++)
        if (a[i] == MARK_no_expand)
            mark = a + i;
    if (!mark || !(token_class(mark[1]) & CC_ident))
        return false;
    for (const unsigned char *p = mark + 1; p < a + a_end; p++)
        if (!is_ident_char(*p))
            return false;
    put_bytes(out, a, mark);
    put_bytes(out, mark + 1, a + a_end);
    put_bytes(out, q, b_end);
    return true;
}

char *blklst_macro_substitute(ListCell *args, MacroDef *entry)
{
    if (!entry || !entry->text)
        blklst_assert(BLKLST_IE_substitute_no_text);
    const unsigned char *p = entry->text;
    static const unsigned char none[1] = {0};
    auto arg = [&](int n) {
        const char *a = blklst_arg_at(n, args);
        return a ? (const unsigned char *)a : none;
    };

    ByteBuffer out(10);
    bytebuf_reserve(&out, strlen((const char *)p) + 1);
    bool preceded = false;   // the item comes right after a paste
    while (*p) {
        if (*p != MARK_stored) {
            bytebuf_put_char(&out, *p++);
            preceded = false;
            continue;
        }
        int k = p[1];
        if (k == 0)
            break;   // a lone marker byte at the end
        if (k == MARK_stringize) {
            if (!p[2])
                break;
            char *s = blklst_stringize((const char *)arg(p[2]));
            bytebuf_put_string(&out, s);
            heap_free(s);
            p += 3;
            preceded = false;
            continue;
        }
        if (k == MARK_paste) {
            p += 2;
            preceded = true;
            continue;   // the next item is decoded with the mark
        }
        if (k == MARK_stored) {
            bytebuf_put_char(&out, MARK_stored);
            p += 2;
            preceded = false;
            continue;
        }

        // Parameter k.
        const unsigned char *a = arg(k);
        bool followed = p[2] == MARK_stored && p[3] == MARK_paste;
        if (!preceded && !followed) {
            char *r = blklst_rescan((const char *)a);
            bytebuf_put_string(&out, blklst_trim_arg(r));
            heap_free(r);
            p += 2;
            continue;
        }
        if (followed && p[4] == MARK_stored && is_param_number(p[5])) {
            bool b_followed = p[6] == MARK_stored && p[7] == MARK_paste;
            if (paste_marked(&out, a, arg(p[5]), b_followed)) {
                p += 6;
                preceded = false;
                continue;
            }
        }
        // Next to a paste the raw argument is appended: pasting is plain
        // concatenation, and the rescan reads the joined text again.
        const unsigned char *b = a;
        const unsigned char *e = a + strlen((const char *)a);
        if (preceded)
            while (b < e && (is_text_blank(*b) || *b == MARK_placeholder || *b == MARK_no_expand))
                b++;
        if (followed)
            e = b + arg_trimmed_end(b);
        put_bytes(&out, b, e);
        p += 2;
        preceded = false;
    }
    list_release_with(heap_free, &args);
    return buffer_to_heap(&out);
}

char *blklst_expand_arg(const char *text, MacroDef *entry)
{
    entry->mflags |= MAC_in_expansion;
    char *r = blklst_rescan(text);
    entry->mflags &= (uint8_t)~MAC_in_expansion;
    blklst_trim_expansion(r);
    if (!*r) {
        heap_free(r);
        r = heap_strdup("\xFD");
    }
    return r;
}

static bool is_blank_after_call(int c)
{
    return c == 0 || is_text_blank(c);
}

// Replaces a call whose arguments were just collected by its fully expanded
// text: the character after the call is put back, the substituted text is
// rescanned, and the result is pushed as a text block marked as rescanned,
// behind a separator unless a blank follows the call.
void blklst_push_call_expansion(ListCell *args, MacroDef *m)
{
    // After the arguments the current character is the closing ")".
    int after = (m->mflags & MAC_object_like) ? blklst_cur_char : blklst_getc();
    blklst_ungetc(after);
    char *substituted = blklst_macro_substitute(args, m);
    char *expansion = blklst_expand_arg(substituted, m);
    heap_free(substituted);
    if (!is_blank_after_call(after))
        blklst_push_text(BLK_static, blklst_separator_text);
    blklst_push_text(BLK_text, expansion);
    blklst_top->bflags |= 0x40;
}

char *blklst_rescan(const char *text)
{
    if (!text)
        blklst_assert(BLKLST_IE_rescan_no_text);
    if (++blklst_rescan_depth > BLKLST_MAX_RESCAN_DEPTH)
        err_report_fatal(MSG_text, "macro expansions nested more than 256 levels deep");

    // The outer input waits while the text is read on a stack of its own;
    // a call's arguments may still run on into it.
    RescanState outer = {blklst_top, blklst_read_ptr, blklst_cur_char};
    uint32_t saved_hash = token_ident_hash;
    std::string saved_ident = token_ident_buf;
    blklst_top = nullptr;
    blklst_read_ptr = blklst_empty_text;
    int suspend = ++blklst_listing_suspend;

    blklst_push_text(BLK_argument, text);
    blklst_getc();

    ByteBuffer out(10);
    bytebuf_reserve(&out, strlen(text) + 1);
    std::string name;
    int quote = 0;
    bool escaped = false;
    int prev = 0;   // the last character copied
    for (;;) {
        int c = blklst_cur_char;
        if (c == 0)
            break;
        if (is_lead_byte(c)) {
            bytebuf_put_char(&out, c);
            c = blklst_getc();
            if (c) {
                bytebuf_put_char(&out, c);
                blklst_getc();
            }
            prev = 0;
            escaped = false;
            continue;
        }
        if (quote) {
            // Nothing inside a literal is expanded.
            bytebuf_put_char(&out, c);
            if (c == quote && !escaped)
                quote = 0;
            escaped = c == '\\' && !escaped;
            prev = c;
            blklst_getc();
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            escaped = false;
            bytebuf_put_char(&out, c);
            prev = c;
            blklst_getc();
            continue;
        }
        bool marked = c == MARK_no_expand;
        if (marked) {
            bytebuf_put_char(&out, c);
            prev = c;
            c = blklst_getc();
        }
        if (!(token_class(c) & CC_ident)) {
            if (!marked) {
                bytebuf_put_char(&out, c);
                prev = c;
                if (!settings.expand_listing) {
                    // The bytes after it in the current text that this
                    // branch would take one by one: no name, literal,
                    // marker or double-byte character starts among them.
                    const unsigned char *p = blklst_read_ptr, *q = p;
                    while (*q && *q < 0x80 && *q != '"' && *q != '\'' && !(token_class(*q) & CC_ident))
                        q++;
                    if (q != p) {
                        bytebuf_write(&out, p, (size_t)(q - p));
                        prev = q[-1];
                        blklst_read_ptr = const_cast<unsigned char *>(q);
                    }
                }
                blklst_getc();
            }
            continue;
        }

        // An identifier, read whole.
        InputBlock *began = blklst_top;
        name.clear();
        do {
            name += (char)c;
            if (!settings.expand_listing) {
                // The rest of the name that lies in the current text, at once.
                const unsigned char *p = blklst_read_ptr, *q = p;
                while (*q && *q != 0xFF && is_ident_char(*q))
                    q++;
                name.append((const char *)p, (size_t)(q - p));
                blklst_read_ptr = const_cast<unsigned char *>(q);
            }
            c = blklst_getc();
        } while (is_ident_char(c));
        bool rescanned = began && (began->bflags & 0x40) && blklst_top && (blklst_top->bflags & 0x40);
        MacroDef *m = nullptr;
        bool after_digit = token_class(prev) & CC_digit;
        if (!marked && !rescanned)
            m = *pragma_macro_slot(name_hash(name.c_str()), name.c_str());
        if (after_digit && m) {
            // Letters right after digits are the rest of a number, unless
            // they can be no part of one ("2X"): the lexer then reads them
            // as a name of their own, which must still never expand inside
            // its own expansion. Nothing else is done to them here.
            char first = name[0];
            bool number_letter = strchr("abcdefABCDEFhHuUlLpP", first) ||
                                 (prev == '0' && strchr("xXbB", first));
            if (number_letter || !(m->mflags & MAC_in_expansion))
                m = nullptr;
        }
        prev = (unsigned char)name.back();
        if (!m || !(m->mflags & MAC_defined)) {
            bytebuf_write(&out, name.data(), name.size());
            continue;
        }
        if (m->mflags & MAC_in_expansion) {
            // Its own expansion is being read: it stays as it is, for good.
            bytebuf_put_char(&out, MARK_no_expand);
            bytebuf_write(&out, name.data(), name.size());
            continue;
        }
        if (!m->text) {
            char *dynamic = pragma_dynamic_macro_text(m);
            blklst_ungetc(blklst_cur_char);
            if (dynamic)
                blklst_push_text(BLK_text, dynamic);
            blklst_getc();
            continue;
        }
        ListCell *args = nullptr;
        if (!pragma_macro_collect_args(&outer, &args, m)) {
            bytebuf_write(&out, name.data(), name.size());
            continue;
        }
        blklst_push_call_expansion(args, m);
        blklst_push_text(BLK_static, blklst_separator_text);
        blklst_getc();
    }

    if (blklst_listing_suspend != suspend || blklst_top)
        blklst_assert(BLKLST_IE_rescan_unbalanced);
    blklst_listing_suspend--;
    blklst_top = outer.top;
    blklst_read_ptr = outer.read_ptr;
    blklst_cur_char = outer.cur_char;
    memcpy(token_ident_buf, saved_ident.c_str(), saved_ident.size() + 1);
    token_ident_hash = saved_hash;
    blklst_rescan_depth--;
    return buffer_to_heap(&out);
}
