// Enums: the enum specifier, enum tags and enumerator lists.
#pragma once

struct Symbol;
struct TypeNode;

// Parses an enum specifier with `enum` as the current token, and its
// enumerator list when one follows. Returns the declaration's type (no
// reference taken for the caller): in C++ the enum type; in C a copy of the
// underlying type whose typedef_sym is the tag; int after an error.
TypeNode *enum_declaration();

// Parses the enumerator list of `tag` after "{" up to and including "}".
void enum_enumerators(Symbol *tag);

// Creates and enters a new enum tag (list not yet complete).
Symbol *enum_new_tag(int anonymous, const char *name);

// Accepts a found symbol as an enum tag: a tag as is, a typedef of an enum
// replaced by the enum's tag; 0 for anything else.
int enum_tag_check(Symbol **sym);
