// C++ names and helpers.
#pragma once

extern int cpp_default_sclass;   // storage class of a file-scope declaration without one

void cpp_startup();

struct Symbol;

// The printable name of a symbol for messages, built in one shared buffer
// that stays valid until the next name is built.
const char *cpp_pretty_name(Symbol *s);

// Finds a member of a class or of its bases; flags 1 reports a missing
// member.
Symbol *cpp_find_member(Symbol *cls, const char *name, int flags);
