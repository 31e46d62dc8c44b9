/*
 * Changes structure packing around two structs, then gives further directives and one C-linkage
 * variable.
 */
#pragma once
#pragma pack(push, 1)
/* Packing 1 removes padding: 1 + 4 + 2 = 7 bytes with a 4-byte int. */
struct packed { char c; int i; short s; };
#pragma pack(pop)
#pragma pack(2)
struct two { char c; double d; };
#pragma pack()
#pragma message("converting")
#pragma linkage(foo, pascal)
#pragma alias("a", "b")
#pragma unknown_pragma 1 2 3
#line 100 "other.h"
#ident "x"
extern "C" int cplus;
