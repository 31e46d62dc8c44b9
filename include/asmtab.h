// The tables of the inline assembler: instruction names with their opcode
// entries and pattern lists, the operand-class bits, the registers and the
// assembler keywords.
#pragma once
#include <cstdint>

enum : int {
    ASM_OPCODE_COUNT = 972,
    ASM_REGISTER_COUNT = 63,
    ASM_FLOAT_REGISTER_COUNT = 9,
    ASM_KEYWORD_COUNT = 18,
    ASM_NAME_MAX = 19,          // longer names are no instruction
    ASM_REGISTER_NAME_MAX = 11, // longer names are no register
};

// The word in the opcode position that ends a pattern list.
enum : uint32_t { ASM_END = 0xffff };

// Opcode kinds (bits 4-7 of the info byte).
enum : uint8_t {
    ASMK_ordinary = 0,
    ASMK_prefix = 1,
    ASMK_branch = 2,
    ASMK_interrupt = 3,
    ASMK_varcount = 4,
    ASMK_shift = 5,
    ASMK_float = 6,
    ASMK_data = 7,
    ASMK_address_data = 8,
};

// One entry per instruction name: the info byte (operand count or element
// size in bits 0-3, kind in bits 4-7) and the first word of the pattern
// list (none for the data pseudo-ops). A pattern is the opcode word, the
// flags word and one operand class per operand position.
struct AsmOpcode {
    uint32_t info;
    const uint32_t *patterns;
};
typedef const uint32_t *AsmPattern;

inline unsigned asm_opcode_kind(const AsmOpcode *op) { return (op->info >> 4) & 0xf; }
inline unsigned asm_opcode_count(const AsmOpcode *op) { return op->info & 0xf; }

// Fields of an operand class (AsmOperandClass).
inline uint32_t asm_class_size(uint32_t c) { return c & 0x1f; }
inline uint32_t asm_class_kind(uint32_t c) { return (c >> 5) & 7; }
inline uint32_t asm_class_sub(uint32_t c) { return (c >> 8) & 7; }
inline uint32_t asm_class_regs(uint32_t c) { return (c >> 11) & 0x7f; }

enum : uint32_t {
    ASMC_size_any = 0x1f,
    // addressing kinds
    ASMA_reg = 0, ASMA_mem = 1, ASMA_imm = 2, ASMA_near = 3, ASMA_farmem = 4, ASMA_farcode = 5,
    ASMA_regmem = 6, ASMA_fstack = 7,
    // subclasses
    ASMS_general = 0, ASMS_segment = 1, ASMS_special = 2,
    ASMS_nobase = 0, ASMS_addr16 = 3, ASMS_addr32 = 4, ASMS_near = 5, ASMS_far = 6, ASMS_label = 7,
    // register bits of a pattern class
    ASMR_opcode_reg = 0x20,
    // the three pattern classes with a rule of their own
    ASMC_mmx_or_mem = 0x2030,
    ASMC_xmm_or_mem32 = 0x8224,
    ASMC_xmm_or_mem = 0x823f,
    ASMC_mmx = 0x4200,
    ASMC_xmm = 0x8200,
};

// Bits of a pattern's flags word.
enum : uint32_t {
    ASMF_digit = 0x7,
    ASMF_modrm = 0x10,
    ASMF_op16 = 0x20,
    ASMF_op32 = 0x40,
    ASMF_386 = 0x80,
    ASMF_addr16 = 0x100,
    ASMF_addr32 = 0x200,
    ASMF_wait = 0x400,
    ASMF_nowait = 0x800,
    ASMF_changes_shift = 12,
    ASMF_op64 = 0x10000,
    ASMF_not64 = 0x20000,
};

// A VEX opcode word: 0xC4, the map, the byte below, the opcode byte.
enum : uint32_t {
    ASMV_lead = 0xc4,
    ASMV_pp = 0x03,       // implied prefix: none, 66, F3, F2
    ASMV_l256 = 0x04,     // 256-bit vector length
    ASMV_vvvv = 0x08,     // a source register in VEX.vvvv
    ASMV_rm_first = 0x40, // the first operand is the r/m operand
    ASMV_w = 0x80,        // VEX.W
};

struct AsmRegister {
    char name[6];
    uint8_t number;
    uint32_t cls;
};

extern const char *const asm_opcode_names[ASM_OPCODE_COUNT];
extern const AsmOpcode asm_opcodes[ASM_OPCODE_COUNT];
extern const AsmRegister asm_registers[ASM_REGISTER_COUNT];
extern const AsmRegister asm_float_registers[ASM_FLOAT_REGISTER_COUNT];
extern const char *const asm_keywords[ASM_KEYWORD_COUNT];

const AsmOpcode *asm_opcode_lookup(const char *name);
const char *asm_opcode_name(const AsmOpcode *op);
const AsmRegister *asm_register_lookup(const char *name);
// The keyword's index (its token code less 191), or -1.
int asm_keyword_lookup(const char *name);
