// The fixture of the back-end tests that build expression trees by hand
// for one function in a chosen model: nodes from a fixed pool, variables
// and symbol nodes over symbols of given types and locations, and the
// memory operand of a load built from an address expression.
#pragma once
#include <cstring>
#include <vector>

#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "include/code.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "repr/el.h"
#include "tests/unit/codegen/support/function.h"

namespace testsupport {

class BuiltTreeTest : public FunctionTest {
protected:
    std::vector<ExprNode> nodes = std::vector<ExprNode>(32);
    size_t used = 0;
    std::vector<TypeNode *> types;
    uint32_t const_type = ty_int;   // the type of `cnst` without one

    // Makes "f" current without a function record, in the model of
    // `word_size` and target system `env`, with the allocator's registers.
    void enter(int word_size, uint32_t env)
    {
        enter_function(false);
        target(word_size);
        settings.target_env = env;
        cgcod.alloc_regs = cod_alloc_regs;
        cgcod.unsaved_preserved = cg_default_regsave;
        fresh();
    }
    void TearDown() override
    {
        for (TypeNode *t : types)
            delete t;
        leave_function();
        FunctionTest::TearDown();
    }
    // Empty register state and node pool.
    void fresh()
    {
        cg_reg_state = RegState{};
        cg_reg_state.index_regs_plenty = 1;
        used = 0;
    }
    ExprNode *node(uint8_t op, uint32_t ty, ExprNode *l = nullptr, ExprNode *r = nullptr)
    {
        ExprNode *e = &nodes.at(used++);
        memset(e, 0, sizeof *e);
        e->op = op;
        e->eflags = ty;
        e->left = l;
        e->right = r;
        return e;
    }
    ExprNode *cnst(int64_t v, uint32_t ty = 0)
    {
        ExprNode *e = node(op_const, ty ? ty : const_type);
        expr_set_value_int(e, v);
        return e;
    }
    ExprNode *var(Symbol *s) { return sym_node(op_var, s, s->type->ty); }
    ExprNode *sym_node(uint8_t op, Symbol *s, uint32_t ty)
    {
        ExprNode *e = node(op, ty);
        e->sym = s;
        return e;
    }
    Symbol *make_symbol(const char *name, uint32_t ty, unsigned location, int8_t sclass = sc_global)
    {
        TypeNode *t = new TypeNode{};
        t->ty = ty;
        types.push_back(t);
        Symbol *s = syms.make(name, sclass);
        s->type = t;
        s->location = (uint8_t)location;
        return s;
    }
    // MOV AX (or another register), [address], the code that computes the
    // address first.
    CodeItem *load_ax(ExprNode *e, uint32_t keep = 0, unsigned reg = reg_ax)
    {
        CodeItem c{};
        return cod_gen_ea_instr(e, &c, 0x8B, reg, 0, keep, 0);
    }
};

}  // namespace testsupport
