// The lexer's tables: the keyword tables entered into the macro table, the
// character classes, the basic source character set and the directive
// names.
#include "input/token.h"

#include "include/tablecheck.h"
#include "include/token.h"

// ---------------------------------------------------------------------------
// Keywords

// Always entered.
constexpr TokenKeyword token_c_keywords[TOKEN_C_KEYWORDS] = {
    {"auto", tok_auto},         {"break", tok_break},         {"case", tok_case},
    {"char", tok_char},         {"const", tok_const},         {"continue", tok_continue},
    {"default", tok_default},   {"do", tok_do},               {"double", tok_double},
    {"else", tok_else},         {"enum", tok_enum},           {"extern", tok_extern},
    {"float", tok_float},       {"for", tok_for},             {"goto", tok_goto},
    {"if", tok_if},             {"int", tok_int},             {"long", tok_long},
    {"register", tok_register}, {"return", tok_return},       {"short", tok_short},
    {"signed", tok_signed},     {"sizeof", tok_sizeof},       {"static", tok_static},
    {"struct", tok_struct},     {"switch", tok_switch},       {"typedef", tok_typedef},
    {"union", tok_union},       {"unsigned", tok_unsigned},   {"void", tok_void},
    {"volatile", tok_volatile}, {"while", tok_while},
    {"_Complex", tok_complex},  {"_Imaginary", tok_imaginary}, {"__restrict", tok_restrict},
    {"_Cdecl", tok_cdecl},      {"_Far16", tok_far16},        {"_Pascal", tok_pascal},
    {"_Seg16", tok_seg16},      {"_System", tok_system},      {"__emit__", tok_emit},
    {"__inf", tok_inf},         {"__nan", tok_nan},           {"__nans", tok_nans},
    {"__imaginary", tok__imaginary}, {"__istype", tok_istype}, {"__with", tok_with},
    {"__debug", tok_debug},     {"__in", tok_in},             {"__out", tok_out},
    {"__body", tok_body},       {"__invariant", tok_invariant},
};

// Always entered; outside strict ANSI mode also with one leading underscore
// less, and the first five with none.
constexpr TokenKeyword token_underscore_keywords[TOKEN_UNDERSCORE_KEYWORDS] = {
    {"__cdecl", tok_cdecl},       {"__far", tok_far},             {"__huge", tok_huge},
    {"__near", tok_near},         {"__pascal", tok_pascal},       {"__asm", tok__asm},
    {"__based", tok_based},       {"__cs", tok_cs},               {"__declspec", tok_declspec},
    {"__ddecl", tok_ddecl},       {"__except", tok_except},       {"__export", tok_export},
    {"__far16", tok_far16},       {"__fastcall", tok_fastcall},   {"__finally", tok_finally},
    {"__fortran", tok_fortran},   {"__handle", tok_handle},       {"__jupiter", tok_ddecl},
    {"__inline", tok_inline},     {"__int64", tok_int64},         {"__interrupt", tok_interrupt},
    {"__leave", tok_leave},       {"__loadds", tok_loadds},       {"__unaligned", tok_unaligned},
    {"__real80", tok_real80},     {"__saveregs", tok_saveregs},   {"__segname", tok_segname},
    {"__ss", tok_ss},             {"__stdcall", tok_stdcall},     {"__syscall", tok_syscall},
    {"__try", tok__try},
};

// The alternative spellings of operators.
constexpr TokenKeyword token_alt_keywords[TOKEN_ALT_KEYWORDS] = {
    {"and", tok_andand},   {"bitor", tok_or},     {"or", tok_oror},
    {"xor", tok_xor},      {"compl", tok_tilde},  {"bitand", tok_and},
    {"and_eq", tok_andass}, {"or_eq", tok_orass}, {"xor_eq", tok_xorass},
    {"not", tok_not},      {"not_eq", tok_ne},
};

// C++ mode.
constexpr TokenKeyword token_cpp_keywords[TOKEN_CPP_KEYWORDS] = {
    {"catch", tok_catch},             {"class", tok_class},
    {"const_cast", tok_const_cast},   {"delete", tok_delete},
    {"dynamic_cast", tok_dynamic_cast}, {"explicit", tok_explicit},
    {"friend", tok_friend},           {"inline", tok_inline},
    {"mutable", tok_mutable},         {"namespace", tok_namespace},
    {"new", tok_new},                 {"operator", tok_operator},
    {"overload", tok_overload},       {"private", tok_private},
    {"protected", tok_protected},     {"public", tok_public},
    {"reinterpret_cast", tok_reinterpret_cast}, {"static_cast", tok_static_cast},
    {"template", tok_template},       {"this", tok_this},
    {"throw", tok_throw},             {"try", tok_try},
    {"typeid", tok_typeid},           {"typename", tok_typename},
    {"using", tok_using},             {"virtual", tok_virtual},
    {"__typeinfo", tok_typeinfo},     {"__typemask", tok_typemask},
    {"alignof", tok_alignof},         {"char16_t", tok_char16_t},
    {"char32_t", tok_char32_t},       {"constexpr", tok_constexpr},
    {"decltype", tok_decltype},       {"noexcept", tok_noexcept},
    {"nullptr", tok_nullptr},         {"static_assert", tok_static_assert},
    {"thread_local", tok_thread_local},
};

// C++ mode with the bool keywords enabled.
constexpr TokenKeyword token_bool_keywords[TOKEN_BOOL_KEYWORDS] = {
    {"bool", tok_bool}, {"true", tok_true}, {"false", tok_false},
};

// C mode.
constexpr TokenKeyword token_c_only_keywords[TOKEN_C_ONLY_KEYWORDS] = {
    {"_Bool", tok_bool}, {"inline", tok_inline}, {"restrict", tok_restrict},
};

// Too many rows would not compile, but too few would leave rows at the end with a null name, which
// the compiler accepts. This catches them, so a new keyword needs both its row and a larger size
// constant.
static_assert(table_rows_named(token_c_keywords), "a keyword table has as many rows as its size");
// Checks that the rows are there, not their order. The first five rows have a special meaning
// here, so a new keyword belongs after them.
static_assert(table_rows_named(token_underscore_keywords), "a keyword table has as many rows as its size");
static_assert(table_rows_named(token_alt_keywords), "a keyword table has as many rows as its size");
// A spelling may stand in more than one table: "inline" is in this one and in the C table, and
// both give tok_inline, so a change to one usually concerns the other.
static_assert(table_rows_named(token_cpp_keywords), "a keyword table has as many rows as its size");
static_assert(table_rows_named(token_bool_keywords), "a keyword table has as many rows as its size");
static_assert(table_rows_named(token_c_only_keywords), "a keyword table has as many rows as its size");

// ---------------------------------------------------------------------------
// Character classes

namespace {

// Wraps the array because a function cannot return a bare array, and the table is built by a
// constexpr function.
struct ClassTable {
    // 256 entries for the byte values and one for -1. A lookup must add 1 to the character, and a
    // character of 128 or more must be taken as unsigned, or the index would fall before the
    // table.
    unsigned char v[257];
};

// Entry 0 is the end-of-input value -1, entry c + 1 the character c.
constexpr ClassTable build_class_table()
{
    // Starts with all entries zero. Characters that nothing below marks, such as the space, the
    // quotes, "#", "&" and the bytes from 128 up, have no class in this table.
    ClassTable t{};
    // Adds a bit and keeps those already set. The loop stops at the terminating zero, so character
    // 0 cannot be marked through a list and gets its bit directly further down.
    auto mark = [&t](const char *chars, unsigned char bit) {
        for (const char *p = chars; *p; p++)
            t.v[(unsigned char)*p + 1] |= bit;
    };
    // Letters and the underscore get CC_ident but not CC_digit, and digits the reverse. A test for
    // a character that can continue a word therefore needs both bits, as in swallow_bad_digit.
    for (int c = 'a'; c <= 'z'; c++)
        t.v[c + 1] |= CC_ident;
    for (int c = 'A'; c <= 'Z'; c++)
        t.v[c + 1] |= CC_ident;
    t.v['_' + 1] |= CC_ident;
    for (int c = '0'; c <= '9'; c++)
        t.v[c + 1] |= CC_digit;
    // The three lists have no character in common, so in this table a character has at most one
    // class. The "." counts as an operator although it can also start a number.
    mark("(),;?[]{}~", CC_punct);
    // The carriage return is not among the line ends and stays without a class.
    mark("\n\v\f", CC_line_end);
    mark("*+-./:<=>^|", CC_operator);
    // This is entry 1, for the character 0. Entry 0, for the value -1, stays zero, so the two ends
    // are told apart by class.
    t.v[0 + 1] |= CC_buffer_end;
    return t;
}

// Computed at compile time, so the pointer to it below is valid before any start-up code runs.
constexpr ClassTable class_base = build_class_table();

}  // namespace

// The classes before start-up; token_startup copies them and adds the bits
// that depend on the settings.
const unsigned char *const token_char_class_base = class_base.v;

// The basic source character set, given the class bit CC_basic in C++ mode.
const char token_basic_source_chars[TOKEN_BASIC_SOURCE_CHARS] = {
    'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
    'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z',
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
    'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z',
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
    ' ', '_',
    '{', '}', '[', ']', '#', '(', ')', '<', '>', '%', ':', ';', '.',
    '?', '*', '+', '-', '/', '^', '&', '|', '~', '!', '=', ',',
    '\\', '"', '\'',
    '\t', '\v', '\f', '\n',
};

// ---------------------------------------------------------------------------
// Directive names, one row per directive code, sorted by their bytes; the
// index is the value of a tok_directive token.
#define DIRECTIVE_ROWS(X) \
    X(DIR_define, "define") X(DIR_elif, "elif") X(DIR_else, "else") \
    X(DIR_elseif, "elseif") X(DIR_endif, "endif") X(DIR_error, "error") \
    X(DIR_ident, "ident") X(DIR_if, "if") X(DIR_ifdef, "ifdef") \
    X(DIR_ifndef, "ifndef") X(DIR_include, "include") X(DIR_line, "line") \
    X(DIR_pragma, "pragma") X(DIR_undef, "undef")
// The row list is expanded twice, once for the codes and once for the names. Both arrays thus have
// the same order, and a directive is added in one place.
#define DIRECTIVE_CODE(code, name) code,
#define DIRECTIVE_NAME(code, name) name,
// Serves the order check below; the names alone could not show that a row stands at the index of
// its code.
static constexpr int directive_codes[TOKEN_DIRECTIVES] = {DIRECTIVE_ROWS(DIRECTIVE_CODE)};
constexpr const char *const token_directive_names[TOKEN_DIRECTIVES] = {DIRECTIVE_ROWS(DIRECTIVE_NAME)};
#undef DIRECTIVE_CODE
#undef DIRECTIVE_NAME
#undef DIRECTIVE_ROWS

// Row i must hold code i, so that token_directive_names[DIR_if] is "if". A row out of place would
// give a directive the name of another.
static_assert(table_in_code_order(directive_codes), "the directive rows are in code order");
// If TOKEN_DIRECTIVES grows without a new row, the last name is null, and this stops the build.
static_assert(table_names_present(token_directive_names), "a name for each directive code");
// Together with the code order this fixes where a new directive goes: its code and its row both
// take the place that the spelling demands, and the codes after it move up by one. A shorter name
// comes before a longer one that starts with it, as "else" before "elseif" and "if" before
// "ifdef".
static_assert(table_names_sorted(token_directive_names), "the directive names are sorted");
