// The basic type codes (the low byte of a type word) and the tables indexed
// by them.
#pragma once
#include <cstdint>

enum : uint32_t {
    ty_bool = 0,
    ty_char = 1,
    ty_schar = 2,
    ty_uchar = 3,
    ty_none4 = 4,
    ty_char16 = 5,
    ty_short = 6,
    ty_wchar = 7,
    ty_ushort = 8,
    ty_enum = 9,
    ty_int = 10,
    ty_uint = 11,
    ty_long = 12,
    ty_ulong = 13,
    ty_dchar = 14,
    ty_llong = 15,
    ty_ullong = 16,
    ty_float = 17,
    ty_double = 18,
    ty_double_alias = 19,
    ty_ldouble = 20,
    ty_ifloat = 21,
    ty_idouble = 22,
    ty_ildouble = 23,
    ty_cfloat = 24,
    ty_cdouble = 25,
    ty_cldouble = 26,
    ty_near_ptr = 27,
    ty_nullptr = 28,
    ty_ptr = 29,
    ty_ss_ptr = 30,
    ty_cs_ptr = 31,
    ty_far16_ptr = 32,
    ty_far_ptr = 33,
    ty_huge_ptr = 34,
    ty_handle_ptr = 35,
    ty_ref = 36,
    ty_void = 37,
    ty_struct = 38,
    ty_array = 39,
    ty_cfunc = 40,
    ty_far_cfunc = 41,
    ty_pascal_func = 42,
    ty_far_pascal_func = 43,
    ty_std_func = 44,
    ty_far_std_func = 45,
    ty_interrupt_func = 46,
    ty_memptr = 47,
    ty_ident = 48,
    ty_template = 49,
    ty_vtshape = 50,
    ty_ptr51 = 51,
    ty_far16_pascal_func = 52,
    ty_sys_func = 53,
    ty_far_sys_func = 54,
    ty_member_func = 55,
    ty_d_func = 56,
    ty_cfunc57 = 57,
    ty_near_ref = 58,
    ty_far_ref = 59,
    ty_cent = 60,
    ty_ucent = 61,
    ty_float4 = 62,
    ty_double2 = 63,
    ty_schar16 = 64,
    ty_uchar16 = 65,
    ty_short8 = 66,
    ty_ushort8 = 67,
    ty_long4 = 68,
    ty_ulong4 = 69,
    ty_llong2 = 70,
    ty_ullong2 = 71,

    TY_COUNT = 72,        // number of basic type codes
    TY_TABLE_SIZE = 256,  // entries of the tables indexed by any low byte
    TY_MODELS = 5,        // memory models: small, medium, compact, large, -mv
};

// Bits of the attribute table.
enum : uint32_t {
    TYA_pointer = 0x1,
    TYA_real = 0x2,
    TYA_integral = 0x4,
    TYA_complex = 0x8,
    TYA_imaginary = 0x10,
    TYA_unsigned = 0x20,
    TYA_member_ptr = 0x40,
    TYA_far_ptr = 0x80,
    TYA_far_func = 0x100,
    TYA_callee_pops = 0x200,
    TYA_pascal_order = 0x400,
    TYA_null_ptr = 0x800,
    TYA_small_int = 0x1000,   // promoted to int
    TYA_aggregate = 0x2000,
    TYA_function = 0x4000,
    TYA_reference = 0x8000,
    TYA_xmm = 0x10000,        // float, double and the vector types
    TYA_vector = 0x20000,
};

// The tables of the basic types. Size and alignment -1 mean that the value
// is computed from the type; the entries past the 72 codes are 0. The sizes
// and alignments are stored for the 16-bit memory models and rewritten for
// the 32-bit ones by backconfig_target32.
extern const char *const ty_name_table[TY_COUNT];
extern const uint32_t ty_unsigned_table[TY_TABLE_SIZE];

// The tables that the command line adapts to the memory model and the
// switches before the parse; they are read-only from then on.
struct TyTables {
    uint32_t attr[TY_TABLE_SIZE];
    int8_t size[TY_TABLE_SIZE];
    int8_t align[TY_TABLE_SIZE];
    uint8_t relaxed[TY_COUNT];     // class under relaxed pointer compatibility
    uint8_t samesize[TY_COUNT];    // class of two constant types compared by size
    uint8_t default_func[TY_MODELS];   // default function type code by memory model
};
extern TyTables ty_tables;
inline uint32_t (&ty_attr_table)[TY_TABLE_SIZE] = ty_tables.attr;
inline int8_t (&ty_size_table)[TY_TABLE_SIZE] = ty_tables.size;
inline int8_t (&ty_align_table)[TY_TABLE_SIZE] = ty_tables.align;
inline uint8_t (&ty_relaxed_table)[TY_COUNT] = ty_tables.relaxed;
inline uint8_t (&ty_samesize_table)[TY_COUNT] = ty_tables.samesize;
inline uint8_t (&ty_default_func_table)[TY_MODELS] = ty_tables.default_func;

// Puts the stored values back into the tables.
void tytab_reset();
