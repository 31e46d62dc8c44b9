// The input stack of files and macro texts, the expanded-line buffer, and
// the macro-call expansion texts.
#pragma once
#include <cstddef>
#include <cstdio>
#include "include/inblock.h"
#include "include/settings.h"

struct ListCell;
struct MacroDef;

extern InputBlock *&blklst_top;            // top of the stack, null when empty
extern unsigned char *&blklst_read_ptr;    // read position in the top block's text
extern int &blklst_cur_char;               // last character read, 0 at end of input
extern InputBlock *&blklst_file_block;     // innermost block of the file kind
extern SourcePos &blklst_last_file_pos;    // position of the last file block popped
extern int &blklst_dbgexpr_raised;         // set when the debugger-expression text was pushed

InputBlock *blklst_current_file();        // innermost file block, or null
// Position of the current file block; read for every token, so inline.
inline SourcePos blklst_srcpos()
{
    return blklst_file_block ? blklst_file_block->pos : blklst_last_file_pos;
}

// Pushes a block of `kind`. For a file block `text` is the file name and
// `flags` the include form handed to the file layer; for the text kinds
// `text` is the text to read.
void blklst_push(int flags, int kind, const char *text);
void blklst_push_text(int kind, const char *text);
void blklst_pop(InputBlock *block);

// Slow path of reading: refills or pops exhausted blocks.
int blklst_getc_refill();

// Expanded-line buffer (the "-e" listing of the current line).
extern char *&blklst_listing_buf;          // zero-terminated, null until first used
extern size_t &blklst_listing_len;
extern size_t &blklst_listing_cap;
extern int &blklst_listing_suspend;        // nothing is appended while positive
extern unsigned &blklst_listing_lines;     // completed lines
extern FILE *&blklst_listing_stream;       // listing file; this tool never opens one
void blklst_listing_putc(int c);
void blklst_listing_puts(const char *s);
void blklst_listing_unputc();
void blklst_listing_flush(FILE *stream);

// Reads the next character into blklst_cur_char and returns it. Only the
// bytes 0 (end of a text) and 0xFF leave the fast path: (c + 1) & 0xFF is
// 0 or 1 exactly for those two.
inline int blklst_getc()
{
    int c = *blklst_read_ptr++;
    if ((unsigned char)(c + 1) > 1) {
        blklst_cur_char = c;
        if (settings.expand_listing)
            blklst_listing_putc(c);
        return c;
    }
    blklst_read_ptr--;
    return blklst_getc_refill();
}

// Puts back the character just read. The byte is stored only when it
// differs, so that static texts are never written. Nothing happens on an
// empty stack, where there is no text to put it into.
inline void blklst_ungetc(int c)
{
    if (c == 0 || !blklst_top)
        return;
    --blklst_read_ptr;
    if (*blklst_read_ptr != (unsigned char)c)
        *blklst_read_ptr = (unsigned char)c;
}

// Macro-call expansion texts (built with the preprocessor).
char *blklst_macro_substitute(ListCell *args, MacroDef *entry);
void blklst_push_call_expansion(ListCell *args, MacroDef *entry);
extern const char blklst_separator_text[];   // one 0xFE byte, a static text
char *blklst_expand_arg(const char *text, MacroDef *entry);
char *blklst_rescan(const char *text);
char *blklst_stringize(const char *arg);
char *blklst_trim_expansion(char *text);
char *blklst_trim_arg(char *text);
char *blklst_arg_at(int n, ListCell *args);

// Empties the stack without reading its blocks (they lie in the front-end
// heap), frees the listing buffer and puts the rest back to its start.
void blklst_reset();
