// An evaluator of back-end expression trees for tests: it computes what a
// tree means on the 32-bit target (integer, floating and pointer values at
// the width of each node's type, with the target's signedness rules) over a
// small flat memory that holds the variables, the blocks a test allocates and
// the string literals, so that a test can run a tree before and after a
// rewrite from the same state and compare the values and the memory.
//
// Integer +, -, * and the shifts wrap at the width of the node's type, as the
// machine does; division by zero, the signed quotient that overflows, shift
// counts of the type's width or more, floating-to-integer conversions out of
// range and accesses outside the memory are reported as undefined, so that a
// random input that reaches one is skipped rather than compared.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "include/el.h"
#include "include/type.h"
#include "tests/unit/support/fixtures.h"

struct Symbol;

namespace testsupport {

using EvalInt = unsigned __int128;

// One value: integers and pointers in `bits` (normalised: the low bytes of
// the type's size, sign- or zero-extended by the type), real and imaginary
// values in `re`, complex ones in `re` and `im` (rounded to the type's
// precision), aggregates as their bytes.
struct EvalValue {
    uint32_t ty = 0;
    EvalInt bits = 0;
    long double re = 0, im = 0;
    std::vector<uint8_t> bytes;

    int64_t as_int() const { return (int64_t)bits; }
};

enum class EvalStatus { ok, undefined, unsupported };

// A function a tree may call: it gets the evaluator and the argument values
// in the order written (left to right in the argument list).
using EvalFunction = std::function<EvalValue(class TreeEval &, const std::vector<EvalValue> &)>;

class TreeEval {
public:
    explicit TreeEval(uint32_t memory_size = 0x4000);

    // The storage of a variable, made on first use: the size of its type, at
    // least 16 bytes, aligned to 16. Variables a test places before a run are
    // the ones `state` reports.
    uint32_t address_of(Symbol *s);
    void set_int(Symbol *s, uint32_t ty, int64_t v, uint32_t offset = 0);
    void set_float(Symbol *s, uint32_t ty, long double v, uint32_t offset = 0);
    // A block of `size` zero bytes (aligned to 16) that pointers may address.
    uint32_t alloc(uint32_t size);

    // Memory access at an address by a type word; false outside the memory.
    bool store(uint32_t addr, const EvalValue &v, uint32_t size);
    bool load(uint32_t addr, uint32_t ty, uint32_t size, EvalValue *out);
    uint8_t *bytes(uint32_t addr, uint32_t size);

    // Calls of `f` run `fn`; every call is logged by the symbol's name.
    void define_function(Symbol *f, EvalFunction fn);
    const std::vector<std::string> &calls() const { return call_log; }

    // Evaluates the tree (which is left as it is); `why` says why the status
    // is not ok.
    EvalStatus eval(ExprNode *e, EvalValue *out);
    const std::string &why() const { return reason; }

    // The bytes of the storage placed before the first evaluation (variables
    // and blocks), followed by the call log: equal states mean the same
    // effects. Temporaries made by a rewrite are left out. A NaN in a
    // floating variable or in a place a floating value was stored to reads
    // as the one quiet NaN: its sign and payload are left open.
    std::string state() const;
    // The states of two runs compared, each NaN place of either run read
    // as a NaN place in both.
    static bool same_state(const TreeEval &a, const TreeEval &b);

    // Builds a value of a type word from an integer or a floating number.
    static EvalValue make_int(uint32_t ty, int64_t v);
    static EvalValue make_float(uint32_t ty, long double v);
    // The same value: integers by their bits, floating values bit for bit
    // after rounding to the type (so -0.0 differs from 0.0 and every NaN is
    // equal to every NaN of the same type), aggregates by their bytes.
    static bool same(const EvalValue &a, const EvalValue &b);
    static std::string show(const EvalValue &v);

private:
    struct LValue;
    std::vector<uint8_t> mem;
    uint32_t next_free = 16;
    uint32_t first_run_mark = 0;   // end of the storage placed before the first run
    bool ran = false;
    std::map<const Symbol *, uint32_t> places;
    std::map<uint32_t, uint32_t> float_places;   // address -> width of a floating value kept there
    std::map<const Symbol *, EvalFunction> functions;
    std::vector<std::string> call_log;
    std::string reason;
    int depth = 0;

    bool fail(EvalStatus *st, EvalStatus kind, const std::string &why);
    bool value(ExprNode *e, EvalValue *out, EvalStatus *st);
    bool lvalue(ExprNode *e, LValue *out, EvalStatus *st);
    bool read(const LValue &lv, EvalValue *out, EvalStatus *st);
    bool write(const LValue &lv, const EvalValue &v, EvalValue *stored, EvalStatus *st);
    bool binary(unsigned op, uint32_t ty, const EvalValue &a, const EvalValue &b, EvalValue *out,
                EvalStatus *st);
    bool convert(ExprNode *e, const EvalValue &a, EvalValue *out, EvalStatus *st);
    bool call(ExprNode *e, EvalValue *out, EvalStatus *st);
    bool assign(ExprNode *e, LValue *lv, EvalValue *out, EvalStatus *st);
    std::string state_with(const std::map<uint32_t, uint32_t> &nan_places) const;
    bool args(ExprNode *e, std::vector<EvalValue> *out, EvalStatus *st);
    uint32_t node_size(ExprNode *e);
};

// A test of back-end trees: the 32-bit type sizes, the expression layer in
// back-end mode, variables made by hand, and node builders.
class TreeTest : public FrontEndTest {
public:
    OwnedSymbols syms;
    std::vector<TypeNode *> types;

    void SetUp() override;
    void TearDown() override;

    // A variable of a basic type word (its storage sized by it).
    Symbol *variable(const char *name, uint32_t ty, int sclass = 1);
    // A type of `size` bytes for structure values (an array of char).
    TypeNode *block_type(uint32_t size);

    static ExprNode *var(Symbol *s, uint32_t ty, uint32_t offset = 0);
    static ExprNode *addr(Symbol *s, uint32_t ty, uint32_t offset = 0);
    static ExprNode *cst(uint32_t ty, int64_t v);
    static ExprNode *fcst(uint32_t ty, long double v);
    static ExprNode *bin(unsigned op, uint32_t ty, ExprNode *l, ExprNode *r);
    static ExprNode *un(unsigned op, uint32_t ty, ExprNode *x);
    // A bit-field read of `width` bits at `pos` of the word `w`.
    static ExprNode *bits(uint32_t ty, ExprNode *w, unsigned pos, unsigned width);
    // c ? a : b, with the colon typed like the result.
    static ExprNode *cond(uint32_t ty, ExprNode *c, ExprNode *a, ExprNode *b);

    // cgelem_optimize on a copy of `e` with `flags`, with the optimising
    // flag on or off.
    static ExprNode *optimized(ExprNode *e, int flags, bool optimising = true);

    // Evaluates `e` on a copy of `ev` and expects an ok status.
    static EvalValue value_of(TreeEval ev, ExprNode *e);

    // A variable whose value the inputs vary. A pointer variable points
    // into a block of `block` bytes of random contents.
    struct Var {
        Symbol *sym;
        uint32_t ty;
        uint32_t block = 0;
    };
    // Sets the variables for run `run`: the first runs take each variable
    // through the boundary values of its type (0, 1, -1, the extremes, and
    // for floating types signed zeros, infinities and a NaN), later runs
    // random values.
    static void set_input(TreeEval &ev, const std::vector<Var> &vars, int run, std::mt19937_64 &rng);

    // `before` and `after` have the same effects over `runs` inputs, and
    // the same value unless the goal is 0 (a truth value only for goal 2);
    // inputs for which `before` is undefined are skipped. Returns the
    // number of inputs compared.
    static int expect_same_meaning(ExprNode *before, ExprNode *after, const std::vector<Var> &vars, int goal = 1,
                                   int runs = 300, const TreeEval &base = TreeEval());

private:
    bool saved_mode = true;
};

}  // namespace testsupport
