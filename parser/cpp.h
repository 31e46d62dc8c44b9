// C++ names and helpers.
#pragma once

extern int cpp_default_sclass;   // storage class of a file-scope declaration without one

void cpp_startup();

struct Symbol;

// The printable name of a symbol for messages, built in one shared buffer
// that stays valid until the next name is built.
const char *cpp_pretty_name(Symbol *s);

struct ExprNode;
struct Match;
struct Param;
struct TypeNode;

// Overload resolution over one or two candidate sets; the chosen function
// or null. Flags: 1 function templates only, 2 candidates with an enum
// parameter only, 4 do not instantiate a chosen template, 8 instantiate in
// the explicit-argument mode, 0x10 drop a template whose match is exact.
Symbol *cpp_overload_resolve(Symbol *set1, TypeNode *object1, ExprNode *args, Match *match,
                             Symbol **ambiguous, int reserved, Param *targ_context, int flags,
                             Symbol *set2, TypeNode *object2, Symbol *befriending);

// Finds a member of a class or of its bases; flags 1 reports a missing
// member.
Symbol *cpp_find_member(Symbol *cls, const char *name, int flags);
