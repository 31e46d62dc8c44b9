// Growable byte and text buffer over the standard library's heap.
#pragma once
#include <cstddef>
#include <cstdint>

struct ByteBuffer {
    unsigned char *start = nullptr;  // first byte of the storage
    unsigned char *end = nullptr;    // one past the last byte of the storage
    unsigned char *cur = nullptr;    // write position; contents are start..cur
    size_t capacity = 0;             // end - start
    size_t increment = 0;            // growth step asked for by the owner

    ByteBuffer() = default;                               // bytebuf_init
    explicit ByteBuffer(size_t inc) : increment(inc) {}   // bytebuf_init_increment
    ~ByteBuffer();                                        // bytebuf_free
    ByteBuffer(const ByteBuffer &) = delete;
    ByteBuffer &operator=(const ByteBuffer &) = delete;

    size_t length() const { return (size_t)(cur - start); }
};

void bytebuf_free(ByteBuffer *b);     // releases the storage; the buffer is empty again
void bytebuf_reset(ByteBuffer *b);
void bytebuf_reserve(ByteBuffer *b, size_t n);
void bytebuf_write(ByteBuffer *b, const void *data, size_t n);
// Appends one byte; the storage grows only when it is full (inline: the
// macro expander and the lexer put their texts together byte by byte).
inline void bytebuf_put_char(ByteBuffer *b, int c)
{
    if (b->cur == b->end)
        bytebuf_reserve(b, 1);
    *b->cur++ = (unsigned char)c;
}
void bytebuf_put_int32(ByteBuffer *b, uint32_t v);
void bytebuf_put_string(ByteBuffer *b, const char *text);
void bytebuf_put_string_alt(ByteBuffer *b, const char *text);
void bytebuf_prepend(ByteBuffer *b, const void *data, size_t n);
void bytebuf_prepend_string(ByteBuffer *b, const char *text);
void bytebuf_wrap(ByteBuffer *b, int c1, int c2);
char *bytebuf_c_string(ByteBuffer *b);
void bytebuf_set_length(ByteBuffer *b, size_t n);
