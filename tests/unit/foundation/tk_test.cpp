// The general allocator, the record pool, lists, file-name helpers and bit
// vectors.
#include "tests/unit/support/fixtures.h"

#include <cstdint>

namespace {

using testsupport::stdout_to_stderr;

// Everything here sits on the front-end heap, which must be reserved once.
class TkTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture and calls this before each test, so both calls are repeated
    // when several tests share a process. Tests must therefore not assume that the pool or the
    // free lists start out empty.
    void SetUp() override
    {
        testsupport::start_front_end();
        bitvec_init();
    }
};

// ---------------------------------------------------------------------------
// General allocator

using TkMem = TkTest;

// Zero sizes split the allocators in two groups: the mem_alloc calls answer with null, while the
// mem_new calls must return a block that can be written to.
TEST_F(TkMem, ZeroSizesAndNullBlocks)
{
    EXPECT_EQ(mem_alloc_bytes(0), nullptr);
    EXPECT_EQ(mem_alloc_zeroed(0), nullptr);
    EXPECT_EQ(mem_copy_string(nullptr), nullptr);
    mem_release(nullptr);
    mem_delete(nullptr);

    // mem_new(0) still gives distinct, usable blocks.
    char *a = (char *)mem_new(0);
    char *b = (char *)mem_new_array(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    *a = 'x';
    *b = 'y';
    // Read back after the write through b, so it would fail if the two blocks overlapped.
    EXPECT_EQ(*a, 'x');
    mem_delete(a);
    mem_delete_alt(b);
}

TEST_F(TkMem, ResizeAllocatesKeepsContentsAndReleases)
{
    char *p = (char *)mem_resize(nullptr, 10);
    ASSERT_NE(p, nullptr);
    // Ten bytes are the nine digits and the terminating zero, which is what lets the block be
    // compared as a string after it grows.
    memcpy(p, "012345678", 10);
    // Grow well past the block so that it has to move.
    (void)mem_alloc_bytes(32);
    p = (char *)mem_resize(p, 5000);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "012345678");
    // Four bytes no longer include the terminating zero, so the contents are compared with memcmp
    // from here on.
    p = (char *)mem_resize(p, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(memcmp(p, "0123", 4), 0);
    // Resizing to zero takes the place of mem_release, so p must not be released again afterwards.
    EXPECT_EQ(mem_resize(p, 0), nullptr);
}

TEST_F(TkMem, ZeroedBlocksAndStringCopies)
{
    // Dirty a block, release it and ask for a zeroed one of the same size.
    unsigned char *d = (unsigned char *)mem_alloc_bytes(300);
    memset(d, 0xAB, 300);
    mem_release(d);
    unsigned char *z = (unsigned char *)mem_alloc_zeroed(300);
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 300; i++)
        ASSERT_EQ(z[i], 0) << i;
    mem_release(z);

    const char *text = "some text";
    // The copy is a block of its own that the caller has to release.
    char *copy = mem_copy_string(text);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    mem_release(copy);
}

// ---------------------------------------------------------------------------
// Record pool

using TkPool = TkTest;

// No chunk has room for 16384 bytes, and a request that size gets a chunk
// of exactly its size, so afterwards the pool has nothing left: the next
// request starts a fresh chunk.
char *pool_fresh_chunk(size_t first)
{
    (void)pool_alloc(16384);
    // The block returned is the start of its chunk, so callers can predict the addresses of the
    // blocks that follow. The size passed here also decides how large that chunk is.
    return (char *)pool_alloc(first);
}

TEST_F(TkPool, SizesRoundToSixteenAndStayAligned)
{
    EXPECT_EQ(pool_alloc(0), nullptr);
    char *p = pool_fresh_chunk(1);
    char *q = (char *)pool_alloc(3);
    char *r = (char *)pool_alloc(16);
    char *s = (char *)pool_alloc(17);
    char *t = (char *)pool_alloc(1);
    // Each difference shows the rounded size of the earlier block: requests of 1, 3 and 16 bytes
    // take 16, and 17 takes 32. This only works because all five come from the same fresh chunk.
    EXPECT_EQ(q - p, 16);
    EXPECT_EQ(r - q, 16);
    EXPECT_EQ(s - r, 16);
    EXPECT_EQ(t - s, 32);
    for (char *x : {p, q, r, s, t})
        EXPECT_EQ((uintptr_t)x % 16, 0u);
}

TEST_F(TkPool, SmallRequestTakesChunkWithRoomFor15360MoreBytes)
{
    // A chunk for a 16-byte request holds 16 + 15360 bytes: 961 records.
    char *first = pool_fresh_chunk(16);
    char *prev = first;
    // The count starts at 1 because first is already one record. The 960 passes use up the
    // remaining 960 * 16 = 15360 bytes, so the request after the loop must land in another chunk.
    for (int i = 1; i < 961; i++) {
        char *p = (char *)pool_alloc(16);
        ASSERT_EQ(p, prev + 16) << i;
        prev = p;
    }
    char *next = (char *)pool_alloc(16);
    EXPECT_NE(next, prev + 16);
}

TEST_F(TkPool, LargeRequestsGetAChunkOfTheirOwn)
{
    // 1008 is the largest rounded size that still shares its chunk.
    char *shared = pool_fresh_chunk(1008);
    // The chunk was made for 1008 + 15360 bytes, so the next record directly follows the first.
    EXPECT_EQ((char *)pool_alloc(16), shared + 1008);

    // 1009 rounds to 1024: a chunk of exactly that, nothing left over.
    char *own = pool_fresh_chunk(1009);
    ASSERT_NE(own, nullptr);
    memset(own, 0x5A, 1009);
    char *after = (char *)pool_alloc(16);
    EXPECT_NE(after, own + 1024);
    // The 16-byte request before this one opened an ordinary chunk with room to spare, so small
    // records are adjacent again.
    EXPECT_EQ((char *)pool_alloc(16), after + 16);

    // A request that does not fit abandons the rest of the current chunk.
    char *small = pool_fresh_chunk(16);
    // After the first record 15360 bytes are left, and 15376 is the next rounded size above that,
    // so it is the smallest request that cannot fit.
    char *big = (char *)pool_alloc(15376);
    ASSERT_NE(big, nullptr);
    memset(big, 0x5A, 15376);
    char *next = (char *)pool_alloc(16);
    EXPECT_NE(big, small + 16);
    // Sixteen bytes would still have fitted behind small, but the pool does not go back to a chunk
    // it has left. The chunk of big is exactly full, so next cannot follow that block either.
    EXPECT_NE(next, small + 16);
    EXPECT_NE(next, big + 15376);
}

TEST_F(TkPool, CallocAndStrdup)
{
    (void)pool_fresh_chunk(64);
    unsigned char *dirty = (unsigned char *)pool_alloc(64);
    memset(dirty, 0xFF, 64);
    unsigned char *z = (unsigned char *)pool_calloc(40);
    for (int i = 0; i < 40; i++)
        ASSERT_EQ(z[i], 0) << i;
    EXPECT_EQ(pool_strdup(nullptr), nullptr);
    char *s = pool_strdup("record");
    EXPECT_STREQ(s, "record");
}

// ---------------------------------------------------------------------------
// Lists

class TkList : public TkTest {
protected:
    // Only the addresses of these elements matter; their values are not read. The addresses are
    // non-null, as list_from_items needs because null ends its arguments, and they ascend with the
    // index, which the comparison in CompareAndJoin relies on.
    int items[8] = {};
    void *item(int i) { return &items[i]; }

    // Walks its own copy of the head pointer, so the caller's list is unchanged. A null list gives
    // an empty vector.
    std::vector<void *> contents(ListCell *list)
    {
        std::vector<void *> v;
        for (; list; list = list->next)
            v.push_back(list->data);
        return v;
    }
};

TEST_F(TkList, BuildAndWalk)
{
    ListCell *list = nullptr;
    // The add functions take the address of the head because they may have to change it, and they
    // return the new cell. The list grows here as (1), (1, 2), (0, 1, 2).
    ListCell *b = list_add_last(item(1), &list);
    ListCell *c = list_add_last(item(2), &list);
    ListCell *a = list_add_first(item(0), &list);
    EXPECT_EQ(contents(list), (std::vector<void *>{item(0), item(1), item(2)}));
    EXPECT_EQ(a->count, 1);
    EXPECT_EQ(c->next, nullptr);
    EXPECT_EQ(list_length(list), 3);
    EXPECT_EQ(list_length(nullptr), 0);

    // A negative index is treated like 0 and gives the first cell.
    EXPECT_EQ(list_item_at(-1, list), a);
    EXPECT_EQ(list_item_at(0, list), a);
    EXPECT_EQ(list_item_at(2, list), c);
    EXPECT_EQ(list_item_at(3, list), nullptr);   // exactly three cells
    EXPECT_EQ(list_last_cell(list), c);
    EXPECT_EQ(list_last_cell(nullptr), nullptr);
    // Null here means that the cell is the head or that the list is empty. A cell that is missing
    // from a non-empty list is an internal error instead.
    EXPECT_EQ(list_cell_before(c, list), b);
    EXPECT_EQ(list_cell_before(a, list), nullptr);
    EXPECT_EQ(list_cell_before(a, nullptr), nullptr);
    EXPECT_EQ(list_find_item(item(1), list), b);
    EXPECT_EQ(list_find_item(item(5), list), nullptr);

    ListCell *built = list_from_items(item(0), item(1), item(2), nullptr);
    // The two lists have separate cells, so equality rests on the data pointers and their order.
    EXPECT_TRUE(list_same_items(built, list));
    EXPECT_EQ(list_from_items(nullptr), nullptr);
    list_release(&built);
    list_release(&list);
    EXPECT_EQ(list, nullptr);
}

TEST_F(TkList, IndexAndSearchFaultsAreInternalErrors)
{
    ListCell *list = list_from_items(item(0), item(1), nullptr);
    // A cell on the stack that is linked into no list.
    ListCell stranger = {nullptr, 1, item(3)};
    // The statement runs in a child process, so list stays usable in the parent. GoogleTest
    // matches the pattern against the child's stderr, hence the redirection before the call. With
    // two cells, index 2 would still give null; 3 is the first index that faults.
    EXPECT_EXIT((stdout_to_stderr(), list_item_at(3, list)), ::testing::ExitedWithCode(1),
                "^Internal error: tk 263\n$");
    EXPECT_EXIT((stdout_to_stderr(), list_item_at(1, nullptr)), ::testing::ExitedWithCode(1),
                "^Internal error: tk 263\n$");
    EXPECT_EXIT((stdout_to_stderr(), list_cell_before(&stranger, list)), ::testing::ExitedWithCode(1),
                "^Internal error: tk 289\n$");
    list_release(&list);
}

TEST_F(TkList, ReleaseStopsAtSharedTailAndRecyclesCells)
{
    ListCell *list1 = list_from_items(item(0), item(1), item(2), nullptr);
    ListCell *shared = list1->next;
    // list2 = (4, 1, 2), sharing the tail from the second cell on.
    ListCell *list2 = nullptr;
    list_add_first(item(4), &list2);
    list2->next = shared;
    // Two links now lead to this cell, one from each list, and its count has to match because
    // release relies on it.
    shared->count++;

    // Static storage lets the lambdas below use the vector without capturing it.
    static std::vector<void *> released;
    released.clear();
    ListCell *first = list1;
    // The first cell has count 1, so its data is passed to the callback and the cell is freed. The
    // second has count 2: it drops to 1 and the walk ends there, leaving items 1 and 2 to list2.
    list_release_with([](void *d) { released.push_back(d); }, &list1);
    EXPECT_EQ(list1, nullptr);
    EXPECT_EQ(released, (std::vector<void *>{item(0)}));
    EXPECT_EQ(shared->count, 1);
    EXPECT_EQ(contents(list2), (std::vector<void *>{item(4), item(1), item(2)}));

    // The freed cell is the next one handed out.
    EXPECT_EQ(list_cell_alloc(), first);

    released.clear();
    list_release_with([](void *d) { released.push_back(d); }, &list2);
    // Every count is 1 by now, so this release runs through to the end of the list.
    EXPECT_EQ(released, (std::vector<void *>{item(4), item(1), item(2)}));
}

TEST_F(TkList, RemoveData)
{
    ListCell *list = list_from_items(item(0), item(1), item(2), nullptr);
    // Returns the data pointer when a cell was found and null otherwise. The head is passed by
    // address because removing the first cell changes it.
    EXPECT_EQ(list_remove_data(item(1), &list), item(1));
    EXPECT_EQ(contents(list), (std::vector<void *>{item(0), item(2)}));
    EXPECT_EQ(list_remove_data(item(0), &list), item(0));
    EXPECT_EQ(contents(list), (std::vector<void *>{item(2)}));
    EXPECT_EQ(list_remove_data(item(5), &list), nullptr);

    // A shared cell only loses one use and stays linked.
    list->count = 2;
    EXPECT_EQ(list_remove_data(item(2), &list), item(2));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 1);
    EXPECT_EQ(list_remove_data(item(2), &list), item(2));
    EXPECT_EQ(list, nullptr);
}

TEST_F(TkList, CompareAndJoin)
{
    ListCell *ab = list_from_items(item(0), item(1), nullptr);
    ListCell *a = list_from_items(item(0), nullptr);
    ListCell *ac = list_from_items(item(0), item(2), nullptr);
    // Returns 7 rather than 1 so that a result taken from the comparison can be told from the -1
    // and 1 that list_order gives when one list ends first.
    auto cmp = [](void *x, void *y) { return x == y ? 0 : (x < y ? -7 : 7); };

    // When one list is a prefix of the other, the longer one orders first.
    EXPECT_EQ(list_order(cmp, ab, a), -1);
    EXPECT_EQ(list_order(cmp, a, ab), 1);
    EXPECT_EQ(list_order(cmp, ab, ab), 0);
    EXPECT_EQ(list_order(cmp, nullptr, nullptr), 0);
    EXPECT_EQ(list_order(cmp, ab, ac), -7);   // the comparison's own result
    EXPECT_EQ(list_order(cmp, ac, ab), 7);

    EXPECT_TRUE(list_same_items(nullptr, nullptr));
    // Tested in both directions, so a surplus cell is noticed whichever list has it.
    EXPECT_FALSE(list_same_items(ab, a));
    EXPECT_FALSE(list_same_items(a, ab));
    EXPECT_FALSE(list_same_items(ab, ac));

    ListCell *empty = nullptr;
    // Joining onto an empty list makes its head point to the cells of a, so empty and a now name
    // the same list and only one of them may be released.
    EXPECT_EQ(list_join(a, &empty), a);
    EXPECT_EQ(empty, a);
    // The cells of ac are linked behind those of ab and not copied. Releasing ab later frees all
    // four, so ac must not be released separately.
    EXPECT_EQ(list_join(ac, &ab), ab);
    EXPECT_EQ(contents(ab), (std::vector<void *>{item(0), item(1), item(0), item(2)}));
    list_release(&ab);
    list_release(&a);
}

// ---------------------------------------------------------------------------
// File names

using TkFname = TkTest;

// Takes ownership of s: the text is copied before the block is released. Null turns into "<null>",
// so the tables below can expect it like any other result.
std::string take(char *s)
{
    std::string r = s ? s : "<null>";
    mem_release(s);
    return r;
}

TEST_F(TkFname, Join)
{
    // A slash is inserted only when the directory does not already end in a colon, slash or
    // backslash. An empty or null directory leaves the name alone.
    struct {
        const char *dir, *name, *want;
    } cases[] = {
        {"c:", "x.h", "c:x.h"},       {"inc", "x.h", "inc/x.h"}, {"inc/", "x.h", "inc/x.h"},
        {"inc\\", "x.h", "inc\\x.h"}, {"", "x.h", "x.h"},         {nullptr, "x.h", "x.h"},
    };
    for (auto &c : cases)
        EXPECT_EQ(take(fname_join(c.dir, c.name)), c.want) << (c.dir ? c.dir : "<null>");
}

TEST_F(TkFname, ExtensionAndBase)
{
    struct {
        const char *name;
        // Offsets from the start of the name. ext_at is the position of the last dot in the base
        // name, or the length if there is none: in "dir.d\\file" the dot belongs to the directory,
        // so it is 10. A name ending in a separator has an empty base, as in "x/y/" with 4.
        size_t ext_at, base_at;
    } cases[] = {
        {"a.b.c", 3, 0},       {"dir.d\\file", 10, 6}, {"dir.d/file.h", 10, 6}, {"c:x.h", 3, 2},
        {".profile", 0, 0},    {"plain", 5, 0},        {"d\\.rc", 2, 2},        {"a.", 1, 0},
        {"", 0, 0},            {"x/y/", 4, 4},
    };
    for (auto &c : cases) {
        EXPECT_EQ((size_t)(fname_ext(c.name) - c.name), c.ext_at) << c.name;
        EXPECT_EQ((size_t)(fname_base(c.name) - c.name), c.base_at) << c.name;
    }
    char mutable_name[] = "src\\a.h";
    EXPECT_EQ(fname_ext(mutable_name), mutable_name + 5);
    EXPECT_EQ(fname_base(mutable_name), mutable_name + 4);
    EXPECT_EQ(fname_ext((const char *)nullptr), nullptr);
    EXPECT_EQ(fname_base((const char *)nullptr), nullptr);
}

TEST_F(TkFname, StripReplaceAndDefaultExtension)
{
    EXPECT_EQ(take(fname_strip_ext("src\\a.h")), "src\\a");
    EXPECT_EQ(take(fname_strip_ext("dir.d\\file")), "dir.d\\file");
    EXPECT_EQ(take(fname_strip_ext(nullptr)), "<null>");

    struct {
        // The extension may be given with or without its dot. A null extension leaves the name as
        // it is, and a null name gives null.
        const char *ext, *name, *want;
    } replace[] = {
        {"obj", "src\\a.h", "src\\a.obj"}, {".obj", "a.h", "a.obj"},   {"d", "a", "a.d"},
        {"d", "a.b.c", "a.b.d"},           {"d", "dir.x/f", "dir.x/f.d"}, {nullptr, "a.h", "a.h"},
        {"d", nullptr, "<null>"},
    };
    for (auto &c : replace)
        EXPECT_EQ(take(fname_replace_ext(c.ext, c.name)), c.want) << (c.name ? c.name : "<null>");

    struct {
        const char *ext, *name, *want;
    } deflt[] = {
        {"d", "a", "a.d"}, {"d", "a.h", "a.h"}, {"d", "dir.x\\f", "dir.x\\f.d"}, {"d", nullptr, "<null>"},
    };
    // Unlike replacement, this leaves "a.h" unchanged; a dot in the directory part does not count
    // as an extension.
    for (auto &c : deflt)
        EXPECT_EQ(take(fname_default_ext(c.ext, c.name)), c.want) << (c.name ? c.name : "<null>");
}

// ---------------------------------------------------------------------------
// Bit vectors

using TkBitvec = TkTest;

TEST_F(TkBitvec, AllocLayoutAndNextSet)
{
    EXPECT_EQ(bitvec_alloc(0), nullptr);
    EXPECT_EQ(bitvec_next_set(nullptr, 5), 0u);

    BitVector v = bitvec_alloc(33);
    ASSERT_NE(v, nullptr);
    // 33 bits need one full word of 32 and a second word for the last bit.
    EXPECT_EQ(bitvec_words(v), 2u);
    EXPECT_EQ(bitvec_bits(v), 33u);
    EXPECT_EQ(v[0], 0u);
    EXPECT_EQ(v[1], 0u);
    // The search includes the start position and returns the number of bits when it finds nothing,
    // so 33 means "none" here. A start beyond the end gives the same answer.
    EXPECT_EQ(bitvec_next_set(v, 0), 33u);
    bitvec_set(v, 32);
    EXPECT_EQ(bitvec_next_set(v, 0), 32u);
    EXPECT_EQ(bitvec_next_set(v, 32), 32u);
    EXPECT_EQ(bitvec_next_set(v, 33), 33u);
    EXPECT_EQ(bitvec_next_set(v, 1000), 33u);
    bitvec_set(v, 5);
    EXPECT_EQ(bitvec_next_set(v, 0), 5u);
    EXPECT_EQ(bitvec_next_set(v, 6), 32u);
    bitvec_free(v);
    bitvec_free(nullptr);
}

TEST_F(TkBitvec, FreedVectorsAreReusedZeroed)
{
    BitVector small = bitvec_alloc(64);
    small[0] = small[1] = ~0u;
    bitvec_free(small);
    BitVector again = bitvec_alloc(50);   // also two words
    // Both sizes take two words, so the freed storage fits the new request. The bit count must be
    // the new 50, and the ones written earlier must be gone.
    EXPECT_EQ(again, small);
    EXPECT_EQ(bitvec_bits(again), 50u);
    EXPECT_EQ(again[0], 0u);
    EXPECT_EQ(again[1], 0u);
    bitvec_free(again);

    // Vectors of 20 words or more go back to the heap.
    BitVector big = bitvec_alloc(20 * 32);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(bitvec_words(big), 20u);
    big[19] = 1;
    bitvec_free(big);
}

TEST_F(TkBitvec, Resize)
{
    BitVector v = bitvec_alloc(40);
    v[0] = ~0u;
    v[1] = 0xFFu;
    EXPECT_EQ(bitvec_resize(40, v), v);

    // The old vector is handed over to the resize, so only the result is used from here on.
    // Shrinking also clears the bits beyond the new size: of the 32 ones in word 0, the low 20
    // remain, 0xFFFFF.
    BitVector s = bitvec_resize(20, v);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(bitvec_bits(s), 20u);
    EXPECT_EQ(bitvec_words(s), 1u);
    EXPECT_EQ(s[0], 0xFFFFFu);

    BitVector g = bitvec_resize(100, s);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(bitvec_words(g), 4u);
    // Bits 20 to 31 were cleared by the shrink and must not reappear when the vector grows.
    EXPECT_EQ(g[0], 0xFFFFFu);
    EXPECT_EQ(g[1] | g[2] | g[3], 0u);

    EXPECT_EQ(bitvec_resize(0, g), nullptr);
    BitVector n = bitvec_resize(10, nullptr);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(bitvec_bits(n), 10u);
    bitvec_free(n);
}

TEST_F(TkBitvec, SetOperations)
{
    // 70 bits take three words, with bits 64 to 69 in the last one.
    BitVector a = bitvec_alloc(70), b = bitvec_alloc(70), d = bitvec_alloc(70);
    a[0] = 0x0F;
    a[2] = 0x1;
    b[0] = 0xF0;
    b[1] = 0x3;
    b[2] = 0x1;

    bitvec_or(a, b, d);
    EXPECT_EQ(d[0], 0xFFu);
    EXPECT_EQ(d[1], 0x3u);
    EXPECT_EQ(d[2], 0x1u);

    // The first operand is the one that is removed. Word 0 gives 0xF0 & ~0x0F = 0xF0, and word 2
    // gives 1 & ~1 = 0.
    bitvec_and_not(a, b, d);   // b & ~a
    EXPECT_EQ(d[0], 0xF0u);
    EXPECT_EQ(d[1], 0x3u);
    EXPECT_EQ(d[2], 0u);

    EXPECT_FALSE(bitvec_disjoint(a, b));   // both have bit 64
    bitvec_reset(b, 64);
    EXPECT_TRUE(bitvec_disjoint(a, b));

    bitvec_copy(a, d);
    EXPECT_EQ(d[0], 0x0Fu);
    EXPECT_EQ(d[1], 0u);
    EXPECT_EQ(d[2], 0x1u);
    bitvec_copy(d, d);
    // The two-operand forms change their second argument: d held a copy of a, so word 0 becomes
    // 0x0F | 0xF0 = 0xFF.
    bitvec_or_into(b, d);
    EXPECT_EQ(d[0], 0xFFu);
    EXPECT_EQ(d[1], 0x3u);
    bitvec_and_not_into(a, d);
    EXPECT_EQ(d[0], 0xF0u);
    EXPECT_EQ(d[2], 0u);

    // Writing a word directly can set bits beyond the 70 in use; masking the tail restores 0x3F.
    d[2] = ~0u;
    bitvec_mask_tail(d);   // 70 bits: 6 bits in the last word
    EXPECT_EQ(d[2], 0x3Fu);
    bitvec_clear(d);
    EXPECT_EQ(d[0] | d[1] | d[2], 0u);

    // Null operands with a null destination do nothing.
    bitvec_or(nullptr, nullptr, nullptr);
    bitvec_or_into(nullptr, nullptr);
    bitvec_copy(nullptr, nullptr);
    bitvec_free(a);
    bitvec_free(b);
    bitvec_free(d);
}

TEST_F(TkBitvec, OperandFaultsAreInternalErrors)
{
    // a and c have the same size, while b is one bit longer and so differs in both bits and words.
    BitVector a = bitvec_alloc(32), b = bitvec_alloc(33), c = bitvec_alloc(32);
    // Each check reports its own number.
    EXPECT_EXIT((stdout_to_stderr(), bitvec_or_into(a, b)), ::testing::ExitedWithCode(1), "^Internal error: tk 493\n$");
    EXPECT_EXIT((stdout_to_stderr(), bitvec_or_into(nullptr, a)), ::testing::ExitedWithCode(1), "^Internal error: tk 493\n$");
    EXPECT_EXIT((stdout_to_stderr(), bitvec_or(a, c, nullptr)), ::testing::ExitedWithCode(1), "^Internal error: tk 505\n$");
    EXPECT_EXIT((stdout_to_stderr(), bitvec_or(a, b, c)), ::testing::ExitedWithCode(1), "^Internal error: tk 506\n$");
    EXPECT_EXIT((stdout_to_stderr(), bitvec_and_not_into(b, a)), ::testing::ExitedWithCode(1), "^Internal error: tk 512\n$");
    // Here the operands agree and only the destination has another size, which is a fault as well.
    EXPECT_EXIT((stdout_to_stderr(), bitvec_and_not(a, c, b)), ::testing::ExitedWithCode(1), "^Internal error: tk 525\n$");
    EXPECT_EXIT((stdout_to_stderr(), bitvec_copy(a, b)), ::testing::ExitedWithCode(1), "^Internal error: tk 531\n$");
    EXPECT_EXIT((stdout_to_stderr(), (void)bitvec_disjoint(a, nullptr)), ::testing::ExitedWithCode(1), "^Internal error: tk 543\n$");
    // The faults ended child processes only, so the parent still owns all three vectors.
    bitvec_free(a);
    bitvec_free(b);
    bitvec_free(c);
}

}  // namespace
