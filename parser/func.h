// Function bodies: local destructors, jumps and member initializers.
#pragma once

struct Symbol;

// The local-object array of the function being compiled: the local class
// objects in order of declaration.
struct LocalObjects {
    int count;
    int capacity;
    Symbol **items;
};

extern LocalObjects func_local_objects;

// Compiles the body of the function that starts at the current token (old-
// style parameter declarations, __in, __out, try, ':' or '{'); the body's
// closing '}' is left as the current token.
void func_parse_body(Symbol *func);
// The same for a body nested in another function's or class's parse: the
// state of the body being compiled is saved around it.
void func_nested_body(Symbol *func);
