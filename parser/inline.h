// Inline functions: whether a compiled inline body can be expanded at its
// calls, and the expansion itself (a walk over an expression tree that
// replaces each call of an inlinable function by a copy of its returning
// expression). Nothing in this tool runs the walk; inline functions stay
// ordinary functions.
#pragma once

struct Symbol;
struct ExprNode;
struct ListCell;

// The module's state: the destructor calls of the class objects that
// expansions brought into the function being compiled, for its caller to
// place.
struct InlineState {
    ListCell *pending_dtors;
};
extern InlineState inline_state;
void inline_reset();

// Bits of Symbol.flags that the expansion sets on local symbols.
enum : unsigned {
    INLINE_SFL_copy = 0x1000000,     // a local copied into the function it was expanded in
    INLINE_SFL_inlined = 0x2000000,  // the local has a copy; cg_word4 holds the copy's table index
};

// Whether the inline function, its body compiled, may be expanded.
bool inline_can_expand(Symbol *func);
// The tree with every expandable call expanded.
ExprNode *inline_scan(ExprNode *e);
ExprNode *inline_call(ExprNode *call);
ExprNode *inline_expand(Symbol *func, ExprNode *call);
// Binds the argument list to the parameter copies that follow table index
// *counter; returns the bindings joined with comma nodes.
ExprNode *inline_bind_args(int *counter, ExprNode *args);
void inline_remap_locals(ExprNode *e);
[[noreturn]] void inline_assert(int line);
