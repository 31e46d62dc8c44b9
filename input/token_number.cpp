// Numeric literals.
#include "input/token_internal.h"

// ---------------------------------------------------------------------------
// Numeric literals

namespace {

// The states of the scanner in token_read_number. Each names the reading that the characters so
// far allow, and a literal may pass through several: "0b12h" goes from NS_zero through
// NS_bin_prefix and NS_binary to NS_h_hex. A change of state mostly leaves the current character
// uncollected, so that the new state looks at it again.
enum NumberState {
    NS_zero,       // "0" read
    NS_decimal,
    NS_octal,
    NS_bad_octal,  // an octal literal that met 8 or 9
    NS_hex_prefix, // "0x" read
    NS_hex,
    NS_bin_prefix, // "0b" read
    NS_binary,
    NS_h_hex,      // hexadecimal digits that expect an "h"
    NS_error,
};

}  // namespace

// After a bad digit: the digit itself goes when it is part of the word.
static int swallow_bad_digit(int c)
{
    // Punctuation, blanks and the end of input stay current for the next token; a letter or digit
    // would otherwise start a token of its own.
    if (token_class(c) & (CC_ident | CC_digit))
        c = blklst_getc();
    return c;
}

// The value of the collected integer text, as the unsigned 64-bit
// conversion reads it: "0x" and "0b" (followed by a digit of their radix)
// and a leading "0" select the radix; `base16` reads the whole text in
// base 16. Overflow gives UINT64_MAX and sets *overflow.
static uint64_t integer_value(const char *s, size_t n, bool base16, bool *overflow)
{
    *overflow = false;
    size_t i = 0;
    unsigned base = 10;
    // Tested before the prefixes, since "0b" can be the start of hexadecimal digits: the text
    // "0b1" from "0b1h" is 0xB1, or 177, not binary 1.
    if (base16) {
        base = 16;
    } else if (n >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && is_hex_digit(s[2])) {
        base = 16;
        i = 2;
    } else if (n >= 3 && s[0] == '0' && (s[1] == 'b' || s[1] == 'B') && (s[2] == '0' || s[2] == '1')) {
        base = 2;
        i = 2;
    } else if (s[0] == '0') {
        // A prefix without a digit behind it ends up here too: "0x" gives 0, as the loop stops at
        // the "x".
        base = 8;
    }
    uint64_t v = 0;
    for (; i < n; i++) {
        int d = hex_value((unsigned char)s[i]);
        // The first character outside the radix ends the number, so the text "018" in octal gives
        // 1.
        if (d < 0 || (unsigned)d >= base)
            break;
        if (*overflow)
            continue;
        // The test is made before the multiplication, which would wrap. In base 10, with v at
        // 1844674407370955161, the digit 5 still passes and gives UINT64_MAX, while the digit 6
        // lowers the limit to 1844674407370955160 and overflows.
        if (v > (UINT64_MAX - (unsigned)d) / base) {
            *overflow = true;
            v = UINT64_MAX;
            continue;
        }
        v = v * base + (unsigned)d;
    }
    return v;
}

// The type of an integer constant from its suffixes, radix and value.
static int integer_type(uint64_t v, bool decimal, bool is_unsigned, int longs, bool reported)
{
    bool directive = (lexer_mode & LEX_directive) != 0;
    bool bit63 = (v >> 63) != 0;
    bool above32 = v > 0xFFFFFFFFu;
    bool bit31 = (v & 0x80000000u) != 0;
    // Captures `reported` by reference, so a literal gets this message at most once. The caller
    // passes its overflow flag in, which keeps an overflowed literal from being reported again
    // here.
    auto not_representable = [&reported]() {
        if (!reported)
            err_lexical(MSG_not_representable);
        reported = true;
    };

    if (ty_size_table[ty_int] >= 4) {
        if (!is_unsigned && longs == 0) {
            // An unsuffixed decimal constant never becomes unsigned here: 2147483648 is ty_llong,
            // where 0x80000000 is ty_uint.
            if (decimal) {
                if (bit63)
                    not_representable();
                return v > 0x7FFFFFFF ? ty_llong : directive ? ty_long : ty_int;
            }
            // The tests run from the highest bit down, and the first that holds decides:
            // 0x100000000 fails bit63 and gives ty_llong by above32. Directive mode changes only
            // the last case, where ty_int becomes ty_long.
            return bit63 ? ty_ullong : above32 ? ty_llong : bit31 ? ty_uint : directive ? ty_long : ty_int;
        }
        if (is_unsigned && longs == 0)
            return above32 ? ty_ullong : directive ? ty_ulong : ty_uint;
        if (!is_unsigned && longs == 1) {
            if (decimal) {
                if (bit63)
                    not_representable();
                return v > 0x7FFFFFFF ? ty_llong : ty_long;
            }
            return bit63 ? ty_ullong : above32 ? ty_llong : bit31 ? ty_ulong : ty_long;
        }
        if (is_unsigned && longs == 1)
            return above32 ? ty_ullong : ty_ulong;
        if (!is_unsigned)
            return decimal || !bit63 ? ty_llong : ty_ullong;
        return ty_ullong;
    }

    // A 2-byte int.
    if (above32 || longs == 2)
        not_representable();
    // The value has been reported just above, yet the type still follows the suffix, so the caller
    // gets a usable token.
    if (longs == 2)
        return is_unsigned ? ty_ullong : ty_llong;
    if (!is_unsigned && longs == 0) {
        if (decimal)
            return v > 0x7FFF || directive ? ty_long : ty_int;
        // 0x8000 is ty_uint and 0x10000 is ty_long, whereas decimal 32768 is already ty_long by
        // the line before. In directive mode the ty_uint case is not reached.
        return bit31 ? ty_ulong : v > 0xFFFF || directive ? ty_long : (v & 0x8000) ? ty_uint : ty_int;
    }
    if (is_unsigned && longs == 0)
        return v > 0xFFFF || directive ? ty_ulong : ty_uint;
    if (!is_unsigned)
        return decimal || !bit31 ? ty_long : ty_ulong;
    return ty_ulong;
}

// A floating constant: the collected text is read again, then reading goes
// on in the input.
static int read_float_constant()
{
    const char *text = token_string_buf;
    const size_t n = sb_len;
    size_t i = 0;
    // Joins the collected text and the input into one stream. For "12e+5" the scanner has
    // collected "12e" and stopped at the "+", so the sign and the 5 come from the input. Nothing
    // may be added to the string buffer meanwhile, as `text` and `n` describe it as it was on
    // entry.
    auto peek = [&]() -> int { return i < n ? (unsigned char)text[i] : blklst_cur_char; };
    auto advance = [&]() {
        if (i < n)
            i++;
        else
            blklst_getc();
    };

    static std::string conv;   // the text handed to the conversion
    conv.clear();
    // The strto functions expect the decimal point of the current locale. Under one that uses a
    // comma, a "." passed through unchanged would end the conversion early.
    const char *point = localeconv()->decimal_point;
    bool hex = n >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) {
        conv += "0x";
        i = 2;
    }
    auto digit = [hex](int c) { return hex ? is_hex_digit(c) : is_digit(c); };
    while (digit(peek())) {
        conv += (char)peek();
        advance();
    }
    if (peek() == '.') {
        conv += point;
        advance();
        while (digit(peek())) {
            conv += (char)peek();
            advance();
        }
    }
    int e = peek();
    if (hex ? (e == 'p' || e == 'P') : (e == 'e' || e == 'E')) {
        conv += hex ? 'p' : 'e';
        advance();
        if (peek() == '+' || peek() == '-') {
            conv += (char)peek();
            advance();
        }
        // A digit is supplied after the message, so that "1e" is converted as "1e0".
        if (!is_digit(peek())) {
            err_lexical(MSG_exponent_expected);
            conv += '0';
        }
        while (is_digit(peek())) {
            conv += (char)peek();
            advance();
        }
    } else if (hex) {
        err_lexical(MSG_hex_float_exponent);
        conv += "p0";
    }

    int code = tok_double_const;
    int suffix = peek();
    if (suffix == 'f' || suffix == 'F') {
        code = tok_float_const;
        advance();
    } else if (suffix == 'l' || suffix == 'L') {
        // The two codes also differ in storage below: tok_real80_const is converted by strtold
        // into real_value.x, while tok_ldouble_const goes through strtod into real_value.d,
        // although both have the type ty_ldouble.
        code = (settings.target_env & ENV_mn) ? tok_real80_const : tok_ldouble_const;
        advance();
    }
    // Happens when the scanner took hexadecimal digits that the constant cannot use: of "12e5a"
    // the final "a" is left over.
    if (i < n)
        err_lexical(MSG_bad_token);   // collected characters that form no part of it

    // The conversions set errno on a range error but do not clear it on success, so an old ERANGE
    // would give a false warning.
    errno = 0;
    switch (code) {
    case tok_float_const:
        token_cur.real_value.f = strtof(conv.c_str(), nullptr);
        token_cur.lit_type = ty_float;
        break;
    case tok_real80_const:
        token_cur.real_value.x = strtold(conv.c_str(), nullptr);
        token_cur.lit_type = ty_ldouble;
        break;
    default:
        token_cur.real_value.d = strtod(conv.c_str(), nullptr);
        token_cur.lit_type = code == tok_ldouble_const ? ty_ldouble : ty_double;
        break;
    }
    if (errno == ERANGE && !settings.ansi)
        err_warning(WARN_not_representable);
    return set_code(code);
}

// Collects the literal up to its suffixes and stores value, type and code in token_cur. The
// current character must be the first digit; with `after_dot` the dot has been read already and is
// put back as collected text.
int token_read_number(bool after_dot)
{
    sb_len = 0;
    int c = blklst_cur_char;
    bool strict = settings.ansi != 0;
    if (after_dot) {
        sb_put('.');
        return read_float_constant();
    }

    NumberState st = c == '0' ? NS_zero : NS_decimal;
    sb_put(c);
    c = blklst_getc();
    bool is_float = false;
    bool h_suffix = false;
    // On each turn `c` is the current input character, not yet collected. A branch collects or
    // drops it, changes the state, or ends the loop; an ending branch leaves it for the suffix
    // loop or read_float_constant.
    for (bool more = true; more;) {
        switch (st) {
        case NS_zero:
            if (c == '.') {
                is_float = true;
                more = false;
            } else if (c >= '0' && c <= '7') {
                st = NS_octal;
            } else if (c == '8' || c == '9' || c == 'e' || c == 'E') {
                // In strict mode there is no "h" form, so "09.5" and "0e1" are taken as floating
                // at once. Otherwise the digits are collected first, and NS_h_hex decides by what
                // follows them.
                if (strict) {
                    is_float = true;
                    more = false;
                } else {
                    st = NS_h_hex;
                }
            } else if (c == 'x' || c == 'X') {
                sb_put(c);
                c = blklst_getc();
                st = NS_hex_prefix;
            } else if ((c == 'b' || c == 'B') && !strict) {
                sb_put(c);
                c = blklst_getc();
                st = NS_bin_prefix;
            } else if (c && strchr("abcdfABCDF", c)) {
                if (strict) {
                    err_lexical(MSG_octal_expected);
                    c = swallow_bad_digit(c);
                    st = NS_error;
                } else {
                    st = NS_h_hex;
                }
            } else if (c == 'h' || c == 'H') {
                st = NS_h_hex;
            } else {
                more = false;
            }
            break;
        case NS_decimal:
            if (is_digit(c)) {
                sb_put(c);
                c = blklst_getc();
            } else if (is_hex_digit(c) || c == 'h' || c == 'H') {
                st = NS_h_hex;
            } else {
                is_float = c == '.';
                more = false;
            }
            break;
        case NS_octal:
        case NS_bad_octal:
            if (c >= '0' && c <= '7') {
                sb_put(c);
                c = blklst_getc();
            } else if (c == '8' || c == '9') {
                // No message yet, since "0189.5" is a floating constant and, outside strict mode,
                // "0189h" is hexadecimal. The error is given after the loop if the state is still
                // NS_bad_octal.
                st = NS_bad_octal;
                sb_put(c);
                c = blklst_getc();
            } else if (strict && (c == 'e' || c == 'E')) {
                is_float = true;   // "017e1" is a floating constant
                more = false;
            } else if (!strict && (is_hex_digit(c) || c == 'h' || c == 'H')) {
                st = NS_h_hex;
            } else {
                is_float = c == '.';
                more = false;
            }
            break;
        case NS_hex_prefix:
            if (is_hex_digit(c)) {
                st = NS_hex;
            } else if (c == '.' || c == 'p' || c == 'P') {
                is_float = true;
                more = false;
            } else {
                err_lexical(MSG_not_hex_digit, c);
                more = false;
            }
            break;
        case NS_hex:
            if (is_hex_digit(c)) {
                sb_put(c);
                c = blklst_getc();
            } else {
                is_float = c == '.' || c == 'p' || c == 'P';
                more = false;
            }
            break;
        case NS_bin_prefix:
            if (c == '0' || c == '1') {
                st = NS_binary;
            } else if (is_hex_digit(c) || c == 'h' || c == 'H') {
                st = NS_h_hex;
            } else {
                err_lexical(MSG_binary_expected);
                c = swallow_bad_digit(c);
                st = NS_error;
            }
            break;
        case NS_binary:
            if (c == '0' || c == '1') {
                sb_put(c);
                c = blklst_getc();
            } else if (is_hex_digit(c) || c == 'h' || c == 'H') {
                st = NS_h_hex;
            } else {
                more = false;
            }
            break;
        case NS_h_hex:
            if (is_hex_digit(c)) {
                sb_put(c);
                // The "h" is tested before the search for an "e", because "12e5h" is 0x12E5, or
                // 4837, while "12e5" is floating. The "h" itself is not collected; h_suffix
                // carries it to integer_value.
                c = blklst_getc();
            } else if (c == 'h' || c == 'H') {
                c = blklst_getc();
                h_suffix = true;
                more = false;
            } else if (c == '.' || memchr(token_string_buf, 'e', sb_len) ||
                       memchr(token_string_buf, 'E', sb_len)) {
                is_float = true;   // "12e5", "1E3"
                more = false;
            } else {
                err_lexical(MSG_not_hex_digit, c);
                more = false;
            }
            break;
        case NS_error:
            if (is_digit(c))
                c = blklst_getc();
            else
                more = false;
            break;
        default:
            token_assert(TOKEN_IE_token_read_number);
        }
    }
    if (is_float)
        return read_float_constant();
    if (st == NS_bad_octal)
        err_lexical(MSG_octal_expected);

    bool overflow = false;
    // A single collected character is a digit of the same value in each radix, so its code minus
    // '0' is enough.
    uint64_t v = sb_len == 1 ? (uint64_t)(token_string_buf[0] - '0')
                             : integer_value(token_string_buf, sb_len, h_suffix, &overflow);
    if (overflow)
        err_lexical(MSG_not_representable);

    // Suffixes, in any order; each role once ("l" twice is long long).
    bool is_unsigned = false;
    int longs = 0;
    for (c = blklst_cur_char;; c = blklst_getc()) {
        if (c == 'u' || c == 'U') {
            if (is_unsigned)
                err_lexical(MSG_bad_token);
            is_unsigned = true;
        } else if (c == 'l' || c == 'L') {
            // A third "l" is reported and the count stays at 2, the highest that integer_type
            // knows.
            if (longs == 2)
                err_lexical(MSG_bad_token);
            else if (++longs == 2 && ty_size_table[ty_int] < 4)
                err_lexical(MSG_long_long_16);
        } else {
            break;
        }
    }

    // Values from 2^63 up keep their bits and appear negative here; lit_type tells how to read
    // them.
    token_cur.int_value = (int64_t)v;
    // Suffixes are not collected, so the first character of the buffer is still the first digit. A
    // lone "0" counts as not decimal, which makes no difference to its type.
    token_cur.lit_type =
        (uint8_t)integer_type(v, token_string_buf[0] != '0', is_unsigned, longs, overflow);
    return set_code(tok_int_const);
}
