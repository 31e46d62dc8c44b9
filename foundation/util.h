// Internal errors, the common exit path, the console interrupt, the checked
// wrappers over the standard library's heap and small character helpers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The module's state: the interrupt flag, which the console-control
// handler sets to 1 and the polling points read, and the exit guard, set by
// the first entry into the exit path.
struct UtilState {
    volatile int interrupt_flag = 0;
    unsigned char exit_guard = 0;
};
extern UtilState util_state;
inline volatile int &util_interrupt_flag = util_state.interrupt_flag;

// Puts the interrupt flag and the exit guard back to their start.
void util_reset();

[[noreturn]] void fatal_internal_error(const char *module_name, int line);
[[noreturn]] void fatal_exit_error();
[[noreturn]] void fatal_exit(int status);

// Every end of the run leaves the process through util_end_process, which
// calls exit() with the status.  A host that runs the tool several times in
// one process (the fuzz driver) arms a return point instead: the end then
// throws UtilRunEnd with the status, after the same clean-up, and the host
// catches it around its call of nwc_main.  No code of the tool catches it.
struct UtilRunEnd {
    int status;
};
void util_arm_return_point(bool armed);
[[noreturn]] void util_end_process(int status);

void console_ctrl_handler(int signo);
void console_ctrl_install();
void console_ctrl_uninstall();
void file_check_interrupt();

void *heap_alloc(size_t size);
void *heap_alloc_array(size_t count, size_t size);
void *heap_calloc_array(size_t count, size_t size);
void *heap_realloc(void *block, size_t size);
void *heap_realloc_array(void *block, size_t count, size_t size);
char *heap_strdup(const char *text);
void heap_free(void *block);
void heap_free_array(void *block);
// realloc over the same heap as the wrappers, without their fatal error:
// null when the library has no memory (for the byte buffer, which reports
// that itself).  Its blocks are freed with heap_free.
void *heap_realloc_or_null(void *block, size_t size);

// For a host that runs the tool several times in one process: with
// tracking on (chosen once, before the first block is handed out), every
// block of the wrappers above is kept on a list, and heap_release_tracked
// frees the blocks that a run left behind, such as the texts of the input
// blocks still open when a fatal error ended it.
void heap_track_blocks();
void heap_release_tracked();

void stream_put_newline(FILE *stream);
bool char_is_nul_cr_del(int c);
bool char_is_stray(int c);
int bits_log2_exact(uint64_t v);
