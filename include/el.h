// The expression-tree node, the operator codes and the operator tables.
#pragma once
#include <cstdint>
#include <limits>

#include "include/srcpos.h"

struct Symbol;
struct TypeNode;
struct Param;

// Operator codes. Codes 0..185 are used; the attribute tables have two more
// entries that hold 0.
enum ExprOp : uint8_t {
    op_none = 0,
    op_add = 1,
    op_sub = 2,
    op_mul = 3,
    op_div = 4,
    op_mod = 5,
    op_shr = 6,
    op_shl = 7,
    op_and = 8,
    op_xor = 9,
    op_or = 10,
    op_ashr = 11,
    op_not = 12,
    op_bool = 13,
    op_com = 14,
    op_cond = 15,
    op_comma = 16,
    op_oror = 17,
    op_andand = 18,
    op_bit = 19,
    op_ind = 20,
    op_addr = 21,
    op_neg = 22,
    op_uplus = 23,
    op_unary24 = 24,
    op_abs = 25,
    op_rndtol = 26,
    op_rint = 27,
    op_sqrt = 28,
    op_sin = 29,
    op_cos = 30,
    op_scale = 31,
    op_yl2x = 32,
    op_yl2xp1 = 33,
    op_strlen = 34,
    op_strcpy = 35,
    op_str36 = 36,
    op_strcmp = 37,
    op_memcpy = 38,
    op_memcmp = 39,
    op_memset = 40,
    op_setjmp = 41,
    op_divmod = 42,
    op_bsf = 43,
    op_bsr = 44,
    op_bt = 45,
    op_btc = 46,
    op_btr = 47,
    op_bts = 48,
    op_unary49 = 49,
    op_rol = 50,
    op_ror = 51,
    op_btst = 52,
    op_streq = 53,
    op_negass = 54,
    op_postinc = 55,
    op_postdec = 56,
    op_eq = 57,
    op_addass = 58,
    op_minass = 59,
    op_mulass = 60,
    op_divass = 61,
    op_modass = 62,
    op_shrass = 63,
    op_shlass = 64,
    op_andass = 65,
    op_xorass = 66,
    op_orass = 67,
    op_ashrass = 68,
    op_le = 69,
    op_gt = 70,
    op_lt = 71,
    op_ge = 72,
    op_eqeq = 73,
    op_ne = 74,
    op_unord = 75,
    op_lg = 76,
    op_leg = 77,
    op_ule = 78,
    op_ul = 79,
    op_uge = 80,
    op_ug = 81,
    op_ue = 82,
    op_not_gt = 83,
    op_not_ge = 84,
    op_not_lt = 85,
    op_not_le = 86,
    op_not_unord = 87,
    op_not_lg = 88,
    op_not_leg = 89,
    op_not_ule = 90,
    op_not_ul = 91,
    op_not_uge = 92,
    op_not_ug = 93,
    op_not_ue = 94,
    op_cvt95 = 95,
    op_d2l = 96,
    op_l2d = 97,
    op_d2s = 98,
    op_s2d = 99,
    op_d2us = 100,
    op_us2d = 101,
    op_d2ul = 102,
    op_ul2d = 103,
    op_d2ll = 104,
    op_ll2d = 105,
    op_d2ull = 106,
    op_ull2d = 107,
    op_d2f = 108,
    op_f2d = 109,
    op_s2l = 110,
    op_us2l = 111,
    op_l2s = 112,
    op_uc2s = 113,
    op_sc2s = 114,
    op_s2c = 115,
    op_ul2ll = 116,
    op_l2ll = 117,
    op_ll2l = 118,
    op_ull2cent = 119,
    op_ll2cent = 120,
    op_cent2ll = 121,
    op_handle2far = 122,
    op_cvt123 = 123,
    op_far2near = 124,
    op_near2far = 125,
    op_near2far16 = 126,
    op_far16_2near = 127,
    op_ld2d = 128,
    op_d2ld = 129,
    op_cvt130 = 130,
    op_creal = 131,
    op_cimag = 132,
    op_cvt133 = 133,
    op_param = 134,
    op_call = 135,
    op_ucall = 136,
    op_call_pure = 137,
    op_ucall_pure = 138,
    op_sizeof = 139,
    op_unary140 = 140,
    op_leaf141 = 141,
    op_unary142 = 142,
    op_const = 143,
    op_relconst = 144,
    op_var = 145,
    op_leaf146 = 146,
    op_colon = 147,
    op_colon2 = 148,
    op_string = 149,
    op_nullptr = 150,
    op_bytes = 151,
    op_dtor_list = 152,
    op_leaf153 = 153,
    op_dtor_mark = 154,
    op_info = 155,
    op_leaf156 = 156,
    op_leaf157 = 157,
    op_unary158 = 158,
    op_binary159 = 159,
    op_binary160 = 160,
    op_leaf161 = 161,
    op_leaf162 = 162,
    op_unary163 = 163,
    op_binary164 = 164,
    op_binary165 = 165,
    op_unary166 = 166,
    op_binary167 = 167,
    op_binary168 = 168,
    op_binary169 = 169,
    op_binary170 = 170,
    op_binary171 = 171,
    op_binary172 = 172,
    op_leaf173 = 173,
    op_unary174 = 174,
    op_inp = 175,
    op_outp = 176,
    op_new = 177,
    op_new_array = 178,
    op_delete = 179,
    op_delete_array = 180,
    op_index = 181,
    op_arrow = 182,
    op_arrow_star = 183,
    op_preinc = 184,
    op_predec = 185,
};

constexpr int OP_COUNT = 186;        // operator codes in use
constexpr int OP_TABLE_SIZE = 188;   // entries of each attribute table
constexpr int OP_REL_FIRST = op_le;  // first relational operator
constexpr int OP_REL_COUNT = 26;     // relational operators op_le..op_not_ue

// Bits of op_attr1_table.
enum : uint8_t {
    OPA1_binary = 0x1,
    OPA1_unary = 0x2,          // neither bit: a leaf
    OPA1_commutative = 0x4,
    OPA1_associative = 0x8,
    OPA1_side_effect = 0x10,
    OPA1_zero_identity = 0x20, // x op 0 is x
    OPA1_zero_absorbs = 0x40,  // x op 0 is 0
    OPA1_one_identity = 0x80,  // x op 1 is x
};

// Bits of op_attr2_table.
enum : uint8_t {
    OPA2_truth = 0x1,          // the result is a truth value
    OPA2_low_bits = 0x2,       // low result bits depend only on low operand bits
    OPA2_call = 0x4,
    OPA2_order_fixed = 0x8,    // the code generator's in-place query
    OPA2_assign = 0x10,
};

// The operator tables, indexed by operator code.
extern const uint8_t op_attr1_table[OP_TABLE_SIZE];
extern const uint8_t op_attr2_table[OP_TABLE_SIZE];
extern const uint8_t op_attr3_table[OP_TABLE_SIZE];
extern const uint8_t op_weight_table[OP_TABLE_SIZE];

// The relational tables, indexed by operator code minus OP_REL_FIRST. In the
// integer form 0 stands for always false and 1 for always true.
extern const uint8_t rel_negate_table[OP_REL_COUNT];
extern const uint8_t rel_swap_table[OP_REL_COUNT];
extern const uint8_t rel_integer_table[OP_REL_COUNT];
extern const uint8_t rel_unord_invalid_table[OP_REL_COUNT];

inline bool op_is_binary(unsigned op) { return op < OP_TABLE_SIZE && (op_attr1_table[op] & OPA1_binary); }
inline bool op_is_unary(unsigned op) { return op < OP_TABLE_SIZE && (op_attr1_table[op] & OPA1_unary); }
inline bool op_is_leaf(unsigned op) { return !(op_attr1_table[op < OP_TABLE_SIZE ? op : 0] & (OPA1_binary | OPA1_unary)); }
inline bool op_is_relational(unsigned op) { return op >= OP_REL_FIRST && op < OP_REL_FIRST + OP_REL_COUNT; }

// Bits of ExprNode.eflags in front-end mode.
enum : uint32_t {
    EF_bit_copy = 0x1,         // bit-field access through a C value copied to a temporary
    EF_explicit_targs = 0x10,  // explicit template arguments were written after the name
    EF_parenthesised = 0x20,   // the operand of unary "&" was parenthesised
    EF_subscript_array = 0x40, // the array operand of a subscript
    EF_dependent = 0x80,       // a template-dependent value
    EF_bitfield = 0x100,       // a bit-field access (op_bit)
};

// The constant folder computes long double results in the host's long
// double and the D writer prints them as the target's 80-bit extended
// values, so the host type must be exactly that format.
static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "the host must give long double the x87 80-bit extended precision "
              "(64-bit significand, 15-bit exponent) that the constant folder "
              "and the D writer assume");

// Size of ExprNode.value: the longest constant (complex long double, two
// 10-byte parts) fits.
enum : int { EXPR_VALUE_SIZE = 24 };

// A node of an expression tree. In front-end mode `type` holds one reference
// to the node's type; in back-end mode the type word is kept in `eflags` and
// `count` counts the further users of a shared node.
struct ExprNode {
    uint8_t op;          // ExprOp
    uint8_t count;       // back end: extra users of a shared node (0 = one)
    uint8_t nflags;      // back end: node flags (0x1 variadic call, 0x2 value not used)
    uint8_t pending;     // back end: pending-use counter
    uint8_t spare[4];
    union {
        struct {
            union {
                ExprNode *left;      // first operand of unary and binary nodes
                uint32_t offset;     // op_var, op_relconst, op_string, op_bytes
            };
            union {
                ExprNode *right;     // second operand of binary nodes
                Symbol *sym;         // op_var, op_relconst; op_sizeof: the struct tag
                unsigned char *string; // op_string, op_bytes: heap copy of the bytes
            };
            union {
                uint32_t length;     // op_string, op_bytes: number of bytes
                Symbol *dtor;        // op_dtor_mark: the destructor
                Param *targs;        // op_var of a function template: explicit arguments
                ExprNode *object;    // address of a member function named through an object
            };
        };
        // op_const: the value, laid out by the node's basic type.
        unsigned char value[EXPR_VALUE_SIZE];
    };
    uint32_t eflags;     // front end: EF_ flags; back end: the type word
    Symbol *bit_sym;     // op_bit: the bit-field member
    uintptr_t spare_word;
    TypeNode *type;      // front end: the node's type, one reference held
    SourcePos pos;       // never recorded by this tool
};
