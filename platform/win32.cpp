// Stand-ins for the Win32 memory, file and process services over POSIX.
#include "platform/win32.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Address space
//
// A reservation is a PROT_NONE mapping that asks for no swap; committing
// pages makes them readable and writable, decommitting makes them
// inaccessible again and gives their contents back to the system.  Each
// reservation is recorded with its size (releasing unmaps the whole range)
// and the committed state of each page (for VirtualQuery).

struct Reservation {
    char *base;
    size_t size;
    std::vector<bool> committed;   // one entry per page
};

// Built on first use, so it does not depend on the order in which static objects are constructed.
// Adding or erasing an entry can move the others, so a pointer from find_reservation must not be
// kept across either.
static std::vector<Reservation> &reservations()
{
    static std::vector<Reservation> list;
    return list;
}

static size_t page_size()
{
    static size_t size = (size_t)sysconf(_SC_PAGESIZE);
    return size;
}

static uintptr_t round_down(uintptr_t v, size_t unit)
{
    return v - v % unit;
}

// Rounds up; false when the result does not fit.
static bool round_up(uintptr_t v, size_t unit, uintptr_t *out)
{
    uintptr_t r = v % unit;
    if (r == 0) {
        *out = v;
        return true;
    }
    // With v = 0x1001 and unit = 0x1000 the remainder is 1, so 0xFFF is added and the result is
    // 0x2000. Near the top of the address space the addition overflows and the caller gets false.
    return !__builtin_add_overflow(v, unit - r, out);
}

// The reservation that holds [start, end), or null.
static Reservation *find_reservation(uintptr_t start, uintptr_t end)
{
    for (Reservation &r : reservations()) {
        uintptr_t base = (uintptr_t)r.base;
        // The last test matters for an empty range: with start == end == base + size the first two
        // hold, although that address is already past the reservation.
        if (start >= base && end <= base + r.size && start < base + r.size)
            return &r;
    }
    return nullptr;
}

// Reservations are private mappings, so a write-copy page needs no more than plain read and write
// access. A protection not listed gives no access at all.
static int prot_of(uint32_t protect)
{
    switch (protect) {
    case PAGE_READWRITE:
    case PAGE_WRITECOPY:
        return PROT_READ | PROT_WRITE;
    case PAGE_READONLY:
        return PROT_READ;
    default:
        return PROT_NONE;
    }
}

// Both ends must be page-aligned and inside `r`, as the callers have checked through
// find_reservation; `end` is exclusive. Pages are numbered from the base of the reservation.
static void mark_pages(Reservation &r, uintptr_t start, uintptr_t end, bool committed)
{
    size_t first = (start - (uintptr_t)r.base) / page_size();
    size_t last = (end - (uintptr_t)r.base) / page_size();
    // Whole words at a time: releasing the front end's heap decommits a
    // range of many thousand pages.
    std::fill(r.committed.begin() + (ptrdiff_t)first, r.committed.begin() + (ptrdiff_t)last, committed);
}

static void *reserve_range(void *address, size_t size)
{
    // A null address gives start 0, which leaves the choice of the place to the kernel. Otherwise
    // the range must begin exactly at `start`, or the call fails.
    uintptr_t start = round_down((uintptr_t)address, page_size());
    uintptr_t length;
    if (!round_up(size, page_size(), &length)) {
        errno = ENOMEM;
        return nullptr;
    }
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    if (start)
        flags |= MAP_FIXED_NOREPLACE;
    void *p = mmap((void *)start, length, PROT_NONE, flags, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    // A kernel that does not know MAP_FIXED_NOREPLACE takes the address as
    // a hint only; a range elsewhere is not what was asked for.
    if (start && (uintptr_t)p != start) {
        munmap(p, length);
        errno = EEXIST;
        return nullptr;
    }
    // The vector starts with each entry false, which matches the PROT_NONE mapping: reserved, with
    // no page committed.
    reservations().push_back(Reservation{(char *)p, length, std::vector<bool>(length / page_size())});
    return p;
}

static void *commit_range(void *address, size_t size, uint32_t protect)
{
    uintptr_t start = round_down((uintptr_t)address, page_size());
    uintptr_t end;
    // The end is taken from the address before rounding, so that each page the range touches is
    // included. With 4096-byte pages, address 0x1FFF and size 2 give start 0x1000 and end 0x3000,
    // that is two pages.
    if (__builtin_add_overflow((uintptr_t)address, size, &end) || !round_up(end, page_size(), &end)) {
        errno = EINVAL;
        return nullptr;
    }
    Reservation *r = find_reservation(start, end);
    if (!r) {
        errno = EINVAL;
        return nullptr;
    }
    // The access changes before the record does, so a failure leaves the page states as they were.
    // Committing a page that is committed already keeps its contents, since mprotect changes
    // access alone.
    if (mprotect((void *)start, end - start, prot_of(protect)) != 0)
        return nullptr;
    mark_pages(*r, start, end, true);
    // This is the start of the first page, which lies below the requested address when that was
    // not aligned.
    return (void *)start;
}

void *VirtualAlloc(void *address, size_t size, uint32_t type, uint32_t protect)
{
    if (size == 0 || !(type & (MEM_RESERVE | MEM_COMMIT))) {
        errno = EINVAL;
        return nullptr;
    }
    // Committing without an address reserves a range of its own first.
    if ((type & MEM_RESERVE) || !address) {
        void *p = reserve_range(address, size);
        if (!p || !(type & MEM_COMMIT))
            return p;
        // `p` is page-aligned and the size is rounded as it was for the reservation, so this
        // commits exactly the new range. If it fails, the reservation is undone, and errno is
        // saved because the release may overwrite it.
        if (!commit_range(p, size, protect)) {
            int saved = errno;
            VirtualFree(p, 0, MEM_RELEASE);
            errno = saved;
            return nullptr;
        }
        return p;
    }
    return commit_range(address, size, protect);
}

bool VirtualFree(void *address, size_t size, uint32_t type)
{
    // The type is compared whole, not as a bit mask, so release and decommit combined match
    // neither branch and fail with EINVAL.
    if (type == MEM_RELEASE) {
        std::vector<Reservation> &list = reservations();
        for (size_t i = 0; i < list.size(); i++) {
            // A release names the exact base and passes size 0; a part of a reservation cannot be
            // released. The record is erased after munmap succeeds, so a failed release can still
            // be found and tried again.
            if (list[i].base == address && size == 0) {
                if (munmap(list[i].base, list[i].size) != 0)
                    return false;
                list.erase(list.begin() + i);
                return true;
            }
        }
        errno = EINVAL;
        return false;
    }
    if (type == MEM_DECOMMIT) {
        uintptr_t start = round_down((uintptr_t)address, page_size());
        uintptr_t end;
        Reservation *r;
        if (size == 0) {
            // Size 0 decommits the whole range from its base.
            r = find_reservation(start, start + 1);
            // The one-byte probe finds the reservation that holds the address. The comparison with
            // the base then refuses an address further inside, which would otherwise make `end`
            // run past the reservation.
            if (!r || r->base != address) {
                errno = EINVAL;
                return false;
            }
            end = start + r->size;
        } else {
            if (__builtin_add_overflow((uintptr_t)address, size, &end) || !round_up(end, page_size(), &end)) {
                errno = EINVAL;
                return false;
            }
            r = find_reservation(start, end);
            if (!r) {
                errno = EINVAL;
                return false;
            }
        }
        if (mprotect((void *)start, end - start, PROT_NONE) != 0)
            return false;
        // Removing access alone would keep the memory in use. Dropping the pages gives it back,
        // and as the mapping is private and anonymous, a page committed again reads as zeros.
        madvise((void *)start, end - start, MADV_DONTNEED);
        mark_pages(*r, start, end, false);
        return true;
    }
    errno = EINVAL;
    return false;
}

// Describes the run of pages in one state, from the page that holds `address` forwards; earlier
// pages in the same state are not counted. With 4096-byte pages, a four-page reservation whose
// first two pages are committed, asked about its second page, gives a region of 4096 bytes in
// state MEM_COMMIT. An address outside the reservations gives 0.
size_t VirtualQuery(const void *address, MemoryBasicInfo *info, size_t length)
{
    if (!info || length < sizeof *info) {
        errno = EINVAL;
        return 0;
    }
    uintptr_t start = round_down((uintptr_t)address, page_size());
    Reservation *r = find_reservation(start, start + 1);
    if (!r) {
        errno = EINVAL;
        return 0;
    }
    size_t first = (start - (uintptr_t)r->base) / page_size();
    bool state = r->committed[first];
    size_t last = first + 1;
    while (last < r->committed.size() && r->committed[last] == state)
        last++;
    info->base_address = (void *)start;
    info->allocation_base = r->base;
    info->region_size = (last - first) * page_size();
    info->state = state ? MEM_COMMIT : MEM_RESERVE;
    info->protect = state ? PAGE_READWRITE : PAGE_NOACCESS;
    return sizeof *info;
}

void GlobalMemoryStatus(MemoryStatus *status)
{
    struct sysinfo si;
    memset(&si, 0, sizeof si);
    sysinfo(&si);
    // The counts are in units of mem_unit bytes. Had sysinfo failed, the cleared structure would
    // give unit 1 and totals of 0.
    uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    status->total_phys = (uint64_t)si.totalram * unit;
    status->avail_page_file = ((uint64_t)si.freeram + si.freeswap) * unit;
    // The process's address-space limit, or the user half of the x86-64
    // address space when there is none.
    struct rlimit rl;
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        status->avail_virtual = rl.rlim_cur;
    else
        status->avail_virtual = (uint64_t)1 << 47;
}

// ---------------------------------------------------------------------------
// File names

static std::string translate_separators(const char *name)
{
    std::string s(name);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// stat follows symbolic links, so a link whose target is gone counts as missing.
static bool path_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

static std::string path_join(const std::string &dir, const std::string &name)
{
    if (dir.empty())
        return name;
    if (dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

// The entry of directory `dir` whose name equals `name` without regard to
// case; of several, the first in byte order, so that the choice does not
// depend on the order in which the directory lists them.
static bool find_entry_nocase(const std::string &dir, const std::string &name, std::string &found)
{
    // An empty `dir` stands for the current directory, in keeping with path_join, which adds no
    // separator after an empty part.
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return false;
    found.clear();
    while (struct dirent *e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0 && (found.empty() || strcmp(e->d_name, found.c_str()) < 0))
            found = e->d_name;
    }
    closedir(d);
    if (found.empty()) {
        errno = ENOENT;
        return false;
    }
    return true;
}

// Tries the name as spelled, then matches it one component at a time. With "inc/foo.h" on disk,
// "Inc\Foo.H" becomes "Inc/Foo.H", `found` grows to "inc" and then to "inc/foo.h". On failure
// `out` still holds the name with its separators translated, and the callers that open or create
// files rely on that.
bool platform_resolve_path(const char *name, std::string &out)
{
    if (!name || !*name) {
        out.clear();
        errno = ENOENT;
        return false;
    }
    out = translate_separators(name);
    if (path_exists(out))
        return true;

    // An alias of `out`, not a copy, so `out` must stay unchanged until the walk is over.
    const std::string &path = out;
    std::string found;
    size_t pos = 0;
    if (path[0] == '/') {
        found = "/";
        pos = 1;
    }
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        std::string component = path.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty())
            continue;   // a doubled separator
        std::string candidate = path_join(found, component);
        // An exact match is taken at once and not reconsidered. If both "a" and "A" exist and the
        // rest of the path lies under "A" alone, a name that begins with "a/" is not found.
        if (component == "." || component == ".." || path_exists(candidate)) {
            found = candidate;
            continue;
        }
        std::string entry;
        if (!find_entry_nocase(found, component, entry))
            return false;
        found = path_join(found, entry);
    }
    // The walk drops a trailing separator. It is put back so that the check below asks for a
    // directory.
    if (path.back() == '/' && found.back() != '/')
        found += '/';
    // A trailing separator after a file name still fails here.
    if (!path_exists(found))
        return false;
    out = found;
    return true;
}

int platform_open_read(const char *name)
{
    if (!name) {
        errno = EINVAL;
        return -1;
    }
    std::string path;
    // The result can be ignored: after a failure `path` holds the translated name, or nothing for
    // an empty name, and open then reports the error.
    platform_resolve_path(name, path);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // A directory opens on this system but is not a file to read.
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        // Set after close, which could change errno itself.
        errno = EISDIR;
        return -1;
    }
    return fd;
}

// The path of a file to be written: for a file that does not exist yet,
// its directory is found under any case and the file name kept.
static std::string output_path(const char *name)
{
    std::string path;
    if (!platform_resolve_path(name, path)) {
        size_t slash = path.rfind('/');
        // The directory is looked up with its trailing slash, so a plain file of that name does
        // not match. With "out" on disk, "OUT\new.c" gives the directory "out/" and the path
        // "out/new.c". A file directly under the root needs no lookup, and if the directory is not
        // found the path stays as it was, for the open to report.
        if (slash != std::string::npos && slash > 0) {
            std::string dir;
            if (platform_resolve_path(path.substr(0, slash + 1).c_str(), dir))
                path = path_join(dir, path.substr(slash + 1));
        }
    }
    return path;
}

FILE *platform_fopen(const char *name, const char *mode)
{
    if (!name || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    std::string path;
    // Modes that begin with 'r', "r+" among them, need an existing file. The others may create
    // one, so the directory has to be resolved even when the file is missing.
    if (mode[0] != 'r')
        path = output_path(name);
    else
        platform_resolve_path(name, path);
    return fopen(path.c_str(), mode);
}

int platform_open_write(const char *name)
{
    if (!name) {
        errno = EINVAL;
        return -1;
    }
    return open(output_path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// ---------------------------------------------------------------------------
// Files and mappings
//
// A file handle carries its descriptor (plus one, so that no handle is
// null).  A mapping handle points to a record of its own, kept in a list so
// that CloseHandle can tell the two apart; a mapping holds its own
// duplicate of the descriptor, as a Win32 mapping outlives its file handle.

struct FileMapping {
    // Owned by the record: CloseHandle closes it before deleting the record.
    int fd;
    uint64_t size;
    uint32_t protect;
};

// UnmapViewOfFile is given just an address, while munmap needs the length too, so each view's
// length is kept here.
struct MappedView {
    void *address;
    size_t size;
};

static std::vector<FileMapping *> &mappings()
{
    static std::vector<FileMapping *> list;
    return list;
}

static std::vector<MappedView> &views()
{
    static std::vector<MappedView> list;
    return list;
}

// Compares pointer values without following `h`, so a file handle or a stale value can be passed
// in.
static FileMapping *mapping_of(HANDLE h)
{
    for (FileMapping *m : mappings())
        if ((HANDLE)m == h)
            return m;
    return nullptr;
}

// Undoes platform_fd_handle: handle 4 is descriptor 3. Null, the invalid handle, mapping handles
// and values outside the range of a descriptor give -1, which the callers turn into EBADF.
static int fd_of(HANDLE h)
{
    if (!h || h == INVALID_HANDLE_VALUE || mapping_of(h))
        return -1;
    intptr_t v = (intptr_t)h - 1;
    return v >= 0 && v <= INT32_MAX ? (int)v : -1;
}

HANDLE platform_fd_handle(int fd)
{
    return fd < 0 ? INVALID_HANDLE_VALUE : (HANDLE)((intptr_t)fd + 1);
}

uint32_t GetFileAttributesA(const char *name)
{
    std::string path;
    if (!platform_resolve_path(name, path))
        return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

uint32_t GetFileSize(HANDLE file, uint32_t *size_high)
{
    int fd = fd_of(file);
    struct stat st;
    if (fd < 0) {
        errno = EBADF;
        return INVALID_FILE_SIZE;
    }
    if (fstat(fd, &st) != 0)
        return INVALID_FILE_SIZE;
    uint64_t size = (uint64_t)st.st_size;
    // A size of 5 GiB is 0x140000000, which gives a high word of 1 and a low word of 0x40000000. A
    // caller that passes no `size_high` sees the low word alone.
    if (size_high)
        *size_high = (uint32_t)(size >> 32);
    return (uint32_t)size;
}

HANDLE CreateFileA(const char *name, uint32_t access, uint32_t, void *, uint32_t disposition, uint32_t,
                   HANDLE)
{
    if (!name) {
        errno = EINVAL;
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_CLOEXEC;
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
        flags |= O_RDWR;
    else if (access & GENERIC_WRITE)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    switch (disposition) {
    case CREATE_NEW:
        // O_EXCL makes the open fail if the file exists. The path was resolved without regard to
        // case, so a file that differs just in case counts as existing.
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case OPEN_EXISTING:
        break;
    default:
        errno = EINVAL;
        return INVALID_HANDLE_VALUE;
    }
    std::string path;
    platform_resolve_path(name, path);
    int fd = open(path.c_str(), flags, 0666);
    return platform_fd_handle(fd);
}

HANDLE CreateFileMappingA(HANDLE file, void *, uint32_t protect, uint32_t size_high, uint32_t size_low,
                          const char *)
{
    int fd = fd_of(file);
    struct stat st;
    if (fd < 0) {
        errno = EBADF;
        return nullptr;
    }
    if (fstat(fd, &st) != 0)
        return nullptr;
    // The two halves form one 64-bit size: high 1 and low 0 ask for 4 GiB. A total of 0 asks for
    // the file's present size.
    uint64_t size = ((uint64_t)size_high << 32) | size_low;
    if (size == 0)
        size = (uint64_t)st.st_size;
    if (size == 0) {
        errno = EINVAL;   // an empty file cannot be mapped
        return nullptr;
    }
    if (size > (uint64_t)st.st_size) {
        // Only a writable mapping may extend its file.
        if (protect != PAGE_READWRITE || ftruncate(fd, (off_t)size) != 0) {
            errno = EINVAL;
            return nullptr;
        }
    }
    int dup_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (dup_fd < 0)
        return nullptr;
    FileMapping *m = new FileMapping{dup_fd, size, protect};
    // The list keeps the record alive until CloseHandle removes and deletes it; the handle is the
    // record's own address.
    mappings().push_back(m);
    return m;
}

void *MapViewOfFileEx(HANDLE mapping, uint32_t access, uint32_t offset_high, uint32_t offset_low,
                      size_t size, void *base)
{
    FileMapping *m = mapping_of(mapping);
    uint64_t offset = ((uint64_t)offset_high << 32) | offset_low;
    // An offset below the mapping's size also keeps the subtractions below from wrapping and
    // leaves at least one byte to map. A null base passes the alignment test and lets the kernel
    // choose.
    if (!m || offset % page_size() != 0 || offset >= m->size || (uintptr_t)base % page_size() != 0) {
        errno = EINVAL;
        return nullptr;
    }
    // Size 0 maps the rest: a mapping of 12288 bytes at offset 4096 gives a view of 8192.
    if (size == 0)
        size = (size_t)(m->size - offset);
    if (size > m->size - offset) {
        errno = EINVAL;
        return nullptr;
    }
    int prot = PROT_READ;
    int flags = MAP_SHARED;
    // Copy access is tested first and needs no writable mapping: the view is private, so its
    // writes go to its own pages and do not reach the file. Plain write access is shared with the
    // file and so needs a mapping made with PAGE_READWRITE.
    if (access & FILE_MAP_COPY) {
        prot |= PROT_WRITE;
        flags = MAP_PRIVATE;
    } else if (access & FILE_MAP_WRITE) {
        if (m->protect != PAGE_READWRITE) {
            errno = EACCES;
            return nullptr;
        }
        prot |= PROT_WRITE;
    }
    if (base)
        flags |= MAP_FIXED_NOREPLACE;
    void *p = mmap(base, size, prot, flags, m->fd, (off_t)offset);
    if (p == MAP_FAILED)
        return nullptr;
    if (base && p != base) {
        munmap(p, size);
        errno = EEXIST;
        return nullptr;
    }
    // The view does not depend on the mapping record from here on. The kernel keeps the file
    // mapped after the descriptor is closed, so the mapping handle may be closed while the view is
    // in use.
    views().push_back(MappedView{p, size});
    return p;
}

// Takes the exact address that MapViewOfFileEx returned; an address inside a view is refused. The
// entry is erased after munmap succeeds, so the list keeps matching what is mapped.
bool UnmapViewOfFile(const void *view)
{
    std::vector<MappedView> &list = views();
    for (size_t i = 0; i < list.size(); i++) {
        if (list[i].address == view) {
            if (munmap(list[i].address, list[i].size) != 0)
                return false;
            list.erase(list.begin() + i);
            return true;
        }
    }
    errno = EINVAL;
    return false;
}

bool ReadFile(HANDLE file, void *buffer, uint32_t size, uint32_t *size_read, void *)
{
    int fd = fd_of(file);
    uint32_t done = 0;
    if (size_read)
        *size_read = 0;
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    // One read may return fewer bytes than asked for, so it is repeated until the buffer is full
    // or the file ends. Reaching the end is a success with a smaller count: asking for 100 bytes
    // with 30 left gives true and 30. After an error the count still tells how many bytes arrived
    // before it.
    while (done < size) {
        ssize_t n = read(fd, (char *)buffer + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (size_read)
                *size_read = done;
            return false;
        }
        if (n == 0)
            break;
        done += (uint32_t)n;
    }
    if (size_read)
        *size_read = done;
    return true;
}

bool CloseHandle(HANDLE handle)
{
    std::vector<FileMapping *> &list = mappings();
    for (size_t i = 0; i < list.size(); i++) {
        if ((HANDLE)list[i] == handle) {
            FileMapping *m = list[i];
            // The record leaves the list before the descriptor is closed, so the handle stops
            // being valid even if close reports an error.
            list.erase(list.begin() + i);
            int rc = close(m->fd);
            delete m;
            return rc == 0;
        }
    }
    int fd = fd_of(handle);
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    return close(fd) == 0;
}

// ---------------------------------------------------------------------------
// Process

bool GetVersionExA(OsVersionInfo *info)
{
    if (!info) {
        errno = EINVAL;
        return false;
    }
    // The answer is fixed and does not depend on the host, so version checks in the callers come
    // out the same on each system.
    info->major = 5;
    info->minor = 1;
    info->build = 2600;
    info->platform = VER_PLATFORM_WIN32_NT;
    return true;
}

// Counts nanoseconds on a clock that is not set back, from an unspecified start, so differences
// between two counts are what carry meaning. 2 seconds and 5 nanoseconds give 2000000005.
bool QueryPerformanceCounter(int64_t *count)
{
    struct timespec ts;
    if (!count || clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return false;
    *count = (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
    return true;
}

// Returns an errno value, not a Win32 error code. Read it straight after the failing call, since
// later library calls may overwrite it.
uint32_t GetLastError()
{
    return (uint32_t)errno;
}

// The tool creates no private heap and loads no library.
bool HeapDestroy(HANDLE)
{
    return true;
}

bool FreeLibrary(HANDLE)
{
    return true;
}
