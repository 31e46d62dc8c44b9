// The tables of the 72 basic type codes. Sizes and alignments are stored
// with the values of the 16-bit memory models; backconfig_target32 rewrites
// the entries that differ on the 32-bit target (the default). The entries
// past the 72 codes are 0.
#include "include/tycodes.h"

const char *const ty_name_table[TY_COUNT] = {
    "bool",                   // ty_bool
    "char",                   // ty_char
    "signed char",            // ty_schar
    "unsigned char",          // ty_uchar
    "(null)",                 // ty_none4
    "char16_t",               // ty_char16
    "short",                  // ty_short
    "wchar_t",                // ty_wchar
    "unsigned short",         // ty_ushort
    "enum",                   // ty_enum
    "int",                    // ty_int
    "unsigned",               // ty_uint
    "long",                   // ty_long
    "unsigned long",          // ty_ulong
    "dchar",                  // ty_dchar
    "long long",              // ty_llong
    "uns long long",          // ty_ullong
    "float",                  // ty_float
    "double",                 // ty_double
    "double alias",           // ty_double_alias
    "long double",            // ty_ldouble
    "imaginary float",        // ty_ifloat
    "imaginary double",       // ty_idouble
    "imaginary long double",  // ty_ildouble
    "complex float",          // ty_cfloat
    "complex double",         // ty_cdouble
    "complex long double",    // ty_cldouble
    "__near *",               // ty_near_ptr
    "nullptr_t",              // ty_nullptr
    "*",                      // ty_ptr
    "__ss *",                 // ty_ss_ptr
    "__cs *",                 // ty_cs_ptr
    "__far16 *",              // ty_far16_ptr
    "__far *",                // ty_far_ptr
    "__huge *",               // ty_huge_ptr
    "__handle *",             // ty_handle_ptr
    "&",                      // ty_ref
    "void",                   // ty_void
    "struct",                 // ty_struct
    "array",                  // ty_array
    "C func",                 // ty_cfunc
    "far C func",             // ty_far_cfunc
    "Pascal func",            // ty_pascal_func
    "far Pascal func",        // ty_far_pascal_func
    "std func",               // ty_std_func
    "far std func",           // ty_far_std_func
    "interrupt func",         // ty_interrupt_func
    "memptr",                 // ty_memptr
    "ident",                  // ty_ident
    "template",               // ty_template
    "vtshape",                // ty_vtshape
    "*",                      // ty_ptr51
    "_far16 Pascal func",     // ty_far16_pascal_func
    "sys func",               // ty_sys_func
    "far sys func",           // ty_far_sys_func
    "member func",            // ty_member_func
    "D func",                 // ty_d_func
    "C func",                 // ty_cfunc57
    "__near &",               // ty_near_ref
    "__far &",                // ty_far_ref
    "cent",                   // ty_cent
    "ucent",                  // ty_ucent
    "float[4]",               // ty_float4
    "double[2]",              // ty_double2
    "signed char[16]",        // ty_schar16
    "unsigned char[16]",      // ty_uchar16
    "short[8]",               // ty_short8
    "unsigned short[8]",      // ty_ushort8
    "long[4]",                // ty_long4
    "unsigned long[4]",       // ty_ulong4
    "long long[2]",           // ty_llong2
    "unsigned long long[2]",  // ty_ullong2
};

uint32_t ty_attr_table[TY_TABLE_SIZE] = {
    0x1004,  0x1004,  0x1004,  0x1024,  0,       0x1024,    // 0-5
    0x1004,  0x1004,  0x1024,  0x4,     0x4,     0x24,      // 6-11
    0x4,     0x24,    0x24,    0x4,     0x24,    0x10002,   // 12-17
    0x10002, 0x2,     0x2,     0x10010, 0x10010, 0x10,      // 18-23
    0x8,     0x8,     0x8,     0x1,     0x800,   0x1,       // 24-29
    0x1,     0x1,     0x1,     0x81,    0x1,     0x81,      // 30-35
    0x8000,  0,       0x2000,  0x2000,  0x4000,  0x4100,    // 36-41
    0x4600,  0x4700,  0x4200,  0x4300,  0x4000,  0x40,      // 42-47
    0,       0,       0,       0,       0x4600,  0x4000,    // 48-53
    0x4100,  0x4200,  0x4600,  0x4000,  0x8000,  0x8000,    // 54-59
    0x4,     0x24,    0x30002, 0x30002, 0x30004, 0x30024,   // 60-65
    0x30004, 0x30024, 0x30004, 0x30024, 0x30004, 0x30024,   // 66-71
};

// The code of each type's unsigned counterpart.
uint32_t ty_unsigned_table[TY_TABLE_SIZE] = {
    ty_bool,       ty_uchar,      ty_uchar,      ty_uchar,        // 0-3
    ty_bool,       ty_char16,     ty_ushort,     ty_wchar,        // 4-7
    ty_ushort,     ty_uint,       ty_uint,       ty_uint,         // 8-11
    ty_ulong,      ty_ulong,      ty_dchar,      ty_ullong,       // 12-15
    ty_ullong,     ty_float,      ty_double,     ty_double_alias,  // 16-19
    ty_ldouble,    ty_ifloat,     ty_idouble,    ty_ildouble,     // 20-23
    ty_cfloat,     ty_cdouble,    ty_cldouble,   ty_near_ptr,     // 24-27
    ty_nullptr,    ty_ptr,        ty_ss_ptr,     ty_cs_ptr,       // 28-31
    ty_far16_ptr,  ty_far_ptr,    ty_huge_ptr,   ty_handle_ptr,   // 32-35
    ty_ref,        ty_void,       ty_struct,     ty_array,        // 36-39
    ty_cfunc,      ty_far_cfunc,  ty_pascal_func, ty_far_pascal_func,  // 40-43
    ty_std_func,   ty_far_std_func, ty_interrupt_func, ty_memptr,  // 44-47
    ty_ident,      ty_template,   ty_vtshape,    ty_ptr51,        // 48-51
    ty_far16_pascal_func, ty_sys_func,   ty_far_sys_func, ty_member_func,  // 52-55
    ty_d_func,     ty_cfunc57,    ty_near_ref,   ty_far_ref,      // 56-59
    ty_ucent,      ty_ucent,      ty_float4,     ty_double2,      // 60-63
    ty_uchar16,    ty_uchar16,    ty_ushort8,    ty_ushort8,      // 64-67
    ty_ulong4,     ty_ulong4,     ty_ullong2,    ty_ullong2,      // 68-71
};

int8_t ty_size_table[TY_TABLE_SIZE] = {
    1,  1,  1,  1,  0,  2,  2,  2,  2,  -1, 2,  2,    // 0-11
    4,  4,  4,  8,  8,  4,  8,  8,  10, 4,  8,  10,   // 12-23
    8,  16, 20, 2,  2,  2,  2,  2,  4,  4,  4,  4,    // 24-35
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,   // 36-47
    -1, -1, -1, 2,  -1, -1, -1, -1, -1, -1, 2,  4,    // 48-59
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,   // 60-71
};

int8_t ty_align_table[TY_TABLE_SIZE] = {
    1,  1,  1,  1,  0,  2,  2,  2,  2,  -1, 2,  2,    // 0-11
    4,  4,  4,  8,  8,  4,  8,  8,  2,  4,  8,  2,    // 12-23
    8,  16, 2,  2,  2,  2,  2,  2,  4,  4,  4,  4,    // 24-35
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,   // 36-47
    -1, -1, -1, 2,  -1, -1, -1, -1, -1, -1, 2,  4,    // 48-59
    8,  8,  16, 16, 16, 16, 16, 16, 16, 16, 16, 16,   // 60-71
};

// The code two types are compared by under relaxed pointer compatibility.
uint8_t ty_relaxed_table[TY_COUNT] = {
    ty_char,       ty_char,       ty_char,       ty_char,         // 0-3
    ty_bool,       ty_int,        ty_int,        ty_int,          // 4-7
    ty_int,        ty_int,        ty_int,        ty_int,          // 8-11
    ty_long,       ty_long,       ty_long,       ty_llong,        // 12-15
    ty_llong,      ty_float,      ty_double,     ty_double_alias,  // 16-19
    ty_ldouble,    ty_ifloat,     ty_idouble,    ty_ildouble,     // 20-23
    ty_cfloat,     ty_cdouble,    ty_cldouble,   ty_near_ptr,     // 24-27
    ty_ptr51,      ty_ptr,        ty_ss_ptr,     ty_cs_ptr,       // 28-31
    ty_far16_ptr,  ty_far_ptr,    ty_huge_ptr,   ty_handle_ptr,   // 32-35
    ty_ref,        ty_void,       ty_struct,     ty_array,        // 36-39
    ty_cfunc,      ty_far_cfunc,  ty_pascal_func, ty_far_pascal_func,  // 40-43
    ty_std_func,   ty_far_std_func, ty_interrupt_func, ty_memptr,  // 44-47
    ty_ident,      ty_template,   ty_vtshape,    ty_ptr51,        // 48-51
    ty_far16_pascal_func, ty_sys_func,   ty_far_sys_func, ty_member_func,  // 52-55
    ty_d_func,     ty_cfunc57,    ty_near_ref,   ty_far_ref,      // 56-59
    ty_cent,       ty_cent,       ty_float4,     ty_double2,      // 60-63
    ty_schar16,    ty_uchar16,    ty_short8,     ty_ushort8,      // 64-67
    ty_long4,      ty_ulong4,     ty_llong2,     ty_ullong2,      // 68-71
};

// The code two constant types are compared by.
uint8_t ty_samesize_table[TY_COUNT] = {
    ty_bool,       ty_schar,      ty_schar,      ty_uchar,        // 0-3
    ty_none4,      ty_char16,     ty_short,      ty_wchar,        // 4-7
    ty_ushort,     ty_enum,       ty_short,      ty_ushort,       // 8-11
    ty_long,       ty_ulong,      ty_dchar,      ty_llong,        // 12-15
    ty_ullong,     ty_float,      ty_double,     ty_double_alias,  // 16-19
    ty_ldouble,    ty_ifloat,     ty_idouble,    ty_ildouble,     // 20-23
    ty_cfloat,     ty_cdouble,    ty_cldouble,   ty_near_ptr,     // 24-27
    ty_nullptr,    ty_ptr,        ty_ss_ptr,     ty_cs_ptr,       // 28-31
    ty_far16_ptr,  ty_far_ptr,    ty_huge_ptr,   ty_handle_ptr,   // 32-35
    ty_ref,        ty_void,       ty_struct,     ty_array,        // 36-39
    ty_cfunc,      ty_far_cfunc,  ty_pascal_func, ty_far_pascal_func,  // 40-43
    ty_std_func,   ty_far_std_func, ty_interrupt_func, ty_memptr,  // 44-47
    ty_ident,      ty_template,   ty_vtshape,    ty_ptr51,        // 48-51
    ty_far16_pascal_func, ty_sys_func,   ty_far_sys_func, ty_member_func,  // 52-55
    ty_d_func,     ty_cfunc57,    ty_near_ref,   ty_far_ref,      // 56-59
    ty_cent,       ty_ucent,      ty_float4,     ty_double2,      // 60-63
    ty_schar16,    ty_uchar16,    ty_short8,     ty_ushort8,      // 64-67
    ty_long4,      ty_ulong4,     ty_llong2,     ty_ullong2,      // 68-71
};

// The default function type of each memory model: near C functions in the
// models with near code (small, compact), far ones in the others (medium,
// large, -mv). The command line puts the Pascal or stdcall codes here in C++
// mode when -P or -Pz asks for them.
uint8_t ty_default_func_table[TY_MODELS] = {
    ty_cfunc, ty_far_cfunc, ty_cfunc, ty_far_cfunc, ty_far_cfunc,
};
