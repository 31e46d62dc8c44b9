// The growable byte and text buffer.
#include "tests/unit/support/fixtures.h"

#include <cstdint>

#include "include/bytebuf.h"

namespace {

using testsupport::stdout_to_stderr;

// Checks how ByteBuffer grows, edits its bytes in place and refuses impossible sizes, by calling
// the bytebuf_* functions and then reading start, cur, end and capacity directly. contents copies
// the used part by length, so it needs no terminating NUL, and expect_invariant checks the pointer
// order that has to hold after a change. The death tests run the failing call in a child process
// and match its exit status and stderr text, because the failure ends the process.
std::string contents(const ByteBuffer &b)
{
    return std::string((const char *)b.start, b.length());
}

void expect_invariant(const ByteBuffer &b)
{
    EXPECT_LE(b.start, b.cur);
    EXPECT_LE(b.cur, b.end);
    EXPECT_EQ((size_t)(b.end - b.start), b.capacity);
}

TEST(ByteBuf, GrowthSteps)
{
    // One byte at a time: 1, 2, then doubling with a minimum of 8.
    ByteBuffer b;
    std::vector<size_t> caps;
    for (int i = 0; i < 40; i++) {
        bytebuf_put_char(&b, 'a' + i % 26);
        // Recording a capacity just when it changes reduces the 40 puts to the list of growth
        // steps.
        if (caps.empty() || caps.back() != b.capacity)
            caps.push_back(b.capacity);
    }
    EXPECT_EQ(caps, (std::vector<size_t>{1, 2, 8, 16, 32, 64}));
    EXPECT_EQ(b.length(), 40u);
    expect_invariant(b);

    ByteBuffer c;
    bytebuf_reserve(&c, 100);
    EXPECT_EQ(c.capacity, 100u);
    EXPECT_EQ(c.length(), 0u);
    bytebuf_reserve(&c, 100);   // room enough: no change
    EXPECT_EQ(c.capacity, 100u);
    bytebuf_write(&c, std::string(100, 'x').data(), 100);
    bytebuf_reserve(&c, 150);   // used + 150 beats twice 100
    EXPECT_EQ(c.capacity, 250u);
    expect_invariant(c);
}

TEST(ByteBuf, GrowthWithIncrement)
{
    ByteBuffer b(50);
    // With nothing in use, the first put takes 0 + 50 bytes, not 1.
    bytebuf_put_char(&b, 'x');
    EXPECT_EQ(b.capacity, 50u);
    bytebuf_write(&b, std::string(49, 'y').data(), 49);
    EXPECT_EQ(b.capacity, 50u);
    bytebuf_put_char(&b, 'z');   // 1 < increment: used + increment
    EXPECT_EQ(b.capacity, 100u);
    bytebuf_write(&b, std::string(49, 'w').data(), 49);
    bytebuf_write(&b, std::string(60, 'v').data(), 60);   // 60 >= increment: doubling
    // The 100 bytes were full, so 60 more need 160; twice 100 is larger and wins.
    EXPECT_EQ(b.capacity, 200u);
    EXPECT_EQ(b.length(), 160u);
    EXPECT_EQ(contents(b), "x" + std::string(49, 'y') + "z" + std::string(49, 'w') + std::string(60, 'v'));
}

TEST(ByteBuf, CStringOnEmptyAndFullBuffers)
{
    ByteBuffer b;
    EXPECT_EQ(b.start, nullptr);
    // Even an empty buffer needs one byte of storage for the NUL, hence capacity 1 at length 0.
    char *s = bytebuf_c_string(&b);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "");
    EXPECT_EQ(b.capacity, 1u);
    EXPECT_EQ(b.length(), 0u);

    bytebuf_put_string(&b, "ab");   // capacity exactly 2 now: full
    EXPECT_EQ(b.cur, b.end);
    EXPECT_STREQ(bytebuf_c_string(&b), "ab");
    EXPECT_EQ(b.length(), 2u);   // the NUL is not counted
    // cur still stands on the NUL, so the next append overwrites it and the text stays joined.
    bytebuf_put_string_alt(&b, "cd");
    EXPECT_STREQ(bytebuf_c_string(&b), "abcd");
}

TEST(ByteBuf, PrependWrapAndInt32)
{
    ByteBuffer b;
    bytebuf_put_string(&b, "int");
    bytebuf_wrap(&b, '(', ')');
    EXPECT_EQ(contents(b), "(int)");

    ByteBuffer c;
    bytebuf_put_string(&c, "int");
    bytebuf_prepend_string(&c, "const ");
    EXPECT_EQ(contents(c), "const int");
    bytebuf_prepend(&c, "", 0);
    EXPECT_EQ(contents(c), "const int");
    expect_invariant(c);

    ByteBuffer e;   // prepend and wrap on a buffer with no storage yet
    bytebuf_prepend_string(&e, "x");
    EXPECT_EQ(contents(e), "x");
    ByteBuffer w;
    bytebuf_wrap(&w, '[', ']');
    EXPECT_EQ(contents(w), "[]");

    ByteBuffer n;
    bytebuf_put_char(&n, 'Q');
    // The value lands at offset 1, unaligned, with its low byte 0x44 first.
    bytebuf_put_int32(&n, 0x11223344u);
    const unsigned char want[] = {'Q', 0x44, 0x33, 0x22, 0x11};
    ASSERT_EQ(n.length(), 5u);
    EXPECT_EQ(memcmp(n.start, want, 5), 0);
}

TEST(ByteBuf, ResetSetLengthAndFree)
{
    ByteBuffer b(16);
    bytebuf_put_string(&b, "hello world");
    // Kept to prove that shortening and resetting reuse the same storage.
    unsigned char *storage = b.start;
    bytebuf_set_length(&b, 5);
    EXPECT_EQ(contents(b), "hello");
    bytebuf_set_length(&b, 0);
    EXPECT_EQ(b.start, storage);
    bytebuf_put_string(&b, "hi");
    EXPECT_EQ(contents(b), "hi");
    bytebuf_set_length(&b, b.capacity);   // up to the storage's end is allowed
    EXPECT_EQ(b.cur, b.end);
    bytebuf_reset(&b);
    EXPECT_EQ(b.cur, storage);
    EXPECT_EQ(b.capacity, 16u);

    bytebuf_free(&b);
    EXPECT_EQ(b.start, nullptr);
    EXPECT_EQ(b.cur, nullptr);
    EXPECT_EQ(b.end, nullptr);
    EXPECT_EQ(b.capacity, 0u);
    // The increment of 16 is cleared too, so later growth follows the default rule.
    EXPECT_EQ(b.increment, 0u);
    bytebuf_put_string(&b, "again");   // usable after free; the destructor frees it
    EXPECT_EQ(contents(b), "again");
}

TEST(ByteBufDeath, LengthBeyondStorageIsRefused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ByteBuffer b;
    bytebuf_put_string(&b, "abc");
    // Read from the buffer, so the test does not depend on how much three bytes reserve.
    size_t cap = b.capacity;
    EXPECT_EXIT((stdout_to_stderr(), bytebuf_set_length(&b, cap + 1)), ::testing::ExitedWithCode(1),
                "Internal error: bytebuf 148\n");
    ByteBuffer empty;
    EXPECT_EXIT((stdout_to_stderr(), bytebuf_set_length(&empty, 1)), ::testing::ExitedWithCode(1),
                "Internal error: bytebuf 148\n");
}

TEST(ByteBufDeath, SizeBeyondAnyStorageIsOutOfMemory)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ByteBuffer b;
    // With one byte used, 1 + SIZE_MAX wraps to 0, which an unchecked sum would take for a size
    // that fits.
    bytebuf_put_char(&b, 'x');
    // used + n does not even fit in a size.
    EXPECT_EXIT(bytebuf_reserve(&b, SIZE_MAX), ::testing::ExitedWithCode(1), "^Fatal Error: Out of memory$");
}

TEST(ByteBufDeath, RefusedAllocationIsOutOfMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reports an impossible allocation itself";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ByteBuffer b;
    bytebuf_put_char(&b, 'x');
    // 1 + SIZE_MAX / 4 is still a valid size_t, so here the allocator has to refuse, not the size
    // arithmetic.
    EXPECT_EXIT(bytebuf_reserve(&b, SIZE_MAX / 4), ::testing::ExitedWithCode(1), "^Fatal Error: Out of memory$");
#endif
}

}  // namespace
