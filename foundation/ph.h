// The front end's heap in one reserved address range, and the hooks of the
// precompiled-header image (which no switch of this tool enables).
#pragma once
#include <cstddef>

struct Symbol;

enum : size_t {
    PH_SEGMENT = 65536,          // size of one committed segment
    PH_SEGMENT_USABLE = 65532,   // request limit before the first segment exists
    PH_MAX_REQUEST = 65520,      // usable bytes of a fresh segment: the request
                                 // limit once a segment exists
};

extern size_t &phheap_size;      // size of the reserved range
extern char *&phheap_base;       // start of the range, null when none

void phheap_startup(unsigned size_mb, void *base);
void *phheap_alloc(size_t size);
void *phheap_alloc_zeroed(size_t size);
void phheap_release(void *block);
void *phheap_resize(void *block, size_t size);
void phheap_shutdown();
void phheap_reset();

void pch_note_symbol(Symbol *s);
void pch_link_symbol(unsigned kind, Symbol *s);
void pch_checkpoint();
void pch_include_header(const char *name);
void pch_relocate_file_lists(const char *name);
