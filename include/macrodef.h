// Entry of the macro table; keywords are entries of the same table.
#pragma once
#include <cstdint>

struct ListCell;

enum : uint8_t {
    MAC_defined = 0x01,
    MAC_protected = 0x02,    // cannot be defined or undefined by directives
    MAC_in_expansion = 0x04,
    MAC_variadic = 0x08,
    MAC_object_like = 0x10,
    MAC_keyword = 0x20,
    MAC_has_paste = 0x40,    // the text contains a paste marker
};

struct MacroDef {
    unsigned char *text;     // replacement text with in-band markers, or null
    ListCell *params;        // parameter names in order; null for object-like
    MacroDef *left, *right;  // links of the bucket's tree
    MacroDef *file_next;     // next entry defined or undefined in the same file
    uint8_t mflags;
    uint8_t keyword_code;    // token code of a keyword entry
    char name[1];            // the name, stored inline
};
