// The D names of the basic type codes: each names a D type of the size and
// kind that the C type of its code has on the 32-bit target, so a name that
// has slipped to a neighbouring code is caught.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "dwriter/quillan.h"
#include "include/tycodes.h"
#include "repr/backconfig.h"

namespace {

enum Kind { Bool, Character, Signed, Unsigned, Real, Imaginary, Complex };

struct DType {
    int size;
    Kind kind;
};

// The basic types of D.
const std::map<std::string, DType> d_types = {
    {"bool", {1, Bool}},       {"char", {1, Character}},   {"wchar", {2, Character}},
    {"dchar", {4, Character}}, {"byte", {1, Signed}},      {"ubyte", {1, Unsigned}},
    {"short", {2, Signed}},    {"ushort", {2, Unsigned}},  {"int", {4, Signed}},
    {"uint", {4, Unsigned}},   {"long", {8, Signed}},      {"ulong", {8, Unsigned}},
    {"float", {4, Real}},      {"double", {8, Real}},      {"real", {10, Real}},
    {"ifloat", {4, Imaginary}}, {"idouble", {8, Imaginary}}, {"ireal", {10, Imaginary}},
    {"cfloat", {8, Complex}},  {"cdouble", {16, Complex}}, {"creal", {20, Complex}},
};

bool kind_fits(Kind d, uint32_t code)
{
    uint32_t a = ty_attr_table[code];
    switch (d) {
    case Bool: return code == ty_bool;
    case Character: return (a & TYA_integral) && code != ty_bool;   // D's characters are unsigned
    case Signed: return (a & TYA_integral) && !(a & TYA_unsigned) && code != ty_bool;
    case Unsigned: return (a & TYA_integral) && (a & TYA_unsigned);
    case Real: return (a & TYA_real) && !(a & (TYA_imaginary | TYA_complex));
    case Imaginary: return (a & TYA_imaginary) != 0;
    case Complex: return (a & TYA_complex) != 0;
    }
    return false;
}

TEST(DBasicNames, EachNamesADTypeOfTheSameSizeAndKind)
{
    backconfig_target32();
    for (uint32_t code = 0; code < TY_COUNT; code++) {
        SCOPED_TRACE(std::string("code ") + std::to_string(code) + " (" + ty_name_table[code] + ")");
        const char *name = quillan_basic_type_name(code);
        ASSERT_NE(name, nullptr);
        auto d = d_types.find(name);
        bool scalar = code <= ty_cldouble &&
                      (ty_attr_table[code] & (TYA_integral | TYA_real | TYA_imaginary | TYA_complex));
        // Every scalar arithmetic type but the enum (written by its tag's
        // name) has a D name; the other codes keep the front end's.
        if (!scalar || code == ty_enum) {
            EXPECT_STREQ(name, ty_name_table[code]);
            continue;
        }
        ASSERT_NE(d, d_types.end()) << name;
        EXPECT_EQ(d->second.size, ty_size_table[code]) << name;
        EXPECT_TRUE(kind_fits(d->second.kind, code)) << name;
    }
}

}  // namespace
