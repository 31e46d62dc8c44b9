// Growable byte and text buffer over the standard library's heap.
#include "include/bytebuf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/util.h"

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    BYTEBUF_IE_set_length = 148,
};

[[noreturn]] static void bytebuf_assert(int line)
{
    fatal_internal_error("bytebuf", line);
}

// The buffer lives below the front end's own heap and its error reporting,
// so running out of memory ends the process here and now.
[[noreturn]] static void bytebuf_out_of_memory()
{
    fputs("Fatal Error: Out of memory", stderr);
    util_end_process(1);
}

ByteBuffer::~ByteBuffer()
{
    bytebuf_free(this);
}

void bytebuf_free(ByteBuffer *b)
{
    heap_free(b->start);
    b->start = b->end = b->cur = nullptr;
    b->capacity = 0;
    b->increment = 0;
}

void bytebuf_reset(ByteBuffer *b)
{
    b->cur = b->start;
}

// Growth: the owner's increment when the request is smaller than it;
// otherwise the request, or twice the old capacity (at least 8) when that
// is more.  One-byte requests thus give capacities 1, 2, 8, 16, 32, ...
void bytebuf_reserve(ByteBuffer *b, size_t n)
{
    if ((size_t)(b->end - b->cur) >= n)
        return;
    size_t used = b->length();
    size_t capacity;
    if (n < b->increment) {
        if (__builtin_add_overflow(used, b->increment, &capacity))
            bytebuf_out_of_memory();
    } else {
        if (__builtin_add_overflow(used, n, &capacity))
            bytebuf_out_of_memory();
        if (b->capacity <= SIZE_MAX / 2 && 2 * b->capacity > capacity) {
            capacity = 2 * b->capacity;
            if (capacity < 8)
                capacity = 8;
        }
    }
    unsigned char *p = (unsigned char *)heap_realloc_or_null(b->start, capacity);
    if (!p)
        bytebuf_out_of_memory();
    b->start = p;
    b->capacity = capacity;
    b->end = p + capacity;
    b->cur = p + used;
}

void bytebuf_write(ByteBuffer *b, const void *data, size_t n)
{
    if (n == 0)
        return;
    if ((size_t)(b->end - b->cur) < n)
        bytebuf_reserve(b, n);
    memcpy(b->cur, data, n);
    b->cur += n;
}

// The value is stored in the target's (little-endian) byte order.
void bytebuf_put_int32(ByteBuffer *b, uint32_t v)
{
    if (b->end - b->cur < 4)
        bytebuf_reserve(b, 4);
    for (int i = 0; i < 4; i++)
        *b->cur++ = (unsigned char)(v >> (8 * i));
}

void bytebuf_put_string(ByteBuffer *b, const char *text)
{
    bytebuf_write(b, text, strlen(text));
}

void bytebuf_put_string_alt(ByteBuffer *b, const char *text)
{
    bytebuf_write(b, text, strlen(text));
}

void bytebuf_prepend(ByteBuffer *b, const void *data, size_t n)
{
    if (n == 0)
        return;
    bytebuf_reserve(b, n);
    memmove(b->start + n, b->start, b->length());
    memcpy(b->start, data, n);
    b->cur += n;
}

void bytebuf_prepend_string(ByteBuffer *b, const char *text)
{
    bytebuf_prepend(b, text, strlen(text));
}

// Puts c1 in front of the contents and c2 behind them, e.g. parentheses
// around a type text.
void bytebuf_wrap(ByteBuffer *b, int c1, int c2)
{
    bytebuf_reserve(b, 2);
    size_t used = b->length();
    memmove(b->start + 1, b->start, used);
    b->start[0] = (unsigned char)c1;
    b->start[used + 1] = (unsigned char)c2;
    b->cur += 2;
}

// The NUL is stored behind the contents but not counted in them.
char *bytebuf_c_string(ByteBuffer *b)
{
    if (b->cur == b->end)
        bytebuf_reserve(b, 1);
    *b->cur = 0;
    return (char *)b->start;
}

// Keeps the first n bytes.  A length beyond the storage would put the write
// position outside it, so it is refused.
void bytebuf_set_length(ByteBuffer *b, size_t n)
{
    if (n > b->capacity)
        bytebuf_assert(BYTEBUF_IE_set_length);
    if (b->start)
        b->cur = b->start + n;
}
