// The register tables and the assembler keywords of the inline assembler,
// and the lookups over the instruction names, registers and keywords.
#include <cstring>

#include "include/asmtab.h"
#include "include/tablecheck.h"
#include "include/token.h"
#include "input/token.h"

// clang-format off
const AsmRegister asm_registers[ASM_REGISTER_COUNT] = {
    {"AL", 0, 0x801},   {"AH", 4, 0x1},     {"AX", 0, 0x1002},  {"EAX", 0, 0x2004},
    {"BL", 3, 0x1},     {"BH", 7, 0x1},     {"BX", 3, 0x2},     {"EBX", 3, 0x4},
    {"CL", 1, 0x8001},  {"CH", 5, 0x1},     {"CX", 1, 0x2},     {"ECX", 1, 0x4},
    {"DL", 2, 0x1},     {"DH", 6, 0x1},     {"DX", 2, 0x4002},  {"EDX", 2, 0x4},
    {"BP", 5, 0x2},     {"EBP", 5, 0x4},    {"SP", 4, 0x2},     {"ESP", 4, 0x4},
    {"DI", 7, 0x2},     {"EDI", 7, 0x4},    {"SI", 6, 0x2},     {"ESI", 6, 0x4},
    {"ES", 0, 0x1100},  {"CS", 1, 0x10100}, {"SS", 2, 0x2100},  {"DS", 3, 0x900},
    {"GS", 5, 0x8100},  {"FS", 4, 0x4100},
    {"CR0", 0, 0xa00},  {"CR2", 2, 0xa00},  {"CR3", 3, 0xa00},  {"CR4", 4, 0xa00},
    {"DR0", 0, 0x1200}, {"DR1", 1, 0x1200}, {"DR2", 2, 0x1200}, {"DR3", 3, 0x1200},
    {"DR4", 4, 0x1200}, {"DR5", 5, 0x1200}, {"DR6", 6, 0x1200}, {"DR7", 7, 0x1200},
    {"TR3", 3, 0x2200}, {"TR4", 4, 0x2200}, {"TR5", 5, 0x2200}, {"TR6", 6, 0x2200},
    {"TR7", 7, 0x2200},
    {"MM0", 0, 0x4200}, {"MM1", 1, 0x4200}, {"MM2", 2, 0x4200}, {"MM3", 3, 0x4200},
    {"MM4", 4, 0x4200}, {"MM5", 5, 0x4200}, {"MM6", 6, 0x4200}, {"MM7", 7, 0x4200},
    {"XMM0", 0, 0x8200}, {"XMM1", 1, 0x8200}, {"XMM2", 2, 0x8200}, {"XMM3", 3, 0x8200},
    {"XMM4", 4, 0x8200}, {"XMM5", 5, 0x8200}, {"XMM6", 6, 0x8200}, {"XMM7", 7, 0x8200},
};

// iasm_identifier indexes this table directly, so rows 0 to 7 must match the stack number and the
// bare ST must stay at 8. Being apart from asm_registers, these names are never found by
// asm_register_lookup, which leaves st free as an ordinary name.
const AsmRegister asm_float_registers[ASM_FLOAT_REGISTER_COUNT] = {
    {"ST(0)", 0, 0x10e0}, {"ST(1)", 1, 0x10e0}, {"ST(2)", 2, 0x10e0}, {"ST(3)", 3, 0x10e0},
    {"ST(4)", 4, 0x10e0}, {"ST(5)", 5, 0x10e0}, {"ST(6)", 6, 0x10e0}, {"ST(7)", 7, 0x10e0},
    {"ST", 0, 0x8e0},
};

// clang-format on

// The assembler keywords, one row per word with its token code, sorted in
// byte order; the i-th word is the token code tok_asm_align + i.
#define ASM_KEYWORD_ROWS(X) \
    X("ALIGN", tok_asm_align) X("BYTE", tok_asm_byte) X("DWORD", tok_asm_dword) \
    X("EVEN", tok_asm_even) X("FAR", tok_asm_far) X("INT", tok_asm_int) \
    X("LENGTH", tok_asm_length) X("NEAR", tok_asm_near) X("OFFSET", tok_asm_offset) \
    X("PTR", tok_asm_ptr) X("QWORD", tok_asm_qword) X("SEG", tok_asm_seg) \
    X("SHORT", tok_asm_short) X("SIZE", tok_asm_size) X("TBYTE", tok_asm_tbyte) \
    X("TYPE", tok_asm_type) X("WORD", tok_asm_word) X("__LOCAL_SIZE", tok_asm_local_size)
// Both arrays are expanded from the same rows, so a name and its code cannot drift apart.
#define ASM_KEYWORD_NAME(name, code) name,
#define ASM_KEYWORD_CODE(name, code) code,
constexpr const char *const asm_keywords[ASM_KEYWORD_COUNT] = {ASM_KEYWORD_ROWS(ASM_KEYWORD_NAME)};
// The codes must fit in a byte; a larger one would be a narrowing error at compile time.
static constexpr uint8_t asm_keyword_codes[] = {ASM_KEYWORD_ROWS(ASM_KEYWORD_CODE)};
#undef ASM_KEYWORD_NAME
#undef ASM_KEYWORD_CODE
#undef ASM_KEYWORD_ROWS
// asm_keyword_lookup returns only a row index, so a gap or swap in the codes would turn one
// keyword into another. Index 1, for example, has to mean BYTE, tok_asm_align + 1.
static_assert(sizeof asm_keyword_codes == tok_asm_local_size - tok_asm_align + 1 &&
                  table_in_code_order(asm_keyword_codes, tok_asm_align),
              "one keyword for each assembler token code, in code order");
// In byte order the underscore comes after Z, which is why __LOCAL_SIZE is last.
static_assert(table_names_sorted(asm_keywords), "the keywords are sorted");

// Copies name into buf in the case asked for; false when it has more than
// max characters.
static bool asm_copy_case(char *buf, const char *name, size_t max, bool upper)
{
    size_t n = 0;
    for (; name[n]; n++) {
        if (n >= max)
            return false;
        char c = name[n];
        if (upper && c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        buf[n] = c;
    }
    buf[n] = 0;
    return true;
}

// Instruction names are matched in lower case, so MOV and mov are the same. The index found in the
// name table is used for asm_opcodes, so the two tables must keep the same order.
const AsmOpcode *asm_opcode_lookup(const char *name)
{
    char buf[ASM_NAME_MAX + 1];
    if (!asm_copy_case(buf, name, ASM_NAME_MAX, false))
        return nullptr;
    int i = string_table_search(ASM_OPCODE_COUNT, asm_opcode_names, buf);
    return i < 0 ? nullptr : &asm_opcodes[i];
}

const char *asm_opcode_name(const AsmOpcode *op)
{
    // The index comes from the pointer's distance to the table start, so op must point into
    // asm_opcodes and not at a copy.
    return asm_opcode_names[op - asm_opcodes];
}

// Matches in upper case, since that is how the table is written, and scans the rows in turn, so
// they need no order. The result points into the constant table and is not to be freed.
const AsmRegister *asm_register_lookup(const char *name)
{
    char buf[ASM_REGISTER_NAME_MAX + 1];
    if (!asm_copy_case(buf, name, ASM_REGISTER_NAME_MAX, true))
        return nullptr;
    for (const AsmRegister &r : asm_registers)
        if (strcmp(r.name, buf) == 0)
            return &r;
    return nullptr;
}

int asm_keyword_lookup(const char *name)
{
    // Identifiers of 20 characters or more are no keyword.
    char buf[20];
    // The limit of 19 characters leaves room for the terminating zero.
    if (!asm_copy_case(buf, name, sizeof buf - 1, true))
        return -1;
    return string_table_search(ASM_KEYWORD_COUNT, asm_keywords, buf);
}
