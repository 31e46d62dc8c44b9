// Function bodies: the body driver, the statements and their basic blocks,
// labels and jumps, the scope bookkeeping of blocks and the destructor
// calls placed at scope exits.
//
// A body is parsed completely into basic blocks with every diagnostic and
// then handed to the pending-function list; the blocks are never turned into
// code by this tool.
#include "parser/func.h"
#include "parser/inline.h"
#include "parser/nspace.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "iasm/iasm.h"
#include "include/block.h"
#include "include/bytebuf.h"
#include "include/el.h"
#include "include/list.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/token.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "input/token.h"
#include "parser/cpp.h"
#include "parser/ee.h"
#include "parser/eh.h"
#include "parser/exp.h"
#include "parser/exp2.h"
#include "parser/msc.h"
#include "parser/nteh.h"
#include "parser/nwc.h"
#include "parser/template.h"
#include "repr/blockopt.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"
#include "repr/tytostr.h"

// The local-object array of the function being compiled: the local class
// objects in order of declaration.

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    FUNC_IE_func_close_scope = 252,
    FUNC_IE_local_object = 289,
    FUNC_IE_func_add_dtor_calls = 315,
    FUNC_IE_func_make_dtor_flags = 350,
    FUNC_IE_body_jump_reaches = 422,
    FUNC_IE_body_scope_exits_number = 446,
    FUNC_IE_body_scope_exits_default = 479,
    FUNC_IE_body_with = 1290,
    FUNC_IE_func_promote_type = 1455,
    FUNC_IE_body_kr_params = 1507,
    FUNC_IE_func_parse_body_no_finfo = 1859,
    FUNC_IE_func_parse_body_no_ty_attr_table = 1861,
    FUNC_IE_func_nested_body = 1995,
};

[[noreturn]] static void func_assert(int line)
{
    fatal_internal_error("func", line);
}

// Statement flags of the function being compiled.
enum : unsigned {
    BODY_SF_returned = 0x1,   // a value was returned, or the entry point returns 0
    BODY_SF_jumps = 0x4,      // C++: the body has a goto or a switch
    BODY_SF_in_clause = 0x8,  // inside an __in clause
    BODY_SF_out_clause = 0x10, // inside an __out clause
};

// An open switch statement.
struct BodyCase {
    int64_t value;
    BasicBlock *block;
};
struct BodySwitch {
    int capacity;
    int count;
    BasicBlock *default_block;
    uint32_t type_code;
    BodyCase *cases;
};

// A label of the function and its block.
struct BodyLabel {
    Symbol *sym;
    BasicBlock *block;
};

// The state of the function being compiled; a nested body saves it whole.
struct BodyState {
    Symbol *func;
    BasicBlock *start, *cur, *last;
    int decl_level;
    BasicBlock *break_target, *continue_target, *leave_target;
    BodySwitch *sw;
    BasicBlock *return_target;
    Symbol *result_sym;
    Symbol *result_ptr;        // the hidden result pointer (return method 2)
    // The return-value optimisation: whether it is still possible, the
    // candidate and its returns.
    bool rvo_cancelled;
    Symbol *rvo_var;
    ListCell *rvo_returns;
    BasicBlock *try_context;   // innermost try or __try block whose body is read
    BasicBlock *try_head;      // innermost open try body or catch handler
    intptr_t try_index;        // current __try index, -1 outside
    intptr_t next_try_index;
    BasicBlock **scopes;       // blocks that opened the open scopes
    int scope_count, scope_capacity;
    unsigned flags;
    bool nested_queued;        // a function defined inside waits in the pending queue
    int unnamed_params;
    ScopeLevel *label_level;   // the function level
    BodyLabel *labels;
    int label_count, label_capacity;
    LocalObjects objects;
    Symbol *current_function;
    SymbolTable table;
    int filter_nesting, handler_nesting;
    BasicBlock *filter_block;
    unsigned char exp_in_const_expr, exp_in_template_args, exp_address_operand, exp_in_sizeof;
};

// The module's state: the local objects of the function, the body being
// compiled, the counter of the hidden result pointers of the run, and the
// nesting of statements.
struct FuncState {
    LocalObjects local_objects = {0, 0, nullptr};
    BodyState body = {};
    unsigned tmp_counter = 0;
    int nesting = 0;
};
static FuncState func_state;

LocalObjects &func_local_objects = func_state.local_objects;
static BodyState &body_st = func_state.body;
static unsigned &body_tmp_counter = func_state.tmp_counter;
static int &body_nesting = func_state.nesting;

// The body's tables lie in the front-end heap; the reset forgets them, as
// the heap's release drops them.
static void body_withs_reset();

void func_reset()
{
    func_state = FuncState{};
    body_withs_reset();
}

static void body_rvo_note(ExprNode *e);

static bool body_cpp()
{
    return (settings.flags3 & CFG3_cplusplus) != 0;
}

static uint32_t body_attr(TypeNode *t)
{
    return t ? ty_attr_table[tybasic(t->ty)] : 0;
}

// The expected token is passed; a missing one is reported and not
// inserted: a closing brace or the end of input stays current, any other
// token is passed over.
static void body_expect(int code, MessageId message)
{
    if (token_cur.code == code) {
        token_next();
        return;
    }
    err_error(message);
    if (token_cur.code != tok_rbrace && token_cur.code != tok_eof)
        token_next();
}

static const char *body_func_name(Symbol *s)
{
    return body_cpp() ? cpp_pretty_name(s) : s->name;
}

// ---------------------------------------------------------------------------
// Blocks

// Starts a new block: the current one falls into it.
static void body_new_block()
{
    bblock_jump_new();
}

static void body_append(ExprNode *e)
{
    if (e)
        bblock_append_expr(bblock_cur, e);
}

// The current block ends as `kind` with no successor and a new block follows.
static void body_end_as(unsigned kind)
{
    bblock_end_and_next(kind, nullptr);
}

// The current block jumps to `target`, which is already in the block list or
// will be linked later; a new block continues.
static void body_jump_away(BasicBlock *target)
{
    bblock_branch_new(target, nullptr);
}

// The current block ends as a conditional with successors [t, f], and `next`
// becomes current.
static void body_end_cond(BasicBlock *t, BasicBlock *f, BasicBlock *next)
{
    list_add_last(t, &bblock_cur->succ);
    list_add_last(f, &bblock_cur->succ);
    bblock_end_and_next(BK_cond, next);
}

// Folding a jump into the block it falls into leaves that block an empty
// return that nothing references; such blocks are dropped, so that a body
// folded into one block is one block. (In C++ every compound statement
// ends by falling into a new block, so even an empty body has two.)
static void body_drop_emptied_returns()
{
    BasicBlock *prev = bblock_start;
    for (BasicBlock *b = prev ? prev->next : nullptr; b; b = prev->next) {
        if (b->kind == BK_ret && !b->expr && !b->succ && !b->pred && !(b->bflags & BF_keep)) {
            prev->next = b->next;
            bblock_free(b);
            bblock_count--;
            continue;
        }
        prev = b;
    }
}

// ---------------------------------------------------------------------------
// Scopes of blocks and destructor calls

void func_open_scope()
{
    if (!body_cpp())
        return;
    if (body_st.scope_count == body_st.scope_capacity) {
        int n = body_st.scope_capacity ? body_st.scope_capacity * 2 : 16;
        BasicBlock **items = (BasicBlock **)mem_alloc_bytes(n * sizeof(BasicBlock *));
        if (body_st.scope_count)
            memcpy(items, body_st.scopes, body_st.scope_count * sizeof(BasicBlock *));
        mem_release(body_st.scopes);
        body_st.scopes = items;
        body_st.scope_capacity = n;
    }
    body_st.scopes[body_st.scope_count++] = bblock_cur;
}

void func_close_scope()
{
    if (!body_cpp())
        return;
    if (body_st.scope_count <= 0)
        func_assert(FUNC_IE_func_close_scope);
    BasicBlock *opener = body_st.scopes[--body_st.scope_count];
    for (BasicBlock *b = opener; b; b = b->next) {
        if (!b->scope_end)
            b->scope_end = bblock_cur;
        if (b == bblock_cur)
            break;
    }
}

// Keeps the value of `*pe` across the calls: the last operand of its comma
// chain is replaced by (calls, value) for a constant or address, otherwise by
// (temporary = value, calls, temporary).
void func_keep_value(ExprNode **pe, ExprNode *calls)
{
    ExprNode **slot = pe;
    while ((*slot)->op == op_comma)
        slot = &(*slot)->right;
    ExprNode *v = *slot;
    if (v->op == op_const || v->op == op_relconst) {
        *slot = expr_make_binary(op_comma, v->type, calls, v);
        return;
    }
    Symbol *tmp = sym_new_auto_temp(v->type);
    tmp->flags |= SFL_temp;
    if (tmp->table_index == -1)
        sym_table_add(tmp);
    unsigned op = (body_attr(v->type) & TYA_aggregate) || tybasic(v->type->ty) == ty_struct ? op_streq : op_eq;
    ExprNode *store = expr_make_binary(op, v->type, expr_make_var(tmp), v);
    ExprNode *rest = expr_make_binary(op_comma, v->type, calls, expr_make_var(tmp));
    *slot = expr_make_binary(op_comma, v->type, store, rest);
}

// Entry i of the local-object array.
static Symbol *local_object(int i)
{
    if (i < 0 || i >= func_local_objects.count)
        func_assert(FUNC_IE_local_object);
    return func_local_objects.items[i];
}

// Whether the object's type (arrays stripped) is a class with a destructor.
static bool has_destructor(Symbol *s)
{
    TypeNode *t = msc_strip_arrays(s->type);
    return tybasic(t->ty) == ty_struct && t->tag && t->tag->sinfo && t->tag->sinfo->dtor;
}

// Joins `after` (when there is one) behind the expression; with
// `keep_value` an expression with a value still yields it.
static void join_after(ExprNode **pe, ExprNode *after, bool keep_value)
{
    if (!after)
        return;
    if (keep_value && *pe && tybasic((*pe)->type->ty) != ty_void)
        func_keep_value(pe, after);
    else
        *pe = expr_join_comma(*pe, after);
}

void func_add_dtor_calls(ExprNode **pe, int start, int end, int keep_value, int mark)
{
    if (start > end)
        func_assert(FUNC_IE_func_add_dtor_calls);
    ExprNode *calls = nullptr;
    for (int i = end - 1; i >= start; i--) {
        Symbol *s = local_object(i);
        if ((s->flags & SFL_no_dtor) || s->sclass == sc_static)
            continue;
        if (mark)
            s->flags |= SFL_no_dtor;
        if (!has_destructor(s))
            continue;
        TypeNode *t = msc_strip_arrays(s->type);
        ExprNode *count = tybasic(s->type->ty) == ty_array ? expr_array_count(s->type) : nullptr;
        ExprNode *call = cpp_dtor_call(t, expr_make_address(s), count, 0);
        if (!call)
            continue;
        if (s->flags & 0x80) {
            Symbol *flag = (Symbol *)s->info;
            TypeNode *ti = typenode_basic_types[ty_int];
            call = expr_make_binary(op_andand, ti, expr_make_var(flag), call);
            call = expr_make_binary(op_comma, ti, call,
                                    expr_make_binary(op_eq, ti, expr_make_var(flag), expr_make_int_const(ti, 0)));
        }
        calls = expr_join_comma(calls, call);
    }
    join_after(pe, calls, keep_value);
}

// Gives each local class object with a destructor in [start, end) a
// construction flag: a hidden automatic variable set to the object's address
// once the expression has run, so that a destruction reached by another path
// (the other branch of a conditional) runs only for an object that was
// constructed.
void func_make_dtor_flags(ExprNode **pe, int start, int end)
{
    if (start > end)
        func_assert(FUNC_IE_func_make_dtor_flags);
    ExprNode *inits = nullptr;
    for (int i = end - 1; i >= start; i--) {
        Symbol *s = local_object(i);
        if (!has_destructor(s))
            continue;
        ExprNode *address = expr_make_address(s);
        Symbol *flag = sym_new_auto_temp(address->type);
        s->flags |= 0x80;
        s->info = flag;
        ExprNode *init = expr_make_binary(op_eq, address->type, expr_make_var(flag), address);
        inits = expr_join_comma(inits, init);
    }
    join_after(pe, inits, true);
}

// Registers a local class object of the body.
void func_add_local_object(Symbol *s)
{
    LocalObjects *lo = &func_local_objects;
    if (lo->count == lo->capacity) {
        int n = lo->capacity ? lo->capacity * 2 : 16;
        Symbol **items = sym_array_alloc(n);
        if (lo->count)
            memcpy(items, lo->items, lo->count * sizeof(Symbol *));
        sym_array_free(lo->items);
        lo->items = items;
        lo->capacity = n;
    }
    lo->items[lo->count++] = s;
}

// Registers a class temporary of the body being compiled, so that the full
// expression or scope that made it destroys it.
void func_note_temporary(Symbol *s)
{
    if (!body_st.func || !body_cpp() || !s || s->sclass != sc_auto || s->table_index == -1)
        return;
    TypeNode *t = msc_strip_arrays(s->type);
    if (t && tybasic(t->ty) == ty_struct)
        func_add_local_object(s);
}

// Whether a block of a class object with a destructor is live in the body.
static bool body_has_dtor_objects()
{
    for (int i = 0; i < func_local_objects.count; i++) {
        Symbol *s = func_local_objects.items[i];
        if (s->sclass == sc_static || (s->flags & SFL_no_dtor))
            continue;
        TypeNode *t = msc_strip_arrays(s->type);
        if (tybasic(t->ty) == ty_struct && t->tag && t->tag->sinfo && t->tag->sinfo->dtor)
            return true;
    }
    return false;
}

// Whether `target` is reached from `from` along successors without passing
// through `avoid`.
static bool body_jump_reaches(BasicBlock *from, BasicBlock *target, BasicBlock *avoid)
{
    for (BasicBlock *b = bblock_start; b; b = b->next)
        b->bflags &= ~BF_visited;
    // An explicit stack keeps deep block lists off the host stack.
    int cap = bblock_count + 1, n = 0;
    BasicBlock **stack = (BasicBlock **)mem_alloc_bytes(cap * sizeof(BasicBlock *));
    bool found = false;
    if (from != avoid) {
        from->bflags |= BF_visited;
        stack[n++] = from;
    }
    while (n && !found) {
        BasicBlock *b = stack[--n];
        if (b == target) {
            found = true;
            break;
        }
        for (ListCell *c = b->succ; c; c = c->next) {
            BasicBlock *s = (BasicBlock *)c->data;
            if (s == avoid || (s->bflags & BF_visited))
                continue;
            s->bflags |= BF_visited;
            if (n == cap)
                func_assert(FUNC_IE_body_jump_reaches);
            stack[n++] = s;
        }
    }
    mem_release(stack);
    return found;
}

// Destructor calls at the exits of every scope and the check that no jump
// skips an initialization.
static void body_scope_exits()
{
    int nblocks = bblock_count;
    if (nblocks <= 0)
        return;
    BasicBlock **order = (BasicBlock **)mem_alloc_bytes(nblocks * sizeof(BasicBlock *));
    int n = 0;
    for (BasicBlock *b = bblock_start; b && n < nblocks; b = b->next)
        order[n++] = b;
    BasicBlock **stack = (BasicBlock **)mem_alloc_bytes((nblocks + 1) * sizeof(BasicBlock *));
    BasicBlock **exits = (BasicBlock **)mem_alloc_bytes((nblocks + 1) * sizeof(BasicBlock *));
    for (int i = n - 1; i >= 0; i--) {
        BasicBlock *s = order[i];
        int nexits = 0;
        BasicBlock *end = s->scope_end ? s->scope_end : s;
        if (s->number > end->number || s->obj_start > s->obj_end)
            func_assert(FUNC_IE_body_scope_exits_number);
        for (int k = 0; k < n; k++)
            order[k]->bflags &= ~BF_visited;
        int top = 0;
        s->bflags |= BF_visited;
        stack[top++] = s;
        while (top) {
            BasicBlock *x = stack[--top];
            bool inside = false;
            for (ListCell *c = x->succ; c; c = c->next) {
                BasicBlock *y = (BasicBlock *)c->data;
                bool in = y->number > s->number && y->number <= end->number;
                if (!in)
                    continue;
                inside = true;
                if (!(y->bflags & BF_visited)) {
                    y->bflags |= BF_visited;
                    stack[top++] = y;
                }
            }
            if (x->kind == BK_asm || inside)
                continue;
            if (s->obj_start < s->obj_end) {
                int keep;
                switch (x->kind) {
                case BK_cond: case BK_retexp: case BK_switch: case BK_seh_filter:
                    keep = 1;
                    break;
                case BK_goto: case BK_ret: case BK_try: case BK_catch: case BK_seh_try:
                case BK_finally: case BK_finally_end: case BK_seh_handler:
                    keep = 0;
                    break;
                default:
                    func_assert(FUNC_IE_body_scope_exits_default);
                }
                func_add_dtor_calls(&x->expr, s->obj_start, s->obj_end, keep, 0);
            }
            // The jump check walks the blocks with the visited marks of its
            // own, so it waits until this walk is done.
            if ((body_st.flags & BODY_SF_jumps) && s->init_sym && x != s)
                exits[nexits++] = x;
        }
        for (int k = 0; k < nexits; k++)
            if (body_jump_reaches(bblock_start, exits[k], s))
                err_error(MSG_init_skipped, cpp_pretty_name(s->init_sym));
    }
    mem_release(exits);
    mem_release(stack);
    mem_release(order);
}

// ---------------------------------------------------------------------------
// Expressions

ExprNode *func_expression(int value)
{
    ExprNode *e = exp_comma();
    if (value)
        e = exp_decay(e);
    if (body_cpp())
        e = evalu8_fold(e);
    return e;
}

// Whether the value of an expression statement is used.
static bool body_value_used(ExprNode *e)
{
    unsigned op = e->op;
    if (op < OP_TABLE_SIZE && (op_attr1_table[op] & OPA1_side_effect))
        return true;
    if (op == op_cond || op == op_comma || op == op_oror || op == op_andand)
        return true;
    uint32_t a = body_attr(e->type);
    if (op == op_ind && (a & (TYA_real | TYA_complex | TYA_imaginary)))
        return true;
    if (body_cpp() && (op == op_const || (e->type && tybasic(e->type->ty) == ty_struct)))
        return true;
    return !e->type || tybasic(e->type->ty) == ty_void;
}

// A full expression statement: the value check, the destruction of the
// temporaries it made, and the expression added to the current block.
static void body_expression_statement()
{
    int objs = func_local_objects.count;
    ExprNode *e = func_expression(0);
    if (!body_value_used(e))
        err_warning(WARN_value_not_used);
    if (body_cpp() && func_local_objects.count > objs)
        func_add_dtor_calls(&e, objs, func_local_objects.count, 0, 1);
    body_append(e);
    body_expect(tok_semi, MSG_member_semi_expected);
}

void func_expr_or_decl_stmt()
{
    if (body_cpp()) {
        if (nwc_lookahead_is_decl() != 2)
            nwc_declaration(0);
        else
            body_expression_statement();
        return;
    }
    if (!nwc_declaration(NWC_MODE_block))
        body_expression_statement();
}

// C++: a condition may declare a variable; it lives in new levels and a new
// scope that end with the statement (body_condition_end). Otherwise a full
// expression.
static ExprNode *body_condition_value(bool *opened)
{
    *opened = false;
    if (body_cpp() && nwc_lookahead_is_decl() != 2) {
        sym_push_body_levels();
        func_open_scope();
        *opened = true;
        ExprNode *e = (ExprNode *)nwc_declaration(NWC_MODE_condition);
        return e ? e : expr_make_int_const(typenode_basic_types[ty_int], 0);
    }
    return func_expression(1);
}

static void body_condition_end(bool opened)
{
    if (!opened)
        return;
    func_close_scope();
    body_new_block();
    sym_pop_body_levels();
}

// A condition and its ")"; the caller has passed "(".
static ExprNode *body_condition(bool *opened)
{
    ExprNode *e = body_condition_value(opened);
    if (body_cpp())
        e = cpp_class_to_builtin(e, 0);
    msc_require_value_type(e);
    msc_warn_assignment(e);
    // A ';' right after the ')' is looked for before the next token is read.
    if (token_cur.code == tok_rpar)
        token_check_extra_semicolon();
    body_expect(tok_rpar, MSG_rpar_expected);
    return e;
}

// ---------------------------------------------------------------------------
// Statements

int func_statement(int scope_mode);

// The body of if, loops, __with and __try.
static void body_substatement(int scope_mode)
{
    if (!body_cpp()) {
        func_statement(1);
        return;
    }
    if (token_cur.code == tok_lbrace) {
        func_statement(scope_mode);
        return;
    }
    bool own = scope_mode != 0;
    if (own) {
        sym_push_body_levels();
        if (scope_mode == 2)
            scope_stack->kind |= SCOPE_check_outer;
        func_open_scope();
    }
    func_statement(0);
    if (own) {
        func_close_scope();
        body_new_block();
        sym_pop_body_levels();
    }
}

void func_compound()
{
    token_next();
    func_open_scope();
    if (!body_cpp()) {
        for (;;) {
            if (token_cur.code == tok_debug) {
                int p = token_peek();
                if (p == tok_lpar || p == tok_lbrace)
                    break;
                if (!(settings.debug_checks & DBG_debug)) {
                    token_next();
                    token_free_list(token_collect_list(0));
                    token_next();
                    continue;
                }
                token_next();
            }
            if (token_cur.code == tok_rbrace || token_cur.code == tok_eof)
                break;
            if (!nwc_declaration(NWC_MODE_block))
                break;
        }
    }
    // End of input is the statement dispatch's to report.
    while (token_cur.code != tok_rbrace)
        func_statement(1);
    func_close_scope();
    if (body_cpp())
        body_new_block();
}

static void body_if()
{
    token_next();
    if (token_cur.code != tok_lpar) {
        err_error(MSG_lpar_expected_after, "if");
    } else {
        token_next();
    }
    bool opened;
    ExprNode *cond = body_condition(&opened);
    body_append(cond);
    BasicBlock *then_b = bblock_new(), *else_b = bblock_new();
    body_end_cond(then_b, else_b, then_b);
    body_substatement(2);
    if (token_cur.code == tok_else) {
        token_next();
        BasicBlock *join = bblock_new();
        bblock_branch_new(join, else_b);
        body_substatement(2);
        bblock_jump_to(join);
    } else {
        bblock_jump_to(else_b);
    }
    body_condition_end(opened);
}

// Saves and restores the loop targets around a loop.
struct BodyTargets {
    BasicBlock *brk, *cont;
};

static BodyTargets body_save_targets()
{
    return BodyTargets{body_st.break_target, body_st.continue_target};
}

static void body_restore_targets(BodyTargets t)
{
    body_st.break_target = t.brk;
    body_st.continue_target = t.cont;
}

static void body_while()
{
    BodyTargets saved = body_save_targets();
    BasicBlock *cond_b = bblock_new(), *brk = bblock_new();
    body_st.continue_target = cond_b;
    body_st.break_target = brk;
    token_next();
    bblock_jump_to(cond_b);
    if (token_cur.code == tok_lpar)
        token_next();
    else
        err_error(MSG_lpar_expected);
    bool opened;
    body_append(body_condition(&opened));
    BasicBlock *body_b = bblock_new();
    body_end_cond(body_b, brk, body_b);
    body_substatement(2);
    bblock_branch_new(cond_b, brk);
    body_restore_targets(saved);
    body_condition_end(opened);
}

static void body_do()
{
    BodyTargets saved = body_save_targets();
    BasicBlock *top = bblock_new(), *cont = bblock_new(), *brk = bblock_new();
    body_st.continue_target = cont;
    body_st.break_target = brk;
    token_next();
    bblock_jump_to(top);
    body_substatement(2);
    bblock_jump_to(cont);
    if (token_cur.code != tok_while) {
        err_error(MSG_do_while_expected);
        bblock_jump_to(brk);
    } else {
        token_next();
        body_expect(tok_lpar, MSG_lpar_expected);
        ExprNode *e = func_expression(1);
        if (body_cpp())
            e = cpp_class_to_builtin(e, 0);
        msc_require_value_type(e);
        msc_warn_assignment(e);
        body_append(e);
        SourcePos pos = token_srcpos();
        body_expect(tok_rpar, MSG_rpar_expected);
        BasicBlock *back = bblock_new();
        body_end_cond(back, brk, back);
        back->pos = pos;
        bblock_branch_new(top, brk);
        body_expect(tok_semi, MSG_member_semi_expected);
    }
    body_restore_targets(saved);
}

static void body_for()
{
    BodyTargets saved = body_save_targets();
    BasicBlock *brk = bblock_new(), *cont = bblock_new(), *top = bblock_new();
    bool own = settings.flags4 & CFG4_opt_As;
    if (own) {
        sym_push_body_levels();
        func_open_scope();
    }
    token_next();
    if (token_cur.code == tok_lpar)
        token_next();
    else
        err_error(MSG_lpar_expected);
    if (token_cur.code == tok_semi)
        token_next();
    else
        func_expr_or_decl_stmt();
    bblock_jump_to(top);
    if (token_cur.code == tok_semi) {
        token_next();
    } else {
        // C++: the condition may declare a variable, in new levels and a
        // new scope when the statement has none of its own.
        ExprNode *e;
        if (body_cpp() && nwc_lookahead_is_decl() != 2) {
            if (!own) {
                sym_push_body_levels();
                func_open_scope();
                own = true;
            }
            e = (ExprNode *)nwc_declaration(NWC_MODE_condition);
            if (!e)
                e = expr_make_int_const(typenode_basic_types[ty_int], 0);
        } else {
            e = func_expression(1);
        }
        if (body_cpp())
            e = cpp_class_to_builtin(e, 0);
        msc_require_value_type(e);
        msc_warn_assignment(e);
        body_append(e);
        body_expect(tok_semi, MSG_member_semi_expected);
        BasicBlock *body_b = bblock_new();
        body_end_cond(body_b, brk, body_b);
    }
    ExprNode *inc = nullptr;
    if (token_cur.code != tok_rpar)
        inc = func_expression(0);
    body_expect(tok_rpar, MSG_rpar_expected);
    body_st.continue_target = cont;
    body_st.break_target = brk;
    body_substatement(own ? 0 : 2);
    bblock_jump_to(cont);
    body_append(inc);
    bblock_branch_new(top, brk);
    body_restore_targets(saved);
    if (own) {
        func_close_scope();
        body_new_block();
        sym_pop_body_levels();
    }
}

static void body_switch()
{
    token_next();
    if (body_cpp())
        body_st.flags |= BODY_SF_jumps;
    if (token_cur.code == tok_lpar)
        token_next();
    else
        err_error(MSG_lpar_expected);
    bool opened;
    ExprNode *e = body_condition_value(&opened);
    if (body_cpp())
        e = cpp_class_to_builtin(e, 0);
    BasicBlock *saved_break = body_st.break_target;
    BodySwitch *saved_sw = body_st.sw;
    BodySwitch sw = {0, 0, nullptr, 0, nullptr};
    BasicBlock *brk = bblock_new();
    body_st.break_target = brk;
    body_st.sw = &sw;
    uint32_t code = e->type ? tybasic(e->type->ty) : ty_int;
    if (code == ty_enum) {
        e = exp_convert(e, typenode_basic_types[ty_int]);
        code = ty_int;
    } else if (!(ty_attr_table[code] & TYA_integral)) {
        err_error(MSG_integral_expected);
        code = ty_int;
    }
    if (ty_size_table[ty_int] == 4) {
        if (code == ty_int)
            code = ty_long;
        else if (code == ty_uint)
            code = ty_ulong;
    }
    sw.type_code = code;
    body_append(e);
    BasicBlock *sw_block = bblock_cur;
    body_end_as(BK_switch);
    body_expect(tok_rpar, MSG_rpar_expected);
    body_substatement(2);
    if (!sw.default_block)
        sw.default_block = brk;
    list_add_last(sw.default_block, &sw_block->succ);
    uint64_t *table = (uint64_t *)mem_alloc_bytes((sw.count + 1) * sizeof(uint64_t));
    table[0] = (uint64_t)sw.count;
    for (int i = 0; i < sw.count; i++) {
        table[i + 1] = (uint64_t)sw.cases[i].value;
        list_add_last(sw.cases[i].block, &sw_block->succ);
    }
    sw_block->kind_data.case_table = table;
    bblock_jump_to(brk);
    mem_release(sw.cases);
    body_st.sw = saved_sw;
    body_st.break_target = saved_break;
    body_condition_end(opened);
}

static void body_case()
{
    token_next();
    ExprNode *e = func_expression(1);
    BodySwitch *sw = body_st.sw;
    if (!sw) {
        err_error(MSG_not_in_switch);
        expr_free_tree(e);
        body_expect(tok_colon, MSG_colon_expected);
        return;
    }
    uint32_t vcode = e->type ? tybasic(e->type->ty) : ty_int;
    if (settings.ansi && (ty_attr_table[vcode] & TYA_integral) && vcode > sw->type_code)
        err_error(MSG_case_does_not_fit);
    // A switch on a 64-bit type keeps all the bits of its case values, so
    // that values differing only above bit 31 stay distinct.
    bool wide = msc_type_size(sw->type_code) > 4;
    if (ty_attr_table[vcode] & TYA_integral)
        e = exp_convert(e, typenode_basic_types[wide ? sw->type_code : ty_long]);
    e = evalu8_fold(e);
    int64_t value = 0;
    bool ok = e->op == op_const && e->type && (body_attr(e->type) & TYA_integral);
    if (!ok && body_cpp())
        ok = (e = evalu8_fold(expr_inline_const_var(e)))->op == op_const && (body_attr(e->type) & TYA_integral);
    if (!ok) {
        err_error(MSG_int_const_expected);
    } else {
        // A value of a 64-bit expression keeps all its bits.
        value = expr_value_int(e);
        int size = msc_type_size(sw->type_code);
        if (size == 1 || size == 2) {
            uint32_t low = (uint32_t)value;
            uint32_t high = low >> (size * 8);
            uint32_t all = 0xFFFFFFFFu >> (size * 8);
            if (high != 0 && high != all)
                err_error(MSG_case_does_not_fit);
        }
        bool used = false;
        for (int i = 0; i < sw->count; i++)
            if (sw->cases[i].value == value) {
                used = true;
                break;
            }
        if (used) {
            err_error(MSG_case_used, (long)value);
        } else {
            body_new_block();
            if (sw->count == sw->capacity) {
                int n = sw->capacity + 50;
                BodyCase *c = (BodyCase *)mem_alloc_bytes(n * sizeof(BodyCase));
                if (sw->count)
                    memcpy(c, sw->cases, sw->count * sizeof(BodyCase));
                mem_release(sw->cases);
                sw->cases = c;
                sw->capacity = n;
            }
            sw->cases[sw->count++] = BodyCase{value, bblock_cur};
        }
    }
    expr_free_tree(e);
    body_expect(tok_colon, MSG_colon_expected);
}

static void body_default()
{
    token_next();
    body_expect(tok_colon, MSG_colon_expected);
    BodySwitch *sw = body_st.sw;
    if (!sw) {
        err_error(MSG_not_in_switch);
        return;
    }
    if (sw->default_block) {
        err_error(MSG_default_used);
        return;
    }
    body_new_block();
    sw->default_block = bblock_cur;
}

// break, continue and __leave.
static void body_jump_statement(BasicBlock *target, MessageId message)
{
    SourcePos pos = token_srcpos();
    // Reported at the keyword, before the line after the statement is read.
    if (!target)
        err_error(message);
    token_next();
    body_expect(tok_semi, MSG_member_semi_expected);
    if (!target)
        return;
    bblock_cur->pos = pos;
    body_jump_away(target);
}

// The labels of the function.
static BodyLabel *body_find_label(const char *name)
{
    for (int i = 0; i < body_st.label_count; i++)
        if (!strcmp(body_st.labels[i].sym->name, name))
            return &body_st.labels[i];
    return nullptr;
}

static BodyLabel *body_make_label(const char *name)
{
    if (body_st.label_count == body_st.label_capacity) {
        int n = body_st.label_capacity ? body_st.label_capacity * 2 : 8;
        BodyLabel *l = (BodyLabel *)mem_alloc_bytes(n * sizeof(BodyLabel));
        if (body_st.label_count)
            memcpy(l, body_st.labels, body_st.label_count * sizeof(BodyLabel));
        mem_release(body_st.labels);
        body_st.labels = l;
        body_st.label_capacity = n;
    }
    Symbol *s = sym_create(name, sc_label, nullptr);
    s->scope = body_st.func;
    if (body_st.label_level)
        scopestack_add_to_level(s, body_st.label_level);
    BodyLabel *l = &body_st.labels[body_st.label_count++];
    l->sym = s;
    l->block = bblock_new();
    return l;
}

// Whether `head` is `target` or reached from it through the label_context
// links (null counts when the walk ends there).
static bool body_head_reaches(BasicBlock *head, BasicBlock *target)
{
    for (BasicBlock *b = head;; b = b->label_context) {
        if (b == target)
            return true;
        if (!b)
            return false;
    }
}

static void body_goto()
{
    if (body_cpp())
        body_st.flags |= BODY_SF_jumps;
    SourcePos pos = token_srcpos();
    token_next();
    if (token_cur.code != tok_ident) {
        err_error(MSG_ident_expected);
        token_skip_if(tok_semi);
        return;
    }
    BodyLabel *l = body_find_label(token_cur.ident);
    if (!l)
        l = body_make_label(token_cur.ident);
    token_next();
    BasicBlock *b = bblock_cur;
    if (l->sym->info) {
        if (!body_head_reaches(body_st.try_head, l->block->label_context))
            err_error(MSG_goto_into_try, l->sym->name);
    } else {
        b->goto_chain = l->block->goto_chain;
        l->block->goto_chain = b;
        b->label_context = body_st.try_head;
    }
    b->pos = pos;
    body_jump_away(l->block);
    body_expect(tok_semi, MSG_member_semi_expected);
}

Symbol *func_label_symbol(const char *name, BasicBlock **block)
{
    BodyLabel *l = body_find_label(name);
    if (!l)
        l = body_make_label(name);
    if (block)
        *block = l->block;
    return l->sym;
}

BasicBlock *func_label_block(Symbol *label)
{
    for (int i = 0; i < body_st.label_count; i++)
        if (body_st.labels[i].sym == label)
            return body_st.labels[i].block;
    return nullptr;
}

void func_label(const char *name)
{
    BodyLabel *l = body_find_label(name);
    if (l && l->sym->info) {
        err_error(MSG_already_defined, name);
        return;
    }
    if (!l)
        l = body_make_label(name);
    for (BasicBlock *g = l->block->goto_chain; g; g = g->goto_chain)
        if (!body_head_reaches(g->label_context, body_st.try_head))
            err_error(MSG_goto_into_try, name);
    l->block->label_context = body_st.try_head;
    l->sym->info = l->block;
    bblock_jump_to(l->block);
}

static ExprNode *body_result_through_memory(Symbol *f, ExprNode *e);

void func_return()
{
    Symbol *f = body_st.func;
    FuncInfo *fi = f->finfo;
    bool cpp = body_cpp();
    token_next();
    if (f->type->ty & mTYnaked)
        err_error(MSG_naked_return);
    if (body_st.flags & (BODY_SF_in_clause | BODY_SF_out_clause))
        err_error(MSG_return_in_contract);
    TypeNode *ret = f->type->next;
    bool special = fi && (fi->fflags & (FF_ctor | FF_dtor | FF_invariant));
    bool is_void = !ret || tybasic(ret->ty) == ty_void;
    ExprNode *e = nullptr;
    if (token_cur.code == tok_semi) {
        if (cpp && !is_void && !special && tybasic(f->type->ty) != ty_interrupt_func && bblock_last &&
            bblock_last->kind != BK_asm)
            err_error(MSG_no_return_value, body_func_name(f));
    } else {
        if (cpp) {
            e = exp_comma();
            if (!(ret && (body_attr(ret) & TYA_reference)))
                e = exp_decay(e);
            e = evalu8_fold(e);
        } else {
            e = func_expression(1);
        }
        body_st.flags |= BODY_SF_returned;
        if ((is_void || special) && e->type && tybasic(e->type->ty) != ty_void) {
            err_error(MSG_void_no_value);
        } else if (!is_void && !special) {
            e = exp_convert(e, ret);
            ExprNode *a = e;
            while (a->op == op_comma)
                a = a->right;
            Symbol *s = a->op == op_relconst ? a->sym : nullptr;
            if (a->op == op_addr && a->left && a->left->op == op_var)
                s = a->left->sym;
            if (s && s->sclass >= 0 && s->sclass <= sc_max && (sclass_attributes[s->sclass] & SCA_stack) &&
                s->sclass != sc_static)
                err_warning(WARN_return_auto_address, s->name);
            if (body_st.result_sym)
                e = expr_make_binary(op_eq, ret, expr_make_var(body_st.result_sym), e);
            else if (!cpp)
                e = body_result_through_memory(f, e);
            else
                body_rvo_note(e);
        }
    }
    body_append(e);
    if (body_st.return_target) {
        body_jump_away(body_st.return_target);
    } else {
        body_end_as(e ? BK_retexp : BK_ret);
    }
    body_expect(tok_semi, MSG_member_semi_expected);
}

void func_try(int function_try)
{
    Symbol *f = body_st.func;
    if (!(settings.flags3 & CFG3_eh))
        err_error(MSG_compile_with_eh);
    if (f->finfo->fflags2 & FF2_seh)
        err_error(MSG_mix_eh);
    f->finfo->fflags2 |= FF2_cpp_eh;
    token_next();
    if (function_try)
        func_member_initializers(f);
    if (token_cur.code != tok_lbrace) {
        err_error(MSG_lbrace_expected);
        return;
    }
    BasicBlock *t = bblock_new();
    bblock_jump_to(t);
    BasicBlock *saved_ctx = body_st.try_context;
    t->label_context = body_st.try_head;
    body_st.try_head = t;
    BasicBlock *body_first = bblock_new();
    list_add_last(body_first, &t->succ);
    bblock_end_and_next(BK_try, body_first);
    t->try_context = saved_ctx;
    body_first->try_context = t;
    body_st.try_context = t;
    func_statement(1);
    if (function_try) {
        f->finfo->try_first_block = body_first;
        f->finfo->try_last_block = bblock_cur;
    }
    body_st.try_context = saved_ctx;
    BasicBlock *j = bblock_new(), *d = bblock_new();
    body_new_block();
    bblock_cur->try_context = saved_ctx;
    body_jump_away(j);
    bblock_cur->try_context = saved_ctx;
    // The handler part: a block that jumps past the handlers, then the
    // block that makes the exception-object temporary and falls into the
    // first handler.
    sym_push_body_levels();
    func_open_scope();
    body_jump_away(d);
    BasicBlock *k = bblock_cur;
    Symbol *cv_class = eh_cv_class();
    Symbol *cv = cv_class ? sym_new_auto_temp(cv_class->type) : nullptr;
    t->kind_data.eh_cv = cv;
    body_new_block();
    if (token_cur.code != tok_catch)
        err_error(MSG_catch_must_follow);
    bool saw_ellipsis = false;
    std::vector<TypeNode *> caught;
    while (token_cur.code == tok_catch) {
        token_next();
        if (saw_ellipsis)
            err_error(MSG_ellipsis_last);
        BasicBlock *h = bblock_cur;
        h->label_context = t->label_context;
        body_st.try_head = h;
        list_add_last(h, &t->succ);
        if (!caught.empty())
            list_add_last(h, &k->succ);
        sym_push_body_levels();
        func_open_scope();
        if (cv && cv_class->sinfo && cv_class->sinfo->dtor)
            body_append(expr_track_dtor(expr_make_address(cv), nullptr, cv_class->sinfo->dtor));
        body_expect(tok_lpar, MSG_lpar_expected);
        if (token_cur.code == tok_ellipsis)
            saw_ellipsis = true;
        TypeNode *type = eh_catch(cv);
        if (type)
            for (TypeNode *earlier : caught)
                if (earlier && exp_type_match(earlier, type, TM_code_only)) {
                    err_error(MSG_catch_masked);
                    break;
                }
        caught.push_back(type);
        h->kind_data.catch_type = type;
        body_expect(tok_rpar, MSG_rpar_expected);
        BasicBlock *hb = bblock_new();
        list_add_last(hb, &h->succ);
        bblock_end_and_next(BK_catch, hb);
        if (token_cur.code != tok_lbrace)
            err_error(MSG_lbrace_expected);
        else
            func_statement(0);
        body_jump_away(d);
        func_close_scope();
        sym_pop_body_levels();
    }
    bblock_jump_to(d);
    func_close_scope();
    sym_pop_body_levels();
    bblock_jump_to(j);
    body_st.try_head = t->label_context;
}

int func_seh_place()
{
    return (body_st.filter_nesting ? FUNC_in_filter : 0) | (body_st.handler_nesting ? FUNC_in_handler : 0);
}

void func_seh_note_ecode()
{
    if (body_st.filter_block)
        body_st.filter_block->bflags |= BF_seh_ecode;
}

// The store of a try index into the context's try-level field.
static ExprNode *try_level_store(intptr_t index)
{
    TypeNode *i = typenode_basic_types[ty_int];
    ExprNode *field = expr_make_var(seh_context_sym());
    field->offset = (uint32_t)seh_context_size();
    typenode_store(&field->type, i);
    return expr_make_binary(op_eq, i, field, expr_make_int_const(i, index));
}

static void body_seh_try()
{
    Symbol *f = body_st.func;
    token_next();
    if (settings.target_env != ENV_mn) {
        err_error(MSG_try_model);
        return;
    }
    if (f->finfo->fflags2 & FF2_cpp_eh)
        err_error(MSG_mix_eh);
    seh_declare_context();
    BasicBlock *saved_leave = body_st.leave_target;
    BasicBlock *saved_ctx = body_st.try_context;
    BasicBlock *l = bblock_new();
    body_st.leave_target = l;
    BasicBlock *s = bblock_new();
    bblock_jump_to(s);
    s->outer_index = body_st.try_index;
    s->kind_data.try_index = body_st.next_try_index++;
    body_st.try_index = s->kind_data.try_index;
    body_append(try_level_store(s->kind_data.try_index));
    BasicBlock *first = bblock_new();
    list_add_last(first, &s->succ);
    bblock_end_and_next(BK_seh_try, first);
    first->try_context = s;
    body_st.try_context = s;
    body_substatement(1);
    body_append(try_level_store(s->outer_index));
    list_add_last(l, &bblock_cur->succ);
    body_st.leave_target = saved_leave;
    body_st.try_context = saved_ctx;
    if (token_cur.code == tok_except) {
        token_next();
        bblock_end_and_next(BK_goto, nullptr);
        for (BasicBlock *b = s->next; b; b = b->next)
            if (b->try_context == s)
                b->try_context = saved_ctx;
        BasicBlock *fb = bblock_cur;
        body_expect(tok_lpar, MSG_lpar_expected);
        BasicBlock *saved_filter = body_st.filter_block;
        body_st.filter_block = fb;
        body_st.filter_nesting++;
        ExprNode *e = func_expression(1);
        body_st.filter_nesting--;
        e = exp_convert(e, typenode_basic_types[ty_int]);
        body_append(e);
        body_expect(tok_rpar, MSG_rpar_expected);
        list_add_last(fb, &s->succ);
        body_end_as(BK_seh_filter);
        BasicBlock *h = bblock_cur;
        list_add_last(h, &s->succ);
        BasicBlock *hb = bblock_new();
        list_add_last(hb, &h->succ);
        bblock_end_and_next(BK_seh_handler, hb);
        body_append(try_level_store(s->outer_index));
        body_st.handler_nesting++;
        body_substatement(1);
        body_st.handler_nesting--;
        body_st.filter_block = saved_filter;
        body_st.try_index = s->outer_index;
        bblock_jump_to(l);
    } else if (token_cur.code == tok_finally) {
        token_next();
        bblock_end_and_next(BK_goto, l);
        l->try_context = saved_ctx;
        body_st.try_index = s->outer_index;
        list_add_last(l, &s->succ);
        BasicBlock *fb = bblock_new();
        list_add_last(fb, &l->succ);
        bblock_end_and_next(BK_finally, fb);
        body_substatement(1);
        BasicBlock *e = bblock_new();
        bblock_jump_to(e);
        BasicBlock *x = bblock_new();
        list_add_last(x, &l->succ);
        list_add_last(x, &e->succ);
        bblock_end_and_next(BK_finally_end, x);
    } else {
        err_error(MSG_finally_or_except);
        bblock_end_and_next(BK_goto, l);
        l->try_context = saved_ctx;
        body_st.try_index = s->outer_index;
    }
}

// Names inside a __with statement are looked up first as members of the
// object's class.
static Symbol *body_with_lookup(const char *name, void *root)
{
    Symbol *cls = (Symbol *)root;
    return cls && cls->sinfo ? sym_tree_find(name, cls->sinfo->member_table) : nullptr;
}

// The objects of the open __with statements, innermost last, each with the
// level that looks names up as its members.
struct BodyWith {
    ScopeLevel *level;
    ExprNode *object;
};
static std::vector<BodyWith> body_withs;

// A run that ended inside a __with statement leaves its entry behind.
static void body_withs_reset()
{
    body_withs.clear();
}

ExprNode *func_with_object(ScopeLevel *level)
{
    for (size_t i = body_withs.size(); i-- > 0;)
        if (body_withs[i].level == level)
            return expr_copy_tree(body_withs[i].object);
    return nullptr;
}

static void body_with()
{
    token_next();
    if (token_cur.code != tok_lpar) {
        err_error(MSG_lpar_expected_after, "__with");
        return;
    }
    token_next();
    ExprNode *e = func_expression(0);
    bool is_struct = e->type && tybasic(e->type->ty) == ty_struct && e->type->tag;
    if (!is_struct)
        err_error(MSG_not_struct);
    body_expect(tok_rpar, MSG_rpar_expected);
    ExprNode *object = nullptr;
    if (is_struct) {
        TypeNode *t = e->type;
        if (e->op == op_var) {
            object = expr_copy_tree(e);
        } else {
            // The object's address is kept in an automatic temporary; the
            // scope object is the temporary dereferenced.
            TypeNode *pt = msc_pointer_to(t);
            Symbol *tmp = sym_new_auto_temp(pt);
            object = expr_make_unary(op_ind, t, expr_make_var(tmp));
            e = expr_make_binary(op_eq, pt, expr_make_var(tmp), expr_make_unary(op_addr, pt, e));
        }
    }
    body_append(e);
    if (is_struct) {
        scopestack_push(object->type->tag, body_with_lookup, SCOPE_statement);
        body_withs.push_back({scope_stack, object});
    }
    body_substatement(1);
    body_new_block();
    if (is_struct) {
        if (!(scope_stack->kind & SCOPE_statement) || body_withs.empty() || body_withs.back().level != scope_stack)
            func_assert(FUNC_IE_body_with);
        expr_free_tree(body_withs.back().object);
        body_withs.pop_back();
        scopestack_pop();
    }
}

static void body_debug()
{
    token_next();
    if (!(settings.debug_checks & DBG_debug)) {
        token_free_list(token_collect_list(1));
        token_next();
        if (token_cur.code == tok_else) {
            token_next();
            func_statement(1);
        }
        return;
    }
    if (token_cur.code == tok_lpar) {
        token_push_back();
        token_cur.code = tok_if;
        body_if();
        return;
    }
    func_statement(1);
    if (token_cur.code == tok_else) {
        token_next();
        token_free_list(token_collect_list(1));
        token_next();
    }
}

// Whether the identifier that is current is followed by ":".
static bool body_is_label()
{
    // "::" is a token of its own, so a single colon after the name can only
    // be a label's.
    return token_peek() == tok_colon;
}

// Nested statements are bounded so that hostile input cannot exhaust the
// stack: past the bound a statement is reported and its tokens are passed
// over without being parsed.
enum : int { BODY_MAX_NESTING = 1000 };

static int body_statement(int scope_mode);

int func_statement(int scope_mode)
{
    if (body_nesting >= BODY_MAX_NESTING) {
        err_error(MSG_statement_expected);
        if (token_cur.code != tok_rbrace) {
            token_free_list(token_collect_list(0));
            token_next();
        }
        return 0;
    }
    body_nesting++;
    int r = body_statement(scope_mode);
    body_nesting--;
    return r;
}

static int body_statement(int scope_mode)
{
    if (ee_pending)
        ee_parse_expression();
    for (;;) {
        switch (token_cur.code) {
        case tok_lbrace: {
            bool levels = !body_cpp() || scope_mode != 0;
            if (levels) {
                sym_push_body_levels();
                if (scope_mode == 2)
                    scope_stack->kind |= SCOPE_check_outer;
            }
            if (body_cpp())
                body_new_block();
            func_compound();
            token_next();
            if (levels)
                sym_pop_body_levels();
            break;
        }
        case tok_semi:
            token_next();
            break;
        case tok_rbrace:
            // The brace is left to the compound statement it closes.
            err_error(MSG_statement_expected);
            break;
        case tok_eof:
            err_error(MSG_expr_expected);
            err_report_fatal(MSG_premature_eof);
        case tok_if: body_if(); break;
        case tok_while: body_while(); break;
        case tok_do: body_do(); break;
        case tok_for: body_for(); break;
        case tok_switch: body_switch(); break;
        case tok_case: body_case(); continue;
        case tok_default: body_default(); continue;
        case tok_break:
            body_jump_statement(body_st.break_target, MSG_break_outside);
            break;
        case tok_continue:
            body_jump_statement(body_st.continue_target, MSG_continue_outside);
            break;
        case tok_leave:
            body_jump_statement(body_st.leave_target, MSG_leave_outside);
            break;
        case tok_goto: body_goto(); break;
        case tok_return: func_return(); break;
        case tok_try:
            if (!body_cpp())
                goto other;
            func_try(0);
            break;
        case tok__try: body_seh_try(); break;
        case tok_with: body_with(); break;
        case tok_debug: body_debug(); break;
        case tok_asm:
            body_st.flags |= (unsigned)iasm_statement(4);
            break;
        case tok__asm:
            body_st.flags |= (unsigned)iasm_statement(2);
            break;
        case tok_ident:
            if (body_is_label()) {
                char name[TOKEN_IDENT_BUF];
                snprintf(name, sizeof name, "%s", token_cur.ident);
                token_next();
                token_next();
                func_label(name);
                continue;
            }
            goto other;
        default:
        other:
            func_expr_or_decl_stmt();
            break;
        }
        break;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Function definitions

void func_promote_type(TypeNode **slot)
{
    TypeNode *t = *slot;
    uint32_t code = tybasic(t->ty);
    bool int2 = ty_size_table[ty_int] == 2;
    switch (code) {
    case ty_bool: case ty_char: case ty_schar: case ty_uchar: case ty_short:
        typenode_store(slot, typenode_basic_types[ty_int]);
        break;
    case ty_char16: case ty_wchar: case ty_ushort:
        typenode_store(slot, typenode_basic_types[int2 ? ty_uint : ty_int]);
        break;
    case ty_float:
        typenode_store(slot, typenode_basic_types[ty_double]);
        break;
    case ty_array:
        func_assert(FUNC_IE_func_promote_type);
    default:
        break;
    }
}

ExprNode *func_line_of(ExprNode *e)
{
    return e;
}

// How a function returns its result: 2 when the caller passes the address
// of the result (a struct that does not fit in registers), else 1.
// Makes the parameter symbols of a prototyped function in the body level.
static void body_declare_params(Symbol *f)
{
    bool cpp = body_cpp();
    // A function whose arguments are pushed in declaration order has its
    // parameters entered in the local table last first.
    bool reversed = (ty_attr_table[tybasic(f->type->ty)] & TYA_pascal_order) != 0;
    std::vector<Symbol *> params;
    for (Param *p = f->type->params; p; p = p->next) {
        if (!p->type || tybasic(p->type->ty) == ty_void)
            continue;
        char buf[32];
        const char *name = p->name;
        if (!name || !*name) {
            if (!cpp)
                err_error(MSG_no_ident_for_declarator);
            snprintf(buf, sizeof buf, "_param__P%d", ++body_st.unnamed_params);
            name = buf;
        }
        Symbol *s = p->sym;
        if (!s || strcmp(s->name, name)) {
            s = sym_create(name, sc_parameter, p->type);
        } else {
            s->sclass = sc_parameter;
        }
        s->scope = f;
        scopestack_add(s, SCOPE_function);
        if (reversed)
            params.push_back(s);
        else
            sym_table_add(s);
    }
    for (size_t i = params.size(); i-- > 0;)
        sym_table_add(params[i]);
}

// Declares the names of an old-style identifier list as parameters and
// matches their promoted types against a prototype of the function.
static void body_kr_params(Symbol *f)
{
    bool proto = (f->type->tflags & TF_prototype) != 0;
    Param *pp = proto ? f->type->params : nullptr;
    bool int2 = ty_size_table[ty_int] == 2;
    for (Param *p = nwc_kr_params; p; p = p->next) {
        if (!p->name)
            continue;
        TypeNode *t = p->type ? p->type : typenode_basic_types[ty_int];
        if (tybasic(t->ty) == ty_array)
            func_assert(FUNC_IE_body_kr_params);
        Symbol *s = sym_create(p->name, sc_parameter, t);
        s->scope = f;
        scopestack_add(s, SCOPE_function);
        sym_table_add(s);
        if (tybasic(t->ty) == ty_float && !(t->ty & ~TY_MASK_CODE)) {
            // A float arrives as double: the prologue converts it back.
            ExprNode *arrived = expr_make_var(s);
            expr_replace_type(arrived, typenode_basic_types[ty_double]);
            ExprNode *back = expr_make_binary(op_eq, t, expr_make_var(s), exp_implicit_cast(t, arrived));
            f->finfo->prologue = expr_join_comma(f->finfo->prologue, back);
        }
        // The list keeps the promoted type: the type of the argument the
        // function receives, which a prototype made from the list gives.
        if (!(ty_attr_table[tybasic(t->ty)] & TYA_pointer)) {
            TypeNode *promoted = t;
            promoted->refcount++;
            func_promote_type(&promoted);
            typenode_store(&p->type, promoted);
            typenode_release(promoted);
        } else if (!p->type) {
            typenode_store(&p->type, t);
        }
        if (!proto)
            continue;
        if (!pp || (pp->type && tybasic(pp->type->ty) == ty_void)) {
            if (settings.ansi)
                err_type_mismatch(MSG_type_mismatch_prototype, t, nullptr, p->name);
            pp = nullptr;
            continue;
        }
        TypeNode *promoted = t;
        promoted->refcount++;
        if (!(ty_attr_table[tybasic(t->ty)] & TYA_pointer))
            func_promote_type(&promoted);
        if (pp->type && !exp_type_match(promoted, pp->type, TM_exact)) {
            uint32_t code = tybasic(t->ty);
            uint32_t small = code == ty_ushort && int2 ? ty_uint : ty_int;
            if ((ty_attr_table[code] & TYA_small_int) && tybasic(pp->type->ty) == small &&
                !(pp->type->ty & ~TY_MASK_CODE)) {
                if (settings.ansi) {
                    ByteBuffer text;
                    err_error(MSG_prototype_should_be, p->name, typetext_of_type(promoted, &text));
                }
            } else {
                err_type_mismatch(MSG_type_mismatch_prototype, t, pp->type, p->name);
            }
        }
        typenode_release(promoted);
        pp = pp->next;
    }
    // An unprototyped definition becomes prototyped with its list.
    if (!proto && (settings.flags3 & CFG3_autoprototype) && !f->type->params) {
        f->type->params = nwc_kr_params;
        f->type->tflags |= TF_prototype;
        nwc_kr_params = nullptr;
        return;
    }
    paramlist_free(&nwc_kr_params);
}

// C++: a constructor of a class with virtual bases gets the hidden int
// parameter "$initVBases", after the declared parameters for a member
// function type, else before them.
static void body_declare_vbase_flag(Symbol *f)
{
    FuncInfo *fi = f->finfo;
    Symbol *cls = fi->member_of;
    if (!(fi->fflags & FF_ctor) || !cls || !cls->sinfo || !cls->sinfo->vbases)
        return;
    Symbol *s = sym_create("$initVBases", sc_parameter, typenode_basic_types[ty_int]);
    s->scope = f;
    scopestack_add(s, SCOPE_function);
    sym_table_add(s);
}

// The hidden result pointer of a function returning through the caller's
// object: "__TMP" and the number of the run.
static void body_return_temporary(Symbol *f)
{
    if (exp_return_method(f->type) != 2)
        return;
    body_tmp_counter++;
    // The buffer holds any counter value.
    char name[sizeof "__TMP" + 3 * sizeof(unsigned)];
    snprintf(name, sizeof name, "__TMP%u", body_tmp_counter);
    // The caller passes the address of its object: the parameter holds a
    // pointer, the type of the argument the call pushes.
    Symbol *s = sym_create(name, sc_parameter, exp_return_type_copy(f->type));
    s->flags |= 0x204;
    s->scope = f;
    sym_table_add(s);
    body_st.result_ptr = s;
}

// The value of a return in C whose result goes back through memory: stored
// through the hidden result pointer (method 2) or into a new static
// temporary (method 4), and that object's address is what is returned.
static ExprNode *body_result_through_memory(Symbol *f, ExprNode *e)
{
    TypeNode *ret = f->type->next;
    int method = exp_return_method(f->type);
    Symbol *target = nullptr;
    if (method == 2)
        target = body_st.result_ptr;
    else if (method == 4)
        target = sym_new_temp(sc_static, ret);
    if (!target)
        return e;
    unsigned op = tybasic(ret->ty) == ty_struct ? op_streq : op_eq;
    if (method == 2) {
        // Through the hidden result pointer, which is also what is returned.
        ExprNode *object = expr_make_unary(op_ind, ret, expr_make_var(target));
        ExprNode *store = expr_make_binary(op, ret, object, e);
        return expr_join_comma(store, expr_make_var(target));
    }
    ExprNode *store = expr_make_binary(op, ret, expr_make_var(target), e);
    ExprNode *address = expr_make_unary(op_addr, msc_pointer_to(ret), expr_make_var(target));
    return expr_join_comma(store, address);
}

// A return of the function: a plain automatic variable, the same at every
// return, keeps the return-value optimisation possible; anything else
// cancels it.
static void body_rvo_note(ExprNode *e)
{
    if (!body_st.result_ptr || body_st.rvo_cancelled)
        return;
    Symbol *v = e && e->op == op_var && e->offset == 0 ? e->sym : nullptr;
    if (v && (v->sclass == sc_auto || v->sclass == sc_register) && !(v->flags & SFL_temp) &&
        (!body_st.rvo_var || body_st.rvo_var == v)) {
        body_st.rvo_var = v;
        list_add_last(e, &body_st.rvo_returns);
        return;
    }
    list_release(&body_st.rvo_returns);
    body_st.rvo_var = nullptr;
    body_st.rvo_cancelled = true;
}

// The object at the hidden result pointer plus an offset: its address or
// its value.
static ExprNode *rvo_address(Symbol *result, TypeNode *type, uint32_t offset)
{
    ExprNode *p = expr_make_var(result);
    TypeNode *pt = msc_pointer_to(type);
    if (offset)
        return expr_make_binary(op_add, pt, p, expr_make_int_const(typenode_basic_types[ty_int], offset));
    typenode_store(&p->type, pt);
    return p;
}

static void rvo_replace(ExprNode *e, Symbol *v, Symbol *result, int depth)
{
    if (!e || depth > 100000)
        return;
    if (e->op == op_addr && e->left && e->left->op == op_var && e->left->sym == v) {
        ExprNode *a = rvo_address(result, e->left->type, e->left->offset);
        TypeNode *keep = e->type;
        e->type = nullptr;
        expr_free_tree(e->left);
        expr_copy_node(e, a);
        if (a->type)
            a->type = nullptr;
        a->left = a->right = nullptr;
        expr_free_tree(a);
        typenode_store(&e->type, keep);
        typenode_release(keep);
        return;
    }
    if (e->op == op_var && e->sym == v) {
        ExprNode *a = rvo_address(result, e->type, e->offset);
        e->op = op_ind;
        e->sym = nullptr;
        e->offset = 0;
        e->left = a;
        e->right = nullptr;
        return;
    }
    if (op_is_binary(e->op)) {
        rvo_replace(e->left, v, result, depth + 1);
        rvo_replace(e->right, v, result, depth + 1);
    } else if (op_is_unary(e->op)) {
        rvo_replace(e->left, v, result, depth + 1);
    }
}

// At the end of the body: the candidate lives in the caller's object.
static void body_rvo_apply(Symbol *f)
{
    Symbol *v = body_st.rvo_var;
    Symbol *result = body_st.result_ptr;
    if (!v || !result || body_st.rvo_cancelled || !body_st.rvo_returns) {
        list_release(&body_st.rvo_returns);
        return;
    }
    // Each return of the variable returns the hidden result pointer, as a
    // function returning through the caller's object does.
    for (ListCell *c = body_st.rvo_returns; c; c = c->next) {
        ExprNode *e = (ExprNode *)c->data;
        TypeNode *old = e->type;
        e->type = nullptr;
        e->sym = result;
        e->offset = 0;
        typenode_store(&e->type, result->type);
        typenode_release(old);
    }
    list_release(&body_st.rvo_returns);
    for (BasicBlock *b = bblock_start; b; b = b->next)
        rvo_replace(b->expr, v, result, 0);
    v->flags |= SFL_no_dtor;
    TypeNode *t = msc_strip_arrays(v->type);
    if (tybasic(t->ty) == ty_struct && t->tag && t->tag->sinfo && t->tag->sinfo->dtor)
        f->finfo->fflags2 |= FF2_result_dtor;
    body_st.rvo_var = nullptr;
}

// Reads the outermost block with its contract clauses.
static void body_outermost()
{
    Symbol *f = body_st.func;
    body_st.return_target = nullptr;
    body_st.result_sym = nullptr;
    func_open_scope();
    bool clause = false;
    if (token_cur.code == tok_in) {
        clause = true;
        token_next();
        if (token_cur.code != tok_lbrace) {
            err_error(MSG_lbrace_expected);
        } else if (settings.debug_checks & DBG_in) {
            body_st.flags |= BODY_SF_in_clause;
            func_statement(1);
            body_st.flags &= ~BODY_SF_in_clause;
        } else {
            token_free_list(token_collect_list(0));
            token_next();
        }
    }
    BasicBlock *out_last = nullptr;
    if (token_cur.code == tok_out) {
        clause = true;
        token_next();
        TypeNode *ret = f->type->next;
        bool is_void = !ret || tybasic(ret->ty) == ty_void;
        char result_name[TOKEN_IDENT_BUF];
        snprintf(result_name, sizeof result_name, "%s", "__result");
        if (token_cur.code == tok_lpar) {
            token_next();
            if (token_cur.code == tok_ident) {
                if (is_void)
                    err_error(MSG_void_no_value);
                snprintf(result_name, sizeof result_name, "%s", token_cur.ident);
                token_next();
            } else {
                err_error(MSG_ident_expected);
            }
            body_expect(tok_rpar, MSG_rpar_expected);
        }
        if (settings.debug_checks & DBG_out) {
            // The clause runs at every return: returns jump to its first
            // block, which is kept out of the list until the body ends.
            body_st.flags |= BODY_SF_out_clause;
            BasicBlock *saved = bblock_cur;
            BasicBlock *r = bblock_new();
            r->obj_start = func_local_objects.count;
            r->try_context = saved->try_context;
            body_st.return_target = r;
            bblock_cur = r;
            sym_push_body_levels();
            if (!is_void) {
                TypeNode *t;
                if (exp_return_method(f->type) == 1) {
                    t = typenode_copy(ret);
                    t->ty |= mTYconst;
                } else {
                    t = msc_reference_to(ret);
                    t->ty |= mTYconst;
                }
                Symbol *v = sym_create(result_name, sc_auto, t);
                v->scope = f;
                scopestack_add(v, SCOPE_function);
                sym_table_add(v);
                body_st.result_sym = v;
            }
            if (token_cur.code != tok_lbrace) {
                err_error(MSG_lbrace_expected);
            } else {
                func_statement(0);
            }
            if (body_st.result_sym) {
                body_append(exp_deref_reference(expr_make_var(body_st.result_sym)));
                bblock_end_and_next(BK_retexp, nullptr);
            }
            sym_pop_body_levels();
            out_last = bblock_cur;
            bblock_cur = saved;
            body_st.flags &= ~BODY_SF_out_clause;
        } else if (token_cur.code != tok_lbrace) {
            err_error(MSG_lbrace_expected);
        } else {
            token_free_list(token_collect_list(0));
            token_next();
        }
    }
    if (clause) {
        if (token_cur.code != tok_body)
            err_error(MSG_body_after_contract);
        token_next();
    }
    FuncInfo *fi = f->finfo;
    if ((fi->fflags & FF_invariant) && !(settings.debug_checks & DBG_invariant)) {
        // Class invariants are compiled only with the invariant checks on.
        if (token_cur.code == tok_lbrace)
            token_free_list(token_collect_list(0));
    } else if (token_cur.code == tok_try && body_cpp()) {
        func_try(1);
    } else {
        if (body_cpp())
            func_member_initializers(f);
        if (token_cur.code != tok_lbrace) {
            err_error(MSG_lbrace_expected);
            token_skip_to(tok_lbrace);
        }
        if (token_cur.code == tok_lbrace)
            func_compound();
    }
    if (body_st.return_target) {
        // The body falls into the __out chain, whose last block goes on.
        bblock_jump_to(body_st.return_target);
        bblock_cur = out_last;
    }
    func_close_scope();
}

// One entry of a constructor's member-initializer list.
struct BodyMemberInit {
    Symbol *target;      // member or base class tag
    ListCell *args;      // argument expressions
};

// A name of the member-initializer list: a member of the class, failing
// that a direct base of that name, failing that any visible name.
static Symbol *body_initializer_name(Symbol *cls, const char *name)
{
    StructInfo *si = cls && cls->sinfo ? cls->sinfo : nullptr;
    if (si) {
        if (Symbol *m = sym_tree_find(name, si->member_table))
            return m;
        for (BaseClass *b = si->bases; b; b = b->next)
            if (b->base_sym && !strcmp(b->base_sym->name, name))
                return b->base_sym;
    }
    return scopestack_lookup(name, SCOPE_mask_cpp | SCOPE_class);
}

void func_member_initializers(Symbol *ctor)
{
    FuncInfo *fi = ctor->finfo;
    bool is_ctor = fi && (fi->fflags & FF_ctor);
    Symbol *cls = fi ? fi->member_of : nullptr;
    if (token_cur.code == tok_colon && !is_ctor) {
        err_error(MSG_not_ctor, cpp_pretty_name(ctor));
        token_skip_to(tok_lbrace);
        return;
    }
    if (!is_ctor)
        return;
    int count = 0, capacity = 0;
    BodyMemberInit *list = nullptr;
    if (token_cur.code == tok_colon) {
        do {
            token_next();
            Symbol *target = nullptr;
            bool resolved = true;
            const char *shown = nullptr;
            char name[TOKEN_IDENT_BUF];
            name[0] = 0;
            if (token_cur.code == tok_colcol) {
                token_next();
                if (token_cur.code != tok_ident) {
                    err_error(MSG_ident_expected);
                    resolved = false;
                } else {
                    snprintf(name, sizeof name, "%s", token_cur.ident);
                    target = scopestack_lookup(name, SCOPE_global);
                    token_next();
                }
            } else if (token_cur.code == tok_ident) {
                snprintf(name, sizeof name, "%s", token_cur.ident);
                target = body_initializer_name(cls, name);
                token_next();
            } else if (token_cur.code == tok_lpar) {
                BaseClass *b = cls && cls->sinfo ? cls->sinfo->bases : nullptr;
                if (!b) {
                    err_error(MSG_bad_member_init, cls ? cls->name : ctor->name);
                    resolved = false;
                } else {
                    target = b->base_sym;
                }
            } else {
                err_error(MSG_bad_member_init, cls ? cls->name : ctor->name);
                break;
            }
            if (resolved && name[0]) {
                shown = name;
                if (target && target->sclass == sc_typedef && target->type &&
                    tybasic(target->type->ty) == ty_struct)
                    target = target->type->tag;
                if (!target) {
                    err_error(MSG_undefined_ident, name);
                    resolved = false;
                } else if (target->sclass != sc_member && target->sclass != sc_field &&
                           target->sclass != sc_struct) {
                    err_error(MSG_no_member_init, name);
                    resolved = false;
                }
            }
            if (token_cur.code != tok_lpar) {
                err_error(MSG_lpar_expected_after, "base/member class");
                break;
            }
            token_next();
            if (!resolved) {
                int depth = 0;
                while (token_cur.code != tok_eof && !(token_cur.code == tok_rpar && depth == 0)) {
                    if (token_cur.code == tok_lpar)
                        depth++;
                    else if (token_cur.code == tok_rpar)
                        depth--;
                    token_next();
                }
                body_expect(tok_rpar, MSG_rpar_expected);
                continue;
            }
            bool seen = false;
            for (int i = 0; i < count; i++)
                if (list[i].target == target)
                    seen = true;
            if (seen)
                err_error(MSG_init_seen, shown ? shown : target->name);
            ListCell *args = nullptr;
            exp_arg_list(&args);
            body_expect(tok_rpar, MSG_rpar_expected);
            if (count == capacity) {
                capacity = capacity ? capacity * 2 : 8;
                BodyMemberInit *n = (BodyMemberInit *)mem_alloc_bytes(capacity * sizeof(BodyMemberInit));
                if (count)
                    memcpy(n, list, count * sizeof(BodyMemberInit));
                mem_release(list);
                list = n;
            }
            list[count++] = BodyMemberInit{target, args};
        } while (token_cur.code == tok_comma);
    }
    // Const and reference members must be initialized by the list.
    if (cls && cls->sinfo) {
        for (ListCell *c = cls->sinfo->members; c; c = c->next) {
            Symbol *m = (Symbol *)c->data;
            if ((m->sclass != sc_member && m->sclass != sc_field) || !m->type)
                continue;
            uint32_t code = tybasic(m->type->ty);
            bool needs = (ty_attr_table[code] & TYA_reference) ||
                         ((m->type->ty & mTYconst) && code != ty_struct);
            if (!needs)
                continue;
            bool given = false;
            for (int i = 0; i < count; i++)
                if (list[i].target == m)
                    given = true;
            if (!given)
                err_error(MSG_needs_init, cpp_pretty_name(m));
        }
    }
    // The constructor prologue is built from the list, which it releases.
    ListCell *inits = nullptr;
    for (int i = 0; i < count; i++) {
        CppMemberInit *mi = (CppMemberInit *)mem_alloc_bytes(sizeof(CppMemberInit));
        *mi = CppMemberInit{list[i].target, list[i].args};
        list_add_last(mi, &inits);
    }
    mem_release(list);
    cpp_ctor_prologue(ctor, inits);
}

// The scopes that enclose a function, pushed for its body. At the global
// level all of them are pushed. Inside a namespace's definition that
// encloses the function (a member body compiled at the end of a class that
// stands in the namespace, or a member defined outside its class there) the
// namespaces up to the open one are already on the stack, and only the
// entities inside it are pushed. Inside a namespace that does not enclose it
// (the members of an instance of a template from another namespace, compiled
// where the instance is needed) the stack is set to the global level and all
// of them are pushed; *restore is then the level to go back to afterwards.
// Returns the number of levels pushed.
static int body_push_enclosing(Symbol *f, ScopeLevel **restore)
{
    *restore = nullptr;
    if (scope_stack->kind == SCOPE_global)
        return scopestack_push_enclosing(f);
    if (scope_stack->kind != SCOPE_namespace) {
        // The scopes around the class are on the stack already (the members
        // of a class-template instance are compiled in the template's
        // enclosing scopes and its arguments): the class's own level is
        // pushed when it is missing, so that its members come before those
        // of the classes around it.
        Symbol *cls = f->scope;
        if (!cls || cls->sclass != sc_struct || !cls->sinfo)
            return 0;
        for (ScopeLevel *l = scope_stack; l; l = l->outer)
            if ((l->kind & (SCOPE_class | SCOPE_member_body)) && l->root == cls)
                return 0;
        scopestack_push_class(cls);
        return 1;
    }
    Symbol *open = (Symbol *)scope_stack->root;
    ListCell *list = scopestack_enclosing_list(f);
    ListCell *c = list;
    while (c && c->data != open)
        c = c->next;
    if (!c && list) {
        list_release(&list);
        ScopeLevel *file = scopestack_find_level(SCOPE_global);
        if (!file)
            return 0;
        *restore = scope_stack;
        scopestack_set_top(file);
        return scopestack_push_enclosing(f);
    }
    int n = 0;
    for (c = c ? c->next : nullptr; c; c = c->next) {
        Symbol *e = (Symbol *)c->data;
        if (e->sclass == sc_struct && e->sinfo && e->sinfo->template_sym) {
            Symbol *t = e->sinfo->template_sym;
            template_push_args(t->tinfo ? t->tinfo->tparams : nullptr, e->sinfo->template_args);
            n++;
        }
        scopestack_push_symbol(e);
        n++;
    }
    list_release(&list);
    return n;
}

// The body of a function-template instance or of a member of a
// class-template instance (or of a class nested in one) is compiled where
// the instance is needed, not where it is written: no namespace being
// defined there encloses it.
static bool body_is_instance(Symbol *f)
{
    if (f->finfo && (f->finfo->fflags & FF_template_inst))
        return true;
    for (Symbol *cls = f->finfo ? f->finfo->member_of : nullptr; cls && cls->sclass == sc_struct;
         cls = cls->scope)
        if (cls->sinfo && cls->sinfo->template_sym && cls->sinfo->template_sym->sclass == sc_template)
            return true;
    return false;
}

void func_parse_body(Symbol *f)
{
    bool cpp = body_cpp();
    if (cpp && !body_is_instance(f))
        nspace_check_enclosing(f);
    if (f->flags & SFL_defined) {
        err_error(MSG_already_defined, body_func_name(f));
        // The body is passed over up to its closing '}'.
        if (token_cur.code != tok_rbrace)
            token_free_list(token_collect_list(0));
        return;
    }
    f->flags |= SFL_defined;
    if (!f->finfo)
        func_assert(FUNC_IE_func_parse_body_no_finfo);
    if (!(ty_attr_table[tybasic(f->type->ty)] & TYA_function))
        func_assert(FUNC_IE_func_parse_body_no_ty_attr_table);
    file_check_interrupt();
    if (settings.verbosity == 2)
        printf("%s\n", f->name);
    FuncInfo *fi = f->finfo;

    // The statement context starts empty for every function.
    body_st = BodyState{};
    body_st.func = f;
    sym_current_function = f;
    int pushed = 0;
    ScopeLevel *restore_top = nullptr;
    if (cpp && f->scope && scope_stack)
        pushed = body_push_enclosing(f, &restore_top);
    scopestack_push(nullptr, sym_tree_find, SCOPE_block);
    body_st.label_level = scope_stack;
    sym_push_body_levels();

    nwc_level = 1;
    body_st.try_index = -1;
    body_st.flags = 0;
    body_st.nested_queued = false;
    while (nwc_kr_params && token_cur.code != tok_lbrace && token_cur.code != tok_eof &&
           token_cur.code != tok_in && token_cur.code != tok_out && token_cur.code != tok_try &&
           token_cur.code != tok_colon) {
        if (!nwc_declaration(NWC_MODE_block)) {
            err_error(MSG_lbrace_expected);
            token_skip_to(tok_lbrace);
            break;
        }
    }
    bool kr = nwc_kr_params != nullptr;
    if (kr)
        body_kr_params(f);

    if ((f->type->ty & TY_MASK_CODE) == ty_far16_pascal_func)
        err_error(MSG_far16_extern);
    if ((f->type->ty & mTYimport) && f->sclass != sc_inline && f->sclass != sc_sinline && f->sclass != sc_einline)
        err_error(MSG_dllimport_body);

    body_return_temporary(f);
    bool member_type = tybasic(f->type->ty) == ty_member_func;
    if (cpp && !member_type)
        body_declare_vbase_flag(f);
    if (!kr)
        body_declare_params(f);
    if (cpp && member_type)
        body_declare_vbase_flag(f);
    if (cpp && fi->member_of && fi->member_of->type && !(fi->fflags & FF_static_member))
        cpp_declare_this(f, fi->member_of);

    BasicBlock *first = bblock_new();
    bblock_start = bblock_cur = first;
    bblock_last = nullptr;
    first->obj_start = func_local_objects.count;
    body_append(fi->prologue);
    fi->prologue = nullptr;
    nwc_level = 2;
    body_outermost();

    bool entry = (fi->fflags2 & FF2_entry_point) != 0;
    if (entry)
        body_st.flags |= BODY_SF_returned;
    bblock_end_function(entry);
    for (int i = 0; i < body_st.label_count; i++) {
        // A label that was never defined keeps its block out of the list;
        // it is linked at the end so that the list owns it.
        BodyLabel *l = &body_st.labels[i];
        if (!l->sym->info) {
            BasicBlock *b = bblock_start;
            while (b->next)
                b = b->next;
            b->next = l->block;
            l->block->kind = BK_ret;
        }
    }
    mem_release(body_st.scopes);
    body_st.scopes = nullptr;
    body_st.scope_count = body_st.scope_capacity = 0;
    nwc_level = 0;
    sym_pop_body_levels();
    sym_free_tree((Symbol *)scopestack_pop());
    body_st.label_level = nullptr;
    if (pushed)
        scopestack_pop_n(pushed);
    if (restore_top)
        scopestack_set_top(restore_top);

    TypeNode *ret = f->type->next;
    if (cpp && ret && tybasic(ret->ty) != ty_void && !(fi->fflags & (FF_ctor | FF_dtor | FF_invariant)) &&
        !(body_st.flags & BODY_SF_returned) && tybasic(f->type->ty) != ty_interrupt_func) {
        if (settings.ansi)
            err_error(MSG_implied_return, cpp_pretty_name(f));
        else
            err_warning(WARN_implied_return, cpp_pretty_name(f));
    }

    bblock_number_all();
    if (cpp)
        body_rvo_apply(f);
    if (cpp && !err_count && ((body_st.flags & BODY_SF_jumps) || body_has_dtor_objects()))
        body_scope_exits();
    // The body's local objects are done with.
    func_local_objects.count = 0;

    fi->first_block = bblock_start;
    nwc_move_locals(fi);
    if (cpp && (fi->fflags & FF_ctor))
        cpp_ctor_body_finish(f);
    else if (cpp && (fi->fflags & FF_dtor))
        cpp_dtor_body_finish(f);
    else if (cpp && (fi->fflags & FF_invariant))
        cpp_invariant_body_finish(f);
    int sc = f->sclass;
    bool release_after = false;
    if (sc == sc_inline || sc == sc_sinline || sc == sc_einline) {
        if (!(fi->fflags2 & (FF2_cpp_eh | FF2_seh))) {
            bblock_compute_predecessors();
            bblock_remove_unreachable();
            bblock_fold_conditions();
            body_drop_emptied_returns();
        }
        if (inline_can_expand(f))
            fi->fflags |= FF_inlinable;
        // An unused body is released at once, unless a function defined
        // inside it (reported, and compiled all the same) waits in the
        // pending queue: its symbol lives in this body's levels.
        if (fi->fflags & FF_referenced)
            nwc_pending_add(f);
        else if (!body_st.nested_queued)
            release_after = true;
    } else {
        nwc_pending_add(f);
    }
    mem_release(body_st.labels);
    body_st.labels = nullptr;
    body_st.label_count = body_st.label_capacity = 0;
    bblock_start = bblock_cur = bblock_last = nullptr;
    body_st.func = nullptr;
    sym_current_function = nullptr;
    if (release_after)
        func_release_body(f);
}

bool func_in_body()
{
    return body_st.func != nullptr;
}

void func_nested_body(Symbol *f)
{
    BodyState saved = body_st;
    saved.start = bblock_start;
    saved.cur = bblock_cur;
    saved.last = bblock_last;
    saved.decl_level = nwc_level;
    saved.objects = func_local_objects;
    saved.current_function = sym_current_function;
    saved.table = sym_func_table;
    saved.exp_in_const_expr = exp_in_const_expr;
    saved.exp_in_template_args = exp_in_template_args;
    saved.exp_address_operand = exp_address_operand;
    saved.exp_in_sizeof = exp_in_sizeof;
    body_st = BodyState{};
    func_local_objects = LocalObjects{0, 0, nullptr};
    sym_func_table = SymbolTable{0, 0, nullptr};
    exp_in_const_expr = exp_in_template_args = exp_address_operand = exp_in_sizeof = 0;
    func_parse_body(f);
    if (func_local_objects.count != 0)
        func_assert(FUNC_IE_func_nested_body);
    sym_array_free(func_local_objects.items);
    sym_array_free(sym_func_table.items);
    bool queued = f->finfo && (f->finfo->fflags & FF_queued);
    body_st = saved;
    if (queued)
        body_st.nested_queued = true;
    bblock_start = saved.start;
    bblock_cur = saved.cur;
    bblock_last = saved.last;
    nwc_level = saved.decl_level;
    func_local_objects = saved.objects;
    sym_current_function = saved.current_function;
    sym_func_table = saved.table;
    exp_in_const_expr = saved.exp_in_const_expr;
    exp_in_template_args = saved.exp_in_template_args;
    exp_address_operand = saved.exp_address_operand;
    exp_in_sizeof = saved.exp_in_sizeof;
}
