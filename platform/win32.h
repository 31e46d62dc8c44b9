// Stand-ins for the few Win32 services the tool uses, over POSIX.
//
// Memory: reservation, commitment and release of address ranges over
// mmap/mprotect/munmap; the memory status over sysinfo.  Files: attributes,
// sizes and read-only mappings over stat/fstat/open/mmap.  Process: a fixed
// Windows NT version, a monotonic counter, the last error (errno).
//
// File names may use '\\' or '/' as separator.  Names are translated to '/'
// before the system sees them, and a name that does not exist as spelled is
// looked up component by component without regard to case, the way the
// target's file system finds it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

typedef void *HANDLE;
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

// VirtualAlloc / VirtualFree allocation types.
enum : uint32_t {
    MEM_COMMIT = 0x1000,
    MEM_RESERVE = 0x2000,
    MEM_DECOMMIT = 0x4000,
    MEM_RELEASE = 0x8000,
    MEM_FREE = 0x10000,
};

// Page protections (VirtualAlloc, CreateFileMappingA).
enum : uint32_t {
    PAGE_NOACCESS = 0x1,
    PAGE_READONLY = 0x2,
    PAGE_READWRITE = 0x4,
    PAGE_WRITECOPY = 0x8,
};

// File attributes.
enum : uint32_t {
    FILE_ATTRIBUTE_READONLY = 0x1,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_NORMAL = 0x80,
    INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF,
    INVALID_FILE_SIZE = 0xFFFFFFFF,
};

// CreateFileA access, sharing and disposition; MapViewOfFileEx access.
enum : uint32_t {
    GENERIC_READ = 0x80000000,
    GENERIC_WRITE = 0x40000000,
    FILE_SHARE_READ = 0x1,
    FILE_SHARE_WRITE = 0x2,
    CREATE_NEW = 1,
    CREATE_ALWAYS = 2,
    OPEN_EXISTING = 3,
    OPEN_ALWAYS = 4,
    FILE_MAP_COPY = 0x1,
    FILE_MAP_WRITE = 0x2,
    FILE_MAP_READ = 0x4,
};

// Platform identifiers of GetVersionExA.
enum : uint32_t {
    VER_PLATFORM_WIN32s = 0,
    VER_PLATFORM_WIN32_WINDOWS = 1,
    VER_PLATFORM_WIN32_NT = 2,
};

// What VirtualQuery tells about the pages from an address on: the region
// of pages in the same state (committed or only reserved) and the
// reservation they belong to.
struct MemoryBasicInfo {
    void *base_address;        // page holding the queried address
    void *allocation_base;     // start of the reservation
    size_t region_size;        // bytes from base_address in the same state
    uint32_t state;            // MEM_COMMIT or MEM_RESERVE
    uint32_t protect;          // PAGE_READWRITE or PAGE_NOACCESS
};

// GlobalMemoryStatus: the figures the heap start-up reads.
struct MemoryStatus {
    uint64_t total_phys;       // physical memory in bytes
    uint64_t avail_page_file;  // memory that can still be committed
    uint64_t avail_virtual;    // address space still available to the process
};

struct OsVersionInfo {
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    uint32_t platform;         // VER_PLATFORM_*
};

void *VirtualAlloc(void *address, size_t size, uint32_t type, uint32_t protect);
bool VirtualFree(void *address, size_t size, uint32_t type);
size_t VirtualQuery(const void *address, MemoryBasicInfo *info, size_t length);
void GlobalMemoryStatus(MemoryStatus *status);

uint32_t GetFileAttributesA(const char *name);
uint32_t GetFileSize(HANDLE file, uint32_t *size_high);
HANDLE CreateFileA(const char *name, uint32_t access, uint32_t share, void *security,
                   uint32_t disposition, uint32_t flags, HANDLE template_file);
HANDLE CreateFileMappingA(HANDLE file, void *security, uint32_t protect, uint32_t size_high,
                          uint32_t size_low, const char *name);
void *MapViewOfFileEx(HANDLE mapping, uint32_t access, uint32_t offset_high,
                      uint32_t offset_low, size_t size, void *base);
bool UnmapViewOfFile(const void *view);
bool ReadFile(HANDLE file, void *buffer, uint32_t size, uint32_t *size_read, void *overlapped);
bool CloseHandle(HANDLE handle);

bool GetVersionExA(OsVersionInfo *info);
bool QueryPerformanceCounter(int64_t *count);
uint32_t GetLastError();
bool HeapDestroy(HANDLE heap);
bool FreeLibrary(HANDLE library);

// The system handle behind a low-level file descriptor (it stays owned by
// the descriptor: closing the descriptor closes it).
HANDLE platform_fd_handle(int fd);

// File names.
//   platform_resolve_path: the name with '/' separators, as found on disk:
//     true with the path in out when the name exists (as spelled or under
//     another case of its components); false when it does not, with out
//     holding the translated name.
//   platform_open_read: read-only open of the resolved name; -1 on failure.
//   platform_fopen: a stream on the resolved name; for a file that does not
//     exist yet (writing) the directory part is resolved and the last
//     component kept as given.  Null on failure.
//   platform_open_write: a write-only descriptor on the name resolved as
//     for platform_fopen, the file created or emptied; -1 on failure.
bool platform_resolve_path(const char *name, std::string &out);
int platform_open_read(const char *name);
FILE *platform_fopen(const char *name, const char *mode);
int platform_open_write(const char *name);
