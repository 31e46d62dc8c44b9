// Struct, union and class specifiers, members and class completion.
#pragma once

struct Symbol;

// Compiles the saved body of a member function of a class-template instance
// when it is needed.
void struct_instantiate_member_body(Symbol *func);
