// Declarations shared by the files of the token module: the internal-error
// numbers, the lexer state and the character helpers its sections use.
#pragma once
#include "input/token.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/utf.h"
#include "foundation/util.h"
#include "include/bytebuf.h"
#include "include/inblock.h"
#include "include/list.h"
#include "include/macrodef.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "input/blklst.h"
#include "input/html.h"
#include "input/pragma.h"

// Numbers of the lexer's internal errors, one set for all of its files:
// fixed, so that a report names its check whatever edits the files see.
enum : int {
    TOKEN_IE_token_startup = 115,
    TOKEN_IE_token_set_codepage = 130,
    TOKEN_IE_ident_token = 439,
    TOKEN_IE_token_read = 549,
    TOKEN_IE_token_set_ident = 197,
    TOKEN_IE_token_read_number = 361,
    TOKEN_IE_token_read_string_kind = 178,
    TOKEN_IE_token_read_string_default = 351,
    TOKEN_IE_unit_size = 411,
    TOKEN_IE_concat_not_string = 431,
    TOKEN_IE_concat_short_first = 435,
    TOKEN_IE_concat_short_next = 443,
};

[[noreturn]] void token_assert(int line);

// The lexer state that the literal readers share.
extern size_t &token_string_cap;
extern uint32_t &sb_len;            // bytes of the literal being built
// The UTF-16 and UTF-32 forms of literals are built here.
extern ByteBuffer token_out;

static inline bool cplusplus()
{
    return (settings.flags3 & CFG3_cplusplus) != 0;
}

// The character just read came from a source file (and not from a macro
// text, where the marker bytes mean something).
static inline bool char_from_file()
{
    return blklst_top && blklst_top->kind == BLK_file;
}

static inline int set_code(int code)
{
    token_cur.code = (uint8_t)code;
    return code;
}

// The token `code`, whose last character is the current one: it is consumed.
static inline int consume(int code)
{
    blklst_getc();
    return set_code(code);
}

// `longer` when the next character is `second` (consumed too), else `shorter`.
static inline int extend_if(int second, int longer, int shorter)
{
    if (blklst_getc() == second)
        return consume(longer);
    return set_code(shorter);
}


static inline uint32_t ident_hash(const char *s, size_t n)
{
    if (n == 0)
        return 0;
    return ((uint32_t)(unsigned char)s[0] << 16) + ((uint32_t)n << 8) + (unsigned char)s[n - 1];
}

static inline int hex_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static inline bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

static inline bool is_hex_digit(int c)
{
    return hex_value(c) >= 0;
}

// Room in the shared string buffer (defined with the scanner).
void string_reserve(size_t needed);
void string_reserve_unchecked(size_t needed);

static inline void sb_put(int c)
{
    if (sb_len + 1 > token_string_cap)
        string_reserve(sb_len + 1);
    token_string_buf[sb_len++] = (char)c;
}

static inline void sb_put16(uint32_t u)
{
    string_reserve(sb_len + 2);
    uint16_t v = (uint16_t)u;
    memcpy(token_string_buf + sb_len, &v, 2);
    sb_len += 2;
}

static inline void out_put16(uint32_t u)
{
    uint16_t v = (uint16_t)u;
    bytebuf_write(&token_out, &v, 2);
}

static inline void out_put32(uint32_t u)
{
    bytebuf_write(&token_out, &u, 4);
}

int token_read_number(bool after_dot);

// The saved-token lists' part of the reset.
void token_list_reset();
