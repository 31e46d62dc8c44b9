// The input stack of files and macro texts, and the expanded-line buffer.
#pragma once
#include <cstddef>
#include <cstdio>
#include "include/inblock.h"

extern InputBlock *blklst_top;            // top of the stack, null when empty
extern unsigned char *blklst_read_ptr;    // read position in the top block's text
extern int blklst_cur_char;               // last character read, 0 at end of input
extern InputBlock *blklst_file_block;     // innermost block of the file kind
extern SourcePos blklst_last_file_pos;    // position of the last file block popped

InputBlock *blklst_current_file();        // innermost file block, or null
SourcePos blklst_srcpos();                // position of the current file block

// Expanded-line buffer (the "-e" listing of the current line).
extern char *blklst_listing_buf;
extern size_t blklst_listing_len;
void blklst_listing_flush(FILE *stream);

void blklst_push(int flags, int kind, const char *text);
void blklst_push_text(int kind, const char *text);
