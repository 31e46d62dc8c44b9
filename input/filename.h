// The table of source files: one entry for every file the tool reads, the
// source file first. Positions refer to a file through the address of its
// slot in the table.
#pragma once
#include <cstdint>

struct SourceFile;

enum : int { FILETAB_MAX = 1024 };   // entries the table can hold

extern SourceFile **&filetab_files;   // the slots, allocated at the first entry
extern int &filetab_count;            // entries in use

uint32_t filetab_hash(const char *name);
SourceFile *filetab_find(const char *name);
SourceFile *filetab_add(const char *name);
SourceFile **filetab_index_of(SourceFile *file);
int filetab_compare_names(const char *a, const char *b);

// The table's part of loading a precompiled-header image (never done in
// this tool). filetab_relocate_ptr gives a pointer moved by the image's load
// offset when it lies inside the image, else the pointer itself;
// filetab_relocate_lists moves the slots of a loaded table and the pointers
// of its entries; filetab_merge_loaded enters every file of a loaded table
// into the current one with its lists, its once and main flags and its
// further words, then rebinds the include lists; filetab_rebind_list
// replaces each file of a list by the current table's entry of its name.
struct ListCell;
void *filetab_relocate_ptr(void *p);
void filetab_relocate_lists(SourceFile **files, int count);
void filetab_merge_loaded(SourceFile **files, int count);
void filetab_rebind_list(ListCell *list);
void filetab_nop(void *unused);

void filetab_reset();
