// The front end's allocator and record pool, linked lists, file-name
// helpers and bit vectors.
#pragma once
#include <cstddef>
#include "include/list.h"
#include "include/bitvec.h"

// Out-of-memory policies of the general allocator and the pool.
enum : int {
    OOM_print_exit = 0,   // print "Fatal error: out of memory" and exit 1
    OOM_exit = 1,         // exit 1 silently
    OOM_give_up = 2,      // the allocation returns null
    OOM_call_handler = 3, // the handler's result is applied as a policy
    OOM_retry = 4,        // try the allocation again
};
typedef int (*OomHandler)();

// Puts the allocator, the pool, the lists and the bit vectors back to their
// start, before the first mem_startup.
void tk_reset();

void mem_startup();
void mem_set_oom_policy(int code, OomHandler handler);
void *mem_alloc_bytes(size_t size);
void *mem_alloc_zeroed(size_t size);
void *mem_resize(void *block, size_t size);
void mem_release(void *block);
char *mem_copy_string(const char *text);
void *mem_new(size_t size);
void *mem_new_array(size_t size);
void mem_delete(void *block);
void mem_delete_alt(void *block);

void *pool_alloc(size_t size);
void *pool_calloc(size_t size);
char *pool_strdup(const char *text);

void list_startup();
ListCell *list_cell_alloc();
ListCell *list_add_last(void *data, ListCell **list);
ListCell *list_add_first(void *data, ListCell **list);
ListCell *list_from_items(void *first, ...);
void list_release_with(void (*fn)(void *), ListCell **list);
void list_release(ListCell **list);
void *list_remove_data(void *data, ListCell **list);
int list_length(ListCell *list);
ListCell *list_item_at(int n, ListCell *list);
ListCell *list_last_cell(ListCell *list);
ListCell *list_cell_before(ListCell *cell, ListCell *list);
ListCell *list_find_item(void *data, ListCell *list);
bool list_same_items(ListCell *list1, ListCell *list2);
int list_order(int (*compare)(void *, void *), ListCell *list1, ListCell *list2);
ListCell *list_join(ListCell *list2, ListCell **list1);

char *fname_join(const char *directory, const char *name);
char *fname_ext(char *name);
const char *fname_ext(const char *name);
char *fname_base(char *name);
const char *fname_base(const char *name);
char *fname_strip_ext(const char *name);
char *fname_replace_ext(const char *extension, const char *name);
char *fname_default_ext(const char *extension, const char *name);

void bitvec_init();
BitVector bitvec_alloc(unsigned nbits);
void bitvec_free(BitVector v);
BitVector bitvec_resize(unsigned nbits, BitVector v);
unsigned bitvec_next_set(BitVector v, unsigned i);
void bitvec_or_into(BitVector src, BitVector dst);
void bitvec_or(BitVector a, BitVector b, BitVector dst);
void bitvec_and_not_into(BitVector src, BitVector dst);
void bitvec_and_not(BitVector a, BitVector b, BitVector dst);
void bitvec_clear(BitVector v);
void bitvec_copy(BitVector src, BitVector dst);
bool bitvec_disjoint(BitVector a, BitVector b);
void bitvec_mask_tail(BitVector v);
