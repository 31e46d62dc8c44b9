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
