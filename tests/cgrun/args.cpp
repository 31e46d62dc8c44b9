/*
 * Converts decimal texts into the 64-bit words that a call takes. decimal_arguments finds the
 * function, then walks its parameter list in step with the texts; parse_decimal reads each text
 * and put_floating lays out floating parts. An unknown function leaves the output vector
 * untouched, while a bad text leaves the words pushed before it.
 */
#include "tests/cgrun/args.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"

namespace cgrun {

namespace {

struct Decimal {
    int64_t value;
    bool above_signed;   // the value is an unsigned one above INT64_MAX
};

bool parse_decimal(const std::string &text, Decimal *d)
{
    const char *s = text.c_str();
    char *end;
    errno = 0;
    d->value = (int64_t)strtoll(s, &end, 10);
    d->above_signed = false;
    // A text not starting with '-' gets a second, unsigned reading: 9223372036854775808 is kept as
    // the bits of INT64_MIN with above_signed set.
    if (errno == ERANGE && s[0] != '-') {
        errno = 0;
        d->value = (int64_t)strtoull(s, &end, 10);
        d->above_signed = true;
    }
    // ERANGE here means the value fits neither reading; *end rejects trailing characters, as in
    // 12x.
    return !text.empty() && !*end && errno != ERANGE;
}

// The value of a floating part in the words of `call`: a float's bits in
// the low word, a double's bits, a long double's significand then its
// sign and exponent.
void put_floating(std::vector<int64_t> *words, uint32_t part_type, long double v)
{
    static_assert(std::numeric_limits<long double>::digits == 64, "the host's long double is the x87 format");
    if (part_type == ty_float) {
        float f = (float)v;
        uint32_t bits;
        memcpy(&bits, &f, 4);
        // The unsigned bits widen with a zero upper half: -1.0f gives 0xBF800000.
        words->push_back(bits);
    } else if (part_type == ty_double) {
        double d = (double)v;
        int64_t bits;
        memcpy(&bits, &d, 8);
        words->push_back(bits);
    } else {
        uint8_t bytes[16] = {};
        // Only ten bytes hold the value: 3.0 gives significand 0xC000000000000000, then 0x4000.
        memcpy(bytes, &v, 10);
        int64_t significand;
        uint16_t top;
        memcpy(&significand, bytes, 8);
        memcpy(&top, bytes + 8, 2);
        words->push_back(significand);
        words->push_back(top);
    }
}

}  // namespace

std::string decimal_arguments(const Program &p, const std::string &func, const std::vector<std::string> &texts,
                              std::vector<int64_t> *words)
{
    const Function *f = nullptr;
    for (const Function &g : p.functions)
        if (g.name == func)
            f = &g;
    if (!f)
        return "no function " + func;
    words->clear();
    Param *prm = f->sym->type->params;
    for (const std::string &text : texts) {
        Decimal d;
        if (!parse_decimal(text, &d))
            return "not a decimal integer: " + text;
        // Once the parameters run out, the remaining texts count as ty_int.
        uint32_t t = prm && prm->type ? tybasic(prm->type->ty) : ty_int;
        if (prm)
            prm = prm->next;
        // Without the uint64_t step, values above INT64_MAX would turn negative.
        long double v = d.above_signed ? (long double)(uint64_t)d.value : (long double)d.value;
        switch (t) {
        case ty_float: case ty_ifloat: put_floating(words, ty_float, v); break;
        case ty_double: case ty_double_alias: case ty_idouble: put_floating(words, ty_double, v); break;
        case ty_ldouble: case ty_ildouble: put_floating(words, ty_ldouble, v); break;
        case ty_cfloat: put_floating(words, ty_float, v); put_floating(words, ty_float, 0); break;
        case ty_cdouble: put_floating(words, ty_double, v); put_floating(words, ty_double, 0); break;
        // Takes four words: two for the real part, two for the zero imaginary part.
        case ty_cldouble: put_floating(words, ty_ldouble, v); put_floating(words, ty_ldouble, 0); break;
        // All 64 bits are passed on; nothing is narrowed here.
        default: words->push_back(d.value); break;
        }
    }
    return "";
}

}  // namespace cgrun
