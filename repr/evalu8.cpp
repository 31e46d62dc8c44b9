// The constant folder.
//
// The walk folds a tree bottom-up in place; the node folder computes one
// operator on constant operands as the target does: integers in 64-bit two's
// complement (never trapping the host: no division by zero, no signed
// overflow, no over-wide shifts), floating values on the x87 unit in the
// extended format, each result rounded to its width when stored. A fold that
// raises a floating exception flag is cancelled unless folding is required.
//
// This file is compiled with -frounding-math -fsignaling-nans
// -ffp-contract=off, so that the floating operations are performed at run
// time, as written and in order.
#include "repr/evalu8.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/err.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/cpp.h"
#include "parser/exp2.h"
#include "parser/msc.h"
#include "repr/complex.h"
#include "repr/el.h"
#include "repr/type.h"

// The module's state: the folding switches, the comparison mode and the
// nesting depth of the folder.
struct Evalu8State {
    // Number of active callers that need a value at all costs. While it is above zero,
    // evalu8_fold_node keeps a result even if computing it raised floating flags.
    int evalu8_must_fold = 0;
    // Number of active callers that allow sizeof leaves to become constants. At zero the walk
    // leaves op_sizeof nodes alone.
    int evalu8_sizeof_ok = 0;
    // CMP_ bits that relax the tree comparison. trees_equal_in_mode sets them and puts them back
    // to 0, and types_match may clear CMP_signedness during a comparison.
    uint32_t expr_compare_mode = 0;
    // Number of fold_special calls currently on the stack, compared with EVALU8_MAX_DEPTH in fold.
    int evalu8_depth = 0;
};
static Evalu8State evalu8_state;

// The switches are reached through references bound to the members of evalu8_state. A reset must
// therefore assign into that object, as evalu8_reset does, and not replace it with another one.
int &evalu8_must_fold = evalu8_state.evalu8_must_fold;
int &evalu8_sizeof_ok = evalu8_state.evalu8_sizeof_ok;
uint32_t &expr_compare_mode = evalu8_state.expr_compare_mode;
static int &evalu8_depth = evalu8_state.evalu8_depth;

void evalu8_reset()
{
    evalu8_state = Evalu8State{};
}

// Nesting of the operators that the walk folds by recursion; a deeper
// subtree is left as it is rather than exhausting the stack.
enum : int { EVALU8_MAX_DEPTH = 2000 };

// Numbers of the expression module's checks made here, reported as module
// "el"; fixed, so that a report names its check whatever edits the file sees,
// and above the numbers of the expression module's own file.
enum : int {
    EL_IE_pointer_value_code = 1188,
    EL_IE_int_value_type = 1209,
    EL_IE_int_value_code = 1238,
    EL_IE_int_value_null = 1243,
    EL_IE_int_value_op = 1250,
    EL_IE_float_value_op = 1265,
    EL_IE_is_small_code = 1287,
    EL_IE_compare_width_type = 1308,
    EL_IE_compare_width = 1322,
    EL_IE_compare_width_code = 1326,
    EL_IE_leaves_equal_op = 1382,
    EL_IE_trees_equal_left = 1400,
};

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    EVALU8_IE_var_outside_cpp_front = 166,
    EVALU8_IE_var_not_const = 168,
    EVALU8_IE_truth_operator = 283,
    EVALU8_IE_truth_struct = 240,
    EVALU8_IE_truth_type = 279,
    EVALU8_IE_is_true_null = 296,
    EVALU8_IE_is_zero_null = 320,
    EVALU8_IE_strip_unary = 587,
    EVALU8_IE_float_right_operand = 647,
    EVALU8_IE_float_widths = 650,
    EVALU8_IE_float_remainder_operand = 727,
    EVALU8_IE_divmod_size = 1513,
    EVALU8_IE_add_operand_16 = 861,
    EVALU8_IE_add_operand = 868,
    EVALU8_IE_sub_operand = 1055,
    EVALU8_IE_rotate_size = 2019,
    EVALU8_IE_pair_size = 1596,
    EVALU8_IE_cimag_operand = 1923,
    EVALU8_IE_high_half_size = 1982,
    EVALU8_IE_mul_operand = 1222,
    EVALU8_IE_fold_node_shape = 613,
    EVALU8_IE_fpu_stack_left = 1192,
    EVALU8_IE_cond_shape = 1330,
};

void evalu8_assert(int line)
{
    fatal_internal_error("evalu8", line);
}

#define EL_CHECK(cond, number) do { if (!(cond)) el_assert(number); } while (0)

// ---------------------------------------------------------------------------
// Types of nodes and the value field

static uint32_t node_code(const ExprNode *e)
{
    // In front-end mode the type code comes from the counted type node, and a node without a type
    // counts as void. In back-end mode the code sits in the low bits of eflags, so the same node
    // must not be read under the wrong mode.
    if (el_frontend_mode)
        return e->type ? tybasic(e->type->ty) : ty_void;
    return e->eflags & TY_MASK_CODE;
}

static uint32_t attr(uint32_t code) { return ty_attr_table[code & 0xFF]; }
static bool is_floating_code(uint32_t code) { return code >= ty_float && code <= ty_cldouble; }
static bool is_vector_code(uint32_t code) { return code >= ty_float4 && code <= ty_ullong2; }

// Floating classes and widths.
enum { CL_real, CL_imag, CL_complex };
// The widths index part_size, so the order of the two must stay in step. The class values above
// are used as numbers too: fold_float_binary builds its case key from them.
enum { W_single, W_double, W_ext };

// Relies on the type codes being ordered real, then imaginary, then complex. The answer has
// meaning only for codes that pass is_floating_code.
static int fp_class(uint32_t code)
{
    if (code >= ty_cfloat)
        return CL_complex;
    return code >= ty_ifloat ? CL_imag : CL_real;
}

// Codes not listed fall to double width, which covers the plain, alias, imaginary and complex
// double types.
static int fp_width(uint32_t code)
{
    switch (code) {
    case ty_float: case ty_ifloat: case ty_cfloat: return W_single;
    case ty_ldouble: case ty_ildouble: case ty_cldouble: return W_ext;
    default: return W_double;
    }
}

// Bytes of one stored part. Extended parts are packed at 10 bytes without padding, so the
// imaginary part of a complex extended value starts at byte 10, not at the host's sizeof(long
// double).
static const int part_size[3] = {4, 8, 10};

static long double load_ext(const unsigned char *p)
{
    // Starts from zero because only the 10 meaningful bytes are copied; the host's long double may
    // be larger, and its padding would otherwise be indeterminate.
    long double v = 0;
    memcpy(&v, p, 10);
    return v;
}

// A stored part widened to extended: a single or double is loaded by the
// unit (which may raise invalid for a signalling NaN, or denormal).
static long double read_part(const unsigned char *value, int w, int idx)
{
    // Parts follow one another in the value field, so part 1 of a double pair starts at byte 8.
    // The bytes go through memcpy because a part need not be aligned for its type.
    const unsigned char *p = value + part_size[w] * idx;
    if (w == W_single) {
        // The volatile object forces a real load at run time, so that flags raised by widening the
        // value show up in the status that evalu8_fold_node reads afterwards.
        volatile float f;
        float g;
        memcpy(&g, p, 4);
        f = g;
        return f;
    }
    if (w == W_double) {
        volatile double d;
        double g;
        memcpy(&g, p, 8);
        d = g;
        return d;
    }
    return load_ext(p);
}

// A part rounded to its width by the unit's store.
static void write_part(unsigned char *value, int w, int idx, long double v)
{
    // The cast rounds the extended result to the stored width, and the volatile store makes that
    // happen at run time. Overflow, underflow or inexact results therefore appear in the status
    // flags at this point, not in the extended operation before it.
    unsigned char *p = value + part_size[w] * idx;
    if (w == W_single) {
        volatile float f = (float)v;
        float g = f;
        memcpy(p, &g, 4);
    } else if (w == W_double) {
        volatile double d = (double)v;
        double g = d;
        memcpy(p, &g, 8);
    } else {
        memcpy(p, &v, 10);
    }
}

// Sign flips and absolute values change the sign bit only.
static void flip_sign(unsigned char *value, int w, int idx)
{
    // The sign is the top bit of the last byte of a little-endian part. For part 1 of a double
    // pair this is byte 8 * 1 + 8 - 1 = 15.
    value[part_size[w] * idx + part_size[w] - 1] ^= 0x80;
}

// Negates by flipping bit 7 of byte 9, without arithmetic. Unlike 0 - v this turns +0 into -0,
// raises no exception flag by an operation, and also flips the sign of a NaN.
static long double neg(long double v)
{
    unsigned char b[16] = {};
    memcpy(b, &v, 10);
    b[9] ^= 0x80;
    return load_ext(b);
}

// Looks at the bits instead of loading the value, so a signalling NaN can be recognised without
// raising invalid. A NaN has an exponent of all ones and a nonzero fraction; a zero fraction means
// infinity.
static bool part_is_nan(const unsigned char *value, int w, int idx)
{
    const unsigned char *p = value + part_size[w] * idx;
    if (w == W_single) {
        uint32_t u;
        memcpy(&u, p, 4);
        return (u & 0x7F800000u) == 0x7F800000u && (u & 0x7FFFFFu);
    }
    if (w == W_double) {
        uint64_t u;
        memcpy(&u, p, 8);
        return (u & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (u & 0xFFFFFFFFFFFFFull);
    }
    // The extended format stores its integer bit explicitly as the top bit of the 64-bit
    // significand. It is masked out, since it is set for infinities as well and says nothing about
    // the fraction.
    uint64_t m;
    uint16_t se;
    memcpy(&m, p, 8);
    memcpy(&se, p + 8, 2);
    return (se & 0x7FFF) == 0x7FFF && (m & 0x7FFFFFFFFFFFFFFFull);
}

// The volatile copies in these four helpers keep the compiler from computing the result in
// advance, so rounding and exception flags come from the running unit.
static long double ext_add(long double a, long double b) { volatile long double x = a, y = b; return x + y; }
static long double ext_sub(long double a, long double b) { volatile long double x = a, y = b; return x - y; }
static long double ext_mul(long double a, long double b) { volatile long double x = a, y = b; return x * y; }
static long double ext_div(long double a, long double b) { volatile long double x = a, y = b; return x / y; }

// Writes 8 bytes and leaves the rest of the field as it was. The folder relies on its output
// buffer being zeroed beforehand, so bytes from 8 on stay 0 unless an operator fills them.
static void put_int(unsigned char *value, int64_t v) { memcpy(value, &v, 8); }
// Zero-extends: a 32-bit result of 0xFFFFFFFF is stored as 0x00000000FFFFFFFF, and its sign comes
// back when the value is read through a signed type.
static void put_u32(unsigned char *value, uint32_t v) { put_int(value, (int64_t)(uint64_t)v); }

// ---------------------------------------------------------------------------
// Constant values read by type

static int64_t int_value_by_code(ExprNode *e, uint32_t code, TypeNode *type);

// Cuts the stored value to the pointer's size in the target's size table and zero-extends it,
// since pointers have no sign. A size other than 2, 4 or 8 is an internal error.
static int64_t pointer_value(const ExprNode *e, uint32_t code)
{
    uint64_t v = (uint64_t)expr_value_int(e);
    switch (ty_size_table[code]) {
    case 2: return (int64_t)(v & 0xFFFF);
    case 4: return (int64_t)(v & 0xFFFFFFFF);
    case 8: return (int64_t)v;
    default: el_assert(EL_IE_pointer_value_code);
    }
}

// Reads the value field as its type holds it: bits above the type's width are dropped, then the
// rest is sign- or zero-extended to 64 bits. The stored bits 0xFFFFFFFF read as -1 for a 4-byte
// ty_int and as 4294967295 for ty_uint. Folds may thus leave surplus high bits in a constant,
// because each read through here removes them.
static int64_t int_value_by_code(ExprNode *e, uint32_t code, TypeNode *type)
{
    uint64_t v = (uint64_t)expr_value_int(e);
    switch (code) {
    case ty_bool: case ty_uchar:
        return (int64_t)(v & 0xFF);
    case ty_char:
        if (settings.flags1 & CFG1_char_unsigned)
            return (int64_t)(v & 0xFF);
        return (int8_t)(v & 0xFF);
    case ty_schar:
        return (int8_t)(v & 0xFF);
    case ty_char16: case ty_wchar: case ty_ushort:
        return (int64_t)(v & 0xFFFF);
    case ty_short:
        return (int16_t)(v & 0xFFFF);
    case ty_enum:
        // An enum is read as its underlying type, found in type->next. Only front-end nodes carry
        // that link, so an enum code in back-end mode is an internal error.
        EL_CHECK(el_frontend_mode && type && type->next, EL_IE_int_value_type);
        return int_value_by_code(e, tybasic(type->next->ty), type->next);
    case ty_int:
        if (ty_size_table[ty_int] == 2)
            return (int16_t)(v & 0xFFFF);
        return (int32_t)(uint32_t)v;
    case ty_uint:
        if (ty_size_table[ty_int] == 2)
            return (int64_t)(v & 0xFFFF);
        return (int64_t)(v & 0xFFFFFFFF);
    case ty_long:
        return (int32_t)(uint32_t)v;
    case ty_ulong: case ty_dchar: case ty_far_ptr: case ty_huge_ptr: case ty_handle_ptr: case ty_void:
        return (int64_t)(v & 0xFFFFFFFF);
    case ty_llong: case ty_ullong: case ty_cent: case ty_ucent:
        return (int64_t)v;
    case ty_nullptr: case ty_ptr: case ty_ss_ptr: case ty_cs_ptr:
        return pointer_value(e, code);
    case ty_memptr:
        // A member pointer is read as the type msc_backend_type gives for it. The inner call gets
        // a null type, so a second member-pointer code there cannot recurse again.
        if (el_frontend_mode && type)
            return int_value_by_code(e, tybasic(msc_backend_type(type)), nullptr);
        break;
    default:
        // A floating constant is read as the integer it converts to. Complex values yield 0,
        // because expr_const_float_value returns 0 for them.
        if (is_floating_code(code))
            return cplx_fpu_to_int64(expr_const_float_value(e));
        break;
    }
    // After a reported error, trees may hold constants of types with no integer reading, so 0 is
    // returned. Without an error such a type is an internal error.
    if (err_count)
        return 0;
    el_assert(EL_IE_int_value_code);
}

int64_t expr_const_int_value(ExprNode *e)
{
    EL_CHECK(e, EL_IE_int_value_null);
    // A sizeof leaf is turned into a constant in place, whatever evalu8_sizeof_ok says. The size
    // is fetched first, because the node's fields are about to be overwritten, and the whole value
    // is cleared so no old bytes remain above it.
    if (e->op == op_sizeof) {
        uint32_t size = typenode_size(e->sym->type);
        e->op = op_const;
        memset(e->value, 0, sizeof e->value);
        expr_set_value_int(e, size);
    }
    EL_CHECK(e->op == op_const, EL_IE_int_value_op);
    return int_value_by_code(e, node_code(e), el_frontend_mode ? e->type : nullptr);
}

// Reads the node through its type node even when the caller runs in back-end mode. The mode is
// global, so it has to be put back before returning.
int64_t expr_const_int_value_fe(ExprNode *e)
{
    bool saved = el_frontend_mode;
    el_frontend_mode = true;
    int64_t v = expr_const_int_value(e);
    el_frontend_mode = saved;
    return v;
}

// Gives the first part widened to extended. Integer and complex constants return 0, so
// evalu8_fold_node can call this on any constant operand without checking its type first.
long double expr_const_float_value(ExprNode *e)
{
    EL_CHECK(e && e->op == op_const, EL_IE_float_value_op);
    switch (node_code(e)) {
    case ty_float: case ty_ifloat:
        return read_part(e->value, W_single, 0);
    case ty_double: case ty_double_alias: case ty_idouble:
        return read_part(e->value, W_double, 0);
    case ty_ldouble: case ty_ildouble:
        return load_ext(e->value);
    default:
        return 0;
    }
}

// Compares the value, sign-extended from the size of its type, with k. Signedness of the type is
// ignored: an unsigned char of 255 matches k = -1 and not k = 255.
int expr_const_is_small(ExprNode *e, int k)
{
    uint64_t v = (uint64_t)expr_value_int(e);
    int64_t s;
    switch (ty_size_table[node_code(e)]) {
    case 1: s = (int8_t)(v & 0xFF); break;
    case 2: s = (int16_t)(v & 0xFFFF); break;
    case 4: s = (int32_t)(uint32_t)v; break;
    case 8: s = (int64_t)v; break;
    default: el_assert(EL_IE_is_small_code);
    }
    return s == k;
}

int expr_const_fits_32(ExprNode *e)
{
    int64_t v = expr_value_int(e);
    // Only 8-byte types can fail: the value must equal its low 32 bits sign-extended. So -1 fits,
    // while 0x80000000 in an 8-byte type does not, because it would come back negative.
    return !(ty_size_table[node_code(e)] == 8 && v != (int64_t)(int32_t)(uint32_t)(uint64_t)v);
}

// ---------------------------------------------------------------------------
// Tree comparison

// The number of value bytes that two constants of this type compare.
static int const_compare_width(uint32_t code, TypeNode *type)
{
    switch (code) {
    case ty_bool: case ty_char: case ty_schar: case ty_uchar: return 1;
    case ty_char16: case ty_short: case ty_wchar: case ty_ushort: return 2;
    case ty_enum:
        EL_CHECK(el_frontend_mode && type && type->next, EL_IE_compare_width_type);
        return const_compare_width(tybasic(type->next->ty), type->next);
    case ty_int: case ty_uint: return ty_size_table[ty_int] == 2 ? 2 : 4;
    case ty_long: case ty_ulong: case ty_dchar: return 4;
    case ty_llong: case ty_ullong: return 8;
    case ty_float: case ty_ifloat: return 4;
    case ty_double: case ty_double_alias: case ty_idouble: case ty_cfloat: return 8;
    case ty_ldouble: case ty_ildouble: return 10;
    case ty_cdouble: case ty_cent: case ty_ucent: return 16;
    case ty_cldouble: return 20;
    case ty_nullptr: case ty_ptr: case ty_ss_ptr: case ty_cs_ptr: {
        int n = ty_size_table[code];
        if (n == 2 || n == 4 || n == 8)
            return n;
        el_assert(EL_IE_compare_width);
    }
    case ty_far_ptr: case ty_huge_ptr: case ty_handle_ptr: return ty_size_table[code];
    case ty_void: return 0;
    default: el_assert(EL_IE_compare_width_code);
    }
}

// Types agree if they are the same node or have the same code and modifiers. Otherwise the
// modifiers must match, unless CMP_no_mods is set, and the basic codes must fall in the same class
// of ty_samesize_table.
static bool types_match(const ExprNode *a, const ExprNode *b)
{
    uint32_t ta, tb;
    if (el_frontend_mode) {
        if (a->type == b->type)
            return true;
        if (!a->type || !b->type)
            return false;
        ta = a->type->ty;
        tb = b->type->ty;
    } else {
        ta = a->eflags;
        tb = b->eflags;
    }
    if (ta == tb)
        return true;
    if (!(expr_compare_mode & CMP_no_mods) && (ta & ~TY_MASK_CODE) != (tb & ~TY_MASK_CODE))
        return false;
    uint32_t ca = tybasic(ta), cb = tybasic(tb);
    if (ca < TY_COUNT && cb < TY_COUNT && ty_samesize_table[ca] == ty_samesize_table[cb])
        return true;
    // CMP_signedness is used up by its first success, so one comparison tolerates a single node
    // pair that differs in signedness. A second such pair makes the trees unequal.
    if ((expr_compare_mode & CMP_signedness) && ty_unsigned_table[ca] == ty_unsigned_table[cb]) {
        expr_compare_mode &= ~(uint32_t)CMP_signedness;
        return true;
    }
    return false;
}

// Different symbols can still match under CMP_same_seq if they share a sequence number. Zero does
// not count as a number, so two symbols that both have seq 0 stay distinct.
static bool symbols_match(const ExprNode *a, const ExprNode *b)
{
    if (a->sym == b->sym)
        return true;
    return (expr_compare_mode & CMP_same_seq) && a->sym && b->sym && a->sym->seq && a->sym->seq == b->sym->seq;
}

static bool leaves_equal(ExprNode *a, ExprNode *b)
{
    switch (a->op) {
    case op_sizeof: case op_relconst: case op_var:
        return a->offset == b->offset && symbols_match(a, b);
    case op_const: {
        if (expr_compare_mode & CMP_any_const)
            return true;
        int n = const_compare_width(node_code(a), el_frontend_mode ? a->type : nullptr);
        return memcmp(a->value, b->value, n) == 0;
    }
    case op_string: case op_bytes: case op_leaf173:
        // Strings compare by bytes over the stored length, so embedded zeros count. The length
        // test comes first, which bounds memcmp for both sides, and an empty string skips memcmp
        // and its pointers altogether.
        return a->length == b->length && a->offset == b->offset &&
               (a->length == 0 || memcmp(a->string, b->string, a->length) == 0);
    case op_leaf141: case op_leaf153: case op_leaf156: case op_leaf161: case op_leaf162:
        return true;
    default:
        el_assert(EL_IE_leaves_equal_op);
    }
}

int expr_trees_equal(ExprNode *a, ExprNode *b)
{
    // Right operands are compared before left ones, as the pending pairs
    // are taken last in, first out.
    std::vector<std::pair<ExprNode *, ExprNode *>> pending{{a, b}};
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        // Shared subtrees, and two null operands, are equal without a look inside. The next test
        // then rejects a pair in which just one side is null.
        if (x == y)
            continue;
        if (!x || !y || x->op != y->op || !types_match(x, y))
            return 0;
        if (op_is_binary(x->op) || op_is_unary(x->op)) {
            // A front-end operator must have a left operand. In back-end mode null operands may
            // occur and are settled when the pair is popped.
            if (el_frontend_mode)
                EL_CHECK(x->left && y->left, EL_IE_trees_equal_left);
            pending.push_back({x->left, y->left});
            if (op_is_binary(x->op))
                pending.push_back({x->right, y->right});
            continue;
        }
        if (!leaves_equal(x, y))
            return 0;
    }
    return 1;
}

static int trees_equal_in_mode(ExprNode *a, ExprNode *b, uint32_t mode)
{
    // The mode is a module variable because types_match both reads and clears it during the walk.
    // It is set to 0 afterwards, not to its earlier value, so these wrappers are not meant to be
    // nested.
    expr_compare_mode = mode;
    int r = expr_trees_equal(a, b);
    expr_compare_mode = 0;
    return r;
}

int expr_trees_equal_nomods(ExprNode *a, ExprNode *b) { return trees_equal_in_mode(a, b, CMP_no_mods); }
int expr_trees_equal_mode6(ExprNode *a, ExprNode *b) { return trees_equal_in_mode(a, b, CMP_no_mods | CMP_same_seq); }
int expr_trees_equal_unsigned(ExprNode *a, ExprNode *b) { return trees_equal_in_mode(a, b, CMP_signedness); }

// Follows left operands in a loop and recurses into right ones, so long left-leaning chains use
// little stack. The type is tested on entry, that is for the root and each right operand; nodes
// reached along the left side are judged by their EF_dependent flag.
int expr_is_template_dependent(ExprNode *e)
{
    if (e && e->type && typenode_is_dependent(e->type))
        return 1;
    while (e) {
        if (e->eflags & EF_dependent)
            return 1;
        if (op_is_binary(e->op)) {
            if (e->right && expr_is_template_dependent(e->right))
                return 1;
            e = e->left;
        } else if (op_is_unary(e->op)) {
            e = e->left;
        } else {
            return 0;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Host floating status

unsigned evalu8_fp_exceptions()
{
    return cplx_fpu_status();
}

void evalu8_fp_clear()
{
    cplx_fpu_clear();
}

// ---------------------------------------------------------------------------
// Truth values

static bool ext_is_true(long double v)
{
    // A NaN is true; it stays a NaN when rounded to a double, so it is
    // recognised by its bits, without a rounding store.
    unsigned char b[16] = {};
    memcpy(b, &v, 10);
    if (part_is_nan(b, W_ext, 0))
        return true;
    // Both +0 and -0 compare equal to zero, so either one is false. An infinity is true.
    return cplx_fpu_compare(v, 0.0L, false) != CPLX_equal;
}

// A complex or vector constant is true if one part is nonzero or a NaN. All parts are searched for
// NaNs by their bits first, so the loads in the second loop do not meet a NaN.
static bool parts_true(const unsigned char *value, int w, int n)
{
    for (int i = 0; i < n; i++)
        if (part_is_nan(value, w, i))
            return true;
    for (int i = 0; i < n; i++)
        if (cplx_fpu_compare(read_part(value, w, i), 0.0L, false) != CPLX_equal)
            return true;
    return false;
}

// Addresses and strings are true without further tests. A variable is accepted only in C++
// front-end mode and must turn into a constant when its value is inlined, which changes the node
// itself.
int evalu8_const_is_true(ExprNode *e)
{
    switch (e ? e->op : (unsigned)op_none) {
    case op_relconst:
    case op_string:
        return 1;
    case op_var:
        if (!(settings.flags3 & CFG3_cplusplus) || !el_frontend_mode)
            evalu8_assert(EVALU8_IE_var_outside_cpp_front);
        expr_inline_const_var(e);
        if (e->op != op_const)
            evalu8_assert(EVALU8_IE_var_not_const);
        break;
    case op_const:
        break;
    default:
        evalu8_assert(EVALU8_IE_truth_operator);
    }
    uint32_t code = node_code(e);
    // The value is judged as its type holds it: bits beyond the type's width
    // left by a wrapping fold do not make a zero true.
    if ((code <= ty_uchar) || (code >= ty_char16 && code <= ty_ullong) ||
        (code >= ty_ptr && code <= ty_handle_ptr && code != ty_far16_ptr))
        return expr_const_int_value(e) != 0;
    // A member pointer is judged by its raw value field, not through the back-end type that
    // expr_const_int_value would look up.
    if (code == ty_memptr)
        return expr_value_int(e) != 0;
    if (code >= ty_float && code <= ty_ildouble)
        return ext_is_true(expr_const_float_value(e));
    switch (code) {
    case ty_cfloat: return parts_true(e->value, W_single, 2);
    case ty_cdouble: case ty_double2: return parts_true(e->value, W_double, 2);
    case ty_cldouble: return parts_true(e->value, W_ext, 2);
    case ty_void: return 0;
    case ty_struct:
        // A class value can get here after a failed conversion that was already reported; it then
        // counts as false. Without an earlier error it is an internal error.
        if (!err_count)
            evalu8_assert(EVALU8_IE_truth_struct);
        return 0;
    case ty_float4: return parts_true(e->value, W_single, 4);
    case ty_cent: case ty_ucent: case ty_schar16: case ty_uchar16: case ty_short8:
    case ty_ushort8: case ty_long4: case ty_ulong4: case ty_llong2: case ty_ullong2:
        for (int i = 0; i < 16; i++)
            if (e->value[i])
                return 1;
        return 0;
    default:
        evalu8_assert(EVALU8_IE_truth_type);
    }
}

// The final value of a chain of comma and destructor-list nodes.
static ExprNode *final_value(ExprNode *e, int line)
{
    // Both node kinds yield their right operand, so the loop follows right links. The line
    // argument is the caller's check number, reported when the chain ends in a null pointer.
    for (;;) {
        if (!e)
            evalu8_assert(line);
        if (e->op != op_comma && e->op != op_dtor_list)
            return e;
        e = e->right;
    }
}

// Answers whether the value is known to be true, looking through commas: (f(), 1) qualifies. The
// left operands of the chain may have side effects, so a caller may not simply drop the tree on a
// yes.
int evalu8_is_true_const(ExprNode *e)
{
    e = final_value(e, EVALU8_IE_is_true_null);
    if (e->op != op_const && e->op != op_relconst && e->op != op_string)
        return 0;
    return evalu8_const_is_true(e);
}

// Addresses and strings are not constants in this sense, so they answer no here, just as they
// answer yes in evalu8_is_true_const. A tree of unknown value answers no to both questions.
int evalu8_is_zero_const(ExprNode *e)
{
    e = final_value(e, EVALU8_IE_is_zero_null);
    return e->op == op_const && !evalu8_const_is_true(e);
}

// Replaces a node by its left operand, which takes the given type. For a binary node the right
// operand is released along with it.
ExprNode *evalu8_strip_unary(ExprNode *e, TypeNode *type)
{
    if (!e || !(op_is_unary(e->op) || op_is_binary(e->op)) || !e->left)
        evalu8_assert(EVALU8_IE_strip_unary);
    ExprNode *l = e->left;
    // The type is handed over before e is released, since callers pass e->type itself. The left
    // link is cut next, or releasing e would release the returned operand too.
    expr_replace_type(l, type);
    e->left = nullptr;
    expr_free_tree(e);
    return l;
}

// ---------------------------------------------------------------------------
// The node folder

namespace {

// What an operator is given: the operands, their readings, and the value
// field it writes into. A unary node has no right operand, r = 0, rf = 0 and
// right code 0.
struct Operands {
    ExprNode *e;
    ExprNode *left, *right;
    int64_t l, r;
    long double lf, rf;
    uint32_t lcode, rcode;
    bool is_unsigned;
    unsigned char *out;
};

enum Result { NOT_FOLDED, FOLDED };

int size_of(uint32_t code)
{
    return ty_size_table[code & 0xFF];
}

bool is_true(ExprNode *c) { return evalu8_const_is_true(c) != 0; }

// A pair of parts, or one number of a real or imaginary operand.
struct Fp {
    int cls, w;
    long double re, im;   // R: re; I: the coefficient in im; C: both
};

// Reads each operand into one shape: a real number lands in re, an imaginary coefficient in im,
// and the field that does not apply stays 0.
Fp read_fp(ExprNode *c)
{
    uint32_t code = node_code(c);
    Fp v{fp_class(code), fp_width(code), 0, 0};
    if (v.cls == CL_complex) {
        v.re = read_part(c->value, v.w, 0);
        v.im = read_part(c->value, v.w, 1);
    } else if (v.cls == CL_imag) {
        v.im = read_part(c->value, v.w, 0);
    } else {
        v.re = read_part(c->value, v.w, 0);
    }
    return v;
}

// Writes one part for real and imaginary results alike and a second part for complex ones. For a
// single part the distinction between real and imaginary lies in the node's type, not in the
// bytes.
void write_fp(unsigned char *out, int cls, int w, long double x, long double y)
{
    write_part(out, w, 0, x);
    if (cls == CL_complex)
        write_part(out, w, 1, y);
}

// +0 added to a part (a negative zero becomes positive zero).
long double plus0(long double v) { return ext_add(v, 0.0L); }

// The complex routine of the width on x and y.
void complex_routine(unsigned char *out, int w, bool divide, long double a, long double b, long double c,
                     long double d)
{
    // The narrowing casts lose nothing, since the parts were read from this same width. The
    // routine of the matching width is used so that its intermediate steps follow that width's own
    // rules.
    if (w == W_single) {
        CplxF x{(float)a, (float)b}, y{(float)c, (float)d};
        CplxF r = divide ? cplx_div_f(x, y) : cplx_mul_f(x, y);
        memcpy(out, &r.re, 4);
        memcpy(out + 4, &r.im, 4);
    } else if (w == W_double) {
        CplxD x{(double)a, (double)b}, y{(double)c, (double)d};
        CplxD r = divide ? cplx_div_d(x, y) : cplx_mul_d(x, y);
        memcpy(out, &r.re, 8);
        memcpy(out + 8, &r.im, 8);
    } else {
        CplxLD r = divide ? cplx_div_ld({a, b}, {c, d}) : cplx_mul_ld({a, b}, {c, d});
        memcpy(out, &r.re, 10);
        memcpy(out + 10, &r.im, 10);
    }
}

// Addition, subtraction, multiplication and division of floating operands.
void fold_float_binary(Operands &o, unsigned op)
{
    if (!is_floating_code(o.rcode))
        evalu8_assert(EVALU8_IE_float_right_operand);
    Fp a = read_fp(o.left), b = read_fp(o.right);
    // Both operands must have been converted to one width before folding; mixed widths are an
    // internal error, not something to repair here.
    if (a.w != b.w)
        evalu8_assert(EVALU8_IE_float_widths);
    int w = a.w;
    // Single and double parts are exact in extended, so the routine operands
    // are rebuilt from them without rounding.
    long double l = a.cls == CL_imag ? a.im : a.re, r = b.cls == CL_imag ? b.im : b.re;
    // Gives each pair of classes its own number from 0 to 8: real times 3 plus imaginary is RI =
    // 1, complex with complex is CC = 2 * 3 + 2 = 8. The constants below must agree with the CL_
    // values.
    int key = a.cls * 3 + b.cls;
    const int RR = 0, RI = 1, RC = 2, IR = 3, II = 4, IC = 5, CR = 6, CI = 7, CC = 8;
    unsigned char *out = o.out;
    switch (op) {
    case op_add:
        switch (key) {
        // Real and imaginary are kept apart instead of being widened to complex with a zero part,
        // so signs of zero, infinities and NaNs are not disturbed by parts that do not exist. Here
        // i*l + i*r is the single coefficient l + r.
        case RR: case II: write_fp(out, CL_real, w, ext_add(l, r), 0); break;
        case RI: write_fp(out, CL_complex, w, l, r); break;
        case RC: write_fp(out, CL_complex, w, ext_add(l, b.re), plus0(b.im)); break;
        case IR: write_fp(out, CL_complex, w, r, l); break;
        case IC: write_fp(out, CL_complex, w, plus0(b.re), ext_add(l, b.im)); break;
        case CR: write_fp(out, CL_complex, w, ext_add(a.re, r), a.im); break;
        case CI: write_fp(out, CL_complex, w, a.re, ext_add(a.im, r)); break;
        case CC: write_fp(out, CL_complex, w, ext_add(a.re, b.re), ext_add(a.im, b.im)); break;
        }
        break;
    case op_sub:
        switch (key) {
        case RR: case II: write_fp(out, CL_real, w, ext_sub(l, r), 0); break;
        // l - i*r has no common part to compute, so it becomes the pair (l, -r). The sign is
        // flipped by neg, which gives -0 for a zero r.
        case RI: write_fp(out, CL_complex, w, l, neg(r)); break;
        case RC: write_fp(out, CL_complex, w, ext_sub(l, b.re), neg(b.im)); break;
        case IR: write_fp(out, CL_complex, w, neg(r), l); break;
        case IC: write_fp(out, CL_complex, w, neg(b.re), ext_sub(l, b.im)); break;
        case CR: write_fp(out, CL_complex, w, ext_sub(a.re, r), a.im); break;
        case CI: write_fp(out, CL_complex, w, a.re, ext_sub(a.im, r)); break;
        case CC: write_fp(out, CL_complex, w, ext_sub(a.re, b.re), ext_sub(a.im, b.im)); break;
        }
        break;
    case op_mul:
        switch (key) {
        case RR: case RI: case IR: write_fp(out, CL_real, w, ext_mul(l, r), 0); break;
        // The product of two imaginary numbers is real and negative: 2i * 3i is computed as (-2) *
        // 3 = -6.
        case II: write_fp(out, CL_real, w, ext_mul(neg(l), r), 0); break;
        case RC: write_fp(out, CL_complex, w, ext_mul(l, b.re), ext_mul(l, b.im)); break;
        case IC: write_fp(out, CL_complex, w, ext_mul(neg(l), b.im), ext_mul(l, b.re)); break;
        case CR: write_fp(out, CL_complex, w, ext_mul(a.re, r), ext_mul(a.im, r)); break;
        case CI: write_fp(out, CL_complex, w, ext_mul(neg(a.im), r), ext_mul(a.re, r)); break;
        case CC: complex_routine(out, w, false, a.re, a.im, b.re, b.im); break;
        }
        break;
    case op_div:
        switch (key) {
        case RR: case IR: case II: write_fp(out, CL_real, w, ext_div(l, r), 0); break;
        // Dividing by i negates: 6 / 2i is -3i, computed as (-6) / 2. For II and IR the factor i
        // cancels or stays in the type, so the plain quotient is enough.
        case RI: write_fp(out, CL_real, w, ext_div(neg(l), r), 0); break;
        case RC: complex_routine(out, w, true, l, 0.0L, b.re, b.im); break;
        case IC: complex_routine(out, w, true, 0.0L, l, b.re, b.im); break;
        case CR: write_fp(out, CL_complex, w, ext_div(a.re, r), ext_div(a.im, r)); break;
        // (a + bi) / (r*i) equals b/r - (a/r)i. For (4 + 6i) / 2i this gives 3 - 2i.
        case CI: write_fp(out, CL_complex, w, ext_div(a.im, r), ext_div(neg(a.re), r)); break;
        case CC: complex_routine(out, w, true, a.re, a.im, b.re, b.im); break;
        }
        break;
    }
}

// The remainder of one part by the divisor, in the width.
long double part_remainder(int w, long double x, long double y)
{
    // Single and double remainders use the truncating fmod, whose result has the sign of the
    // dividend: -7 by 2 gives -1.
    if (w == W_single)
        return std::fmod((float)x, (float)y);
    if (w == W_double)
        return std::fmod((double)x, (double)y);
    return cplx_fpu_prem(x, y);
}

void fold_float_remainder(Operands &o)
{
    int w = fp_width(o.lcode);
    long double divisor = read_part(o.right->value, w, 0);
    if (fp_class(o.lcode) != CL_complex) {
        write_part(o.out, w, 0, part_remainder(w, read_part(o.left->value, w, 0), divisor));
        return;
    }
    // A complex dividend needs a real or imaginary divisor of its own width. Each part is then
    // reduced separately by that one divisor.
    if (!is_floating_code(o.rcode) || fp_class(o.rcode) == CL_complex || fp_width(o.rcode) != w)
        evalu8_assert(EVALU8_IE_float_remainder_operand);
    write_part(o.out, w, 0, part_remainder(w, read_part(o.left->value, w, 0), divisor));
    write_part(o.out, w, 1, part_remainder(w, read_part(o.left->value, w, 1), divisor));
}

// Division, remainder and quotient-with-remainder.
void fold_division(Operands &o, unsigned op)
{
    bool floating = attr(o.lcode) & (TYA_real | TYA_complex | TYA_imaginary);
    // Floating division by zero is let through, because it has a defined result and raises a flag
    // that evalu8_fold_node handles. An integer division, or a remainder of either kind, by zero
    // is reported here, and the node still folds, to 0.
    if (!is_true(o.right) && (op != op_div || !floating)) {
        err_error(MSG_divide_by_zero);
        return;    // the value stays 0
    }
    uint64_t ql, rem;
    if (o.is_unsigned) {
        uint64_t a = (uint64_t)o.l, b = (uint64_t)o.r;
        if (b == 0)
            return;   // a floating divisor that truncates to 0
        ql = a / b;
        // Taken when either operand is unsigned or a pointer. Both values were extended to 64 bits
        // by their own types before this point, and the arithmetic then runs on the full 64 bits.
        rem = a - ql * b;
    } else if (floating) {
        if (op == op_mod)
            fold_float_remainder(o);
        else if (op == op_div)
            fold_float_binary(o, op);
        return;
    } else {
        int64_t a = o.l, b = o.r;
        if (b == 0)
            return;
        // Dividing the most negative 64-bit value by -1 overflows and would trap on the host.
        // Negating in unsigned arithmetic wraps instead, and the remainder by -1 is 0 for every
        // dividend.
        if (b == -1) {
            ql = 0 - (uint64_t)a;   // the most negative value stays itself
            rem = 0;
        } else {
            ql = (uint64_t)(a / b);
            rem = (uint64_t)(a % b);
        }
    }
    if (op == op_div) {
        put_int(o.out, (int64_t)ql);
    } else if (op == op_mod) {
        put_int(o.out, (int64_t)rem);
    } else {
        // The combined result packs the quotient in the low half and the remainder in the high
        // half. For 17 by 5 with 4-byte operands the quotient 3 and remainder 2 give
        // 0x0000000200000003.
        switch (size_of(o.lcode)) {
        case 2: put_int(o.out, (int64_t)((rem << 16) | (ql & 0xFFFF))); break;
        case 4: put_int(o.out, (int64_t)((rem << 32) | (ql & 0xFFFFFFFF))); break;
        case 8: put_int(o.out, (int64_t)ql); put_int(o.out + 8, (int64_t)rem); break;
        default: evalu8_assert(EVALU8_IE_divmod_size);
        }
    }
}

Result fold_add_sub(Operands &o, unsigned op)
{
    uint64_t l = (uint64_t)o.l, r = (uint64_t)o.r;
    uint32_t la = attr(o.lcode), ra = attr(o.rcode);
    if (size_of(ty_int) == 2) {
        // A far pointer keeps its segment; only the 16-bit offset moves.
        if (op == op_add && (la & TYA_far_ptr)) {
            // With a 16-bit int, 0x1234FFFF + 1 gives 0x12340000: the carry out of the offset is
            // lost and does not reach the segment in the upper 16 bits.
            put_int(o.out, (int64_t)((l & 0xFFFF0000) | ((l + r) & 0xFFFF)));
            return FOLDED;
        }
        if (op == op_add && (ra & TYA_far_ptr)) {
            put_int(o.out, (int64_t)((r & 0xFFFF0000) | ((r + l) & 0xFFFF)));
            return FOLDED;
        }
        // The right operand must be 2 bytes wide. A far pointer minus a wider operand, such as
        // another far pointer, falls through to the plain subtraction below.
        if (op == op_sub && (la & TYA_far_ptr) && size_of(o.rcode) == 2) {
            put_int(o.out, (int64_t)((l & 0xFFFF0000) | ((l - r) & 0xFFFF)));
            return FOLDED;
        }
    }
    if (!(la & (TYA_pointer | TYA_integral)))
        evalu8_assert(op == op_sub ? EVALU8_IE_sub_operand
                      : size_of(ty_int) == 2 ? EVALU8_IE_add_operand_16
                                             : EVALU8_IE_add_operand);
    // Done in unsigned arithmetic, so overflow wraps as on the target. The sum is not cut to the
    // type's width: 0xFFFFFFFF + 1 of unsigned ints stores 0x100000000, which int_value_by_code
    // later reads as 0.
    put_int(o.out, (int64_t)(op == op_add ? l + r : l - r));
    return FOLDED;
}

void fold_shift(Operands &o, unsigned op)
{
    // The count is taken as a signed 32-bit number, and counts below 0 or above 63 are caught
    // here, since shifting by them is undefined on the host. Counts between the operand's own
    // width and 63 are shifted as written on the 64-bit value.
    int32_t n = (int32_t)(uint32_t)(uint64_t)o.r;
    uint64_t l = (uint64_t)o.l;
    bool in_range = n >= 0 && n < 64;
    if (op == op_shl) {
        put_int(o.out, in_range ? (int64_t)(l << n) : 0);
    } else if (op == op_btst) {
        // Extracts one bit: bit 3 of 0x0A is 1 and bit 2 is 0. A position outside 0 to 63 gives 0.
        put_int(o.out, in_range ? (int64_t)((l >> n) & 1) : 0);
    } else if (attr(o.lcode) & (TYA_unsigned | TYA_pointer)) {
        put_int(o.out, in_range ? (int64_t)(l >> n) : 0);
    } else {
        // An arithmetic shift: every bit shifted out leaves the sign.
        put_int(o.out, in_range ? o.l >> n : (o.l < 0 ? -1 : 0));
    }
}

// The width must be a power of two, since the count is reduced by masking with bits - 1. A count
// that reduces to 0 returns early, because v >> (bits - 0) would shift a 64-bit value by 64.
uint64_t rotl(uint64_t v, unsigned c, unsigned bits)
{
    uint64_t mask = bits == 64 ? ~0ull : ((1ull << bits) - 1);
    v &= mask;
    c &= bits - 1;
    if (c == 0)
        return v;
    return ((v << c) | (v >> (bits - c))) & mask;
}

void fold_rotate(Operands &o, unsigned op)
{
    uint32_t c = (uint32_t)(uint64_t)o.r;
    // A right rotation is a left rotation by the negated count, which works because rotl reduces
    // it modulo the width. For one byte, right by 1 becomes left by 0xFFFFFFFF & 7 = 7.
    if (op == op_ror)
        c = 0u - c;
    int size = size_of(o.lcode);
    if (size != 1 && size != 2 && size != 4 && size != 8)
        evalu8_assert(EVALU8_IE_rotate_size);
    uint64_t v = rotl((uint64_t)o.l, c, (unsigned)size * 8);
    memcpy(o.out, &v, (size_t)size);
}

// Joins two operands into a value of twice the size, left in the low half and right in the high
// half, the same layout that the combined division produces. Left 1 and right 2 of 4 bytes give
// 0x0000000200000001.
void fold_pair(Operands &o)
{
    uint64_t l = (uint64_t)o.l, r = (uint64_t)o.r;
    switch (size_of(o.lcode)) {
    case 2: put_int(o.out, (int64_t)(((r << 16) | (l & 0xFFFF)) & 0xFFFFFFFF)); break;
    case 4: put_int(o.out, (int64_t)((r << 32) | (l & 0xFFFFFFFF))); break;
    case 8: put_int(o.out, o.l); put_int(o.out + 8, o.r); break;
    default: evalu8_assert(EVALU8_IE_pair_size);
    }
}

void fold_negate_or_abs(Operands &o, unsigned op)
{
    int w = fp_width(o.lcode);
    int parts = fp_class(o.lcode) == CL_complex ? 2 : 1;
    // Negation flips the sign bit of each part and copies the rest unchanged, so it rounds nothing
    // and keeps NaN contents.
    if (op == op_neg) {
        memcpy(o.out, o.left->value, EXPR_VALUE_SIZE);
        for (int i = 0; i < parts; i++)
            flip_sign(o.out, w, i);
        return;
    }
    // For one part the absolute value is a copy with the sign bit cleared. A complex operand has
    // its modulus computed by the routine of its width, and the result is a single part.
    if (parts == 1) {
        memcpy(o.out, o.left->value, (size_t)part_size[w]);
        o.out[part_size[w] - 1] &= 0x7F;
        return;
    }
    long double m;
    if (w == W_single) {
        CplxF z;
        memcpy(&z.re, o.left->value, 4);
        memcpy(&z.im, o.left->value + 4, 4);
        m = cplx_abs_f(z);
    } else if (w == W_double) {
        CplxD z;
        memcpy(&z.re, o.left->value, 8);
        memcpy(&z.im, o.left->value + 8, 8);
        m = cplx_abs_d(z);
    } else {
        m = cplx_abs_ld({load_ext(o.left->value), load_ext(o.left->value + 10)});
    }
    write_part(o.out, w, 0, m);
}

// ---------------------------------------------------------------------------
// Comparisons

bool compare_ints(unsigned op, const Operands &o)
{
    if (o.is_unsigned) {
        uint64_t a = (uint64_t)o.l, b = (uint64_t)o.r;
        switch (op) {
        case op_le: return a <= b;
        case op_gt: return a > b;
        case op_lt: return a < b;
        case op_ge: return a >= b;
        case op_eqeq: return a == b;
        default: return a != b;
        }
    }
    switch (op) {
    case op_le: return o.l <= o.r;
    case op_gt: return o.l > o.r;
    case op_lt: return o.l < o.r;
    case op_ge: return o.l >= o.r;
    case op_eqeq: return o.l == o.r;
    default: return o.l != o.r;
    }
}

// Equal only if both parts are equal. NaNs are looked for by their bits before any load, and a NaN
// anywhere makes the values unequal, so the caller's op_ne then comes out true.
bool complex_equal(const Operands &o)
{
    int w = fp_width(o.lcode);
    for (ExprNode *c : {o.left, o.right})
        for (int i = 0; i < 2; i++)
            if (part_is_nan(c->value, w, i))
                return false;
    for (int i = 0; i < 2; i++)
        if (cplx_fpu_compare(read_part(o.left->value, w, i), read_part(o.right->value, w, i), false) !=
            CPLX_equal)
            return false;
    return true;
}

void fold_compare(Operands &o, unsigned op)
{
    bool floating = attr(o.lcode) & (TYA_real | TYA_imaginary | TYA_complex);
    bool result;
    if (!floating) {
        // The integral meaning of each comparison: a plain relation, or
        // always false (0) or always true (1).
        unsigned iop = rel_integer_table[op - OP_REL_FIRST];
        // The table maps the floating-only relations to integer ones, since integers are never
        // unordered. An entry of 0 or 1 is the answer itself; a larger one is an operator for
        // compare_ints.
        result = iop <= 1 ? iop == 1 : compare_ints(iop, o);
    } else if ((op == op_eqeq || op == op_ne) && fp_class(o.lcode) == CL_complex) {
        result = complex_equal(o) == (op == op_eqeq);
    } else {
        // The negated forms share the computation of their base operator.
        static const uint8_t base_of_negated[12] = {op_gt, op_ge, op_lt, op_le, op_unord, op_lg,
                                                    op_leg, op_ule, op_ul, op_uge, op_ug, op_ue};
        // The negated forms are not the opposite relations when a NaN is involved. For 1.0 against
        // a NaN, op_gt is false, so op_not_gt is true, whereas op_le is false. Hence the base
        // relation is computed first and inverted at the end.
        bool negate = op >= op_not_gt;
        unsigned base = negate ? base_of_negated[op - op_not_gt] : op;
        // The ordering relations, op_lg and op_leg ask for the signalling compare; equality and
        // the relations that accept unordered operands ask for the quiet one. The test base <=
        // op_ge depends on the numbering of the operators.
        bool signalling = base <= op_ge || base == op_lg || base == op_leg;
        int c = cplx_fpu_compare(o.lf, o.rf, signalling);
        bool un = c == CPLX_unordered, lt = c == CPLX_less, eq = c == CPLX_equal, gt = c == CPLX_greater;
        switch (base) {
        case op_le: result = lt || eq; break;
        case op_gt: result = gt; break;
        case op_lt: result = lt; break;
        case op_ge: result = gt || eq; break;
        case op_eqeq: result = eq; break;
        case op_ne: result = !eq; break;
        case op_unord: result = un; break;
        case op_lg: result = lt || gt; break;
        case op_leg: result = !un; break;
        case op_ule: result = un || lt || eq; break;
        case op_ul: result = un || lt; break;
        case op_uge: result = un || gt || eq; break;
        case op_ug: result = un || gt; break;
        default: result = un || eq; break;   // op_ue
        }
        if (negate)
            result = !result;
    }
    put_u32(o.out, result ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Conversions

long double int_to_ext(int64_t v)
{
    // The volatile copy makes the conversion happen at run time. The extended format has a 64-bit
    // significand, so each int64_t value is represented without rounding.
    volatile int64_t x = v;
    return (long double)x;   // fild: exact
}

void store_double(unsigned char *out, long double v) { write_part(out, W_double, 0, v); }

// Parts of the operand converted from one width to another.
void convert_parts(Operands &o, int from, int to)
{
    int parts = attr(o.lcode) & TYA_complex ? 2 : 1;
    for (int i = 0; i < parts; i++)
        write_part(o.out, to, i, read_part(o.left->value, from, i));
}

// Floating to unsigned 64-bit: values from 2^63 up are brought below 2^63
// first, and 2^63 is put back in the integer.
uint64_t ext_to_uint64(long double x)
{
    const long double two63 = int_to_ext(1) * (long double)(1ull << 62) * 2;
    int c = cplx_fpu_compare(x, two63, true);
    // Values at or above 2^63 do not fit the signed conversion. For 2^63 + 2048 the subtraction
    // leaves 2048, which is converted, and 2^63 is then added in unsigned arithmetic. An unordered
    // compare takes the plain path below.
    if (c == CPLX_greater || c == CPLX_equal)
        return (uint64_t)cplx_fpu_to_int64(ext_sub(x, two63)) + (1ull << 63);
    return (uint64_t)cplx_fpu_to_int64(x);
}

long double uint64_to_ext_sum(uint64_t v, bool &exact_path)
{
    exact_path = !(v >> 63);
    if (exact_path)
        return int_to_ext((int64_t)v);
    double two63;
    uint64_t bits = 0x43E0000000000000ull;
    memcpy(&two63, &bits, 8);
    // With the top bit set, the value would look negative to the signed conversion. The low 63
    // bits are converted alone and 2^63 is added back; the sum still fits the extended
    // significand, so the rounding happens once, in the caller's store to double.
    return ext_add(int_to_ext((int64_t)(v & ~(1ull << 63))), two63);
}

// Integer sources are taken from l, already cut to their own type, and floating ones from lf.
// Complex operands must be read from the value field instead, since lf is 0 for them.
Result fold_conversion(Operands &o, unsigned op)
{
    uint64_t l = (uint64_t)o.l;
    unsigned char *out = o.out;
    switch (op) {
    case op_cvt95: put_u32(out, (uint32_t)(l & 1)); break;
    case op_d2l:
    case op_d2s: put_int(out, cplx_fpu_to_int32(o.lf)); break;
    case op_d2us: put_u32(out, (uint32_t)cplx_fpu_to_int32(o.lf) & 0xFFFF); break;
    case op_d2ul: put_u32(out, (uint32_t)(uint64_t)cplx_fpu_to_int64(o.lf)); break;
    case op_d2ll: put_int(out, cplx_fpu_to_int64(o.lf)); break;
    case op_d2ull: case op_cvt130: put_int(out, (int64_t)ext_to_uint64(o.lf)); break;
    case op_l2d: store_double(out, int_to_ext((int32_t)(uint32_t)l)); break;
    case op_s2d: store_double(out, int_to_ext((int16_t)(uint16_t)l)); break;
    case op_us2d: store_double(out, int_to_ext((int64_t)(l & 0xFFFF))); break;
    case op_ul2d: store_double(out, int_to_ext((int64_t)(l & 0xFFFFFFFF))); break;
    case op_ll2d: store_double(out, int_to_ext(o.l)); break;
    case op_ull2d: {
        bool plain;
        store_double(out, uint64_to_ext_sum(l, plain));
        break;
    }
    case op_d2f: convert_parts(o, W_double, W_single); break;
    case op_f2d: convert_parts(o, W_single, W_double); break;
    case op_ld2d: convert_parts(o, W_ext, W_double); break;
    case op_d2ld: convert_parts(o, W_double, W_ext); break;
    case op_s2l: put_u32(out, (uint32_t)(int32_t)(int16_t)(uint16_t)l); break;
    case op_us2l: put_u32(out, (uint32_t)(l & 0xFFFF)); break;
    case op_uc2s: put_u32(out, (uint32_t)(l & 0xFF)); break;
    case op_sc2s: put_u32(out, (uint32_t)(int32_t)(int8_t)(uint8_t)l); break;
    // Narrowing keeps the low 32 bits and leaves the final cut to the reader. Converting 70000 to
    // a 2-byte short stores 70000, which int_value_by_code reads as 70000 - 65536 = 4464.
    case op_l2s: case op_s2c: case op_ll2l: case op_far2near: put_u32(out, (uint32_t)l); break;
    case op_ul2ll: put_int(out, (int64_t)(l & 0xFFFFFFFF)); break;
    case op_l2ll: put_int(out, (int32_t)(uint32_t)l); break;
    case op_ull2cent: put_int(out, o.l); break;
    // Widening to 16 bytes repeats the sign in the upper 8 bytes. The unsigned form above needs no
    // second write, because the buffer starts out zeroed.
    case op_ll2cent: put_int(out, o.l); put_int(out + 8, o.l < 0 ? -1 : 0); break;
    case op_cent2ll: memcpy(out, o.left->value, 8); break;
    case op_near2far: put_u32(out, (uint32_t)(l & 0xFFFF)); break;
    // The real part comes first in the value field, so copying the field is enough; the result's
    // real type makes later reads ignore the part behind it.
    case op_creal: memcpy(out, o.left->value, EXPR_VALUE_SIZE); break;
    case op_cimag:
        switch (o.lcode) {
        case ty_cfloat: memcpy(out, o.left->value + 4, 4); break;
        case ty_cdouble: memcpy(out, o.left->value + 8, 8); break;
        case ty_cldouble: memcpy(out, o.left->value + 10, 10); break;
        default: evalu8_assert(EVALU8_IE_cimag_operand);
        }
        break;
    // Takes the upper half of the operand: 0x12345678 of 4 bytes gives 0x1234.
    case op_cvt133:
        switch (size_of(o.lcode)) {
        case 4: put_int(out, (int64_t)((l >> 16) & 0xFFFF)); break;
        case 8: put_int(out, (int64_t)(l >> 32)); break;
        case 16: memcpy(out, o.left->value + 8, 8); break;
        default: evalu8_assert(EVALU8_IE_high_half_size);
        }
        break;
    default:
        return NOT_FOLDED;   // the pointer conversions that keep a segment
    }
    return FOLDED;
}

// One operator on constants; NOT_FOLDED for an operator that is not folded.
Result fold_operator(Operands &o)
{
    unsigned op = o.e->op;
    bool floating = is_floating_code(o.lcode);
    switch (op) {
    case op_add: case op_sub:
        if (floating) {
            fold_float_binary(o, op);
            return FOLDED;
        }
        return fold_add_sub(o, op);
    case op_mul:
        if (attr(o.lcode) & (TYA_pointer | TYA_integral)) {
            // The unsigned product wraps instead of overflowing. Its low bits are the same for
            // signed and unsigned operands, so one multiplication serves both.
            put_int(o.out, (int64_t)((uint64_t)o.l * (uint64_t)o.r));
            return FOLDED;
        }
        if (!floating)
            evalu8_assert(EVALU8_IE_mul_operand);
        fold_float_binary(o, op);
        return FOLDED;
    case op_div: case op_mod: case op_divmod:
        fold_division(o, op);
        return FOLDED;
    case op_and: put_int(o.out, o.l & o.r); return FOLDED;
    case op_or: put_int(o.out, o.l | o.r); return FOLDED;
    case op_xor: put_int(o.out, o.l ^ o.r); return FOLDED;
    case op_com: put_int(o.out, ~o.l); return FOLDED;
    case op_neg:
        if (floating)
            fold_negate_or_abs(o, op);
        else
            put_int(o.out, (int64_t)(0 - (uint64_t)o.l));
        return FOLDED;
    case op_abs:
        if (floating) {
            fold_negate_or_abs(o, op);
        } else {
            int32_t v = (int32_t)(uint32_t)(uint64_t)o.l;
            put_int(o.out, v < 0 ? (int64_t)(int32_t)(0u - (uint32_t)v) : v);
        }
        return FOLDED;
    case op_not: put_u32(o.out, is_true(o.left) ? 0 : 1); return FOLDED;
    case op_bool: put_int(o.out, is_true(o.left) ? 1 : 0); return FOLDED;
    case op_oror: put_int(o.out, is_true(o.left) || is_true(o.right)); return FOLDED;
    case op_andand: put_int(o.out, is_true(o.left) && is_true(o.right)); return FOLDED;
    // Both operands are constants here, so the left one has no effect to preserve. The whole value
    // field is copied, because the right operand may be of any size.
    case op_comma: memcpy(o.out, o.right->value, EXPR_VALUE_SIZE); return FOLDED;
    case op_shl: case op_shr: case op_btst: fold_shift(o, op); return FOLDED;
    case op_rol: case op_ror: fold_rotate(o, op); return FOLDED;
    case op_unary49: {
        // Reverses the four bytes of a 32-bit value: 0x11223344 becomes 0x44332211.
        uint32_t v = (uint32_t)(uint64_t)o.l;
        put_u32(o.out, (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24));
        return FOLDED;
    }
    case op_binary159: fold_pair(o); return FOLDED;
    default:
        break;
    }
    if (op_is_relational(op)) {
        fold_compare(o, op);
        return FOLDED;
    }
    if (op >= op_cvt95 && op <= op_cvt133)
        return fold_conversion(o, op);
    return NOT_FOLDED;
}

// The operators that the node folder computes.
bool is_folded_op(unsigned op)
{
    switch (op) {
    case op_add: case op_sub: case op_mul: case op_div: case op_mod: case op_divmod:
    case op_and: case op_or: case op_xor: case op_com: case op_neg: case op_abs:
    case op_not: case op_bool: case op_oror: case op_andand: case op_comma:
    case op_shl: case op_shr: case op_btst: case op_rol: case op_ror:
    case op_unary49: case op_binary159:
        return true;
    case op_handle2far: case op_cvt123: case op_near2far16: case op_far16_2near:
        // These conversions lie inside the range tested below but have no case in fold_conversion,
        // so they are taken out first.
        return false;
    default:
        return op_is_relational(op) || (op >= op_cvt95 && op <= op_cvt133);
    }
}

// After a reported error a node may keep operands that its operator
// refused: nothing is converted then, and a failed cast keeps its target
// type, so a class or member-pointer constant, or an integer beside a
// floating value, can stand where the operator computes with neither. Such
// a node is left unfolded; without an error every operand is computable.
bool computable(const Operands &o)
{
    auto scalar = [](uint32_t c) { return (attr(c) & (TYA_integral | TYA_pointer)) || is_floating_code(c); };
    if (!scalar(o.lcode) || (o.right && !scalar(o.rcode)))
        return false;
    unsigned op = o.e->op;
    // The comma and logical operators take each operand by itself, so theirs may differ in kind;
    // the others need both floating or both not.
    if (o.right && op != op_comma && op != op_andand && op != op_oror &&
        is_floating_code(o.lcode) != is_floating_code(o.rcode))
        return false;
    return true;
}

}  // namespace

// Folds one operator whose operands are already constants. It returns the same node in both
// outcomes: turned into a constant that keeps its type, or left untouched. A caller learns which
// by looking at the operator.
ExprNode *evalu8_fold_node(ExprNode *e, int goal)
{
    (void)goal;
    if (!e || !(op_is_unary(e->op) || op_is_binary(e->op)))
        evalu8_assert(EVALU8_IE_fold_node_shape);
    bool binary = op_is_binary(e->op);
    ExprNode *left = e->left, *right = binary ? e->right : nullptr;
    if (!left || left->op != op_const || (binary && (!right || right->op != op_const)))
        return e;
    Operands o{};
    o.e = e;
    o.left = left;
    o.right = right;
    o.lcode = node_code(left);
    o.rcode = right ? node_code(right) : 0;
    if (is_vector_code(o.lcode) || (right && is_vector_code(o.rcode)))
        return e;
    if (!is_folded_op(e->op))
        return e;
    if (err_count && !computable(o))
        return e;
    // Each operand is read both as an integer and as a floating number, so the operators can pick
    // the reading they need. Reading a floating constant as an integer may itself raise flags,
    // which is why the status is cleared only after these reads.
    o.l = expr_const_int_value(left);
    o.lf = expr_const_float_value(left);
    if (right) {
        o.r = expr_const_int_value(right);
        o.rf = expr_const_float_value(right);
    }
    // A huge pointer is folded only for the null value with a zero or absent right operand; other
    // huge-pointer arithmetic is left in the tree.
    if (o.lcode == ty_huge_ptr && !(o.l == 0 && o.r == 0))
        return e;
    evalu8_fp_clear();
    // One unsigned or pointer operand makes division and comparison unsigned. Shifts do not use
    // this flag and look at the left operand alone.
    o.is_unsigned = (attr(o.lcode) & (TYA_unsigned | TYA_pointer)) ||
                    (right && (attr(o.rcode) & (TYA_unsigned | TYA_pointer)));
    // The result is built apart, so a cancelled fold leaves the node exactly
    // as it was.
    unsigned char out[EXPR_VALUE_SIZE] = {};
    o.out = out;
    if (fold_operator(o) == NOT_FOLDED)
        return e;
    if (!cplx_fpu_stack_empty())
        evalu8_assert(EVALU8_IE_fpu_stack_left);
    unsigned flags = evalu8_fp_exceptions();
    // A raised flag normally cancels the fold, so 1.0 / 0.0 stays in the tree as a division. When
    // folding is required, or the fast floating setting is on, the result is accepted, and a
    // division by zero is then reported as a warning.
    if (flags && !evalu8_must_fold && !(settings.flags4 & CFG4_fast_float))
        return e;
    if (flags & FPX_zero_divide)
        err_warning(WARN_divide_by_zero);
    // From here on the node is a leaf. The operands are released through the pointers saved at the
    // top, not through the node's own links.
    e->op = op_const;
    memcpy(e->value, out, sizeof out);
    expr_free_tree(left);
    if (right)
        expr_free_tree(right);
    return e;
}

// ---------------------------------------------------------------------------
// The walk

static ExprNode *fold(ExprNode *e);

static bool is_address_leaf(const ExprNode *e)
{
    return e && (e->op == op_relconst || e->op == op_string);
}

// The operators with a case of their own in the walk; every other unary or
// binary operator has its operands folded and then goes to the node folder.
static bool has_own_case(unsigned op)
{
    // This list must match the cases of fold_special, which returns a node unchanged, with its
    // operands unfolded, if it has no case for it.
    switch (op) {
    case op_oror: case op_andand: case op_cond: case op_ind: case op_addr:
    case op_l2s: case op_near2far: case op_far2near:
        return true;
    default:
        return false;
    }
}

static bool is_plain_operator(const ExprNode *e)
{
    return e && (op_is_unary(e->op) || op_is_binary(e->op)) && !has_own_case(e->op);
}

// A plain operator whose operands are folded.
static ExprNode *finish_plain(ExprNode *e)
{
    if (e->op == op_add || e->op == op_sub) {
        // Moves a constant to the right of an addition, so one test below covers both 8 + &a and
        // &a + 8. The exchange stays even if nothing folds, and subtraction is left out because
        // its operands cannot change places.
        if (e->op == op_add && e->left && e->left->op == op_const)
            std::swap(e->left, e->right);
        if (is_address_leaf(e->left) && e->right && e->right->op == op_const) {
            uint32_t k = (uint32_t)(uint64_t)expr_const_int_value(e->right);
            // A constant added to an address goes into the leaf's offset: an address at offset 4
            // plus 8 becomes the same leaf at offset 12. Stripping the node then releases the
            // constant and gives the leaf the type of the sum.
            e->left->offset = e->op == op_add ? e->left->offset + k : e->left->offset - k;
            return evalu8_strip_unary(e, e->type);
        }
    }
    return evalu8_fold_node(e, 1);
}

// Plain operators are folded with an explicit stack, so that long chains
// (a + b + c ..., statement lists joined by commas) do not recurse.
static ExprNode *fold_plain(ExprNode *root)
{
    // The stage tells what has been started: 0 nothing, 1 the left operand, 2 the right one. A
    // node that comes up again at stage 2 has both operands folded and can be finished.
    struct Frame { ExprNode *node; int stage; };
    std::vector<Frame> stack{{root, 0}};
    for (;;) {
        Frame &f = stack.back();
        ExprNode *n = f.node;
        ExprNode **slot = nullptr;
        if (f.stage == 0) {
            // The stage advances before a child is pushed, because push_back may move the frames
            // and leave f dangling. Nothing may use f after the push.
            f.stage = 1;
            slot = &n->left;
        } else if (f.stage == 1) {
            f.stage = 2;
            if (op_is_binary(n->op))
                slot = &n->right;
        } else {
            ExprNode *done = finish_plain(n);
            stack.pop_back();
            if (stack.empty())
                return done;
            // Finishing may return a different node, such as an address leaf in place of an
            // addition, so the result is stored back into the parent. The parent's stage tells
            // which link was being worked on.
            Frame &parent = stack.back();
            (parent.stage == 1 ? parent.node->left : parent.node->right) = done;
            continue;
        }
        if (!slot || !*slot)
            continue;
        // Plain children are pushed, the rest go through fold, which can recurse. Only the
        // operators with their own case therefore count against the depth limit.
        if (is_plain_operator(*slot))
            stack.push_back({*slot, 0});
        else
            *slot = fold(*slot);
    }
}

// The variable's address: the node becomes the operand with the node's type.
static ExprNode *address_of_var(ExprNode *e)
{
    ExprNode *v = e->left;
    // A function template named with explicit template arguments: the
    // instance is chosen over the template alone, in the explicit-argument
    // mode; the address then has the type of a pointer to that instance.
    if (v->eflags & EF_explicit_targs) {
        Symbol *f = cpp_overload_resolve(v->sym, nullptr, nullptr, nullptr, nullptr, 0, v->targs, 9,
                                         nullptr, nullptr, nullptr);
        if (f) {
            // The template arguments are released together with the flag that marks them as
            // present, so later users of the node do not take the freed list for a live one. The
            // new pointer type is stored in e because the strip below hands e's type to the leaf.
            v->sym = f;
            paramlist_free(&v->targs);
            v->eflags &= ~EF_explicit_targs;
            typenode_store(&e->type, msc_pointer_to(f->type));
        }
    }
    v = evalu8_strip_unary(e, e->type);
    v->op = op_relconst;
    return v;
}

// Two nested nodes replaced by their innermost operand converted to the
// outer node's type.
static ExprNode *collapse_pair(ExprNode *e)
{
    // Serves &*p and a near pointer made far and near again, both of which come down to the
    // innermost operand. Both links are cut first so that releasing the two nodes leaves the
    // operand alive, and the cast runs while e still holds the target type.
    ExprNode *inner = e->left;
    ExprNode *operand = inner->left;
    inner->left = nullptr;
    e->left = nullptr;
    ExprNode *converted = exp_implicit_cast(e->type, operand);
    expr_free_tree(inner);
    expr_free_tree(e);
    return converted;
}

static ExprNode *fold_cond(ExprNode *e)
{
    e->left = fold(e->left);
    ExprNode *cond = e->left;
    ExprNode *colon = e->right;
    // With an unknown condition both branches are kept and only folded inside; the call to the
    // node folder then returns the node as it is.
    if (!cond || cond->op != op_const) {
        e->right = fold(colon);
        return evalu8_fold_node(e, 1);
    }
    if (!colon || colon->op != op_colon || !colon->left || !colon->right)
        evalu8_assert(EVALU8_IE_cond_shape);
    // The branch is chosen before either one is folded, so the discarded one is released unfolded.
    // In 1 ? 2 : 1/0 the division is not evaluated and reports no error.
    ExprNode **branch = is_true(cond) ? &colon->left : &colon->right;
    ExprNode *chosen = *branch;
    *branch = nullptr;          // the colon node no longer owns it
    // The node takes the branch's operator, operands and value, but keeps
    // the conditional's own type: a conversion that retyped the conditional
    // (a cast to unsigned of a signed ?:) holds for the branch that stays.
    // The emptied branch node is released alone.
    TypeNode *own = e->type;
    expr_copy_node(e, chosen);
    if (own && el_frontend_mode) {
        if (e->type)
            typenode_release(e->type);
        e->type = own;
    } else if (own) {
        typenode_release(own);
    }
    // The links and type now belong to e. They are cleared here so that releasing the emptied node
    // does not release them a second time.
    chosen->op = op_none;
    chosen->type = nullptr;
    chosen->left = nullptr;
    chosen->right = nullptr;
    expr_free_tree(chosen);
    expr_free_tree(colon);
    expr_free_tree(cond);
    // The chosen branch has not been folded yet; its contents now sit in e and are folded there.
    return fold(e);
}

static ExprNode *fold_special(ExprNode *e)
{
    switch (e->op) {
    case op_oror:
    case op_andand:
        e->left = fold(e->left);
        // The left operand decides the result, so the right one is released before it is folded: 0
        // && 1/0 gives 0 without an error. The left operand stays under op_bool, which keeps the
        // effects of a chain such as (f(), 1) || g().
        if (e->op == op_oror ? evalu8_is_true_const(e->left) : evalu8_is_zero_const(e->left)) {
            expr_free_tree(e->right);
            e->right = nullptr;
            e->op = op_bool;
            return fold(e);
        }
        e->right = fold(e->right);
        return evalu8_fold_node(e, 1);
    case op_cond:
        return fold_cond(e);
    case op_ind:
        e->left = fold(e->left);
        // An indirection through a variable's address is the variable itself: *&v becomes v. The
        // leaf keeps its offset, so *(&v + 4) names the place 4 bytes into v.
        if (e->left && e->left->op == op_relconst) {
            ExprNode *v = evalu8_strip_unary(e, e->type);
            v->op = op_var;
            return v;
        }
        return e;
    case op_addr:
        // Tested before the operand is folded, because folding a C++ variable with a known value
        // would replace it by a constant, which has no address.
        if (e->left && e->left->op == op_var)
            return address_of_var(e);
        e->left = fold(e->left);
        if (e->left && e->left->op == op_ind && e->left->left)
            return collapse_pair(e);
        // Folding can uncover a variable that was hidden, for instance when &*&v has its operand
        // reduced to v. The same rewrite is then applied a second time.
        if (e->left && e->left->op == op_var)
            return address_of_var(e);
        return e;
    case op_l2s:
    case op_near2far:
    case op_far2near:
        e->left = fold(e->left);
        // The address of a symbol or string is not a number yet, so nothing is computed: the leaf
        // takes over the type of the conversion.
        if (is_address_leaf(e->left))
            return evalu8_strip_unary(e, e->type);
        // A nonzero near pointer needs a segment that is not known here, so it stays a conversion.
        // Zero folds to a far null.
        if (e->op == op_near2far && e->left && e->left->op == op_const && expr_const_int_value(e->left) != 0)
            return e;
        if (e->op == op_far2near && e->left && e->left->op == op_near2far && e->left->left)
            return collapse_pair(e);
        return evalu8_fold_node(e, 1);
    }
    return e;
}

static ExprNode *fold(ExprNode *e)
{
    if (!e)
        return e;
    switch (e->op) {
    case op_const: case op_relconst: case op_string:
        return e;
    case op_var:
        // In C++ a variable with a recorded value may be replaced by it, which rewrites the node
        // in place. Other variables stay as leaves.
        if ((settings.flags3 & CFG3_cplusplus) && e->sym && (e->sym->flags & SFL_has_value))
            expr_inline_const_var(e);
        return e;
    case op_sizeof:
        if (evalu8_sizeof_ok > 0) {
            uint32_t size = typenode_size(e->sym->type);
            e->op = op_const;
            memset(e->value, 0, sizeof e->value);
            expr_set_value_int(e, size);
        }
        return e;
    default:
        break;
    }
    if (has_own_case(e->op)) {
        // At the limit the subtree comes back unfolded, which is valid: the tree still means the
        // same, and callers must cope with unfolded nodes anyway.
        if (evalu8_depth >= EVALU8_MAX_DEPTH)
            return e;
        evalu8_depth++;
        ExprNode *r = fold_special(e);
        evalu8_depth--;
        return r;
    }
    if (op_is_unary(e->op) || op_is_binary(e->op))
        return fold_plain(e);
    return e;
}

ExprNode *evalu8_fold(ExprNode *e)
{
    return fold(e);
}

ExprNode *evalu8_fold_required(ExprNode *e)
{
    // A counter and not a flag, so a nested call does not switch the requirement off for its
    // caller. The same holds for evalu8_sizeof_ok below.
    evalu8_must_fold++;
    e = fold(e);
    evalu8_must_fold--;
    return e;
}

ExprNode *evalu8_fold_sizeof(ExprNode *e)
{
    evalu8_sizeof_ok++;
    e = fold(e);
    evalu8_sizeof_ok--;
    return e;
}

ExprNode *evalu8_fold_constant_expr(ExprNode *e)
{
    // Combines both switches: sizeof leaves become numbers, and a floating result is kept even if
    // flags were raised. An operand that is not constant still leaves its operator in the tree, so
    // the caller has to check what comes back.
    evalu8_sizeof_ok++;
    evalu8_must_fold++;
    e = fold(e);
    evalu8_must_fold--;
    evalu8_sizeof_ok--;
    return e;
}
