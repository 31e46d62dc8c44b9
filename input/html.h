// Sources wrapped in HTML: the text of the CODE elements of a page becomes
// the source text, with character references decoded; everything else is
// dropped except line ends, so that line numbers still match the page.
// Also the table of characters that universal character names may denote
// inside identifiers.
#pragma once
#include <cstddef>
#include <cstdint>

struct ByteBuffer;

struct HtmlReader {
    const char *name;               // the file name, for messages
    const unsigned char *start;     // the HTML text
    const unsigned char *end;
    const unsigned char *p;         // read position
    int line;                       // current line, 1 at the start
    ByteBuffer *out;                // the source text being built
    int code_depth;                 // CODE elements open; text is kept while positive
    const unsigned char *name_end;  // first end of an entity name found so far, or null
};

HtmlReader html_reader_init(const char *name, const unsigned char *text, size_t length);
void html_to_source(HtmlReader *reader, ByteBuffer *out);
[[noreturn]] void html_error(HtmlReader *reader, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

bool ucn_is_ident_char(uint32_t code_point);
