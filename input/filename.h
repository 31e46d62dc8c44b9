// The table of source files: one entry for every file the tool reads, the
// source file first. Positions refer to a file through the address of its
// slot in the table.
#pragma once
#include <cstdint>

struct SourceFile;

enum : int { FILETAB_MAX = 1024 };   // entries the table can hold

extern SourceFile **filetab_files;   // the slots, allocated at the first entry
extern int filetab_count;            // entries in use

uint32_t filetab_hash(const char *name);
SourceFile *filetab_find(const char *name);
SourceFile *filetab_add(const char *name);
SourceFile **filetab_index_of(SourceFile *file);
int filetab_compare_names(const char *a, const char *b);
