// Internal errors, the common exit path, the console interrupt, the checked
// wrappers over the standard library's heap and small character helpers.
#include "foundation/util.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dwriter/hooks.h"
#include "dwriter/quillan.h"
#include "foundation/err.h"
#include "foundation/os.h"
#include "foundation/ph.h"
#include "foundation/tdbx.h"
#include "input/file.h"
#include "input/file_dstream.h"

UtilState util_state;

// The exit guard is set by the first entry into the exit path, so that a
// failure during the clean-up leaves at once instead of running the
// clean-up again.
static unsigned char &exit_guard = util_state.exit_guard;

void util_reset()
{
    util_state.interrupt_flag = 0;
    util_state.exit_guard = 0;
}

// Set by a host that catches the end of each run (see util.h); not part of
// a run's state.
static bool util_return_armed = false;

void util_arm_return_point(bool armed)
{
    util_return_armed = armed;
}

void util_end_process(int status)
{
    if (util_return_armed)
        throw UtilRunEnd{status};
    exit(status);
}

void fatal_internal_error(const char *module_name, int line)
{
    printf("Internal error: %s %d\n", module_name, line);
    fflush(stdout);
    fatal_exit_error();
}

void fatal_exit_error()
{
    fatal_exit(1);
}

void fatal_exit(int status)
{
    if (exit_guard)
        util_end_process(status);
    exit_guard = 1;

    // No switch of this tool opens the dependency list or the second copy of
    // the diagnostics, and no precompiled-header image name is ever set, so
    // there is nothing to close or delete for them here.
    writer_hooks.obj.term();
    // The D file keeps everything written to it so far.
    file_d_flush();
    file_free_temp_name();
    phheap_shutdown();
    tdb_close();
    os_shutdown();
    util_end_process(status);
}

void console_ctrl_handler(int)
{
    util_interrupt_flag = 1;
}

// Ctrl-C arrives as SIGINT; Ctrl-\ (SIGQUIT) stands in for Ctrl-Break.
void console_ctrl_install()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = console_ctrl_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGQUIT, &sa, nullptr);
}

void console_ctrl_uninstall()
{
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
}

void file_check_interrupt()
{
    if (util_interrupt_flag)
        fatal_exit(255);
}

// A product of count and size that does not fit in size_t is refused as if
// the library had no memory for it, instead of allocating a short block.
static bool product_overflows(size_t count, size_t size, size_t *product)
{
    return __builtin_mul_overflow(count, size, product);
}

// The tracked blocks: each has a header in front that links it into one
// circular list; the header keeps the block aligned as malloc's own.
struct alignas(16) HeapTrackLink {
    HeapTrackLink *prev;
    HeapTrackLink *next;
};
static bool heap_tracking = false;
static HeapTrackLink heap_tracked = {&heap_tracked, &heap_tracked};

void heap_track_blocks()
{
    heap_tracking = true;
}

static void *track_link(void *raw)
{
    if (!raw)
        return nullptr;
    HeapTrackLink *h = (HeapTrackLink *)raw;
    h->prev = &heap_tracked;
    h->next = heap_tracked.next;
    heap_tracked.next->prev = h;
    heap_tracked.next = h;
    return h + 1;
}

static HeapTrackLink *track_unlink(void *block)
{
    HeapTrackLink *h = (HeapTrackLink *)block - 1;
    h->prev->next = h->next;
    h->next->prev = h->prev;
    return h;
}

static void *track_malloc(size_t size)
{
    if (size > SIZE_MAX - sizeof(HeapTrackLink))
        return nullptr;
    return track_link(malloc(size + sizeof(HeapTrackLink)));
}

static void *track_calloc(size_t total)
{
    if (total > SIZE_MAX - sizeof(HeapTrackLink))
        return nullptr;
    return track_link(calloc(1, total + sizeof(HeapTrackLink)));
}

// The host library's realloc: a null block is malloc's, a size of 0 frees
// the block and gives null.
static void *track_realloc(void *block, size_t size)
{
    if (!block)
        return track_malloc(size);
    if (size == 0) {
        free(track_unlink(block));
        return nullptr;
    }
    if (size > SIZE_MAX - sizeof(HeapTrackLink))
        return nullptr;
    HeapTrackLink *h = track_unlink(block);
    void *raw = realloc(h, size + sizeof(HeapTrackLink));
    if (!raw) {
        track_link(h);
        return nullptr;
    }
    return track_link(raw);
}

static void track_free(void *block)
{
    if (block)
        free(track_unlink(block));
}

void heap_release_tracked()
{
    while (heap_tracked.next != &heap_tracked)
        track_free(heap_tracked.next + 1);
}

static void *heap_malloc(size_t size)
{
    return heap_tracking ? track_malloc(size) : malloc(size);
}

static void *heap_calloc(size_t count, size_t size, size_t total)
{
    return heap_tracking ? track_calloc(total) : calloc(count, size);
}

static void *heap_resize(void *block, size_t size)
{
    return heap_tracking ? track_realloc(block, size) : realloc(block, size);
}

void *heap_realloc_or_null(void *block, size_t size)
{
    return heap_resize(block, size);
}

static void heap_release(void *block)
{
    if (heap_tracking)
        track_free(block);
    else
        free(block);
}

void *heap_alloc(size_t size)
{
    void *p = heap_malloc(size);
    if (!p)
        err_fatal_out_of_memory();
    return p;
}

void *heap_alloc_array(size_t count, size_t size)
{
    size_t total;
    if (product_overflows(count, size, &total))
        err_fatal_out_of_memory();
    void *p = heap_malloc(total);
    if (!p && total)
        err_fatal_out_of_memory();
    return p;
}

void *heap_calloc_array(size_t count, size_t size)
{
    size_t total;
    if (product_overflows(count, size, &total))
        err_fatal_out_of_memory();
    void *p = heap_calloc(count, size, total);
    if (!p && total)
        err_fatal_out_of_memory();
    return p;
}

void *heap_realloc(void *block, size_t size)
{
    void *p = heap_resize(block, size);
    if (!p && size)
        err_fatal_out_of_memory();
    return p;
}

void *heap_realloc_array(void *block, size_t count, size_t size)
{
    size_t total;
    if (product_overflows(count, size, &total))
        err_fatal_out_of_memory();
    void *p = heap_resize(block, total);
    if (!p && total)
        err_fatal_out_of_memory();
    return p;
}

char *heap_strdup(const char *text)
{
    if (!text)
        return nullptr;
    size_t n = strlen(text) + 1;
    char *p = (char *)heap_malloc(n);
    if (!p)
        err_fatal_out_of_memory();
    memcpy(p, text, n);
    return p;
}

void heap_free(void *block)
{
    heap_release(block);
}

void heap_free_array(void *block)
{
    heap_release(block);
}

void stream_put_newline(FILE *stream)
{
    fputc('\n', stream);
}

bool char_is_nul_cr_del(int c)
{
    return c == 0 || c == '\r' || c == 0x7F;
}

bool char_is_stray(int c)
{
    return (c >= 0x01 && c <= 0x08) || (c >= 0x0E && c <= 0x1F);
}

int bits_log2_exact(uint64_t v)
{
    if (v == 0 || (v & (v - 1)) != 0)
        return -1;
    return __builtin_ctzll(v);
}
