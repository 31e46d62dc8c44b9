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

// Further bits of the flag words, named by the switch that sets them: the
// code generator reads some of them, nothing reads the others.
enum : uint32_t {
    CMD1_opt_NS = 0x2,
    CMD1_warnings_off = 0x8000,
    CMD2_not_16bit = 0x20000,
    CMD3_opt_Ns = 0x8,
    CMD3_flat = 0x10,            // DS, SS and ES hold the same segment
    CMD3_opt_EL = 0x2000,
    CMD3_opt_EC = 0x4000,
    CMD4_opt_fa = 0x1,           // also: optimizing with the speed preference
    CMD4_opt_space = 0x2,        // optimizing without it
    CMD4_opt_Nc = 0x4,
    CMD4_opt_fd = 0x10,
    CMD4_opt_XD = 0x20,
    CMD4_big_memory = 0x200,     // more than 20 MB of physical memory
    CMD4_opt_N_ = 0x8000000,
};

// Target environments.
enum : uint32_t {
    ENV_mx = 0x1,
    ENV_mz = 0x2,
    ENV_mr = 0x4,
    ENV_mp = 0x8,
    ENV_mt = 0x10,
    ENV_mf = 0x40,
    ENV_os2_16 = 0x80,
    ENV_mn = 0x100,
    ENV_dos16 = 0x200,
    ENV_dos = ENV_mx | ENV_mz | ENV_mr | ENV_mp | ENV_mt | ENV_dos16,   // the DOS targets
    ENV_flat32 = 0xffe140,       // the flat 32-bit targets (-mf, -mn and the higher ones)
};

// Bits of `winflags`, by the "-W" letter that sets each; the presets "-W1",
// "-W2", "-W3", "-WA" and "-WD" combine them with the DLL and 16-bit Windows
// bits.
enum : uint32_t {
    WFL_x = 0x1,
    WFL_dll = 0x2,            // a DLL (_WINDLL)
    WFL_m = 0x4,
    WFL_u = 0x8,
    WFL_e = 0x10,
    WFL_s = 0x20,
    WFL_r = 0x40,
    WFL_d = 0x80,
    WFL_f = 0x100,            // exported classes
    WFL_a = 0x200,
    WFL_windows16 = 0x400,    // 16-bit Windows (_WINDOWS)
    WFL_w = 0x800,            // SS is not DS
    WFL_t = 0x1000,
    WFL_v = 0x2000,
    WFL_b = 0x4000,
};

// Bits of `model`, the index of -ms, -mm, -mc, -ml and -mv (0..4).
enum : uint16_t {
    MODEL_far_code = 0x1,
    MODEL_far_data = 0x2,
    MODEL_vcm = 0x4,
};

// Bits of `debug_checks` ("-D" alone sets all four).
enum : uint32_t {
    DBG_debug = 0x1,          // debug statements and declarations are compiled
    DBG_in = 0x2,             // preconditions
    DBG_out = 0x4,            // postconditions
    DBG_invariant = 0x8,      // class invariants
};

// Bits of settings.dwriter, set by the command line.
enum : uint32_t {
    DW_hi = 0x1,   // "-hi": quoted includes are translated in place
    DW_hs = 0x2,   // "-hs": all included text is translated in place
    DW_ht = 0x4,   // "-ht": underlying types instead of typedef names
    DW_hc = 0x8,   // "-hc": code lines are not echoed
};
