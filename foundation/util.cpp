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

volatile int util_interrupt_flag = 0;

// Set by the first entry into the exit path, so that a failure during the
// clean-up leaves at once instead of running the clean-up again.
static unsigned char exit_guard = 0;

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
        exit(status);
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
    exit(status);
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

void *heap_alloc(size_t size)
{
    void *p = malloc(size);
    if (!p)
        err_fatal_out_of_memory();
    return p;
}

void *heap_alloc_array(size_t count, size_t size)
{
    size_t total;
    if (product_overflows(count, size, &total))
        err_fatal_out_of_memory();
    void *p = malloc(total);
    if (!p && total)
        err_fatal_out_of_memory();
    return p;
}

void *heap_calloc_array(size_t count, size_t size)
{
    size_t total;
    if (product_overflows(count, size, &total))
        err_fatal_out_of_memory();
    void *p = calloc(count, size);
    if (!p && total)
        err_fatal_out_of_memory();
    return p;
}

void *heap_realloc(void *block, size_t size)
{
    void *p = realloc(block, size);
    if (!p && size)
        err_fatal_out_of_memory();
    return p;
}

void *heap_realloc_array(void *block, size_t count, size_t size)
{
    size_t total;
    if (product_overflows(count, size, &total))
        err_fatal_out_of_memory();
    void *p = realloc(block, total);
    if (!p && total)
        err_fatal_out_of_memory();
    return p;
}

char *heap_strdup(const char *text)
{
    if (!text)
        return nullptr;
    char *p = strdup(text);
    if (!p)
        err_fatal_out_of_memory();
    return p;
}

void heap_free(void *block)
{
    free(block);
}

void heap_free_array(void *block)
{
    free(block);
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
