// Diagnostics: the message table lookup and the reporters.
#pragma once
#include <cstdint>

typedef int MessageId;   // number 0..396 of a row of the message table

enum : int {
    MSG_COUNT = 397,
    MSG_LANGUAGES = 4,
    WARNING_COUNT = 27,
};

// The message table: one row per MessageId, columns English, German,
// French, Japanese; a null cell falls back to English.
extern const char *const msg_table[MSG_COUNT][MSG_LANGUAGES];

const char *msg_text(MessageId id);
void msg_term();

// The reporters' state.
struct ErrState {
    int count = 0;                                  // counted errors so far
    int last_line = -1;                             // line of the last printed error, -1 at start
    unsigned char warning_disabled[WARNING_COUNT] = {};
};
extern ErrState err_state;
inline int &err_count = err_state.count;
inline int &err_last_line = err_state.last_line;
inline unsigned char (&err_warning_disabled)[WARNING_COUNT] = err_state.warning_disabled;

// Puts the error count, the last error line and the warning switches back
// to their start.
void err_reset();
extern const int16_t err_warning_map[WARNING_COUNT];

// Whether an error reported now would be suppressed (the current line has
// had its error), so that work done only for its text can be skipped.
bool err_error_suppressed();
int err_error(MessageId id, ...);
int err_error_alt(MessageId id, ...);
int err_error_alt2(MessageId id, ...);
void err_lexical(MessageId id, ...);
void err_preprocessor(MessageId id, ...);
void err_warning(int n, ...);
void err_set_warning(int value, int n);
[[noreturn]] void err_report_fatal(MessageId id, ...);
[[noreturn]] int err_fatal_out_of_memory();
[[noreturn]] void err_cmdline(MessageId id, ...);
void err_continue_line(const char *format, ...);
void err_continue_line_alt(const char *format, ...);

// Type-detail reporters: each reports an error and, only when it was
// printed, adds continuation lines with the types involved. Type texts are
// those of repr/tytostr.h; names are printable C++ names in C++ mode.
struct TypeNode;
struct Symbol;
struct ListCell;

// Error `id` with the trailing arguments, then "Had: " with t1 and, when t2
// is given, "and: " with t2 ("from: " and "to  : " for the conversion
// messages). Returns 1 when printed, else 0.
int err_type_mismatch(MessageId id, TypeNode *t1, TypeNode *t2, ...);
void err_no_ctor_match(ListCell *args, Symbol *class_sym);
void err_no_function_match(ListCell *args, const char *name);
void err_ambiguous_symbol(Symbol *s1, Symbol *s2);
void err_no_class_instance(Symbol *member_sym, Symbol *class_sym);
void err_redeclared(TypeNode *new_type, TypeNode *old_type, Symbol *sym);
void err_override_return_type(Symbol *first, Symbol *second);
void err_not_member(Symbol *suggestion, Symbol *class_sym, const char *name);
