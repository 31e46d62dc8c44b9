// The input stack. Reading from it comes with the source-input module; what
// stands here is the state that diagnostics read.
#include "input/blklst.h"

#include "foundation/util.h"

InputBlock *blklst_top = nullptr;
unsigned char *blklst_read_ptr = nullptr;
int blklst_cur_char = 0;

InputBlock *blklst_file_block = nullptr;
SourcePos blklst_last_file_pos = {0, nullptr};

char *blklst_listing_buf = nullptr;
size_t blklst_listing_len = 0;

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

void blklst_listing_flush(FILE *)
{
    // Nothing is collected until the lexer feeds the buffer.
    if (blklst_listing_buf)
        blklst_assert(__LINE__);
}

// Pushing and reading blocks come with the source-input module.
void blklst_push(int, int, const char *)
{
    blklst_assert(__LINE__);
}

void blklst_push_text(int, const char *)
{
    blklst_assert(__LINE__);
}
