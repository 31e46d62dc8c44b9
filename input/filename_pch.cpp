// The table of source files' part of loading a precompiled-header image.
//
// These routines run only when an image is loaded, which no switch of this
// tool enables. A loaded table's pointers still hold the addresses of the
// range the image was written for; those inside it are moved by the load
// offset (pragma_ph_range), the others are left as they are.
#include "input/filename.h"

#include "foundation/util.h"
#include "include/list.h"
#include "include/srcpos.h"
#include "input/pragma.h"

// Numbers of these checks' internal errors (module "filename"), fixed.
enum : int {
    FILENAME_IE_relocate_lists = 262,
    FILENAME_IE_rebind_absent = 277,
    FILENAME_IE_merge_loaded = 290,
};

[[noreturn]] static void filename_pch_assert(int number)
{
    fatal_internal_error("filename", number);
}

void *filetab_relocate_ptr(void *p)
{
    const PragmaImageRange &r = pragma_ph_range;
    if (p && (uintptr_t)p - r.base < r.size)
        return (void *)((uintptr_t)p - (uintptr_t)r.offset);
    return p;
}

template <typename T>
static void move(T **slot)
{
    *slot = (T *)filetab_relocate_ptr((void *)*slot);
}

// The pointers of one entry: its name, its include list (cells and the files
// they name), its macro list's head and tail link, and its symbol lists.
static void relocate_entry(SourceFile *f)
{
    move(&f->name);
    for (ListCell **link = &f->includes; *link; link = &(*link)->next) {
        move(link);
        move((SourceFile **)&(*link)->data);
    }
    move(&f->macros);
    move(&f->macros_tail);
    for (Symbol *&s : f->sym_lists)
        move(&s);
}

void filetab_relocate_lists(SourceFile **files, int count)
{
    if (count < 0 || (count > 0 && !files))
        filename_pch_assert(FILENAME_IE_relocate_lists);
    for (int i = 0; i < count; i++) {
        move(&files[i]);
        if (files[i])
            relocate_entry(files[i]);
    }
}

void filetab_rebind_list(ListCell *list)
{
    for (ListCell *c = list; c; c = c->next) {
        SourceFile *loaded = (SourceFile *)c->data;
        SourceFile *current = loaded ? filetab_find(loaded->name) : nullptr;
        if (!current)
            filename_pch_assert(FILENAME_IE_rebind_absent);
        c->data = current;
    }
}

void filetab_merge_loaded(SourceFile **files, int count)
{
    if (count < 0 || (count > 0 && !files))
        filename_pch_assert(FILENAME_IE_merge_loaded);
    // Every file first, so that each include list can then be rebound.
    for (int i = 0; i < count; i++) {
        SourceFile *loaded = files[i];
        SourceFile *current = filetab_add(loaded->name);
        if (current == loaded)
            continue;
        current->includes = loaded->includes;
        current->macros = loaded->macros;
        current->macros_tail = loaded->macros_tail;
        for (int k = 0; k < 3; k++)
            current->sym_lists[k] = loaded->sym_lists[k];
        current->fflags |= loaded->fflags & (SF_once | SF_main);
        current->words[0] = loaded->words[0];
        current->words[1] = loaded->words[1];
    }
    for (int i = 0; i < count; i++)
        filetab_rebind_list(filetab_find(files[i]->name)->includes);
}

void filetab_nop(void *)
{
}
