// The static-data definition record: one piece of the initial contents of a
// static object, kept in a singly linked list at Symbol.dt.
#pragma once
#include <cstdint>

struct Symbol;

// Kinds of DataDef.
enum : uint8_t {
    DD_string_addr = 0,   // address of an anonymous copy of bytes
    DD_zeros = 1,         // run of zero bytes
    DD_sym_addr = 2,      // address of a symbol plus an offset
    DD_bytes = 3,         // more than 7 literal bytes, heap copy
    DD_common = 4,        // a zero run turned into a common definition
    DD_head = 5,          // empty list head of a symbol with static data
    DD_code_offset = 6,   // code offset
    DD_inline_bytes = 7,  // 1 to 7 literal bytes held inline
    DD_KIND_MAX = 7,
};

enum : int { DD_INLINE_MAX = 7 };

struct DataDef {
    DataDef *next;
    uint8_t kind;
    uint8_t ptr_type;     // DD_string_addr, DD_sym_addr, DD_code_offset: code of the address
    uint8_t spare[2];
    union {
        unsigned char *bytes;   // DD_string_addr, DD_bytes: heap copy of the bytes
        Symbol *sym;            // DD_sym_addr: the symbol whose address is stored
        uint32_t count;         // DD_zeros, DD_common, DD_head: byte count
        unsigned char inl[8];   // DD_inline_bytes: count (1..7), then the bytes
    } data;
    union {
        uint32_t size;          // DD_string_addr, DD_bytes: number of bytes
        uint32_t offset;        // DD_sym_addr: added to the address; DD_code_offset: the offset
    };
    uint32_t spare_word;
    Symbol *owner;              // DD_string_addr: the symbol that owns the anonymous data
};
