// Host services: address space for the front-end heap, the heap's default
// base and size, physical memory, the performance counter, file attributes
// and sizes, the mapping of a heap image, and the end-of-run release.
#include "foundation/os.h"

#include <cstdio>
#include <cstring>

#include "foundation/util.h"
#include "platform/win32.h"

enum : size_t { OS_GRANULE = 65536 };   // unit of the resizable blocks

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    OS_IE_decommit = 211,
    OS_IE_release = 221,
    OS_IE_resize_query = 61,
    OS_IE_resize_free = 150,
    OS_IE_map_close = 162,
    OS_IE_unmap_view = 177,
    OS_IE_unmap_close_mapping = 182,
    OS_IE_unmap_close_file = 187,
    OS_IE_free_library = 505,
    OS_IE_heap_destroy = 535,
};

[[noreturn]] static void os_assert(int line)
{
    fatal_internal_error("os", line);
}

void os_system_error(int line)
{
    printf("System error: %ldL\n", (long)GetLastError());
    fflush(stdout);
    os_assert(line);
}

void *os_reserve(size_t size, void *base)
{
    return VirtualAlloc(base, size, MEM_RESERVE, PAGE_READWRITE);
}

void *os_commit(size_t size, void *address)
{
    return VirtualAlloc(address, size, MEM_COMMIT, PAGE_READWRITE);
}

void os_decommit(size_t size, void *address)
{
    if (!address)
        return;
    if (!VirtualFree(address, size, MEM_DECOMMIT))
        os_system_error(OS_IE_decommit);
}

void os_release(size_t, void *address)
{
    if (!address)
        return;
    if (!VirtualFree(address, 0, MEM_RELEASE))
        os_system_error(OS_IE_release);
}

// A block of committed pages that can grow: it keeps its place while the
// new size, in whole 64 KB units, fits in its committed region, and moves
// to a new region otherwise.
void *os_resize_block(void *block, size_t size)
{
    if (!block)
        return VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    MemoryBasicInfo info;
    if (VirtualQuery(block, &info, sizeof info) == 0)
        os_system_error(OS_IE_resize_query);
    if (size == 0) {
        os_decommit(info.region_size, block);
        os_release(info.region_size, block);
        return nullptr;
    }
    size_t rounded = (size + OS_GRANULE - 1) / OS_GRANULE * OS_GRANULE;
    if (rounded < size)
        return nullptr;   // too large to round
    if (rounded <= info.region_size)
        return block;
    void *p = VirtualAlloc(nullptr, rounded, MEM_COMMIT, PAGE_READWRITE);
    if (!p)
        return nullptr;
    memcpy(p, block, info.region_size);
    if (!VirtualFree(block, info.region_size, MEM_DECOMMIT) || !VirtualFree(block, 0, MEM_RELEASE))
        os_system_error(OS_IE_resize_free);
    return p;
}

uintptr_t os_default_ph_base()
{
    OsVersionInfo info;
    memset(&info, 0, sizeof info);
    GetVersionExA(&info);
    switch (info.platform) {
    case VER_PLATFORM_WIN32s:
        return 0xC0000000;
    case VER_PLATFORM_WIN32_NT:
        return 0x38000000;
    default:
        return 0x90000000;
    }
}

void os_limit_ph_size(size_t size_in, size_t *out)
{
    *out = size_in;
    OsVersionInfo info;
    memset(&info, 0, sizeof info);
    GetVersionExA(&info);
    if (info.platform == VER_PLATFORM_WIN32_NT)
        return;
    MemoryStatus status;
    GlobalMemoryStatus(&status);
    uint64_t avail = status.avail_page_file < status.avail_virtual ? status.avail_page_file
                                                                    : status.avail_virtual;
    uint64_t limit = avail / 10 * 8 + avail % 10 * 8 / 10;   // 80 % without overflow
    limit &= ~(uint64_t)(OS_GRANULE - 1);
    if (limit < size_in)
        *out = (size_t)limit;
}

uint64_t os_physical_memory()
{
    MemoryStatus status;
    GlobalMemoryStatus(&status);
    return status.total_phys;
}

uint32_t os_perf_counter()
{
    int64_t count = 0;
    QueryPerformanceCounter(&count);
    return (uint32_t)count;
}

int os_file_type(const char *name)
{
    uint32_t attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return 0;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 2 : 1;
}

// Files are taken as smaller than 4 GB: the high part is not asked for.
uint32_t os_file_size(int fd)
{
    return GetFileSize(platform_fd_handle(fd), nullptr);
}

// The module's state: the mapped image (its file, its mapping and its
// view), and the handles of a support library and of a private system heap,
// which this tool never creates, so they stay null and their release steps
// do nothing.
struct OsState {
    HANDLE image_file = INVALID_HANDLE_VALUE;
    HANDLE image_mapping = nullptr;
    void *image_view = nullptr;
    HANDLE library = nullptr;
    HANDLE private_heap = nullptr;
};
static OsState os_state;

static HANDLE &os_image_file = os_state.image_file;
static HANDLE &os_image_mapping = os_state.image_mapping;
static void *&os_image_view = os_state.image_view;
static HANDLE &os_library = os_state.library;
static HANDLE &os_private_heap = os_state.private_heap;

// Maps the file copy-on-write at `base` (anywhere when null) and gives its
// size; null when the file cannot be opened or mapped there.
void *os_map_file(const char *name, void *base, size_t *size)
{
    if (os_image_view)
        os_unmap_file();
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    uint32_t high = 0;
    uint32_t low = GetFileSize(file, &high);
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_WRITECOPY, 0, 0, nullptr);
    void *view = mapping ? MapViewOfFileEx(mapping, FILE_MAP_COPY, 0, 0, 0, base) : nullptr;
    if (!view) {
        if ((mapping && !CloseHandle(mapping)) || !CloseHandle(file))
            os_system_error(OS_IE_map_close);
        return nullptr;
    }
    os_image_file = file;
    os_image_mapping = mapping;
    os_image_view = view;
    if (size)
        *size = (size_t)(((uint64_t)high << 32) | low);
    return view;
}

void os_unmap_file()
{
    if (os_image_view) {
        if (!UnmapViewOfFile(os_image_view))
            os_system_error(OS_IE_unmap_view);
        os_image_view = nullptr;
    }
    if (os_image_mapping) {
        if (!CloseHandle(os_image_mapping))
            os_system_error(OS_IE_unmap_close_mapping);
        os_image_mapping = nullptr;
    }
    if (os_image_file != INVALID_HANDLE_VALUE) {
        if (!CloseHandle(os_image_file))
            os_system_error(OS_IE_unmap_close_file);
        os_image_file = INVALID_HANDLE_VALUE;
    }
}

void os_free_library()
{
    if (!os_library)
        return;
    if (!FreeLibrary(os_library))
        os_system_error(OS_IE_free_library);
    os_library = nullptr;
}

void os_shutdown()
{
    if (os_private_heap) {
        if (!HeapDestroy(os_private_heap))
            os_system_error(OS_IE_heap_destroy);
        os_private_heap = nullptr;
    }
    os_free_library();
}

// Unmaps the image and releases the handles that are still open.
void os_reset()
{
    os_unmap_file();
    os_shutdown();
    os_state = OsState{};
}
