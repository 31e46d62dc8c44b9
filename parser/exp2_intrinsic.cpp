// Intrinsic functions.
#include "parser/exp2_internal.h"
#include "parser/func.h"
#include "parser/nteh.h"
#include "repr/type.h"

// ---------------------------------------------------------------------------
// Intrinsic functions

namespace {

// How an intrinsic takes its operands.
enum IntrinsicShape : uint8_t {
    IS_unary,    // one argument
    IS_binary,   // two arguments: first, second
    IS_memcpy,   // destination, op_param(source, count)
    IS_memcmp,   // op_param(first, second), count
    IS_memset,   // destination, op_param(count, value as char)
    IS_scale,    // second as the first's type, first
};

// Ties a name, without its "_inline_" prefix, to an operator and an operand layout. Variants such
// as cos, cosf and cosl share one operator, and the node's type tells them apart. The operator
// code must fit in a byte.
struct Intrinsic {
    const char *name;
    uint8_t op;
    uint8_t shape;
};

// Sorted by name for the binary search.
const Intrinsic intrinsic_table[] = {
    {"bsf", op_bsf, IS_unary},         {"bsr", op_bsr, IS_unary},
    {"bt", op_bt, IS_binary},          {"btc", op_btc, IS_binary},
    {"btr", op_btr, IS_binary},        {"bts", op_bts, IS_binary},
    {"cos", op_cos, IS_unary},         {"cosf", op_cos, IS_unary},
    {"cosl", op_cos, IS_unary},        {"fabs", op_abs, IS_unary},
    {"fabsf", op_abs, IS_unary},       {"fabsl", op_abs, IS_unary},
    {"fmemcmp", op_memcmp, IS_memcmp}, {"fmemcpy", op_memcpy, IS_memcpy},
    {"fmemset", op_memset, IS_memset}, {"fstrcmp", op_strcmp, IS_binary},
    {"fstrcpy", op_strcpy, IS_binary}, {"fstrlen", op_strlen, IS_unary},
    {"inp", op_inp, IS_unary},         {"inpl", op_inp, IS_unary},
    {"inpw", op_inp, IS_unary},        {"ldexp", op_scale, IS_scale},
    {"ldexpf", op_scale, IS_scale},    {"ldexpl", op_scale, IS_scale},
    {"memcmp", op_memcmp, IS_memcmp},  {"memcpy", op_memcpy, IS_memcpy},
    {"memset", op_memset, IS_memset},  {"outp", op_outp, IS_binary},
    {"outpl", op_outp, IS_binary},     {"outpw", op_outp, IS_binary},
    {"rint", op_rint, IS_unary},       {"rintf", op_rint, IS_unary},
    {"rintl", op_rint, IS_unary},      {"rndtol", op_rndtol, IS_unary},
    {"rndtoll", op_rndtol, IS_unary},  {"rndtos", op_rndtol, IS_unary},
    {"rol", op_rol, IS_binary},        {"ror", op_ror, IS_binary},
    {"setjmp", op_setjmp, IS_unary},   {"sin", op_sin, IS_unary},
    {"sinf", op_sin, IS_unary},        {"sinl", op_sin, IS_unary},
    {"sqrt", op_sqrt, IS_unary},       {"sqrtf", op_sqrt, IS_unary},
    {"sqrtl", op_sqrt, IS_unary},      {"strcmp", op_strcmp, IS_binary},
    {"strcpy", op_strcpy, IS_binary},  {"strlen", op_strlen, IS_unary},
    {"yl2x", op_yl2x, IS_scale},       {"yl2xp1", op_yl2xp1, IS_scale},
};

// Expects the name with the prefix removed and returns null when it is not listed. An entry out of
// strcmp order could be missed without any error.
const Intrinsic *intrinsic_find(const char *name)
{
    int lo = 0, hi = (int)(sizeof intrinsic_table / sizeof intrinsic_table[0]) - 1;
    while (lo <= hi) {
        // With 50 entries the search for "ror" probes index 24, "memcmp", moves lo to 25 and hits
        // index 37.
        int mid = (lo + hi) / 2;
        int c = strcmp(name, intrinsic_table[mid].name);
        if (c == 0)
            return &intrinsic_table[mid];
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

} // namespace

// The exception intrinsics: "_exception_info" inside an __except filter
// reads the exception pointers of the context, "_exception_code" inside a
// filter or its handler the exception code the filter saved. Elsewhere they
// are reported and stay calls.
static ExprNode *exception_intrinsic(ExprNode *call)
{
    ExprNode *f = call->left;
    if (!f || f->op != op_var || !f->sym)
        return call;
    bool info = !strcmp(f->sym->name, "_exception_info");
    if (!info && strcmp(f->sym->name, "_exception_code"))
        return call;
    // Outside a function the place is 0, which fails both tests that follow.
    int place = sym_current_function ? func_seh_place() : 0;
    // The exception pointers need the filter bit, while the code is accepted at any nonzero place.
    if (info ? !(place & FUNC_in_filter) : !place) {
        err_error(info ? MSG_exc_info : MSG_exc_code);
        return call;
    }
    ExprNode *v;
    if (info) {
        v = expr_make_var(seh_context_sym());
        // The pointers are read from the context variable at offset 4, and the node is retyped to
        // a void pointer to match what is stored there.
        v->offset = 4;
        typenode_store(&v->type, typenode_basic_ptrs[ty_void]);
    } else {
        v = expr_make_var(seh_ecode_sym());
        // Records the use of the exception code in the function's state, which the tree alone
        // would not show there.
        func_seh_note_ecode();
    }
    // The replacement shares nothing with the call, so the whole call can be freed. Callers must
    // continue with the returned node.
    expr_free_tree(call);
    return v;
}

// Turns a call of a known "_inline_" function into its operator and returns other calls unchanged.
// The node is rewritten in place and keeps its type. The tests come before any change, so a call
// refused halfway is still intact.
ExprNode *exp_intrinsic(ExprNode *call)
{
    if (!call)
        exp2_assert(EXP2_IE_exp_intrinsic);
    if (call->op == op_ucall)
        return exception_intrinsic(call);
    if (call->op != op_call)
        return call;
    ExprNode *f = call->left;
    if (!f || f->op != op_var || !f->sym || !f->type)
        return call;
    static const char prefix[] = "_inline_";
    if (strncmp(f->sym->name, prefix, sizeof prefix - 1))
        return call;
    // The prefix has 8 characters, so "_inline_cosf" is looked up as "cosf".
    const Intrinsic *in = intrinsic_find(f->sym->name + sizeof prefix - 1);
    if (!in)
        return call;
    TypeNode *ft = f->type;
    // C++ accepts only functions with C mangling. In C a call made without a prototype is refused,
    // because its arguments were merely promoted and not converted to declared parameter types.
    if (cplusplus() ? ft->mangle != mangle_c : (ft->tflags & TF_called) != 0)
        return call;
    if (in->op == op_setjmp && settings.target_env != ENV_mn)
        return call;
    if (ty_attr_table[code_of(ft)] & TYA_pascal_order)
        return call;   // the operands are read in C argument order

    // The arguments, first to last: the chain holds the last argument on
    // the left of each parameter node.
    ExprNode *args[3];
    int n = 0;
    ExprNode *node = call->right;
    // For memcpy(d, s, n) the chain is (n, (s, d)). The loop collects n and s, the final node adds
    // d, and the swap below restores the order d, s, n.
    while (node && node->op == op_param) {
        if (n == 3)
            return call;
        args[n++] = node->left;
        node = node->right;
    }
    // Three collected arguments plus the final node would make four, more than the array holds, so
    // such a call stays as it is.
    if (!node || n == 3)
        return call;
    args[n++] = node;
    for (int i = 0; i < n / 2; i++) {
        ExprNode *tmp = args[i];
        args[i] = args[n - 1 - i];
        args[n - 1 - i] = tmp;
    }
    // A count that does not fit the layout leaves an ordinary call, so the switch can index the
    // arguments without further checks.
    int wanted = in->shape == IS_unary ? 1 : (in->shape == IS_binary || in->shape == IS_scale) ? 2 : 3;
    if (n != wanted)
        return call;

    ExprNode *left = nullptr, *right = nullptr;
    switch (in->shape) {
    case IS_unary:
        left = args[0];
        break;
    case IS_binary:
        left = args[0];
        right = args[1];
        break;
    case IS_memcpy:
        left = args[0];
        right = param_node(args[1], args[2]);
        break;
    case IS_memcmp:
        left = param_node(args[0], args[1]);
        right = args[2];
        break;
    case IS_memset:
        left = args[0];
        // The count goes first and the fill value second: memset(p, v, n) becomes p with the pair
        // (n, v as char).
        right = param_node(args[2], exp_cast_builtin(basic(ty_char), args[1]));
        break;
    case IS_scale:
        // The operands change places: ldexp(x, n) puts n, cast to the type of x, on the left and x
        // on the right.
        left = exp_cast_builtin(args[0]->type, args[1]);
        right = args[0];
        break;
    }
    // Only the old parameter nodes are released, since the arguments below them now hang in the
    // new operands. The links are cleared before the callee is freed, and the new operands are
    // attached last.
    expr_free_list_nodes(call->right, op_param);
    call->left = nullptr;
    call->right = nullptr;
    expr_free_tree(f);
    call->op = in->op;
    call->left = left;
    call->right = right;
    return call;
}
