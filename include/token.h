// The token record and the token codes: the vocabulary of the front end.
#pragma once
#include <cstdint>
#include "include/srcpos.h"

struct Symbol;

// Token codes. One byte; the order matters: the relational codes map in
// order onto the relational operators of expression nodes and the
// assignment codes onto the assignment operators.
enum : uint8_t {
    // The C89 keywords, in alphabetical order.
    tok_auto = 0, tok_break, tok_case, tok_char, tok_const, tok_continue,
    tok_default, tok_do, tok_double, tok_else, tok_enum, tok_extern,
    tok_float, tok_for, tok_goto, tok_if, tok_int, tok_long, tok_register,
    tok_return, tok_short, tok_signed, tok_sizeof, tok_static, tok_struct,
    tok_switch, tok_typedef, tok_union, tok_unsigned, tok_void, tok_volatile,
    tok_while = 31,

    tok_complex = 32,       // "_Complex"
    tok_imaginary = 33,     // "_Imaginary"
    tok_restrict = 34,      // "__restrict", "restrict" in C
    tok_bool = 35,          // "_Bool" in C, "bool" in C++

    // The C++ words.
    tok_catch = 36, tok_class, tok_const_cast, tok_delete, tok_dynamic_cast,
    tok_explicit, tok_false, tok_friend, tok_inline, tok_mutable,
    tok_namespace, tok_new, tok_operator, tok_overload, tok_private,
    tok_protected, tok_public, tok_reinterpret_cast, tok_static_cast,
    tok_template, tok_this, tok_throw, tok_true, tok_try, tok_typeid,
    tok_typename, tok_using, tok_virtual, tok_wchar_t = 64,

    tok_typeinfo = 65,      // "__typeinfo"
    tok_typemask,           // "__typemask"
    tok_alignof, tok_char16_t, tok_char32_t, tok_constexpr, tok_decltype,
    tok_noexcept, tok_nullptr, tok_static_assert, tok_thread_local,
    tok_asm = 76,           // "asm"

    tok_inf = 77,           // "__inf"
    tok_nan, tok_nans,
    tok__imaginary = 80,    // "__imaginary"
    tok_with, tok_istype, tok_cdecl, tok_fortran, tok_pascal, tok_debug,
    tok_in, tok_out, tok_body, tok_invariant,
    tok_seg16 = 91,         // "_Seg16"
    tok_system,             // "_System"
    tok_emit = 93,          // "__emit__"

    tok_far = 94, tok_huge, tok_near,
    tok__asm = 97,          // "__asm"
    tok_based, tok_cs, tok_declspec, tok_except, tok_export, tok_far16,
    tok_fastcall, tok_finally, tok_handle,
    tok_ddecl = 107,        // "__ddecl" and "__jupiter"
    tok_int64, tok_interrupt, tok_leave, tok_loadds, tok_real80,
    tok_saveregs, tok_segname, tok_ss, tok_stdcall, tok_syscall,
    tok__try = 118,         // "__try"
    tok_unaligned = 119,

    tok_symbol = 120,       // made by the parser; carries a Symbol

    // Operators and punctuators.
    tok_colcol = 121, tok_arrowstar, tok_dotstar, tok_star, tok_and,
    tok_minus, tok_not, tok_tilde, tok_plpl, tok_lpar, tok_rpar,
    tok_question, tok_colon, tok_comma, tok_minmin, tok_lbrace, tok_dot,
    tok_lbracket, tok_rbracket, tok_arrow, tok_div, tok_mod, tok_xor, tok_or,
    tok_oror, tok_andand, tok_shl, tok_shr, tok_rbrace, tok_assign,
    tok_addass, tok_minass, tok_mulass, tok_divass, tok_modass, tok_shrass,
    tok_shlass, tok_andass, tok_xorass, tok_orass, tok_semi, tok_plus,
    tok_ellipsis = 163,

    // Relational operators, then the floating-point comparisons.
    tok_le = 164, tok_gt, tok_lt, tok_ge, tok_eqeq, tok_ne,
    tok_unord = 170,        // "!<>="
    tok_lg,                 // "<>"
    tok_leg,                // "<>="
    tok_ule,                // "!>"
    tok_ul,                 // "!>="
    tok_uge,                // "!<"
    tok_ug,                 // "!<="
    tok_ue = 177,           // "!<>"

    tok_string = 178,       // string literal
    tok_filename,           // bracketed file name
    tok_directive,          // directive name after "#"
    tok_int_const,          // integer or character constant
    tok_float_const,
    tok_double_const,
    tok_ldouble_const,      // long double held as a double
    tok_real80_const,       // long double held in the 80-bit form
    tok_ident,
    tok_eol,
    tok_eof,
    tok_none = 189,         // no token read yet

    // Inline-assembler operand words (recognised by the inline assembler
    // from identifiers without regard to case); 190 is not used.
    tok_asm_align = 191, tok_asm_byte, tok_asm_dword, tok_asm_even,
    tok_asm_far, tok_asm_int, tok_asm_length, tok_asm_near, tok_asm_offset,
    tok_asm_ptr, tok_asm_qword, tok_asm_seg, tok_asm_short, tok_asm_size,
    tok_asm_tbyte, tok_asm_type, tok_asm_word,
    tok_asm_local_size = 208,
};

// Token.tflags bits.
enum : uint8_t {
    TKF_free_after_replay = 1,   // return the token to the free list once replayed
};

// The floating value of a floating constant, by its code.
union TokenReal {
    float f;            // tok_float_const
    double d;           // tok_double_const, tok_ldouble_const
    long double x;      // tok_real80_const (the 80-bit extended form)
};

struct Token {
    uint8_t code;       // token code
    uint8_t tflags;     // TKF_ bits
    uint8_t lit_type;   // basic type code of a literal or constant
    union {
        char *ident;                    // tok_ident
        struct {
            char *string;               // tok_string, tok_filename: the bytes
            uint32_t length;            // byte count including the terminating unit
        };
        struct {
            char *inline_ident_ptr_;    // the place of `ident`
            char inline_ident[8];       // a saved identifier of at most 3 characters
        };
        int64_t int_value;              // tok_int_const
        TokenReal real_value;           // the floating codes
        Symbol *symbol;                 // tok_symbol
        int directive;                  // tok_directive: index in the directive table or -1
    };
    SourcePos pos;      // where the token was read
    Token *next;        // next token of a list
};

// Saved identifiers of at most this many characters live in the token.
enum : int { TOKEN_INLINE_IDENT_MAX = 3 };
static_assert(sizeof(((Token *)nullptr)->inline_ident) >= TOKEN_INLINE_IDENT_MAX + 1,
              "three characters and their terminator fit in the token");

// Bits of the lexer's character-class table.
enum : unsigned char {
    CC_ident = 0x01,        // letters, underscore; '$' outside strict ANSI mode
    CC_digit = 0x02,
    CC_punct = 0x04,        // single-character punctuators
    CC_line_end = 0x08,
    CC_lead = 0x10,         // double-byte lead byte of the code page
    CC_basic = 0x20,        // basic source character (C++ mode)
    CC_operator = 0x40,     // characters of the multi-character operators
    CC_buffer_end = 0x80,   // 0 and 0xFF: leave the fast reading paths
};

// Sizes of the lexer's tables.
enum : int {
    TOKEN_BASIC_SOURCE_CHARS = 96,
    TOKEN_DIRECTIVES = 14,
    TOKEN_C_KEYWORDS = 52,
    TOKEN_UNDERSCORE_KEYWORDS = 31,
    TOKEN_ALT_KEYWORDS = 11,
    TOKEN_CPP_KEYWORDS = 37,
    TOKEN_BOOL_KEYWORDS = 3,
    TOKEN_C_ONLY_KEYWORDS = 3,
};
