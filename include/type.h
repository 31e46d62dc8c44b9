// The type record and the parameter record: the shared, reference-counted
// description of a type and the entries of parameter and template-argument
// lists.
#pragma once
#include <cstdint>
#include "include/list.h"
#include "include/tycodes.h"

struct Symbol;
struct ExprNode;
struct Token;
struct Param;

// Modifier bits of a type word (above the basic code in the low byte).
// Plain constants, so that they combine with the type codes without casts.
constexpr uint32_t TY_MASK_CODE = 0xFF;
constexpr uint32_t mTYconst = 0x100;
constexpr uint32_t mTYvolatile = 0x200;
constexpr uint32_t mTYnear = 0x800;
constexpr uint32_t mTYfar = 0x1000;
constexpr uint32_t mTYcs = 0x2000;
constexpr uint32_t mTYthread = 0x4000;
constexpr uint32_t mTYloadds = 0x8000;
constexpr uint32_t mTYexport = 0x10000;
constexpr uint32_t mTYimport = 0x20000;
constexpr uint32_t mTYnaked = 0x40000;
// Two qualifier bits that travel with const and volatile; no qualifier
// parser sets them.
constexpr uint32_t mTYqual_a = 0x80000;
constexpr uint32_t mTYqual_b = 0x100000;
// Segment and calling-convention modifiers that the declarator parser puts
// on a type word and the declarator type check turns into type codes.
constexpr uint32_t mTYss = 0x200000;
constexpr uint32_t mTYhandle = 0x400000;
constexpr uint32_t mTYfar16 = 0x800000;
constexpr uint32_t mTYhuge = 0x1000000;
constexpr uint32_t mTYinterrupt = 0x2000000;
constexpr uint32_t mTYcdecl = 0x4000000;
constexpr uint32_t mTYpascal = 0x8000000;
constexpr uint32_t mTYstdcall = 0x10000000;
constexpr uint32_t mTYsyscall = 0x20000000;
constexpr uint32_t mTYddecl = 0x40000000;
constexpr uint32_t mTYsegments = mTYnear | mTYfar | mTYcs | mTYss | mTYhandle | mTYfar16 | mTYhuge;
constexpr uint32_t mTYcallconv = mTYcdecl | mTYpascal | mTYstdcall | mTYsyscall | mTYddecl;
// The bits that typenode_set_modifiers replaces together.
constexpr uint32_t mTYqualifiers = mTYconst | mTYvolatile | mTYqual_a | mTYqual_b;

// Bits of TypeNode.tflags.
enum : uint16_t {
    TF_prototype = 0x1,     // a parameter list was written (or implied)
    TF_fixed = 0x2,         // fixed parameter list: no "..."
    TF_dependent = 0x4,     // depends on a template parameter
    TF_forward = 0x8,       // declared but not yet defined
    TF_size_open = 0x10,    // size still unknown
    TF_special = 0x20,      // function: operator new/delete; array: parameter's declared type
    TF_static_dim = 0x40,   // array parameter declared with static
    TF_vla = 0x80,          // variable-length array
    TF_nothrow = 0x100,     // empty exception specification
};

// Linkage (mangling) kinds of TypeNode.mangle: the current-linkage index
// plus 1, 0 for none.
enum : uint8_t {
    mangle_none = 0,
    mangle_c = 1,
    mangle_cpp = 2,
    mangle_pascal = 3,
    mangle_fortran = 4,
    mangle_syscall = 5,
    mangle_stdcall = 6,
    mangle_d = 7,
};

struct TypeNode {
    uint32_t ty;           // type word: basic code in the low byte, modifier bits above
    uint16_t tflags;       // TF_ bits
    uint8_t mangle;        // linkage kind of a function type
    uint8_t unused;
    uint32_t refcount;     // references held; the node is released at 0
    TypeNode *next;        // pointee, element, return type or enum base type (one reference)
    union {
        uint32_t dim;          // array: element count, 0 while open
        ExprNode *vla_expr;    // array with TF_vla: the dimension expression, or null
        Param *params;         // function types; ty_template: the template arguments
        Symbol *tag;           // ty_struct, ty_enum: the tag; ty_memptr: the class
        char *ident;           // ty_ident: the identifier, a mem_copy_string copy
        TypeNode *aux_type;    // pointer codes: an optional further type (one reference)
    };
    ListCell *except_list; // function types: the thrown types (each one reference)
    Symbol *typedef_sym;   // the typedef or enum tag through which the type was named
    Symbol *template_sym;  // ty_template: the class template (the primary one)
};

// Bits of Param.pflags are defined by the modules that build the lists.
struct Param {
    char *name;             // the name (a mem_copy_string copy), or null
    TypeNode *type;         // one reference held, or null
    ExprNode *default_expr; // default argument, or null
    Token *default_tokens;  // default argument kept as saved tokens, or null
    TypeNode *default_type; // template type parameter: its default type, or null
    Param *tparams;         // template template parameter: its own parameters
    Symbol *sym;            // the Symbol standing for the parameter, made on demand
    Param *next;
    uint32_t pflags;
};

// The basic code of a type word and of a type.
inline uint32_t tybasic(uint32_t ty) { return ty & TY_MASK_CODE; }
