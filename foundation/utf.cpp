// Strict UTF-8 decoding.
#include "foundation/utf.h"

#include <cstdio>
#include <cstdlib>

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    UTF_IE_decode_index = 57,
};

// The caller's index must lie inside the text.  The check stays in every
// build: it reports like the standard assertion and ends the process
// abnormally.
[[noreturn]] static void utf_assert(const char *expression, int line)
{
    fprintf(stderr, "Assertion failed: %s, file utf.cpp, line %d\n", expression, line);
    fflush(stderr);
    abort();
}

static const char utf_invalid[] = "invalid UTF-8 sequence";

bool utf_valid_code_point(uint32_t c)
{
    if (c < 0xD800)
        return true;
    return c >= 0xE000 && c <= 0x10FFFF && c != 0xFFFE && c != 0xFFFF;
}

// Decodes the multi-byte sequence of n bytes (2 to 4) that starts at p;
// false when it is malformed, overlong or not a valid code point.
static bool utf_decode_sequence(uint32_t *code_point, unsigned n, const unsigned char *p)
{
    unsigned char lead = p[0];
    if (lead == 0xC0 || lead == 0xC1)
        return false;
    uint32_t c = lead & ((1u << (7 - n)) - 1);
    for (unsigned k = 1; k < n; k++) {
        unsigned char t = p[k];
        if ((t & 0xC0) != 0x80)
            return false;
        // Overlong three- and four-byte forms.
        if (k == 1 && ((lead == 0xE0 && t < 0xA0) || (lead == 0xF0 && t < 0x90)))
            return false;
        c = (c << 6) | (t & 0x3F);
    }
    if (!utf_valid_code_point(c))
        return false;
    *code_point = c;
    return true;
}

// Decodes the sequence at text[*index].  On success the code point is
// stored, the index moves past the sequence and the result is null; on
// failure the byte itself is stored, the index moves by one and the result
// is the error text.
const char *utf_decode_char(uint32_t *code_point, size_t *index, size_t length, const unsigned char *text)
{
    size_t i = *index;
    if (!(i < length))
        utf_assert("i >= 0 && i < len", UTF_IE_decode_index);

    unsigned char lead = text[i];
    unsigned n = 1;
    if (lead >= 0x80) {
        // The number of leading 1 bits gives the length of the sequence.
        n = 0;
        while (n < 8 && (lead & (0x80u >> n)))
            n++;
        if (n == 1 || n > 4 || length - i < n || !utf_decode_sequence(code_point, n, text + i)) {
            *code_point = lead;
            *index = i + 1;
            return utf_invalid;
        }
    } else {
        *code_point = lead;
    }
    *index = i + n;
    return nullptr;
}
