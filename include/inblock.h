// Entry of the input stack.
#pragma once
#include <cstdint>
#include "include/srcpos.h"

enum : uint8_t {
    BLK_text = 2,      // heap text built for this block (a macro's expansion)
    BLK_file = 3,      // a source or include file; text is the current line
    BLK_argument = 4,  // a macro argument being pre-expanded
    BLK_static = 5,    // a text that outlives the block
};

struct InputBlock {
    unsigned char *saved_ptr;   // read position, saved while a block lies above
    unsigned char *text;        // the text being read (NUL-terminated)
    InputBlock *next;           // block below; link of the free list
    uint8_t bflags;             // 0x40: a macro name was expanded while on top
    uint8_t kind;
    uint32_t line_size;         // capacity of a file block's line buffer
    unsigned char *to_free;     // file block: the whole file text
    unsigned char *line_next;   // file block: where the next logical line starts
    SourcePos pos;              // file block: the position being read
};
