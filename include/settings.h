// The settings made from the command line, the environment and the pragmas.
#pragma once
#include <cstdint>

struct CompileSettings {
    uint8_t  target_cpu;      // instruction set: 0, 2, 3, 4, 5 or 7
    uint8_t  tune_cpu;        // processor to schedule for, same coding
    int32_t  struct_align;    // default member alignment minus 1
    int32_t  pack;            // member alignment minus 1 in force
    uint8_t  objfmt;          // object-format selector; always 0 here
    uint32_t winflags;        // Windows prolog/epilog bits
    uint8_t  inline8087;      // coprocessor code inline
    uint16_t model;           // memory model index; bit 1 far code, bit 2 far data
    uint32_t target_env;      // target environment bits
    char     model_letter;    // model letter in upper case
    uint32_t flags1, flags2, flags3, flags4;
    uint32_t debug_checks;
    uint32_t dwriter;         // D-writer options: 1 -hi, 2 -hs, 4 -ht, 8 -hc
    char     ansi;            // strict standard level: 0, 'Y', '_', 'c'
    uint8_t  dbcs;            // multibyte lead-byte set 0..3
    uint32_t far_threshold;
    uint32_t default_linkage; // linkage at start, as linkage kind minus 1
    uint32_t cur_linkage;     // linkage in force
    uint8_t  expand_listing;  // copy of flags2 & CFG2_expand for the lexer
    uint32_t ptr_type;        // basic type code of a plain pointer
    uint8_t  verbosity;       // 0 quiet, 1 normal, 2 verbose
    uint32_t language;        // message language: 0 English, 1 German, 2 French, 3 Japanese
    int32_t  max_errors;      // error count that ends the run
    char    *source_name;
    char    *output_name;
    char    *output_dir;
    char    *dep_name;
    char    *list_name;
    uint8_t  dbgexpr;         // debugger-expression mode
    char    *dbgexpr_file;
    int32_t  dbgexpr_line;
    char    *dbgexpr_type;
    uint8_t  sse;             // floating point kept in XMM registers, SIMD operators; no switch
};

extern CompileSettings settings;

// Named bits of the flag words.
enum : uint32_t {
    CFG1_char_unsigned = 0x1,
    CFG1_stack_check   = 0x20,
    CFG1_opt_S         = 0x40,
    CFG1_opt_R         = 0x100,
    CFG1_far_vtables   = 0x800,
    CFG1_no_inline     = 0x1000,

    CFG2_comdat        = 0x1,
    CFG2_opt_NL        = 0x2,
    CFG2_warn_as_error = 0x20,
    CFG2_expand        = 0x8000,
    CFG2_win32         = 0x10000,

    CFG3_char_eq_uchar      = 0x1,
    CFG3_eh                 = 0x4,
    CFG3_require_prototypes = 0x40,
    CFG3_autoprototype      = 0x80,
    CFG3_rtti               = 0x100,
    CFG3_relaxed_types      = 0x200,
    CFG3_cplusplus          = 0x400,
    CFG3_no_include_env     = 0x800,
    CFG3_opt_NF             = 0x1000,
    CFG3_opt_fw             = 0x10000,
    CFG3_digraphs           = 0x20000,

    CFG4_fast_float     = 0x8,
    CFG4_opt_Ps         = 0x40,
    CFG4_pascal_default = 0x80,
    CFG4_stdcall_default = 0x100,
    CFG4_alt_tokens     = 0x400,
    CFG4_bool_kw        = 0x800,
    CFG4_wchar_kw       = 0x1000,
    CFG4_opt_XN         = 0x2000,
    CFG4_array_new      = 0x4000,
    CFG4_opt_Nt         = 0x8000,
    CFG4_mt_dll         = 0x10000,
    CFG4_opt_Jb         = 0x40000,
    CFG4_opt_pragma     = 0x80000,
    CFG4_opt_As         = 0x100000,
    CFG4_warn_c_cast    = 0x200000,
    CFG4_opt_Ak         = 0x400000,
    CFG4_opt_Av         = 0x800000,
    CFG4_opt_Ai         = 0x1000000,
    CFG4_opt_Ad         = 0x2000000,
};
