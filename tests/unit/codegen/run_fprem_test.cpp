// The floating remainder run in the emulator: remainder and remainder-
// assignment trees built by hand (the C front end makes neither for
// floating operands) are generated, linked with their variables in the
// data segment and run; the results read back from memory must be the
// host's fmodf/fmod/fmodl bit for bit over boundary and random operands.
//
// The emulator's own FPREM computes through host doubles, which loses the
// remainder of long doubles and of large quotients, so each FPREM the run
// reaches is carried out by the host's x87 on the emulated registers: what
// is checked is the generated code around it (operand order, the loop on
// C2, the pops, the stores and the address kept out of AX).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codegen/cg87.h"
#include "codegen/cgcod.h"
#include "codegen/cod3.h"
#include "dwriter/out.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "tests/unit/codegen/support/blockrun.h"
#include "tests/unit/codegen/support/function.h"

#ifdef QUILLAN_HAVE_UNICORN
#include <unicorn/unicorn.h>
#endif

namespace {

#if defined(QUILLAN_HAVE_UNICORN) && (defined(__x86_64__) || defined(__i386__))

using testsupport::RUN_CODE_BASE;
using testsupport::RUN_DATA_BASE;
using testsupport::RUN_RETURN;
using testsupport::RUN_STACK_TOP;

// Where the variables live in the data segment.
enum : uint32_t { SLOT_X = 0x00, SLOT_Y = 0x40, SLOT_Z = 0x60, SLOT_P = 0x80, SLOT_I = 0x90, SLOT_W = 0xA0, DATA_SIZE = 0x100 };

// One FPREM on the host: ST0 becomes the partial remainder of ST0 by ST1;
// the condition bits C0-C3 of the status word are returned.
uint16_t host_fprem(uint8_t st0[10], const uint8_t st1[10])
{
    long double a = 0, b = 0;
    memcpy(&a, st0, 10);
    memcpy(&b, st1, 10);
    uint16_t sw;
    __asm__ volatile("fprem\n\tfnstsw %%ax" : "+t"(a), "=a"(sw) : "u"(b));
    memcpy(st0, &a, 10);
    return sw & 0x4700;
}

// A code image with its engine: every run writes the data segment, calls
// the code and reads the data segment back.
class Machine {
public:
    explicit Machine(const std::vector<uint8_t> &code) : code_(code)
    {
        uc_open(UC_ARCH_X86, UC_MODE_32, &uc_);
        uc_mem_map(uc_, RUN_CODE_BASE, 0x10000, UC_PROT_ALL);
        uc_mem_write(uc_, RUN_CODE_BASE, code.data(), code.size());
        uc_mem_map(uc_, RUN_DATA_BASE, 0x10000, UC_PROT_READ | UC_PROT_WRITE);
        uc_mem_map(uc_, RUN_STACK_TOP - 0x10000, 0x10000, UC_PROT_READ | UC_PROT_WRITE);
        uc_mem_map(uc_, RUN_RETURN, 0x1000, UC_PROT_ALL);
        uc_hook_add(uc_, &hook_, UC_HOOK_CODE, (void *)on_code, this, RUN_CODE_BASE, RUN_CODE_BASE + code.size() - 1);
    }
    ~Machine() { uc_close(uc_); }
    Machine(const Machine &) = delete;
    Machine &operator=(const Machine &) = delete;

    // Runs the code on `data`; false with `error` set when the run fails or
    // leaves the register stack unbalanced.
    bool run(std::vector<uint8_t> &data, std::string *error)
    {
        fprems = 0;
        uc_mem_write(uc_, RUN_DATA_BASE, data.data(), data.size());
        uint32_t esp = RUN_STACK_TOP - 0x100, ret = RUN_RETURN;
        uc_mem_write(uc_, esp, &ret, 4);
        uc_reg_write(uc_, UC_X86_REG_ESP, &esp);
        // AX is the one register the loop may not hold the address in:
        // start it with a value that faults as an address.
        uint32_t ax = 0xDEAD0000;
        uc_reg_write(uc_, UC_X86_REG_EAX, &ax);
        uint16_t sw = 0, cw = 0x37F;
        uc_reg_write(uc_, UC_X86_REG_FPSW, &sw);
        uc_reg_write(uc_, UC_X86_REG_FPCW, &cw);
        uc_err err = uc_emu_start(uc_, RUN_CODE_BASE, RUN_RETURN, 0, 1000000);
        if (err != UC_ERR_OK) {
            *error = uc_strerror(err);
            return false;
        }
        uint32_t eip = 0;
        uc_reg_read(uc_, UC_X86_REG_EIP, &eip);
        if (eip != RUN_RETURN) {
            *error = "the run stopped before the return";
            return false;
        }
        uc_reg_read(uc_, UC_X86_REG_FPSW, &sw);
        if ((sw >> 11) & 7) {
            *error = "the register stack is not left empty";
            return false;
        }
        uc_mem_read(uc_, RUN_DATA_BASE, data.data(), data.size());
        return true;
    }

    int fprems = 0;

private:
    static void on_code(uc_engine *uc, uint64_t address, uint32_t, void *self)
    {
        Machine *m = (Machine *)self;
        uint32_t at = (uint32_t)address - RUN_CODE_BASE;
        if (at + 1 >= m->code_.size() || m->code_[at] != 0xD9 || m->code_[at + 1] != 0xF8)
            return;
        m->fprems++;
        uint8_t st0[10], st1[10];
        uc_reg_read(uc, UC_X86_REG_ST0, st0);
        uc_reg_read(uc, UC_X86_REG_ST1, st1);
        uint16_t c = host_fprem(st0, st1);
        uc_reg_write(uc, UC_X86_REG_ST0, st0);
        uint16_t sw;
        uc_reg_read(uc, UC_X86_REG_FPSW, &sw);
        sw = (uint16_t)((sw & ~0x4700) | c);
        uc_reg_write(uc, UC_X86_REG_FPSW, &sw);
        uint32_t next = (uint32_t)address + 2;
        uc_reg_write(uc, UC_X86_REG_EIP, &next);
    }

    std::vector<uint8_t> code_;
    uc_engine *uc_ = nullptr;
    uc_hook hook_{};
};

// The width in memory of a real type.
unsigned width_of(uint32_t ty)
{
    return ty == ty_float ? 4 : ty == ty_double ? 8 : 10;
}

void put_real(std::vector<uint8_t> &data, uint32_t at, uint32_t ty, long double v)
{
    if (ty == ty_float) {
        float f = (float)v;
        memcpy(&data[at], &f, 4);
    } else if (ty == ty_double) {
        double d = (double)v;
        memcpy(&data[at], &d, 8);
    } else {
        memcpy(&data[at], &v, 10);
    }
}

long double get_real(const std::vector<uint8_t> &data, uint32_t at, uint32_t ty)
{
    if (ty == ty_float) {
        float f;
        memcpy(&f, &data[at], 4);
        return f;
    }
    if (ty == ty_double) {
        double d;
        memcpy(&d, &data[at], 8);
        return d;
    }
    long double v = 0;
    memcpy(&v, &data[at], 10);
    return v;
}

// A value rounded to a real type.
long double rounded(uint32_t ty, long double v)
{
    return ty == ty_float ? (float)v : ty == ty_double ? (double)v : v;
}

// The host's remainder at the type's precision.
long double host_rem(uint32_t ty, long double x, long double y)
{
    if (ty == ty_float)
        return fmodf((float)x, (float)y);
    if (ty == ty_double)
        return fmod((double)x, (double)y);
    return fmodl(x, y);
}

// The bytes of `v` at the type's width, NaNs all alike (the x87 gives its
// own default NaN where fmod gives a NaN of either sign).
std::string bits_of(uint32_t ty, long double v)
{
    if (std::isnan(v))
        return "nan";
    std::vector<uint8_t> b(16);
    put_real(b, 0, ty, v);
    std::string s;
    char buf[4];
    for (unsigned i = width_of(ty); i-- > 0;) {
        snprintf(buf, sizeof buf, "%02X", b[i]);
        s += buf;
    }
    return s;
}

// A random value of the type from random bits: any sign and exponent, so
// that quotients span the whole range, infinities and NaNs included.
long double random_real(uint32_t ty, std::mt19937_64 &rng)
{
    uint64_t r = rng();
    if (ty == ty_float) {
        uint32_t u = (uint32_t)r;
        float f;
        memcpy(&f, &u, 4);
        return f;
    }
    if (ty == ty_double) {
        double d;
        memcpy(&d, &r, 8);
        return d;
    }
    uint8_t b[16] = {};
    r |= 1ull << 63;   // the explicit integer bit of a normal number
    memcpy(b, &r, 8);
    uint16_t se = (uint16_t)rng();
    memcpy(b + 8, &se, 2);
    long double v = 0;
    memcpy(&v, b, 10);
    return v;
}

// Operands at the edges: signed zeros, ones, small and large magnitudes,
// the extremes of each type, infinities and a NaN.
const long double edge_values[] = {
    0.0L, -0.0L, 1.0L, -1.0L, 3.0L, -3.0L, 0.5L, 7.5L, -7.5L, 2.25L, 1e300L, -1e300L, 1e-300L, 0x1p-149L,
    3.4028234663852886e38L, std::numeric_limits<long double>::max(), std::numeric_limits<long double>::denorm_min(),
    INFINITY, -INFINITY, NAN,
};

class RunFpremTest : public testsupport::FunctionTest {
protected:
    CgcodState saved_cgcod{};
    CgFrame saved_frame{};
    std::vector<std::unique_ptr<ExprNode>> nodes;
    std::deque<TypeNode> types;
    std::map<const Symbol *, uint32_t> slots;

    void SetUp() override
    {
        FunctionTest::SetUp();
        saved_cgcod = cgcod;
        saved_frame = cg_frame;
        cgcod = CgcodState{};
        cg_frame = CgFrame{};
        cgcod.alloc_regs = cod_alloc_regs;
        cgcod.alloc_mode = 2;
        cg_reg_state.index_regs_plenty = 1;
        settings.inline8087 = 1;
        settings.target_cpu = 3;
        settings.sse = 0;
        cg87_reset();
        enter_function();
    }

    void TearDown() override
    {
        leave_function();
        cg87_reset();
        out_reset();
        free(cg_frame.cse_spill);
        cgcod = saved_cgcod;
        cg_frame = saved_frame;
        settings.sse = 0;
        FunctionTest::TearDown();
    }

    ExprNode *node(uint8_t op, uint32_t ty, ExprNode *l = nullptr, ExprNode *r = nullptr)
    {
        nodes.push_back(std::make_unique<ExprNode>());
        ExprNode *e = nodes.back().get();
        memset((void *)e, 0, sizeof *e);
        e->op = op;
        e->eflags = ty;
        e->left = l;
        e->right = r;
        return e;
    }

    // A variable defined elsewhere, so that each use is a reference to its
    // symbol, which the test links to `slot` of the data segment.
    ExprNode *global(const char *name, uint32_t ty, uint32_t slot)
    {
        types.emplace_back();
        types.back().ty = ty;
        Symbol *s = syms.make(name, sc_global);
        s->type = &types.back();
        s->location = kind_extern;
        slots[s] = slot;
        ExprNode *e = node(op_var, ty);
        e->sym = s;
        return e;
    }

    // *p, with p holding the address of the slot of x.
    ExprNode *through_pointer(uint32_t ty) { return node(op_ind, ty, global("p", ty_near_ptr, SLOT_P)); }

    // Generates `e` for its effect and links it: the references to the
    // variables are their slots' addresses.
    std::vector<uint8_t> generate(ExprNode *e)
    {
        uint32_t wanted = 0;
        CodeItem *list = cg_gen_expr(e, &wanted, 0);
        EXPECT_EQ(cg87.depth, 0);
        list = cgen_append_bytes(list, "\xC3", 1);
        cod_resolve_pseudo_instrs(list);
        cod_jump_displacements(list);
        std::vector<uint8_t> code = encode(list, 0);
        for (const RecordedRef &r : rec.refs) {
            auto it = slots.find((const Symbol *)r.ptr);
            if (r.kind != RecordedRef::symbol || it == slots.end()) {
                ADD_FAILURE() << "a reference the test does not link, kind " << r.kind;
                continue;
            }
            uint32_t address = RUN_DATA_BASE + it->second + (uint32_t)r.value;
            memcpy(&code[r.offset], &address, 4);
        }
        return code;
    }

    // The operands of one run: x (with its imaginary part when complex),
    // y and i.
    struct Input {
        long double x, y, x_im = 0;
        int32_t i = 0;
        long double w = 0;
    };

    // One run of the code: x and y set at their types, the pointer aimed at
    // x, the imaginary part of a complex x at `im_at`, i set; returns the
    // data segment after the run.
    std::vector<uint8_t> run(Machine &m, uint32_t xty, uint32_t yty, const Input &in, uint32_t im_at = 0)
    {
        std::vector<uint8_t> data(DATA_SIZE);
        put_real(data, SLOT_X, xty, in.x);
        if (im_at)
            put_real(data, im_at, xty, in.x_im);
        put_real(data, SLOT_Y, yty, in.y);
        uint32_t p = RUN_DATA_BASE + (uint32_t)SLOT_X;
        memcpy(&data[SLOT_P], &p, 4);
        memcpy(&data[SLOT_I], &in.i, 4);
        put_real(data, SLOT_W, xty, in.w);
        std::string error;
        EXPECT_TRUE(m.run(data, &error)) << error;
        return data;
    }

    // The inputs: every pair of edge values, then random pairs.
    static std::vector<Input> inputs(uint32_t ty, unsigned seed)
    {
        std::vector<Input> out;
        for (long double x : edge_values)
            for (long double y : edge_values)
                out.push_back({x, y, -y});
        std::mt19937_64 rng(seed);
        for (int k = 0; k < 300; k++) {
            long double x = random_real(ty, rng), y = random_real(ty, rng);
            out.push_back({x, y, random_real(ty, rng)});
        }
        return out;
    }

    static std::string show(const Input &in)
    {
        char buf[128];
        snprintf(buf, sizeof buf, "%La %% %La", in.x, in.y);
        return buf;
    }
};

constexpr uint32_t real_types[] = {ty_float, ty_double, ty_ldouble};

// z = x % y by type, its loop on C2 through the flags and, under the SSE
// setting, through a test of AH; the operands are left as they were.
TEST_F(RunFpremTest, RemainderOfTwoVariables)
{
    for (int sse : {0, 1}) {
        for (uint32_t ty : real_types) {
            SCOPED_TRACE(std::to_string(ty) + (sse ? " sse" : ""));
            settings.sse = sse;
            ExprNode *e = node(op_eq, ty, global("z", ty, SLOT_Z),
                               node(op_mod, ty, global("x", ty, SLOT_X), global("y", ty, SLOT_Y)));
            Machine m(generate(e));
            for (const Input &in : inputs(ty, 7 + ty)) {
                std::vector<uint8_t> data = run(m, ty, ty, in);
                EXPECT_EQ(bits_of(ty, get_real(data, SLOT_Z, ty)), bits_of(ty, host_rem(ty, in.x, in.y))) << show(in);
                EXPECT_EQ(bits_of(ty, get_real(data, SLOT_X, ty)), bits_of(ty, in.x));
                EXPECT_EQ(bits_of(ty, get_real(data, SLOT_Y, ty)), bits_of(ty, in.y));
            }
        }
    }
}

// z = x % (double)i: the conversion is loaded first, so the operands are
// already in the order FPREM takes them.
TEST_F(RunFpremTest, RightOperandTakenFirst)
{
    ExprNode *e = node(op_eq, ty_double, global("z", ty_double, SLOT_Z),
                       node(op_mod, ty_double, global("x", ty_double, SLOT_X),
                            node(op_l2d, ty_double, global("i", ty_int, SLOT_I))));
    Machine m(generate(e));
    const int32_t divisors[] = {0, 1, -1, 3, -3, 7, 1000003, INT32_MAX, INT32_MIN};
    std::mt19937_64 rng(11);
    for (int32_t i : divisors)
        for (long double x : edge_values) {
            Input in{(double)x, (double)i};
            in.i = i;
            std::vector<uint8_t> data = run(m, ty_double, ty_double, in);
            EXPECT_EQ(bits_of(ty_double, get_real(data, SLOT_Z, ty_double)),
                      bits_of(ty_double, fmod((double)x, (double)i))) << show(in);
        }
    for (int k = 0; k < 200; k++) {
        Input in{random_real(ty_double, rng), 0};
        in.i = (int32_t)rng();
        std::vector<uint8_t> data = run(m, ty_double, ty_double, in);
        EXPECT_EQ(bits_of(ty_double, get_real(data, SLOT_Z, ty_double)), bits_of(ty_double, fmod((double)in.x, (double)in.i)))
            << in.i;
    }
}

// Constant operands on either side, loaded by FLD1 and FLDZ: a constant
// on the left makes the generator load the right operand first.
TEST_F(RunFpremTest, ConstantOperands)
{
    auto constant = [&](uint32_t ty, long double v) {
        ExprNode *c = node(op_const, ty);
        std::vector<uint8_t> bytes(16);
        put_real(bytes, 0, ty, v);
        memcpy(c->value, bytes.data(), width_of(ty));
        return c;
    };
    for (uint32_t ty : real_types) {
        for (long double k : {1.0L, 0.0L}) {
            for (bool on_left : {false, true}) {
                SCOPED_TRACE(std::to_string(ty) + (on_left ? " k % x, k " : " x % k, k ") + std::to_string((double)k));
                ExprNode *x = global("x", ty, SLOT_X), *c = constant(ty, k);
                Machine m(generate(node(op_eq, ty, global("z", ty, SLOT_Z),
                                        on_left ? node(op_mod, ty, c, x) : node(op_mod, ty, x, c))));
                for (const Input &in : inputs(ty, 19)) {
                    std::vector<uint8_t> data = run(m, ty, ty, in);
                    long double want = on_left ? host_rem(ty, k, in.x) : host_rem(ty, in.x, k);
                    EXPECT_EQ(bits_of(ty, get_real(data, SLOT_Z, ty)), bits_of(ty, want)) << show(in);
                }
            }
        }
    }
}

// Remainders of computed operands and a remainder used by the operation
// around it: the values stay in extended precision on the register stack,
// as the host's long double arithmetic keeps them.
TEST_F(RunFpremTest, RemaindersInsideExpressions)
{
    for (uint32_t ty : {(uint32_t)ty_double, (uint32_t)ty_ldouble}) {
        auto x = [&] { return global("x", ty, SLOT_X); };
        auto y = [&] { return global("y", ty, SLOT_Y); };
        auto w = [&] { return global("w", ty, SLOT_W); };
        struct Form {
            const char *name;
            ExprNode *tree;
            long double (*host)(long double, long double, long double);
        } forms[] = {
            {"(x + w) % (y * w)", node(op_mod, ty, node(op_add, ty, x(), w()), node(op_mul, ty, y(), w())),
             [](long double a, long double b, long double c) { return fmodl(a + c, b * c); }},
            {"w - x % y", node(op_sub, ty, w(), node(op_mod, ty, x(), y())),
             [](long double a, long double b, long double c) { return c - fmodl(a, b); }},
            {"x % y * (y % x)", node(op_mul, ty, node(op_mod, ty, x(), y()), node(op_mod, ty, y(), x())),
             [](long double a, long double b, long double) { return fmodl(a, b) * fmodl(b, a); }},
        };
        for (const Form &f : forms) {
            SCOPED_TRACE(std::string(f.name) + (ty == ty_double ? " double" : " long double"));
            Machine m(generate(node(op_eq, ty, global("z", ty, SLOT_Z), f.tree)));
            std::mt19937_64 rng(17);
            std::vector<Input> ins = inputs(ty, 13);
            for (Input &in : ins) {
                in.w = random_real(ty, rng);
                if (ty == ty_double) {
                    // The host computes from the values the code loads.
                    in.x = (double)in.x;
                    in.y = (double)in.y;
                    in.w = (double)in.w;
                }
                std::vector<uint8_t> data = run(m, ty, ty, in);
                long double want = f.host(in.x, in.y, in.w);
                EXPECT_EQ(bits_of(ty, get_real(data, SLOT_Z, ty)), bits_of(ty, want)) << show(in) << " w " << (double)in.w;
            }
        }
    }
}

// A dividend far larger than the divisor needs several partial remainders:
// the loop goes round until C2 is clear.
TEST_F(RunFpremTest, LargeQuotientsLoopUntilTheRemainderIsComplete)
{
    for (uint32_t ty : {(uint32_t)ty_double, (uint32_t)ty_ldouble}) {
        ExprNode *e = node(op_eq, ty, global("z", ty, SLOT_Z),
                           node(op_mod, ty, global("x", ty, SLOT_X), global("y", ty, SLOT_Y)));
        Machine m(generate(e));
        struct {
            long double x, y;
        } cases[] = {{1e300L, 3}, {1e300L, 3.3L}, {-1e300L, 0.1L}, {1e4000L, 1.1L}, {1e-4000L, 0x1p-16440L}};
        for (const auto &c : cases) {
            if (ty == ty_double && (std::isinf((double)c.x) || (double)c.y == 0))
                continue;
            std::vector<uint8_t> data = run(m, ty, ty, {c.x, c.y});
            EXPECT_EQ(bits_of(ty, get_real(data, SLOT_Z, ty)), bits_of(ty, host_rem(ty, c.x, c.y))) << show({c.x, c.y});
            if (fabsl(c.x) > 1e100L) {
                EXPECT_GT(m.fprems, 1) << show({c.x, c.y});
            }
        }
    }
}

// x %= y with x through a pointer or named, for its effect and for its
// value (z = x %= y), y of x's type or wider, under the x87 setting and for
// long double under the SSE one, whose loop tests the status word in AH
// instead of going through the flags.
TEST_F(RunFpremTest, RemainderAssignment)
{
    struct Form {
        uint32_t ty, yty;
        bool value, sse, named;
    } forms[] = {
        {ty_float, ty_float, false, false, false},     {ty_double, ty_double, false, false, false},
        {ty_ldouble, ty_ldouble, false, false, false}, {ty_float, ty_float, true, false, false},
        {ty_double, ty_double, true, false, false},    {ty_ldouble, ty_ldouble, true, false, false},
        {ty_ldouble, ty_ldouble, false, true, false},  {ty_ldouble, ty_ldouble, true, true, false},
        {ty_double, ty_double, false, false, true},    {ty_float, ty_double, true, false, true},
        {ty_double, ty_ldouble, false, false, false},
    };
    for (const Form &f : forms) {
        SCOPED_TRACE(std::to_string(f.ty) + " %= " + std::to_string(f.yty) + (f.value ? " value" : "") +
                     (f.sse ? " sse" : "") + (f.named ? " named" : ""));
        settings.sse = f.sse;
        ExprNode *x = f.named ? global("x", f.ty, SLOT_X) : through_pointer(f.ty);
        ExprNode *e = node(op_modass, f.ty, x, global("y", f.yty, SLOT_Y));
        if (f.value)
            e = node(op_eq, f.ty, global("z", f.ty, SLOT_Z), e);
        Machine m(generate(e));
        for (const Input &in : inputs(f.ty, 3 + f.ty)) {
            std::vector<uint8_t> data = run(m, f.ty, f.yty, in);
            // The remainder of the values as loaded is exact; it is rounded
            // to x's type by the store.
            std::string want = bits_of(f.ty, fmodl(rounded(f.ty, in.x), rounded(f.yty, in.y)));
            EXPECT_EQ(bits_of(f.ty, get_real(data, SLOT_X, f.ty)), want) << show(in);
            if (f.value) {
                EXPECT_EQ(bits_of(f.ty, get_real(data, SLOT_Z, f.ty)), want) << show(in);
            }
        }
    }
}

// *p %= y for a complex *p and a real y: each part is reduced by y.
TEST_F(RunFpremTest, ComplexRemainderAssignment)
{
    const struct {
        uint32_t complex_ty, part_ty;
    } forms[] = {{ty_cfloat, ty_float}, {ty_cdouble, ty_double}, {ty_cldouble, ty_ldouble}};
    for (const auto &f : forms) {
        SCOPED_TRACE(f.complex_ty);
        ExprNode *e = node(op_modass, f.complex_ty, through_pointer(f.complex_ty), global("y", f.part_ty, SLOT_Y));
        Machine m(generate(e));
        uint32_t im_at = SLOT_X + ty_size_table[f.complex_ty] / 2;
        for (const Input &in : inputs(f.part_ty, 5 + f.part_ty)) {
            std::vector<uint8_t> data = run(m, f.part_ty, f.part_ty, in, im_at);
            EXPECT_EQ(bits_of(f.part_ty, get_real(data, SLOT_X, f.part_ty)),
                      bits_of(f.part_ty, host_rem(f.part_ty, in.x, in.y))) << show(in);
            EXPECT_EQ(bits_of(f.part_ty, get_real(data, im_at, f.part_ty)),
                      bits_of(f.part_ty, host_rem(f.part_ty, in.x_im, in.y))) << show(in);
        }
    }
}

#else

TEST(RunFpremTest, NeedsTheEmulatorAndAnX86Host)
{
    GTEST_SKIP() << "the runs need unicorn and a host with an x87";
}

#endif

}  // namespace
