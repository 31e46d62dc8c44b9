// Calls, and the result objects of constructed calls.
#include "parser/exp2_internal.h"

// ---------------------------------------------------------------------------
// Calls

ExprNode *exp_vararg_value(ExprNode *e)
{
    if (!e || !e->type)
        exp2_assert(EXP2_IE_exp_vararg_value);
    // A float passed without a parameter type travels as a double, as C's default promotions
    // demand. The remaining promotions are left to func_promote_type, which autoprototype and
    // exp_function_call run on the result.
    if (code_of(e->type) == ty_float)
        return exp_implicit_cast(basic(ty_double), e);
    return exp_check_not_void(e);
}

// A class that needs its copy constructor generated before it is copied.
static void complete_for_copy(Symbol *tag)
{
    // Callers pass the tag of a type unchecked, so null and symbols that are not structs must be
    // tolerated here.
    if (!tag || tag->sclass != sc_struct)
        return;
    // Completion has to come first: the flags and copy_ctor tested next are read from the
    // completed class, and an uninstantiated template would not have them settled.
    template_complete_class(tag);
    if (tag->sinfo && !(tag->sinfo->sflags & STR_bitwise_copy) && !tag->sinfo->copy_ctor)
        struct_gen_copy_ctor(0, tag);
}

// Tells how a call of type ft hands back its result. 1 means the call yields the value itself, 2
// means the caller passes the address of a temporary as a hidden argument, and 4 means the call
// yields a pointer to the result with no hidden argument. exp_function_call builds its tree from
// this number, so a new code needs a branch there too.
int exp_return_method(TypeNode *ft)
{
    if (!ft || !is_function(ft))
        exp2_assert(EXP2_IE_exp_return_method);
    // After an error the types may be incomplete, so the plain method is answered before any class
    // is completed or measured.
    if (err_count)
        return 1;
    TypeNode *r = ft->next;
    bool int16 = ty_size_table[ty_int] == 2;
    if (is_struct_type(r)) {
        Symbol *tag = r->tag;
        if (tag)
            template_complete_class(tag);
        // With 16-bit int, these two manglings use the hidden address for a struct of any size,
        // which is why the test precedes the size check.
        if (int16 && (ft->mangle == mangle_cpp || ft->mangle == mangle_pascal))
            return 2;
        if (cplusplus() && tag && tag->sinfo) {
            complete_for_copy(tag);
            // Size does not matter for such a class: one that is not bitwise copyable, or that has
            // a user constructor, is built in place in the caller's temporary. The flags are read
            // after complete_for_copy because completing the class can settle them.
            uint32_t f = tag->sinfo->sflags;
            if (!(f & STR_bitwise_copy) || (f & STR_user_ctor))
                return 2;
        }
        // Only sizes that match a register value come back directly. With 4-byte int, a struct of
        // 8 bytes gives 1, while one of 3 or 12 bytes gives 2. With 2-byte int, a struct of 4
        // bytes gives 1 and one of 8 bytes gives 4.
        uint32_t size = typenode_size(r);
        if (size == 1 || size == 2 || size == 4 || (size == 8 && !int16))
            return 1;
        return int16 ? 4 : 2;
    }
    uint32_t code = code_of(ft);
    // Tested before the callee-pops rule, so a floating result of this function type still comes
    // back directly.
    if (code == ty_d_func)
        return 1;
    if ((ty_attr_table[code] & TYA_callee_pops) && is_floating(r))
        return 2;
    return 1;
}

// Builds the pointer type of the hidden result address. exp_function_call uses it twice, for the
// argument it passes and for the pointer the call returns, so both must come from here to agree.
TypeNode *exp_return_type_copy(TypeNode *ft)
{
    if (!ft || !ft->next)
        exp2_assert(EXP2_IE_exp_return_type_copy);
    TypeNode *r = ft->next;
    uint32_t plain = plain_pointer_code();
    // Only a struct result under a special default pointer kind takes that kind. Other results,
    // such as a floating value of a callee-pops function, use the stack-segment pointer, since the
    // temporary is an automatic variable.
    if (is_struct_type(r) && plain != ty_ptr && plain != ty_near_ptr)
        return pointer_of_code(plain, r);
    return pointer_of_code(ty_ss_ptr, r);
}

// Prepares a struct argument for passing by value. A C++ class that has a constructor and is not
// bitwise copyable becomes a constructor call under op_unary140; anything else is wrapped in
// op_unary142. The argument must have a struct type, as its tag is read directly.
ExprNode *exp_struct_argument(ExprNode *a)
{
    if (!a || !a->type)
        exp2_assert(EXP2_IE_exp_struct_argument);
    if (cplusplus()) {
        Symbol *tag = a->type->tag;
        complete_for_copy(tag);
        if (tag && tag->sinfo && tag->sinfo->ctor && !(tag->sinfo->sflags & STR_bitwise_copy)) {
            // The operand under the destructor list becomes the source of the copy. It is detached
            // before the list is freed, otherwise expr_free_tree would take it along.
            if (a->op == op_dtor_list && a->right && a->right->op == op_ind) {
                ExprNode *inner = a->right;
                a->right = nullptr;
                expr_free_tree(a);
                a = inner;
            }
            TypeNode *t = a->type;
            ExprNode *c = init_ctor_call(nullptr, t, a, 0, 0, nullptr);
            return expr_make_unary(op_unary140, t, c);
        }
    }
    // An argument that is already wrapped is returned as it is, so a second pass does not nest the
    // nodes.
    if (a->op == op_unary142)
        return a;
    return expr_make_unary(op_unary142, a->type, a);
}

// C++: the default argument of the parameter, or null when it has none.
static ExprNode *default_argument(Param *p, ExprNode *f)
{
    // A default saved as tokens is parsed anew at each call that needs it, in the context of the
    // class rather than of the call.
    if (p->default_tokens) {
        Symbol *fn = f->op == op_var ? f->sym : nullptr;
        Symbol *cls = fn && fn->finfo ? fn->finfo->member_of : nullptr;
        bool pushed = false;
        // In a member of a template instance the saved tokens may name template parameters, so the
        // instance's arguments are made visible while they are parsed. The pushed flag keeps the
        // push and the pop paired.
        if (cls && cls->sinfo && cls->sinfo->template_sym) {
            Symbol *templ = cls->sinfo->template_sym;
            if (templ->sclass != sc_template || !templ->tinfo)
                exp2_assert(EXP2_IE_default_argument);   // a template default outside a template member
            template_push_args(templ->tinfo->tparams, cls->sinfo->template_args);
            pushed = true;
        }
        // The current ")" resumes after the saved tokens.
        token_push_back();
        token_replay_begin(p->default_tokens);
        advance();
        // The default is parsed as an assignment expression, so a comma does not continue it.
        ExprNode *d = exp_decay(exp_assign());
        if (pushed)
            template_pop_args();
        cpp_subst_unplaced_autos(d);
        return d;
    }
    if (p->default_expr) {
        // The parameter keeps its own tree and each call gets a copy, because the call goes on to
        // convert and finally own its arguments.
        ExprNode *d = expr_copy_tree(p->default_expr);
        cpp_subst_unplaced_autos(d);
        return d;
    }
    return nullptr;
}

// C without a prototype: a prototype from the promoted argument types.
static void autoprototype(TypeNode *t, ListCell *args)
{
    // The flags go onto the function type itself, so later calls through that type are checked
    // against this prototype. For example, a first call with 1.0f gives the parameter type double.
    t->tflags |= TF_prototype | TF_fixed;
    for (ListCell *c = args; c; c = c->next) {
        ExprNode *a = exp_vararg_value((ExprNode *)c->data);
        c->data = a;
        TypeNode *pt = nullptr;
        typenode_store(&pt, a->type);
        if (code_of(pt) != ty_array)
            func_promote_type(&pt);
        // A parameter type that contains the function's own type, as when f is passed to f, would
        // make the type refer to itself. The list ends before that parameter.
        if (typenode_contains(pt, t)) {
            err_error(MSG_recursive_proto);
            typenode_release(pt);
            return;
        }
        c->data = exp_convert(a, pt);
        paramlist_append(&t->params, pt);
        typenode_release(pt);
    }
}

// The pointer to a member function's class to which the object pointer is
// converted, or null when the function's class is not known.
static TypeNode *object_pointer_type(ExprNode *f, ExprNode *object)
{
    Symbol *fn = f->op == op_var ? f->sym : nullptr;
    Symbol *cls = fn && fn->finfo ? fn->finfo->member_of : nullptr;
    if (!cls || cls->sclass != sc_struct || !cls->type)
        return nullptr;
    // The kind of pointer the object already has is kept, and only the class it points to changes.
    // An object that is not a pointer gets the default kind.
    uint32_t code = object->type && is_pointer(object->type) ? code_of(object->type) : plain_pointer_code();
    return pointer_of_code(code, cls->type);
}

// Builds the call tree from a callee, an optional object pointer, hidden arguments and the written
// arguments. It checks and converts the arguments, chains them in the order of the calling
// convention, then adds the result address and the object. The lists are consumed on every return,
// so callers must not use them afterwards. Null means that f has no function type.
ExprNode *exp_function_call(ExprNode *f, ExprNode *object, ListCell *extra, ListCell *args)
{
    if (!f || !f->type)
        exp2_assert(EXP2_IE_exp_function_call_no_type);
    TypeNode *t = f->type;
    if (!is_function(t)) {
        sym_free_expr_list(args);
        sym_free_expr_list(extra);
        return nullptr;
    }
    Symbol *fn = f->op == op_var ? f->sym : nullptr;
    char *name = mem_copy_string(fn ? (cplusplus() ? cpp_pretty_name(fn) : fn->name) : "function");
    // The range test relies on the inline storage classes lying next to each other between
    // sc_inline and sc_einline.
    if (fn && fn->sclass >= sc_inline && fn->sclass <= sc_einline && sym_current_function &&
        sym_current_function->finfo)
        sym_current_function->finfo->fflags2 |= FF2_calls_inline;

    if (!cplusplus() && !(t->tflags & TF_prototype)) {
        // exp_intrinsic reads this mark later and leaves such a call alone. It is set even when
        // autoprototype then supplies a prototype.
        t->tflags |= TF_called;
        if ((settings.flags3 & CFG3_autoprototype) && fn)
            autoprototype(t, args);
    }

    // Arguments against parameters.
    Param *p = (t->tflags & TF_prototype) ? t->params : nullptr;
    int nparams = paramlist_length(p);
    int index = 0;
    ListCell *cell = args;
    // One loop serves written and default arguments: when the list runs out, a default is appended
    // and converted like a written one. If a parameter has no default, or the language is C, the
    // loop ends with p still set, and that reports the missing argument afterwards.
    for (;;) {
        if (!cell) {
            if (!cplusplus() || !p)
                break;
            ExprNode *d = default_argument(p, f);
            if (!d)
                break;
            cell = list_add_last(d, &args);
        }
        index++;
        ExprNode *a = (ExprNode *)cell->data;
        if (p) {
            a = exp_convert_param(a, p->type, index);
            p = p->next;
        } else {
            a = exp_vararg_value(a);
            TypeNode *pt = nullptr;
            typenode_store(&pt, a->type);
            if (code_of(pt) != ty_array)
                func_promote_type(&pt);
            a = exp_convert(a, pt);
            typenode_release(pt);
            // Clearing the flag limits the report to one per call: f(1, 2, 3) against a single
            // parameter complains at the 2 and lets the 3 pass.
            if (t->tflags & TF_fixed) {
                err_error(MSG_arg_count, nparams, name, list_length(args));
                t->tflags &= ~TF_fixed;
            }
        }
        cell->data = a;
        cell = cell->next;
    }
    if (p)
        err_error(MSG_arg_count, nparams, name, list_length(args));
    mem_release(name);

    // Hidden arguments: in front for a member function type, else behind.
    if (extra) {
        if (code_of(t) == ty_member_func) {
            list_join(args, &extra);
            args = extra;
        } else {
            list_join(extra, &args);
        }
    }

    // For f(1, 2, 3) the Pascal order gives ((1, 2), 3) and the other order gives (3, (2, 1)).
    // exp_intrinsic and exp_init_target depend on these shapes.
    bool pascal = ty_attr_table[code_of(t)] & TYA_pascal_order;
    ExprNode *chain = nullptr;
    for (ListCell *c = args; c; c = c->next) {
        ExprNode *a = (ExprNode *)c->data;
        if (is_struct_type(a->type))
            a = exp_struct_argument(a);
        chain = !chain ? a : pascal ? param_node(chain, a) : param_node(a, chain);
    }
    // The list cells go, while the expressions now belong to the chain.
    list_release(&args);

    TypeNode *rt = t->next;
    if (!rt)
        exp2_assert(EXP2_IE_exp_function_call_no_rt);
    int method = exp_return_method(t);
    Symbol *result_tmp = nullptr;
    if (method == 2) {
        result_tmp = sym_new_auto_temp(rt);
        if (cplusplus())
            func_note_temporary(result_tmp);
        ExprNode *v = expr_make_var(result_tmp);
        ExprNode *addr = expr_make_unary(op_addr, msc_address_of_type(rt, v), v);
        addr = exp_implicit_cast(exp_return_type_copy(t), addr);
        // The result address sits at the left end for a C++ Pascal-order function and at the right
        // end otherwise. exp_init_target finds it by the same rule, so the two must change
        // together.
        bool leftmost = pascal && t->mangle == mangle_cpp;
        chain = !chain ? addr : leftmost ? param_node(addr, chain) : param_node(chain, addr);
    }
    if (cplusplus() && object) {
        if (TypeNode *ot = object_pointer_type(f, object))
            object = exp_convert(object, ot);
        // The ty_uint type of this node, where other parameter nodes have ty_int, is how
        // exp_init_target recognises the object and steps past it.
        chain = !chain ? object : pascal ? param_node(object, chain, ty_uint) : param_node(chain, object, ty_uint);
    } else if (object) {
        expr_free_tree(object);
    }

    // A call without arguments is a different operator, op_ucall, on which exp_intrinsic also
    // branches.
    ExprNode *call = chain ? expr_make_binary(op_call, rt, f, chain) : expr_make_unary(op_ucall, rt, f);
    if (method == 1) {
        call = exp_deref_reference(call);
    } else {
        TypeNode *plain = pointer_of_code(plain_pointer_code(), rt);
        if (method == 2) {
            TypeNode *copy = exp_return_type_copy(t);
            // The callee returns the address it was given, so the call is typed as that pointer
            // first. Destructor tracking wraps it in this form, and only then is it converted to
            // the default pointer kind.
            retype(call, copy);
            Symbol *tag = is_struct_type(rt) ? rt->tag : nullptr;
            if (cplusplus() && tag && tag->sinfo && tag->sinfo->dtor && (settings.flags3 & CFG3_eh) &&
                !settings.dbgexpr)
                call = expr_track_dtor(expr_make_address(result_tmp), call, tag->sinfo->dtor);
            uint32_t c = code_of(copy);
            if (c == ty_ss_ptr || (c == ty_ptr && !(settings.winflags & WFL_w)))
                call = exp_implicit_cast(plain, call);
            else
                call = exp_convert(call, plain);
        } else {
            retype(call, plain);
        }
        // The indirection turns the returned pointer back into an expression of type rt. A caller
        // may therefore receive an op_ind node instead of the call itself.
        call = expr_make_unary(op_ind, rt, call);
    }
    if (!cplusplus())
        call->eflags |= EF_c_call;
    return call;
}

// C++: the object whose "operator()" is called; f becomes what the call
// applies to, or the call itself (then *done is set).
static ExprNode *function_object_call(ExprNode *f, ListCell *args, bool *done)
{
    Symbol *cls = f->type->tag;
    Symbol *op = cls ? cpp_find_member(cls, "?R", 0) : nullptr;
    *done = true;
    if (!op) {
        err_no_function_match(args, "operator()");
        sym_free_expr_list(args);
        return f;
    }
    Symbol *chosen = cpp_overload_call(op, f->type, args, nullptr, nullptr, 0);
    if (!chosen) {
        sym_free_expr_list(args);
        return f;
    }
    if (!chosen->type || !is_function(chosen->type))
        exp2_assert(EXP2_IE_function_object_call_no_chosen);
    // A surrogate stands for a conversion of the object to a function pointer or reference. f is
    // converted, the arguments stay untouched, and done is cleared so that the caller resolves the
    // call again on the converted value.
    if (chosen->finfo && (chosen->finfo->fflags & FF_surrogate)) {
        Symbol *conv = chosen->finfo->sym2;
        if (!conv || !conv->type || !conv->type->next)
            exp2_assert(EXP2_IE_function_object_call_no_conv);
        cpp_user_convert(&f, conv->type->next, 1);
        *done = false;
        return f;
    }
    Symbol *fc = chosen->finfo && chosen->finfo->member_of ? chosen->finfo->member_of : cls;
    ExprNode *ptr = exp_address_of(f);
    // An inherited operator needs the object pointer moved to the base class that declares it.
    // exp_function_call cannot do this later, because the callee is an op_ind node and names no
    // symbol.
    if (fc != cls)
        exp_derived_from(cls, fc, &ptr);
    ExprNode *callee = cpp_member_call(fc->type, chosen, &ptr);
    callee = expr_make_unary(op_ind, chosen->type, callee);
    ExprNode *call = exp_function_call(callee, ptr, nullptr, args);
    return call ? exp_intrinsic(call) : int_const(0);
}

// Parses the argument list after f and builds the call. On entry the current token is the opening
// parenthesis. f may be a function, a pointer to one, a class object with a call operator, or a
// member pointer whose object is attached or implied by "this".
ExprNode *exp_function_call_expr(ExprNode *f)
{
    if (!f || !f->type)
        exp2_assert(EXP2_IE_call_no_function_type);
    if (is_memptr(f->type)) {
        ExprNode *object = nullptr;
        if (f->op == op_relconst && f->object) {
            // The attached object is a pointer, so it is dereferenced here, and it is unhooked
            // from f so that only one tree owns it.
            object = expr_make_unary(op_ind, f->object->type->next, f->object);
            f->object = nullptr;
        } else if (cplusplus() && sym_current_function && sym_current_function->finfo &&
                   sym_current_function->finfo->member_of) {
            object = this_object(sym_current_function->finfo->member_of);
            if (!object)
                exp2_assert(EXP2_IE_exp_function_call_expr_no_object);   // a member function without "this"
        }
        if (object) {
            // The opening parenthesis is pushed back and the current token is posed as a closing
            // one, so exp_member_pointer_apply starts as if at the end of a parenthesised operand,
            // with the argument list still to come.
            token_push_back();
            token_cur.code = tok_rpar;
            return exp_member_pointer_apply(object, f);
        }
    }
    advance();
    ListCell *args = nullptr;
    exp_arg_list(&args);
    // The closing parenthesis stays current on purpose: default_argument pushes it back before it
    // replays saved tokens.
    if (token_cur.code != tok_rpar)
        err_error(MSG_rpar_expected);
    // Each round strips pointers, then tries a class object. A surrogate conversion can yield a
    // pointer or another class, hence the repetition. Past the limit a remaining class falls
    // through to the "function expected" error.
    for (int round = 0;; round++) {
        while (f->type && is_pointer(f->type) && f->type->next) {
            f = expr_make_unary(op_ind, f->type->next, f);
            if (cplusplus())
                f = evalu8_fold(f);
        }
        if (!(cplusplus() && is_struct_type(f->type)) || round >= CALL_CHAIN_LIMIT)
            break;
        bool done = false;
        f = function_object_call(f, args, &done);
        if (done)
            return f;
    }
    if (!f->type)
        exp2_assert(EXP2_IE_call_member_no_type);
    if (cplusplus() && f->op == op_var && f->sym && is_function(f->type)) {
        Param *targs = (f->eflags & EF_explicit_targs) ? f->targs : nullptr;
        Symbol *chosen = cpp_overload_call(f->sym, nullptr, args, nullptr, targs, 0);
        if (chosen) {
            // The name stood for a set of overloads until now. Symbol and type must change
            // together, since exp_function_call takes the parameters from the type, and the import
            // hook below must see the chosen function.
            if (chosen != f->sym) {
                f->sym = chosen;
                typenode_store(&f->type, chosen->type);
            }
            if (chosen->type && (chosen->type->ty & mTYimport))
                writer_hooks.obj.expr(f);
        }
        // The explicit template arguments have served the overload choice. Pointer and flag are
        // cleared with the list, whether or not a function was chosen, so that nothing reaches the
        // freed memory.
        if (f->eflags & EF_explicit_targs) {
            paramlist_free(&targs);
            f->targs = nullptr;
            f->eflags &= ~EF_explicit_targs;
        }
    }
    if (!is_function(f->type)) {
        err_error(MSG_function_expected);
        sym_free_expr_list(args);
        return f;
    }
    ExprNode *call = exp_function_call(f, nullptr, nullptr, args);
    return call ? exp_intrinsic(call) : f;
}

// ---------------------------------------------------------------------------
// Result objects of constructed calls

static void patch_slot(ExprNode *e, TypeNode *type, Symbol *object, uint32_t offset, int depth)
{
    // Follows the operand that carries the value down to the result placeholder, op_leaf141. The
    // depth count bounds the length of a path, and a tree without a placeholder is left unchanged.
    while (e && depth < 10000) {
        depth++;
        switch (e->op) {
        case op_call: case op_eq: case op_streq: case op_comma: case op_param: case op_dtor_list:
            e = e->right;
            break;
        case op_cond:
            // The right operand must be the node that holds both arms. Either arm can produce the
            // result, so the first is patched by recursion and the second by the loop.
            if (!e->right || !op_is_binary(e->right->op))
                return;
            patch_slot(e->right->left, type, object, offset, depth);
            e = e->right->right;
            break;
        case op_dtor_mark:
            e = e->left;
            break;
        case op_leaf141:
            // With an object the placeholder becomes the address of that object. Without one it
            // remains a placeholder and receives only the offset.
            if (object) {
                e->op = op_relconst;
                e->sym = object;
                typenode_store(&e->type, type);
            }
            e->offset = offset;
            return;
        default:
            return;
        }
    }
}

void exp_patch_result_slot(ExprNode *tree, TypeNode *type, Symbol *object, uint32_t offset)
{
    patch_slot(tree, type, object, offset, 0);
}

// Finds the hidden result address in the arguments of a call built by exp_function_call. For f(1,
// 2) the chain is ((2, 1), address), and the walk to the right ends at the address. The call must
// return through a temporary; otherwise the walk ends at an ordinary argument.
ExprNode *exp_init_target(ExprNode *call)
{
    if (!call || call->op != op_call || !call->left || !call->left->type || !call->right)
        exp2_assert(EXP2_IE_exp_init_target);
    TypeNode *ft = call->left->type;
    bool leftmost = ft->mangle == mangle_cpp && (ty_attr_table[code_of(ft)] & TYA_pascal_order);
    ExprNode *n = call->right;
    // The object node lies outside the result address, so it is peeled off first, towards the side
    // that holds the rest of the chain.
    if (n->op == op_param && n->type && code_of(n->type) == ty_uint)
        n = leftmost ? n->right : n->left;
    while (n && n->op == op_param)
        n = leftmost ? n->left : n->right;
    return n;
}
