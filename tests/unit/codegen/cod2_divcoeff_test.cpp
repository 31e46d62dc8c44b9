// The multipliers of division by invariant integers, checked against the
// quotients they must give: for each divisor of the table, every boundary
// dividend divided through the multiplier and shifts equals the true
// quotient, in 32 and 64 bits, signed and unsigned.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codegen/cod2.h"

namespace {

typedef unsigned __int128 u128;
typedef __int128 s128;

std::vector<uint64_t> dividends(int n)
{
    std::vector<uint64_t> v = {0, 1, 2, 3, 6, 7, 9, 10, 11, 640, 641, 642, 1000, 0x7FFF, 0x8000, 0xFFFF, 0x12345678};
    uint64_t top = n == 32 ? 0xFFFFFFFFull : ~0ull;
    for (uint64_t k = 0; k < 8; k++) {
        v.push_back(top - k);
        v.push_back((top >> 1) - k);
        v.push_back((top >> 1) + 1 + k);
    }
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 64; i++) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        v.push_back(x & top);
    }
    return v;
}

const uint64_t divisors[] = {3, 5, 6, 7, 10, 12, 641, 1000, 0x7FFF, 0x12345, 0x7FFFFFFF};

TEST(DivCoeff, KnownMultipliers)
{
    uint64_t m;
    int s, p;
    EXPECT_FALSE(divcoeff_multiplier(32, 3, 32, &m, &s));
    EXPECT_EQ(m, 0xAAAAAAABu);
    EXPECT_EQ(s, 1);
    EXPECT_FALSE(divcoeff_multiplier(32, 3, 31, &m, &s));
    EXPECT_EQ(m, 0x55555556u);
    EXPECT_EQ(s, 0);
    EXPECT_TRUE(divcoeff_unsigned_multiplier(32, 7, &p, &m, &s));
    EXPECT_EQ(p, 0);
    EXPECT_EQ(m, 0x24924925u);
    EXPECT_EQ(s, 3);
    EXPECT_FALSE(divcoeff_unsigned_multiplier(32, 6, &p, &m, &s));
    EXPECT_EQ(p, 0);
    EXPECT_EQ(m, 0xAAAAAAABu);
    EXPECT_EQ(s, 2);
    // An even divisor whose first multiplier needs 33 bits is pre-shifted.
    EXPECT_FALSE(divcoeff_unsigned_multiplier(32, 14, &p, &m, &s));
    EXPECT_EQ(p, 1);
}

TEST(DivCoeff, Div128)
{
    uint64_t qh, ql;
    divcoeff_div128(1, 0, 0, 3, &qh, &ql);
    EXPECT_EQ(qh, 0u);
    EXPECT_EQ(ql, 0x5555555555555555ull);
    divcoeff_div128(0x123456789ABCDEFull, 0xFEDCBA9876543210ull, 0, 0x1000000000000001ull, &qh, &ql);
    u128 x = (u128)0x123456789ABCDEFull << 64 | 0xFEDCBA9876543210ull;
    u128 q = x / 0x1000000000000001ull;
    EXPECT_EQ(qh, (uint64_t)(q >> 64));
    EXPECT_EQ(ql, (uint64_t)q);
    divcoeff_div128(5, 7, 2, 0, &qh, &ql);
    EXPECT_EQ(qh, 0u);
    EXPECT_EQ(ql, 2u);
    EXPECT_DEATH(divcoeff_div128(1, 1, 0, 0, &qh, &ql), "yh \\|\\| yl");
}

// q = ((n >> p) * m) >> (N + s), with the N+1-bit form when the multiplier
// needs it, as the generated code computes it.
TEST(DivCoeff, UnsignedQuotients)
{
    for (int n : {32, 64}) {
        uint64_t top = n == 32 ? 0xFFFFFFFFull : ~0ull;
        for (uint64_t d : divisors) {
            int p, s;
            uint64_t m;
            bool wide = divcoeff_unsigned_multiplier(n, d, &p, &m, &s);
            for (uint64_t x : dividends(n)) {
                u128 hi = ((u128)(x >> p) * m) >> n;
                uint64_t q;
                if (wide)
                    q = (uint64_t)((((u128)x - hi) >> 1) + hi) >> (s - 1);
                else
                    q = (uint64_t)(hi >> s);
                ASSERT_EQ(q & top, x / d) << "N " << n << " d " << d << " x " << x;
            }
        }
    }
}

TEST(DivCoeff, SignedQuotients)
{
    for (int n : {32, 64}) {
        for (uint64_t d : divisors) {
            uint64_t m;
            int s;
            bool wide = divcoeff_multiplier(n, d, n - 1, &m, &s);
            s128 mm = (s128)m;
            if (wide || m >= (1ull << (n - 1)))
                mm -= (s128)1 << n;   // IMUL sees a negative multiplier; the ADD puts x back
            for (uint64_t u : dividends(n)) {
                s128 x = n == 32 ? (s128)(int32_t)(uint32_t)u : (s128)(int64_t)u;
                s128 hi = (x * mm) >> n;
                if (mm < 0)
                    hi += x;
                s128 q = (hi >> s) - (x < 0 ? -1 : 0);
                s128 want = x / (s128)d;
                ASSERT_TRUE(q == want) << "N " << n << " d " << d << " x " << (int64_t)x;
            }
        }
    }
}

TEST(DivCoeff, Assertions)
{
    uint64_t m;
    int s;
    EXPECT_DEATH(divcoeff_multiplier(16, 3, 16, &m, &s), "N == 32");
    EXPECT_DEATH(divcoeff_multiplier(32, 8, 32, &m, &s), "d > 1");
    EXPECT_DEATH(divcoeff_multiplier(32, 3, 33, &m, &s), "prec <= N");
}

}  // namespace
