// Internal errors, the common exit path, the console interrupt, the checked
// wrappers over the standard library's heap and small character helpers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Set to 1 by the console-control handler; read at the polling points.
extern volatile int util_interrupt_flag;

[[noreturn]] void fatal_internal_error(const char *module_name, int line);
[[noreturn]] void fatal_exit_error();
[[noreturn]] void fatal_exit(int status);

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

void stream_put_newline(FILE *stream);
bool char_is_nul_cr_del(int c);
bool char_is_stray(int c);
int bits_log2_exact(uint64_t v);
