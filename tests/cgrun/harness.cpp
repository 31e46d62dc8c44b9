// The execution harness: the front end reads the source as the tool does,
// the functions it queued are generated one after another into a
// recording object writer, and the harness places the segments, patches
// the references and runs a function in unicorn.
#include "tests/cgrun/harness.h"
#include "tests/cgrun/format.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unistd.h>

#include <capstone/capstone.h>
#include <unicorn/unicorn.h>

#include "codegen/cgcod.h"
#include "codegen/cgcs.h"
#include "codegen/cgcod_frame.h"
#include "codegen/cgelem.h"
#include "codegen/cod3.h"
#include "dwriter/hooks.h"
#include "dwriter/out.h"
#include "foundation/err.h"
#include "foundation/getcmd.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/bitvec.h"
#include "include/block.h"
#include "include/dt.h"
#include "include/el.h"
#include "include/list.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "input/blklst.h"
#include "input/file.h"
#include "input/pragma.h"
#include "input/token.h"
#include "parser/cpp.h"
#include "parser/eh.h"
#include "parser/func.h"
#include "parser/nwc.h"
#include "parser/rtlsym.h"
#include "repr/blockopt.h"
#include "repr/el.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

namespace cgrun {

namespace {

// Where the segments are placed in the emulator's memory.
constexpr uint32_t CODE_BASE = 0x00400000;
constexpr uint32_t DATA_BASE = 0x00600000;
constexpr uint32_t UDATA_BASE = 0x00700000;
constexpr uint32_t EXTERN_BASE = 0x00800000;   // storage of symbols no segment holds
constexpr uint32_t AREA_SIZE = 0x00100000;
constexpr uint32_t STACK_BASE = 0x00E00000;
constexpr uint32_t STACK_SIZE = 0x00100000;
constexpr uint32_t RETURN_ADDR = 0x00300000;   // a call returns here, where the run stops
constexpr uint32_t HELPER_BASE = 0x00900000;   // the run-time helpers, 16 bytes apart
constexpr uint32_t START_BASE = 0x00A00000;    // per function: FNINIT, then a jump to it, 8 bytes apart

// The run-time helpers the harness implements: each address holds a RET,
// and a hook computes the helper's result on the registers before it runs.
// The 64-bit operands are in EDX:EAX and ECX:EBX.
const char *const helper_names[] = {"_LMUL@", "_LDIV@", "_ULDIV@"};
constexpr unsigned HELPER_SLOTS = sizeof helper_names / sizeof helper_names[0];

int helper_slot(const Symbol *s)
{
    for (unsigned i = 0; i < HELPER_SLOTS; i++)
        if (!strcmp(s->name, helper_names[i]))
            return (int)i;
    return -1;
}

// The x87 helpers, as code of their own placed CODE_HELPER_SLOT bytes
// apart after the hooked ones; a float constant they use lies at
// CODE_HELPER_DATA.
constexpr uint32_t CODE_HELPER_BASE = HELPER_BASE + 0x100;
constexpr uint32_t CODE_HELPER_SLOT = 128;
constexpr uint32_t CODE_HELPER_DATA = HELPER_BASE + 0xF00;   // 2^64 as a float
struct CodeHelper {
    const char *name;
    uint8_t length;
    uint8_t bytes[CODE_HELPER_SLOT];
};
const CodeHelper code_helpers[] = {
    // The unsigned 64-bit integer in EDX:EAX onto the x87 stack: FILD
    // reads it signed, and 2^64 is added when its top bit is set.
    {"_U64_LDBL", 19, {0x52, 0x50, 0xDF, 0x2C, 0x24, 0x85, 0xD2, 0x79, 0x06, 0xD8, 0x05,
                       (uint8_t)CODE_HELPER_DATA, (uint8_t)(CODE_HELPER_DATA >> 8), (uint8_t)(CODE_HELPER_DATA >> 16),
                       (uint8_t)(CODE_HELPER_DATA >> 24), 0x83, 0xC4, 0x08, 0xC3}},
    // ST(1) divided by ST(0), popped: FDIVP ST(1), ST(0).
    {"_FDIVP", 3, {0xDE, 0xF9, 0xC3}},
    // The complex helpers take the right operand's pair on top of the
    // left one's: ST(0) = d, ST(1) = c (the right operand c + di), ST(2) =
    // b, ST(3) = a (the left operand a + bi). A result pair is left with
    // its imaginary part on top of its real part.
    // The product (ac - bd) + (ad + bc)i, in three registers more:
    // FLD ST(3); FMUL ST,ST(2); FLD ST(4); FMUL ST,ST(2); FLD ST(4);
    // FMUL ST,ST(4); FADDP; FXCH ST(2); FMUL ST,ST(4); FSUBP; then the
    // pair is moved down over the operands: FSTP ST(4); FSTP ST(2);
    // FSTP ST(0).
    {"_Cmul", 27, {0xD9, 0xC3, 0xD8, 0xCA, 0xD9, 0xC4, 0xD8, 0xCA, 0xD9, 0xC4, 0xD8, 0xCC, 0xDE, 0xC1, 0xD9,
                   0xCA, 0xD8, 0xCC, 0xDE, 0xE9, 0xDD, 0xDC, 0xDD, 0xDA, 0xDD, 0xD8, 0xC3}},
    // The quotient ((ac + bd) + (bc - ad)i) / (cc + dd), in no register
    // more: the operands go to the machine stack as 80-bit values (d at
    // [ESP], c at +10, b at +20, a at +30, the real part of the result at
    // +40) and come back one or two at a time.
    {"_Cdiv", 91, {
        0x83, 0xEC, 0x34,                           // SUB ESP,52
        0xDB, 0x3C, 0x24, 0xDB, 0x7C, 0x24, 0x0A,   // FSTP d; FSTP c
        0xDB, 0x7C, 0x24, 0x14, 0xDB, 0x7C, 0x24, 0x1E,   // FSTP b; FSTP a
        0xDB, 0x6C, 0x24, 0x0A, 0xD8, 0xC8,         // FLD c; FMUL ST,ST
        0xDB, 0x2C, 0x24, 0xD8, 0xC8, 0xDE, 0xC1,   // FLD d; FMUL ST,ST; FADDP: cc + dd
        0xDB, 0x6C, 0x24, 0x1E, 0xDB, 0x6C, 0x24, 0x0A, 0xDE, 0xC9,   // ac
        0xDB, 0x6C, 0x24, 0x14, 0xDB, 0x2C, 0x24, 0xDE, 0xC9,         // bd
        0xDE, 0xC1, 0xD8, 0xF1,                     // FADDP; FDIV ST,ST(1)
        0xDB, 0x7C, 0x24, 0x28,                     // FSTP the real part
        0xDB, 0x6C, 0x24, 0x14, 0xDB, 0x6C, 0x24, 0x0A, 0xDE, 0xC9,   // bc
        0xDB, 0x6C, 0x24, 0x1E, 0xDB, 0x2C, 0x24, 0xDE, 0xC9,         // ad
        0xDE, 0xE9, 0xDE, 0xF1,                     // FSUBP; FDIVRP ST(1),ST
        0xDB, 0x6C, 0x24, 0x28, 0xD9, 0xC9,         // FLD the real part; FXCH ST(1)
        0x83, 0xC4, 0x34, 0xC3}},                   // ADD ESP,52; RET
    // The comparison for equality, both pairs popped: the flags are those
    // of an x87 comparison (ZF for equal, ZF, PF and CF for unordered) of
    // the real parts when these differ or are unordered, else of the
    // imaginary parts. FUCOMIP ST,ST(2); LAHF; FUCOMIP ST,ST(2); FSTP
    // ST(0) twice; JP and JNE to the RET; SAHF.
    {"_Ccmp", 15, {0xDF, 0xEA, 0x9F, 0xDF, 0xEA, 0xDD, 0xD8, 0xDD, 0xD8, 0x7A, 0x03, 0x75, 0x01, 0x9E, 0xC3}},
    // The comparisons without the inline x87: the flags of an x87
    // comparison of the first operand with the second (CF less, ZF equal,
    // ZF, PF and CF unordered), every register kept. A double is in
    // EDX:EAX and ECX:EBX, a float in EAX and EDX; the zero tests compare
    // EDX:EAX or EAX with 0. The operands are pushed and loaded, the
    // second first; FUCOMPP (FCOMPP for the variants that signal on
    // unordered operands); FNSTSW AX; SAHF; LEA ESP past them; POP EAX.
    {"_DCMP@", 23, {0x50, 0x51, 0x53, 0x52, 0x50, 0xDD, 0x44, 0x24, 0x08, 0xDD, 0x04, 0x24,
                    0xDA, 0xE9, 0xDF, 0xE0, 0x9E, 0x8D, 0x64, 0x24, 0x10, 0x58, 0xC3}},
    {"_DCMPEXC@", 23, {0x50, 0x51, 0x53, 0x52, 0x50, 0xDD, 0x44, 0x24, 0x08, 0xDD, 0x04, 0x24,
                       0xDE, 0xD9, 0xDF, 0xE0, 0x9E, 0x8D, 0x64, 0x24, 0x10, 0x58, 0xC3}},
    {"_FCMP@", 21, {0x50, 0x52, 0x50, 0xD9, 0x44, 0x24, 0x04, 0xD9, 0x04, 0x24,
                    0xDA, 0xE9, 0xDF, 0xE0, 0x9E, 0x8D, 0x64, 0x24, 0x08, 0x58, 0xC3}},
    {"_FCMPEXC@", 21, {0x50, 0x52, 0x50, 0xD9, 0x44, 0x24, 0x04, 0xD9, 0x04, 0x24,
                       0xDE, 0xD9, 0xDF, 0xE0, 0x9E, 0x8D, 0x64, 0x24, 0x08, 0x58, 0xC3}},
    {"_DTST0@", 19, {0x50, 0x52, 0x50, 0xD9, 0xEE, 0xDD, 0x04, 0x24,
                     0xDA, 0xE9, 0xDF, 0xE0, 0x9E, 0x8D, 0x64, 0x24, 0x08, 0x58, 0xC3}},
    {"_DTST0EXC@", 19, {0x50, 0x52, 0x50, 0xD9, 0xEE, 0xDD, 0x04, 0x24,
                        0xDE, 0xD9, 0xDF, 0xE0, 0x9E, 0x8D, 0x64, 0x24, 0x08, 0x58, 0xC3}},
    {"_FTST0@", 18, {0x50, 0x50, 0xD9, 0xEE, 0xD9, 0x04, 0x24,
                     0xDA, 0xE9, 0xDF, 0xE0, 0x9E, 0x8D, 0x64, 0x24, 0x04, 0x58, 0xC3}},
    {"_FTST0EXC@", 18, {0x50, 0x50, 0xD9, 0xEE, 0xD9, 0x04, 0x24,
                        0xDE, 0xD9, 0xDF, 0xE0, 0x9E, 0x8D, 0x64, 0x24, 0x04, 0x58, 0xC3}},
};

static_assert(HELPER_BASE + 16 * HELPER_SLOTS <= CODE_HELPER_BASE &&
                  CODE_HELPER_BASE + CODE_HELPER_SLOT * (sizeof code_helpers / sizeof code_helpers[0]) <=
                      CODE_HELPER_DATA,
              "the helpers overlap each other or their data");

int code_helper_slot(const Symbol *s)
{
    for (unsigned i = 0; i < sizeof code_helpers / sizeof code_helpers[0]; i++)
        if (!strcmp(s->name, code_helpers[i].name))
            return (int)i;
    return -1;
}

void helper_hook(uc_engine *uc, uint64_t address, uint32_t, void *)
{
    unsigned slot = (unsigned)((address - HELPER_BASE) / 16);
    uint32_t eax, ebx, ecx, edx;
    uc_reg_read(uc, UC_X86_REG_EAX, &eax);
    uc_reg_read(uc, UC_X86_REG_EBX, &ebx);
    uc_reg_read(uc, UC_X86_REG_ECX, &ecx);
    uc_reg_read(uc, UC_X86_REG_EDX, &edx);
    uint64_t a = (uint64_t)edx << 32 | eax, b = (uint64_t)ecx << 32 | ebx, r = 0, rem = 0;
    switch (slot) {
    case 0:
        r = a * b;
        rem = b;
        break;
    case 1:
        // Quotient in EDX:EAX, remainder in ECX:EBX; the cases that C
        // leaves undefined give 0.
        if (b && !((int64_t)a == INT64_MIN && (int64_t)b == -1)) {
            r = (uint64_t)((int64_t)a / (int64_t)b);
            rem = (uint64_t)((int64_t)a % (int64_t)b);
        }
        break;
    default:
        if (b) {
            r = a / b;
            rem = a % b;
        }
        break;
    }
    uint32_t v[4] = {(uint32_t)r, (uint32_t)(r >> 32), (uint32_t)rem, (uint32_t)(rem >> 32)};
    uc_reg_write(uc, UC_X86_REG_EAX, &v[0]);
    uc_reg_write(uc, UC_X86_REG_EDX, &v[1]);
    uc_reg_write(uc, UC_X86_REG_EBX, &v[2]);
    uc_reg_write(uc, UC_X86_REG_ECX, &v[3]);
}

// The recording object writer.
struct Recorder {
    std::map<int, std::vector<uint8_t>> bytes;
    std::vector<Program::Ref> refs;

    void store(int seg, unsigned offset, unsigned count, const void *data)
    {
        std::vector<uint8_t> &v = bytes[seg];
        if (v.size() < offset + count)
            v.resize(offset + count);
        memcpy(v.data() + offset, data, count);
    }
};
Recorder *rec = nullptr;

int rec_query_c(int seg, unsigned offset, unsigned count, const void *data)
{
    rec->store(seg, offset, count, data);
    return (int)count;
}

void rec_data_b(SegmentRecord *seg, unsigned count, const void *data)
{
    rec->store(seg->segnum, seg->offset, count, data);
    seg->offset += count;
}

void rec_pad(int seg, unsigned offset, unsigned padding)
{
    std::vector<uint8_t> zero(padding, 0);
    rec->store(seg, offset, padding, zero.data());
}

int rec_query_d(int seg, unsigned offset, unsigned value, Symbol *s, unsigned flags)
{
    if (seg == SEG_code)
        rec->refs.push_back({(flags & ci_self_rel) ? Program::Ref::self_rel : Program::Ref::absolute, offset, s,
                             value, 0, flags});
    return 0;
}

// A code offset stored at `offset` of `seg`: a switch table's entry, or a
// block address in the code.
std::vector<Program::DataRef> *rec_code_addrs = nullptr;
void rec_codegen_d(int seg, unsigned offset, unsigned value)
{
    uint32_t zero = 0;
    rec->store(seg, offset, 4, &zero);
    if (seg == SEG_code)
        rec->refs.push_back({Program::Ref::code_offset, offset, nullptr, value, 0, 0});
    else if (rec_code_addrs)
        rec_code_addrs->push_back({offset, nullptr, value});
}

void rec_codegen_c(int seg, unsigned offset, unsigned target1, unsigned target2, unsigned flags)
{
    if (seg == SEG_code)
        rec->refs.push_back({Program::Ref::segment, offset, nullptr, target1, (int)target2, flags});
}

void install_recorder()
{
    writer_hooks.obj.query_c = rec_query_c;
    writer_hooks.obj.data_b = rec_data_b;
    writer_hooks.obj.pad = rec_pad;
    writer_hooks.obj.query_d = rec_query_d;
    writer_hooks.obj.codegen_c = rec_codegen_c;
    writer_hooks.obj.codegen_d = rec_codegen_d;
}

// The defined functions of the global scope, in the order of definition.
void collect_functions(Symbol *s, std::vector<Symbol *> &out)
{
    while (s) {
        collect_functions(s->left, out);
        if (sym_is_function(s) && (s->flags & SFL_defined) && s->finfo && s->finfo->first_block)
            out.push_back(s);
        s = s->right;
    }
}

// The variables with static storage of the global scope.
void collect_data(Symbol *s, std::vector<Symbol *> &out)
{
    while (s) {
        collect_data(s->left, out);
        if (!sym_is_function(s) && s->sclass >= 0 && s->sclass <= sc_max && s->sclass != sc_extern &&
            (sclass_attributes[s->sclass] & SCA_static_addr) && (sclass_attributes[s->sclass] & SCA_variable))
            out.push_back(s);
        s = s->right;
    }
}

// The output step places static data; the tool's does nothing, so the
// harness gives each variable its offset in the data segment and writes
// its initial contents there. Addresses stored in data are patched when
// the program is loaded.
void place_data(Symbol *s, Program *out)
{
    static std::vector<Symbol *> placed;
    if (std::find(placed.begin(), placed.end(), s) != placed.end())
        return;
    placed.push_back(s);
    uint32_t size = s->type ? typenode_size(s->type) : 0;
    uint32_t at = (out_segments[SEG_data].offset + 7) & ~7u;
    std::vector<uint8_t> bytes;
    for (DataDef *d = s->dt; d; d = d->next) {
        switch (d->kind) {
        case DD_zeros: case DD_common: case DD_head:
            bytes.resize(bytes.size() + d->data.count, 0);
            break;
        case DD_bytes:
            bytes.insert(bytes.end(), d->data.bytes, d->data.bytes + d->size);
            break;
        case DD_inline_bytes:
            bytes.insert(bytes.end(), d->data.inl + 1, d->data.inl + 1 + d->data.inl[0]);
            break;
        case DD_sym_addr:
            out->data_refs.push_back({at + (uint32_t)bytes.size(), d->data.sym, d->offset});
            bytes.resize(bytes.size() + 4, 0);
            break;
        default:
            bytes.resize(bytes.size() + 4, 0);
            break;
        }
    }
    if (bytes.size() < size)
        bytes.resize(size, 0);
    if (bytes.empty())
        bytes.resize(4, 0);
    rec->store(SEG_data, at, (unsigned)bytes.size(), bytes.data());
    s->offset = at;
    s->segment = SEG_data;
    if (s->location == kind_none || s->location == kind_extern)
        s->location = kind_data;
    out_segments[SEG_data].offset = at + (uint32_t)bytes.size();
}

// The static symbols a function's trees name that no scope holds: the
// images that the initializer lists of local aggregates are copied from.
void collect_tree_statics(ExprNode *e, std::vector<Symbol *> &out)
{
    while (e) {
        if (e->op == op_var || e->op == op_relconst) {
            Symbol *s = e->sym;
            if (s && s->sclass == sc_static && !sym_is_function(s) && std::find(out.begin(), out.end(), s) == out.end())
                out.push_back(s);
            return;
        }
        if (op_is_binary(e->op)) {
            collect_tree_statics(e->right, out);
            e = e->left;
        } else if (op_is_unary(e->op)) {
            e = e->left;
        } else {
            return;
        }
    }
}

// The blocks in depth-first order from the first.
std::vector<BasicBlock *> depth_first(BasicBlock *first)
{
    std::vector<BasicBlock *> order, stack{first};
    std::vector<BasicBlock *> seen;
    while (!stack.empty()) {
        BasicBlock *b = stack.back();
        stack.pop_back();
        if (std::find(seen.begin(), seen.end(), b) != seen.end())
            continue;
        seen.push_back(b);
        b->dfo_index = (int)order.size();
        order.push_back(b);
        std::vector<BasicBlock *> succs;
        for (ListCell *c = b->succ; c; c = c->next)
            succs.push_back((BasicBlock *)c->data);
        for (auto it = succs.rbegin(); it != succs.rend(); ++it)
            stack.push_back(*it);
    }
    return order;
}

// The symbols whose address an expression takes.
void addressed_symbols(ExprNode *e, std::vector<Symbol *> &out)
{
    while (e) {
        if (e->op == op_relconst) {
            out.push_back(e->sym);
            return;
        }
        if (op_is_leaf(e->op))
            return;
        if (op_is_binary(e->op))
            addressed_symbols(e->right, out);
        e = e->left;
    }
}

// The 32-bit conventions that pass an argument in a register: the last
// parameter of a D function arrives in EAX, that of a member function in
// ECX, when it is an integer or pointer of at most a word (the call side
// examines the arguments from the last). Its position in the parameter
// list, or -1; `reg` gets the register.
int register_parameter(const Symbol *f, unsigned *reg)
{
    unsigned code = tybasic(f->type->ty);
    if (code != ty_d_func && code != ty_member_func)
        return -1;
    int n = 0;
    Param *last = nullptr;
    for (Param *p = f->type->params; p; p = p->next, n++)
        last = p;
    if (!last || !last->type)
        return -1;
    uint32_t t = tybasic(last->type->ty);
    if (!(ty_attr_table[t] & (TYA_integral | TYA_pointer)) || typenode_size(last->type) > 4)
        return -1;
    *reg = code == ty_d_func ? 0 : 1;
    return n - 1;
}

// The front end leaves every parameter on the stack; the one that arrives
// in a register becomes a register parameter with a home slot.
void mark_register_parameter(Symbol *f)
{
    unsigned reg;
    int k = register_parameter(f, &reg);
    if (k < 0)
        return;
    Param *p = f->type->params;
    for (int i = 0; i < k; i++)
        p = p->next;
    for (uint32_t i = 0; p->name && i < f->finfo->locals.count; i++) {
        Symbol *s = f->finfo->locals.items[i];
        if (s->sclass == sc_parameter && strcmp(s->name, p->name) == 0) {
            s->sclass = sc_fastpar;
            s->location = kind_regvar_frame;
            s->arrival_regs[0] = (uint8_t)reg;
            s->arrival_regs[1] = 29;
        }
    }
}

// The tool runs no flow analysis, which would find the register
// candidates, their live ranges and the blocks' loop weights. Every block
// weighs the same; with `candidates` (the harness's switch "--regvars")
// every scalar local and parameter whose address is never taken becomes a
// candidate live in every block, which is always sound, so that the
// register allocator runs.
void mark_register_candidates(Symbol *f, const std::vector<BasicBlock *> &dfo, bool candidates)
{
    std::vector<Symbol *> addressed;
    for (BasicBlock *b = f->finfo->first_block; b; b = b->next) {
        addressed_symbols(b->expr, addressed);
        // Loop depths are not known either: every block weighs the same.
        if (!b->weight)
            b->weight = 1;
    }
    for (uint32_t i = 0; candidates && i < f->finfo->locals.count; i++) {
        Symbol *s = f->finfo->locals.items[i];
        if (s->sclass != sc_auto && s->sclass != sc_parameter && s->sclass != sc_fastpar)
            continue;
        if (!s->type || std::find(addressed.begin(), addressed.end(), s) != addressed.end())
            continue;
        uint32_t t = tybasic(s->type->ty);
        if (!(ty_attr_table[t] & (TYA_integral | TYA_pointer)) || typenode_size(s->type) > 8)
            continue;
        s->flags |= 0x100;
        s->cg_defs = bitvec_alloc((uint32_t)dfo.size());
        for (uint32_t b = 0; b < dfo.size(); b++)
            bitvec_set(s->cg_defs, b);
    }
}

}  // namespace

std::string emulator_unavailable()
{
    uc_engine *uc;
    if (uc_open(UC_ARCH_X86, UC_MODE_32, &uc) != UC_ERR_OK)
        return "unicorn cannot open a 32-bit x86 engine";
    uc_close(uc);
    return "";
}

std::string compile(const std::string &path, const std::vector<std::string> &switches, Program *out)
{
    static Recorder recorder;
    rec = &recorder;
    rec_code_addrs = &out->data_refs;

    char dir_template[] = "/tmp/quillan-cgrun-XXXXXX";
    if (!mkdtemp(dir_template))
        return "cannot make a temporary directory";
    std::string d_name = std::string(dir_template) + "/cgrun.d";
    // "--regvars", the harness's own switch, makes register candidates;
    // "--cse" shares the repeated subexpressions of each block's tree.
    std::vector<std::string> words{"quillan"};
    bool regvars = false, cses = false;
    for (const std::string &s : switches) {
        if (s == "--regvars")
            regvars = true;
        else if (s == "--cse")
            cses = true;
        else
            words.push_back(s);
    }
    words.push_back(path);
    words.push_back("-o" + d_name);
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    // The start-up of the tool's main routine.
    writer_hooks_reset();
    install_recorder();
    mem_startup();
    mem_set_oom_policy(OOM_call_handler, err_fatal_out_of_memory);
    list_startup();
    bitvec_init();
    cod_set_default_saved_regs();
    cmd_parse(argv.data(), (int)words.size());
    file_init_outputs();
    token_startup();
    pragma_init_seg_level = 1;
    sym_next_seq = 1;
    sym_seq_limit = ~0u;
    cpp_startup();
    cpp_default_sclass = 7;
    eh_startup();
    writer_hooks.d.begin_module(settings.output_name);
    el_frontend_mode = true;
    expr_module_init();
    block_module_init();
    typenode_module_init();
    rtlsym_build_table();
    blklst_push(FILE_FIND_as_is, BLK_file, settings.source_name);
    sym_use_local_table();
    sym_push_global_levels();
    nwc_predefined_decls();

    // The bodies stay with their functions after the output step, which
    // does nothing; they are generated when the whole text is read.
    func_keep_bodies = true;
    token_next();
    nwc_extdecl_loop(0);
    nwc_close_d_file();
    unlink(d_name.c_str());
    rmdir(dir_template);
    if (err_count)
        return "the front end reported errors";

    ScopeLevel *global = scope_stack;
    while (global && !(global->kind & SCOPE_global))
        global = global->outer;
    std::vector<Symbol *> funcs;
    if (global)
        collect_functions((Symbol *)global->root, funcs);
    std::sort(funcs.begin(), funcs.end(), [](Symbol *a, Symbol *b) { return a->seq < b->seq; });
    std::vector<Symbol *> data;
    if (global)
        collect_data((Symbol *)global->root, data);
    for (Symbol *f : funcs)
        for (uint32_t i = 0; i < f->finfo->locals.count; i++) {
            Symbol *s = f->finfo->locals.items[i];
            if (s->sclass == sc_static || s->sclass == sc_locstat)
                data.push_back(s);
        }
    for (Symbol *f : funcs)
        for (BasicBlock *b = f->finfo->first_block; b; b = b->next)
            collect_tree_statics(b->expr, data);
    std::sort(data.begin(), data.end(), [](Symbol *a, Symbol *b) { return a->seq < b->seq; });
    for (Symbol *s : data)
        place_data(s, out);

    for (Symbol *f : funcs)
        for (BasicBlock *b = f->finfo->first_block; b; b = b->next)
            if (b->expr)
                out_convert_tree(b->expr);
    el_frontend_mode = false;

    // Every block's tree goes through the expression optimizer first, as
    // the compiler's block pass hands it over: a condition for its truth
    // value, a returned or switched value for its value, any other tree for
    // its effects. Its optimising rewrites apply only with optimisation
    // on; without, it still removes the address-of nodes (&*p, the address
    // of a member array) that no generator takes.
    {
        uint8_t was_optimising = el_optimising;
        el_optimising = (settings.flags4 & (CMD4_opt_fa | CMD4_opt_space)) ? 1 : 0;
        for (Symbol *f : funcs)
            for (BasicBlock *b = f->finfo->first_block; b; b = b->next) {
                if (!b->expr)
                    continue;
                int goal = b->kind == BK_cond ? CGELEM_goal_cond
                           : (b->kind == BK_retexp || b->kind == BK_switch) ? CGELEM_goal_value
                                                                             : CGELEM_goal_effect;
                // A returned structure small enough for registers becomes
                // the scalar of its size.
                if (b->kind == BK_retexp)
                    goal |= CGELEM_struct_value;
                b->expr = cgelem_optimize(b->expr, goal | CGELEM_repeat);
            }
        el_optimising = was_optimising;
    }
    if (cses)
        for (Symbol *f : funcs)
            cgcs_walk_blocks(f->finfo->first_block);

    for (Symbol *f : funcs) {
        sym_current_function = f;
        sym_func_table = f->finfo->locals;
        // The driver finds the function's block list where the front end
        // leaves it while a function is being compiled.
        bblock_start = f->finfo->first_block;
        // The block optimizer, which the tool does not run, would leave
        // the predecessor lists and drop the unreachable blocks; these
        // stay, outside the depth-first order.
        bblock_compute_predecessors();
        for (BasicBlock *b = bblock_start; b; b = b->next)
            b->dfo_index = -1;
        std::vector<BasicBlock *> dfo = depth_first(f->finfo->first_block);
        cg_dfo = dfo.data();
        cg_dfo_count = (unsigned)dfo.size();
        mark_register_parameter(f);
        mark_register_candidates(f, dfo, regvars);
        cg_frame_reset();
        cg_layout_reset();
        cg_gen_function();
        bblock_start = nullptr;
        cg_dfo = nullptr;
        cg_dfo_count = 0;
        out->functions.push_back({f, f->name, f->offset, f->code_size});
        sym_current_function = nullptr;
    }
    out->code = recorder.bytes[SEG_code];
    out->code.resize(out_segments[SEG_code].offset);
    out->data = recorder.bytes[SEG_data];
    if (out->data.size() < out_segments[SEG_data].offset)
        out->data.resize(out_segments[SEG_data].offset);
    out->udata.assign(out_segments[SEG_udata].offset, 0);
    out->refs = recorder.refs;
    out->model16 = cod_model16();
    out->x87_results16 = out->model16 && (cod_result_regs(ty_double) & (1u << reg_x87_top));
    return "";
}

namespace {

const Function *find(const Program &p, const std::string &name)
{
    for (const Function &f : p.functions)
        if (f.name == name)
            return &f;
    return nullptr;
}

// The address of a symbol: a function of the program, data in its
// segment, or storage of its own in the extern area.
uint32_t symbol_address(const Program &p, Symbol *s, std::map<Symbol *, uint32_t> &ext, uint32_t &ext_used)
{
    for (const Function &f : p.functions)
        if (f.sym == s)
            return CODE_BASE + f.offset;
    int slot = helper_slot(s);
    if (slot >= 0)
        return HELPER_BASE + 16 * (uint32_t)slot;
    slot = code_helper_slot(s);
    if (slot >= 0)
        return CODE_HELPER_BASE + CODE_HELPER_SLOT * (uint32_t)slot;
    if (s->segment == SEG_data && s->sclass != sc_extern)
        return DATA_BASE + s->offset;
    if (s->segment == SEG_udata && s->sclass != sc_extern)
        return UDATA_BASE + s->offset;
    auto it = ext.find(s);
    if (it != ext.end())
        return it->second;
    uint32_t size = s->type ? typenode_size(s->type) : 4;
    uint32_t at = EXTERN_BASE + ((ext_used + 15) & ~15u);
    ext_used = at - EXTERN_BASE + (size ? size : 4);
    ext[s] = at;
    return at;
}

uint32_t ret_type(const Function &f) { return tybasic(f.sym->type->next->ty); }

bool is_real(uint32_t t) { return (ty_attr_table[t] & (TYA_real | TYA_imaginary)) && !(ty_attr_table[t] & TYA_complex); }
bool is_complex(uint32_t t) { return (ty_attr_table[t] & TYA_complex) != 0; }

// The engine of one mode that serves every call of a program: opened
// afresh, for the caller to load, when the program or its code changes.
struct CachedEngine {
    uc_engine *uc = nullptr;
    const Program *loaded = nullptr;
    size_t loaded_code_size = 0;

    // False with `*error` set when no engine opens; `*fresh` when the
    // engine is new and empty.
    bool open(const Program &p, size_t code_size, uc_mode mode, bool *fresh, std::string *error)
    {
        *fresh = false;
        if (uc && loaded == &p && loaded_code_size == code_size)
            return true;
        if (uc)
            uc_close(uc);
        uc = nullptr;
        loaded = nullptr;
        if (uc_open(UC_ARCH_X86, mode, &uc) != UC_ERR_OK) {
            uc = nullptr;
            *error = mode == UC_MODE_16 ? "unicorn cannot open a 16-bit x86 engine"
                                        : "unicorn cannot open a 32-bit x86 engine";
            return false;
        }
        loaded = &p;
        loaded_code_size = code_size;
        *fresh = true;
        return true;
    }
};

// The 16-bit run: real mode, one 64 KiB segment at SEG16 * 16 that holds,
// by offset, the return point (a HLT), the code, the data and the stack
// below its top.
constexpr uint16_t SEG16 = 0x1000;
constexpr uint32_t SEG16_BASE = (uint32_t)SEG16 << 4;
constexpr uint16_t RETURN16 = 0x0010;
constexpr uint16_t CODE16 = 0x0100;
constexpr uint32_t STACK16_TOP = 0xFFF0;
constexpr uint32_t STACK16_ROOM = 0x1000;   // kept free below the top
// The entry: FNINIT, then JMP near [ENTRY16_TARGET] to the function, so
// that every call starts with the x87 in its initial state.
constexpr uint16_t ENTRY16 = 0x0080;
constexpr uint16_t ENTRY16_TARGET = 0x0090;
const uint8_t entry16_code[] = {0xDB, 0xE3, 0xFF, 0x26, (uint8_t)ENTRY16_TARGET, (uint8_t)(ENTRY16_TARGET >> 8)};

// The floating helpers of the 16-bit model (the x87 transfers, and the
// arithmetic, comparisons and conversions of the code without the inline
// x87), as real-mode code placed after the program's code,
// FLOAT_HELPER16_SLOT bytes apart.
constexpr uint32_t FLOAT_HELPER16_SLOT = 64;
constexpr CodeHelper float_helpers16[] = {
    // AX (the highest word), BX, CX, DX onto the x87 stack, every register
    // kept: PUSH BP; PUSH AX; PUSH BX; PUSH CX; PUSH DX; MOV BP,SP; FLD
    // QWORD [BP]; POP DX; POP CX; POP BX; POP AX; POP BP; RET.
    {"_DBLTO87@", 16, {0x55, 0x50, 0x53, 0x51, 0x52, 0x8B, 0xEC, 0xDD, 0x46, 0x00, 0x5A, 0x59, 0x5B, 0x58, 0x5D, 0xC3}},
    // DX:AX onto the x87 stack: PUSH BP; PUSH DX; PUSH AX; MOV BP,SP; FLD
    // DWORD [BP]; POP AX; POP DX; POP BP; RET.
    {"_FLTTO87@", 12, {0x55, 0x52, 0x50, 0x8B, 0xEC, 0xD9, 0x46, 0x00, 0x58, 0x5A, 0x5D, 0xC3}},
    // ST(0) popped into AX, truncated: the control word saved at [BP],
    // its rounding set to chop at [BP+2], FISTP WORD [BP+4], the control
    // word restored.
    {"_DBLINT87@", 35, {0x55, 0x83, 0xEC, 0x06, 0x8B, 0xEC, 0xD9, 0x7E, 0x00, 0x8B, 0x46, 0x00, 0x80, 0xCC, 0x0C,
                        0x89, 0x46, 0x02, 0xD9, 0x6E, 0x02, 0xDF, 0x5E, 0x04, 0xD9, 0x6E, 0x00, 0x8B, 0x46, 0x04,
                        0x83, 0xC4, 0x06, 0x5D, 0xC3}},
    // ST(0) popped into DX:AX, truncated: as above with FISTP DWORD.
    {"_DBLLNG87@", 38, {0x55, 0x83, 0xEC, 0x08, 0x8B, 0xEC, 0xD9, 0x7E, 0x00, 0x8B, 0x46, 0x00, 0x80, 0xCC, 0x0C,
                        0x89, 0x46, 0x02, 0xD9, 0x6E, 0x02, 0xDB, 0x5E, 0x04, 0xD9, 0x6E, 0x00, 0x8B, 0x46, 0x04,
                        0x8B, 0x56, 0x06, 0x83, 0xC4, 0x08, 0x5D, 0xC3}},
    // The flags of ST(0) compared with zero (ZF equal, CF less, ZF PF CF
    // unordered), ST(0) popped, every register kept: PUSH BP; PUSH AX;
    // PUSH AX; MOV BP,SP; FTST; FSTP ST(0); FNSTSW [BP]; MOV AX,[BP];
    // SAHF; POP AX; POP AX; POP BP; RET.
    {"_FTEST0@", 20, {0x55, 0x50, 0x50, 0x8B, 0xEC, 0xD9, 0xE4, 0xDD, 0xD8, 0xDD, 0x7E, 0x00, 0x8B, 0x46, 0x00,
                      0x9E, 0x58, 0x58, 0x5D, 0xC3}},
    // The flags of ST(0) compared with ST(1), both popped, every register
    // kept: as above with FCOMPP in place of FTST and FSTP ST(0).
    {"_FCOMPP@", 18, {0x55, 0x50, 0x50, 0x8B, 0xEC, 0xDE, 0xD9, 0xDD, 0x7E, 0x00, 0x8B, 0x46, 0x00, 0x9E, 0x58,
                      0x58, 0x5D, 0xC3}},

    // The floating helpers called without the inline x87. A double travels
    // in AX (its highest word), BX, CX, DX (its lowest), a float in DX:AX
    // (a second one in CX:BX); the double helpers of two operands take the
    // left one pushed, highest word first, and pop it on return. Each
    // keeps SI, DI, BP and ES, leaves the x87 stack as it found it, and
    // rounds the arithmetic to the precision of its type (the precision
    // control set for the operation, the control word restored).
#define DBL_IN 0x55, 0x8B, 0xEC, 0x50, 0x53, 0x51, 0x52 /* PUSH BP; MOV BP,SP; the right operand at [BP-8] */
#define CW_SET(change) /* the control word saved at [BP-10], the changed one loaded from [BP-12] */ \
    0x50, 0x50, 0xD9, 0x7E, 0xF6, 0x9B, 0x8B, 0x46, 0xF6, change, 0x89, 0x46, 0xF4, 0xD9, 0x6E, 0xF4
#define PC53 0x80, 0xE4, 0xFC, 0x80, 0xCC, 0x02   /* AND AH,0FCh; OR AH,2: 53-bit precision */
#define PC24 0x80, 0xE4, 0xFC, 0x90, 0x90, 0x90   /* AND AH,0FCh: 24-bit precision */
#define CHOP 0x80, 0xCC, 0x0C, 0x90, 0x90, 0x90   /* OR AH,0Ch: rounding toward zero */
#define CW_BACK 0xD9, 0x6E, 0xF6, 0x9B            /* FLDCW [BP-10]; FWAIT */
#define DBL_OUT(pop) /* AX-DX from [BP-8]: LEA SP,[BP-8]; POP DX CX BX AX; POP BP; RET pop */ \
    0x8D, 0x66, 0xF8, 0x5A, 0x59, 0x5B, 0x58, 0x5D, 0xC2, pop, 0x00
    // Left (FLD QWORD [BP+4]) op right (QWORD [BP-8]), the result stored
    // over the right operand and returned in AX-DX.
#define DBL_BINARY(name, modrm) \
    {name, 52, {DBL_IN, CW_SET(PC53), 0xDD, 0x46, 0x04, 0xDC, modrm, 0xF8, 0xDD, 0x5E, 0xF8, CW_BACK, DBL_OUT(8)}}
    DBL_BINARY("_DADD@", 0x46), DBL_BINARY("_DSUB@", 0x66), DBL_BINARY("_DMUL@", 0x4E), DBL_BINARY("_DDIV@", 0x76),
    // Floats: left DX:AX at [BP-4] op right CX:BX at [BP-8], into DX:AX.
#define FLT_BINARY(name, modrm) \
    {name, 51, {0x55, 0x8B, 0xEC, 0x52, 0x50, 0x51, 0x53, CW_SET(PC24), 0xD9, 0x46, 0xFC, 0xD8, modrm, 0xF8, 0xD9, \
                0x5E, 0xFC, CW_BACK, 0x8B, 0x46, 0xFC, 0x8B, 0x56, 0xFE, 0x8B, 0xE5, 0x5D, 0xC3}}
    FLT_BINARY("_FADD@", 0x46), FLT_BINARY("_FSUB@", 0x66), FLT_BINARY("_FMUL@", 0x4E), FLT_BINARY("_FDIV@", 0x76),
    // The comparisons leave the flags of SAHF on the status word: ZF for
    // equal, CF for left below right, ZF PF CF for unordered; every
    // register kept. The status word goes to [BP-2], AX comes back by MOV.
    // Doubles: left pushed (popped on return), right in AX-DX at [BP-10]:
    // FLD QWORD [BP+4]; FCOMP QWORD [BP-10].
#define DBL_COMPARE(name) \
    {name, 31, {0x55, 0x8B, 0xEC, 0x50, 0x50, 0x53, 0x51, 0x52, 0xDD, 0x46, 0x04, 0xDC, 0x5E, 0xF6, 0xDD, 0x7E, \
                0xFE, 0x9B, 0x8B, 0x46, 0xFE, 0x9E, 0x8B, 0x46, 0xFC, 0x8B, 0xE5, 0x5D, 0xC2, 0x08, 0x00}}
    DBL_COMPARE("_DCMP@"), DBL_COMPARE("_DCMPEXC@"),
    // Floats: left DX:AX at [BP-6], right CX:BX at [BP-10].
#define FLT_COMPARE(name) \
    {name, 29, {0x55, 0x8B, 0xEC, 0x50, 0x52, 0x50, 0x51, 0x53, 0xD9, 0x46, 0xFA, 0xD8, 0x5E, 0xF6, 0xDD, 0x7E, \
                0xFE, 0x9B, 0x8B, 0x46, 0xFE, 0x9E, 0x8B, 0x46, 0xFA, 0x8B, 0xE5, 0x5D, 0xC3}}
    FLT_COMPARE("_FCMP@"), FLT_COMPARE("_FCMPEXC@"),
    // The double in AX-DX (at [BP-10]) against zero: FTST; FSTP ST(0).
#define DBL_TEST0(name) \
    {name, 30, {0x55, 0x8B, 0xEC, 0x50, 0x50, 0x53, 0x51, 0x52, 0xDD, 0x46, 0xF6, 0xD9, 0xE4, 0xDD, 0xD8, 0xDD, \
                0x7E, 0xFE, 0x9B, 0x8B, 0x46, 0xFE, 0x9E, 0x8B, 0x46, 0xFC, 0x8B, 0xE5, 0x5D, 0xC3}}
    DBL_TEST0("_DTST0@"), DBL_TEST0("_DTST0EXC@"),
    // The float in DX:AX (at [BP-6]) against zero.
#define FLT_TEST0(name) \
    {name, 28, {0x55, 0x8B, 0xEC, 0x50, 0x52, 0x50, 0xD9, 0x46, 0xFA, 0xD9, 0xE4, 0xDD, 0xD8, 0xDD, 0x7E, 0xFE, \
                0x9B, 0x8B, 0x46, 0xFE, 0x9E, 0x8B, 0x46, 0xFA, 0x8B, 0xE5, 0x5D, 0xC3}}
    FLT_TEST0("_FTST0@"), FLT_TEST0("_FTST0EXC@"),
    // The double in AX-DX to an integer, truncated: FLD QWORD [BP-8];
    // FISTP WORD (into AX) or DWORD (into DX:AX) [BP-8].
    {"_DBLINT@", 45, {DBL_IN, CW_SET(CHOP), 0xDD, 0x46, 0xF8, 0xDF, 0x5E, 0xF8, CW_BACK, 0x8B, 0x46, 0xF8, 0x8B,
                      0xE5, 0x5D, 0xC3}},
    {"_DBLLNG@", 48, {DBL_IN, CW_SET(CHOP), 0xDD, 0x46, 0xF8, 0xDB, 0x5E, 0xF8, CW_BACK, 0x8B, 0x46, 0xF8, 0x8B,
                      0x56, 0xFA, 0x8B, 0xE5, 0x5D, 0xC3}},
    // To an unsigned integer, truncated: FISTP DWORD, its low word into AX,
    // or FISTP QWORD, its low doubleword into DX:AX.
    {"_DBLUNS@", 45, {DBL_IN, CW_SET(CHOP), 0xDD, 0x46, 0xF8, 0xDB, 0x5E, 0xF8, CW_BACK, 0x8B, 0x46, 0xF8, 0x8B,
                      0xE5, 0x5D, 0xC3}},
    {"_DBLULNG@", 48, {DBL_IN, CW_SET(CHOP), 0xDD, 0x46, 0xF8, 0xDF, 0x7E, 0xF8, CW_BACK, 0x8B, 0x46, 0xF8, 0x8B,
                       0x56, 0xFA, 0x8B, 0xE5, 0x5D, 0xC3}},
    // The double in AX-DX to the float in DX:AX: FLD QWORD; FSTP DWORD.
    {"_DBLFLT@", 24, {DBL_IN, 0xDD, 0x46, 0xF8, 0xD9, 0x5E, 0xF8, 0x9B, 0x8B, 0x46, 0xF8, 0x8B, 0x56, 0xFA, 0x8B,
                      0xE5, 0x5D, 0xC3}},
    // AX (FILD WORD [BP-2]), DX:AX (FILD DWORD [BP-4]) or the float in
    // DX:AX (FLD DWORD [BP-4]) to the double in AX-DX, stored at [BP-8].
    {"_INTDBL@", 25, {0x55, 0x8B, 0xEC, 0x50, 0x50, 0x50, 0x50, 0xDF, 0x46, 0xFE, 0xDD, 0x5E, 0xF8, 0x9B,
                      DBL_OUT(0)}},
    {"_LNGDBL@", 25, {0x55, 0x8B, 0xEC, 0x52, 0x50, 0x50, 0x50, 0xDB, 0x46, 0xFC, 0xDD, 0x5E, 0xF8, 0x9B,
                      DBL_OUT(0)}},
    // AX zero-extended (XOR DX,DX; FILD DWORD [BP-4]) or DX:AX
    // zero-extended (XOR BX,BX; FILD QWORD [BP-8]) to the double in AX-DX.
    {"_UNSDBL@", 27, {0x55, 0x8B, 0xEC, 0x31, 0xD2, 0x52, 0x50, 0x50, 0x50, 0xDB, 0x46, 0xFC, 0xDD, 0x5E, 0xF8,
                      0x9B, DBL_OUT(0)}},
    {"_ULNGDBL@", 27, {0x55, 0x8B, 0xEC, 0x31, 0xDB, 0x53, 0x53, 0x52, 0x50, 0xDF, 0x6E, 0xF8, 0xDD, 0x5E, 0xF8,
                       0x9B, DBL_OUT(0)}},
    {"_FLTDBL@", 25, {0x55, 0x8B, 0xEC, 0x52, 0x50, 0x50, 0x50, 0xD9, 0x46, 0xFC, 0xDD, 0x5E, 0xF8, 0x9B,
                      DBL_OUT(0)}},
#undef DBL_IN
#undef CW_SET
#undef PC53
#undef PC24
#undef CHOP
#undef CW_BACK
#undef DBL_OUT
#undef DBL_BINARY
#undef FLT_BINARY
#undef DBL_COMPARE
#undef FLT_COMPARE
#undef DBL_TEST0
#undef FLT_TEST0
};
constexpr unsigned FLOAT_HELPERS16 = sizeof float_helpers16 / sizeof float_helpers16[0];
static_assert([] {
    for (const CodeHelper &h : float_helpers16)
        if (h.length > FLOAT_HELPER16_SLOT)
            return false;
    return true;
}(), "a 16-bit floating helper overruns its slot");

int float_helper16_slot(const Symbol *s)
{
    for (unsigned i = 0; i < FLOAT_HELPERS16; i++)
        if (!strcmp(s->name, float_helpers16[i].name))
            return (int)i;
    return -1;
}

// The depth of the x87 stack by its tag word (3: empty), or 9 when the
// `wanted` values left are not at the top.
unsigned x87_depth(uc_engine *uc, unsigned wanted)
{
    uint32_t status = 0, tags = 0;
    uc_reg_read(uc, UC_X86_REG_FPSW, &status);
    uc_reg_read(uc, UC_X86_REG_FPTAG, &tags);
    unsigned depth = 0;
    for (unsigned i = 0; i < 8; i++)
        depth += ((tags >> (2 * i)) & 3) != 3;
    unsigned top = (status >> 11) & 7;
    for (unsigned k = 0; k < wanted && depth == wanted; k++)
        if (((tags >> (2 * ((top + k) & 7))) & 3) == 3)
            depth = 9;
    return depth;
}

// The run-time helpers of the 16-bit model, between the return point and
// the code: the multiply and the divisions as a near RET each, HELPER16_SLOT
// bytes apart, whose results a hook computes on the registers first; the
// comparison as code of its own after them. The 32-bit operands are in
// DX:AX and CX:BX; a quotient or a product comes back in DX:AX, a
// remainder in CX:BX.
constexpr uint16_t HELPER16 = 0x0020;
constexpr uint16_t HELPER16_SLOT = 0x10;
const char *const helper16_names[] = {"_LMUL@", "_LDIV@", "_ULDIV@"};
constexpr unsigned HELPER16_SLOTS = sizeof helper16_names / sizeof helper16_names[0];
constexpr uint16_t LCMP16 = HELPER16 + HELPER16_SLOT * HELPER16_SLOTS;
// _LCMP@ keeps every register and leaves the flags of a signed comparison
// of DX:AX with CX:BX: those of the high words when they differ, else
// ZF for equal low words, else those of DEC or INC of 0 (SF for less),
// with the carry of the low words' comparison left standing.
const uint8_t lcmp16_code[] = {
    0x3B, 0xD1,   // cmp dx, cx
    0x75, 0x0E,   // jne done
    0x52,         // push dx
    0x31, 0xD2,   // xor dx, dx
    0x3B, 0xC3,   // cmp ax, bx
    0x74, 0x06,   // je restore
    0x77, 0x03,   // ja up
    0x4A,         // dec dx
    0xEB, 0x01,   // jmp restore
    0x42,         // up: inc dx
    0x5A,         // restore: pop dx
    0xC3,         // done: ret
};
static_assert(LCMP16 + sizeof lcmp16_code <= ENTRY16 && ENTRY16_TARGET + 2 <= CODE16,
              "the 16-bit helpers, the entry and the code overlap");

int helper16_at(const Symbol *s)
{
    for (unsigned i = 0; i < HELPER16_SLOTS; i++)
        if (!strcmp(s->name, helper16_names[i]))
            return HELPER16 + HELPER16_SLOT * (int)i;
    if (!strcmp(s->name, "_LCMP@"))
        return LCMP16;
    return -1;
}

void helper16_hook(uc_engine *uc, uint64_t address, uint32_t, void *)
{
    uint64_t at = address - SEG16_BASE - HELPER16;
    if (at % HELPER16_SLOT)
        return;
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uc_reg_read(uc, UC_X86_REG_AX, &ax);
    uc_reg_read(uc, UC_X86_REG_BX, &bx);
    uc_reg_read(uc, UC_X86_REG_CX, &cx);
    uc_reg_read(uc, UC_X86_REG_DX, &dx);
    uint32_t a = (uint32_t)dx << 16 | ax, b = (uint32_t)cx << 16 | bx, r = 0, rem = b;
    switch (at / HELPER16_SLOT) {
    case 0:
        r = a * b;
        break;
    case 1:
        // The cases that C leaves undefined give 0.
        rem = 0;
        if (b && !((int32_t)a == INT32_MIN && (int32_t)b == -1)) {
            r = (uint32_t)((int32_t)a / (int32_t)b);
            rem = (uint32_t)((int32_t)a % (int32_t)b);
        }
        break;
    default:
        rem = 0;
        if (b) {
            r = a / b;
            rem = a % b;
        }
        break;
    }
    uint16_t v[4] = {(uint16_t)r, (uint16_t)(r >> 16), (uint16_t)rem, (uint16_t)(rem >> 16)};
    uc_reg_write(uc, UC_X86_REG_AX, &v[0]);
    uc_reg_write(uc, UC_X86_REG_DX, &v[1]);
    uc_reg_write(uc, UC_X86_REG_BX, &v[2]);
    uc_reg_write(uc, UC_X86_REG_CX, &v[3]);
}

CallResult call16(const Program &p, const Function &f, const std::vector<int64_t> &args)
{
    CallResult r;
    uint32_t rt = ret_type(f);
    if (is_complex(rt)) {
        r.error = "the 16-bit run takes no complex results";
        return r;
    }
    // Addresses of symbols stored in data take a word in this model, which
    // the data placement does not lay out yet; code offsets (the entries of
    // a switch table) are words already.
    for (const Program::DataRef &ref : p.data_refs)
        if (ref.sym) {
            r.error = "the 16-bit run does not place addresses of symbols in data";
            return r;
        }
    uint32_t helpers_at = (CODE16 + (uint32_t)p.code.size() + 15) & ~15u;
    uint32_t data_at = helpers_at + FLOAT_HELPER16_SLOT * FLOAT_HELPERS16;
    uint32_t udata_at = (data_at + (uint32_t)p.data.size() + 15) & ~15u;
    uint32_t extern_at = (udata_at + (uint32_t)p.udata.size() + 15) & ~15u;
    uint32_t extern_used = 0;
    std::map<Symbol *, uint32_t> ext;
    // The offset of a symbol in the segment.
    auto address = [&](Symbol *s) -> uint32_t {
        for (const Function &g : p.functions)
            if (g.sym == s)
                return CODE16 + g.offset;
        int helper = helper16_at(s);
        if (helper >= 0)
            return (uint32_t)helper;
        if (s->segment == SEG_data && s->sclass != sc_extern)
            return data_at + s->offset;
        if (s->segment == SEG_udata && s->sclass != sc_extern)
            return udata_at + s->offset;
        int slot = float_helper16_slot(s);
        if (slot >= 0)
            return helpers_at + FLOAT_HELPER16_SLOT * (uint32_t)slot;
        auto it = ext.find(s);
        if (it != ext.end())
            return it->second;
        uint32_t size = s->type ? typenode_size(s->type) : 2;
        uint32_t at = extern_at + ((extern_used + 15) & ~15u);
        extern_used = at - extern_at + (size ? size : 2);
        ext[s] = at;
        return at;
    };
    // Every fixup is a word: the segment, or an offset in it (from the end
    // of the field for a self-relative one).
    std::vector<uint8_t> code = p.code;
    for (const Program::Ref &ref : p.refs) {
        uint32_t v;
        bool segment_part = (ref.flags & ci_fix_seg) && !(ref.flags & ci_fix_off);
        if (segment_part) {
            v = SEG16;
        } else if (ref.kind == Program::Ref::segment) {
            uint32_t base = ref.seg == SEG_data ? data_at : ref.seg == SEG_udata ? udata_at : CODE16;
            v = base + ref.value;
        } else if (ref.kind == Program::Ref::code_offset) {
            v = CODE16 + ref.value;
        } else {
            v = address(ref.sym) + ref.value;
            if (ref.kind == Program::Ref::self_rel)
                v -= CODE16 + ref.at + 2;
        }
        if (ref.at + 2 <= code.size()) {
            code[ref.at] = (uint8_t)v;
            code[ref.at + 1] = (uint8_t)(v >> 8);
        }
    }
    if (extern_at + extern_used > STACK16_TOP - STACK16_ROOM) {
        r.error = "the program does not fit in one 64 KiB segment";
        return r;
    }

    static CachedEngine engine;
    bool fresh = false;
    if (!engine.open(p, code.size(), UC_MODE_16, &fresh, &r.error))
        return r;
    uc_engine *uc = engine.uc;
    if (fresh) {
        uc_mem_map(uc, SEG16_BASE, 0x10000, UC_PROT_ALL);
        uint8_t hlt = 0xF4;
        uc_mem_write(uc, SEG16_BASE + RETURN16, &hlt, 1);
        uint8_t ret = 0xC3;
        for (unsigned i = 0; i < HELPER16_SLOTS; i++)
            uc_mem_write(uc, SEG16_BASE + HELPER16 + HELPER16_SLOT * i, &ret, 1);
        uc_mem_write(uc, SEG16_BASE + LCMP16, lcmp16_code, sizeof lcmp16_code);
        uc_hook hook;
        uc_hook_add(uc, &hook, UC_HOOK_CODE, (void *)helper16_hook, nullptr, SEG16_BASE + HELPER16,
                    SEG16_BASE + LCMP16 - 1);
        uc_mem_write(uc, SEG16_BASE + ENTRY16, entry16_code, sizeof entry16_code);
        if (!code.empty())
            uc_mem_write(uc, SEG16_BASE + CODE16, code.data(), code.size());
        for (unsigned i = 0; i < FLOAT_HELPERS16; i++)
            uc_mem_write(uc, SEG16_BASE + helpers_at + FLOAT_HELPER16_SLOT * i, float_helpers16[i].bytes,
                         float_helpers16[i].length);
    }
    // The data, the storage of external symbols and the stack afresh for
    // each call.
    std::vector<uint8_t> data = p.data;
    for (const Program::DataRef &ref : p.data_refs) {
        uint32_t v = CODE16 + ref.value;
        if (ref.at + 2 <= data.size()) {
            data[ref.at] = (uint8_t)v;
            data[ref.at + 1] = (uint8_t)(v >> 8);
        }
    }
    if (!data.empty())
        uc_mem_write(uc, SEG16_BASE + data_at, data.data(), data.size());
    std::vector<uint8_t> zeros(std::max<size_t>({STACK16_ROOM, p.udata.size(), extern_used}), 0);
    if (!p.udata.empty())
        uc_mem_write(uc, SEG16_BASE + udata_at, zeros.data(), p.udata.size());
    if (extern_used)
        uc_mem_write(uc, SEG16_BASE + extern_at, zeros.data(), extern_used);
    uc_mem_write(uc, SEG16_BASE + STACK16_TOP - STACK16_ROOM, zeros.data(), STACK16_ROOM);

    // The arguments as words: one for a value of up to two bytes, two (the
    // low word first) for four bytes, four for eight; a floating one the
    // words of its bits, a long double those of its significand, then its
    // sign and exponent (the next argument). Pushed from the last to the
    // first, or from the first to the last in Pascal order.
    uint32_t ftype = tybasic(f.sym->type->ty);
    bool pascal = (ty_attr_table[ftype] & TYA_pascal_order) != 0;
    std::vector<std::vector<uint16_t>> per_arg;
    Param *prm = f.sym->type->params;
    for (size_t next = 0; next < args.size();) {
        int64_t a = args[next++];
        unsigned size = prm && prm->type ? typenode_size(prm->type) : 2;
        uint32_t pt = prm && prm->type ? tybasic(prm->type->ty) : ty_int;
        if (ty_attr_table[pt] & TYA_complex) {
            r.error = "the 16-bit run takes no complex parameters";
            return r;
        }
        unsigned words = size <= 2 ? 1 : (size + 1) / 2;
        std::vector<uint16_t> w;
        for (unsigned k = 0; k < words && k < 4; k++)
            w.push_back((uint16_t)((uint64_t)a >> (16 * k)));
        if (pt == ty_ldouble || pt == ty_ildouble) {
            int64_t high = next < args.size() ? args[next++] : 0;
            while (w.size() < words)
                w.push_back((uint16_t)high);
        }
        per_arg.push_back(w);
        if (prm)
            prm = prm->next;
    }
    if (pascal)
        std::reverse(per_arg.begin(), per_arg.end());
    std::vector<uint16_t> words;   // from the lowest address up
    for (const auto &w : per_arg)
        words.insert(words.end(), w.begin(), w.end());
    uint16_t sp = (uint16_t)(STACK16_TOP - 2 * words.size());
    for (size_t i = 0; i < words.size(); i++)
        uc_mem_write(uc, SEG16_BASE + sp + 2 * i, &words[i], 2);
    bool far_call = (ty_attr_table[ftype] & TYA_far_func) != 0;
    if (far_call) {
        sp -= 2;
        uc_mem_write(uc, SEG16_BASE + sp, &SEG16, 2);
    }
    sp -= 2;
    uc_mem_write(uc, SEG16_BASE + sp, &RETURN16, 2);
    const uint16_t sp_call = sp;

    uint32_t junk = 0xBAD0BAD0;
    for (int reg : {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI,
                    UC_X86_REG_EDI, UC_X86_REG_EBP})
        uc_reg_write(uc, reg, &junk);
    uint32_t seg = SEG16;
    for (int reg : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_SS, UC_X86_REG_ES})
        uc_reg_write(uc, reg, &seg);
    uint32_t esp = sp;
    uc_reg_write(uc, UC_X86_REG_ESP, &esp);
    uint16_t target = (uint16_t)(CODE16 + f.offset);
    uc_mem_write(uc, SEG16_BASE + ENTRY16_TARGET, &target, 2);
    uc_err err = uc_emu_start(uc, SEG16_BASE + ENTRY16, SEG16_BASE + RETURN16, 2000000, 10000000);
    uint32_t ip = 0, cs = 0;
    uc_reg_read(uc, UC_X86_REG_EIP, &ip);
    uc_reg_read(uc, UC_X86_REG_CS, &cs);
    if (err != UC_ERR_OK || (ip & 0xFFFF) != RETURN16 || cs != SEG16) {
        char buf[160];
        snprintf(buf, sizeof buf, "emulation stopped at %04" PRIx32 ":%04" PRIx32 ": %s", cs, ip & 0xFFFF,
                 err != UC_ERR_OK ? uc_strerror(err) : "time limit");
        r.error = buf;
        return r;
    }
    uint32_t ax = 0, dx = 0, sp_after = 0;
    uc_reg_read(uc, UC_X86_REG_EAX, &ax);
    uc_reg_read(uc, UC_X86_REG_EDX, &dx);
    uc_reg_read(uc, UC_X86_REG_ESP, &sp_after);
    bool callee_pops = (ty_attr_table[ftype] & TYA_callee_pops) && (f.sym->type->tflags & TF_fixed);
    uint32_t expect = sp_call + (far_call ? 4u : 2u) + (callee_pops ? 2 * (uint32_t)words.size() : 0);
    if ((sp_after & 0xFFFF) != expect) {
        r.error = "the stack is not balanced after the call";
        return r;
    }
    // SI, DI and BP are preserved, and the segment registers of the small
    // model are left as they were.
    for (int reg : {UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EBP}) {
        uint32_t v = 0;
        uc_reg_read(uc, reg, &v);
        if ((v & 0xFFFF) != (junk & 0xFFFF)) {
            r.error = "a callee-saved register was not restored";
            return r;
        }
    }
    for (int reg : {UC_X86_REG_DS, UC_X86_REG_SS}) {
        uint32_t v = 0;
        uc_reg_read(uc, reg, &v);
        if (v != SEG16) {
            r.error = "a segment register was not restored";
            return r;
        }
    }
    // A floating result on the x87 stack is its value alone there; the
    // x87 is otherwise left empty.
    bool real = is_real(rt);
    bool on_x87 = real && (p.x87_results16 || ty_size_table[rt] > 8);
    unsigned depth = x87_depth(uc, on_x87 ? 1 : 0);
    if (depth != (on_x87 ? 1u : 0u)) {
        r.error = depth == 9 ? std::string("the x87 values left are not at the top")
                             : "the x87 stack holds " + std::to_string(depth) + " values after the call";
        return r;
    }
    ax &= 0xFFFF;
    dx &= 0xFFFF;
    r.eax = ty_size_table[rt] == 4 ? (dx << 16 | ax) : ax;
    r.edx = dx;
    if (on_x87) {
        uint8_t st[16] = {};
        uc_reg_read(uc, UC_X86_REG_ST0, st);
        memcpy(r.st0, st, sizeof r.st0);
    } else if (real) {
        // The bits in registers, as the extended value that ST(0) would
        // hold for them.
        long double v;
        if (ty_size_table[rt] == 4) {
            uint32_t bits = dx << 16 | ax;
            float x;
            memcpy(&x, &bits, 4);
            v = x;
        } else {
            uint32_t bx = 0, cx = 0;
            uc_reg_read(uc, UC_X86_REG_EBX, &bx);
            uc_reg_read(uc, UC_X86_REG_ECX, &cx);
            uint64_t bits = (uint64_t)ax << 48 | (uint64_t)(bx & 0xFFFF) << 32 | (cx & 0xFFFF) << 16 | dx;
            double x;
            memcpy(&x, &bits, 8);
            v = x;
        }
        memcpy(r.st0, &v, sizeof r.st0);
    }
    r.ok = true;
    return r;
}

}  // namespace

CallResult call(const Program &p, const std::string &func, const std::vector<int64_t> &args)
{
    CallResult r;
    const Function *f = find(p, func);
    if (!f) {
        r.error = "no function " + func;
        return r;
    }
    if (p.model16)
        return call16(p, *f, args);
    std::vector<uint8_t> code = p.code;
    std::map<Symbol *, uint32_t> ext;
    uint32_t ext_used = 0;
    for (const Program::Ref &ref : p.refs) {
        uint32_t v;
        if (ref.kind == Program::Ref::segment) {
            uint32_t base = ref.seg == SEG_data ? DATA_BASE : ref.seg == SEG_udata ? UDATA_BASE : CODE_BASE;
            v = base + ref.value;
        } else if (ref.kind == Program::Ref::code_offset) {
            v = CODE_BASE + ref.value;
        } else {
            v = symbol_address(p, ref.sym, ext, ext_used) + ref.value;
            if (ref.kind == Program::Ref::self_rel)
                v -= CODE_BASE + ref.at + 4;
        }
        if (ref.at + 4 <= code.size())
            memcpy(code.data() + ref.at, &v, 4);
    }

    // One engine serves every call of a program: the code is loaded once,
    // the data afresh for each call.
    static CachedEngine engine;
    bool fresh = false;
    if (!engine.open(p, code.size(), UC_MODE_32, &fresh, &r.error))
        return r;
    uc_engine *uc = engine.uc;
    if (fresh) {
        uc_mem_map(uc, CODE_BASE, AREA_SIZE, UC_PROT_ALL);
        uc_mem_map(uc, DATA_BASE, AREA_SIZE, UC_PROT_READ | UC_PROT_WRITE);
        uc_mem_map(uc, UDATA_BASE, AREA_SIZE, UC_PROT_READ | UC_PROT_WRITE);
        uc_mem_map(uc, EXTERN_BASE, AREA_SIZE, UC_PROT_READ | UC_PROT_WRITE);
        uc_mem_map(uc, STACK_BASE, STACK_SIZE, UC_PROT_READ | UC_PROT_WRITE);
        uc_mem_map(uc, RETURN_ADDR, 0x1000, UC_PROT_ALL);
        uint8_t hlt = 0xF4;
        uc_mem_write(uc, RETURN_ADDR, &hlt, 1);
        uc_mem_map(uc, HELPER_BASE, 0x1000, UC_PROT_ALL);
        for (unsigned i = 0; i < HELPER_SLOTS; i++) {
            uint8_t ret = 0xC3;
            uc_mem_write(uc, HELPER_BASE + 16 * i, &ret, 1);
        }
        for (unsigned i = 0; i < sizeof code_helpers / sizeof code_helpers[0]; i++)
            uc_mem_write(uc, CODE_HELPER_BASE + CODE_HELPER_SLOT * i, code_helpers[i].bytes, code_helpers[i].length);
        uint32_t two_to_64 = 0x5F800000;
        uc_mem_write(uc, CODE_HELPER_DATA, &two_to_64, 4);
        uc_hook hook;
        uc_hook_add(uc, &hook, UC_HOOK_CODE, (void *)helper_hook, nullptr, HELPER_BASE,
                    HELPER_BASE + 16 * HELPER_SLOTS - 1);
        if (!code.empty())
            uc_mem_write(uc, CODE_BASE, code.data(), code.size());
        // The entries are written with the code, since the emulator keeps
        // what it translated of them.
        uint32_t entries = (uint32_t)p.functions.size() * 8;
        uc_mem_map(uc, START_BASE, (entries + 0x1000) & ~0xFFFu, UC_PROT_ALL);
        for (size_t i = 0; i < p.functions.size(); i++) {
            uint8_t start[8] = {0xDB, 0xE3, 0xE9, 0, 0, 0, 0, 0xF4};
            uint32_t at = START_BASE + 8 * (uint32_t)i;
            uint32_t rel = CODE_BASE + p.functions[i].offset - (at + 7);
            memcpy(start + 3, &rel, 4);
            uc_mem_write(uc, at, start, sizeof start);
        }
    }
    std::vector<uint8_t> data = p.data;
    for (const Program::DataRef &ref : p.data_refs) {
        uint32_t v = ref.sym ? symbol_address(p, ref.sym, ext, ext_used) + ref.value : CODE_BASE + ref.value;
        if (ref.at + 4 <= data.size())
            memcpy(data.data() + ref.at, &v, 4);
    }
    if (!data.empty())
        uc_mem_write(uc, DATA_BASE, data.data(), data.size());
    std::vector<uint8_t> udata(p.udata.size(), 0);
    if (!udata.empty())
        uc_mem_write(uc, UDATA_BASE, udata.data(), udata.size());
    if (ext_used) {
        std::vector<uint8_t> zeros(ext_used, 0);
        uc_mem_write(uc, EXTERN_BASE, zeros.data(), zeros.size());
    }

    // The arguments by the function's calling convention: pushed from the
    // last to the first, or from the first to the last in Pascal order.
    uint32_t ftype = tybasic(f->sym->type->ty);
    bool pascal = (ty_attr_table[ftype] & TYA_pascal_order) != 0;
    uint32_t rt = ret_type(*f);
    std::vector<std::vector<uint32_t>> per_arg;
    Param *prm = f->sym->type->params;
    size_t next = 0;
    auto take = [&]() { return next < args.size() ? (uint64_t)args[next++] : 0; };
    while (next < args.size()) {
        unsigned size = 4;
        uint32_t pt = 0;
        if (prm && prm->type) {
            size = typenode_size(prm->type);
            pt = tybasic(prm->type->ty);
        }
        // The bytes of the parameter; a long double is the significand and
        // the sign-and-exponent word, a complex value its real part, then
        // its imaginary part.
        std::vector<uint8_t> bytes;
        auto put = [&](uint64_t v, unsigned n) {
            for (unsigned k = 0; k < n; k++)
                bytes.push_back((uint8_t)(v >> (8 * k)));
        };
        unsigned parts = is_complex(pt) ? 2 : 1;
        for (unsigned part = 0; part < parts; part++) {
            if (pt == ty_ldouble || pt == ty_ildouble || pt == ty_cldouble) {
                put(take(), 8);
                put(take(), 2);
            } else if (pt == ty_cfloat) {
                put(take(), 4);
            } else {
                put(take(), size > 4 ? 8 : 4);
            }
        }
        while (bytes.size() % 4)
            bytes.push_back(0);
        std::vector<uint32_t> w(bytes.size() / 4);
        memcpy(w.data(), bytes.data(), bytes.size());
        per_arg.push_back(w);
        if (prm)
            prm = prm->next;
    }
    unsigned in_reg = 0;
    uint32_t reg_value = 0;
    int reg_arg = register_parameter(f->sym, &in_reg);
    if (reg_arg >= 0 && (size_t)reg_arg < per_arg.size()) {
        reg_value = per_arg[(size_t)reg_arg][0];
        per_arg.erase(per_arg.begin() + reg_arg);
    }
    if (pascal)
        std::reverse(per_arg.begin(), per_arg.end());
    std::vector<uint32_t> words;   // from the lowest address up
    for (const auto &w : per_arg)
        words.insert(words.end(), w.begin(), w.end());
    uint32_t esp = STACK_BASE + STACK_SIZE - 64;
    // words[0] is the lowest address.
    esp -= (uint32_t)words.size() * 4;
    for (size_t i = 0; i < words.size(); i++)
        uc_mem_write(uc, esp + 4 * i, &words[i], 4);
    esp -= 4;
    uint32_t ret = RETURN_ADDR;
    uc_mem_write(uc, esp, &ret, 4);
    uint32_t junk = 0xBAD0BAD0;
    for (int reg : {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI,
                    UC_X86_REG_EDI, UC_X86_REG_EBP})
        uc_reg_write(uc, reg, &junk);
    if (reg_arg >= 0)
        uc_reg_write(uc, in_reg ? UC_X86_REG_ECX : UC_X86_REG_EAX, &reg_value);
    uc_reg_write(uc, UC_X86_REG_ESP, &esp);
    // The x87 starts empty, in its initial state.
    uint32_t start = START_BASE + 8 * (uint32_t)(f - p.functions.data());
    uc_err err = uc_emu_start(uc, start, RETURN_ADDR, 2000000, 10000000);
    uint32_t eip = 0;
    uc_reg_read(uc, UC_X86_REG_EIP, &eip);
    if (err != UC_ERR_OK || eip != RETURN_ADDR) {
        char buf[160];
        snprintf(buf, sizeof buf, "emulation stopped at 0x%08" PRIx32 ": %s", eip,
                 err != UC_ERR_OK ? uc_strerror(err) : "time limit");
        r.error = buf;
        return r;
    }
    uc_reg_read(uc, UC_X86_REG_EAX, &r.eax);
    uc_reg_read(uc, UC_X86_REG_EDX, &r.edx);
    uint32_t esp_after = 0;
    uc_reg_read(uc, UC_X86_REG_ESP, &esp_after);
    bool callee_pops = (ty_attr_table[ftype] & TYA_callee_pops) && (f->sym->type->tflags & TF_fixed);
    uint32_t expect = esp + 4 + (callee_pops ? (uint32_t)words.size() * 4 : 0);
    uint32_t saved[3];
    uc_reg_read(uc, UC_X86_REG_EBX, &saved[0]);
    uc_reg_read(uc, UC_X86_REG_ESI, &saved[1]);
    uc_reg_read(uc, UC_X86_REG_EDI, &saved[2]);
    uint32_t ebp = 0;
    uc_reg_read(uc, UC_X86_REG_EBP, &ebp);
    if (esp_after != expect) {
        r.error = "the stack is not balanced after the call";
        return r;
    }
    if (saved[0] != junk || saved[1] != junk || saved[2] != junk || ebp != junk) {
        r.error = "a callee-saved register was not restored";
        return r;
    }
    // The registers in use by the tag word (3: empty), since a spill by
    // FDECSTP moves the bottom of the stack; a value left must be ST(0).
    uint32_t status = 0, tags = 0;
    uc_reg_read(uc, UC_X86_REG_FPSW, &status);
    uc_reg_read(uc, UC_X86_REG_FPTAG, &tags);
    unsigned depth = 0;
    for (unsigned i = 0; i < 8; i++)
        depth += ((tags >> (2 * i)) & 3) != 3;
    unsigned top = (status >> 11) & 7;
    unsigned wanted = is_real(rt) ? 1u : is_complex(rt) ? 2u : 0u;
    for (unsigned k = 0; k < wanted && depth == wanted; k++)
        if (((tags >> (2 * ((top + k) & 7))) & 3) == 3)
            depth = 9;
    if (depth != wanted) {
        r.error = depth == 9 ? std::string("the x87 values left are not at the top")
                             : "the x87 stack holds " + std::to_string(depth) + " values after the call";
        return r;
    }
    uint8_t st[16] = {};
    uc_reg_read(uc, UC_X86_REG_ST0, st);
    memcpy(r.st0, st, sizeof r.st0);
    uc_reg_read(uc, UC_X86_REG_ST1, st);
    memcpy(r.st1, st, sizeof r.st1);
    r.ok = true;
    return r;
}

std::string format_result(const Program &p, const std::string &func, const CallResult &r)
{
    const Function *f = find(p, func);
    if (!f)
        return "";
    uint32_t t = ret_type(*f);
    unsigned size = (unsigned)ty_size_table[t];
    bool is_unsigned = (ty_attr_table[t] & (TYA_unsigned | TYA_pointer)) != 0 || t == ty_bool;
    char buf[40];
    if (t == ty_void)
        return "void";
    // A floating value in its own type; a complex one as its real part
    // (ST(1)) and its imaginary part (ST(0)).
    auto part = [t](const uint8_t *bytes) {
        long double v;
        memset(&v, 0, sizeof v);
        memcpy(&v, bytes, 10);
        if (t == ty_float || t == ty_ifloat || t == ty_cfloat)
            return format_floating((float)v);
        if (t == ty_ldouble || t == ty_ildouble || t == ty_cldouble)
            return format_extended(bytes);
        return format_floating((double)v);
    };
    if (is_real(t))
        return part(r.st0);
    if (is_complex(t))
        return part(r.st1) + " " + part(r.st0);
    if (size == 8) {
        uint64_t v = (uint64_t)r.edx << 32 | r.eax;
        if (is_unsigned)
            snprintf(buf, sizeof buf, "%" PRIu64, v);
        else
            snprintf(buf, sizeof buf, "%" PRId64, (int64_t)v);
        return buf;
    }
    uint32_t v = r.eax;
    if (size < 4)
        v &= (1u << (8 * size)) - 1;
    if (is_unsigned) {
        snprintf(buf, sizeof buf, "%" PRIu32, v);
    } else {
        int32_t s = size < 4 ? (int32_t)(v << (32 - 8 * size)) >> (32 - 8 * size) : (int32_t)v;
        snprintf(buf, sizeof buf, "%" PRId32, s);
    }
    return buf;
}

Helper16Run run_float_helper16(const std::string &name, const uint16_t (&regs)[8],
                               const std::vector<uint16_t> &pushed)
{
    Helper16Run r;
    int slot = -1;
    for (unsigned i = 0; i < FLOAT_HELPERS16; i++)
        if (name == float_helpers16[i].name)
            slot = (int)i;
    if (slot < 0) {
        r.error = "the 16-bit run has no helper " + name;
        return r;
    }
    uc_engine *uc = nullptr;
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK) {
        r.error = "unicorn cannot open a 16-bit x86 engine";
        return r;
    }
    uc_mem_map(uc, SEG16_BASE, 0x10000, UC_PROT_ALL);
    // FNINIT; CALL the helper; HLT, with the helper at CODE16.
    const uint16_t call_at = ENTRY16, after = ENTRY16 + 5;
    uint16_t rel = (uint16_t)(CODE16 - after);
    const uint8_t entry[] = {0xDB, 0xE3, 0xE8, (uint8_t)rel, (uint8_t)(rel >> 8), 0xF4};
    uc_mem_write(uc, SEG16_BASE + call_at, entry, sizeof entry);
    uc_mem_write(uc, SEG16_BASE + CODE16, float_helpers16[slot].bytes, float_helpers16[slot].length);
    uint16_t sp = (uint16_t)STACK16_TOP;
    for (uint16_t w : pushed) {
        sp -= 2;
        uc_mem_write(uc, SEG16_BASE + sp, &w, 2);
    }
    const int ids[8] = {UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX,
                        UC_X86_REG_SI, UC_X86_REG_DI, UC_X86_REG_BP, UC_X86_REG_ES};
    // Registers pass through 32-bit words: unicorn moves a segment
    // register as one.
    for (unsigned i = 0; i < 8; i++) {
        uint32_t v = regs[i];
        uc_reg_write(uc, ids[i], &v);
    }
    uint32_t seg = SEG16;
    uc_reg_write(uc, UC_X86_REG_CS, &seg);
    uc_reg_write(uc, UC_X86_REG_DS, &seg);
    uc_reg_write(uc, UC_X86_REG_SS, &seg);
    uint32_t esp = sp;
    uc_reg_write(uc, UC_X86_REG_ESP, &esp);
    uc_err err = uc_emu_start(uc, SEG16_BASE + call_at, SEG16_BASE + after, 0, 10000);
    uint32_t ip = 0;
    uc_reg_read(uc, UC_X86_REG_IP, &ip);
    if (err != UC_ERR_OK || ip != after) {
        r.error = err != UC_ERR_OK ? uc_strerror(err) : "the helper did not return";
    } else {
        for (unsigned i = 0; i < 8; i++) {
            uint32_t v = 0;
            uc_reg_read(uc, ids[i], &v);
            r.regs[i] = (uint16_t)v;
        }
        uint32_t sp_after = 0;
        uc_reg_read(uc, UC_X86_REG_ESP, &sp_after);
        r.popped = (int)(uint16_t)sp_after - (int)sp;
        uint32_t flags = 0;
        uc_reg_read(uc, UC_X86_REG_EFLAGS, &flags);
        r.flags = (uint16_t)flags;
        r.x87_depth = x87_depth(uc, 0);
    }
    uc_close(uc);
    return r;
}

std::string disassemble(const Program &p)
{
    std::string out;
    csh h;
    if (cs_open(CS_ARCH_X86, p.model16 ? CS_MODE_16 : CS_MODE_32, &h) != CS_ERR_OK)
        return "capstone cannot open an x86 disassembler\n";
    for (const Function &f : p.functions) {
        out += f.name + ":\n";
        cs_insn *insn;
        size_t n = cs_disasm(h, p.code.data() + f.offset, f.size, f.offset, 0, &insn);
        for (size_t i = 0; i < n; i++) {
            char line[400];
            snprintf(line, sizeof line, "  %04" PRIx64 "  %s %s\n", insn[i].address, insn[i].mnemonic,
                     insn[i].op_str);
            out += line;
        }
        if (n)
            cs_free(insn, n);
    }
    cs_close(&h);
    return out;
}

}  // namespace cgrun
