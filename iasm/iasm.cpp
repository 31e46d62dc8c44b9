// The inline assembler's statement parser: reads one asm statement or a
// brace block of them in the lexer's assembler mode and turns instructions,
// labels, data pseudo-ops and alignment directives into instruction records
// and block properties of the current function.
//
// An error anywhere in a statement is reported, the rest of the statement
// is skipped and reading resumes at the recovery point: the next statement
// of a block, or the end of the call.
#include "iasm/iasm.h"

#include <cstdio>
#include <cstring>

#include "codegen/cod3.h"
#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "iasm/cgen.h"
#include "iasm/iasm_int.h"
#include "include/block.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/token.h"
#include "include/type.h"
#include "input/blklst.h"
#include "input/token.h"
#include "parser/exp.h"
#include "parser/func.h"
#include "repr/blockopt.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/symbol.h"
#include "repr/type.h"

IasmState iasm_state;
uint32_t iasm_function_flags;

// Thrown by iasm_skip_statement; caught at the recovery point.
struct IasmUnwind {};

// The operands still live when a run ends (a fatal error inside a
// statement) lie in the front-end heap, which the reset of the run releases
// as a whole: they are dropped here, not walked, as no reset reads the
// records of that heap.
void iasm_reset()
{
    iasm_state = IasmState{};
    iasm_function_flags = 0;
}

[[noreturn]] void iasm_assert(int number)
{
    fatal_internal_error("iasm", number);
}

bool iasm_model32()
{
    return cod_word_size() == 4;
}

int iasm_next_token()
{
    if (token_cur.code != tok_eol && blklst_cur_char == '\n' && !token_replay_list)
        token_cur.code = tok_eol;
    else
        token_next();
    return iasm_operand_word();
}

int iasm_operand_word()
{
    if (token_cur.code != tok_ident || !token_cur.ident)
        return token_cur.code;
    int i = asm_keyword_lookup(token_cur.ident);
    if (i >= 0)
        token_cur.code = (uint8_t)(tok_asm_align + i);
    return token_cur.code;
}

void iasm_error(int message)
{
    err_error(message);
    iasm_skip_statement();
}

void iasm_skip_statement()
{
    for (;;) {
        int c = token_cur.code;
        if (c == tok_semi || c == tok_asm || c == tok__asm || c == tok_rbrace || c == tok_eol || c == tok_eof)
            break;
        iasm_next_token();
    }
    throw IasmUnwind{};
}

void iasm_expect(int token, int message)
{
    if (token_cur.code != token)
        iasm_error(message);
    iasm_next_token();
}

void iasm_new_block()
{
    bblock_jump_new();
}

Symbol *iasm_define_label(const char *name)
{
    return func_label_symbol(name, nullptr);
}

BasicBlock *iasm_label_block(Symbol *label)
{
    BasicBlock *b = func_label_block(label);
    return b ? b : (BasicBlock *)label->info;
}

uint32_t iasm_block_info(BasicBlock *b)
{
    iasm_function_flags |= b->asm_flag;
    return b->asm_regs;
}

// Every allocatable register and ES: what inline data may change.
static uint32_t iasm_all_regs()
{
    return cod_alloc_regs | (1u << 24);
}

static void iasm_append(CodeItem *c)
{
    if (iasm_state.line_records)
        c = codelist_join(cgen_append_linnum(nullptr, iasm_state.pos), c);
    bblock_cur->code = codelist_join(bblock_cur->code, c);
}

// Stores the low n bytes of v, least significant first.
static void iasm_put_int(uint8_t *p, uint64_t v, unsigned n)
{
    for (unsigned i = 0; i < n; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

// The 80-bit extended form of a value, as the x87 stores it.
static void iasm_put_extended(uint8_t *p, long double v)
{
    static_assert(sizeof(long double) >= 10, "the host's long double holds the extended form");
    memcpy(p, &v, 10);
}

// A data pseudo-op of element size n: values until the end of the list.
static void iasm_data(unsigned n)
{
    if (n != 1 && n != 2 && n != 4 && n != 8 && n != 10)
        iasm_assert(IASM_IE_data_size);
    CodeItem *c = code_item_alloc();
    c->opcode = op_data;
    uint8_t *buf = nullptr;
    size_t used = 0, cap = 0;
    bool cpp = (settings.flags3 & CFG3_cplusplus) != 0;
    // The buffer grows by what the next value needs.
    auto reserve = [&](size_t need) {
        if (cap < used + need) {
            size_t ncap = used + need + 10;
            buf = (uint8_t *)mem_resize(buf, ncap);
            cap = ncap;
        }
    };
    for (;;) {
        reserve(n);
        ExprNode *e = cpp ? exp_assign() : exp_const_assign();
        e = evalu8_fold(e);
        if (e && e->op == op_const && e->type) {
            uint32_t attr = ty_attr_table[tybasic(e->type->ty)];
            if (attr & TYA_real) {
                long double x = expr_const_float_value(e);
                if (n <= 2) {
                    iasm_put_int(buf + used, (uint64_t)expr_const_int_value(e), n);
                } else if (n == 4) {
                    float f = (float)x;
                    memcpy(buf + used, &f, 4);
                } else if (n == 8) {
                    double d = (double)x;
                    memcpy(buf + used, &d, 8);
                } else {
                    iasm_put_extended(buf + used, x);
                }
            } else {
                int64_t v = expr_const_int_value(e);
                if (n == 10) {
                    bool uns = (attr & TYA_unsigned) != 0;
                    iasm_put_extended(buf + used, uns ? (long double)(uint64_t)v : (long double)v);
                } else {
                    iasm_put_int(buf + used, (uint64_t)v, n);
                }
            }
            used += n;
        } else if (e && e->op == op_string) {
            // The bytes without the terminating NUL, unpadded.
            uint32_t len = e->length;
            size_t unit = e->type && e->type->next ? typenode_size(e->type->next) : 1;
            size_t bytes = len >= unit ? len - unit : 0;
            reserve(bytes);
            memcpy(buf + used, e->string, bytes);
            used += bytes;
        } else {
            err_error(MSG_const_init_expected);
        }
        expr_free_tree(e);
        if (token_cur.code != tok_comma)
            break;
        iasm_next_token();
    }
    c->opnd1.b.length = (uint32_t)used;
    c->opnd1.b.bytes = buf;
    iasm_append(c);
    bblock_cur->asm_regs |= iasm_all_regs();
    iasm_state.value_set = 1;
}

// "da": a list of labels whose code addresses are stored.
static void iasm_address_data()
{
    CodeItem *list = nullptr;
    for (;;) {
        if (token_cur.code != tok_ident) {
            code_list_free(list);
            iasm_error(MSG_asm_addressing_mode);
        }
        BasicBlock *b = nullptr;
        func_label_symbol(token_cur.ident, &b);
        b->bflags |= BF_keep;
        CodeItem *c = code_item_alloc();
        c->opcode = op_data;
        c->flags = op_jump_table_flags;
        c->kind1 = kind_block_addr;
        c->opnd1.block = b;
        if (iasm_state.line_records)
            list = codelist_join(list, cgen_append_linnum(nullptr, iasm_state.pos));
        list = codelist_join(list, c);
        iasm_next_token();
        if (token_cur.code != tok_comma)
            break;
        iasm_next_token();
    }
    bblock_cur->code = codelist_join(bblock_cur->code, list);
    bblock_cur->asm_regs |= iasm_all_regs();
    iasm_state.value_set = 1;
}

// Makes the current token the identifier for the C keyword or operator
// that the lexer made of an instruction name; false for any other token.
static bool iasm_opcode_token()
{
    switch (token_cur.code) {
    case tok_int:
    case tok_asm_int: token_set_ident("int"); return true;
    case tok_andand: token_set_ident("and"); return true;
    case tok_oror: token_set_ident("or"); return true;
    case tok_xor: token_set_ident("xor"); return true;
    case tok_not: token_set_ident("not"); return true;
    case tok_ident: return true;
    default: return false;
    }
}

// One instruction whose opcode entry is current; the token after the name
// has not been read yet.
static void iasm_instruction(const AsmOpcode *op)
{
    iasm_state.pos = token_srcpos();
    iasm_state.opcode = op;
    iasm_state.kind = asm_opcode_kind(op);
    iasm_next_token();
    const AsmOpcode *prefix = nullptr;
    if (op->info > 3) {
        if (iasm_state.kind == ASMK_prefix) {
            const AsmOpcode *named = iasm_opcode_token() ? asm_opcode_lookup(token_cur.ident) : nullptr;
            // A prefix needs an instruction with a pattern list.
            if (!named || !named->patterns)
                iasm_error(MSG_asm_prefix_alone);
            prefix = op;
            op = named;
            iasm_state.opcode = op;
            iasm_state.kind = asm_opcode_kind(op);
            iasm_next_token();
        } else if (iasm_state.kind == ASMK_data) {
            iasm_data(asm_opcode_count(op));
            return;
        } else if (iasm_state.kind == ASMK_address_data) {
            iasm_address_data();
            return;
        }
    }
    AsmOperand *o1 = iasm_operand(), *o2 = nullptr, *o3 = nullptr;
    if (token_cur.code == tok_comma) {
        iasm_next_token();
        o2 = iasm_operand();
        if (token_cur.code == tok_comma) {
            iasm_next_token();
            o3 = iasm_operand();
        }
    }
    int count = 0;
    AsmPattern p = iasm_match(op, o1, o2, o3, &count);
    if (!p)
        iasm_assert(IASM_IE_no_pattern);
    if (iasm_state.kind == ASMK_varcount && count == 2 && asm_class_kind(o2->cls) == ASMA_imm &&
        asm_opcode_count(op) == 3) {
        // imul eax, 10 is imul eax, eax, 10.
        o3 = o2;
        o2 = iasm_operand_new();
        AsmOperand *live_next = o2->live_next, *live_prev = o2->live_prev;
        *o2 = *o1;
        o2->live_next = live_next;
        o2->live_prev = live_prev;
        if (o2->type)
            o2->type->refcount++;
        p = iasm_match(op, o1, o2, o3, &count);
        if (!p)
            iasm_assert(IASM_IE_no_pattern);
    }
    iasm_emit(iasm_state.pos, count, p, prefix, op, o1, o2, o3);
    if (iasm_state.kind == ASMK_branch && o1 && o1->sym && o1->sym->sclass == sc_label &&
        o1->sym != iasm_state.dollar) {
        BasicBlock *target = iasm_label_block(o1->sym);
        iasm_new_block();
        if (target && bblock_last)
            list_add_last(target, &bblock_last->succ);
    }
}

enum IasmOutcome { IASM_next, IASM_return };

// One entry at the recovery point: a statement, or a label before one.
static IasmOutcome iasm_one(uint32_t added)
{
    IasmState &st = iasm_state;
    for (;;) {
        st.bracket_depth = 0;
        st.pos = token_srcpos();
        if (st.in_block) {
            bool keyword = false;
            for (;;) {
                int c = token_cur.code;
                if (c == tok_eol || c == tok_semi) {
                    iasm_next_token();
                } else if (!keyword && (c == tok_asm || c == tok__asm)) {
                    keyword = true;
                    iasm_next_token();
                } else {
                    break;
                }
            }
            st.pos = token_srcpos();
            if (token_cur.code == tok_rbrace) {
                st.in_block = false;
                lexer_mode &= ~added;
                token_next();
                iasm_new_block();
                return IASM_return;
            }
        }
        int code = token_cur.code;
        if (code == tok_asm_even || code == tok_asm_align) {
            iasm_next_token();
            if (bblock_cur->code)
                iasm_new_block();
            if (code == tok_asm_even) {
                bblock_cur->align = 2;
            } else {
                // The operand is read as an assembler constant, so that the
                // reading stays on the statement's line.
                AsmOperand *o = iasm_operand();
                if (!o || o->reg || o->base || o->index || o->sym || o->segment)
                    iasm_error(MSG_int_const_expected);
                int64_t v = o->value;
                // The alignment byte holds powers of 2 up to 128.
                if (v <= 0 || v >= 256 || bits_log2_exact((uint64_t)v) < 0)
                    iasm_error(MSG_not_power_of_2);
                bblock_cur->align = (uint8_t)v;
            }
        } else {
            if (!iasm_opcode_token())
                iasm_error(MSG_asm_opcode_expected);
            const AsmOpcode *op = asm_opcode_lookup(token_cur.ident);
            if (!op) {
                char name[TOKEN_IDENT_BUF];
                snprintf(name, sizeof name, "%s", token_cur.ident);
                iasm_next_token();
                if (token_cur.code != tok_colon)
                    iasm_error(MSG_asm_opcode_expected);
                func_label(name);
                iasm_next_token();
                continue;
            }
            iasm_instruction(op);
        }
        // The end of the statement.
        iasm_operand_free_all();
        if (!st.in_block) {
            lexer_mode &= ~added;
            if (token_cur.code == tok_eol)
                token_next();
            token_skip_if(tok_semi);
            iasm_new_block();
            return IASM_return;
        }
        int c = token_cur.code;
        if (c != tok_rbrace && c != tok_asm && c != tok__asm && c != tok_semi && c != tok_eol)
            iasm_error(MSG_eol_expected);
        return IASM_next;
    }
}

static void iasm_make_symbols()
{
    Symbol *d = sym_alloc("$");
    d->sclass = sc_label;
    d->location = kind_const;
    d->offset = 0x7fff;
    iasm_state.dollar = d;
    Symbol *l = sym_alloc("__LOCAL_SIZE");
    l->sclass = sc_const;
    l->location = kind_local_size;
    typenode_store(&l->type, typenode_basic(ty_int));
    iasm_state.local_size = l;
}

int iasm_statement(int mode)
{
    if (mode != 2 && mode != 4)
        iasm_assert(IASM_IE_bad_form);
    IasmState &st = iasm_state;
    uint32_t added = (uint32_t)mode;
    lexer_mode |= added;
    TypeNode *ret = sym_current_function && sym_current_function->type ? sym_current_function->type->next : nullptr;
    st.value_set = !(ret && (ty_attr_table[tybasic(ret->ty)] & 0x85f));
    if (!st.dollar)
        iasm_make_symbols();
    iasm_new_block();
    iasm_next_token();
    while (token_cur.code == tok_eol)
        iasm_next_token();
    st.in_block = false;
    if (token_cur.code == tok_lbrace) {
        st.in_block = true;
        if (mode & 2) {
            added |= LEX_asm_block;
            lexer_mode |= LEX_asm_block;
        }
        iasm_next_token();
    }
    for (;;) {
        try {
            if (iasm_one(added) == IASM_return)
                return st.value_set;
        } catch (IasmUnwind &) {
            iasm_operand_free_all();
            st.bracket_depth = 0;
            if (st.in_block && token_cur.code != tok_eof)
                continue;
            st.in_block = false;
            lexer_mode &= ~added;
            // The statement parser reads on after the failed statement.
            if (token_cur.code == tok_eol)
                token_next();
            token_skip_if(tok_semi);
            iasm_new_block();
            return st.value_set;
        }
    }
}
