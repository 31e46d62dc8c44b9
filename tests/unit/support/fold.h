// Set-up shared by the constant folder's tests: the 32-bit sizes, the type
// and expression modules started in front-end mode, and helpers that build
// constants, variables and calls and check that every node is released.
#pragma once

#include <cstring>

#include "foundation/err.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "include/tycodes.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/symbol.h"
#include "repr/type.h"
#include "tests/unit/support/fixtures.h"

namespace testsupport {

class FoldFixture : public ::testing::Test {
public:
    CompileSettings saved_settings{};
    int8_t saved_sizes[TY_TABLE_SIZE];
    testsupport::NoSourcePosition no_position;
    bool saved_mode = false;
    testsupport::OwnedSymbols symbols;
    long nodes_before = 0;

    void SetUp() override
    {
        testsupport::start_front_end();
        saved_settings = settings;
        memcpy(saved_sizes, ty_size_table, sizeof saved_sizes);
        no_position.enter();
        for (uint32_t c : {ty_enum, ty_int, ty_uint, ty_near_ptr, ty_nullptr, ty_ptr, ty_ss_ptr, ty_cs_ptr})
            ty_size_table[c] = 4;
        settings.ptr_type = ty_ptr;
        settings.model = 0;
        settings.flags3 = 0;
        settings.flags4 = 0;
        settings.max_errors = 1000;
        settings.language = 0;
        err_count = 0;
        typenode_module_init();
        saved_mode = el_frontend_mode;
        el_frontend_mode = true;
        expr_module_init();
        nodes_before = expr_nodes_in_use;
    }

    void TearDown() override
    {
        EXPECT_EQ(evalu8_must_fold, 0);
        EXPECT_EQ(evalu8_sizeof_ok, 0);
        el_frontend_mode = saved_mode;
        memcpy(ty_size_table, saved_sizes, sizeof saved_sizes);
        settings = saved_settings;
        err_count = 0;
        no_position.leave();
    }

    // The permanent type of a basic code, or a type made for the test (the
    // pointer and vector codes have no permanent type).
    static TypeNode *basic(uint32_t code)
    {
        if (typenode_basic_types[code])
            return typenode_basic_types[code];
        TypeNode *t = typenode_new(code);
        t->refcount++;   // held for the rest of the run
        return t;
    }
    static ExprNode *num(int64_t v, uint32_t code = ty_int) { return expr_make_int_const(basic(code), v); }
    static ExprNode *dbl(double v)
    {
        ExprNode *e = expr_make_typed_const(basic(ty_double));
        memcpy(e->value, &v, 8);
        return e;
    }
    static double as_double(ExprNode *e)
    {
        double d;
        memcpy(&d, e->value, 8);
        return d;
    }
    static ExprNode *bin(unsigned op, ExprNode *l, ExprNode *r, uint32_t code = ty_int)
    {
        return expr_make_binary(op, basic(code), l, r);
    }
    Symbol *var_sym(const char *name, uint32_t code = ty_int)
    {
        Symbol *s = symbols.make(name, sc_auto);
        s->table_index = -1;
        typenode_store(&s->type, basic(code));
        return s;
    }
    // A call of f: not constant, with a side effect.
    ExprNode *call()
    {
        return expr_make_unary(op_ucall, basic(ty_int), expr_make_var(var_sym("f")));
    }
    void release(ExprNode *e)
    {
        expr_free_tree(e);
        EXPECT_EQ(expr_nodes_in_use, nodes_before);
    }
};

// Constants of the floating types, written and read by their parts.
inline int float_width(uint32_t code)
{
    return code == ty_float || code == ty_ifloat || code == ty_cfloat ? 4
         : code == ty_ldouble || code == ty_ildouble || code == ty_cldouble ? 10 : 8;
}

inline ExprNode *fp(uint32_t code, long double re, long double im = 0)
{
    ExprNode *e = expr_make_typed_const(FoldFixture::basic(code));
    int w = float_width(code);
    for (int i = 0; i < (code >= ty_cfloat ? 2 : 1); i++) {
        long double v = i ? im : re;
        if (w == 4) { float f = (float)v; memcpy(e->value + 4 * i, &f, 4); }
        else if (w == 8) { double d = (double)v; memcpy(e->value + 8 * i, &d, 8); }
        else memcpy(e->value + 10 * i, &v, 10);
    }
    return e;
}

inline long double part(ExprNode *e, uint32_t code, int i = 0)
{
    int w = float_width(code);
    if (w == 4) { float f; memcpy(&f, e->value + 4 * i, 4); return f; }
    if (w == 8) { double d; memcpy(&d, e->value + 8 * i, 8); return d; }
    long double v = 0;
    memcpy(&v, e->value + 10 * i, 10);
    return v;
}

}  // namespace testsupport
