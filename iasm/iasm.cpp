// The inline assembler: parses asm statements into instruction records.
//
// Instructions are not assembled yet: a statement's tokens are passed over
// as its syntax delimits them and no instruction record is made. While the
// statement is read the lexer returns newlines as tokens, and inside a
// braced __asm block ';' starts a comment, so that a line ends an
// instruction.
#include "iasm/iasm.h"

#include "foundation/util.h"
#include "include/tablecheck.h"
#include "include/token.h"
#include "input/token.h"

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    IASM_IE_iasm_statement = 22,
};

[[noreturn]] static void iasm_assert(int line)
{
    fatal_internal_error("iasm", line);
}

int iasm_statement(int form)
{
    if (form != 2 && form != 4)
        iasm_assert(IASM_IE_iasm_statement);
    uint32_t added = (uint32_t)form;
    lexer_mode |= added;
    // The keyword is current; the token after it is read in the new mode.
    token_next();
    while (token_cur.code == tok_eol)
        token_next();
    if (token_cur.code == tok_lbrace) {
        if (form == 2) {
            added |= LEX_asm_block;
            lexer_mode |= LEX_asm_block;
        }
        int depth = 0;
        for (;;) {
            if (token_cur.code == tok_eof)
                break;
            if (token_cur.code == tok_lbrace) {
                depth++;
            } else if (token_cur.code == tok_rbrace && --depth == 0) {
                // The token after the block is read in the ordinary mode.
                lexer_mode &= ~added;
                token_next();
                return 0;
            }
            token_next();
        }
        lexer_mode &= ~added;
        return 0;
    }
    // One instruction: it ends at the end of its line, at ';', before a
    // closing brace or before the next __asm keyword.
    for (;;) {
        int code = token_cur.code;
        if (code == tok_eof || code == tok_rbrace || code == tok__asm)
            break;
        if (code == tok_eol || code == tok_semi) {
            lexer_mode &= ~added;
            token_next();
            return 0;
        }
        token_next();
    }
    lexer_mode &= ~added;
    return 0;
}

// The operand words, one row per word with its token code, sorted for the
// table search; the code is tok_asm_align plus the word's index.
#define IASM_OPERAND_WORD_ROWS(X) \
    X("ALIGN", tok_asm_align) X("BYTE", tok_asm_byte) X("DWORD", tok_asm_dword) \
    X("EVEN", tok_asm_even) X("FAR", tok_asm_far) X("INT", tok_asm_int) \
    X("LENGTH", tok_asm_length) X("NEAR", tok_asm_near) X("OFFSET", tok_asm_offset) \
    X("PTR", tok_asm_ptr) X("QWORD", tok_asm_qword) X("SEG", tok_asm_seg) \
    X("SHORT", tok_asm_short) X("SIZE", tok_asm_size) X("TBYTE", tok_asm_tbyte) \
    X("TYPE", tok_asm_type) X("WORD", tok_asm_word) X("__LOCAL_SIZE", tok_asm_local_size)
#define IASM_WORD_NAME(name, code) name,
#define IASM_WORD_CODE(name, code) code,
static constexpr const char *iasm_operand_words[] = {IASM_OPERAND_WORD_ROWS(IASM_WORD_NAME)};
static constexpr uint8_t iasm_operand_word_codes[] = {IASM_OPERAND_WORD_ROWS(IASM_WORD_CODE)};
#undef IASM_WORD_NAME
#undef IASM_WORD_CODE
#undef IASM_OPERAND_WORD_ROWS
static_assert(sizeof iasm_operand_word_codes == tok_asm_local_size - tok_asm_align + 1 &&
                  table_in_code_order(iasm_operand_word_codes, tok_asm_align),
              "one operand word for each operand token code, in code order");
static_assert(table_names_sorted(iasm_operand_words), "the operand words are sorted");

int iasm_operand_word()
{
    if (token_cur.code != tok_ident || !token_cur.ident)
        return token_cur.code;
    // The longest word has 12 characters; a longer identifier is none.
    char upper[16];
    size_t n = 0;
    for (const char *p = token_cur.ident; *p; p++) {
        if (n + 1 >= sizeof upper)
            return token_cur.code;
        char c = *p;
        upper[n++] = (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
    }
    upper[n] = 0;
    int i = string_table_search((int)(sizeof iasm_operand_words / sizeof *iasm_operand_words),
                                iasm_operand_words, upper);
    if (i >= 0)
        token_cur.code = (uint8_t)(tok_asm_align + i);
    return token_cur.code;
}
