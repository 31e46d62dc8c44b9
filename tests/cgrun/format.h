// Floating values printed exactly: the shortest decimal that reads back
// as the same value of the type ("-0" for negative zero), "inf" and
// "-inf", and a NaN as "nan" or "-nan" with the fraction bits of its
// encoding, "nan(0x8000000000000)". A long double encoding that the x87
// does not produce (an unnormal, or a pseudo-denormal, -infinity or
// -NaN) is shown by its sign-and-exponent word and significand,
// "raw(0x7fff:0000000000000001)".
#pragma once
#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace cgrun {

template <typename T>
std::string format_shortest(T v)
{
    char buf[64];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

inline std::string format_nan(bool negative, uint64_t fraction)
{
    char buf[40];
    snprintf(buf, sizeof buf, "%snan(0x%" PRIx64 ")", negative ? "-" : "", fraction);
    return buf;
}

inline std::string format_floating(float v)
{
    uint32_t bits;
    memcpy(&bits, &v, 4);
    if ((bits & 0x7F800000u) == 0x7F800000u && (bits & 0x7FFFFFu))
        return format_nan(bits >> 31, bits & 0x7FFFFFu);
    return format_shortest(v);
}

inline std::string format_floating(double v)
{
    uint64_t bits;
    memcpy(&bits, &v, 8);
    uint64_t fraction = bits & 0xFFFFFFFFFFFFFull;
    if ((bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && fraction)
        return format_nan(bits >> 63, fraction);
    return format_shortest(v);
}

// The x87 extended format: the 64-bit significand with its explicit
// integer bit, then the sign and the 15-bit exponent.
inline std::string format_extended(const uint8_t bytes[10])
{
    uint64_t significand;
    uint16_t top;
    memcpy(&significand, bytes, 8);
    memcpy(&top, bytes + 8, 2);
    unsigned exponent = top & 0x7FFF;
    bool integer_bit = significand >> 63;
    uint64_t fraction = significand & 0x7FFFFFFFFFFFFFFFull;
    if (exponent == 0x7FFF && integer_bit && fraction)
        return format_nan(top >> 15, fraction);
    if ((exponent != 0) != integer_bit) {
        char buf[40];
        snprintf(buf, sizeof buf, "raw(0x%04x:%016" PRIx64 ")", (unsigned)top, significand);
        return buf;
    }
    long double v;
    static_assert(std::numeric_limits<long double>::digits == 64, "the host's long double is the x87 format");
    memset(&v, 0, sizeof v);
    memcpy(&v, bytes, 10);
    return format_shortest(v);
}

inline std::string format_floating(long double v)
{
    uint8_t bytes[10];
    memcpy(bytes, &v, 10);
    return format_extended(bytes);
}

}  // namespace cgrun
