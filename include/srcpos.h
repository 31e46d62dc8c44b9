// Source positions and the entries of the table of source files.
#pragma once
#include <cstdint>

struct ListCell;
struct MacroDef;
struct Symbol;
struct SourceFile;

struct SourcePos {
    uint32_t Slinnum;        // line number
    SourceFile **Sfilptr;    // slot of the file's entry in the table of source files
};

struct SourceFile {
    char *name;              // the file's path as found
    uint32_t fflags;         // 1 once-only, 2 from an image, 4 main source file
    ListCell *includes;      // files this file included, in order
    MacroDef *macros;        // first macro defined or undefined in this file
    MacroDef **macros_tail;  // last link of that list
    Symbol *sym_lists[3];    // symbol lists kept for the precompiled-header image
    uint32_t words[2];       // copied when an image is merged
    uint32_t key;            // case-insensitive hash of the name
};

enum : uint32_t {
    SF_once = 1,
    SF_from_image = 2,
    SF_main = 4,
};
