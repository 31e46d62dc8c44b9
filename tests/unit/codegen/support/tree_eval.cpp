/*
 * Interprets expression trees over a simulated byte memory, so that a tree and its optimised form
 * can be run on equal inputs and compared by value and by effect. Evaluation enters at eval and
 * recurses through value; operators that name storage resolve a place first, then load or store
 * through it, and a failure travels up as a false return with a status and a reason. Memory,
 * symbol addresses and the call log are shared by the whole evaluation. Variables have to get
 * their addresses before the first evaluation, because that moment fixes how much memory the state
 * comparison covers. The fixture at the end builds trees, optimises a copy and runs both forms
 * over boundary and random inputs.
 */
#include "tests/unit/codegen/support/tree_eval.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

#include "include/el.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "codegen/cgelem.h"
#include "repr/backconfig.h"
#include "repr/el.h"
#include "repr/type.h"

namespace testsupport {

namespace {

using SInt = __int128;

// The lookup goes through tybasic, so two type words with the same basic type give the same
// attributes.
uint32_t attr(uint32_t ty) { return ty_attr_table[tybasic(ty)]; }
bool is_complex(uint32_t ty) { return attr(ty) & TYA_complex; }
bool is_floating(uint32_t ty) { return attr(ty) & (TYA_real | TYA_imaginary | TYA_complex); }
// ty_bool counts as unsigned whatever the table says, and so do pointers, so that norm
// zero-extends addresses and compare orders them as unsigned numbers.
bool is_unsigned(uint32_t ty) { return tybasic(ty) == ty_bool || (attr(ty) & (TYA_unsigned | TYA_pointer)); }
bool is_aggregate(uint32_t ty) { return tybasic(ty) == ty_struct || tybasic(ty) == ty_array; }

// The size of a scalar type word; enums have the size of int.
uint32_t scalar_size(uint32_t ty)
{
    int n = ty_size_table[tybasic(ty)];
    // Any entry of zero or less falls back to the size of int, which keeps the shift by bits - 1
    // in norm in range.
    if (n <= 0)
        n = ty_size_table[ty_int];
    return (uint32_t)n;
}

// The width of one floating part: 4 float, 8 double, 10 long double.
uint32_t part_size(uint32_t ty)
{
    switch (tybasic(ty)) {
    case ty_float: case ty_ifloat: case ty_cfloat: return 4;
    case ty_double: case ty_double_alias: case ty_idouble: case ty_cdouble: return 8;
    default: return 10;
    }
}

// Gives an integer its canonical form: cut to the width of its type, then sign- or zero-extended
// to the full EvalInt. For a signed 16-bit type 0xFFFF has bit 15 set and becomes -1; for an
// unsigned one it stays 65535. Comparisons and truth tests on `bits` rely on this form.
EvalInt norm(uint32_t ty, EvalInt raw)
{
    uint32_t bits = scalar_size(ty) * 8;
    // A truth value is cut to one byte, not reduced to 0 or 1: 2 stays 2.
    if (tybasic(ty) == ty_bool)
        bits = 8;
    // The mask below would need a shift by the full 128 bits, which C++ leaves undefined.
    if (bits >= 128)
        return raw;
    EvalInt mask = ((EvalInt)1 << bits) - 1;
    raw &= mask;
    if (!is_unsigned(ty) && (raw >> (bits - 1)) & 1)
        raw |= ~mask;
    return raw;
}

// The cast to the narrower type and back does the rounding, so a value carried in a long double is
// still one that the type can hold.
long double round_part(uint32_t ty, long double x)
{
    switch (part_size(ty)) {
    case 4: return (float)x;
    case 8: return (double)x;
    default: return x;
    }
}

// memcpy lets `p` have any alignment. A long double takes ten bytes in the simulated memory, so
// ten are copied and not sizeof x.
long double read_part(const uint8_t *p, uint32_t ty)
{
    switch (part_size(ty)) {
    case 4: { float f; memcpy(&f, p, 4); return f; }
    case 8: { double d; memcpy(&d, p, 8); return d; }
    default: { long double x = 0; memcpy(&x, p, 10); return x; }
    }
}

// Narrows first and then writes exactly part_size bytes, so whatever follows the part in memory
// stays as it was.
void write_part(uint8_t *p, uint32_t ty, long double x)
{
    switch (part_size(ty)) {
    case 4: { float f = (float)x; memcpy(p, &f, 4); break; }
    case 8: { double d = (double)x; memcpy(p, &d, 8); break; }
    default: memcpy(p, &x, 10); break;
    }
}

// The numeric value of a scalar as a long double (integers by their
// signedness); exact for integers up to 64 bits.
long double numeric(const EvalValue &v)
{
    // A purely imaginary type keeps its single part in `re` too, as load puts it there.
    if (is_floating(v.ty))
        return v.re;
    return is_unsigned(v.ty) ? (long double)(uint64_t)v.bits : (long double)(int64_t)(SInt)v.bits;
}

// A NaN counts as true, since it compares unequal to 0, and -0.0 counts as false. A complex value
// is true if either part is: 0 + 1i is true.
bool truth(const EvalValue &v)
{
    if (is_floating(v.ty))
        return v.re != 0 || v.im != 0;
    return v.bits != 0;
}

int width_of(uint32_t ty) { return (int)scalar_size(ty) * 8; }

}  // namespace

// A resolved place that read and write act on. `kind` decides which fields count: a memory place
// uses addr, ty and size; a bit field adds word_ty, pos and width, with `size` that of the storage
// word; a converted place uses conv and inner, and its own address is not set.
struct TreeEval::LValue {
    enum Kind { memory, bitfield, converted } kind = memory;
    uint32_t addr = 0;
    uint32_t ty = 0;        // the type of the value read
    uint32_t size = 0;
    uint32_t word_ty = 0;   // bit field: the storage word's type
    uint32_t pos = 0, width = 0;
    ExprNode *conv = nullptr;   // converted: the conversion node
    // Holds one element. A vector is used because a structure cannot contain itself by value.
    std::vector<LValue> inner;  // converted: the converted lvalue
};

// The memory starts as zeros, so a variable that no test sets reads as 0.
TreeEval::TreeEval(uint32_t memory_size) : mem(memory_size, 0) {}

// The way through SInt sign-extends `v` before norm cuts it: -1 as an unsigned 32-bit type gives
// 0xFFFFFFFF.
EvalValue TreeEval::make_int(uint32_t ty, int64_t v)
{
    EvalValue r;
    r.ty = ty;
    if (is_floating(ty))
        r.re = round_part(ty, (long double)v);
    else
        r.bits = norm(ty, (EvalInt)(SInt)v);
    return r;
}

// `ty` has to be a floating type, since only `re` is filled in. A complex type gets its real part
// here and no other.
EvalValue TreeEval::make_float(uint32_t ty, long double v)
{
    EvalValue r;
    r.ty = ty;
    r.re = round_part(ty, v);
    return r;
}

bool TreeEval::same(const EvalValue &a, const EvalValue &b)
{
    if (is_aggregate(a.ty) || is_aggregate(b.ty))
        return a.bytes == b.bytes;
    if (is_floating(a.ty) != is_floating(b.ty))
        return false;
    if (!is_floating(a.ty))
        return norm(a.ty, a.bits) == norm(a.ty, b.bits);
    // Room for two parts of the widest size, ten bytes: the real part at 0, the imaginary part at
    // 10.
    uint8_t x[20] = {}, y[20] = {};
    write_part(x, a.ty, a.re);
    write_part(x + 10, a.ty, a.im);
    write_part(y, a.ty, b.re);
    write_part(y + 10, a.ty, b.im);
    // Two NaNs match whatever their sign and payload; a NaN on one side alone is a difference.
    auto nan_eq = [&](long double p, long double q, const uint8_t *px, const uint8_t *py) {
        if (std::isnan(p) || std::isnan(q))
            return std::isnan(p) && std::isnan(q);
        return memcmp(px, py, part_size(a.ty)) == 0;
    };
    return nan_eq(a.re, b.re, x, y) && (!is_complex(a.ty) || nan_eq(a.im, b.im, x + 10, y + 10));
}

// Text for failure messages. An aggregate shows only its size, so two blocks that differ can print
// alike.
std::string TreeEval::show(const EvalValue &v)
{
    std::ostringstream os;
    os << "ty " << v.ty << ": ";
    if (is_aggregate(v.ty)) {
        os << v.bytes.size() << " bytes";
    } else if (is_floating(v.ty)) {
        os << v.re;
        if (is_complex(v.ty))
            os << " + " << v.im << "i";
    } else {
        os << (is_unsigned(v.ty) ? std::to_string((uint64_t)v.bits) : std::to_string((int64_t)(SInt)v.bits));
    }
    return os.str();
}

// Hands out memory upwards and takes none back. The start is rounded up to a multiple of 16: with
// next_free at 36 and a size of 4, the block lies at 48 and next_free becomes 52. Growing may move
// `mem`, so a pointer got from bytes earlier must be fetched again after a call.
uint32_t TreeEval::alloc(uint32_t size)
{
    uint32_t at = (next_free + 15) & ~15u;
    if (at + size > mem.size())
        mem.resize(at + size + 0x1000, 0);
    next_free = at + size;
    // Until the first evaluation the mark follows each allocation. Later ones, such as string
    // literals, stay beyond it and so outside state().
    if (!ran)
        first_run_mark = next_free;
    return at;
}

// The first request places the symbol and later ones return the same address. A symbol that is
// first met during an evaluation lies beyond the mark, so state() does not show writes to it;
// tests place their variables beforehand.
uint32_t TreeEval::address_of(Symbol *s)
{
    auto it = places.find(s);
    if (it != places.end())
        return it->second;
    uint32_t size = 16;
    // Functions and void have no size to ask for and keep the 16-byte minimum, which is enough to
    // give them a distinct address.
    if (s->type && !(ty_attr_table[tybasic(s->type->ty)] & TYA_function) && tybasic(s->type->ty) != ty_void) {
        uint32_t n = typenode_size(s->type);
        if (n > size)
            size = n;
    }
    uint32_t at = alloc(size);
    places[s] = at;
    return at;
}

// The range check for each access by address. Addresses below 16 are refused, so a null pointer,
// even with a small offset, counts as outside the memory. The sum is taken in 64 bits because
// 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 and pass.
uint8_t *TreeEval::bytes(uint32_t addr, uint32_t size)
{
    if (addr < 16 || (uint64_t)addr + size > mem.size())
        return nullptr;
    return mem.data() + addr;
}

// Writes `size` bytes in the layout that load reads back, and writes nothing when the range is
// refused.
bool TreeEval::store(uint32_t addr, const EvalValue &v, uint32_t size)
{
    uint8_t *p = bytes(addr, size);
    if (!p)
        return false;
    if (is_aggregate(v.ty)) {
        // Cleared first, so a value with fewer bytes than the target leaves zeros in the rest; one
        // with more is cut.
        memset(p, 0, size);
        memcpy(p, v.bytes.data(), std::min<size_t>(size, v.bytes.size()));
    } else if (is_complex(v.ty)) {
        write_part(p, v.ty, v.re);
        // The imaginary part starts at half the size in memory: byte 8 of a 16-byte complex
        // double.
        write_part(p + size / 2, v.ty, v.im);
    } else if (is_floating(v.ty)) {
        write_part(p, v.ty, v.re);
    } else {
        EvalInt b = v.bits;
        // Lowest byte first, as on the x86: 0x1234 in two bytes is stored as 34 12.
        for (uint32_t i = 0; i < size; i++, b >>= 8)
            p[i] = (uint8_t)b;
    }
    return true;
}

// The inverse of store. On a refused range it returns false and leaves `out` untouched; the caller
// sets the status.
bool TreeEval::load(uint32_t addr, uint32_t ty, uint32_t size, EvalValue *out)
{
    const uint8_t *p = bytes(addr, size);
    if (!p)
        return false;
    *out = EvalValue{};
    out->ty = ty;
    if (is_aggregate(ty)) {
        out->bytes.assign(p, p + size);
    } else if (is_complex(ty)) {
        out->re = read_part(p, ty);
        out->im = read_part(p + size / 2, ty);
    } else if (is_floating(ty)) {
        out->re = read_part(p, ty);
    } else {
        EvalInt b = 0;
        // Starts at the highest address, so the bytes 34 12 build up as 0x12 and then 0x1234; norm
        // then extends the sign.
        for (uint32_t i = size; i-- > 0;)
            b = (b << 8) | p[i];
        out->bits = norm(ty, b);
    }
    return true;
}

// Places the symbol if it has no address yet. `offset` counts bytes from its start.
void TreeEval::set_int(Symbol *s, uint32_t ty, int64_t v, uint32_t offset)
{
    store(address_of(s) + offset, make_int(ty, v), scalar_size(ty));
}

void TreeEval::set_float(Symbol *s, uint32_t ty, long double v, uint32_t offset)
{
    // One part: a complex value's parts are set one by one.
    if (uint8_t *p = bytes(address_of(s) + offset, part_size(ty)))
        write_part(p, ty, v);
}

// call looks the function up by its symbol; a second definition for the same symbol replaces the
// first.
void TreeEval::define_function(Symbol *f, EvalFunction fn) { functions[f] = std::move(fn); }

// A snapshot for comparing effects: the raw memory followed by the calls in the order they were
// made, such as "|g|f". Two evaluations that began with equal memory had the same effects if these
// strings are equal.
std::string TreeEval::state() const
{
    // Memory past the mark depends on what a tree allocates while it runs, which an optimised tree
    // may do differently, so it is left out.
    uint32_t end = ran ? first_run_mark : next_free;
    std::string s(mem.begin(), mem.begin() + end);
    for (const std::string &c : call_log)
        s += "|" + c;
    return s;
}

// Returns false so that callers can set the status, record the reason and leave in one statement.
bool TreeEval::fail(EvalStatus *st, EvalStatus kind, const std::string &why)
{
    *st = kind;
    reason = why;
    return false;
}

// Each call starts with a clear status and reason, while memory and the call log carry over from
// earlier calls. A null tree is ok and gives no value.
EvalStatus TreeEval::eval(ExprNode *e, EvalValue *out)
{
    // Copies of an evaluator carry the flag and the mark with them, so a copy made after a run
    // keeps the old mark.
    if (!ran) {
        ran = true;
        first_run_mark = next_free;
    }
    EvalStatus st = EvalStatus::ok;
    reason.clear();
    EvalValue v;
    if (!e)
        return EvalStatus::ok;
    // `out` is written only on success; after a failure it holds what it held before.
    if (value(e, &v, &st) && out)
        *out = v;
    return st;
}

// The type word of an aggregate does not say its size, so that comes from the node's type; a node
// without one counts as 0 bytes.
uint32_t TreeEval::node_size(ExprNode *e)
{
    if (is_aggregate(e->eflags))
        return e->type ? typenode_size(e->type) : 0;
    return scalar_size(e->eflags);
}

// A value given the type word `ty`: integers renormalised, floating values
// rounded, other kinds converted by their numeric value.
static EvalValue coerce(const EvalValue &v, uint32_t ty)
{
    EvalValue r;
    r.ty = ty;
    if (is_aggregate(ty) && !is_aggregate(v.ty)) {
        // A structure value held in a scalar: its bytes.
        EvalInt b = v.bits;
        // Lowest byte first, as in memory: a 32-bit 0x01020304 becomes 04 03 02 01.
        for (uint32_t i = 0; i < scalar_size(v.ty); i++, b >>= 8)
            r.bytes.push_back((uint8_t)b);
    } else if (is_aggregate(ty) || is_aggregate(v.ty)) {
        r.bytes = v.bytes;
    } else if (is_floating(ty)) {
        if (is_floating(v.ty)) {
            r.re = round_part(ty, v.re);
            r.im = round_part(ty, v.im);
        } else {
            r.re = round_part(ty, numeric(v));
        }
    } else if (is_floating(v.ty)) {
        // The cast cuts toward zero, 2.9 to 2 and -2.9 to -2, before norm fits the result to the
        // type.
        r.bits = norm(ty, (EvalInt)(SInt)(int64_t)v.re);
    } else {
        r.bits = norm(ty, v.bits);
    }
    return r;
}

// Finds the place a tree names without reading it. Side effects on the way do happen: a pointer
// expression, the left side of a comma, a condition or a nested assignment is evaluated. The
// callers therefore resolve a place once and reuse it for both the read and the write.
bool TreeEval::lvalue(ExprNode *e, LValue *out, EvalStatus *st)
{
    switch (e->op) {
    case op_var:
        out->kind = LValue::memory;
        out->addr = address_of(e->sym) + e->offset;
        out->ty = e->eflags;
        out->size = node_size(e);
        return true;
    case op_ind: {
        EvalValue p;
        if (!value(e->left, &p, st))
            return false;
        out->kind = LValue::memory;
        // Addresses are 32 bits wide. This one is not checked here; load and store refuse it when
        // it is used.
        out->addr = (uint32_t)p.bits;
        out->ty = e->eflags;
        out->size = node_size(e);
        return true;
    }
    case op_bit: {
        LValue w;
        if (!lvalue(e->left, &w, st))
            return false;
        if (w.kind != LValue::memory || e->right->op != op_const)
            return fail(st, EvalStatus::unsupported, "bit field of a word that is not in memory");
        // The constant packs the field's place, with the position in the low byte and the width in
        // the next: 0x0503 is a field of 5 bits at bit 3. TreeTest::bits builds the same form.
        uint32_t place = (uint32_t)expr_value_int(e->right);
        out->kind = LValue::bitfield;
        out->addr = w.addr;
        out->word_ty = w.ty;
        out->size = w.size;
        out->ty = e->eflags;
        out->pos = place & 0xFF;
        out->width = (place >> 8) & 0xFF;
        // Also keeps the shifts in read and write in range. In a 32-bit word, position 30 with
        // width 4 would end at bit 34 and is refused.
        if (out->width == 0 || out->pos + out->width > w.size * 8)
            return fail(st, EvalStatus::undefined, "bit field outside its word");
        return true;
    }
    case op_comma: {
        EvalValue ignored;
        if (!value(e->left, &ignored, st))
            return false;
        return lvalue(e->right, out, st);
    }
    case op_cond: {
        EvalValue c;
        if (!value(e->left, &c, st))
            return false;
        if (e->right->op != op_colon && e->right->op != op_colon2)
            return fail(st, EvalStatus::unsupported, "?: without a colon");
        // Only the chosen branch is resolved, so the side effects of the other one do not happen.
        return lvalue(truth(c) ? e->right->left : e->right->right, out, st);
    }
    case op_eq: case op_streq: case op_negass: case op_postinc: case op_postdec:
    case op_addass: case op_minass: case op_mulass: case op_divass: case op_modass: case op_shrass:
    case op_shlass: case op_andass: case op_xorass: case op_orass: case op_ashrass: {
        // An assignment names its target once it is done.
        EvalValue ignored;
        // assign fills `out` with the place it has used, so the target's own side effects happen
        // once.
        return assign(e, out, &ignored, st);
    }
    default:
        // A range test on the operator numbers: it holds as long as the conversions lie between
        // these two.
        if (e->op >= op_cvt95 && e->op <= op_cvt133) {
            out->kind = LValue::converted;
            out->conv = e;
            out->ty = e->eflags;
            // The element has to exist before the recursive call, which fills it in place.
            out->inner.resize(1);
            return lvalue(e->left, &out->inner[0], st);
        }
        return fail(st, EvalStatus::unsupported, "not an lvalue: operator " + std::to_string(e->op));
    }
}

// Fetches the present value of a place; a bit field is cut out of its word, and a converted place
// is read inside and then converted.
bool TreeEval::read(const LValue &lv, EvalValue *out, EvalStatus *st)
{
    switch (lv.kind) {
    case LValue::memory:
        if (!load(lv.addr, lv.ty, lv.size, out))
            return fail(st, EvalStatus::undefined, "read outside the memory");
        return true;
    case LValue::bitfield: {
        EvalValue w;
        if (!load(lv.addr, lv.word_ty, lv.size, &w))
            return fail(st, EvalStatus::undefined, "read outside the memory");
        EvalInt mask = ((EvalInt)1 << lv.width) - 1;
        EvalInt f = (w.bits >> lv.pos) & mask;
        // The sign of a field comes from its storage word's type, not the node's. With 5 bits at
        // position 3, the word 0xF8 gives 31, and a signed word turns that into -1.
        if (!is_unsigned(lv.word_ty) && (f >> (lv.width - 1)) & 1)
            f |= ~mask;
        *out = EvalValue{};
        out->ty = lv.ty;
        out->bits = norm(lv.ty, f);
        return true;
    }
    case LValue::converted: {
        EvalValue inner;
        return read(lv.inner[0], &inner, st) && convert(lv.conv, inner, out, st);
    }
    }
    return false;
}

// Stores `v` and sets `stored` to what the place then holds, which is the value an assignment
// yields. It differs from `v` when the target is narrower: 300 in an unsigned byte comes back as
// 44.
bool TreeEval::write(const LValue &lv, const EvalValue &v, EvalValue *stored, EvalStatus *st)
{
    switch (lv.kind) {
    case LValue::memory: {
        EvalValue c = coerce(v, lv.ty);
        if (!store(lv.addr, c, lv.size))
            return fail(st, EvalStatus::undefined, "write outside the memory");
        return load(lv.addr, lv.ty, lv.size, stored) || fail(st, EvalStatus::undefined, "write outside the memory");
    }
    case LValue::bitfield: {
        EvalValue w;
        if (!load(lv.addr, lv.word_ty, lv.size, &w))
            return fail(st, EvalStatus::undefined, "write outside the memory");
        EvalInt mask = ((EvalInt)1 << lv.width) - 1;
        // Only the low bits that fit the field are kept: 9 in a field of 3 bits becomes 1.
        EvalInt f = coerce(v, lv.word_ty).bits & mask;
        // The field's own bits are cleared and the others kept. Storing 0 in 5 bits at position 3
        // turns 0xFF into 0x07.
        w.bits = norm(lv.word_ty, (w.bits & ~(mask << lv.pos)) | (f << lv.pos));
        store(lv.addr, w, lv.size);
        // Read back through read so that the field's sign is applied: 7 stored in a signed field
        // of 3 bits yields -1.
        return read(lv, stored, st);
    }
    case LValue::converted: {
        // The value goes back through the conversion: stored in the inner
        // lvalue's type, and read back through the conversion.
        EvalValue inner_stored;
        uint32_t ity = lv.inner[0].ty;
        if (is_floating(v.ty) && !is_floating(ity) && !is_aggregate(ity)) {
            // Cut toward zero before the range test, so 32767.9 fits a signed 16-bit target and
            // 32768 does not. A value out of range has no defined integer result, so the run is
            // marked undefined.
            long double x = std::trunc(v.re);
            int bits = width_of(ity);
            long double lo = is_unsigned(ity) ? 0 : -std::ldexp(1.0L, bits - 1);
            long double hi = is_unsigned(ity) ? std::ldexp(1.0L, bits) : std::ldexp(1.0L, bits - 1);
            if (std::isnan(x) || x < lo || x >= hi)
                return fail(st, EvalStatus::undefined, "floating value out of the integer's range");
        }
        // The inner place may be a bit field or another conversion, which the recursion handles.
        if (!write(lv.inner[0], coerce(v, ity), &inner_stored, st))
            return false;
        return convert(lv.conv, inner_stored, stored, st);
    }
    }
    return false;
}

// Conversions: each operator fixes the width and signedness of the integer
// it reads or makes; floating sides take the node's or the operand's type.
bool TreeEval::convert(ExprNode *e, const EvalValue &a, EvalValue *out, EvalStatus *st)
{
    uint32_t ty = e->eflags;
    *out = EvalValue{};
    out->ty = ty;
    // Takes the low `bits` of the operand and extends them by `sign`, whatever the operand's own
    // type: 0xFFFF becomes -1 through op_s2l and 65535 through op_us2l.
    auto int_from = [&](int bits, bool sign) {
        EvalInt mask = bits >= 128 ? ~(EvalInt)0 : (((EvalInt)1 << bits) - 1);
        EvalInt v = a.bits & mask;
        if (sign && bits < 128 && (v >> (bits - 1)) & 1)
            v |= ~mask;
        out->bits = norm(ty, v);
        return true;
    };
    // The operand is given the type the operator reads before its value is taken, so 16 set bits
    // count as 65535.0 for op_us2d and as -1.0 for op_s2d.
    auto to_float = [&](int bits, bool sign) {
        EvalValue src = a;
        src.ty = sign ? (bits == 16 ? ty_short : bits == 32 ? ty_long : ty_llong)
                      : (bits == 16 ? ty_ushort : bits == 32 ? ty_ulong : ty_ullong);
        src.bits = norm(src.ty, a.bits);
        out->re = round_part(ty, numeric(src));
        return true;
    };
    // The upper bound is the first value that does not fit, hence the >=. For op_d2us 65535.5 is
    // cut to 65535 and passes, 65536 fails, -0.5 is cut to zero and passes, and -1 fails. The test
    // comes before the cast, since C++ leaves an out-of-range cast undefined.
    auto from_float = [&](int bits, bool sign) {
        long double x = std::trunc(a.re);
        long double lo = sign ? -std::ldexp(1.0L, bits - 1) : 0;
        long double hi = sign ? std::ldexp(1.0L, bits - 1) : std::ldexp(1.0L, bits);
        if (std::isnan(x) || x < lo || x >= hi)
            return fail(st, EvalStatus::undefined, "floating value out of the integer's range");
        out->bits = norm(ty, sign ? (EvalInt)(SInt)(int64_t)x : (EvalInt)(uint64_t)x);
        return true;
    };
    switch (e->op) {
    case op_d2l: return from_float(32, true);
    case op_d2s: return from_float(16, true);
    case op_d2us: return from_float(16, false);
    case op_d2ul: return from_float(32, false);
    case op_d2ll: return from_float(64, true);
    case op_d2ull: return from_float(64, false);
    case op_l2d: return to_float(32, true);
    case op_s2d: return to_float(16, true);
    case op_us2d: return to_float(16, false);
    case op_ul2d: return to_float(32, false);
    case op_ll2d: return to_float(64, true);
    case op_ull2d: return to_float(64, false);
    // Changes of precision alone. Both parts are rounded, so complex values go the same way.
    case op_d2f: case op_f2d: case op_ld2d: case op_d2ld: case op_cvt130:
        out->re = round_part(ty, a.re);
        out->im = round_part(ty, a.im);
        return true;
    case op_s2l: return int_from(16, true);
    case op_us2l: return int_from(16, false);
    // For the narrowing operators the sign flag matters only if the node's type is wider than the
    // bits taken; otherwise norm extends by the node's own signedness.
    case op_l2s: return int_from(16, false);
    case op_uc2s: return int_from(8, false);
    case op_sc2s: return int_from(8, true);
    case op_s2c: return int_from(8, false);
    case op_ul2ll: return int_from(32, false);
    case op_l2ll: return int_from(32, true);
    case op_ll2l: return int_from(32, false);
    case op_ull2cent: return int_from(64, false);
    case op_ll2cent: return int_from(64, true);
    case op_cent2ll: return int_from(64, false);
    case op_far2near: return int_from(32, false);
    case op_near2far: case op_handle2far: case op_cvt123: case op_cvt95:
        *out = coerce(a, ty);
        return true;
    case op_creal:
        out->re = round_part(ty, a.re);
        return true;
    case op_cimag:
        out->re = round_part(ty, a.im);
        return true;
    case op_cvt133: {
        // Half the operand's width in bits: 8 bytes give 32, so 0x1111111122222222 yields its high
        // half 0x11111111.
        uint32_t half = scalar_size(a.ty) * 4;
        EvalInt whole = a.bits & (half * 2 >= 128 ? ~(EvalInt)0 : (((EvalInt)1 << (half * 2)) - 1));
        out->bits = norm(ty, whole >> half);
        return true;
    }
    default:
        return fail(st, EvalStatus::unsupported, "conversion operator " + std::to_string(e->op));
    }
}

// Both operands have been evaluated already. The floating operators tell the unordered case apart;
// the integer ones have no such case.
static bool compare(unsigned op, const EvalValue &a, const EvalValue &b)
{
    if (is_floating(a.ty) || is_floating(b.ty)) {
        long double l = numeric(a), r = numeric(b);
        bool un = std::isnan(l) || std::isnan(r);
        // Exactly one of lt, gt, eq and un is true, and each operator below is a combination of
        // them. With a NaN op_le is false, op_ule is true and op_not_ule is false.
        bool lt = !un && l < r, gt = !un && l > r, eq = !un && l == r;
        switch (op) {
        case op_le: return lt || eq;
        case op_gt: return gt;
        case op_lt: return lt;
        case op_ge: return gt || eq;
        case op_eqeq: return eq;
        case op_ne: return !eq;
        case op_unord: return un;
        case op_lg: return lt || gt;
        case op_leg: return !un;
        case op_ule: return un || lt || eq;
        case op_ul: return un || lt;
        case op_uge: return un || gt || eq;
        case op_ug: return un || gt;
        case op_ue: return un || eq;
        case op_not_gt: return !gt;
        case op_not_ge: return !(gt || eq);
        case op_not_lt: return !lt;
        case op_not_le: return !(lt || eq);
        case op_not_unord: return !un;
        case op_not_lg: return !(lt || gt);
        case op_not_leg: return un;
        case op_not_ule: return !(un || lt || eq);
        case op_not_ul: return !(un || lt);
        case op_not_uge: return !(un || gt || eq);
        case op_not_ug: return !(un || gt);
        default: return !(un || eq);   // op_not_ue
        }
    }
    // One unsigned operand makes the order unsigned, so that a signed -1, with all its bits set,
    // ranks above 1.
    bool uns = is_unsigned(a.ty) || is_unsigned(b.ty);
    bool lt = uns ? a.bits < b.bits : (SInt)a.bits < (SInt)b.bits;
    bool eq = a.bits == b.bits;
    bool gt = !lt && !eq;
    // Integers are never unordered, so the variants fall together: op_ule means op_le, and
    // op_not_gt means the same. op_unord is then constantly false and op_leg constantly true.
    switch (op) {
    case op_le: case op_ule: case op_not_gt: case op_not_ug: return lt || eq;
    case op_gt: case op_ug: case op_not_le: case op_not_ule: return gt;
    case op_lt: case op_ul: case op_not_ge: case op_not_uge: return lt;
    case op_ge: case op_uge: case op_not_lt: case op_not_ul: return gt || eq;
    case op_eqeq: case op_ue: case op_not_lg: return eq;
    case op_ne: case op_lg: case op_not_ue: return !eq;
    case op_unord: case op_not_leg: return false;
    default: return true;   // op_leg, op_not_unord
    }
}

// Applies an operator to evaluated operands. `ty` is the type of the result; comparisons, shifts
// and op_divmod take their width or signedness from the operands instead.
bool TreeEval::binary(unsigned op, uint32_t ty, const EvalValue &a, const EvalValue &b, EvalValue *out,
                      EvalStatus *st)
{
    *out = EvalValue{};
    out->ty = ty;
    // Has to come before the floating branch, which looks at the result type: comparing two
    // doubles gives an integer.
    if (op_is_relational(op)) {
        out->bits = norm(ty, compare(op, a, b) ? 1 : 0);
        return true;
    }
    if (is_floating(ty)) {
        if (is_complex(ty) || is_complex(a.ty) || is_complex(b.ty))
            return fail(st, EvalStatus::unsupported, "complex arithmetic");
        // Each operation is done in the node's precision.
        long double x = round_part(ty, numeric(a)), y = round_part(ty, numeric(b)), r;
        switch (op) {
        case op_add:
            // The operands are narrowed before the operation. Computing in long double and
            // rounding afterwards would round twice and could differ in the last bit.
            if (part_size(ty) == 4) r = (float)x + (float)y;
            else if (part_size(ty) == 8) r = (double)x + (double)y;
            else r = x + y;
            break;
        case op_sub:
            if (part_size(ty) == 4) r = (float)x - (float)y;
            else if (part_size(ty) == 8) r = (double)x - (double)y;
            else r = x - y;
            break;
        case op_mul:
            if (part_size(ty) == 4) r = (float)x * (float)y;
            else if (part_size(ty) == 8) r = (double)x * (double)y;
            else r = x * y;
            break;
        case op_div:
            if (part_size(ty) == 4) r = (float)x / (float)y;
            else if (part_size(ty) == 8) r = (double)x / (double)y;
            else r = x / y;
            break;
        case op_mod:
            // The result takes the sign of the first operand: -5 and 3 give -2.
            r = std::fmod(x, y);
            break;
        default:
            return fail(st, EvalStatus::unsupported, "floating operator " + std::to_string(op));
        }
        // A NaN result is the one quiet NaN: which operand's NaN an
        // operation passes on (its sign and payload) is left open.
        if (std::isnan(r))
            r = std::numeric_limits<long double>::quiet_NaN();
        out->re = round_part(ty, r);
        return true;
    }
    int w = width_of(ty);
    // `y` is left as it is, since the low bits of the operations up to op_xor do not depend on its
    // upper bits; division normalises it itself.
    EvalInt x = norm(ty, a.bits), y = b.bits;
    switch (op) {
    // Overflow wraps and is not treated as undefined: in a signed 32-bit type 0x7FFFFFFF + 1 gives
    // -2147483648.
    case op_add: out->bits = norm(ty, x + y); return true;
    case op_sub: out->bits = norm(ty, x - y); return true;
    case op_mul: out->bits = norm(ty, x * y); return true;
    case op_and: out->bits = norm(ty, x & y); return true;
    case op_or: out->bits = norm(ty, x | y); return true;
    case op_xor: out->bits = norm(ty, x ^ y); return true;
    case op_div: case op_mod: {
        y = norm(ty, y);
        if (y == 0)
            return fail(st, EvalStatus::undefined, "division by zero");
        if (is_unsigned(ty)) {
            EvalInt m = w >= 128 ? ~(EvalInt)0 : (((EvalInt)1 << w) - 1);
            EvalInt ux = x & m, uy = y & m;
            out->bits = norm(ty, op == op_div ? ux / uy : ux % uy);
        } else {
            // The quotient is cut toward zero and the remainder has the sign of the dividend: -7
            // and 2 give -3 and -1.
            SInt sx = (SInt)x, sy = (SInt)y;
            // The lowest value divided by -1 does not fit its type from 32 bits up, and the
            // remainder is refused as well. Narrower types wrap instead: -32768 / -1 in 16 bits
            // gives -32768.
            if (w >= 32 && sy == -1 && sx == -((SInt)1 << (w - 1)))
                return fail(st, EvalStatus::undefined, "signed quotient overflows");
            out->bits = norm(ty, (EvalInt)(op == op_div ? sx / sy : sx % sy));
        }
        return true;
    }
    case op_divmod: {
        // The quotient in the low half of the double-width result, the
        // remainder in the high half, at the width of the left operand.
        EvalValue q, r;
        // Goes through the plain operators to share their checks for zero and overflow. At 32
        // bits, 17 and 5 give quotient 3 and remainder 2, packed as 0x0000000200000003.
        if (!binary(op_div, a.ty, a, b, &q, st) || !binary(op_mod, a.ty, a, b, &r, st))
            return false;
        int half = width_of(a.ty);
        EvalInt m = ((EvalInt)1 << half) - 1;
        out->bits = norm(ty, (q.bits & m) | ((r.bits & m) << half));
        return true;
    }
    case op_shl: case op_shr: case op_ashr: case op_btst: case op_rol: case op_ror: {
        // The width is that of the left operand, not of the result.
        int aw = width_of(a.ty);
        uint64_t n = (uint64_t)b.bits;
        if (op == op_rol || op == op_ror) {
            EvalInt m = ((EvalInt)1 << aw) - 1, v = a.bits & m;
            // A rotate takes any count modulo the width, and a right rotate is done as a left one:
            // at 32 bits, right by 8 is left by 24.
            n %= (uint64_t)aw;
            if (op == op_ror)
                n = (aw - n) % aw;
            out->bits = norm(ty, n ? ((v << n) | (v >> (aw - n))) & m : v);
            return true;
        }
        // Narrow values shift as the machine shifts them, by counts up to 31
        // (the same low bits as the shift of the promoted value).
        int limit = aw < 32 ? 32 : aw;
        // A count of 20 on a 16-bit value is accepted and 32 is not; a 64-bit value takes counts
        // up to 63. A negative signed count is refused too.
        if (is_unsigned(b.ty) ? n >= (uint64_t)limit : ((int64_t)n < 0 || (int64_t)n >= limit))
            return fail(st, EvalStatus::undefined, "shift count out of range");
        if (op == op_shl) {
            out->bits = norm(ty, a.bits << n);
        } else if (op == op_btst) {
            EvalInt m = ((EvalInt)1 << aw) - 1;
            // Yields bit `n` alone, as 0 or 1: 0x28 gives 1 for bit 3 and 0 for bit 4.
            out->bits = norm(ty, ((a.bits & m) >> n) & 1);
        } else if (op == op_ashr || !is_unsigned(a.ty)) {
            // Sign-extended from the operand's width whatever its signedness.
            EvalInt m = ((EvalInt)1 << aw) - 1;
            EvalInt u = a.bits & m;
            // An unsigned 16-bit 0x8000 shifted by op_ashr by 4 gives 0xF800; op_shr takes the
            // branch below and gives 0x0800.
            if ((u >> (aw - 1)) & 1)
                u |= ~m;
            out->bits = norm(ty, (EvalInt)((SInt)u >> n));
        } else {
            EvalInt m = ((EvalInt)1 << aw) - 1;
            out->bits = norm(ty, (a.bits & m) >> n);
        }
        return true;
    }
    default:
        return fail(st, EvalStatus::unsupported, "binary operator " + std::to_string(op));
    }
}

// Flattens nested op_param nodes from left to right, so ((a, b), c) evaluates and passes a, b, c
// in that order. A null tree adds nothing.
bool TreeEval::args(ExprNode *e, std::vector<EvalValue> *out, EvalStatus *st)
{
    if (!e)
        return true;
    if (e->op == op_param)
        return args(e->left, out, st) && args(e->right, out, st);
    EvalValue v;
    if (!value(e, &v, st))
        return false;
    out->push_back(v);
    return true;
}

// Runs a function that the test has registered with define_function. The expressions before it in
// a comma are evaluated first, then the arguments, then the function.
bool TreeEval::call(ExprNode *e, EvalValue *out, EvalStatus *st)
{
    ExprNode *f = e->left;
    while (f->op == op_comma) {
        EvalValue ignored;
        if (!value(f->left, &ignored, st))
            return false;
        f = f->right;
    }
    if (f->op != op_var && f->op != op_relconst)
        return fail(st, EvalStatus::unsupported, "call of a computed function");
    auto it = functions.find(f->sym);
    if (it == functions.end())
        return fail(st, EvalStatus::unsupported, std::string("call of an unknown function ") + f->sym->name);
    std::vector<EvalValue> list;
    // The op_ucall forms have no argument list, so their right side is not looked at.
    if (e->op == op_call || e->op == op_call_pure) {
        if (!args(e->right, &list, st))
            return false;
    }
    // Logged after the arguments, so for f(g()) the log reads g and then f.
    call_log.push_back(f->sym->name);
    // The function gets the evaluator itself and can therefore read and change the simulated
    // memory.
    EvalValue r = it->second(*this, list);
    *out = coerce(r, e->eflags);
    return true;
}

// The assignment operators: the target's lvalue is evaluated first, then
// the right operand; the value is what the target holds afterwards (the old
// value for the post-increments). `lv` is the target.
bool TreeEval::assign(ExprNode *e, LValue *lv, EvalValue *out, EvalStatus *st)
{
    uint32_t ty = e->eflags;
    EvalValue a, b, n, stored;
    if (!lvalue(e->left, lv, st))
        return false;
    switch (e->op) {
    case op_eq: case op_streq:
        if (!value(e->right, &b, st))
            return false;
        // For op_streq the assignment node decides how many bytes are copied and with what type,
        // in place of the target.
        if (e->op == op_streq) {
            lv->size = node_size(e);
            lv->ty = ty;
        }
        if (!write(*lv, b, &stored, st))
            return false;
        *out = coerce(stored, ty);
        return true;
    case op_negass:
        if (!read(*lv, &a, st))
            return false;
        // The copy keeps the target's type. For integers the negation wraps, so the lowest value
        // stays itself.
        n = a;
        if (is_floating(a.ty)) {
            n.re = -a.re;
            n.im = -a.im;
        } else {
            n.bits = norm(a.ty, (EvalInt)0 - a.bits);
        }
        if (!write(*lv, n, &stored, st))
            return false;
        *out = coerce(stored, ty);
        return true;
    case op_postinc: case op_postdec:
        // The target is read before the right operand is evaluated, so a change that operand makes
        // to the target does not alter the old value used.
        if (!read(*lv, &a, st) || !value(e->right, &b, st))
            return false;
        if (!binary(e->op == op_postinc ? op_add : op_sub, lv->ty, a, b, &n, st) || !write(*lv, n, &stored, st))
            return false;
        *out = coerce(a, ty);
        return true;
    default: {
        // Indexed by the distance from op_addass, so the entries must stand in the order in which
        // the compound assignments are numbered.
        static const uint8_t base[] = {op_add, op_sub, op_mul, op_div, op_mod, op_shr,
                                       op_shl, op_and, op_xor, op_or,  op_ashr};
        if (!read(*lv, &a, st) || !value(e->right, &b, st))
            return false;
        // The arithmetic is done in the target's type and the result then written to the place
        // already resolved.
        if (!binary(base[e->op - op_addass], lv->ty, a, b, &n, st) || !write(*lv, n, &stored, st))
            return false;
        *out = coerce(stored, ty);
        return true;
    }
    }
}

// The recursive heart of the evaluator: a switch over the operators with rules of their own, then
// range tests for the regular families. On false, `st` and the reason are set and `out` is not to
// be used.
bool TreeEval::value(ExprNode *e, EvalValue *out, EvalStatus *st)
{
    // Bounds the recursion so that a very deep tree, or one with a cycle, ends in a status and not
    // in a host stack overflow. This early return undoes the count itself because Leave does not
    // exist yet.
    if (++depth > 2000) {
        --depth;
        return fail(st, EvalStatus::unsupported, "tree too deep");
    }
    // Takes the depth back on each of the many returns below.
    struct Leave {
        int &d;
        ~Leave() { --d; }
    } leave{depth};

    uint32_t ty = e->eflags;
    *out = EvalValue{};
    out->ty = ty;
    EvalValue a, b;
    auto val = [&](ExprNode *x, EvalValue *v) { return value(x, v, st); };
    auto ptr = [&](ExprNode *x, uint32_t *addr) {
        EvalValue v;
        if (!value(x, &v, st))
            return false;
        *addr = (uint32_t)v.bits;
        return true;
    };

    switch (e->op) {
    case op_const:
        if (is_complex(ty)) {
            out->re = read_part(e->value, ty);
            // Inside a constant node the imaginary part directly follows the real one at
            // part_size, while in memory it lies at half the type's size.
            out->im = read_part(e->value + part_size(ty), ty);
        } else if (is_floating(ty)) {
            out->re = read_part(e->value, ty);
        } else {
            out->bits = norm(ty, (EvalInt)(SInt)expr_value_int(e));
        }
        return true;
    case op_relconst:
        out->bits = norm(ty, address_of(e->sym) + e->offset);
        return true;
    case op_string: {
        // Each evaluation makes a new copy. The extra byte is left as the terminating zero, and
        // mem.data() is taken only after alloc, which may move the memory.
        uint32_t at = alloc(e->length + 1);
        memcpy(mem.data() + at, e->string, e->length);
        out->bits = norm(ty, at);
        return true;
    }
    case op_var: case op_ind: case op_bit: {
        LValue lv;
        return lvalue(e, &lv, st) && read(lv, out, st);
    }
    case op_addr: {
        LValue lv;
        if (!lvalue(e->left, &lv, st))
            return false;
        // Bit fields and converted places have no address of their own to give.
        if (lv.kind != LValue::memory)
            return fail(st, EvalStatus::unsupported, "address of a value not in memory");
        out->bits = norm(ty, lv.addr);
        return true;
    }
    case op_comma:
        if (!val(e->left, &a) || !val(e->right, &b))
            return false;
        *out = coerce(b, ty);
        return true;
    case op_dtor_list:
        // The left operand is not evaluated.
        if (!val(e->right, &b))
            return false;
        *out = coerce(b, ty);
        return true;
    case op_dtor_mark: case op_info: case op_leaf156:
        out->bits = 0;
        return true;
    case op_param:
        if (!val(e->left, &a) || !val(e->right, &b))
            return false;
        *out = b;
        return true;
    case op_oror: case op_andand: {
        if (!val(e->left, &a))
            return false;
        bool t = truth(a);
        // The left operand decides alone when it is true for op_oror or false for op_andand; `t`
        // is then already the result and the right side is skipped.
        if (t == (e->op == op_oror)) {
            out->bits = norm(ty, t);
            return true;
        }
        if (!val(e->right, &b))
            return false;
        out->bits = norm(ty, truth(b));
        return true;
    }
    case op_cond: {
        if (!val(e->left, &a))
            return false;
        if (e->right->op != op_colon && e->right->op != op_colon2)
            return fail(st, EvalStatus::unsupported, "?: without a colon");
        if (!val(truth(a) ? e->right->left : e->right->right, &b))
            return false;
        *out = coerce(b, ty);
        return true;
    }
    case op_not: case op_bool:
        if (!val(e->left, &a))
            return false;
        // One test serves both: op_bool gives 1 when the operand is true, op_not when it is false.
        out->bits = norm(ty, truth(a) == (e->op == op_bool));
        return true;
    case op_com:
        if (!val(e->left, &a))
            return false;
        out->bits = norm(ty, ~a.bits);
        return true;
    case op_neg: case op_uplus:
        if (!val(e->left, &a))
            return false;
        if (is_floating(ty)) {
            out->re = round_part(ty, e->op == op_neg ? -a.re : a.re);
            out->im = round_part(ty, e->op == op_neg ? -a.im : a.im);
        } else {
            out->bits = norm(ty, e->op == op_neg ? (EvalInt)0 - a.bits : a.bits);
        }
        return true;
    case op_abs:
        if (!val(e->left, &a))
            return false;
        // The lowest integer has no positive counterpart in its type: -2147483648 in 32 bits stays
        // as it is.
        if (is_floating(ty))
            out->re = round_part(ty, std::fabs(a.re));
        else
            out->bits = norm(ty, (SInt)a.bits < 0 ? (EvalInt)0 - a.bits : a.bits);
        return true;
    case op_sqrt: case op_sin: case op_cos: case op_rint:
        if (!val(e->left, &a))
            return false;
        // Computed in long double and rounded once to the node's type. nearbyint follows the
        // current rounding mode, by default to even on a tie: 2.5 gives 2.
        out->re = round_part(ty, e->op == op_sqrt ? std::sqrt(a.re)
                                 : e->op == op_sin ? std::sin(a.re)
                                 : e->op == op_cos ? std::cos(a.re) : std::nearbyint(a.re));
        return true;
    case op_unary49:
        if (!val(e->left, &a))
            return false;
        // Reverses the four low bytes: 0x12345678 becomes 0x78563412.
        out->bits = norm(ty, __builtin_bswap32((uint32_t)a.bits));
        return true;
    case op_bsf: case op_bsr: {
        if (!val(e->left, &a))
            return false;
        // Cut to the operand's width, or the copies of a sign bit would count: the highest bit of
        // a 32-bit -2147483648 is 31, not 63.
        uint64_t v = (uint64_t)(a.bits & ((((EvalInt)1) << width_of(a.ty)) - 1));
        if (!v)
            return fail(st, EvalStatus::undefined, "bit scan of zero");
        // 0x28 has bits 3 and 5 set, so op_bsf gives 3 and op_bsr gives 5.
        out->bits = norm(ty, e->op == op_bsf ? __builtin_ctzll(v) : 63 - __builtin_clzll(v));
        return true;
    }
    case op_unary142:
        // The operand passes through with its own type word; it is not converted to `ty`.
        if (!val(e->left, &a))
            return false;
        *out = a;
        return true;
    case op_binary159: case op_binary160: {
        if (!val(e->left, &a) || !val(e->right, &b))
            return false;
        uint32_t half = scalar_size(ty) * 4;
        // The two operators differ in which operand is the low half. For an 8-byte result from 1
        // and 2, op_binary159 gives 0x0000000200000001 and op_binary160 gives 0x0000000100000002.
        EvalInt lo = e->op == op_binary159 ? a.bits : b.bits, hi = e->op == op_binary159 ? b.bits : a.bits;
        EvalInt m = ((EvalInt)1 << half) - 1;
        out->bits = norm(ty, (lo & m) | ((hi & m) << half));
        return true;
    }
    case op_eq: case op_streq: case op_negass: case op_postinc: case op_postdec: {
        LValue lv;
        return assign(e, &lv, out, st);
    }
    case op_call: case op_ucall: case op_call_pure: case op_ucall_pure:
        return call(e, out, st);
    case op_strlen: {
        uint32_t p;
        if (!ptr(e->left, &p))
            return false;
        uint32_t n = 0;
        // Stops at a zero byte or at the end of the memory; the test after the loop tells the two
        // apart.
        for (const uint8_t *c; (c = bytes(p + n, 1)) && *c; n++) {
        }
        if (!bytes(p + n, 1))
            return fail(st, EvalStatus::undefined, "string runs past the memory");
        out->bits = norm(ty, n);
        return true;
    }
    case op_strcpy: case op_strcmp: {
        uint32_t d, s;
        if (!ptr(e->left, &d) || !ptr(e->right, &s))
            return false;
        for (uint32_t i = 0;; i++) {
            // Checked byte by byte, because the length is not known beforehand and only bytes
            // really reached have to lie in the memory.
            uint8_t *pd = bytes(d + i, 1), *ps = bytes(s + i, 1);
            if (!pd || !ps)
                return fail(st, EvalStatus::undefined, "string runs past the memory");
            if (e->op == op_strcpy) {
                *pd = *ps;
                if (!*ps)
                    break;
            } else if (*pd != *ps || !*pd) {
                // Reached at the first difference or at a shared terminator. The bytes compare as
                // unsigned, and the result is -1, 0 or 1.
                out->bits = norm(ty, *pd < *ps ? (EvalInt)-1 : *pd > *ps);
                return true;
            }
        }
        out->bits = norm(ty, d);
        return true;
    }
    case op_memcpy: case op_memset: {
        uint32_t d;
        if (!ptr(e->left, &d))
            return false;
        if (e->right->op != op_param)
            return fail(st, EvalStatus::unsupported, "block operator without an argument list");
        // The list holds source and count for op_memcpy, but count and fill byte for op_memset,
        // which is why the count is picked by operator.
        if (!val(e->right->left, &a) || !val(e->right->right, &b))
            return false;
        uint32_t n = (uint32_t)(e->op == op_memcpy ? b.bits : a.bits);
        // A count of zero still needs an address that bytes accepts. The copy below is a memmove,
        // so overlapping blocks are defined.
        uint8_t *pd = bytes(d, n);
        if (!pd)
            return fail(st, EvalStatus::undefined, "block outside the memory");
        if (e->op == op_memset) {
            memset(pd, (uint8_t)b.bits, n);
        } else {
            uint8_t *ps = bytes((uint32_t)a.bits, n);
            if (!ps)
                return fail(st, EvalStatus::undefined, "block outside the memory");
            memmove(pd, ps, n);
        }
        out->bits = norm(ty, d);
        return true;
    }
    case op_memcmp: {
        if (e->left->op != op_param)
            return fail(st, EvalStatus::unsupported, "block compare without an argument list");
        uint32_t p, q;
        if (!ptr(e->left->left, &p) || !ptr(e->left->right, &q) || !val(e->right, &b))
            return false;
        uint32_t n = (uint32_t)b.bits;
        uint8_t *pp = bytes(p, n), *pq = bytes(q, n);
        if (!pp || !pq)
            return fail(st, EvalStatus::undefined, "block outside the memory");
        int c = memcmp(pp, pq, n);
        // memcmp promises only the sign of its result, so it is reduced to -1, 0 or 1 and does not
        // depend on the host library.
        out->bits = norm(ty, c < 0 ? (EvalInt)-1 : c > 0);
        return true;
    }
    default:
        break;
    }

    if (e->op >= op_cvt95 && e->op <= op_cvt133) {
        return val(e->left, &a) && convert(e, a, out, st);
    }
    if (e->op >= op_addass && e->op <= op_ashrass) {
        LValue lv;
        return assign(e, &lv, out, st);
    }
    // The && chain evaluates the left operand before the right one and stops at the first failure.
    if (op_is_binary(e->op) && (e->op <= op_btst)) {
        return val(e->left, &a) && val(e->right, &b) && binary(e->op, ty, a, b, out, st);
    }
    if (op_is_relational(e->op)) {
        return val(e->left, &a) && val(e->right, &b) && binary(e->op, ty, a, b, out, st);
    }
    // Reported as unsupported and not as undefined, so expect_same_meaning fails the test where it
    // would otherwise skip the input.
    return fail(st, EvalStatus::unsupported, "operator " + std::to_string(e->op));
}

// ---------------------------------------------------------------------------
// The fixture

void TreeTest::SetUp()
{
    // The base fixture comes first, then the 32-bit target. The mode flag is saved before it is
    // cleared, since TearDown puts it back, and expr_module_init runs with it cleared.
    FrontEndTest::SetUp();
    backconfig_target32();
    saved_mode = el_frontend_mode;
    el_frontend_mode = false;
    expr_module_init();
}

void TreeTest::TearDown()
{
    // Resets the back-end state before the base fixture's own tear-down. The types made by
    // variable and block_type are freed here, so their symbols must not be used for their type
    // afterwards.
    el_optimising = 0;
    cgelem_reset();
    for (TypeNode *t : types)
        delete t;
    el_frontend_mode = saved_mode;
    tytab_reset();
    backconfig_reset();
    FrontEndTest::TearDown();
}

Symbol *TreeTest::variable(const char *name, uint32_t ty, int sclass)
{
    // The fixture owns the type node through `types`; the symbol only points to it.
    Symbol *s = syms.make(name, sclass);
    TypeNode *t = new TypeNode{};
    t->ty = ty;
    t->refcount = 1;
    types.push_back(t);
    s->type = t;
    return s;
}

TypeNode *TreeTest::block_type(uint32_t size)
{
    // An array of `size` chars, so its size in bytes is `size`. The fixture owns both nodes.
    TypeNode *c = new TypeNode{};
    c->ty = ty_char;
    c->refcount = 1;
    types.push_back(c);
    TypeNode *t = new TypeNode{};
    t->ty = ty_array;
    t->refcount = 1;
    t->next = c;
    t->dim = size;
    types.push_back(t);
    return t;
}

ExprNode *TreeTest::var(Symbol *s, uint32_t ty, uint32_t offset)
{
    ExprNode *e = expr_new_node();
    e->op = op_var;
    e->sym = s;
    e->offset = offset;
    e->eflags = ty;
    return e;
}

ExprNode *TreeTest::addr(Symbol *s, uint32_t ty, uint32_t offset)
{
    ExprNode *e = var(s, ty, offset);
    e->op = op_relconst;
    return e;
}

ExprNode *TreeTest::cst(uint32_t ty, int64_t v) { return expr_make_const_be(ty, v); }

ExprNode *TreeTest::fcst(uint32_t ty, long double v)
{
    // Built as a zero of the type, whose bytes are then overwritten; only the first part of a
    // complex type is set.
    ExprNode *e = expr_make_const_be(ty, 0);
    write_part(e->value, ty, v);
    return e;
}

ExprNode *TreeTest::bin(unsigned op, uint32_t ty, ExprNode *l, ExprNode *r)
{
    return expr_make_binary_be(op, ty, l, r);
}

ExprNode *TreeTest::un(unsigned op, uint32_t ty, ExprNode *x) { return expr_make_unary_be(op, ty, x); }

ExprNode *TreeTest::bits(uint32_t ty, ExprNode *w, unsigned pos, unsigned width)
{
    // Shifts bind tighter than the or, so position 3 and width 5 give 0x503, the form that lvalue
    // takes apart.
    return bin(op_bit, ty, w, cst(ty_uint, (int64_t)(pos | width << 8)));
}

ExprNode *TreeTest::cond(uint32_t ty, ExprNode *c, ExprNode *a, ExprNode *b)
{
    return bin(op_cond, ty, c, bin(op_colon, ty, a, b));
}

ExprNode *TreeTest::optimized(ExprNode *e, int flags, bool optimising)
{
    // The optimiser gets a copy, so `e` keeps its shape and can serve as the tree to compare with.
    // The flag is on only for the duration of the call.
    el_optimising = optimising;
    ExprNode *r = cgelem_optimize(expr_copy_tree(e), flags);
    el_optimising = 0;
    return r;
}

EvalValue TreeTest::value_of(TreeEval ev, ExprNode *e)
{
    // `ev` is a copy, so the effects of the tree do not reach the caller's evaluator.
    EvalValue v;
    EvalStatus st = ev.eval(e, &v);
    EXPECT_EQ(st, EvalStatus::ok) << ev.why();
    return v;
}

void TreeTest::set_input(TreeEval &ev, const std::vector<Var> &vars, int run, std::mt19937_64 &rng)
{
    // Gives each variable its value for one run: the early runs go through lists of boundary
    // values, the later ones draw from `rng`.
    int k = (int)vars.size();
    for (int i = 0; i < k; i++) {
        const Var &v = vars[i];
        // Such a variable is a pointer to a block. A zero in its slot means that it has no block
        // yet; an address already set by the test is kept.
        if (v.block) {
            uint32_t at = ev.address_of(v.sym);
            uint32_t blk;
            memcpy(&blk, ev.bytes(at, 4), 4);
            if (!blk) {
                blk = ev.alloc(v.block);
                ev.set_int(v.sym, v.ty, blk);
            }
            // Fetched after alloc, which may have moved the memory. The block is all zeros in run
            // 0, all 0xFF in run 1 and random from run 2 on.
            uint8_t *p = ev.bytes(blk, v.block);
            for (uint32_t j = 0; j < v.block; j++)
                p[j] = run < 2 ? (uint8_t)(run ? 0xFF : 0) : (uint8_t)rng();
            continue;
        }
        // The boundary runs walk every variable through its list at a
        // different pace, so that pairs of boundary values meet.
        int pick = run;
        for (int j = 0; j < i; j++)
            pick /= 3;
        if (is_floating(v.ty)) {
            static const long double special[] = {0.0L, -0.0L, 1.0L, -1.0L, 0.5L, INFINITY, -INFINITY, NAN,
                                                  1e300L, -3.0L, 1e-310L, 65536.0L};
            const int n = sizeof special / sizeof special[0];
            // The list of 12 values serves the first 36 runs. After that a random integer is
            // scaled down by a power of two between 41 and 80.
            long double x = run < 3 * n ? special[(run + pick) % n]
                                        : std::ldexp((long double)(int64_t)rng(), (int)(rng() % 40) - 80);
            ev.set_float(v.sym, v.ty, x);
            if (is_complex(v.ty))
                ev.set_float(v.sym, v.ty, special[(run + pick + 5) % n], scalar_size(v.ty) / 2);
            continue;
        }
        int bits = (int)scalar_size(v.ty) * 8;
        // The sign bit of the type. Around it the list gets the largest value, the sign bit alone
        // and the one after it: for signed 32 bits 0x7FFFFFFF, 0x80000000 and 0x80000001.
        EvalInt top = (EvalInt)1 << (bits - 1);
        bool uns = is_unsigned(v.ty);
        const int64_t special[] = {0, 1, -1, 2, (int64_t)(uns ? (top << 1) - 1 : top - 1), (int64_t)top,
                                   (int64_t)(top + 1), 3, 5, -2, 0x80, 0x7F, 0x8000, 0xFF, 4, 32, 7};
        const int n = sizeof special / sizeof special[0];
        int64_t x;
        // The 17 entries serve the first 51 runs. Later about a quarter of the draws lie between
        // -32 and 31, where shift counts are usable, and the others use all 64 bits, which set_int
        // cuts to the type.
        if (run < 3 * n)
            x = special[(run + pick) % n];
        else if (rng() % 4 == 0)
            x = (int64_t)(rng() % 64) - 32;
        else
            x = (int64_t)rng();
        ev.set_int(v.sym, v.ty, x);
    }
}

int TreeTest::expect_same_meaning(ExprNode *before, ExprNode *after, const std::vector<Var> &vars, int goal, int runs,
                                  const TreeEval &base)
{
    // The fixed seed gives the same inputs each time, so a failure can be repeated by its run
    // number.
    std::mt19937_64 rng(0x5EED);
    // Remembered so that only a new failure ends the loop early, not one the test had before.
    const bool failed_before = ::testing::Test::HasFailure();
    int compared = 0;
    for (int run = 0; run < runs; run++) {
        // Both trees start from identical memory: `a` is a fresh copy of `base` with the inputs
        // set, and `b` is copied from it before anything is evaluated.
        TreeEval a = base;
        set_input(a, vars, run, rng);
        TreeEval b = a;
        EvalValue va, vb;
        EvalStatus sa = a.eval(before, &va);
        // Where the original has no defined meaning the optimised tree may do anything, so the
        // input is skipped and not counted. The returned count lets a test check that some inputs
        // were compared.
        if (sa == EvalStatus::undefined)
            continue;
        EXPECT_EQ(sa, EvalStatus::ok) << a.why();
        if (sa != EvalStatus::ok)
            return compared;
        EvalStatus sb = b.eval(after, &vb);
        // An undefined result is a failure here, since the original was defined for this input.
        EXPECT_EQ(sb, EvalStatus::ok) << "run " << run << ": " << b.why();
        if (sb != EvalStatus::ok)
            return compared;
        compared++;
        // Goal 2 compares only the truth of the values and goal 0 ignores them. Any other goal
        // wants equal values, with `vb` brought to the type of `va`, and both floating or both
        // not.
        if (goal == 2) {
            EXPECT_EQ(truth(va), truth(vb)) << "run " << run << ": " << TreeEval::show(va) << " vs " << TreeEval::show(vb);
        } else if (goal != 0) {
            EXPECT_TRUE(TreeEval::same(va, coerce(vb, va.ty)) && is_floating(va.ty) == is_floating(vb.ty))
                << "run " << run << ": " << TreeEval::show(va) << " vs " << TreeEval::show(vb);
        }
        // Memory and calls must agree for every goal, also where the value is ignored.
        EXPECT_EQ(a.state(), b.state()) << "run " << run << ": the effects differ";
        if (!failed_before && ::testing::Test::HasFailure())
            return compared;
    }
    return compared;
}

}  // namespace testsupport
