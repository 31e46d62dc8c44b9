// Host services and the front-end heap in one reserved range.
#include "foundation/os.h"
#include "foundation/tdbx.h"

#include "tests/unit/support/fixtures.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>

namespace {

// Death tests match what the child writes to stderr; the messages under
// test go to stdout, so the child sends its stdout there too.
using testsupport::stdout_to_stderr;

// ---------------------------------------------------------------------------
// Host services

class OsFileTest : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override
    {
        root = testsupport::make_temp_dir("quillan_os");
        ASSERT_NE(root, "");
        std::filesystem::create_directories(root + "/Inc");
        std::ofstream(root + "/Inc/File.h", std::ios::binary) << std::string(1234, 'x');
    }

    void TearDown() override { std::filesystem::remove_all(root); }
};

TEST_F(OsFileTest, FileType)
{
    struct Case {
        std::string name;
        int type;
    };
    const Case cases[] = {
        {"\\Inc\\", 2},
        {"/Inc/", 2},
        {"\\inc", 2},
        {"", 2},
        {"/Inc/File.h", 1},
        {"\\INC\\file.H", 1},
        {"/Inc/Missing.h", 0},
        {"/Inc/File.h/", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(os_file_type((root + c.name).c_str()), c.type) << c.name;
}

TEST_F(OsFileTest, FileSize)
{
    int fd = open((root + "/Inc/File.h").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(os_file_size(fd), 1234u);
    close(fd);
}

TEST_F(OsFileTest, MapAndUnmapImage)
{
    std::string image(3 * 65536, '\0');
    image[0] = 'P';
    image[image.size() - 1] = 'Q';
    std::ofstream(root + "/Inc/vqph.sym", std::ios::binary) << image;

    size_t size = 0;
    char *view = (char *)os_map_file((root + "\\INC\\VQPH.SYM").c_str(), nullptr, &size);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(size, image.size());
    EXPECT_EQ(view[0], 'P');
    EXPECT_EQ(view[size - 1], 'Q');
    os_unmap_file();
    os_unmap_file();   // nothing mapped: nothing to do

    EXPECT_EQ(os_map_file((root + "/Inc/none.sym").c_str(), nullptr, &size), nullptr);
}

TEST(OsTest, PlatformAnswers)
{
    EXPECT_EQ(os_default_ph_base(), 0x38000000u);
    // On Windows NT the heap size is never lowered.
    for (size_t size : {(size_t)31457280, (size_t)1 << 30, (size_t)1 << 40}) {
        size_t out = 0;
        os_limit_ph_size(size, &out);
        EXPECT_EQ(out, size);
    }
    EXPECT_GT(os_physical_memory(), (uint64_t)1 << 20);
    EXPECT_STREQ(tdb_name, "pvlk.tdb");
}

TEST(OsTest, PerfCounterMoves)
{
    uint32_t first = os_perf_counter();
    uint32_t later = first;
    for (int i = 0; i < 1000000 && later == first; i++)
        later = os_perf_counter();
    EXPECT_NE(later, first);
}

TEST(OsTest, ReserveCommitRelease)
{
    char *range = (char *)os_reserve(8 * 65536, nullptr);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(os_commit(65536, range + 65536), range + 65536);
    range[65536] = 1;
    range[2 * 65536 - 1] = 2;
    os_decommit(8 * 65536, range);
    os_decommit(65536, nullptr);
    os_release(0, nullptr);
    os_release(8 * 65536, range);
    // The place is free again and can be reserved at that base.
    char *again = (char *)os_reserve(8 * 65536, range);
    EXPECT_EQ(again, range);
    os_release(8 * 65536, again);
}

TEST(OsTest, ResizeBlockGrowsByWholeUnits)
{
    char *p = (char *)os_resize_block(nullptr, 65536);
    ASSERT_NE(p, nullptr);
    strcpy(p, "kept");
    EXPECT_EQ(os_resize_block(p, 60000), p);   // rounded up, still fits its region
    p[65535] = 'e';
    char *q = (char *)os_resize_block(p, 65537);
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q, "kept");
    EXPECT_EQ(q[65535], 'e');
    q[2 * 65536 - 1] = 'f';
    EXPECT_EQ(os_resize_block(q, 0), nullptr);
}

TEST(OsDeathTest, SystemErrorThenInternalError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            errno = ENOENT;
            os_system_error(77);
        },
        ::testing::ExitedWithCode(1), "^System error: 2L\nInternal error: os 77\n$");
    // Releasing a range that was never reserved is a system error.
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            int local = 0;
            os_release(65536, &local);
        },
        ::testing::ExitedWithCode(1), "^System error: [0-9]+L\nInternal error: os 221\n$");
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            int local = 0;
            os_decommit(65536, &local);
        },
        ::testing::ExitedWithCode(1), "^System error: [0-9]+L\nInternal error: os 211\n$");
}

// ---------------------------------------------------------------------------
// The front-end heap.  Each case runs in a child process that starts the
// heap itself, so that it begins with a fresh range: the image header in
// segment 0 and nothing else.  A failed check ends the child with status 3
// and says what failed.

#define HEAP_CHECK(cond)                                                                 \
    do {                                                                                 \
        if (!(cond)) {                                                                   \
            fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #cond);           \
            exit(3);                                                                     \
        }                                                                                \
    } while (0)

char *segment_start(size_t k)
{
    return phheap_base + k * PH_SEGMENT;
}

size_t segment_of(const void *p)
{
    return (size_t)((const char *)p - phheap_base) / PH_SEGMENT;
}

bool aligned16(const void *p)
{
    return (uintptr_t)p % 16 == 0;
}

void fill(void *p, size_t n, unsigned seed)
{
    unsigned char *b = (unsigned char *)p;
    for (size_t i = 0; i < n; i++)
        b[i] = (unsigned char)(seed * 131 + i * 7);
}

bool holds(const void *p, size_t n, unsigned seed)
{
    const unsigned char *b = (const unsigned char *)p;
    for (size_t i = 0; i < n; i++)
        if (b[i] != (unsigned char)(seed * 131 + i * 7))
            return false;
    return true;
}

void run_heap_case(void (*body)())
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            phheap_startup(0, nullptr);
            body();
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Runs `body` in a fresh heap and expects it to end with an internal error
// of the heap with the given number, printed after the optional line `before`.
void expect_heap_internal_error(void (*body)(), int number, const std::string &before = "")
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            phheap_startup(0, nullptr);
            body();
            exit(0);
        },
        ::testing::ExitedWithCode(1), "^" + before + "Internal error: ph " + std::to_string(number) + "\n$");
}

TEST(PhHeapTest, StartupReservesDefaultRange)
{
    run_heap_case([] {
        HEAP_CHECK(phheap_base != nullptr);
        HEAP_CHECK(phheap_size == (size_t)1 << 30);
        phheap_startup(100, nullptr);   // only the first call counts
        HEAP_CHECK(phheap_size == (size_t)1 << 30);
    });
}

TEST(PhHeapTest, StartupSizeArgument)
{
    struct Case {
        unsigned mb;
        size_t size;
    };
    static const Case cases[] = {
        {0, (size_t)1 << 30}, {30, (size_t)1 << 30}, {31, (size_t)31 << 20},
        {299, (size_t)299 << 20}, {300, (size_t)1 << 30},
    };
    for (const Case &c : cases) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                phheap_startup(c.mb, nullptr);
                exit(phheap_size == c.size && phheap_base ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "")
            << c.mb;
    }
}

TEST(PhHeapTest, LargestRequestFitsAFreshSegment)
{
    run_heap_case([] {
        char *p = (char *)phheap_alloc(65519);
        HEAP_CHECK(p == segment_start(1) + 16);
        fill(p, 65519, 1);
        // The segment is full: the next block opens segment 2.
        char *q = (char *)phheap_alloc(1);
        HEAP_CHECK(segment_of(q) == 0);
        char *r = (char *)phheap_alloc(65400);
        HEAP_CHECK(r == segment_start(2) + 16);
        HEAP_CHECK(holds(p, 65519, 1));
    });
}

TEST(PhHeapTest, OversizedRequestIsInternalError)
{
    expect_heap_internal_error([] { phheap_alloc(65520); }, 1854, "nbytes = 65520, ph_maxsize = 65520\n");
    expect_heap_internal_error([] { phheap_alloc(1000000); }, 1854, "nbytes = 1000000, ph_maxsize = 65520\n");
    expect_heap_internal_error(
        [] {
            void *p = phheap_alloc(100);
            phheap_resize(p, 70000);
        },
        1854, "nbytes = 70000, ph_maxsize = 65520\n");
}

TEST(PhHeapTest, ManyBlocksAcrossSegments)
{
    run_heap_case([] {
        const int n = 3000;
        std::vector<char *> blocks(n);
        std::vector<size_t> sizes(n);
        unsigned r = 12345;
        for (int i = 0; i < n; i++) {
            r = r * 1103515245 + 12345;
            sizes[i] = 1 + (r >> 8) % 3000;
            blocks[i] = (char *)phheap_alloc(sizes[i]);
            HEAP_CHECK(blocks[i] != nullptr);
            HEAP_CHECK(aligned16(blocks[i]));
            fill(blocks[i], sizes[i], i);
        }
        HEAP_CHECK(segment_of(blocks[n - 1]) > 20);

        std::vector<int> order(n);
        for (int i = 0; i < n; i++)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](int a, int b) { return blocks[a] < blocks[b]; });
        for (int i = 0; i + 1 < n; i++) {
            char *end = blocks[order[i]] + sizes[order[i]];
            HEAP_CHECK(end <= blocks[order[i + 1]]);
            HEAP_CHECK(segment_of(blocks[order[i]]) == segment_of(end - 1));
        }

        // Free every other block, refill the holes, check everything.
        for (int i = 0; i < n; i += 2)
            phheap_release(blocks[i]);
        for (int i = 0; i < n; i += 2) {
            blocks[i] = (char *)phheap_alloc(sizes[i]);
            HEAP_CHECK(aligned16(blocks[i]));
            fill(blocks[i], sizes[i], i + 7);
        }
        for (int i = 0; i < n; i++)
            HEAP_CHECK(holds(blocks[i], sizes[i], i % 2 == 0 ? i + 7 : i));

        // With everything freed, each segment is one free block again.
        for (int i = n - 1; i >= 0; i--)
            phheap_release(blocks[i]);
        HEAP_CHECK(phheap_alloc(65519) == segment_start(1) + 16);
        HEAP_CHECK(phheap_alloc(65519) == segment_start(2) + 16);
    });
}

// With many segments a request still goes to the first segment, in
// commit order, whose free space holds it: not to a later one, and not to
// an earlier one whose hole is too small.  Holes made by release and by a
// shrinking resize both count.
TEST(PhHeapTest, FirstFitOverManySegments)
{
    run_heap_case([] {
        // Segment 0 (which holds the image header) is filled up first.
        char *p;
        while (segment_of(p = (char *)phheap_alloc(16)) == 0) {
        }
        phheap_release(p);
        const int n = 200;
        std::vector<char *> full(n + 1);
        for (int k = 1; k <= n; k++) {
            full[k] = (char *)phheap_alloc(65519);   // fills segment k
            HEAP_CHECK(full[k] == segment_start(k) + 16);
        }
        phheap_release(full[150]);
        char *a = (char *)phheap_alloc(1000);
        HEAP_CHECK(a == segment_start(150) + 16);
        phheap_release(full[30]);
        HEAP_CHECK(phheap_alloc(2000) == segment_start(30) + 16);
        // Segment 30 has 63504 bytes left, segment 150 64480.
        HEAP_CHECK(segment_of(phheap_alloc(64000)) == 150);
        HEAP_CHECK(segment_of(phheap_alloc(63000)) == 30);
        // A shrunk block leaves its tail free in segment 5.
        HEAP_CHECK(phheap_resize(full[5], 100) == full[5]);
        HEAP_CHECK(phheap_alloc(60000) == full[5] + 128);
        HEAP_CHECK(segment_of(phheap_alloc(60000)) == (size_t)n + 1);   // a new segment
        phheap_release(full[120]);
        phheap_release(full[70]);
        HEAP_CHECK(phheap_alloc(65519) == segment_start(70) + 16);
        HEAP_CHECK(phheap_alloc(65519) == segment_start(120) + 16);
    });
}

TEST(PhHeapTest, FreedNeighboursMerge)
{
    run_heap_case([] {
        // A B C back to back; each block is 1008 usable bytes plus a header.
        char *a = (char *)phheap_alloc(1000);
        char *b = (char *)phheap_alloc(1000);
        char *c = (char *)phheap_alloc(1000);
        HEAP_CHECK(b == a + 1024 && c == b + 1024);
        phheap_release(a);
        phheap_release(b);
        // The merged hole holds A + B and its header.
        char *ab = (char *)phheap_alloc(2032);
        HEAP_CHECK(ab == a);

        // Freeing in the other order merges as well, and with a hole after.
        char *d = (char *)phheap_alloc(1000);
        char *e = (char *)phheap_alloc(1000);
        char *f = (char *)phheap_alloc(1000);
        char *g = (char *)phheap_alloc(1000);
        HEAP_CHECK(e == d + 1024 && f == e + 1024 && g == f + 1024);
        phheap_release(f);
        phheap_release(d);
        phheap_release(e);
        HEAP_CHECK(phheap_alloc(3056) == d);

        // A freed block that is reused zero-filled.
        fill(c, 1000, 9);
        phheap_release(c);
        unsigned char *z = (unsigned char *)phheap_alloc_zeroed(1000);
        HEAP_CHECK((char *)z == c);
        for (int i = 0; i < 1000; i++)
            HEAP_CHECK(z[i] == 0);
        phheap_release(nullptr);
    });
}

TEST(PhHeapTest, ResizeInPlaceInSegmentAndAcross)
{
    run_heap_case([] {
        // Shrinking keeps the place and frees the tail.
        char *p = (char *)phheap_alloc(100);
        fill(p, 100, 1);
        HEAP_CHECK(phheap_resize(p, 50) == p);
        HEAP_CHECK(holds(p, 50, 1));
        char *tail = (char *)phheap_alloc(16);
        HEAP_CHECK(tail == p + 80);

        // Growing into the free space behind.
        char *s = (char *)phheap_alloc(100);
        fill(s, 100, 2);
        HEAP_CHECK(phheap_resize(s, 1000) == s);
        HEAP_CHECK(holds(s, 100, 2));

        // Growing with a live block behind moves within the segment.
        char *t = (char *)phheap_alloc(100);
        char *u = (char *)phheap_alloc(100);
        HEAP_CHECK(u == t + 128);
        fill(t, 100, 3);
        char *moved = (char *)phheap_resize(t, 500);
        HEAP_CHECK(moved != t && segment_of(moved) == segment_of(t));
        HEAP_CHECK(holds(moved, 100, 3));
        HEAP_CHECK(phheap_alloc(100) == t);   // the old place is free

        // Too large for its segment: moved to another one.
        char *big = (char *)phheap_alloc(64000);
        HEAP_CHECK(big == segment_start(1) + 16);
        fill(big, 64000, 4);
        char *bigger = (char *)phheap_resize(big, 65000);
        HEAP_CHECK(bigger == segment_start(2) + 16);
        HEAP_CHECK(holds(bigger, 64000, 4));
        HEAP_CHECK(phheap_alloc(64000) == big);

        HEAP_CHECK(phheap_resize(bigger, 0) == nullptr);
        HEAP_CHECK(phheap_alloc(65000) == bigger);
        char *fresh = (char *)phheap_resize(nullptr, 40);
        HEAP_CHECK(fresh != nullptr && aligned16(fresh));
    });
}

// A run that ends through the exit path shuts the heap down before the
// objects of the unwinding parser release their blocks: such a release
// finds nothing to do and is no internal error.
TEST(PhHeapTest, ReleaseAfterShutdownDoesNothing)
{
    run_heap_case([] {
        void *p = phheap_alloc(100);
        HEAP_CHECK(p != nullptr);
        phheap_shutdown();
        phheap_release(p);
        HEAP_CHECK(phheap_base == nullptr);
    });
}

TEST(PhHeapTest, BadReleaseIsInternalError)
{
    // Outside the heap.
    expect_heap_internal_error([] {
        static char outside[64];
        phheap_release(outside + 16);
    }, 1949);
    // Twice.
    expect_heap_internal_error([] {
        void *p = phheap_alloc(40);
        phheap_release(p);
        phheap_release(p);
    }, 1943);
    // Twice, after the block was merged into a freed neighbour.
    expect_heap_internal_error([] {
        char *a = (char *)phheap_alloc(40);
        char *b = (char *)phheap_alloc(40);
        phheap_release(a);
        phheap_release(b);
        phheap_release(b);
    }, 1943);
    // Inside a block, not at its start.
    expect_heap_internal_error([] {
        char *p = (char *)phheap_alloc(200);
        phheap_release(p + 32);
    }, 1943);
    // In the range but beyond the committed segments.
    expect_heap_internal_error([] { phheap_release(phheap_base + 5 * PH_SEGMENT + 16); }, 1949);
    // Resizing a block that is not live.
    expect_heap_internal_error([] {
        char *p = (char *)phheap_alloc(200);
        phheap_release(p);
        phheap_resize(p, 10);
    }, 471);
    expect_heap_internal_error([] {
        static char outside[64];
        phheap_resize(outside + 16, 10);
    }, 1968);
}

TEST(PhHeapTest, ShutdownRunsOnce)
{
    run_heap_case([] {
        void *p = phheap_alloc(100);
        HEAP_CHECK(p != nullptr);
        char *base = phheap_base;
        phheap_shutdown();
        HEAP_CHECK(phheap_base == nullptr);
        phheap_shutdown();
        HEAP_CHECK(phheap_base == nullptr);
        // The range is free again.
        void *again = os_reserve(65536, base);
        HEAP_CHECK(again == base);
        os_release(65536, again);
    });
    // Allocating after shutdown is an internal error, not a crash.
    expect_heap_internal_error([] {
        phheap_shutdown();
        phheap_alloc(10);
    }, 411);
}

TEST(PhHeapTest, ExhaustedRangeIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            phheap_startup(31, nullptr);
            for (int i = 0; i < 1000; i++)
                phheap_alloc(65000);
            exit(0);
        },
        ::testing::ExitedWithCode(1), "out of memory");
}

}  // namespace
