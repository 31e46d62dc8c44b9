// Scheduling keeps the meaning of a block: seeded random code lists and
// hand-built ones are encoded before and after the scheduler (and before
// and after the rewrites that run ahead of it) and run in the unicorn
// emulator from the same random register, flag, memory and x87 states; the
// final states must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codegen/cgsched.h"
#include "include/settings.h"
#include "tests/unit/codegen/support/backend.h"
#include "tests/unit/codegen/support/blockrun.h"

#ifdef QUILLAN_HAVE_UNICORN
#include <unicorn/unicorn.h>
#endif

namespace {

using testsupport::BackEndTest;

enum : unsigned { EAX = 0, ECX = 1, EDX = 2, EBX = 3, ESP = 4, EBP = 5, ESI = 6, EDI = 7 };
enum : uint32_t {
    CODE = 0x100000,
    DATA = 0x200000,       // what ESI and EDI point into
    FRAME = 0x300000,      // what EBP points into: the frame slots
    STACK = 0x3F0000,
    REGION = 0x10000,
    X87_IN = DATA + 0x8000,    // the values on the x87 stack at the start
    X87_OUT = DATA + 0x9000,   // where the x87 stack is stored at the end
    FLAGS = 0x8C5,             // CF PF ZF SF OF
};
constexpr int64_t NO_IMM = 0x7FFFFFFFFFFF;

// One instruction of a hand-built or generated list.
struct Insn {
    uint32_t opcode;
    uint8_t modrm = 0, sib = 0;
    int64_t disp = 0;         // a constant displacement
    int64_t imm = NO_IMM;     // a constant immediate
    uint32_t flags = 0;
    bool disp_kind = false;   // the record's first operand is the displacement
    uint8_t rex = 0;
};

Insn op(uint32_t opcode, uint8_t modrm = 0, int64_t imm = NO_IMM, uint32_t flags = 0)
{
    Insn i;
    i.opcode = opcode;
    i.modrm = modrm;
    i.imm = imm;
    i.flags = flags;
    return i;
}

// opcode r,[base+disp] or [base+disp],r with an 8-bit displacement; with
// base ESP the SIB byte 0x24.
Insn mem(uint32_t opcode, unsigned reg, unsigned base, int disp, int64_t imm = NO_IMM, uint32_t flags = 0)
{
    Insn i = op(opcode, (uint8_t)(0x40 | reg << 3 | base), imm, flags);
    if (base == ESP)
        i.sib = 0x24;
    if (base == EBP)
        i.flags |= ci_frame_slot;
    i.disp = disp;
    i.disp_kind = true;
    return i;
}

// opcode r,[base] without displacement.
Insn mem0(uint32_t opcode, unsigned reg, unsigned base, int64_t imm = NO_IMM)
{
    Insn i = op(opcode, (uint8_t)(reg << 3 | base), imm);
    if (base == ESP)
        i.sib = 0x24;
    return i;
}

Insn rr(uint32_t opcode, unsigned reg, unsigned rm, int64_t imm = NO_IMM, uint32_t flags = 0)
{
    return op(opcode, (uint8_t)(0xC0 | reg << 3 | rm), imm, flags);
}

struct Machine {
    uint64_t r[9] = {};       // EAX-EDI, and R8 in the 64-bit model
    uint64_t eflags = 0;
    std::vector<uint8_t> data, frame, stack;
};

// The prologue that puts two known values on the x87 stack, and the
// epilogue that stores `depth` values of it.
std::vector<uint8_t> x87_prologue()
{
    std::vector<uint8_t> b = {0xDB, 0xE3};
    for (uint32_t a : {(uint32_t)X87_IN, (uint32_t)X87_IN + 8}) {
        b.insert(b.end(), {0xDD, 0x04, 0x25});
        for (int k = 0; k < 4; k++)
            b.push_back((uint8_t)(a >> (8 * k)));
    }
    return b;
}

std::vector<uint8_t> x87_epilogue(int depth)
{
    std::vector<uint8_t> b;
    for (int i = 0; i < depth; i++) {
        uint32_t a = X87_OUT + 8 * i;
        b.insert(b.end(), {0xDD, 0x1C, 0x25});
        for (int k = 0; k < 4; k++)
            b.push_back((uint8_t)(a >> (8 * k)));
    }
    return b;
}

Machine random_machine(std::mt19937 &g)
{
    Machine m;
    for (unsigned i = 0; i < 9; i++)
        m.r[i] = g();
    m.r[ESI] = DATA + 0x1000 + g() % 24;
    m.r[EDI] = DATA + 0x1000 + g() % 24;
    m.r[EBP] = FRAME + 0x800;
    m.r[ESP] = STACK + 0x8000 - 4 * (g() % 4);
    m.eflags = 2 | (g() & FLAGS) | (g() & 0x10);
    for (auto *v : {&m.data, &m.frame, &m.stack}) {
        v->resize(REGION);
        for (auto &b : *v)
            b = (uint8_t)g();
    }
    // Finite doubles for the x87 loads of the data area.
    for (uint32_t at = 0; at + 8 <= REGION; at += 8) {
        double d = (double)(int32_t)g() / 64.0;
        memcpy(&m.data[at], &d, 8);
    }
    return m;
}

#ifdef QUILLAN_HAVE_UNICORN
const int reg_ids[9] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX, UC_X86_REG_ESP,
                        UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_INVALID};
const int reg_ids64[9] = {UC_X86_REG_RAX, UC_X86_REG_RCX, UC_X86_REG_RDX, UC_X86_REG_RBX, UC_X86_REG_RSP,
                          UC_X86_REG_RBP, UC_X86_REG_RSI, UC_X86_REG_RDI, UC_X86_REG_R8};
#endif

// Runs code from the machine state to the end of the code, in 32-bit
// protected mode or in 64-bit mode.
Machine run(const std::vector<uint8_t> &code, const Machine &in, std::string *error, bool m64 = false)
{
    Machine out = in;
#ifdef QUILLAN_HAVE_UNICORN
    uc_engine *uc;
    const int *ids = m64 ? reg_ids64 : reg_ids;
    int nregs = m64 ? 9 : 8;
    if (uc_open(UC_ARCH_X86, m64 ? UC_MODE_64 : UC_MODE_32, &uc) != UC_ERR_OK) {
        *error = "uc_open failed";
        return out;
    }
    uc_mem_map(uc, CODE, REGION, UC_PROT_ALL);
    uc_mem_write(uc, CODE, code.data(), code.size());
    const std::pair<uint32_t, const std::vector<uint8_t> *> areas[] = {
        {DATA, &in.data}, {FRAME, &in.frame}, {STACK, &in.stack}};
    for (auto &a : areas) {
        uc_mem_map(uc, a.first, REGION, UC_PROT_READ | UC_PROT_WRITE);
        uc_mem_write(uc, a.first, a.second->data(), REGION);
    }
    for (int i = 0; i < nregs; i++)
        uc_reg_write(uc, ids[i], &in.r[i]);
    uc_reg_write(uc, UC_X86_REG_EFLAGS, &in.eflags);
    uc_err err = uc_emu_start(uc, CODE, CODE + code.size(), 0, 10000);
    if (err != UC_ERR_OK)
        *error = uc_strerror(err);
    for (int i = 0; i < nregs; i++) {
        out.r[i] = 0;
        uc_reg_read(uc, ids[i], &out.r[i]);
    }
    out.eflags = 0;
    uc_reg_read(uc, UC_X86_REG_EFLAGS, &out.eflags);
    uc_mem_read(uc, DATA, out.data.data(), REGION);
    uc_mem_read(uc, FRAME, out.frame.data(), REGION);
    uc_mem_read(uc, STACK, out.stack.data(), REGION);
    uc_close(uc);
#else
    (void)code;
    (void)m64;
    *error = testsupport::unicorn_unavailable();
#endif
    return out;
}

// The differences between two final states: the registers outside
// `ignored`, the flags when `flags` is set, the data and frame areas, and
// the stack from SP up.
std::string differences(const Machine &a, const Machine &b, uint32_t ignored, bool flags)
{
    std::string d;
    static const char *const names[9] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI", "R8"};
    for (int i = 0; i < 9; i++)
        if (!(ignored & (1u << i)) && a.r[i] != b.r[i])
            d += std::string(names[i]) + " ";
    if (flags && (a.eflags & FLAGS) != (b.eflags & FLAGS))
        d += "flags ";
    for (uint32_t i = 0; i < REGION; i++)
        if (a.data[i] != b.data[i]) {
            char at[32];
            snprintf(at, sizeof at, "data+%X ", i);
            d += at;
            break;
        }
    if (a.frame != b.frame)
        d += "frame ";
    uint64_t sp = a.r[ESP] - STACK;
    if (sp < REGION && !std::equal(a.stack.begin() + sp, a.stack.end(), b.stack.begin() + sp))
        d += "stack ";
    return d;
}

class SchedRunTest : public BackEndTest {
protected:
    void SetUp() override
    {
        BackEndTest::SetUp();
        saved_cpu = settings.target_cpu;
        saved_tune = settings.tune_cpu;
        saved_regsave = cg_default_regsave;
    }
    void TearDown() override
    {
        settings.target_cpu = saved_cpu;
        settings.tune_cpu = saved_tune;
        cg_default_regsave = saved_regsave;
        BackEndTest::TearDown();
    }

    static CodeItem *build(const std::vector<Insn> &insns)
    {
        CodeItem *head = nullptr, **tail = &head;
        for (const Insn &i : insns) {
            CodeItem *c = item(i.opcode, i.flags, i.modrm, i.sib, i.rex);
            if (i.disp_kind)
                with1(c, kind_const, i.disp);
            if (i.imm != NO_IMM)
                with2(c, kind_const, i.imm);
            *tail = c;
            tail = &c->next;
        }
        return head;
    }

    // The instructions of an encoded list, one per line.
    static std::string listing(const std::vector<uint8_t> &bytes, bool m64 = false)
    {
        std::string out;
        for (size_t at = 0; at < bytes.size();) {
            Decoded d = disasm(std::vector<uint8_t>(bytes.begin() + at, bytes.end()),
                               m64 ? DisasmMode::m64 : DisasmMode::m32);
            if (!d.length)
                return out + "?\n";
            out += "  " + d.text + "\n";
            at += d.length;
        }
        return out;
    }

    // Runs both lists from `states` random machines; `ignored` are the
    // registers the rewrites may clobber.
    void same_meaning(CodeItem *before, CodeItem *after, int depth, uint32_t ignored, bool flags, unsigned seed,
                      int states = 8, bool m64 = false)
    {
        std::vector<uint8_t> pro = x87_prologue(), epi = x87_epilogue(depth);
        std::vector<uint8_t> a = encode(before), b = encode(after);
        std::vector<uint8_t> ca = pro, cb = pro;
        ca.insert(ca.end(), a.begin(), a.end());
        ca.insert(ca.end(), epi.begin(), epi.end());
        cb.insert(cb.end(), b.begin(), b.end());
        cb.insert(cb.end(), epi.begin(), epi.end());
        std::mt19937 g(seed);
        for (int k = 0; k < states; k++) {
            Machine m = random_machine(g);
            std::string ea, eb;
            Machine ra = run(ca, m, &ea, m64), rb = run(cb, m, &eb, m64);
            ASSERT_EQ(ea, "") << listing(a, m64);
            ASSERT_EQ(eb, "") << listing(b, m64);
            std::string d = differences(ra, rb, ignored, flags);
            ASSERT_EQ(d, "") << "seed " << seed << ", state " << k << "\nbefore:\n"
                             << listing(a, m64) << "after:\n"
                             << listing(b, m64);
        }
    }

    // The encoded instructions of a list, as capstone reads them.
    std::vector<std::string> texts(CodeItem *list)
    {
        std::vector<std::string> out;
        for (CodeItem *c = list; c; c = c->next) {
            if (c->opcode == op_nop || code_is_marker(c))
                continue;
            CodeItem one = *c;
            one.next = nullptr;
            out.push_back(disasm(encode(&one)).text);
        }
        return out;
    }

    uint8_t saved_cpu = 0, saved_tune = 0;
    uint32_t saved_regsave = 0;
};

// A random block over the data registers, pointers into memory (which may
// overlap), frame slots, the stack and the x87 stack. Flag writers whose
// flags a later reader takes (or all of them, when the final flags count)
// carry ci_flags_used, as the generators mark them.
struct Generator {
    std::mt19937 g;
    std::vector<unsigned> data;   // registers the block computes in
    bool all_flags;
    int depth = 2;                // the x87 stack holds two values at the start
    int pointer_moves = 0;
    int x87_share = 12;           // percent of the instructions that are x87 ones
    bool m64 = false;             // the 64-bit model: no INC or DEC, and REX forms

    unsigned pick(const std::vector<unsigned> &v) { return v[g() % v.size()]; }
    unsigned d() { return pick(data); }
    unsigned ptr() { return g() % 2 ? ESI : EDI; }
    int disp() { return (int)(std::vector<int>{0, 1, 2, 4, 6, 8, 12}[g() % 7]); }
    int frame_disp() { return (int)(std::vector<int>{-8, -4, 0, 4, 8}[g() % 5]); }

    struct Out {
        std::vector<Insn> insns;
        std::vector<int> flag_use;   // 0 none, 1 writes (fully), 2 reads, 3 reads and writes, 4 writes in part
    };

    void add(Out &o, Insn i, int use)
    {
        o.insns.push_back(i);
        o.flag_use.push_back(use);
    }

    Out block(int n)
    {
        Out o;
        bool has_dx = std::find(data.begin(), data.end(), EDX) != data.end();
        for (int k = 0; k < n; k++) {
            unsigned a = d(), b = d();
            if ((int)(g() % 100) < x87_share) {
                x87(o);
                continue;
            }
            switch (g() % 30) {
            case 0: add(o, mem(0x8B, a, ptr(), disp()), 0); break;
            case 1: add(o, mem(0x89, a, ptr(), disp()), 0); break;
            case 2: add(o, mem(0x88, a + (g() % 2 ? 4 : 0), ptr(), disp()), 0); break;
            case 3: add(o, mem(0x8A, a + (g() % 2 ? 4 : 0), ptr(), disp()), 0); break;
            case 4: add(o, rr(std::vector<uint32_t>{0x01, 0x03, 0x21, 0x09, 0x31, 0x29, 0x2B}[g() % 7], a, b), 1); break;
            case 5: add(o, mem(std::vector<uint32_t>{0x03, 0x2B, 0x33}[g() % 3], a, ptr(), disp()), 1); break;
            case 6: add(o, mem(0x01, a, ptr(), disp()), 1); break;
            case 7: add(o, rr(0x83, std::vector<unsigned>{0, 5, 4}[g() % 3], a, (int8_t)g()), 1); break;
            case 8: add(o, rr(0x83, 7, a, (int8_t)g()), 1); break;
            case 9: add(o, mem(0x83, 7, ptr(), disp(), (int8_t)(g() % 3)), 1); break;
            case 10:
                if (!m64)
                    add(o, op((g() % 2 ? 0x40 : 0x48) + a), 4);
                else
                    rex_form(o, a, b);
                break;
            case 11: add(o, rr(0x11, b, a), 3); break;
            case 12: add(o, op(0xB8 + a, 0, (int32_t)g()), 0); break;
            case 13: add(o, op(0x50 + a), 0); break;
            case 14: add(o, op(0x58 + a), 0); break;
            case 15: add(o, mem(0xFF, 6, ptr(), disp()), 0); break;
            case 16: add(o, mem(0x8B, a, ESP, 4 * (1 + g() % 3)), 0); break;
            case 17: add(o, mem(0x89, a, ESP, 4 * (1 + g() % 2)), 0); break;
            case 18: {
                Insn i = op(0x8D, (uint8_t)(0x44 | a << 3));
                i.sib = (uint8_t)(0x40 | b << 3 | ptr());
                i.disp = disp();
                i.disp_kind = true;
                add(o, i, 0);
                break;
            }
            case 19:
                if (pointer_moves++ < 8) {
                    if (g() % 2)
                        add(o, rr(0x83, 0, ptr(), 4), 1);
                    else
                        add(o, mem(0x8D, EDI, EDI, 4), 0);
                }
                break;
            case 20: {
                unsigned p = ptr();
                add(o, rr(0x8B, a, p), 0);
                add(o, mem(0x8B, b, a, disp()), 0);
                break;
            }
            case 21: add(o, rr(0x85, a, b), 1); break;
            case 22: add(o, rr(0xC1, g() % 2 ? 4 : 7, a, 1 + g() % 7), 1); break;
            case 23: add(o, rr(0x6B, a, b, (int8_t)g()), 1); break;
            case 24:
                if (has_dx && g() % 2)
                    add(o, op(0x99), 0);
                else if (has_dx)
                    add(o, rr(0xF7, 4, b), 1);
                break;
            case 25: add(o, rr(0x87, a, b), 0); break;
            case 26:
                if (g() % 2)
                    add(o, rr(0xF7, 3, a), 1);   // NEG
                else
                    add(o, rr(0xF7, 2, a), 0);   // NOT leaves the flags
                break;
            case 27: add(o, rr(0x8B, a, b), 0); break;
            case 28:
                // The shapes the peephole pass rewrites.
                switch (g() % 6) {
                case 0: add(o, op(0x50 + a), 0); add(o, mem0(0x8B, a, ESP), 0); break;
                case 1: add(o, op(0x50 + a), 0); add(o, mem0(0xFF, 6, ESP), 0); break;
                case 2: add(o, op(0x50 + a), 0); add(o, mem0(0x83, 7, ESP, g() % 2), 1); break;
                case 3: add(o, mem0(0x8B, a, ESP), 0); add(o, rr(0x83, 0, ESP, 4), 1); break;
                case 4: add(o, rr(0x83, g() % 2 ? 0 : 5, a, (int8_t)g()), 1); add(o, rr(0x83, g() % 2 ? 0 : 5, a, (int8_t)g()), 1); break;
                default: add(o, rr(0x83, 5, ESP, 8), 1); add(o, rr(0x83, 0, ESP, 8), 1); break;
                }
                break;
            case 29: add(o, mem(g() % 2 ? 0x8B : 0x89, a, EBP, frame_disp()), 0); break;
            }
        }
        // Mark the flag writers whose flags are read later.
        bool live = all_flags;
        for (size_t i = o.insns.size(); i-- > 0;) {
            int use = o.flag_use[i];
            if ((use == 1 || use == 3 || use == 4) && live)
                o.insns[i].flags |= ci_flags_used;
            if (use == 1)
                live = false;
            if (use == 2 || use == 3)
                live = true;
        }
        return o;
    }

    // The 64-bit forms: 8-byte operations and accesses, and R8.
    void rex_form(Out &o, unsigned a, unsigned b)
    {
        Insn i;
        switch (g() % 5) {
        case 0: i = mem(g() % 2 ? 0x8B : 0x89, a, ptr(), disp()); i.rex = REX_W; add(o, i, 0); break;
        case 1: i = rr(0x03, a, b); i.rex = REX_W; add(o, i, 1); break;
        case 2: i = mem(0x8B, 0, ptr(), disp()); i.rex = REX_R; add(o, i, 0); break;
        case 3: i = mem(0x89, 0, ptr(), disp()); i.rex = REX_R; add(o, i, 0); break;
        default: i = rr(0x01, 0, a); i.rex = REX_R; add(o, i, 1); break;
        }
    }

    void x87(Out &o)
    {
        switch (g() % 9) {
        case 0:
            if (depth < 6) {
                add(o, mem(0xDD, 0, ptr(), 8 * (g() % 3)), 0);
                depth++;
            }
            break;
        case 1:
            if (depth > 0) {
                add(o, mem(0xDD, 3, ptr(), 8 * (g() % 3)), 0);
                depth--;
            }
            break;
        case 2:
            if (depth > 0)
                add(o, mem(0xDC, g() % 2, ptr(), 8 * (g() % 3)), 0);
            break;
        case 3:
            if (depth >= 2)
                add(o, op(0xD9, 0xC9), 0);
            break;
        case 4:
            if (depth >= 2 && depth < 6) {
                add(o, op(0xD9, 0xC1), 0);
                depth++;
            }
            break;
        case 5:
            if (depth >= 2) {
                add(o, op(0xDE, 0xC1), 0);
                depth--;
            }
            break;
        case 6:
            if (depth > 0)
                add(o, op(0xD9, 0xE0), 0);
            break;
        case 7:
            if (depth > 0) {
                add(o, mem(0xDD, 3, EBP, -8), 0);
                depth--;
            }
            break;
        default:
            if (depth < 6) {
                add(o, mem(0xDD, 0, EBP, -8), 0);
                depth++;
            }
            break;
        }
    }
};

TEST_F(SchedRunTest, RandomBlocksKeepTheirMeaning)
{
    if (!testsupport::unicorn_unavailable().empty())
        GTEST_SKIP() << testsupport::unicorn_unavailable();
    for (int cpu : {5, 7}) {
        settings.target_cpu = (uint8_t)cpu;
        settings.tune_cpu = (uint8_t)cpu;
        for (unsigned seed = 1; seed <= 60; seed++) {
            Generator gen{std::mt19937(seed * 7919 + cpu), {EAX, ECX, EDX}, seed % 2 == 0};
            if (seed % 3 == 0)
                gen.x87_share = 60;
            Generator::Out o = gen.block(24 + seed % 20);
            CodeItem *before = build(o.insns), *after = build(o.insns);
            after = sched_list(after);
            same_meaning(before, after, gen.depth, 0, gen.all_flags, seed);
            code_list_free(before);
            code_list_free(after);
            if (HasFatalFailure())
                return;
        }
    }
}

// The 64-bit model: pushes of 8 bytes, 8-byte accesses and REX forms.
TEST_F(SchedRunTest, RandomBlocksKeepTheirMeaningIn64BitCode)
{
    if (!testsupport::unicorn_unavailable().empty())
        GTEST_SKIP() << testsupport::unicorn_unavailable();
    target(8);
    for (int cpu : {5, 7}) {
        settings.target_cpu = (uint8_t)cpu;
        for (unsigned seed = 1; seed <= 30; seed++) {
            Generator gen{std::mt19937(seed * 31337 + cpu), {EAX, ECX, EDX}, seed % 2 == 0};
            gen.m64 = true;
            if (seed % 3 == 0)
                gen.x87_share = 40;
            Generator::Out o = gen.block(24 + seed % 20);
            CodeItem *before = build(o.insns), *after = build(o.insns);
            after = sched_list(after);
            same_meaning(before, after, gen.depth, 0, gen.all_flags, seed, 6, true);
            code_list_free(before);
            code_list_free(after);
            if (HasFatalFailure())
                return;
        }
    }
}

// The whole pass over a list: the peephole pass, on the Pentium the split
// of memory operations into the two free registers, then the placement.
TEST_F(SchedRunTest, RewritesAndPlacementKeepTheirMeaning)
{
    if (!testsupport::unicorn_unavailable().empty())
        GTEST_SKIP() << testsupport::unicorn_unavailable();
    cg_default_regsave = 0xE0;
    for (int cpu : {5, 7}) {
        settings.target_cpu = (uint8_t)cpu;
        settings.tune_cpu = (uint8_t)cpu;
        for (unsigned seed = 1; seed <= 60; seed++) {
            Generator gen{std::mt19937(seed * 104729 + cpu), {EAX, ECX}, seed % 3 == 0};
            Generator::Out o = gen.block(24 + seed % 20);
            CodeItem *before = build(o.insns), *after = build(o.insns);
            uint32_t free = (1u << EDX) | (1u << EBX);
            sched_code_list(&after, free);
            same_meaning(before, after, gen.depth, free, gen.all_flags, seed);
            code_list_free(before);
            code_list_free(after);
            if (HasFatalFailure())
                return;
        }
    }
}

}  // namespace

namespace {

// opcode r,[SIB+disp8] with the SIB byte given.
Insn sib_mem(uint32_t opcode, unsigned reg, uint8_t sib, int disp)
{
    Insn i = mem(opcode, reg, ESP, disp);
    i.sib = sib;
    return i;
}

Insn labelled(Insn i)
{
    i.flags |= ci_label;
    return i;
}

Insn line() { return op(ps_line); }

struct Example {
    const char *what;
    std::vector<Insn> before;
    std::vector<std::string> after;   // the instructions after the pass, as capstone reads them
    bool flags = true;                // the final flags count
    bool run = true;                  // the code can run from a random state
};

class SchedExampleTest : public SchedRunTest {
protected:
    // Runs a pass over each example's list and checks the instructions
    // that come out; the lists before and after must also compute the same.
    template <typename Pass>
    void check(const std::vector<Example> &examples, Pass pass, uint32_t ignored = 0)
    {
        for (const Example &k : examples) {
            CodeItem *before = build(k.before), *after = build(k.before);
            after = pass(after);
            EXPECT_EQ(texts(after), k.after) << k.what;
            if (k.run && testsupport::unicorn_unavailable().empty())
                same_meaning(before, after, 2, ignored, k.flags, 1, 4);
            code_list_free(before);
            code_list_free(after);
        }
    }
};

TEST_F(SchedExampleTest, PeepholePass)
{
    const uint32_t F = ci_flags_used;
    const std::vector<Example> examples = {
        {"a reload of the value just pushed", {op(0x50), mem0(0x8B, EAX, ESP)}, {"push eax"}},
        {"a compare of the value just pushed with 0",
         {op(0x51), mem0(0x83, 7, ESP, 0)}, {"push ecx", "test ecx, ecx"}, false},
        {"a compare of the value just pushed", {op(0x51), mem0(0x83, 7, ESP, 5)}, {"push ecx", "cmp ecx, 5"}},
        {"a push of the value just pushed", {op(0x53), mem0(0xFF, 6, ESP)}, {"push ebx", "push ebx"}},
        {"a reload and the release of its slot", {mem0(0x8B, EAX, ESP), rr(0x83, 0, ESP, 4)}, {"pop eax"}, false},
        {"a reload and a SUB stay", {mem0(0x8B, EAX, ESP), rr(0x83, 5, ESP, 4)},
         {"mov eax, dword ptr [esp]", "sub esp, 4"}},
        {"a release whose flags are used stays", {mem0(0x8B, EAX, ESP), rr(0x83, 0, ESP, 4, F)},
         {"mov eax, dword ptr [esp]", "add esp, 4"}},
        {"two adds", {rr(0x83, 0, ESI, 4), rr(0x83, 0, ESI, 4)}, {"add esi, 8"}, false},
        {"two adds beyond a byte", {rr(0x83, 0, ESI, 100), rr(0x83, 0, ESI, 100)}, {"add esi, 0xc8"}, false},
        {"an add and a sub", {rr(0x83, 0, ESI, 4), rr(0x83, 5, ESI, 1)}, {"add esi, 3"}, false},
        {"a sub undone", {rr(0x83, 5, ESP, 8), rr(0x83, 0, ESP, 8)}, {}, false},
        {"adds whose second flags are used stay", {rr(0x83, 0, ESI, 4), rr(0x83, 0, ESI, 4, F)},
         {"add esi, 4", "add esi, 4"}},
        {"a moved base", {rr(0x8B, EBX, ESI), mem(0x8B, ECX, EBX, 8)},
         {"mov ebx, esi", "mov ecx, dword ptr [esi + 8]"}},
        {"a base moved from ESP", {rr(0x8B, EBP, ESP), mem(0x8B, EAX, EBP, 8)},
         {"mov ebp, esp", "mov eax, dword ptr [esp + 8]"}},
        {"a base moved from EBP", {rr(0x8B, ESI, EBP), mem0(0x8B, EAX, ESI)},
         {"mov esi, ebp", "mov eax, dword ptr [ebp]"}},
        {"ESP from EBP: the SIB base changes, no index appears", {rr(0x8B, ESP, EBP), mem(0x8B, EAX, ESP, 4)},
         {"mov esp, ebp", "mov eax, dword ptr [ebp + 4]"}},
        {"a moved index", {rr(0x8B, EBX, EAX), sib_mem(0x8B, ECX, 0x80 | EBX << 3 | ESI, 8)},
         {"mov ebx, eax", "mov ecx, dword ptr [esi + eax*4 + 8]"}, true, false},
        {"SP is no index", {rr(0x8B, EBX, ESP), sib_mem(0x8B, ECX, EBX << 3 | ESI, 8)},
         {"mov ebx, esp", "mov ecx, dword ptr [esi + ebx + 8]"}, true, false},
        {"a move back, then the next use", {rr(0x8B, EAX, ECX), rr(0x8B, ECX, EAX), op(0x50)},
         {"mov eax, ecx", "push ecx"}},
        {"a byte compare of the moved register", {rr(0x8B, EAX, EDX), op(0x3C, 0, 7)},
         {"mov eax, edx", "cmp dl, 7"}},
        {"a compare of the moved accumulator", {rr(0x8B, EAX, EDX), op(0x3D, 0, 5)},
         {"mov eax, edx", "cmp edx, 5"}},
        {"a label stops the patterns", {op(0x50), labelled(mem0(0x8B, EAX, ESP))},
         {"push eax", "mov eax, dword ptr [esp]"}},
        {"line markers are looked through", {op(0x50), line(), mem0(0x8B, EAX, ESP)}, {"push eax"}},
        {"a 16-bit move is no copy of the whole register",
         {op(0x8B, 0xC6, NO_IMM, ci_opsize), mem0(0x8B, ECX, EAX)},
         {"mov ax, si", "mov ecx, dword ptr [eax]"}, true, false},
    };
    check(examples, [](CodeItem *l) { return sched_peephole(l); });
}

TEST_F(SchedExampleTest, SplitPass)
{
    settings.target_cpu = 5;
    const uint32_t free = (1u << EAX) | (1u << EDX);
    const std::vector<Example> examples = {
        {"the two lowest free registers in turn",
         {mem0(0x83, 7, EDI, 3), mem0(0xFF, 6, ESI), mem(0x83, 7, EDI, 4, 0)},
         {"mov eax, dword ptr [edi]", "cmp eax, 3", "mov edx, dword ptr [esi]", "push edx",
          "mov eax, dword ptr [edi + 4]", "test eax, eax"}},
        {"registers and labelled records are left", {rr(0x83, 7, ECX, 3), labelled(mem0(0x83, 7, EDI, 3))},
         {"cmp ecx, 3", "cmp dword ptr [edi], 3"}},
    };
    check(examples, [&](CodeItem *l) { return sched_split_memory_ops(l, free); }, free);
    // BX is saved by called functions: one register is left, too few.
    check({{"one free register", {mem0(0x83, 7, EDI, 3)}, {"cmp dword ptr [edi], 3"}}},
          [](CodeItem *l) { return sched_split_memory_ops(l, (1u << EAX) | (1u << EBX)); });
}

TEST_F(SchedExampleTest, PentiumPlacement)
{
    settings.target_cpu = 5;
    const std::vector<Example> examples = {
        {"the loads pair, then the adds",
         {mem0(0x8B, EAX, ESI), rr(0x83, 0, EAX, 4), mem0(0x8B, EBX, EDI), rr(0x83, 0, EBX, 4)},
         {"mov eax, dword ptr [esi]", "mov ebx, dword ptr [edi]", "add eax, 4", "add ebx, 4"}, false},
        {"a label closes the window",
         {mem0(0x8B, EAX, ESI), rr(0x83, 0, EAX, 4), labelled(mem0(0x8B, EBX, EDI)), rr(0x83, 0, EBX, 4)},
         {"mov eax, dword ptr [esi]", "add eax, 4", "mov ebx, dword ptr [edi]", "add ebx, 4"}, false},
        {"flags that are used keep the order of their writers",
         {mem0(0x8B, EAX, ESI), rr(0x83, 0, EAX, 4, ci_flags_used), mem0(0x8B, EBX, EDI), rr(0x11, ECX, EBX)},
         {"mov eax, dword ptr [esi]", "mov ebx, dword ptr [edi]", "add eax, 4", "adc ebx, ecx"}},
        {"an FLD placed in front of an FSTP takes an exchange",
         {mem0(0xDC, 0, ESI), mem(0xDD, 3, EBP, -8), mem(0xDD, 0, EBP, -16)},
         {"fadd qword ptr [esi]", "fld qword ptr [ebp - 0x10]", "fxch st(1)", "fstp qword ptr [ebp - 8]"}},
        {"an FLD left behind the FSTP takes none",
         {mem(0xDD, 3, EBP, -8), mem(0xDD, 0, EBP, -16)}, {"fstp qword ptr [ebp - 8]", "fld qword ptr [ebp - 0x10]"}},
        {"an SP load in front of a push has the push taken off its displacement",
         {mem0(0x8B, EAX, ESI), op(0x50), mem(0x8B, ECX, ESP, 8)},
         {"mov eax, dword ptr [esi]", "mov ecx, dword ptr [esp + 4]", "push eax"}},
        {"an SP load that ends behind the push keeps its displacement",
         {op(0x50), mem(0x8B, ECX, ESP, 8)}, {"push eax", "mov ecx, dword ptr [esp + 8]"}},
        {"two pushes keep their order", {mem0(0x8B, EAX, ESI), op(0x50), op(0x51)},
         {"mov eax, dword ptr [esi]", "push eax", "push ecx"}},
    };
    check(examples, [](CodeItem *l) { return sched_list(l); });

    // The first record of each window is a jump target afterwards, and no
    // other record is.
    for (int k : {0, 1}) {
        CodeItem *list = sched_list(build(examples[k].before));
        int targets = 0;
        for (CodeItem *c = list; c; c = c->next)
            targets += (c->flags & ci_jump_target) != 0;
        EXPECT_TRUE(list->flags & ci_jump_target) << examples[k].what;
        EXPECT_EQ(targets, k + 1) << examples[k].what;
        code_list_free(list);
    }
}

// Line markers stay behind their instruction, and a run of records with
// ci_sched_barrier moves as one.
TEST_F(SchedExampleTest, UnitsMoveWhole)
{
    settings.target_cpu = 5;
    Insn pushb = op(0x51, 0, NO_IMM, ci_sched_barrier), callb = op(0xE8, 0, 0, ci_sched_barrier);
    std::vector<Insn> in = {mem0(0x8B, EAX, ESI), line(), rr(0x83, 0, EAX, 4), line(), pushb, callb,
                            mem0(0x8B, EBX, EDI), line(), rr(0x83, 0, EBX, 4), line()};
    CodeItem *list = sched_list(build(in));
    std::vector<std::string> got;
    for (CodeItem *c = list; c; c = c->next)
        got.push_back(c->opcode == ps_line ? "line" : disasm(encode([&] {
                                                                 CodeItem *one = item(0);
                                                                 *one = *c;
                                                                 one->next = nullptr;
                                                                 return one;
                                                             }()))
                                                         .text);
    const std::vector<std::string> want = {"mov eax, dword ptr [esi]", "line", "mov ebx, dword ptr [edi]", "line",
                                           "add eax, 4", "line", "push ecx", "call 5", "add ebx, 4", "line"};
    EXPECT_EQ(got, want);
    code_list_free(list);
}

}  // namespace

namespace {

// The window itself: decode groups under the P6 rules, and a placement
// that fails the x87 depth test puts back what it moved.
class SchedWindowTest : public SchedRunTest {
protected:
    SchedInfo *describe(SchedState &s, const Insn &i)
    {
        CodeItem *c = build({i});
        records.push_back(c);
        SchedInfo *info = &s.infos[s.info_count++];
        sched_get_info(info, c);
        return info;
    }
    void TearDown() override
    {
        for (CodeItem *c : records)
            code_list_free(c);
        SchedRunTest::TearDown();
    }
    std::vector<CodeItem *> records;
};

TEST_F(SchedWindowTest, DecodeGroups)
{
    settings.target_cpu = 7;
    static SchedState s;
    sched_state_init(&s, 0);
    SchedInfo *a = describe(s, mem0(0x8B, EAX, ESI));        // one micro-operation
    SchedInfo *b = describe(s, mem(0x03, EDX, EBP, 8));       // two: the first decoder only
    SchedInfo *c = describe(s, mem0(0x8B, ECX, EDI));
    SchedInfo *d = describe(s, mem0(0x03, EBX, EDI));
    SchedInfo *e = describe(s, rr(0x8B, EAX, EDX));           // writes EAX after A
    for (SchedInfo *i : {a, b, c, d, e})
        ASSERT_EQ(sched_insert(&s, i), 1);
    // B takes A's first decoder and A moves to the second; C fits the
    // third; D opens the next group, where E, which follows A, joins it.
    EXPECT_EQ(s.slots[0], b);
    EXPECT_EQ(s.slots[1], a);
    EXPECT_EQ(s.slots[2], c);
    EXPECT_EQ(s.slots[3], d);
    EXPECT_EQ(s.slots[4], e);
    EXPECT_EQ(s.slot_count, 5);
    for (int i = 0; i < s.slot_count; i++) {
        if (i % 3 && s.slots[i]) {
            EXPECT_EQ(s.slots[i]->uops, 1) << "slot " << i;
        }
    }
    list_release(&s.pending);
}

TEST_F(SchedWindowTest, FailedDepthTestPutsBackWhatMoved)
{
    settings.target_cpu = 7;
    static SchedState s;
    // The swap into the first decoder.
    sched_state_init(&s, 8);
    SchedInfo *d = describe(s, mem0(0x8B, EAX, ESI));
    SchedInfo *fadd = describe(s, mem0(0xDC, 0, EDI));        // two micro-operations, x87 arithmetic
    ASSERT_EQ(sched_insert(&s, d), 1);
    EXPECT_EQ(sched_insert(&s, fadd), 0);
    EXPECT_EQ(s.slots[0], d);
    EXPECT_EQ(s.slots[1], nullptr);
    EXPECT_EQ(s.slot_count, 1);
    // The rotation of a group.
    sched_state_init(&s, 8);
    d = describe(s, mem0(0x8B, EAX, ESI));
    SchedInfo *m = describe(s, mem0(0x8B, ECX, ESI));
    fadd = describe(s, mem0(0xDC, 0, EDI));
    ASSERT_EQ(sched_insert(&s, d), 1);
    ASSERT_EQ(sched_insert(&s, m), 1);
    EXPECT_EQ(sched_insert(&s, fadd), 0);
    EXPECT_EQ(s.slots[0], d);
    EXPECT_EQ(s.slots[1], m);
    EXPECT_EQ(s.slots[2], nullptr);
    EXPECT_EQ(s.slot_count, 2);
}

// A record that cannot enter even an empty window keeps its place: the
// list is still written out whole and in order.
TEST_F(SchedWindowTest, WhatNoWindowTakesKeepsItsPlace)
{
    for (int cpu : {5, 7}) {
        settings.target_cpu = (uint8_t)cpu;
        std::vector<Insn> in;
        for (int i = 0; i < 8; i++)
            in.push_back(mem(0xDD, 0, ESI, 8 * i));
        in.push_back(labelled(mem0(0xDD, 0, EDI)));
        in.push_back(labelled(op(0xD9, 0xE0)));
        CodeItem *list = sched_list(build(in));
        std::vector<std::string> got = texts(list);
        ASSERT_EQ(got.size(), in.size());
        EXPECT_EQ(got[8], "fld qword ptr [edi]");
        EXPECT_EQ(got[9], "fchs");
        code_list_free(list);
    }
}

}  // namespace

namespace {

// In the 64-bit model a base of R12 is no SP: a load from [R12+d] keeps
// its displacement and its order behind a push.
TEST_F(SchedWindowTest, R12IsNoStackPointer)
{
    target(8);
    settings.target_cpu = 5;
    Insn load = mem(0x8B, ECX, ESP, 8);
    CodeItem *list = build({mem0(0x8B, EAX, ESI), op(0x50), load});
    list->next->next->rex = REX_B;
    list = sched_list(list);
    ASSERT_TRUE(list && list->next && list->next->next);
    EXPECT_EQ(list->next->opcode, 0x50u);
    EXPECT_EQ(list->next->next->opcode, 0x8Bu);
    EXPECT_EQ(list->next->next->opnd1.value, 8);
    code_list_free(list);
}

}  // namespace

namespace {

// A record that opens its window with a label stays in front: nothing is
// swapped or rotated ahead of a place that jumps arrive at.
TEST_F(SchedExampleTest, NothingGoesAheadOfALabel)
{
    settings.target_cpu = 5;
    check({{"the U slot of a labelled exchange", {op(0xD9, 0xC9), labelled(op(0xD9, 0xC9)), mem0(0x8B, ECX, EDI)},
            {"fxch st(1)", "fxch st(1)", "mov ecx, dword ptr [edi]"}}},
          [](CodeItem *l) { return sched_list(l); });
    settings.target_cpu = 7;
    check({{"the first decoder of a labelled group", {labelled(mem0(0x8B, EAX, ESI)), mem(0x03, EDX, EBP, 8)},
            {"mov eax, dword ptr [esi]", "add edx, dword ptr [ebp + 8]"}},
           {"a labelled group rotated", {labelled(mem0(0x8B, EAX, ESI)), mem0(0x8B, ECX, ESI), mem(0x03, EDX, EBP, 8)},
            {"mov eax, dword ptr [esi]", "mov ecx, dword ptr [esi]", "add edx, dword ptr [ebp + 8]"}}},
          [](CodeItem *l) { return sched_list(l); });
}

}  // namespace
