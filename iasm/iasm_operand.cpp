// Operand expressions of the inline assembler: registers, memory
// references in brackets with base, index and scale, segment overrides, C
// names, numbers, size casts, OFFSET, SEG, SHORT, NEAR and FAR, and
// integer arithmetic folded as it is read.
//
// Arithmetic is done in 32 bits and wraps; a constant is an operand with no
// register, no symbol and no segment, whatever its value.
#include <cstdio>
#include <cstring>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "iasm/iasm.h"
#include "iasm/iasm_int.h"
#include "include/block.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/token.h"
#include "include/type.h"
#include "input/token.h"
#include "parser/msc.h"
#include "parser/nwc.h"
#include "parser/struct.h"
#include "repr/blockopt.h"
#include "repr/evalu8.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"
#include "dwriter/out.h"

// Parses one assembler operand by recursive descent into an AsmOperand record. iasm_operand resets
// the bracket state and enters iasm_cond, which goes down through the levels of iasm_binary to
// iasm_postfix, iasm_unary, iasm_primary and iasm_identifier. Sub-expressions come back as records
// of their own, or as null where no operand starts, and iasm_operand_merge folds two records into
// one. The shared bracket_depth decides whether a register name is a plain register or part of an
// address. Every record is linked on iasm_state.live when created, so iasm_operand_free_all can
// release those left by a statement that was broken off.
AsmOperand *iasm_operand_new()
{
    // Zeroed memory already is the constant 0: no register, symbol, base, index or segment. The
    // null live_prev also marks the record as head of the live list.
    AsmOperand *o = (AsmOperand *)mem_alloc_zeroed(sizeof(AsmOperand));
    o->live_next = iasm_state.live;
    if (iasm_state.live)
        iasm_state.live->live_prev = o;
    iasm_state.live = o;
    return o;
}

void iasm_operand_free(AsmOperand *o)
{
    if (!o)
        return;
    // A record without live_prev is the head, so the list start in iasm_state moves on instead of
    // a neighbour's link.
    if (o->live_prev)
        o->live_prev->live_next = o->live_next;
    else
        iasm_state.live = o->live_next;
    if (o->live_next)
        o->live_next->live_prev = o->live_prev;
    // The record holds its own reference to the type and gives it back here.
    if (o->type)
        typenode_release(o->type);
    mem_release(o);
}

void iasm_operand_free_all()
{
    // Each free unlinks the head, so the loop ends once the list is empty.
    while (iasm_state.live)
        iasm_operand_free(iasm_state.live);
}

static bool iasm_is_const(const AsmOperand *o)
{
    // Null is not a constant, which lets callers test a missing operand and a non-constant one
    // together. Type, distance and fvalue are not looked at: a cast number is still a constant,
    // and a floating literal counts as one with value 0.
    return o && !o->reg && !o->sym && !o->base && !o->index && !o->segment;
}

static void iasm_set_type(AsmOperand *o, TypeNode *t)
{
    typenode_store(&o->type, t);
}

// Adds operand b to a and frees b, so callers must go on with the returned pointer and drop both
// arguments. If one side is null the other comes back unchanged, and two nulls give null. A slot
// that can hold one thing, such as the symbol or the segment, is an error when both sides fill it.
AsmOperand *iasm_operand_merge(AsmOperand *a, AsmOperand *b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    if (b->segment) {
        if (a->segment)
            iasm_error(MSG_asm_addressing_mode);
        a->segment = b->segment;
    }
    // The sum is done unsigned so that overflow wraps: 0x7fffffff + 1 becomes 0x80000000, where
    // signed addition would be undefined.
    a->value = (int32_t)((uint32_t)a->value + (uint32_t)b->value);
    if (b->sym) {
        if (a->sym)
            iasm_error(MSG_asm_addressing_mode);
        a->sym = b->sym;
    }
    if (b->reg) {
        if (a->reg)
            iasm_error(MSG_asm_addressing_mode);
        a->reg = b->reg;
    }
    // A single register always arrives as a base, and its role is settled here. In [EAX*4+EBX], a
    // has base EAX with scale 4, so EAX moves to the index and EBX becomes the base. In
    // [EBX+EAX*4], EBX stays the base and EAX goes to the index. AH and SP also have number 4, so
    // the size bits are needed to pick out ESP.
    if (b->base) {
        if (a->index)
            iasm_error(MSG_asm_addressing_mode);
        if (!a->base) {
            a->base = b->base;
        } else if (a->scale || (b->base->number == 4 && (b->base->cls & 0x1f) == 0x04 && !b->scale)) {
            // ESP is always the base; a scaled register is the index.
            a->index = a->base;
            a->base = b->base;
        } else {
            a->index = b->base;
        }
    }
    // Reached with an index when b was itself a sum of two registers, as in x[EBX+ESI]. A third
    // register finds the index taken and is an error.
    if (b->index) {
        if (a->index)
            iasm_error(MSG_asm_addressing_mode);
        a->index = b->index;
    }
    // The scale is copied after the base step because that step tests a->scale to see which side
    // was scaled.
    if (b->scale) {
        if (a->scale)
            iasm_error(MSG_asm_addressing_mode);
        a->scale = b->scale;
    }
    // The left type wins; b's type is taken only where a has none. A cast is not bound by this,
    // since it stores its type after its operand has been merged.
    if (!a->type && b->type)
        iasm_set_type(a, b->type);
    a->offset_flag |= b->offset_flag;
    a->seg_flag |= b->seg_flag;
    if (!a->distance)
        a->distance = b->distance;
    if (a->fvalue == 0)
        a->fvalue = b->fvalue;
    iasm_operand_free(b);
    return a;
}

static TypeNode *iasm_strip_arrays(TypeNode *t)
{
    // An array name counts as its innermost element: int a[3][4] gives int. An array with no
    // element type stops the walk and is returned itself.
    while (t && tybasic(t->ty) == ty_array && t->next)
        t = t->next;
    return t;
}

// Applies a named symbol to an operand according to its storage class, for plain names and for
// each member of a chain. Constants turn into a value, members into a displacement, and variables
// and functions into the operand's symbol.
void iasm_operand_put_symbol(AsmOperand *o, Symbol *s)
{
    switch (s->sclass) {
    case sc_const:
        // Returning here leaves sym and type unset, so the operand remains a constant that can be
        // folded.
        if ((s->flags & SFL_has_value) && s->value)
            o->value = (int32_t)expr_const_int_value(s->value);
        return;
    case sc_member:
    case sc_field:
        // Offsets add up while o->sym stays the outer variable: for v.a.b with a at 8 and b at 4,
        // the value becomes 12.
        o->value = (int32_t)((uint32_t)o->value + s->offset);
        break;
    // A struct tag supplies only its type, which is what a following '::' needs to look up a
    // member.
    case sc_struct:
        break;
    case sc_static:
    case sc_extern:
    case sc_global:
    case sc_comdat:
    case sc_inline:
    case sc_locstat:
    case sc_comdef:
        if (s->type && (ty_attr_table[tybasic(s->type->ty)] & TYA_function))
            nwc_pending_mark(s);
        else if (s->dt)
            out_check_static(s);
        s->flags |= 0x1000;
        o->sym = s;
        break;
    case sc_parameter:
    case sc_regpar:
        if (bblock_cur)
            bblock_cur->asm_flag = 1;
        o->sym = s;
        break;
    default:
        o->sym = s;
        break;
    }
    iasm_set_type(o, iasm_strip_arrays(s->type));
}

static AsmOperand *iasm_cond();
static AsmOperand *iasm_postfix();

static bool iasm_cpp()
{
    return (settings.flags3 & CFG3_cplusplus) != 0;
}

static void iasm_remember_ident(const char *name)
{
    // snprintf cuts a long name to the buffer and still terminates it.
    snprintf(iasm_state.last_ident, sizeof iasm_state.last_ident, "%s", name);
}

// The struct type that a type names through its chain, or null.
static TypeNode *iasm_struct_of(TypeNode *t)
{
    // Looks through pointers and arrays to the struct beneath, so '.' also accepts a pointer to a
    // struct. The checks for '::' and '->' do not use this walk and are stricter.
    for (; t; t = t->next)
        if (tybasic(t->ty) == ty_struct)
            return t;
    return nullptr;
}

// '.', '::', '[' and '->' after a named symbol.
static AsmOperand *iasm_member_chain(AsmOperand *o, Symbol *last)
{
    // t follows the type of the part read so far and last the symbol named last; only '->' needs
    // last.
    TypeNode *t = o->type;
    for (;;) {
        int c = token_cur.code;
        TypeNode *st = nullptr;
        if (c == tok_lbracket) {
            // The raised depth makes register names inside become bases and lets a star set a
            // scale. The chain ends after the bracket, and more bracket pairs are taken by the
            // loop in iasm_postfix.
            iasm_state.bracket_depth++;
            iasm_next_token();
            AsmOperand *e = iasm_cond();
            iasm_state.bracket_depth--;
            if (token_cur.code != tok_rbracket)
                iasm_error(MSG_rbracket_expected);
            iasm_next_token();
            return iasm_operand_merge(o, e);
        } else if (c == tok_dot) {
            st = iasm_struct_of(t);
            if (!st)
                iasm_error(MSG_not_struct);
        } else if (c == tok_colcol) {
            if (!t || tybasic(t->ty) != ty_struct)
                iasm_error(MSG_not_struct);
            st = t;
        } else if (c == tok_arrow) {
            // One '->' is allowed per operand, and the pointer must be a register variable because
            // its value serves as the address. So p->a.b can pass while p->a->b is refused at the
            // second arrow.
            if (o->deref)
                iasm_error(MSG_asm_illegal_operand);
            o->deref++;
            if (!last || last->sclass != sc_register)
                iasm_error(MSG_asm_illegal_operand);
            if (!t || !(ty_attr_table[tybasic(t->ty)] & TYA_pointer)) {
                err_error(MSG_pointer_required);
                iasm_skip_statement();
            }
            // The pointer must point straight at a struct; a pointer to a pointer is refused.
            st = t->next && tybasic(t->next->ty) == ty_struct ? t->next : nullptr;
            if (!st)
                iasm_error(MSG_not_struct);
        } else {
            return o;
        }
        iasm_next_token();
        if (token_cur.code != tok_ident)
            iasm_error(MSG_ident_expected);
        // st is dereferenced without another test, so the checks above depend on iasm_error not
        // returning.
        Symbol *tag = st->tag;
        Symbol *m = tag ? struct_member_lookup(tag, token_cur.ident) : nullptr;
        if (!m) {
            err_not_member(nullptr, tag, token_cur.ident);
            iasm_skip_statement();
        }
        // An sc_member or sc_field adds its offset to the operand, while a member with a class
        // such as sc_static replaces the operand's symbol.
        iasm_operand_put_symbol(o, m);
        t = o->type;
        last = m;
        iasm_next_token();
    }
}

// A name after '.' that is a member of some struct in scope.
static Symbol *iasm_any_member()
{
    if (token_cur.code != tok_ident)
        iasm_error(MSG_ident_expected);
    // The name token is left unread, so callers must step past it themselves.
    Symbol *m = sym_find_any_member(token_cur.ident);
    if (!m) {
        err_error(MSG_undefined_tag, token_cur.ident);
        iasm_skip_statement();
    }
    return m;
}

// Resolves a name in a fixed order: '$', registers, the ST registers, symbols in scope, struct
// members and at last labels. A variable that shares its name with a register therefore cannot be
// reached.
static AsmOperand *iasm_identifier()
{
    IasmState &st = iasm_state;
    const char *name = token_cur.ident;
    iasm_remember_ident(name);
    if (strcmp(name, "$") == 0) {
        AsmOperand *o = iasm_operand_new();
        o->sym = st.dollar;
        iasm_next_token();
        return o;
    }
    if (const AsmRegister *r = asm_register_lookup(name)) {
        iasm_next_token();
        AsmOperand *o = iasm_operand_new();
        // A segment register followed by a colon outside brackets is an override, as in ES:[EBX].
        // The rest is parsed and merged into this record, so a second override clashes in the
        // merge. Without the colon it is an ordinary register operand.
        if (st.bracket_depth == 0 && asm_class_sub(r->cls) == ASMS_segment && token_cur.code == tok_colon) {
            o->segment = r;
            iasm_next_token();
            return iasm_operand_merge(o, iasm_postfix());
        }
        if (st.bracket_depth > 0)
            o->base = r;
        else
            o->reg = r;
        return o;
    }
    // ST is a register only for floating-point instructions; elsewhere st is looked up like any
    // other name.
    if (st.kind == ASMK_float && (name[0] == 's' || name[0] == 'S') && (name[1] == 't' || name[1] == 'T') &&
        !name[2]) {
        iasm_next_token();
        AsmOperand *o = iasm_operand_new();
        if (token_cur.code != tok_lpar) {
            // Row 8 is the bare ST, and rows 0 to 7 are ST(0) to ST(7).
            o->reg = &asm_float_registers[8];
            return o;
        }
        iasm_next_token();
        if (token_cur.code != tok_int_const)
            iasm_error(MSG_int_const_expected);
        int64_t i = token_cur.int_value;
        // Besides refusing bad numbers, this keeps the table index in range; ST(8) would otherwise
        // select the bare ST row.
        if (i < 0 || i > 7)
            iasm_error(MSG_asm_illegal_operand);
        o->reg = &asm_float_registers[i];
        iasm_next_token();
        if (token_cur.code != tok_rpar)
            iasm_error(MSG_rpar_expected);
        iasm_next_token();
        return o;
    }
    bool cpp = iasm_cpp();
    Symbol *s = scopestack_lookup(name, cpp ? 0x16 : 0x106);
    if (!s) {
        s = scopestack_lookup(name, cpp ? 0x401 : 0x201);
        Symbol *m = nullptr;
        // Bare member names are not searched for in branch instructions, so a jump to a label that
        // shares its name with a struct member still finds the label. They are also skipped after
        // a leading '::'.
        if (!st.member_search_off && st.kind != ASMK_branch)
            m = sym_find_any_member(name);
        if (m && s)
            err_error(MSG_ambiguous_reference, s->name);
        else if (m)
            s = m;
    }
    // A name found nowhere becomes a label instead of an error here, so a misspelt variable is not
    // reported as undefined by this function.
    if (!s)
        s = iasm_define_label(name);
    AsmOperand *o = iasm_operand_new();
    iasm_operand_put_symbol(o, s);
    iasm_next_token();
    int c = token_cur.code;
    if (c == tok_colcol || c == tok_dot || c == tok_lbracket || c == tok_arrow)
        return iasm_member_chain(o, s);
    return o;
}

// Reads a literal, a name or a word such as LENGTH. Null means that no operand starts at the
// current token, which is then left unread.
static AsmOperand *iasm_primary()
{
    IasmState &st = iasm_state;
    int c = token_cur.code;
    switch (c) {
    case tok_int_const: {
        AsmOperand *o = iasm_operand_new();
        // Only the low 32 bits are kept: 0xffffffff is stored as -1.
        o->value = (int32_t)(uint32_t)token_cur.int_value;
        iasm_next_token();
        return o;
    }
    case tok_float_const:
    case tok_double_const:
    case tok_ldouble_const:
    case tok_real80_const: {
        AsmOperand *o = iasm_operand_new();
        int ty = c == tok_float_const ? ty_float : c == tok_double_const ? ty_double : ty_ldouble;
        // The token code tells which member of real_value was filled. The result is held as a
        // double, and the integer value stays 0.
        o->fvalue = c == tok_float_const    ? (double)token_cur.real_value.f
                    : c == tok_real80_const ? (double)token_cur.real_value.x
                                            : token_cur.real_value.d;
        iasm_set_type(o, typenode_basic(ty));
        iasm_next_token();
        return o;
    }
    case tok_sizeof: {
        AsmOperand *o = iasm_operand_new();
        o->value = (int32_t)msc_int_const_expr();
        iasm_operand_word();
        return o;
    }
    case tok_asm_local_size: {
        AsmOperand *o = iasm_operand_new();
        // The local size is carried as a symbol, not a number, so it can be added to but not used
        // in folded arithmetic such as a product.
        o->sym = st.local_size;
        iasm_set_type(o, typenode_basic(ty_int));
        iasm_next_token();
        return o;
    }
    case tok_asm_length:
    case tok_asm_size:
    case tok_asm_type: {
        iasm_next_token();
        if (token_cur.code != tok_ident)
            iasm_error(MSG_ident_expected);
        Symbol *s = sym_lookup_ident(token_cur.ident);
        if (!s) {
            err_error(MSG_undefined_ident, token_cur.ident);
            iasm_skip_statement();
        }
        TypeNode *t = s->type;
        // With 4-byte ints, int a[10] gives LENGTH 10, SIZE 40 and TYPE 4, and a plain int gives
        // 1, 4 and 4. For int a[2][3], TYPE is the 12 bytes of one row.
        bool array = t && tybasic(t->ty) == ty_array;
        AsmOperand *o = iasm_operand_new();
        if (c == tok_asm_length)
            o->value = array ? (int32_t)t->dim : 1;
        else if (c == tok_asm_size)
            o->value = t ? (int32_t)typenode_size(t) : 0;
        else
            o->value = !t ? 0 : array && t->next ? (int32_t)typenode_size(t->next) : (int32_t)typenode_size(t);
        iasm_next_token();
        return o;
    }
    case tok_dot: {
        iasm_next_token();
        Symbol *m = iasm_any_member();
        AsmOperand *o = iasm_operand_new();
        // A leading .member is just the member's offset as a constant, without symbol or type.
        o->value = (int32_t)m->offset;
        iasm_next_token();
        return o;
    }
    case tok_this:
        token_set_ident("this");
        return iasm_identifier();
    case tok_colcol: {
        iasm_next_token();
        if (token_cur.code != tok_ident)
            iasm_error(MSG_ident_expected);
        // The flag also covers names in brackets after this one. If parsing is broken off before
        // it is cleared, iasm_operand clears it for the next operand.
        st.member_search_off = true;
        AsmOperand *o = iasm_identifier();
        st.member_search_off = false;
        return o;
    }
    case tok_ident:
        return iasm_identifier();
    default:
        return nullptr;
    }
}

// PTR after a size or distance word.
static void iasm_expect_ptr()
{
    if (token_cur.code != tok_asm_ptr)
        iasm_error(MSG_asm_ptr_expected);
    iasm_next_token();
}

static AsmOperand *iasm_or_new(AsmOperand *o)
{
    // Words such as OFFSET or BYTE PTR need a record to mark even when no operand follows.
    return o ? o : iasm_operand_new();
}

// Prefix operators and size words bind to one iasm_postfix operand, so they take in brackets but
// not a following plus. In OFFSET x + 4 the flag is set on x, and the merge carries it into the
// sum.
static AsmOperand *iasm_unary()
{
    IasmState &st = iasm_state;
    int c = token_cur.code;
    bool branch = st.kind == ASMK_branch;
    int cast = -1;
    switch (c) {
    case tok_tilde:
    case tok_minus:
    case tok_not: {
        iasm_next_token();
        AsmOperand *o = iasm_postfix();
        if (iasm_is_const(o)) {
            uint32_t v = (uint32_t)o->value;
            // Negation is done unsigned so that 0x80000000 wraps to itself; NOT gives 1 for 0 and
            // 0 for anything else.
            o->value = (int32_t)(c == tok_tilde ? ~v : c == tok_minus ? 0u - v : (uint32_t)(v == 0));
        }
        return o;
    }
    case tok_plus:
    case tok_and:
        iasm_next_token();
        return iasm_postfix();
    case tok_star: {
        iasm_next_token();
        AsmOperand *o = iasm_postfix();
        if (!o)
            iasm_error(MSG_asm_illegal_operand);
        o->deref++;
        return o;
    }
    case tok_asm_byte: case tok_char: cast = ty_char; break;
    case tok_asm_word: cast = ty_short; break;
    case tok_asm_short:
    case tok_short:
        // In a branch SHORT sets the jump distance and takes no PTR; in other instructions it is a
        // 16-bit size cast that needs PTR.
        if (branch) {
            iasm_next_token();
            AsmOperand *o = iasm_or_new(iasm_postfix());
            o->distance = ASM_JUMP_SHORT;
            return o;
        }
        cast = ty_short;
        break;
    case tok_asm_dword: case tok_long: cast = ty_long; break;
    case tok_asm_int: case tok_int: case tok_signed: cast = ty_int; break;
    case tok_unsigned: cast = ty_uint; break;
    case tok_float: cast = ty_float; break;
    case tok_asm_qword: case tok_double: cast = ty_double; break;
    case tok_asm_tbyte: cast = ty_ldouble; break;
    case tok_asm_near:
    case tok_near:
    case tok_asm_far:
    case tok_far: {
        iasm_next_token();
        iasm_expect_ptr();
        AsmOperand *o = iasm_or_new(iasm_postfix());
        o->distance = (c == tok_asm_near || c == tok_near) ? ASM_JUMP_NEAR : ASM_JUMP_FAR;
        return o;
    }
    case tok_asm_offset:
    case tok_asm_seg: {
        iasm_next_token();
        AsmOperand *o = iasm_or_new(iasm_postfix());
        if (c == tok_asm_offset)
            o->offset_flag = 1;
        else
            o->seg_flag = 1;
        return o;
    }
    case tok_lpar: {
        iasm_next_token();
        TypeNode *base = nullptr;
        // A type after the parenthesis makes this a C cast, otherwise it is grouping. Unlike a
        // size word, the C cast takes a whole iasm_cond, so (int)x+4 casts the sum.
        if (nwc_decl_specifiers(&base) && base) {
            TypeNode *t = nwc_type_id(base);
            typenode_release(base);
            nwc_type_check(t);
            if (token_cur.code != tok_rpar) {
                // Released before the error because control does not come back to the release
                // below.
                typenode_release(t);
                iasm_error(MSG_rpar_expected);
            }
            token_next();
            iasm_operand_word();
            AsmOperand *o = iasm_or_new(iasm_cond());
            iasm_set_type(o, t);
            // The operand has taken its own reference, so the one from nwc_type_id is dropped.
            typenode_release(t);
            return o;
        }
        if (base)
            typenode_release(base);
        AsmOperand *o = iasm_cond();
        if (token_cur.code != tok_rpar)
            iasm_error(MSG_rpar_expected);
        token_next();
        iasm_operand_word();
        return o;
    }
    default:
        return iasm_primary();
    }
    // A size cast: the word, PTR and an operand.
    iasm_next_token();
    iasm_expect_ptr();
    AsmOperand *o = iasm_or_new(iasm_postfix());
    iasm_set_type(o, typenode_basic((uint32_t)cast));
    return o;
}

static AsmOperand *iasm_postfix()
{
    IasmState &st = iasm_state;
    AsmOperand *o = iasm_unary();
    // Bracket pairs are added from left to right, so x[EBX][ESI] gives symbol x, base EBX and
    // index ESI. The first operand may be null, as in [EBX], and the merge then returns the
    // bracket's contents.
    while (token_cur.code == tok_lbracket) {
        st.bracket_depth++;
        iasm_next_token();
        AsmOperand *e = iasm_cond();
        st.bracket_depth--;
        if (token_cur.code != tok_rbracket)
            iasm_error(MSG_rbracket_expected);
        iasm_next_token();
        o = iasm_operand_merge(o, e);
        // Empty brackets with nothing before them give the constant 0 instead of null.
        if (!o)
            o = iasm_operand_new();
        if (token_cur.code == tok_dot) {
            iasm_next_token();
            Symbol *m = iasm_any_member();
            // For [EBX].m this adds the offset of m to the displacement and gives the operand m's
            // type.
            iasm_operand_put_symbol(o, m);
            iasm_next_token();
        }
        // A name straight after the bracket is added as if a plus stood between them.
        if (token_cur.code == tok_ident)
            o = iasm_operand_merge(o, iasm_unary());
    }
    return o;
}

// The binary operators by level, lowest first; each level reads its right
// operand from the next.
static const int iasm_levels[][5] = {
    {tok_oror}, {tok_andand}, {tok_or}, {tok_xor}, {tok_and}, {tok_eqeq, tok_ne},
    {tok_le, tok_gt, tok_lt, tok_ge}, {tok_shl, tok_shr}, {tok_plus, tok_minus}, {tok_star, tok_div, tok_mod},
};
enum : int { IASM_LEVELS = sizeof iasm_levels / sizeof *iasm_levels };

static bool iasm_at_level(int level, int code)
{
    for (int t : iasm_levels[level])
        if (t && t == code)
            return true;
    return false;
}

// Folds a binary operator over two constants; wraps in 32 bits.
static int32_t iasm_fold(int op, int32_t l, int32_t r)
{
    uint32_t ul = (uint32_t)l, ur = (uint32_t)r;
    switch (op) {
    case tok_oror: return l || r;
    case tok_andand: return l && r;
    case tok_or: return (int32_t)(ul | ur);
    case tok_xor: return (int32_t)(ul ^ ur);
    case tok_and: return (int32_t)(ul & ur);
    case tok_eqeq: return l == r;
    case tok_ne: return l != r;
    case tok_le: return l <= r;
    case tok_gt: return l > r;
    case tok_lt: return l < r;
    case tok_ge: return l >= r;
    // The count is masked to 0..31, since a larger shift is undefined: 1 << 33 gives 2. The right
    // shift works on the signed value, so -8 >> 1 is -4.
    case tok_shl: return (int32_t)(ul << (ur & 31));
    case tok_shr: return l >> (ur & 31);
    case tok_star: return (int32_t)(ul * ur);
    case tok_div:
        // Dividing 0x80000000 by -1 overflows and can trap, so it is done as a wrapping negation.
        // Zero divisors are refused in iasm_binary before this is called.
        if (r == -1)
            return (int32_t)(0u - ul);
        return l / r;
    case tok_mod:
        if (r == -1)
            return 0;
        return l % r;
    default: return 0;
    }
}

// Parses one precedence level. The loop makes operators group to the left, so 10-3-2 is 5, and the
// right side comes from the next level, so 2+3*4 reads 3*4 first and gives 14.
static AsmOperand *iasm_binary(int level)
{
    if (level == IASM_LEVELS)
        return iasm_postfix();
    AsmOperand *a = iasm_binary(level + 1);
    for (;;) {
        int op = token_cur.code;
        if (!iasm_at_level(level, op))
            return a;
        iasm_next_token();
        AsmOperand *b = iasm_binary(level + 1);
        if (op == tok_plus) {
            a = iasm_operand_merge(a, b);
            continue;
        }
        if (op == tok_minus) {
            // Two constants are subtracted directly, and b is zeroed so that the merge adds
            // nothing. For [EBX-4] the constant is negated instead, and the merge adds -4 to the
            // displacement.
            if (iasm_is_const(a) && iasm_is_const(b)) {
                a->value = (int32_t)((uint32_t)a->value - (uint32_t)b->value);
                b->value = 0;
            } else if (b) {
                b->value = (int32_t)(0u - (uint32_t)b->value);
            }
            a = iasm_operand_merge(a, b);
            continue;
        }
        // Inside brackets a register times a constant is a scaled register. In [ESI*4] the 4 goes
        // to a->scale and b's value is cleared, or the merge would add 4 to the displacement as
        // well. [4*ESI] merges the other way round so that the register's record survives.
        if (op == tok_star && iasm_state.bracket_depth > 0) {
            if (a && a->base && iasm_is_const(b)) {
                a->scale = (uint8_t)b->value;
                b->value = 0;
                a = iasm_operand_merge(a, b);
                continue;
            }
            if (b && b->base && iasm_is_const(a)) {
                b->scale = (uint8_t)a->value;
                a->value = 0;
                a = iasm_operand_merge(b, a);
                continue;
            }
        }
        // The remaining cases need a number on both sides. A missing operand fails here too, as
        // does EAX*4 outside brackets.
        if (!iasm_is_const(a) || !iasm_is_const(b))
            iasm_error(MSG_asm_illegal_operand);
        if ((op == tok_div || op == tok_mod) && b->value == 0)
            iasm_error(MSG_asm_illegal_operand);
        a->value = iasm_fold(op, a->value, b->value);
        b->value = 0;
        a = iasm_operand_merge(a, b);
    }
}

// Both arms are parsed before one is dropped, so an error in the arm not chosen still counts. The
// arms call iasm_cond again, so a?b:c?d:e groups to the right.
static AsmOperand *iasm_cond()
{
    AsmOperand *c = iasm_binary(0);
    if (token_cur.code != tok_question)
        return c;
    iasm_next_token();
    AsmOperand *t = iasm_cond();
    if (token_cur.code != tok_colon)
        iasm_error(MSG_colon_expected);
    iasm_next_token();
    AsmOperand *f = iasm_cond();
    // Only the value is tested, and a missing condition counts as false.
    bool yes = c && c->value != 0;
    iasm_operand_free(c);
    if (yes) {
        iasm_operand_free(f);
        return t;
    }
    iasm_operand_free(t);
    return f;
}

// Entry point for one operand. It returns null when no operand starts at the current token;
// otherwise the record stays on the live list until it is freed.
AsmOperand *iasm_operand()
{
    // An earlier operand may have been broken off inside brackets or after '::', leaving these
    // set.
    iasm_state.bracket_depth = 0;
    iasm_state.member_search_off = false;
    return iasm_cond();
}
