// Host services: address space, memory size, counter, file attributes.
#pragma once
#include <cstddef>
#include <cstdint>

[[noreturn]] void os_system_error(int line);
void *os_reserve(size_t size, void *base);
void *os_commit(size_t size, void *address);
void os_decommit(size_t size, void *address);
void os_release(size_t size, void *address);
// A null block allocates and size 0 frees; growth past the committed region moves to whole 64 KB
// units (70000 becomes 131072), and if that fails, null leaves the old block intact.
void *os_resize_block(void *block, size_t size);
uintptr_t os_default_ph_base();
void os_limit_ph_size(size_t size_in, size_t *out);
uint64_t os_physical_memory();
uint32_t os_perf_counter();
int os_file_type(const char *name);      // 0 missing, 1 file, 2 directory
uint32_t os_file_size(int fd);
// Only one image is held: a new call unmaps the previous view first, so pointers into it die.
void *os_map_file(const char *name, void *base, size_t *size);
void os_unmap_file();
void os_free_library();
void os_shutdown();
void os_reset();
