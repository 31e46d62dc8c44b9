// The front end's heap in one reserved address range, and the hooks of the
// precompiled-header image.
//
// The range is reserved at start-up and committed in 64 KB segments as the
// heap grows.  Each segment is a small heap of its own: every block starts
// with a 16-byte header, so blocks and their sizes stay multiples of 16 and
// every block is aligned for any host type.  The free blocks of a segment
// are kept on a list in address order, served first fit and merged with
// their free neighbours when a block is freed.  A fresh segment is one free
// block of 65536 bytes, 65520 of them usable.
#include "foundation/ph.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/err.h"
#include "foundation/os.h"
#include "foundation/util.h"
#include "include/msgnum.h"
#include "include/settings.h"


static constexpr uint32_t PH_HEADER = 16;               // bytes in front of every block
static constexpr uint32_t PH_MIN_BLOCK = 32;            // a header and 16 usable bytes
static constexpr uint32_t PH_NONE = 0xFFFFFFFF;         // end of a free list
static constexpr uint32_t PH_USED_MAGIC = 0x5048A55Au;  // header check words of live
static constexpr uint32_t PH_FREE_MAGIC = 0x50485AA5u;  // and of free blocks
static constexpr size_t PH_IMAGE_HEADER_SIZE = 148;     // the image header, first block
static constexpr size_t PH_IMAGE_BASE_OFFSET = 136;     // where it records the base
static constexpr uint64_t PH_LOW_MEMORY = 20971520;     // physical memory that counts as small
static constexpr unsigned PH_MIN_SIZE_MB = 31;          // sizes the start-up takes from
static constexpr unsigned PH_MAX_SIZE_MB = 299;         // its caller

// Header of a block.  `check` mixes the block's state, offset and size, so
// that a pointer that is not the start of a live block (a foreign pointer,
// one into the middle of a block, a block freed already) is recognised.
struct PhBlockHeader {
    uint32_t size;        // bytes of the block, header included
    uint32_t check;
    uint32_t next_free;   // free blocks: offset of the next free block
    uint32_t unused;
};
static_assert(sizeof(PhBlockHeader) == PH_HEADER, "block header must keep blocks 16-byte aligned");

struct PhSegment {
    char *start;
    uint32_t free_head;   // offset of the first free block, or PH_NONE
    uint32_t largest;     // size of the largest free block, header included
};

// The module's state: the reserved range, its segments and the search tree
// over them, the start count and whether the heap was shut down.
struct PhState {
    size_t size = (size_t)1 << 30;   // size of the reserved range
    char *base = nullptr;            // start of the range, null when none
    PhSegment *segments = nullptr;   // in the order they were committed
    size_t segment_count = 0;
    size_t segment_capacity = 0;
    size_t max_request = PH_SEGMENT_USABLE;
    unsigned char *image_header = nullptr;
    // A tree of maxima over the segments' largest free blocks (leaf k is
    // segment k, node i has children 2i and 2i+1), so that the first
    // segment that can serve a request is found in a few steps however many
    // segments the heap has.  Standard-library heap.
    uint32_t *fit_tree = nullptr;
    size_t fit_leaves = 0;
    int start_count = 0;
    bool shut_down = false;
};
static PhState ph_state;

size_t &phheap_size = ph_state.size;
char *&phheap_base = ph_state.base;
static PhSegment *&ph_segments = ph_state.segments;
static size_t &ph_segment_count = ph_state.segment_count;
static size_t &ph_segment_capacity = ph_state.segment_capacity;
static size_t &ph_max_request = ph_state.max_request;
static unsigned char *&ph_image_header = ph_state.image_header;
static uint32_t *&ph_fit_tree = ph_state.fit_tree;
static size_t &ph_fit_leaves = ph_state.fit_leaves;
static int &ph_start_count = ph_state.start_count;
static bool &ph_shut_down = ph_state.shut_down;

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    PHHEAP_IE_new_segment = 531,
    PHHEAP_IE_not_started = 411,
    PHHEAP_IE_request_too_large = 1854,
    PHHEAP_IE_segment_fit = 430,
    PHHEAP_IE_release_outside = 1949,
    PHHEAP_IE_release_rejected = 1943,
    PHHEAP_IE_resize_outside = 1968,
    PHHEAP_IE_resize_not_live = 471,
    PHHEAP_IE_resize_failed = 1982,
};

[[noreturn]] static void phheap_assert(int line)
{
    fatal_internal_error("ph", line);
}

// ---------------------------------------------------------------------------
// Sub-allocator of one segment.  Offsets are from the segment's start; an
// allocation returns the offset of the usable bytes (never 0) or 0.

static uint32_t ph_check(uint32_t magic, uint32_t offset, uint32_t size)
{
    return magic ^ (offset * 2654435761u) ^ (size * 40503u);
}

static PhBlockHeader *ph_header(const PhSegment &seg, uint32_t offset)
{
    return (PhBlockHeader *)(seg.start + offset);
}

static void ph_set_free(PhSegment &seg, uint32_t offset, uint32_t size, uint32_t next)
{
    PhBlockHeader *h = ph_header(seg, offset);
    h->size = size;
    h->check = ph_check(PH_FREE_MAGIC, offset, size);
    h->next_free = next;
    h->unused = 0;
}

static void ph_set_used(PhSegment &seg, uint32_t offset, uint32_t size)
{
    PhBlockHeader *h = ph_header(seg, offset);
    h->size = size;
    h->check = ph_check(PH_USED_MAGIC, offset, size);
    h->next_free = PH_NONE;
    h->unused = 0;
}

// A header that has become the inside of a merged block.
static void ph_wipe(PhSegment &seg, uint32_t offset)
{
    memset(ph_header(seg, offset), 0, PH_HEADER);
}

static bool ph_is_free(const PhSegment &seg, uint32_t offset)
{
    const PhBlockHeader *h = ph_header(seg, offset);
    return h->check == ph_check(PH_FREE_MAGIC, offset, h->size);
}

// Whole block size for a request: rounded up to 16 plus the header; 0 when
// no segment can hold it.
static uint32_t ph_block_need(size_t nbytes)
{
    if (nbytes > PH_SEGMENT - PH_HEADER)
        return 0;
    uint32_t need = (uint32_t)((nbytes + 15) & ~(size_t)15) + PH_HEADER;
    return need < PH_MIN_BLOCK ? PH_MIN_BLOCK : need;
}

// The header offset of the live block whose usable bytes start at `user`,
// or PH_NONE.
static uint32_t ph_live_block(const PhSegment &seg, uint32_t user)
{
    if (user < PH_HEADER || user % 16 != 0 || user >= PH_SEGMENT)
        return PH_NONE;
    uint32_t offset = user - PH_HEADER;
    const PhBlockHeader *h = ph_header(seg, offset);
    if (h->size < PH_MIN_BLOCK || h->size % 16 != 0 || h->size > PH_SEGMENT - offset)
        return PH_NONE;
    if (h->check != ph_check(PH_USED_MAGIC, offset, h->size))
        return PH_NONE;
    return offset;
}

static void ph_recompute_largest(PhSegment &seg)
{
    uint32_t largest = 0;
    for (uint32_t f = seg.free_head; f != PH_NONE; f = ph_header(seg, f)->next_free)
        if (ph_header(seg, f)->size > largest)
            largest = ph_header(seg, f)->size;
    seg.largest = largest;
}

static void seg_init(PhSegment &seg)
{
    ph_set_free(seg, 0, PH_SEGMENT, PH_NONE);
    seg.free_head = 0;
    seg.largest = PH_SEGMENT;
}

static size_t seg_largest_free(const PhSegment &seg)
{
    return seg.largest ? seg.largest - PH_HEADER : 0;
}

static uint32_t seg_alloc(PhSegment &seg, size_t nbytes)
{
    uint32_t need = ph_block_need(nbytes);
    if (need == 0 || need > seg.largest)
        return 0;
    uint32_t prev = PH_NONE;
    for (uint32_t cur = seg.free_head; cur != PH_NONE; prev = cur, cur = ph_header(seg, cur)->next_free) {
        PhBlockHeader *h = ph_header(seg, cur);
        if (h->size < need)
            continue;
        uint32_t size = h->size;
        uint32_t next = h->next_free;
        uint32_t taken = size;
        if (size - need >= PH_MIN_BLOCK) {
            // The tail stays free in the block's place on the list.
            ph_set_free(seg, cur + need, size - need, next);
            next = cur + need;
            taken = need;
        }
        if (prev == PH_NONE)
            seg.free_head = next;
        else
            ph_header(seg, prev)->next_free = next;
        ph_set_used(seg, cur, taken);
        if (size == seg.largest)
            ph_recompute_largest(seg);
        return cur + PH_HEADER;
    }
    return 0;
}

// Frees the live block at header offset `offset`.
static void seg_free_block(PhSegment &seg, uint32_t offset)
{
    uint32_t size = ph_header(seg, offset)->size;
    uint32_t prev = PH_NONE;
    uint32_t next = seg.free_head;
    while (next != PH_NONE && next < offset) {
        prev = next;
        next = ph_header(seg, next)->next_free;
    }
    if (next != PH_NONE && offset + size == next) {
        uint32_t after = ph_header(seg, next)->next_free;
        size += ph_header(seg, next)->size;
        ph_wipe(seg, next);
        next = after;
    }
    uint32_t merged;
    if (prev != PH_NONE && prev + ph_header(seg, prev)->size == offset) {
        ph_set_free(seg, prev, ph_header(seg, prev)->size + size, next);
        ph_wipe(seg, offset);
        merged = prev;
    } else {
        ph_set_free(seg, offset, size, next);
        if (prev == PH_NONE)
            seg.free_head = offset;
        else
            ph_header(seg, prev)->next_free = offset;
        merged = offset;
    }
    if (ph_header(seg, merged)->size > seg.largest)
        seg.largest = ph_header(seg, merged)->size;
}

// False when `user` is not the start of a live block of the segment.
static bool seg_free(PhSegment &seg, uint32_t user)
{
    uint32_t offset = ph_live_block(seg, user);
    if (offset == PH_NONE)
        return false;
    seg_free_block(seg, offset);
    return true;
}

// Cuts a live block down to `keep` bytes when the rest can be a block.
static void seg_split(PhSegment &seg, uint32_t offset, uint32_t keep)
{
    uint32_t size = ph_header(seg, offset)->size;
    if (size - keep < PH_MIN_BLOCK)
        return;
    ph_set_used(seg, offset, keep);
    ph_set_used(seg, offset + keep, size - keep);
    seg_free_block(seg, offset + keep);
}

// The block's new user offset (the same one when it stays in place), or 0
// when the block is not live or the segment cannot hold the new size.
static uint32_t seg_resize(PhSegment &seg, uint32_t user, size_t nbytes)
{
    uint32_t offset = ph_live_block(seg, user);
    uint32_t need = ph_block_need(nbytes);
    if (offset == PH_NONE || need == 0)
        return 0;
    uint32_t size = ph_header(seg, offset)->size;
    if (need <= size) {
        seg_split(seg, offset, need);
        return user;
    }
    // Grow into a free block right behind.
    uint32_t behind = offset + size;
    if (behind < PH_SEGMENT && ph_is_free(seg, behind) && size + ph_header(seg, behind)->size >= need) {
        uint32_t behind_size = ph_header(seg, behind)->size;
        uint32_t prev = PH_NONE;
        for (uint32_t f = seg.free_head; f != behind; f = ph_header(seg, f)->next_free)
            prev = f;
        uint32_t next = ph_header(seg, behind)->next_free;
        if (prev == PH_NONE)
            seg.free_head = next;
        else
            ph_header(seg, prev)->next_free = next;
        ph_wipe(seg, behind);
        ph_set_used(seg, offset, size + behind_size);
        seg_split(seg, offset, need);
        if (behind_size == seg.largest)
            ph_recompute_largest(seg);
        return user;
    }
    // Move within the segment.
    uint32_t moved = seg_alloc(seg, nbytes);
    if (moved == 0)
        return 0;
    memcpy(seg.start + moved, seg.start + user, size - PH_HEADER);
    seg_free_block(seg, offset);
    return moved;
}

// ---------------------------------------------------------------------------
// The heap

// The segment that holds `block`, or null.  Segment k starts at
// base + k * 64 KB, so the containing segment is found by arithmetic.
static PhSegment *ph_segment_of(const void *block)
{
    if (!phheap_base)
        return nullptr;
    uintptr_t p = (uintptr_t)block;
    uintptr_t base = (uintptr_t)phheap_base;
    if (p < base)
        return nullptr;
    uintptr_t k = (p - base) / PH_SEGMENT;
    if (k >= ph_segment_count)
        return nullptr;
    return &ph_segments[k];
}

// Segment k's leaf takes its largest free block; the maxima above it follow.
static void ph_fit_update(size_t k)
{
    size_t i = ph_fit_leaves + k;
    if (ph_fit_tree[i] == ph_segments[k].largest)
        return;
    ph_fit_tree[i] = ph_segments[k].largest;
    for (i /= 2; i >= 1; i /= 2) {
        uint32_t l = ph_fit_tree[2 * i], r = ph_fit_tree[2 * i + 1];
        uint32_t m = l > r ? l : r;
        if (ph_fit_tree[i] == m)
            break;   // the maxima above do not change
        ph_fit_tree[i] = m;
    }
}

// Room for leaf k in the tree; false when it cannot grow.
static bool ph_fit_reserve(size_t k)
{
    if (k < ph_fit_leaves)
        return true;
    size_t leaves = ph_fit_leaves ? ph_fit_leaves : 64;
    while (leaves <= k)
        leaves *= 2;
    uint32_t *tree = (uint32_t *)calloc(2 * leaves, sizeof *tree);
    if (!tree)
        return false;
    free(ph_fit_tree);
    ph_fit_tree = tree;
    ph_fit_leaves = leaves;
    for (size_t j = 0; j < ph_segment_count; j++)
        ph_fit_update(j);
    return true;
}

// The first segment whose largest free block holds `need` bytes, or
// ph_segment_count.
static size_t ph_fit_first(uint32_t need)
{
    if (ph_fit_leaves == 0 || ph_fit_tree[1] < need)
        return ph_segment_count;
    size_t i = 1;
    while (i < ph_fit_leaves)
        i = ph_fit_tree[2 * i] >= need ? 2 * i : 2 * i + 1;
    return i - ph_fit_leaves;
}

// Commits and appends the next segment; false when the segment table
// cannot grow.
static bool ph_add_segment()
{
    if ((ph_segment_count + 1) * PH_SEGMENT > phheap_size)
        err_report_fatal(MSG_out_of_memory);
    PhSegment seg;
    seg.start = phheap_base + ph_segment_count * PH_SEGMENT;
    if (!os_commit(PH_SEGMENT, seg.start))
        err_report_fatal(MSG_out_of_memory);
    seg_init(seg);
    ph_max_request = PH_MAX_REQUEST;
    if (seg_largest_free(seg) != PH_MAX_REQUEST)
        phheap_assert(PHHEAP_IE_new_segment);
    if (ph_segment_count == ph_segment_capacity) {
        size_t capacity = ph_segment_capacity + 1 + 10;
        PhSegment *table = (PhSegment *)realloc(ph_segments, capacity * sizeof *table);
        if (!table)
            return false;
        ph_segments = table;
        ph_segment_capacity = capacity;
    }
    if (!ph_fit_reserve(ph_segment_count))
        return false;
    ph_segments[ph_segment_count++] = seg;
    ph_fit_update(ph_segment_count - 1);
    return true;
}

void phheap_startup(unsigned size_mb, void *base)
{
    if (ph_start_count++ > 0)
        return;
    // `base` would place the range for a precompiled-header image; no
    // switch of this tool selects one, so the range goes anywhere.
    (void)base;
    if (size_mb >= PH_MIN_SIZE_MB && size_mb <= PH_MAX_SIZE_MB)
        phheap_size = (size_t)size_mb << 20;
    os_limit_ph_size(phheap_size, &phheap_size);
    phheap_size &= ~(size_t)(PH_SEGMENT - 1);
    if (os_physical_memory() <= PH_LOW_MEMORY)
        settings.flags4 &= ~(uint32_t)CMD4_big_memory;
    phheap_base = (char *)os_reserve(phheap_size, nullptr);
    if (!phheap_base)
        err_report_fatal(MSG_out_of_memory);
    ph_image_header = (unsigned char *)phheap_alloc_zeroed(PH_IMAGE_HEADER_SIZE);
    if (!ph_image_header)
        err_report_fatal(MSG_out_of_memory);
    memcpy(ph_image_header + PH_IMAGE_BASE_OFFSET, &phheap_base, sizeof phheap_base);
}

void *phheap_alloc(size_t size)
{
    // Nothing may allocate before start-up or after shutdown.
    if (!phheap_base)
        phheap_assert(PHHEAP_IE_not_started);
    for (;;) {
        // Checked on every round: adding the first segment lowers the limit.
        if (size >= ph_max_request) {
            printf("nbytes = %zu, ph_maxsize = %zu\n", size, ph_max_request);
            fflush(stdout);
            phheap_assert(PHHEAP_IE_request_too_large);
        }
        // First fit over the segments in order.
        uint32_t need = ph_block_need(size);
        for (size_t i; (i = ph_fit_first(need)) < ph_segment_count;) {
            uint32_t offset = seg_alloc(ph_segments[i], size);
            if (!offset)
                ph_recompute_largest(ph_segments[i]);
            ph_fit_update(i);
            if (offset)
                return ph_segments[i].start + offset;
            // The segment's largest block was behind; now it is exact.
            if (need == 0 || ph_segments[i].largest >= need)
                phheap_assert(PHHEAP_IE_segment_fit);
        }
        if (!ph_add_segment())
            return nullptr;
    }
}

void *phheap_alloc_zeroed(size_t size)
{
    void *p = phheap_alloc(size);
    if (p)
        memset(p, 0, size);
    return p;
}

// After the shutdown every block went back with the range, so a block that
// a clean-up releases later (while a run that ended unwinds) is already
// free: there is nothing to do.
void phheap_release(void *block)
{
    if (!block || ph_shut_down)
        return;
    PhSegment *seg = ph_segment_of(block);
    if (!seg)
        phheap_assert(PHHEAP_IE_release_outside);
    if (!seg_free(*seg, (uint32_t)((char *)block - seg->start)))
        phheap_assert(PHHEAP_IE_release_rejected);
    ph_fit_update((size_t)(seg - ph_segments));
}

void *phheap_resize(void *block, size_t size)
{
    if (!block)
        return phheap_alloc(size);
    if (size == 0) {
        phheap_release(block);
        return nullptr;
    }
    PhSegment *seg = ph_segment_of(block);
    if (!seg)
        phheap_assert(PHHEAP_IE_resize_outside);
    uint32_t user = (uint32_t)((char *)block - seg->start);
    uint32_t offset = ph_live_block(*seg, user);
    if (offset == PH_NONE)
        phheap_assert(PHHEAP_IE_resize_not_live);
    size_t old_size = ph_header(*seg, offset)->size - PH_HEADER;
    if (old_size >= size || size < seg_largest_free(*seg)) {
        uint32_t moved = seg_resize(*seg, user, size);
        if (moved == 0)
            phheap_assert(PHHEAP_IE_resize_failed);
        ph_fit_update((size_t)(seg - ph_segments));
        return seg->start + moved;
    }
    void *p = phheap_alloc(size);
    if (!p)
        return nullptr;
    memcpy(p, block, old_size);
    phheap_release(block);
    return p;
}

void phheap_shutdown()
{
    if (ph_shut_down)
        return;
    ph_shut_down = true;
    if (phheap_base) {
        os_decommit(phheap_size, phheap_base);
        os_release(phheap_size, phheap_base);
        phheap_base = nullptr;
    }
    free(ph_segments);
    ph_segments = nullptr;
    free(ph_fit_tree);
    ph_fit_tree = nullptr;
    ph_fit_leaves = 0;
    ph_segment_count = 0;
    ph_segment_capacity = 0;
    ph_image_header = nullptr;
    os_unmap_file();
}

// Releases the range and the tables when they are still there, and puts the
// heap back to its state before the first start-up.
void phheap_reset()
{
    ph_shut_down = false;
    phheap_shutdown();
    ph_state = PhState{};
}

// ---------------------------------------------------------------------------
// Precompiled-header image hooks.  The image modes are bits of
// `settings.flags2` that no switch of this tool sets; the image writer and
// reader are not part of this tool, so with the modes off every hook
// returns at once.

enum : uint32_t {
    PCH_write_at_end = 0x40,      // write an image where the leading headers end
    PCH_per_header = 0x80,        // look for an image for each included header
    PCH_keep_data = 0x100,        // keep data definitions for the image
    PCH_loaded = 0x200,           // a loaded image is in use
    PCH_write_for_main = 0x800,   // write an image for the main source file
};

void pch_note_symbol(Symbol *)
{
    if (!(settings.flags2 & PCH_keep_data))
        return;
}

void pch_link_symbol(unsigned, Symbol *)
{
    if (!(settings.flags2 & (PCH_write_at_end | PCH_keep_data | PCH_write_for_main)))
        return;
}

void pch_checkpoint()
{
    if (!(settings.flags2 & (PCH_write_at_end | PCH_write_for_main)))
        return;
}

void pch_include_header(const char *)
{
    if (!(settings.flags2 & PCH_per_header))
        return;
}

void pch_relocate_file_lists(const char *)
{
    if (!(settings.flags2 & PCH_loaded))
        return;
}
