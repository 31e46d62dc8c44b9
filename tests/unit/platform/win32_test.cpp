// The Win32 stand-ins: address-space reservation, file names that use '\\'
// and any case, file handles and mappings, the process services.
#include "platform/win32.h"

#include "tests/unit/support/fixtures.h"

#include <cerrno>

namespace {

// Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string, so a
// missing file shows up as a mismatch in the comparison.
std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using testsupport::write_file;

// A directory tree under /tmp:
//   inc/Sub/Mixed.H      "mixed"
//   lower/windows.h      "win"
//   dup/A.h, dup/a.h     two names that differ only in case
class PlatformPathTest : public ::testing::Test {
protected:
    // Absolute, and made in SetUp; TearDown removes it with everything a case has written below
    // it.
    std::string root;

    void SetUp() override
    {
        root = testsupport::make_temp_dir("quillan_win32");
        // Stops here if no directory was made: with an empty root the paths below would start at
        // the top of the file system.
        ASSERT_NE(root, "");
        std::filesystem::create_directories(root + "/inc/Sub");
        std::filesystem::create_directories(root + "/lower");
        std::filesystem::create_directories(root + "/dup");
        write_file(root + "/inc/Sub/Mixed.H", "mixed");
        write_file(root + "/lower/windows.h", "win");
        // Needs a file system that tells case apart; otherwise the second write would replace the
        // first file and the lookups of both spellings could not be checked.
        write_file(root + "/dup/A.h", "upper");
        write_file(root + "/dup/a.h", "lower");
    }

    void TearDown() override { std::filesystem::remove_all(root); }
};

// The resolver's result is checked for misses too. A found name takes the spelling on disk,
// doubled separators become one, and "." and ".." stay in the path. A miss still has its
// backslashes turned into slashes but keeps the caller's case, so "\inc\SUB\MIXED.H\" gives
// "/inc/SUB/MIXED.H/". A trailing separator is accepted after a directory only, which is why that
// last name is not found.
TEST_F(PlatformPathTest, ResolvesSeparatorsAndCase)
{
    struct Case {
        std::string name;   // relative to root
        bool found;
        std::string path;   // expected result, relative to root
    };
    // For "/DUP/a.H" neither file matches exactly and both match without case; 'A' (0x41) sorts
    // before 'a' (0x61), so dup/A.h is taken.
    const Case cases[] = {
        {"/inc/Sub/Mixed.H", true, "/inc/Sub/Mixed.H"},
        {"\\inc\\Sub\\Mixed.H", true, "/inc/Sub/Mixed.H"},
        {"/INC/sub/mixed.h", true, "/inc/Sub/Mixed.H"},
        {"\\Inc\\SUB\\MIXED.h", true, "/inc/Sub/Mixed.H"},
        {"/Lower/Windows.h", true, "/lower/windows.h"},
        {"/inc//SUB/Mixed.h", true, "/inc/Sub/Mixed.H"},
        {"/inc/./SUB/../sub/MIXED.H", true, "/inc/./Sub/../Sub/Mixed.H"},
        {"\\INC\\", true, "/inc/"},
        {"\\inc\\Sub", true, "/inc/Sub"},
        // Names that exist as spelled are taken as they are.
        {"/dup/a.h", true, "/dup/a.h"},
        {"/dup/A.h", true, "/dup/A.h"},
        // Of several case variants the first in byte order.
        {"/DUP/a.H", true, "/dup/A.h"},
        {"/inc/Sub/none.h", false, "/inc/Sub/none.h"},
        {"\\nodir\\Mixed.H", false, "/nodir/Mixed.H"},
        {"/inc/Sub/Mixed.H/", false, "/inc/Sub/Mixed.H/"},
        {"\\inc\\SUB\\MIXED.H\\", false, "/inc/SUB/MIXED.H/"},
    };
    for (const Case &c : cases) {
        std::string out;
        bool found = platform_resolve_path((root + c.name).c_str(), out);
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_EQ(out, root + c.path) << c.name;
    }
}

TEST_F(PlatformPathTest, ResolvesRelativeNames)
{
    // With a null buffer getcwd allocates the string itself, hence the free below.
    char *cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    // The working directory belongs to the whole process. Results are only stored while it is
    // changed and are checked once it is restored, before TearDown deletes the tree.
    ASSERT_EQ(chdir(root.c_str()), 0);
    std::string out;
    bool found = platform_resolve_path("INC\\sub\\MIXED.h", out);
    std::string out2;
    // LOWER is corrected to its name on disk even though ".." leaves it again at once.
    bool found2 = platform_resolve_path(".\\LOWER\\..\\inc\\sub\\mixed.h", out2);
    std::string out3;
    // Mixed.H exists only in inc/Sub; a bare name is looked up in the current directory and not in
    // those below it.
    bool found3 = platform_resolve_path("Mixed.H", out3);
    EXPECT_EQ(chdir(cwd), 0);
    free(cwd);
    EXPECT_TRUE(found);
    EXPECT_EQ(out, "inc/Sub/Mixed.H");
    EXPECT_TRUE(found2);
    EXPECT_EQ(out2, "./lower/../inc/Sub/Mixed.H");
    EXPECT_FALSE(found3);
}

// Only the return value is fixed for these names; what is left in out is not checked.
TEST_F(PlatformPathTest, EmptyAndNullNamesAreNotFound)
{
    std::string out = "x";
    EXPECT_FALSE(platform_resolve_path("", out));
    EXPECT_FALSE(platform_resolve_path(nullptr, out));
}

TEST_F(PlatformPathTest, OpenReadFindsAnyCaseAndRefusesDirectories)
{
    // The name mixes both separators: root has slashes and the rest backslashes.
    int fd = platform_open_read((root + "\\INC\\sub\\mixed.h").c_str());
    ASSERT_GE(fd, 0);
    char buf[16] = {};
    // The file holds 5 bytes and the buffer was zeroed, so the text is terminated for the string
    // comparison.
    EXPECT_EQ(read(fd, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "mixed");
    close(fd);

    // The resolver finds this directory, so the refusal has to come from the open itself.
    EXPECT_EQ(platform_open_read((root + "\\inc\\").c_str()), -1);
    EXPECT_EQ(platform_open_read((root + "/inc/Sub/missing.h").c_str()), -1);
    // errno comes from the failed open just above, so no other call may be put between the two.
    // For the directory case no errno value is fixed.
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(PlatformPathTest, FopenWritesIntoDirectoryFoundUnderAnyCase)
{
    // A new file goes into the existing directory; its own name is kept.
    FILE *f = platform_fopen((root + "\\INC\\SUB\\New.d").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("new", f);
    fclose(f);
    EXPECT_EQ(read_all(root + "/inc/Sub/New.d"), "new");
    // Creating a second directory in the caller's spelling would also make the fopen succeed; this
    // rules it out.
    EXPECT_FALSE(std::filesystem::exists(root + "/INC"));

    // An existing file under another case is the file written.
    f = platform_fopen((root + "/Inc/Sub/MIXED.h").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("rewritten", f);
    fclose(f);
    EXPECT_EQ(read_all(root + "/inc/Sub/Mixed.H"), "rewritten");
    EXPECT_FALSE(std::filesystem::exists(root + "/inc/Sub/MIXED.h"));

    f = platform_fopen((root + "\\lower\\WINDOWS.H").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    fclose(f);

    // Mode "w" may create the file but not its directory.
    EXPECT_EQ(platform_fopen((root + "/nodir/x.d").c_str(), "w"), nullptr);
    EXPECT_EQ(platform_fopen((root + "/lower/missing.h").c_str(), "r"), nullptr);
}

TEST_F(PlatformPathTest, FileAttributes)
{
    // Equality, not a bit test: a directory or plain file reports this one attribute and no other
    // bits.
    EXPECT_EQ(GetFileAttributesA((root + "\\INC\\").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA((root + "/inc/sub/mixed.h").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA((root + "/inc/nothing").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(PlatformPathTest, FileHandlesReadSizeAndMap)
{
    // Distinct first and last bytes show that the view starts at offset 0 and reaches the end.
    // 10000 is no multiple of a 4096-byte page, so the last page is only partly filled.
    std::string text(10000, 'q');
    text[0] = 'a';
    text[9999] = 'z';
    write_file(root + "/dup/image.sym", text);

    HANDLE h = CreateFileA((root + "\\DUP\\IMAGE.SYM").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Preset to a nonzero value, so the 0 expected below proves that the high half was written.
    uint32_t high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 10000u);
    EXPECT_EQ(high, 0u);

    char buf[4] = {};
    uint32_t got = 0;
    // Reading 3 of the 4 zeroed bytes leaves a terminator for the string made from buf.
    EXPECT_TRUE(ReadFile(h, buf, 3, &got, nullptr));
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::string(buf), "aqq");

    // A maximum size of 0 in both halves takes the size of the file.
    HANDLE m = CreateFileMappingA(h, nullptr, PAGE_WRITECOPY, 0, 0, nullptr);
    ASSERT_NE(m, nullptr);
    // The mapping outlives the file handle.
    EXPECT_TRUE(CloseHandle(h));
    // A length of 0 maps everything from the offset to the end of the mapping.
    char *view = (char *)MapViewOfFileEx(m, FILE_MAP_COPY, 0, 0, 0, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[0], 'a');
    EXPECT_EQ(view[9999], 'z');
    view[0] = 'b';   // a copy-on-write view leaves the file alone
    EXPECT_TRUE(UnmapViewOfFile(view));
    // A second unmap or close of the same object must report failure, so views and handles are no
    // longer known once released.
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_TRUE(CloseHandle(m));
    EXPECT_FALSE(CloseHandle(m));
    EXPECT_EQ(read_all(root + "/dup/image.sym"), text);

    EXPECT_EQ(CreateFileA((root + "/dup/none").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(INVALID_HANDLE_VALUE, nullptr), INVALID_FILE_SIZE);
}

TEST_F(PlatformPathTest, ViewAtFixedBase)
{
    // 65536 bytes fill the range reserved below exactly, so the last byte checked is also the last
    // one of the place.
    write_file(root + "/dup/img", std::string(65536, 'x'));
    HANDLE h = CreateFileA((root + "/dup/img").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    HANDLE m = CreateFileMappingA(h, nullptr, PAGE_WRITECOPY, 0, 0, nullptr);
    ASSERT_NE(m, nullptr);
    // Find a free place, then map there; a reserved range is not free.
    void *place = VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(MapViewOfFileEx(m, FILE_MAP_COPY, 0, 0, 0, place), nullptr);
    // The release has to come before the next attempt, since the same request has just failed on
    // the reserved range.
    ASSERT_TRUE(VirtualFree(place, 0, MEM_RELEASE));
    void *view = MapViewOfFileEx(m, FILE_MAP_COPY, 0, 0, 0, place);
    EXPECT_EQ(view, place);
    // A failed mapping is recorded without leaving the test, so both handles still get closed.
    if (view) {
        EXPECT_EQ(((char *)view)[65535], 'x');
        EXPECT_TRUE(UnmapViewOfFile(view));
    }
    EXPECT_TRUE(CloseHandle(m));
    EXPECT_TRUE(CloseHandle(h));
}

TEST(PlatformMemoryTest, ReserveCommitDecommitRelease)
{
    // Sixteen blocks of 64 KiB, 1 MiB in all. Block 2, at offset 131072, is the one committed and
    // decommitted below.
    const size_t size = 16 * 65536;
    char *base = (char *)VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(base, nullptr);

    MemoryBasicInfo info;
    ASSERT_EQ(VirtualQuery(base, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.allocation_base, base);
    EXPECT_EQ(info.state, MEM_RESERVE);
    // The region size counts the run of pages in one state, so an untouched reservation is a
    // single region.
    EXPECT_EQ(info.region_size, size);

    char *seg = base + 2 * 65536;
    ASSERT_EQ(VirtualAlloc(seg, 65536, MEM_COMMIT, PAGE_READWRITE), seg);
    memset(seg, 0x5A, 65536);
    // An address inside the block is answered with the start of its region.
    ASSERT_EQ(VirtualQuery(seg + 100, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.base_address, seg);
    EXPECT_EQ(info.state, MEM_COMMIT);
    EXPECT_EQ(info.region_size, 65536u);
    // The commit split the range: the reserved run from base now ends where seg begins, after 2 *
    // 65536 = 131072 bytes.
    ASSERT_EQ(VirtualQuery(base, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.state, MEM_RESERVE);
    EXPECT_EQ(info.region_size, 2 * 65536u);

    // Decommitted pages lose their contents; committed again they read 0.
    EXPECT_TRUE(VirtualFree(seg, 65536, MEM_DECOMMIT));
    ASSERT_EQ(VirtualQuery(seg, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.state, MEM_RESERVE);
    ASSERT_EQ(VirtualAlloc(seg, 65536, MEM_COMMIT, PAGE_READWRITE), seg);
    EXPECT_EQ(seg[0], 0);
    EXPECT_EQ(seg[65535], 0);

    // Outside the range nothing can be committed.
    EXPECT_EQ(VirtualAlloc(base + size - 4096, 8192, MEM_COMMIT, PAGE_READWRITE), nullptr);

    // Size 0 at the start of the range decommits all of it and keeps the reservation, which the
    // releases below need.
    EXPECT_TRUE(VirtualFree(base, 0, MEM_DECOMMIT));
    // A release takes only the address the reservation returned, together with size 0; an inner
    // address or an explicit size is refused and leaves the range in place.
    EXPECT_FALSE(VirtualFree(base + 65536, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(base, size, MEM_RELEASE));
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(base, 0, MEM_RELEASE));
    // After the release the range is unknown: the query returns no bytes and a commit inside it
    // fails.
    EXPECT_EQ(VirtualQuery(base, &info, sizeof info), 0u);
    EXPECT_EQ(VirtualAlloc(seg, 65536, MEM_COMMIT, PAGE_READWRITE), nullptr);
}

TEST(PlatformMemoryTest, ReserveAtBase)
{
    char *base = (char *)VirtualAlloc(nullptr, 4 * 65536, MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(base, nullptr);
    // The place is taken: a second reservation there fails.
    EXPECT_EQ(VirtualAlloc(base + 65536, 65536, MEM_RESERVE, PAGE_READWRITE), nullptr);
    ASSERT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    // Reserve and commit in one call at a chosen address; it can succeed only because the range
    // was released just before.
    char *again = (char *)VirtualAlloc(base, 4 * 65536, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    EXPECT_EQ(again, base);
    if (again) {
        // Writing the last byte, at offset 262143, shows that the commit covers the whole range.
        again[4 * 65536 - 1] = 1;
        EXPECT_TRUE(VirtualFree(again, 0, MEM_RELEASE));
    }
}

TEST(PlatformMemoryTest, CommitWithoutAddressReservesItsOwnRange)
{
    char *p = (char *)VirtualAlloc(nullptr, 100000, MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(p, nullptr);
    // The last byte asked for. Commits work in whole pages, so with 4096-byte pages 100000 bytes
    // become 25 pages or 102400 bytes; hence the "at least" below.
    p[99999] = 1;
    MemoryBasicInfo info;
    ASSERT_EQ(VirtualQuery(p, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.state, MEM_COMMIT);
    EXPECT_GE(info.region_size, 100000u);
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    // An empty range cannot be reserved.
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_RESERVE, PAGE_READWRITE), nullptr);
}

TEST(PlatformProcessTest, VersionCounterAndMemoryStatus)
{
    OsVersionInfo v;
    ASSERT_TRUE(GetVersionExA(&v));
    EXPECT_EQ(v.platform, VER_PLATFORM_WIN32_NT);

    int64_t a = 0, b = 0;
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    // Two reads may fall into the same tick, so the counter is read again until it moves, with a
    // limit that keeps a stuck counter from hanging the test.
    for (int i = 0; i < 1000000 && b <= a; i++)
        ASSERT_TRUE(QueryPerformanceCounter(&b));
    EXPECT_GT(b, a);

    MemoryStatus ms;
    GlobalMemoryStatus(&ms);
    EXPECT_GT(ms.total_phys, (uint64_t)1 << 20);
    EXPECT_GT(ms.avail_virtual, 0u);

    // The last error is errno itself, passed on without translation to a Win32 code.
    errno = ENOENT;
    EXPECT_EQ(GetLastError(), (uint32_t)ENOENT);
    EXPECT_TRUE(HeapDestroy(nullptr));
    EXPECT_TRUE(FreeLibrary(nullptr));
}

}  // namespace
