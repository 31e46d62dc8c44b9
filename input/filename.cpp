// The table of source files. Entries are never removed or reordered, so the
// address of a slot identifies a file for the whole run.
#include "input/filename.h"

#include <cstring>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/msgnum.h"
#include "include/srcpos.h"

// The module's state: the table of source files (front-end heap).
struct FiletabState {
    SourceFile **files = nullptr;
    int count = 0;
};
static FiletabState filetab_state;

SourceFile **&filetab_files = filetab_state.files;
int &filetab_count = filetab_state.count;

void filetab_reset()
{
    filetab_state = FiletabState{};
}

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    FILENAME_IE_not_in_table = 83,
};

[[noreturn]] static void filename_assert(int line)
{
    fatal_internal_error("filename", line);
}

// A leading "./" or ".\" names the same file as the rest of the name.
static const char *filetab_skip_dot(const char *name)
{
    if (name[0] == '.' && (name[1] == '/' || name[1] == '\\'))
        return name + 2;
    return name;
}

static int filetab_lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

static int filetab_compare_nocase(const char *a, const char *b)
{
    const unsigned char *p = (const unsigned char *)a;
    const unsigned char *q = (const unsigned char *)b;
    for (;; p++, q++) {
        int d = filetab_lower(*p) - filetab_lower(*q);
        if (d != 0 || *p == 0)
            return d;
    }
}

// The length plus the complete 4-byte groups read as little-endian words,
// each with the case bit of every byte cleared; a tail of 1 to 3 bytes does
// not count. Wraps at 32 bits.
uint32_t filetab_hash(const char *name)
{
    size_t n = strlen(name);
    uint32_t key = (uint32_t)n;
    const unsigned char *p = (const unsigned char *)name;
    for (size_t i = 0; i + 4 <= n; i += 4) {
        uint32_t word = (uint32_t)p[i] | (uint32_t)p[i + 1] << 8 | (uint32_t)p[i + 2] << 16 |
                        (uint32_t)p[i + 3] << 24;
        key += word & 0xdfdfdfdfu;
    }
    return key;
}

// `name` has its leading "./" removed already.
static SourceFile *filetab_lookup(const char *name)
{
    uint32_t key = filetab_hash(name);
    for (int i = 0; i < filetab_count; i++) {
        SourceFile *f = filetab_files[i];
        if (f->key == key && filetab_compare_nocase(f->name, name) == 0)
            return f;
    }
    return nullptr;
}

SourceFile *filetab_find(const char *name)
{
    return filetab_lookup(filetab_skip_dot(name));
}

SourceFile *filetab_add(const char *name)
{
    name = filetab_skip_dot(name);
    if (SourceFile *f = filetab_lookup(name))
        return f;
    if (!filetab_files)
        filetab_files = (SourceFile **)mem_alloc_zeroed(FILETAB_MAX * sizeof(SourceFile *));
    if (filetab_count >= FILETAB_MAX)
        err_report_fatal(MSG_too_many_files, (int)FILETAB_MAX);
    SourceFile *f = (SourceFile *)mem_alloc_zeroed(sizeof(SourceFile));
    f->name = mem_copy_string(name);
    f->key = filetab_hash(name);
    filetab_files[filetab_count++] = f;
    return f;
}

SourceFile **filetab_index_of(SourceFile *file)
{
    for (int i = 0; i < filetab_count; i++)
        if (filetab_files[i] == file)
            return &filetab_files[i];
    filename_assert(FILENAME_IE_not_in_table);
}

int filetab_compare_names(const char *a, const char *b)
{
    return filetab_compare_nocase(filetab_skip_dot(a), filetab_skip_dot(b));
}
