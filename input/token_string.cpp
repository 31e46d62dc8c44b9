// String and character literals.
#include "input/token_internal.h"

// ---------------------------------------------------------------------------
// String and character literals

bool token_check_ucn(uint32_t c)
{
    // C++ refuses control characters and members of the basic source set; C refuses surrogates and
    // nearly everything below 160. Both stop at 0xFFFF. The class table is consulted for values
    // below 128 only, which keeps the index inside it.
    bool allowed;
    if (cplusplus())
        allowed = c > 31 && !(c >= 127 && c <= 159) &&
                  !(c < 128 && (token_class((int)c) & CC_basic)) && c < 0x10000;
    else
        allowed = !(c >= 0xD800 && c <= 0xDFFF) &&
                  ((c >= 160 && c < 0x10000) || c == '$' || c == '@' || c == '`');
    if (!allowed)
        err_lexical(MSG_bad_ucn, (unsigned)c);
    return allowed;
}

// One escape sequence; the current character is the one after the
// backslash. `ucn` tells whether it was a universal character name.
static uint32_t read_escape(bool *ucn)
{
    *ucn = false;
    int c = blklst_cur_char;
    if (c >= '0' && c <= '7') {
        uint32_t v = 0;
        // At most three digits are taken, so "\1234" is the character 83 followed by "4". Three
        // digits reach 511; a value over 255 is reported but returned whole, and a narrow literal
        // then stores its low byte.
        for (int i = 0; i < 3 && c >= '0' && c <= '7'; i++) {
            v = v * 8 + (uint32_t)(c - '0');
            c = blklst_getc();
        }
        if (v > 255)
            err_lexical(MSG_not_representable);
        return v;
    }
    uint32_t v;
    switch (c) {
    case '"': case '\'': case '?': case '\\': v = (uint32_t)c; break;
    case 'a': v = 7; break;
    case 'b': v = 8; break;
    case 'f': v = 12; break;
    case 'n': v = 10; break;
    case 'r': v = 13; break;
    case 't': v = 9; break;
    case 'v': v = 11; break;
    case 'x': {
        c = blklst_getc();
        if (!is_hex_digit(c)) {
            if (settings.ansi)
                err_lexical(MSG_not_hex_digit, c);
            // Without a digit the escape stands for the letter itself. The character after the "x"
            // is already current and remains to be read as text.
            return 'x';
        }
        v = 0;
        // As with octal, three digits are the limit: "\x1234" gives 0x123 and leaves the "4" as
        // text.
        for (int i = 0; i < 3 && is_hex_digit(c); i++) {
            v = v * 16 + (uint32_t)hex_value(c);
            c = blklst_getc();
        }
        return v;
    }
    case 'u': case 'U': {
        int digits = c == 'u' ? 4 : 8;
        v = 0;
        for (int i = 0; i < digits; i++) {
            // Reads before it tests, so a bad character is left current and the digits so far make
            // the value. After a full set the last digit is still current, hence the extra
            // blklst_getc below.
            c = blklst_getc();
            int d = hex_value(c);
            if (d < 0) {
                err_lexical(MSG_not_hex_digit, c);
                return v;
            }
            v = v * 16 + (uint32_t)d;
        }
        blklst_getc();
        // The result is not used: a refused value is reported but still goes into the literal.
        token_check_ucn(v);
        *ucn = true;
        return v;
    }
    default:
        v = (uint32_t)c;
        if (blklst_listing_suspend <= 0)
            err_lexical(MSG_bad_escape);
        break;
    }
    // Steps past the one-letter escapes. The numeric forms return earlier because they have
    // already moved to the next character, which would be lost here.
    blklst_getc();
    return v;
}

// For callers that need only the value; the current character must be the one after the backslash.
uint32_t token_read_escape()
{
    bool ucn;
    return read_escape(&ucn);
}

// Decodes the UTF-8 character at bytes[*i] into *cp and steps past it; a
// malformed sequence is reported and gives false.
static bool utf8_next(size_t n, const unsigned char *bytes, size_t *i, uint32_t *cp)
{
    *cp = bytes[*i];
    if (*cp < 0x80) {
        (*i)++;
        return true;
    }
    // A null result means success. The callers go on from *i after a failure as well, so their
    // loops rely on the decoder to move it in both cases.
    if (const char *error = utf_decode_char(cp, i, n, bytes)) {
        err_lexical(MSG_bad_utf8, error);
        return false;
    }
    return true;
}

void token_utf8_to_utf16(size_t n, const unsigned char *bytes)
{
    size_t i = 0;
    while (i < n) {
        uint32_t cp;
        if (!utf8_next(n, bytes, &i, &cp))
            continue;
        // Characters above 0xFFFF become a surrogate pair: for U+1F600 the remainder is 0xF600,
        // whose upper bits give 0xD83D and whose lower ten bits give 0xDE00.
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            out_put16(0xD800 + (cp >> 10));
            out_put16(0xDC00 + (cp & 0x3FF));
        } else {
            out_put16(cp);
        }
    }
}

void token_utf8_to_utf32(size_t n, const unsigned char *bytes)
{
    size_t i = 0;
    while (i < n) {
        uint32_t cp;
        if (!utf8_next(n, bytes, &i, &cp))
            continue;
        out_put32(cp);
    }
}

// Appends code point v in UTF-8 (nothing beyond the Unicode range).
static void sb_put_utf8(uint32_t v)
{
    // The lead byte tells the length and each further byte carries six bits: U+20AC becomes E2 82
    // AC.
    if (v < 0x80) {
        sb_put((int)v);
    } else if (v < 0x800) {
        sb_put((int)(0xC0 | (v >> 6)));
        sb_put((int)(0x80 | (v & 0x3F)));
    } else if (v < 0x10000) {
        sb_put((int)(0xE0 | (v >> 12)));
        sb_put((int)(0x80 | ((v >> 6) & 0x3F)));
        sb_put((int)(0x80 | (v & 0x3F)));
    } else if (v <= 0x10FFFF) {
        sb_put((int)(0xF0 | (v >> 18)));
        sb_put((int)(0x80 | ((v >> 12) & 0x3F)));
        sb_put((int)(0x80 | ((v >> 6) & 0x3F)));
        sb_put((int)(0x80 | (v & 0x3F)));
    }
}

// The string buffer holds the UTF-8 bytes of a "u" or "U" literal read
// since `pending`; they are converted and appended to the output buffer.
static void flush_pending(int kind, uint32_t pending)
{
    const unsigned char *bytes = (const unsigned char *)token_string_buf + pending;
    size_t n = sb_len - pending;
    if (kind == PFX_u)
        token_utf8_to_utf16(n, bytes);
    else
        token_utf8_to_utf32(n, bytes);
    // Drops the converted bytes, which the next flush would otherwise append a second time.
    sb_len = pending;
}

// Reports the open string first and then ends with the fatal error, so the reading loops need no
// exit for the end of input.
[[noreturn]] static void string_at_eof()
{
    err_lexical(MSG_unterminated_string);
    err_report_fatal(MSG_premature_eof);
}

// Leaves the literal in token_string_buf and returns its length in bytes, terminator included. On
// entry the current character is the one after the opening quote; on return it is the one after
// the closing quote. Plain, "u8" and "L" text is built in place, while "u" and "U" text passes
// through token_out and is copied back at the end.
uint32_t token_read_string(int prefix, int quote)
{
    const int kind = prefix & (PFX_L | PFX_u8 | PFX_u | PFX_U);
    const bool wide = kind == PFX_L;                       // 16-bit units as read
    const bool utf = kind == PFX_u || kind == PFX_U;       // converted from UTF-8
    const bool raw = (prefix & PFX_raw) != 0;
    // Both raw flags turn escapes off, but only PFX_raw brings a delimiter; with PFX_raw_name the
    // literal ends at the first quote.
    const bool escapes = !(prefix & (PFX_raw_name | PFX_raw));
    const bool dbcs = !(prefix & (PFX_u8 | PFX_u | PFX_U));
    if (kind != 0 && kind != PFX_L && kind != PFX_u8 && kind != PFX_u && kind != PFX_U)
        token_assert(TOKEN_IE_token_read_string_kind);

    auto put_unit = [wide](int c) {
        if (wide)
            sb_put16((uint32_t)c);
        else
            sb_put(c);
    };

    sb_len = 0;
    bytebuf_reset(&token_out);
    bool pascal = false;
    int c = blklst_cur_char;

    // The delimiter of a raw string, up to "(".
    char delim[16];
    int delim_len = 0;
    if (raw) {
        for (;;) {
            if (c == 0)
                string_at_eof();
            if (c == '(') {
                c = blklst_getc();
                break;
            }
            if (c == ' ' || c == ')' || c == '\\' || c == '\t' || c == '\v' || c == '\f' || c == '\n')
                err_lexical(MSG_bad_d_char, c);
            // Starting over after the message keeps the index within `delim`, and the loop still
            // finds the "(".
            if (delim_len == 16) {
                err_lexical(MSG_string_too_long, 16u);
                delim_len = 0;
            }
            delim[delim_len++] = (char)c;
            c = blklst_getc();
        }
    }

    for (;;) {
        if (c == 0)
            string_at_eof();
        if (raw) {
            // The end is ")", the delimiter and the quote, read one character at a time. With the
            // delimiter "ab", the input ")aX" stores ")a" and then looks at the "X" again. A
            // permitted delimiter holds no ")", so the matched part cannot hide the start of the
            // true end.
            if (c == ')') {
                int k = 0;
                c = blklst_getc();
                while (k < delim_len && c == (unsigned char)delim[k]) {
                    k++;
                    c = blklst_getc();
                }
                if (k == delim_len && c == quote) {
                    blklst_getc();
                    break;
                }
                // Not the end: keep what matched, look at c again.
                put_unit(')');
                for (int i = 0; i < k; i++)
                    put_unit((unsigned char)delim[i]);
                continue;
            }
        } else if (c == quote) {
            blklst_getc();
            break;
        } else if (c == '\n') {
            // The newline is reported and left out, and the literal goes on in the next line until
            // its quote.
            err_lexical(MSG_unterminated_string);
            c = blklst_getc();
            continue;
        }
        if (c == 0xFD && !char_from_file()) {
            c = blklst_getc();
            continue;
        }
        // The second byte of a double-byte character is stored unseen, as it may have the code of
        // a backslash or quote. The pair 83 5C is one unit, 0x835C, in a wide literal and two
        // bytes in a narrow one.
        if (dbcs && (token_class(c) & CC_lead)) {
            int trail = blklst_getc();
            if (trail != 0 && trail != '\n') {
                if (wide) {
                    sb_put16((uint32_t)(c << 8 | trail));
                } else {
                    sb_put(c);
                    sb_put(trail);
                }
                c = blklst_getc();
                continue;
            }
            // A lead byte before a newline or the end of input is stored alone, so that the loop
            // can still act on what follows.
            put_unit(c);
            c = trail;
            continue;
        }
        if (c == '\\' && escapes) {
            c = blklst_getc();
            // Carriage returns are passed over so that a backslash before CR LF joins lines just
            // as one before LF does.
            while (c == '\r')
                c = blklst_getc();
            if (c == '\n') {
                c = blklst_getc();
                continue;
            }
            // Counts only as the very first item of the literal. Both buffers are tested because
            // an escape in a "u" or "U" literal empties the string buffer into token_out. The zero
            // unit holds the place of the count, which is known only at the end.
            if ((c == 'p' || c == 'P') && !pascal && !settings.ansi && sb_len == 0 &&
                token_out.length() == 0) {
                // A length-prefixed string: the count goes in front.
                pascal = true;
                if (utf)
                    (kind == PFX_u ? out_put16 : out_put32)(0);
                else
                    put_unit(0);
                c = blklst_getc();
                continue;
            }
            bool ucn;
            uint32_t v = read_escape(&ucn);
            c = blklst_cur_char;
            if (wide) {
                sb_put16(v);
            } else if (utf) {
                // The escape's value is the unit (a pair above 0xFFFF in UTF-16).
                flush_pending(kind, 0);
                if (kind == PFX_U) {
                    out_put32(v);
                } else if (v > 0xFFFF && v <= 0x10FFFF) {
                    out_put16(0xD800 + ((v - 0x10000) >> 10));
                    out_put16(0xDC00 + ((v - 0x10000) & 0x3FF));
                } else {
                    out_put16(v);
                }
            } else if (ucn && kind == PFX_u8) {
                sb_put_utf8(v);
            } else {
                sb_put((int)(v & 0xFF));
            }
            continue;
        }
        put_unit(c);
        c = blklst_getc();
    }

    uint32_t units;   // units after a Pascal count, without the terminator
    switch (kind) {
    case 0:
    case PFX_u8:
        // Taken before the terminator is added, less one for the count itself. For an empty
        // literal this wraps around, but it is read only when `pascal` is set, and then the buffer
        // holds at least the count.
        units = sb_len - 1;
        sb_put(0);
        if (pascal) {
            if (units > 255)
                err_lexical(MSG_pascal_too_long, (unsigned)units);
            token_string_buf[0] = (char)units;
        }
        break;
    case PFX_L:
        units = sb_len / 2 - 1;
        sb_put16(0);
        if (pascal) {
            uint16_t u16 = (uint16_t)units;
            memcpy(token_string_buf, &u16, 2);
        }
        break;
    case PFX_u:
    case PFX_U: {
        // Converts what followed the last escape, or the whole text if there was none.
        flush_pending(kind, 0);
        size_t unit = kind == PFX_u ? 2 : 4;
        units = (uint32_t)(token_out.length() / unit) - 1;
        if (kind == PFX_u) {
            out_put16(0);
            if (pascal) {
                uint16_t u16 = (uint16_t)units;
                memcpy(token_out.start, &u16, 2);
            }
        } else {
            out_put32(0);
            if (pascal)
                memcpy(token_out.start, &units, 4);
        }
        string_reserve(token_out.length());
        memcpy(token_string_buf, token_out.start, token_out.length());
        sb_len = (uint32_t)token_out.length();
        break;
    }
    default:
        token_assert(TOKEN_IE_token_read_string_default);
    }
    return sb_len;
}

// Reads the constant as a string and packs its content into token_cur. The code is set before the
// length test, so a constant that is too long still leaves a complete token, with value 0.
void token_read_char_const(int prefix)
{
    uint32_t length = token_read_string(prefix, '\'');
    int kind = prefix & (PFX_L | PFX_u8 | PFX_u | PFX_U);
    uint32_t unit = (kind == PFX_L || kind == PFX_u) ? 2 : kind == PFX_U ? 4 : 1;
    uint32_t content = length - unit;
    const unsigned char *s = (const unsigned char *)token_string_buf;
    bool plain_unsigned = (settings.flags3 & CFG3_char_eq_uchar) != 0;
    set_code(tok_int_const);

    if (content >= 5) {
        err_lexical(MSG_string_too_long, 4u);
        token_cur.lit_type = ty_int;
        token_cur.int_value = 0;
        return;
    }
    uint64_t value = 0;
    int type;
    if (kind == PFX_L || kind == PFX_u) {
        // Takes the first unit. For an empty constant that is the terminator, so the value is 0.
        uint16_t u;
        memcpy(&u, s, 2);
        value = u;
        type = kind == PFX_u ? ty_char16 : (settings.flags4 & CFG4_wchar_kw) ? ty_wchar : ty_ushort;
    } else if (kind == PFX_U) {
        uint32_t u;
        memcpy(&u, s, 4);
        value = u;
        type = ty_dchar;
    } else if (content == 1) {
        // With signed characters '\xFF' is -1; with either unsigned setting it is 255.
        bool zero_extend = (settings.flags1 & CFG1_char_unsigned) || plain_unsigned;
        value = zero_extend ? (uint64_t)s[0] : (uint64_t)(int64_t)(int8_t)s[0];
        type = plain_unsigned ? ty_uchar : ty_char;
    } else {
        // The first character is the most significant.
        for (uint32_t i = 0; i < content; i++)
            value = value << 8 | s[i];
        type = plain_unsigned ? ty_uint : ty_int;
        // With a 2-byte int, three or four characters need the long type.
        if ((int)content > ty_size_table[ty_int])
            type = plain_unsigned ? ty_ulong : ty_long;
    }
    token_cur.int_value = (int64_t)value;
    token_cur.lit_type = (uint8_t)type;
}

// Units of a string literal type.
static uint32_t unit_size(int lit_type)
{
    // The terminator is one unit too, so concatenation uses this size to cut it off.
    switch (lit_type) {
    case ty_char:
        return 1;
    case ty_char16: case ty_wchar: case ty_ushort:
        return 2;
    case ty_dchar:
        return 4;
    default:
        token_assert(TOKEN_IE_unit_size);
    }
}

// Narrow bytes in the form of wide type `to`, appended to the output buffer.
static void widen_narrow(int to, size_t n, const unsigned char *bytes)
{
    if (to == ty_char16) {
        token_utf8_to_utf16(n, bytes);
    } else if (to == ty_dchar) {
        token_utf8_to_utf32(n, bytes);
    } else {
        // For the other 16-bit types each byte becomes a unit without decoding: the bytes C3 A9
        // give two units here but the single unit 0x00E9 as ty_char16.
        for (size_t i = 0; i < n; i++)
            out_put16(bytes[i]);
    }
}

// Joins the current string token with the string tokens right after it. On return the first token
// that is not a string is current, and the result is newly allocated, its length counting bytes
// with one terminator.
char *token_string_concat(int *type_out, uint32_t *length_out)
{
    if (token_cur.code != tok_string)
        token_assert(TOKEN_IE_concat_not_string);
    int type = token_cur.lit_type;
    uint32_t unit = unit_size(type);
    if (token_cur.length < unit)
        token_assert(TOKEN_IE_concat_short_first);
    ByteBuffer joined;
    bytebuf_write(&joined, token_cur.string, token_cur.length);

    while (token_next() == tok_string) {
        int next_type = token_cur.lit_type;
        uint32_t next_unit = unit_size(next_type);
        if (token_cur.length < next_unit)
            token_assert(TOKEN_IE_concat_short_next);
        const unsigned char *bytes = (const unsigned char *)token_cur.string;
        if (next_type == type) {
            // `joined` ends in a terminator after each round: the old one is cut, and the new
            // literal brings its own.
            bytebuf_set_length(&joined, joined.length() - unit);
            bytebuf_write(&joined, bytes, token_cur.length);
        } else if (type == ty_char && next_unit > 1) {
            // The narrow text so far takes the wide type.
            bytebuf_reset(&token_out);
            // The narrow terminator is left out of the conversion, as the wide literal appended
            // next ends with one. After this the type stays wide, so later narrow literals take
            // the branch below.
            widen_narrow(next_type, joined.length() - 1, joined.start);
            bytebuf_reset(&joined);
            bytebuf_write(&joined, token_out.start, token_out.length());
            bytebuf_write(&joined, bytes, token_cur.length);
            type = next_type;
            unit = next_unit;
        } else if (next_type == ty_char && unit > 1) {
            bytebuf_set_length(&joined, joined.length() - unit);
            bytebuf_reset(&token_out);
            widen_narrow(type, token_cur.length - 1, bytes);
            bytebuf_write(&joined, token_out.start, token_out.length());
            const uint32_t zero = 0;
            // The converted narrow text has no terminator; the first 2 or 4 bytes of `zero` supply
            // it.
            bytebuf_write(&joined, &zero, unit);
        } else {
            // Two different wide types do not mix: the literal is dropped, and joining goes on
            // with the next one.
            err_error(MSG_concat_mismatch);
            continue;
        }
        if (joined.length() > TOKEN_STRING_MAX) {
            err_lexical(MSG_string_too_long, (unsigned)TOKEN_STRING_MAX);
            err_fatal_out_of_memory();
        }
    }

    uint32_t length = (uint32_t)joined.length();
    char *result = (char *)mem_alloc_bytes(length);
    memcpy(result, joined.start, length);
    *type_out = type;
    *length_out = length;
    return result;
}

// A wide result is reported but still returned, with its length in bytes.
char *token_narrow_string(uint32_t *length_out)
{
    int type;
    char *s = token_string_concat(&type, length_out);
    if (type != ty_char)
        err_error(MSG_not_narrow);
    return s;
}
