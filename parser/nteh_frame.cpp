// The exception-registration frame: its kind and size, the prolog that
// builds and links the registration record, the epilog that unlinks it,
// the stores of the try level and of the stack pointer, and the entry of
// an __except filter. Called only by the code generator.
//
// Below the frame pointer a structured-exception frame holds, from the top:
// the try level (-4), the scope table (-8), the handler (-12), the link to
// the previous registration (-16), the exception pointers (-20) and the
// stack pointer saved after the prolog (-24); "__context" covers the six
// words and the saved frame pointer. A C++ frame has the handler stub in
// place of the scope table and the handler, so it is one word shorter.
#include "parser/nteh.h"

#include "codegen/cgcod.h"
#include "codegen/cgreg.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/block.h"
#include "include/code.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "parser/rtlsym.h"

namespace {

enum : unsigned { AX = 0, CX = 1, SP = 4 };

// ModRM bytes: [EBP + disp8] with the register field, and [disp32].
constexpr uint8_t bp_disp8(unsigned reg) { return (uint8_t)(0x45 | reg << 3); }
constexpr uint8_t absolute(unsigned reg) { return (uint8_t)(0x05 | reg << 3); }

// Exception usage bits of the code generator that choose the frame kind.
enum : uint32_t {
    USAGE_seh = 0x1,
    USAGE_cpp = 0x1C,
    USAGE_one_word = 0x100,
};

// Symbol flags of the pinned locals: the register flags they lose and the
// mark that keeps them in memory.
enum : uint32_t {
    PIN_register_flags = 0xC00,
    PIN_in_memory = 0x40000,
};

bool win32() { return settings.flags2 & CFG2_win32; }

// A memory operand of the frame, [EBP + offset].
CodeItem *frame_op(CodeItem *list, uint32_t opcode, unsigned reg, int offset)
{
    return cgen_append_op_ea_fl(list, opcode, bp_disp8(reg), kind_const, offset);
}

// A memory operand FS:[_except_list].
CodeItem *except_list_op(CodeItem *list, uint32_t opcode, unsigned reg)
{
    CodeItem t{};
    t.opcode = opcode;
    t.modrm = absolute(reg);
    t.flags = ci_seg_fs | ci_fix_off;
    t.kind1 = kind_extern;
    t.opnd1.s.sym = nteh_runtime(RTLSYM_except_list);
    return cgen_append_copy(list, &t);
}

// PUSH of a symbol's address.
CodeItem *push_address(CodeItem *list, Symbol *s, unsigned kind)
{
    return cgen_append_op_ea_imm(list, 0x68, 0, kind, s);
}

// The allocator's candidate mark goes too: a filter stores the code into
// memory that the handler reads.
void pin(Symbol *s)
{
    s->flags = (s->flags & ~((uint32_t)PIN_register_flags | (uint32_t)SFL_reg_candidate)) | PIN_in_memory;
}

}  // namespace

Symbol *nteh_runtime(int index)
{
    rtlsym_build_table();
    Symbol *s = rtlsym_table[index];
    cod_make_helper_extern(s);
    return s;
}

int nteh_frame_kind()
{
    uint32_t usage = cgcod.eh_usage;
    int kind = NTEH_frame_none;
    if (usage & USAGE_seh)
        kind = NTEH_frame_seh;
    else if (usage & USAGE_one_word)
        kind = NTEH_frame_word;
    else if (usage & USAGE_cpp)
        kind = NTEH_frame_cpp;
    cg_frame_kind = kind;
    return kind;
}

int32_t seh_frame_size()
{
    if (cgcod.alloca_state == 1)
        nteh_assert(NTEH_IE_alloca_state);
    switch (nteh_frame_kind()) {
    case NTEH_frame_seh: return 24;
    case NTEH_frame_cpp: return 20;
    case NTEH_frame_word: return 4;
    default: return 0;
    }
}

int seh_try_level_offset()
{
    return -4;
}

int seh_esp_offset()
{
    return -seh_frame_size();
}

int seh_info_offset()
{
    return 4 - seh_frame_size();
}

int seh_link_offset()
{
    return 8 - seh_frame_size();
}

void seh_pin_context_locals()
{
    Symbol *ctx = seh_context_sym();
    pin(ctx);
    // The code generator addresses a fixed frame variable by its offset.
    ctx->offset = (uint32_t)ctx->frame_offset;
    pin(seh_ecode_sym());
}

CodeItem *seh_gen_prolog()
{
    int kind = nteh_frame_kind();
    if (kind == NTEH_frame_none)
        return nullptr;
    // The registration records are those of the 32-bit run time.
    if (cod_word_size() != 4)
        nteh_assert(NTEH_IE_frame_kind);
    if (kind == NTEH_frame_word)
        return cgen_append_op_ea_val(nullptr, 0x6A, 0, -2);
    CodeItem *list = cgen_append_op_ea_val(nullptr, 0x6A, 0, -1);
    if (kind == NTEH_frame_seh) {
        list = push_address(list, seh_scope_table_sym(), kind_extern);
        list = push_address(list, nteh_runtime(RTLSYM_except_handler3), kind_extern);
    } else {
        list = push_address(list, seh_framehandler_sym(), kind_extern);
    }
    if (win32()) {
        list = except_list_op(list, 0x8B, AX);
        list = cod_gen_push_reg(list, AX);
        list = except_list_op(list, 0x89, SP);
    }
    return cod_gen_sp_adjust(list, 8);
}

CodeItem *seh_gen_epilog()
{
    // Only the two registration records are linked into the list.
    int kind = nteh_frame_kind();
    if (!win32() || (kind != NTEH_frame_seh && kind != NTEH_frame_cpp))
        return nullptr;
    CodeItem *list = frame_op(nullptr, 0x8B, CX, seh_link_offset());
    return except_list_op(list, 0x89, CX);
}

CodeItem *seh_gen_sindex(uint32_t opcode)
{
    // Only a registration record has the slot; in the one-word area the
    // slot below the frame base is the try level.
    int kind = nteh_frame_kind();
    if (kind != NTEH_frame_seh && kind != NTEH_frame_cpp)
        nteh_assert(NTEH_IE_frame_kind);
    // 0x89 keeps the stack pointer of the complete frame in the context;
    // 0x8B, at the entry of an __except handler, takes it back.
    return frame_op(nullptr, opcode, SP, seh_esp_offset());
}

CodeItem *seh_gen_except_entry(BasicBlock *b)
{
    if (!b || !(b->bflags & BF_seh_ecode))
        return nullptr;
    // The exception pointers lead to the exception record, whose first
    // word is the code.
    CodeItem *list = frame_op(nullptr, 0x8B, AX, seh_info_offset());
    list = cgen_append_op_ea(list, 0x8B, 0x00);   // MOV EAX, [EAX]
    list = cgen_append_op_ea(list, 0x8B, 0x00);
    Symbol *ecode = seh_ecode_sym();
    CodeItem t{};
    t.opcode = 0x89;
    t.modrm = 0x85;   // [EBP + disp32], EAX
    t.kind1 = kind_auto;
    t.opnd1.s.sym = ecode;
    t.flags = ci_volatile;
    return cgen_append_copy(list, &t);
}

CodeItem *seh_gen_set_trylevel(intptr_t index)
{
    if (!win32())
        return nullptr;
    CodeItem *list = cgen_append_op_2ea(nullptr, 0xC7, bp_disp8(0), kind_const, seh_try_level_offset(), kind_const,
                                        index);
    cgen_code_last(list)->flags |= ci_volatile;
    return list;
}
