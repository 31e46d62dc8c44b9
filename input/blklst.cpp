// The input stack: every character the lexer reads comes from the top block
// of this stack. Exhausted blocks are refilled (a file block gets its next
// logical line from the file layer) or popped. The expanded-line buffer
// collects the current line as the lexer saw it after macro expansion.
#include "input/blklst.h"

#include <cctype>
#include <cstring>

#include "dwriter/quillan.h"
#include "foundation/getcmd.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "input/file.h"
#include "input/pragma.h"
#include "input/token.h"

InputBlock *blklst_top = nullptr;
// The one byte read while the stack is empty, so that reading never needs
// a test for a missing text.
static unsigned char blklst_empty_text[1] = {0};
unsigned char *blklst_read_ptr = blklst_empty_text;
int blklst_cur_char = 0;

InputBlock *blklst_file_block = nullptr;
SourcePos blklst_last_file_pos = {0, nullptr};
int blklst_dbgexpr_raised = 0;

static InputBlock *blklst_free_list = nullptr;

char *blklst_listing_buf = nullptr;
size_t blklst_listing_len = 0;
size_t blklst_listing_cap = 0;
int blklst_listing_suspend = 0;
unsigned blklst_listing_lines = 0;
FILE *blklst_listing_stream = nullptr;

[[noreturn]] static void blklst_assert(int line)
{
    fatal_internal_error("blklst", line);
}

InputBlock *blklst_current_file()
{
    return blklst_file_block;
}

SourcePos blklst_srcpos()
{
    return blklst_file_block ? blklst_file_block->pos : blklst_last_file_pos;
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
        blklst_assert(__LINE__);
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
        blklst_assert(__LINE__);
    blklst_file_block = b;
    block_link(b);
}

void blklst_pop(InputBlock *block)
{
    if (!block || block != blklst_top)
        blklst_assert(__LINE__);
    int kind = block->kind;
    if (kind != BLK_file && !kind_is_text(kind))
        blklst_assert(__LINE__);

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
                blklst_assert(__LINE__);
            // The next pre-include file follows the one that ended, before
            // the rest of the main source file.
            if (!blklst_top->next) {
                const char *name = (const char *)cmd_preinclude_files->data;
                list_remove_data(cmd_preinclude_files->data, &cmd_preinclude_files);
                pragma_include_open(3, name);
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
                quillan_echo_line();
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
// Macro-call expansion texts: built with the preprocessor.

char *blklst_macro_substitute(ListCell *, MacroDef *)
{
    blklst_assert(__LINE__);
}

char *blklst_expand_arg(const char *, MacroDef *)
{
    blklst_assert(__LINE__);
}

char *blklst_rescan(const char *)
{
    blklst_assert(__LINE__);
}

char *blklst_stringize(const char *)
{
    blklst_assert(__LINE__);
}

char *blklst_trim_expansion(char *)
{
    blklst_assert(__LINE__);
}

char *blklst_trim_arg(char *)
{
    blklst_assert(__LINE__);
}

char *blklst_arg_at(int, ListCell *)
{
    blklst_assert(__LINE__);
}
