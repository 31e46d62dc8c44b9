// C++ name decoration and the display text of decorated names.
#pragma once
#include <cstddef>
#include <cstdint>

struct Symbol;
struct TypeNode;
struct Token;
struct Param;
struct ListCell;

// One row of the operator table: token, operator, decoration code and the
// text that messages show after "operator ".
struct MangleOperator {
    uint8_t token;
    uint8_t oper;
    const char *code;
    const char *display;
};
enum : int { MANGLE_OPERATOR_COUNT = 57 };
extern const MangleOperator mangle_operators[MANGLE_OPERATOR_COUNT];

// The display text of messages: results longer than this show the decorated
// name itself.
enum : size_t { MANGLE_DISPLAY_MAX = 1800 };

// The module's state: the result of the last decoration or display (valid
// until the next one), and whether template parameters are being decorated.
struct NewmanState;
void newman_reset();

// The decorated name of a C++-linkage symbol, else its display name.
const char *mangle_symbol_name(Symbol *s);
// The decorated name of the instance of a class or function template for
// the argument list.
const char *mangle_template_instance_name(Param *args, Symbol *templ);
// Creates the symbol of the virtual-function table (kind 0) or the
// virtual-base table (kind 1) of the class for the base path (a list of
// class symbols).
Symbol *mangle_vtable_symbol(ListCell *base_path, Symbol *cls, TypeNode *table_type, int kind);
// The prefix followed by the decoration of the type as the names of
// type-information objects use it.
const char *mangle_type_text(const char *prefix, TypeNode *type);

// The first operator-table row of the operator, or -1; its code or null.
int mangle_operator_index(int oper);
const char *mangle_operator_code(int oper);

// Called with the current token just after `operator`: consumes the
// operator's tokens, stores its operator code and, for a conversion
// function, its target type (one reference), and returns the decoration
// code (a conversion operator's "?B..." name is the decoration result, valid
// until the next decoration).
const char *mangle_operator_after_keyword(int *oper, TypeNode **conv_type);
// The same for a saved token list, without consuming anything; a first
// token that is no operator sets *unknown to 1.
const char *mangle_operator_from_tokens(int *unknown, Token *tokens);

// The text that messages print for a (decorated) name.
const char *mangle_display_name(const char *name);
// Reads one decorated template-instance name at *cursor: a new heap text
// (released with heap_free) and the cursor behind it, or null with the
// cursor unchanged.
char *template_display_text(const char **cursor);
