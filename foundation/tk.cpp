// The front end's allocator and record pool, linked lists, file-name
// helpers and bit vectors.
//
// All memory here comes from the front-end heap (foundation/ph.h).  The
// general allocator applies a selectable out-of-memory policy; the pool
// carves records from large chunks and never gives anything back.
#include "foundation/tk.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "foundation/ph.h"
#include "foundation/util.h"

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    TK_IE_no_oom_handler = 120,
    TK_IE_oom_policy = 128,
    TK_IE_list_item_at = 263,
    TK_IE_list_cell_before = 289,
    TK_IE_bitvec_or_into = 493,
    TK_IE_bitvec_or_missing = 505,
    TK_IE_bitvec_or_size = 506,
    TK_IE_bitvec_and_not_into = 512,
    TK_IE_bitvec_and_not_missing = 524,
    TK_IE_bitvec_and_not_size = 525,
    TK_IE_bitvec_copy = 531,
    TK_IE_bitvec_disjoint = 543,
};

[[noreturn]] static void tk_assert(int line)
{
    fatal_internal_error("tk", line);
}

// ---------------------------------------------------------------------------
// General allocator

enum : unsigned {
    BITVEC_FREE_WORDS = 20,
    BITVEC_HEADER_WORDS = 2,
};

// The module's state: the start counts of the allocator, the lists and the
// bit vectors, the out-of-memory policy, the pool's current chunk and the
// free lists of list cells and bit-vector blocks.  The chunk and the free
// lists lie in the front-end heap; the reset forgets them, as the heap's
// release drops them.
struct TkState {
    int mem_start_count = 0;
    int mem_oom_policy = OOM_print_exit;
    OomHandler mem_oom_handler = nullptr;
    char *pool_next = nullptr;   // next free byte of the current chunk
    size_t pool_left = 0;        // bytes left in the current chunk
    int list_start_count = 0;
    ListCell *list_free_cells = nullptr;
    int bitvec_start_count = 0;
    uint32_t *bitvec_free_lists[BITVEC_FREE_WORDS] = {};
};
static TkState tk_state;

static int &mem_start_count = tk_state.mem_start_count;
static int &mem_oom_policy = tk_state.mem_oom_policy;
static OomHandler &mem_oom_handler = tk_state.mem_oom_handler;
static char *&pool_next = tk_state.pool_next;
static size_t &pool_left = tk_state.pool_left;
static int &list_start_count = tk_state.list_start_count;
static ListCell *&list_free_cells = tk_state.list_free_cells;
static int &bitvec_start_count = tk_state.bitvec_start_count;
static uint32_t *(&bitvec_free_lists)[BITVEC_FREE_WORDS] = tk_state.bitvec_free_lists;

void tk_reset()
{
    tk_state = TkState{};
}

void mem_startup()
{
    if (mem_start_count++ == 0) {
        mem_oom_policy = OOM_print_exit;
        mem_oom_handler = nullptr;
    }
}

void mem_set_oom_policy(int code, OomHandler handler)
{
    mem_oom_policy = code;
    mem_oom_handler = code == OOM_call_handler ? handler : nullptr;
}

// Applies the out-of-memory policy after the heap failed a request.
// Returns true when the request is to be tried again, false when the
// caller gives up and returns null; the other policies end the process.
static bool mem_out_of_memory()
{
    int code = mem_oom_policy;
    for (;;) {
        switch (code) {
        case OOM_print_exit: {
            static const char text[] = "Fatal error: out of memory\r\n";
            // Anything already buffered for standard output goes first, so
            // the message stays the last line of the output.
            fflush(stdout);
            ssize_t written = write(1, text, sizeof text - 1);
            (void)written;
            util_end_process(1);
        }
        case OOM_exit:
            util_end_process(1);
        case OOM_give_up:
            return false;
        case OOM_call_handler:
            if (!mem_oom_handler)
                tk_assert(TK_IE_no_oom_handler);
            code = mem_oom_handler();
            break;
        case OOM_retry:
            return true;
        default:
            tk_assert(TK_IE_oom_policy);
        }
    }
}

// Asks the heap through `get` until it gives a block or the policy gives up.
static void *alloc_under_policy(void *(*get)(size_t), size_t size)
{
    if (size == 0)
        return nullptr;
    for (;;) {
        void *p = get(size);
        if (p)
            return p;
        if (!mem_out_of_memory())
            return nullptr;
    }
}

void *mem_alloc_bytes(size_t size)
{
    return alloc_under_policy(phheap_alloc, size);
}

void *mem_alloc_zeroed(size_t size)
{
    return alloc_under_policy(phheap_alloc_zeroed, size);
}

// The block may move; the caller must use the result.
void *mem_resize(void *block, size_t size)
{
    if (!block)
        return mem_alloc_bytes(size);
    if (size == 0) {
        mem_release(block);
        return nullptr;
    }
    for (;;) {
        void *p = phheap_resize(block, size);
        if (p)
            return p;
        if (!mem_out_of_memory())
            return nullptr;
    }
}

void mem_release(void *block)
{
    if (block)
        phheap_release(block);
}

char *mem_copy_string(const char *text)
{
    if (!text)
        return nullptr;
    size_t n = strlen(text) + 1;
    char *p = (char *)mem_alloc_bytes(n);
    if (p)
        memcpy(p, text, n);
    return p;
}

// The allocation forms used where the front end creates objects of its own
// classes; a request of 0 bytes still yields a distinct block.
void *mem_new(size_t size)
{
    return mem_alloc_bytes(size ? size : 1);
}

void *mem_new_array(size_t size)
{
    return mem_alloc_bytes(size ? size : 1);
}

void mem_delete(void *block)
{
    mem_release(block);
}

void mem_delete_alt(void *block)
{
    mem_release(block);
}

// ---------------------------------------------------------------------------
// Record pool
//
// Sizes are rounded up to 16 so that every record is aligned for any host
// type (the heap hands out 16-byte aligned blocks).  A chunk holds the
// request plus POOL_CHUNK_EXTRA bytes while that stays below
// POOL_CHUNK_LIMIT; larger requests get a chunk of exactly their size.

enum : size_t {
    POOL_ALIGN = 16,
    POOL_CHUNK_EXTRA = 15360,
    POOL_CHUNK_LIMIT = 16372,
};


void *pool_alloc(size_t size)
{
    if (size == 0)
        return nullptr;
    // A size too large to round is passed on unrounded; the heap refuses it.
    size_t rounded = size <= SIZE_MAX - (POOL_ALIGN - 1)
                         ? (size + POOL_ALIGN - 1) & ~(size_t)(POOL_ALIGN - 1)
                         : size;
    if (pool_left < rounded) {
        size_t chunk = rounded < POOL_CHUNK_LIMIT - POOL_CHUNK_EXTRA ? rounded + POOL_CHUNK_EXTRA : rounded;
        char *p;
        for (;;) {
            p = (char *)phheap_alloc(chunk);
            if (p)
                break;
            if (!mem_out_of_memory())
                return nullptr;
        }
        // The remainder of the old chunk is abandoned.
        pool_next = p;
        pool_left = chunk;
    }
    void *result = pool_next;
    pool_next += rounded;
    pool_left -= rounded;
    return result;
}

void *pool_calloc(size_t size)
{
    void *p = pool_alloc(size);
    if (p)
        memset(p, 0, size);
    return p;
}

char *pool_strdup(const char *text)
{
    if (!text)
        return nullptr;
    size_t n = strlen(text) + 1;
    char *p = (char *)pool_alloc(n);
    if (p)
        memcpy(p, text, n);
    return p;
}

// ---------------------------------------------------------------------------
// Lists
//
// Cells come from the pool; released cells are kept on a free list, linked
// through `next`, and reused before the pool is asked again.


void list_startup()
{
    if (list_start_count++ == 0)
        list_free_cells = nullptr;
}

static void list_cell_free(ListCell *cell)
{
    cell->next = list_free_cells;
    list_free_cells = cell;
}

// The cell keeps stale contents; the caller sets them.
ListCell *list_cell_alloc()
{
    ListCell *cell = list_free_cells;
    if (cell) {
        list_free_cells = cell->next;
        return cell;
    }
    return (ListCell *)pool_alloc(sizeof(ListCell));
}

static ListCell *list_cell_new(void *data, ListCell *next)
{
    ListCell *cell = list_cell_alloc();
    if (cell) {
        cell->next = next;
        cell->count = 1;
        cell->data = data;
    }
    return cell;
}

ListCell *list_add_last(void *data, ListCell **list)
{
    ListCell *cell = list_cell_new(data, nullptr);
    if (!cell)
        return nullptr;
    ListCell **link = list;
    while (*link)
        link = &(*link)->next;
    *link = cell;
    return cell;
}

ListCell *list_add_first(void *data, ListCell **list)
{
    ListCell *cell = list_cell_new(data, *list);
    if (cell)
        *list = cell;
    return cell;
}

// The items end at the first null argument.
ListCell *list_from_items(void *first, ...)
{
    ListCell *list = nullptr;
    ListCell **link = &list;
    va_list ap;
    va_start(ap, first);
    for (void *item = first; item; item = va_arg(ap, void *)) {
        ListCell *cell = list_cell_new(item, nullptr);
        if (!cell)
            break;
        *link = cell;
        link = &cell->next;
    }
    va_end(ap);
    return list;
}

// A cell whose count stays above zero is still held by another list, and so
// is everything behind it: the walk stops there.
void list_release_with(void (*fn)(void *), ListCell **list)
{
    ListCell *cell = *list;
    *list = nullptr;
    while (cell) {
        if (--cell->count > 0)
            break;
        if (fn)
            fn(cell->data);
        ListCell *next = cell->next;
        list_cell_free(cell);
        cell = next;
    }
}

void list_release(ListCell **list)
{
    list_release_with(nullptr, list);
}

void *list_remove_data(void *data, ListCell **list)
{
    for (ListCell **link = list; *link; link = &(*link)->next) {
        ListCell *cell = *link;
        if (cell->data != data)
            continue;
        if (--cell->count == 0) {
            *link = cell->next;
            list_cell_free(cell);
        }
        return data;
    }
    return nullptr;
}

int list_length(ListCell *list)
{
    int n = 0;
    for (; list; list = list->next)
        n++;
    return n;
}

ListCell *list_item_at(int n, ListCell *list)
{
    for (int i = 0; i < n; i++) {
        if (!list)
            tk_assert(TK_IE_list_item_at);
        list = list->next;
    }
    return list;
}

ListCell *list_last_cell(ListCell *list)
{
    if (!list)
        return nullptr;
    while (list->next)
        list = list->next;
    return list;
}

ListCell *list_cell_before(ListCell *cell, ListCell *list)
{
    if (!list || list == cell)
        return nullptr;
    for (; list; list = list->next)
        if (list->next == cell)
            return list;
    tk_assert(TK_IE_list_cell_before);
}

ListCell *list_find_item(void *data, ListCell *list)
{
    for (; list; list = list->next)
        if (list->data == data)
            return list;
    return nullptr;
}

bool list_same_items(ListCell *list1, ListCell *list2)
{
    for (; list1 && list2; list1 = list1->next, list2 = list2->next)
        if (list1->data != list2->data)
            return false;
    return !list1 && !list2;
}

// The shorter list orders first: 1 when list1 ends first, -1 when list2 does.
int list_order(int (*compare)(void *, void *), ListCell *list1, ListCell *list2)
{
    for (; list1 && list2; list1 = list1->next, list2 = list2->next) {
        int r = compare(list1->data, list2->data);
        if (r)
            return r;
    }
    if (!list1 && !list2)
        return 0;
    return list1 ? -1 : 1;
}

ListCell *list_join(ListCell *list2, ListCell **list1)
{
    if (!*list1)
        *list1 = list2;
    else
        list_last_cell(*list1)->next = list2;
    return *list1;
}

// ---------------------------------------------------------------------------
// File names
//
// Names use the target's form: '\\', '/' and the drive colon separate the
// parts.  Every new name is a block from the general allocator, owned by the
// caller.

static bool fname_is_separator(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

// Builds a + b + c into one new block; null when the allocator gave up.
static char *fname_concat(const char *a, size_t na, const char *b, size_t nb, const char *c, size_t nc)
{
    char *p = (char *)mem_alloc_bytes(na + nb + nc + 1);
    if (!p)
        return nullptr;
    memcpy(p, a, na);
    memcpy(p + na, b, nb);
    memcpy(p + na + nb, c, nc);
    p[na + nb + nc] = 0;
    return p;
}

char *fname_join(const char *directory, const char *name)
{
    if (!directory || !*directory)
        return mem_copy_string(name);
    if (!name)
        name = "";
    size_t nd = strlen(directory);
    // The names are the host's: a directory and a name are joined with '/'
    // (and so diagnostics name "lib/ogg/os_types.h").
    bool has_separator = fname_is_separator(directory[nd - 1]);
    return fname_concat(directory, nd, "/", has_separator ? 0 : 1, name, strlen(name));
}

// The extension starts at the last '.' behind the last separator; a name
// without one has an empty extension at its end.
const char *fname_ext(const char *name)
{
    if (!name)
        return nullptr;
    const char *end = name + strlen(name);
    for (const char *p = end; p != name;) {
        --p;
        if (*p == '.')
            return p;
        if (fname_is_separator(*p))
            break;
    }
    return end;
}

char *fname_ext(char *name)
{
    return const_cast<char *>(fname_ext(static_cast<const char *>(name)));
}

const char *fname_base(const char *name)
{
    if (!name)
        return nullptr;
    const char *base = name;
    for (const char *p = name; *p; p++)
        if (fname_is_separator(*p))
            base = p + 1;
    return base;
}

char *fname_base(char *name)
{
    return const_cast<char *>(fname_base(static_cast<const char *>(name)));
}

char *fname_strip_ext(const char *name)
{
    if (!name)
        return nullptr;
    return fname_concat(name, (size_t)(fname_ext(name) - name), "", 0, "", 0);
}

char *fname_replace_ext(const char *extension, const char *name)
{
    if (!name)
        return nullptr;
    if (!extension)
        return mem_copy_string(name);
    if (*extension == '.')
        extension++;
    return fname_concat(name, (size_t)(fname_ext(name) - name), ".", 1, extension, strlen(extension));
}

char *fname_default_ext(const char *extension, const char *name)
{
    if (!name)
        return nullptr;
    if (!extension || *fname_ext(name))
        return mem_copy_string(name);
    return fname_concat(name, strlen(name), ".", 1, extension, strlen(extension));
}

// ---------------------------------------------------------------------------
// Bit vectors
//
// A vector's block holds two 32-bit header words (word count, bit count)
// followed by the words.  Released vectors of fewer than BITVEC_FREE_WORDS
// words are kept on a free list per word count; a host pointer does not fit
// in one 32-bit word, so the link is stored over both header words.


void bitvec_init()
{
    if (bitvec_start_count++ == 0)
        memset(bitvec_free_lists, 0, sizeof bitvec_free_lists);
}

static uint32_t *bitvec_block_next(uint32_t *block)
{
    uint32_t *next;
    memcpy(&next, block, sizeof next);
    return next;
}

static void bitvec_block_set_next(uint32_t *block, uint32_t *next)
{
    memcpy(block, &next, sizeof next);
}

static_assert(sizeof(uint32_t *) <= BITVEC_HEADER_WORDS * sizeof(uint32_t),
              "a free-list link must fit in the header words");

BitVector bitvec_alloc(unsigned nbits)
{
    if (nbits == 0)
        return nullptr;
    unsigned words = nbits / 32 + (nbits % 32 != 0);
    uint32_t *block;
    if (words < BITVEC_FREE_WORDS && bitvec_free_lists[words]) {
        block = bitvec_free_lists[words];
        bitvec_free_lists[words] = bitvec_block_next(block);
        memset(block, 0, (BITVEC_HEADER_WORDS + words) * sizeof(uint32_t));
    } else {
        block = (uint32_t *)mem_alloc_zeroed(((size_t)BITVEC_HEADER_WORDS + words) * sizeof(uint32_t));
        if (!block)
            return nullptr;
    }
    block[0] = words;
    block[1] = nbits;
    return block + BITVEC_HEADER_WORDS;
}

void bitvec_free(BitVector v)
{
    if (!v)
        return;
    uint32_t words = bitvec_words(v);
    uint32_t *block = v - BITVEC_HEADER_WORDS;
    if (words < BITVEC_FREE_WORDS) {
        bitvec_block_set_next(block, bitvec_free_lists[words]);
        bitvec_free_lists[words] = block;
    } else {
        mem_release(block);
    }
}

// When the new vector cannot be had (the allocator gave up) the result is
// null and v is left to the caller.
BitVector bitvec_resize(unsigned nbits, BitVector v)
{
    if (!v)
        return bitvec_alloc(nbits);
    if (nbits == 0) {
        bitvec_free(v);
        return nullptr;
    }
    if (bitvec_bits(v) == nbits)
        return v;
    BitVector n = bitvec_alloc(nbits);
    if (!n)
        return nullptr;
    uint32_t words = bitvec_words(n) < bitvec_words(v) ? bitvec_words(n) : bitvec_words(v);
    memcpy(n, v, words * sizeof(uint32_t));
    bitvec_mask_tail(n);
    bitvec_free(v);
    return n;
}

unsigned bitvec_next_set(BitVector v, unsigned i)
{
    if (!v)
        return 0;
    uint32_t bits = bitvec_bits(v);
    if (i >= bits)
        return bits;
    uint32_t words = bitvec_words(v);
    uint32_t w = i >> 5;
    uint32_t x = v[w] & (~0u << (i & 31));
    while (!x) {
        if (++w >= words)
            return bits;
        x = v[w];
    }
    unsigned found = w * 32 + (unsigned)__builtin_ctz(x);
    return found < bits ? found : bits;
}

void bitvec_or_into(BitVector src, BitVector dst)
{
    if (!src && !dst)
        return;
    if (!src || !dst || bitvec_bits(src) != bitvec_bits(dst))
        tk_assert(TK_IE_bitvec_or_into);
    for (uint32_t i = 0, n = bitvec_words(dst); i < n; i++)
        dst[i] |= src[i];
}

void bitvec_or(BitVector a, BitVector b, BitVector dst)
{
    if (!a && !b && !dst)
        return;
    if (!a || !b || !dst)
        tk_assert(TK_IE_bitvec_or_missing);
    if (bitvec_bits(a) != bitvec_bits(dst) || bitvec_bits(b) != bitvec_bits(dst))
        tk_assert(TK_IE_bitvec_or_size);
    for (uint32_t i = 0, n = bitvec_words(dst); i < n; i++)
        dst[i] = a[i] | b[i];
}

void bitvec_and_not_into(BitVector src, BitVector dst)
{
    if (!src && !dst)
        return;
    if (!src || !dst || bitvec_bits(src) != bitvec_bits(dst))
        tk_assert(TK_IE_bitvec_and_not_into);
    for (uint32_t i = 0, n = bitvec_words(dst); i < n; i++)
        dst[i] &= ~src[i];
}

// dst = b & ~a
void bitvec_and_not(BitVector a, BitVector b, BitVector dst)
{
    if (!a && !b && !dst)
        return;
    if (!a || !b || !dst)
        tk_assert(TK_IE_bitvec_and_not_missing);
    if (bitvec_bits(a) != bitvec_bits(dst) || bitvec_bits(b) != bitvec_bits(dst))
        tk_assert(TK_IE_bitvec_and_not_size);
    for (uint32_t i = 0, n = bitvec_words(dst); i < n; i++)
        dst[i] = b[i] & ~a[i];
}

void bitvec_clear(BitVector v)
{
    if (v)
        memset(v, 0, bitvec_words(v) * sizeof(uint32_t));
}

void bitvec_copy(BitVector src, BitVector dst)
{
    if (!src && !dst)
        return;
    if (!src || !dst || bitvec_bits(src) != bitvec_bits(dst))
        tk_assert(TK_IE_bitvec_copy);
    if (src != dst)
        memcpy(dst, src, bitvec_words(dst) * sizeof(uint32_t));
}

bool bitvec_disjoint(BitVector a, BitVector b)
{
    if (!a && !b)
        return true;
    if (!a || !b || bitvec_bits(a) != bitvec_bits(b))
        tk_assert(TK_IE_bitvec_disjoint);
    for (uint32_t i = 0, n = bitvec_words(a); i < n; i++)
        if (a[i] & b[i])
            return false;
    return true;
}

void bitvec_mask_tail(BitVector v)
{
    if (!v)
        return;
    uint32_t used = bitvec_bits(v) & 31;
    if (used)
        v[bitvec_words(v) - 1] &= (1u << used) - 1;
}
