// Member names, subscripts and member pointers.
#include "parser/exp2_internal.h"

// ---------------------------------------------------------------------------
// Member names, subscripts and member pointers

TypeNode *exp_simple_type_of_token()
{
    // The token is only looked at, not consumed, so callers such as names_code can test it and
    // then decide whether to advance. Null means that it names no type handled here.
    switch (token_cur.code) {
    case tok_bool: return basic(ty_bool);
    // Plain char has a type node of its own, which is preferred; the basic char type stands in
    // when that node is not set up.
    case tok_char: return typenode_plain_char ? typenode_plain_char : basic(ty_char);
    case tok_char16_t: return basic(ty_char16);
    case tok_char32_t: return basic(ty_dchar);
    case tok_wchar_t: return basic(ty_wchar);
    case tok_short: return basic(ty_short);
    case tok_int: case tok_signed: return basic(ty_int);
    case tok_long: return basic(ty_long);
    case tok_unsigned: return basic(ty_ulong);
    case tok_float: return basic(ty_float);
    case tok_double: return basic(ty_double);
    case tok_void: return basic(ty_void);
    case tok_symbol:
        return token_cur.symbol ? token_cur.symbol->type : nullptr;
    case tok_ident: {
        Symbol *s = scopestack_lookup(token_cur.ident, cplusplus() ? PRIM_mask_cpp : PRIM_mask_c);
        if (!s || !s->type)
            return nullptr;
        // A typedef of a class falls through to null, as does a class name, so a class never
        // passes names_code by way of an identifier.
        if (s->sclass == sc_enum || (s->sclass == sc_typedef && !is_struct_type(s->type)))
            return s->type;
        return nullptr;
    }
    default:
        return nullptr;
    }
}

// The current token names a type of the code.
static bool names_code(uint32_t code)
{
    TypeNode *t = exp_simple_type_of_token();
    // The comparison is by type code, not by node or name: with "typedef int A", both A and int
    // match an object of type int.
    return t && code_of(t) == code;
}

// Parses "~T()" or "T::~T()" on an object of non-class type, starting at the token after "." or
// "->". The ok flag chains the steps: once one fails, the later ones neither test nor advance, so
// the offending token is still current when the error is reported. Nothing is destroyed; the
// result is the object cast to void, which keeps its evaluation in the tree.
ExprNode *exp_pseudo_destructor(ExprNode *object, TypeNode *type)
{
    if (!type)
        exp2_assert(EXP2_IE_exp_pseudo_destructor);
    uint32_t code = code_of(type);
    bool ok = true;
    if (token_cur.code != tok_tilde) {
        // T::~T, the qualifier possibly a typedef of a namespace or class.
        ok = names_code(code);
        if (ok) {
            advance();
            ok = token_cur.code == tok_colcol;
            if (ok)
                advance();
        }
    }
    ok = ok && token_cur.code == tok_tilde;
    if (ok) {
        advance();
        // The name after "~" is checked against the object's own type, so on an int object "~char"
        // fails even when the qualifier before it was right.
        ok = names_code(code);
    }
    if (ok) {
        advance();
        ok = token_cur.code == tok_lpar;
    }
    if (ok) {
        advance();
        ok = token_cur.code == tok_rpar;
    }
    if (!ok) {
        err_error(MSG_pseudo_dtor);
        return object ? object : int_const(0);
    }
    // Moves past ")", so on success the current token is the one after the whole call.
    advance();
    if (!object)
        return expr_make_int_const(basic(ty_void), 0);
    return exp_cast_builtin(basic(ty_void), object);
}

// A C object that is a value (a returned struct, an assignment) rather than
// a variable or an indirection.
static bool is_c_value(ExprNode *e)
{
    // The value of a comma expression is its right operand, so (f(), s) counts as the variable s
    // and needs no temporary.
    while (e->op == op_comma && e->right)
        e = e->right;
    return e->op != op_var && e->op != op_ind;
}

// The member's type with the object's const and volatile bits (a mutable
// member takes no const).
static TypeNode *member_type(Symbol *m, uint32_t bits)
{
    uint32_t add = bits & (mTYconst | mTYvolatile);
    // With a const volatile object, a mutable member gains volatile alone, and other members gain
    // both bits.
    if (m->flags & SFL_mutable)
        add &= ~mTYconst;
    TypeNode *t = nullptr;
    typenode_store(&t, m->type);
    // Skipped when the member's type already has the wanted bits, as with a const member of a
    // const object.
    if (add && (t->ty & add) != add)
        typenode_set_word(&t, t->ty | add);
    return t;   // one reference, the caller's
}

// A data member or bit field read through the object pointer.
static ExprNode *data_through_pointer(ExprNode *ptr, Symbol *m, uint32_t bits, bool copied)
{
    // This must come before the code of ptr's type is read below, so that the member pointer is
    // built as a far pointer too.
    if (code_of(ptr->type) == ty_huge_ptr)
        retype(ptr, pointer_of_code(ty_far_ptr, ptr->type->next));
    TypeNode *mt = member_type(m, bits);
    TypeNode *pt = pointer_of_code(code_of(ptr->type), mt);
    ExprNode *addr = ptr;
    // The offset is added as it stands, with no scaling by element size as exp_subscript does. A
    // member at offset 0 gets no addition: the object pointer itself is retyped in place to point
    // to the member.
    if (m->offset)
        addr = expr_make_binary(op_add, pt, ptr, expr_make_int_const(basic(ty_int), m->offset));
    else
        retype(addr, pt);
    ExprNode *e = expr_make_unary(op_ind, mt, addr);
    exp_fix_pointer_kind(e);
    // A member of reference type yields the object it refers to, not the reference.
    e = exp_deref_reference(e);
    if (m->sclass == sc_field) {
        // Width and position are packed into one constant: a field 3 bits wide at bit 5 gives 3 *
        // 256 + 5 = 773. Code that takes op_bit apart must use the same layout.
        ExprNode *width = expr_make_int_const(basic(ty_uint), (int64_t)m->bit_width * 256 + m->bit_pos);
        e = expr_make_binary(op_bit, mt, e, width);
        // EF_bit_copy tells a field of a temporary made by member_c from a field of a real object;
        // the C++ path passes false for copied.
        e->eflags |= EF_bitfield | (copied ? (uint32_t)EF_bit_copy : 0u);
        e->bit_sym = m;
    }
    // Gives back the reference that member_type handed over, after the last use of mt here.
    typenode_release(mt);
    return e;
}

// Handles ".name" on a C struct, also reached from "->" after the dereference. The object is
// turned into a pointer, the member is found in the tag, and data_through_pointer builds the
// access. Errors give an int 0, so the caller gets a node to go on with.
static ExprNode *member_c(ExprNode *object, TypeNode *type)
{
    if (!object)
        exp2_assert(EXP2_IE_member_c);
    Symbol *tag = type->tag;
    // A value is stored in a temporary first, by a statement of its own; at
    // file scope, where no block takes that statement, the store goes in
    // front of the member access.
    ExprNode *store = nullptr;
    bool copied = false;
    // The member is reached through the object's address, and a returned struct or an assignment
    // result has none until it is stored in a variable.
    if (is_c_value(object)) {
        Symbol *tmp = sym_new_auto_temp(object->type);
        ExprNode *asg = expr_make_binary(op_streq, object->type, expr_make_var(tmp), object);
        if (bblock_cur)
            bblock_append_expr(bblock_cur, asg);
        else
            store = asg;
        object = expr_make_var(tmp);
        copied = true;
    }
    // Must be read before the object goes into the address expression, whose own type is a
    // pointer. A temporary has the object's type, so its bits are the same.
    uint32_t bits = object->type->ty & OBJECT_BITS;
    ExprNode *ptr = exp_address_of(object);
    ExprNode *result;
    if (token_cur.code != tok_ident) {
        err_error(MSG_ident_expected);
        expr_free_tree(ptr);
        result = int_const(0);
    } else {
        // A tag without struct information, such as a struct declared but not defined, leaves m
        // null and is reported as having no such member.
        Symbol *m = tag && tag->sinfo ? struct_member_lookup(tag, token_cur.ident) : nullptr;
        if (!m || (m->sclass != sc_member && m->sclass != sc_field)) {
            err_not_member(nullptr, tag, token_cur.ident);
            expr_free_tree(ptr);
            result = int_const(0);
        } else {
            result = data_through_pointer(ptr, m, bits, copied);
        }
        // The name is consumed whether or not it was a member, so parsing resumes after it. When
        // there was no identifier, the unexpected token stays current.
        advance();
    }
    // The comma makes the store run before the member is read and takes the member's type as its
    // own. It also wraps the 0 left by an error, so the store is not lost.
    if (store)
        result = expr_make_binary(op_comma, result->type, store, result);
    return result;
}

// Whether the class is an instance of the class template (through the
// template itself or one of its specializations).
static bool instance_of(Symbol *c, Symbol *templ)
{
    Symbol *t = c && c->sinfo ? c->sinfo->template_sym : nullptr;
    if (!t || !t->tinfo || !templ->tinfo)
        return false;
    // The second test covers a class made from a specialization: its template symbol differs from
    // templ, but both lead to the same primary template.
    return t == templ || t->tinfo->primary == templ->tinfo->primary;
}

// The class or the first of its bases, depth first in declaration order,
// that is an instance of the class template.
static Symbol *instance_among_bases(Symbol *cls, Symbol *templ, int depth)
{
    // The depth limit ends the recursion on very deep base chains, and a null class ends it at
    // once.
    if (!cls || depth > CALL_CHAIN_LIMIT)
        return nullptr;
    if (instance_of(cls, templ))
        return cls;
    for (BaseClass *b = cls->sinfo ? cls->sinfo->bases : nullptr; b; b = b->next)
        if (Symbol *found = instance_among_bases(b->base_sym, templ, depth + 1))
            return found;
    return nullptr;
}

// C++: the qualifier before "::" in a member name, looked up in the class's
// scope chain or the usual scopes. A class template named without
// arguments stands for the instance that the object's class is or derives
// from, else the instance being defined.
static Symbol *member_qualifier(Symbol *cls, const char *name)
{
    // The lookup gets the address of a local copy, so cls still names the object's class when the
    // bases are searched below.
    Symbol *scope = cls;
    Symbol *q = cpp_lookup_member_scoped(&scope, name, 0);
    if (!q)
        q = scopestack_lookup(name, PRIM_mask_qualified);
    // Each pass resolves one step, alias to target or template to instance, until something else
    // is reached. The hop limit keeps a cycle of aliases from looping.
    for (int hops = 0; q && hops < CALL_CHAIN_LIMIT; hops++) {
        if (q->sclass == sc_alias) {
            q = q->alias_target;
        } else if (q->sclass == sc_template) {
            // For "struct D : B<int>", the B in d.B::f becomes B<int>, because the search starts
            // at D and finds that base.
            Symbol *inst = instance_among_bases(cls, q, 0);
            if (!inst)
                inst = template_current_instance(q);
            if (!inst)
                err_error(MSG_lt_expected_following, name);
            // With no instance found, q becomes null here, which ends the loop and returns null
            // after the report.
            q = inst;
        } else {
            if (q->sclass == sc_typedef)
                struct_tag_from_typedef(&q);
            break;
        }
    }
    return q;
}

// C++: a class template's name with "<" arguments in a member name. When
// they are followed by "::" the name and arguments become one symbol token
// of the instance (result 1); without "::" the name is reported as no
// member (result -1); a name that is no class template is left alone
// (result 0).
static int member_template_qualifier(Symbol *cls)
{
    if (token_cur.code != tok_ident || token_peek() != tok_lt)
        return 0;
    Symbol *scope = cls;
    Symbol *q = cpp_lookup_member_scoped(&scope, token_cur.ident, 0);
    if (!q)
        q = scopestack_lookup(token_cur.ident, PRIM_mask_qualified);
    for (int hops = 0; q && q->sclass == sc_alias && hops < CALL_CHAIN_LIMIT; hops++)
        q = q->alias_target;
    // A function template also leaves here with 0, its tokens untouched, so that member_function
    // can read the explicit arguments in obj.f<int>(x).
    if (!q || q->sclass != sc_template || !q->tinfo)
        return 0;
    // The name is copied because reading the template arguments moves on to other tokens, and the
    // report below still needs it.
    char *written = mem_copy_string(token_cur.ident);
    unsigned char saved = exp_in_template_args;
    exp_in_template_args = 1;
    Symbol *inst = template_class_instance(q, 0);
    // The earlier value is put back rather than 0, so an enclosing template argument list that is
    // still being parsed keeps its setting.
    exp_in_template_args = saved;
    if (token_cur.code != tok_colcol) {
        err_not_member(nullptr, cls, written);
        mem_release(written);
        return -1;
    }
    mem_release(written);
    // The "::" goes back to the input and the current token becomes the instance. In p->B<int>::f,
    // member_cpp then sees one symbol token followed by "::", the same shape as a plain qualifier.
    token_push_back();
    token_set_symbol(&token_cur, inst);
    return 1;
}

// C++: a member function named through the object pointer.
static ExprNode *member_function(Symbol *m, Symbol *cls, ExprNode *object, ExprNode *ptr, uint32_t bits,
                                 Symbol *qual, bool dtor_name, bool global)
{
    // On entry the current token is the one after the function's name. Without "(" the result is
    // an address or a member pointer; with "(" the arguments are parsed, an overload is chosen and
    // a call is built. In both cases ptr is used up, either by going into the result or by being
    // freed.
    Param *targs = nullptr;
    bool explicit_targs = false;
    // The lexer delivers "<>" as one token. It counts as an explicit but empty argument list, so
    // targs stays null while explicit_targs is set.
    if (token_cur.code == tok_lg) {
        explicit_targs = true;
        advance();
    } else if (token_cur.code == tok_lt) {
        // If no overload is a template, the "<" is left alone and can be read as a comparison.
        if (Symbol *ft = function_template_of(m)) {
            unsigned char saved = exp_in_template_args;
            exp_in_template_args = 1;
            targs = template_explicit_fn_args(ft);
            exp_in_template_args = saved;
            explicit_targs = true;
        }
    }
    Symbol *caller = global ? nullptr : sym_current_function;
    if (token_cur.code != tok_lpar) {
        // A reference to the member function: its address, with the object
        // pointer's constant adjustment.
        paramlist_free(&targs);
        // Folding gathers the constant adjustments, so that a pointer moved to a base at offset 8
        // shows up as an addition whose right operand is 8, the value taken for off.
        ptr = evalu8_fold(ptr);
        uint32_t off = 0;
        if (ptr->op == op_add && ptr->right && ptr->right->op == op_const) {
            off = (uint32_t)expr_value_int(ptr->right);
        } else if (ptr->op == op_add) {
            // An addition whose right side is not a constant means that the adjustment is known
            // only at run time, so it cannot be stored in an address.
            err_error(MSG_virtual_base, m->finfo && m->finfo->member_of ? m->finfo->member_of->name : m->name,
                      cls->name);
        } else if (ptr->op != op_var && ptr->op != op_ind && ptr->op != op_addr && ptr->op != op_const &&
                   ptr->op != op_relconst) {
            err_error(MSG_lpar_expected_after, "function");
        }
        ExprNode *a = expr_make_address_offset(m, off);
        bool is_static = m->finfo && (m->finfo->fflags & FF_static_member);
        if (!is_static && m->type) {
            Symbol *fc = m->finfo && m->finfo->member_of ? m->finfo->member_of : cls;
            retype(a, typenode_new_member_ptr(fc, m->type));
            // With an object, ptr passes to the node and must not be freed here; without one, it
            // is freed just below.
            a->object = object ? ptr : nullptr;
            if (!object)
                expr_free_tree(ptr);
        } else {
            expr_free_tree(ptr);
        }
        cpp_check_access(m, caller, cls);
        return a;
    }
    advance();
    ListCell *args = nullptr;
    exp_arg_list(&args);
    Symbol *f = cpp_overload_call(m, object ? object->type : cls->type, args, nullptr,
                                  explicit_targs ? targs : nullptr, explicit_targs ? 8 : 0);
    paramlist_free(&targs);
    // When no overload was chosen, no tree has taken over the arguments and the pointer, so both
    // are freed here.
    if (!f) {
        sym_free_expr_list(args);
        expr_free_tree(ptr);
        expect_token(tok_rpar, MSG_rpar_expected);
        return int_const(0);
    }
    // A using-declaration's alias leads to its target through the base path.
    for (int hops = 0; f->sclass == sc_funcalias && f->finfo && f->finfo->alias_of && hops < CALL_CHAIN_LIMIT;
         hops++) {
        Symbol *target = f->finfo->alias_of;
        Symbol *from = ptr->type && ptr->type->next && is_struct_type(ptr->type->next) ? ptr->type->next->tag : cls;
        Symbol *to = target->finfo ? target->finfo->member_of : nullptr;
        // The pointer is moved at each alias hop, so that it already points to the target's class
        // when the next hop starts.
        if (from && to && from != to)
            exp_derived_from(from, to, &ptr);
        f = target;
    }
    Symbol *fc = f->finfo && f->finfo->member_of ? f->finfo->member_of : cls;
    Symbol *from = ptr->type && ptr->type->next && is_struct_type(ptr->type->next) ? ptr->type->next->tag : cls;
    // The chosen overload may belong to a base class. The starting class is read from ptr's
    // present type rather than from cls, because a qualifier or an alias may have moved the
    // pointer already.
    if (from && from != fc)
        exp_derived_from(from, fc, &ptr);
    ptr = exp_implicit_cast(pointer_of_code(code_of(ptr->type), fc->type), ptr);
    ExprNode *call;
    // An explicit destructor call drops any arguments that were parsed. The flags differ when a
    // class qualifier was written, as in p->B::~B(), and a null result becomes a void 0, so the
    // expression still has a node.
    if (dtor_name && object) {
        sym_free_expr_list(args);
        call = cpp_dtor_call(fc->type, ptr, nullptr, 0x64 | (qual ? 0 : 0x10));
        if (!call)
            call = expr_make_int_const(basic(ty_void), 0);
    } else {
        bool is_static = f->finfo && (f->finfo->fflags & FF_static_member);
        ExprNode *fe;
        // A static member function takes no object pointer, so ptr is freed and null is passed to
        // exp_function_call in its place.
        if (is_static) {
            expr_free_tree(ptr);
            ptr = nullptr;
            fe = expr_make_var(f);
        } else {
            if (!object)
                err_error(MSG_no_class_instance, cls->name, cpp_pretty_name(f));
            uint32_t cv = bits & (mTYconst | mTYvolatile);
            // What remains is a qualifier of the object that the function does not have: a const
            // object with a non-const function leaves const and is an error, while a plain object
            // with a const function leaves nothing.
            if (f->type && (cv & ~(f->type->ty & (mTYconst | mTYvolatile))))
                err_error(MSG_const_object);
            // A qualified name calls exactly the named function, as C++ requires even for a
            // virtual one. Otherwise cpp_member_call supplies the callee and may adjust ptr.
            if (qual) {
                fe = expr_make_var(f);
            } else {
                ExprNode *callee = cpp_member_call(fc->type, f, &ptr);
                fe = expr_make_unary(op_ind, f->type, callee);
            }
        }
        call = exp_function_call(fe, ptr, nullptr, args);
        if (!call)
            call = int_const(0);
    }
    expect_token(tok_rpar, MSG_rpar_expected);
    return call;
}

// C++: a data member or bit field.
static ExprNode *data_member(Symbol *m, Symbol *cls, ExprNode *object, ExprNode *ptr, uint32_t bits)
{
    if (object)
        return data_through_pointer(ptr, m, bits, false);
    // Without an object a data member is accepted as an operand of "&" or inside sizeof, as in
    // &C::m, where its place in the class matters and not a stored value.
    if (exp_address_operand || exp_in_sizeof) {
        Symbol *f = sym_current_function;
        Symbol *mine = f && f->finfo ? f->finfo->member_of : nullptr;
        Symbol *owner = m->scope;
        bool inside = false;
        // Walks outward from the current function's class through the enclosing scopes, so a
        // member function of a nested class also counts as inside the owner of m.
        for (int hops = 0; mine && hops < CALL_CHAIN_LIMIT; hops++, mine = mine->scope)
            if (mine == owner) {
                inside = true;
                break;
            }
        if (inside && !exp_address_operand)
            err_error(MSG_no_class_instance, cls->name, m->name);
        // Without an object, ptr began in member_cpp as the constant 0 and was moved by any base
        // conversion, so its folded value is the offset of the base. A base at 4 and a member at 8
        // within it give v->offset = 12.
        ptr = evalu8_fold(ptr);
        uint32_t base = 0;
        if (ptr->op == op_const)
            base = (uint32_t)expr_value_int(ptr);
        else
            err_error(MSG_virtual_base, owner ? owner->name : m->name, cls->name);
        expr_free_tree(ptr);
        ExprNode *v = expr_make_var(cls);
        v->offset = m->offset + base;
        retype(v, m->type);
        return v;
    }
    err_error(MSG_no_class_instance, cls->name, m->name);
    expr_free_tree(ptr);
    return int_const(1);
}

// Parses the member name after ".", "->" or a scope lookup. First the loop consumes the qualifiers
// and moves ptr to the named base; then the final name is brought to one string, whether
// destructor, operator or plain; last, the member found is dispatched by storage class. The object
// survives here just as ptr, so each path must free ptr or hand it on, and must release name.
static ExprNode *member_cpp(ExprNode *object, TypeNode *type, int global)
{
    Symbol *cls = type->tag;
    if (!cls || cls->sclass != sc_struct)
        exp2_assert(EXP2_IE_member_cpp_no_cls);
    uint32_t bits = object ? object->type->ty & OBJECT_BITS : 0;
    // With no object, a null pointer of the class type takes its place, so that base conversions
    // still add up their offsets for data_member and member_function.
    ExprNode *ptr = object ? exp_address_of(object) : expr_make_int_const(pointer_of_code(plain_pointer_code(), type), 0);
    Symbol *qual = nullptr;
    bool dtor_name = false;
    char *name = nullptr;
    for (int hops = 0;; hops++) {
        if (hops > CALL_CHAIN_LIMIT) {
            err_error(MSG_ident_expected);
            expr_free_tree(ptr);
            return int_const(0);
        }
        if (token_cur.code == tok_template)
            advance();
        // A negative result has been reported already. After a result of 1 the current token is a
        // symbol followed by "::", which the next test picks up as a qualifier.
        if (member_template_qualifier(cls) < 0) {
            expr_free_tree(ptr);
            return int_const(0);
        }
        if ((token_cur.code == tok_ident || token_cur.code == tok_symbol) && token_peek() == tok_colcol) {
            const char *qn = token_cur.code == tok_symbol ? token_cur.symbol->name : token_cur.ident;
            // Copied because the two advances below replace the current token, while error
            // messages still need the qualifier's text.
            char *qname = mem_copy_string(qn);
            Symbol *q = token_cur.code == tok_symbol ? token_cur.symbol : member_qualifier(cls, qname);
            if (q && q->sclass == sc_typedef)
                struct_tag_from_typedef(&q);
            advance();   // to "::"
            advance();
            if (q && q->sclass == sc_struct) {
                // For d.B::x this both checks that B is a base of D and converts ptr from D to B.
                // A qualifier equal to the class itself needs no conversion.
                if (q != cls && !exp_derived_from(cls, q, &ptr)) {
                    err_error(MSG_not_public_base, q->name, cls->name);
                    mem_release(qname);
                    expr_free_tree(ptr);
                    return int_const(0);
                }
                qual = q;
                mem_release(qname);
                continue;
            }
            if (q && q->sclass == sc_enum) {
                expr_free_tree(ptr);
                if (token_cur.code != tok_ident) {
                    err_error(MSG_ident_expected);
                    mem_release(qname);
                    return int_const(0);
                }
                Symbol *k = scopestack_lookup(token_cur.ident, PRIM_mask_cpp);
                ExprNode *v = nullptr;
                // The constant must belong to the enum that was named, so an enumerator of another
                // enum is reported even though the lookup found it.
                if (k && k->sclass == sc_const && k->type && k->type->tag == q && (k->flags & SFL_has_value) &&
                    k->value)
                    v = expr_copy_tree(k->value);
                else
                    err_error(MSG_not_enumerator, token_cur.ident, qname);
                mem_release(qname);
                advance();
                return v ? v : int_const(0);
            }
            mem_release(qname);
            continue;
        }
        break;
    }
    if (token_cur.code == tok_tilde) {
        advance();
        Symbol *named = nullptr;
        if (token_cur.code == tok_ident)
            named = scopestack_lookup(token_cur.ident, PRIM_mask_qualified);
        else if (token_cur.code == tok_symbol)
            named = token_cur.symbol;
        if (named && named->sclass == sc_typedef)
            struct_tag_from_typedef(&named);
        Symbol *templ = cls->sinfo ? cls->sinfo->template_sym : nullptr;
        // After "~" the name may be the object's class, the last qualifier or the template that
        // the class was made from. A mismatch is reported, and parsing then goes on with the
        // destructor of the class.
        bool fits = named && (named == cls || named == qual || (templ && named == templ));
        if (!fits) {
            const char *written = token_cur.code == tok_ident ? token_cur.ident : cls->name;
            err_error(MSG_tilde_class_name, written);
        }
        name = mem_copy_string("?1");
        dtor_name = true;
    } else if (token_cur.code == tok_operator) {
        advance();
        int oper = 0;
        TypeNode *conversion = nullptr;
        name = mem_copy_string(mangle_operator_after_keyword(&oper, &conversion));
        token_push_back();
        // The operator's tokens are replaced by one identifier, so the single advance after the
        // lookup steps over an operator name just as over a plain one.
        token_set_ident(name);
        // The implicit assignment operator is made on demand, and this has to precede the lookup,
        // or a.operator=(b) would not find it in a class that declares none.
        if (oper == op_eq && cls->sinfo && !cls->sinfo->assign)
            struct_gen_assign(cls, 0);
    } else if (token_cur.code == tok_ident) {
        name = mem_copy_string(token_cur.ident);
    } else if (token_cur.code == tok_symbol && token_cur.symbol) {
        name = mem_copy_string(token_cur.symbol->name);
    } else {
        err_error(MSG_ident_expected);
        expr_free_tree(ptr);
        return int_const(0);
    }
    Symbol *scope = qual ? qual : cls;
    Symbol *m = cpp_lookup_member_scoped(&scope, name, 0);
    if (!m) {
        err_not_member(nullptr, cls, name);
        mem_release(name);
        expr_free_tree(ptr);
        advance();
        return int_const(0);
    }
    advance();
    Symbol *caller = global ? nullptr : sym_current_function;
    bool function = sym_is_function(m) || m->sclass == sc_functempl || m->sclass == sc_funcalias;
    // Functions are left out because m may be just the first of several overloads. With "&" and a
    // qualifier, access is judged against the qualifying class instead of the object's class.
    if (!function)
        cpp_check_access(m, caller, exp_address_operand && qual ? qual : cls);
    ExprNode *result;
    switch (m->sclass) {
    case sc_static: case sc_extern: case sc_global: case sc_comdat: case sc_sinline: case sc_ftexpspec:
    case sc_comdef:
        if (function) {
            result = member_function(m, cls, object, ptr, bits, qual, dtor_name, global);
            break;
        }
        expr_free_tree(ptr);
        result = expr_make_var(m);
        // A static data member does not need the object, so the pointer is gone by now; the flag
        // records that it was written with one.
        if (object)
            result->eflags |= EF_through_object;
        result = exp_deref_reference(result);
        break;
    case sc_const:
        expr_free_tree(ptr);
        result = (m->flags & SFL_has_value) && m->value ? expr_copy_tree(m->value) : int_const(0);
        break;
    case sc_typedef: case sc_struct: case sc_enum:
        expr_free_tree(ptr);
        // A type that is a member can be used here just as a functional cast, T(...); other uses
        // are reported as not being a variable.
        if (token_cur.code == tok_lpar) {
            result = exp_simple_type_cast(m->type);
        } else {
            err_error(MSG_not_variable, name, "");
            result = int_const(0);
        }
        break;
    case sc_auto:
        err_error(MSG_auto_member, name);
        // After the report the name is still handled as a data member, so that ptr is consumed and
        // parsing goes on.
        result = data_member(m, cls, object, ptr, bits);
        break;
    case sc_member: case sc_field: case sc_inline: case sc_einline: case sc_functempl: case sc_funcalias:
        result = function ? member_function(m, cls, object, ptr, bits, qual, dtor_name, global)
                          : data_member(m, cls, object, ptr, bits);
        break;
    case sc_memalias:
        // A member alias left unresolved by a using-declaration that was in
        // error (reported there) names nothing here.
        err_not_member(nullptr, cls, name);
        expr_free_tree(ptr);
        result = int_const(0);
        break;
    default:
        exp2_assert(EXP2_IE_member_cpp_default);
    }
    mem_release(name);
    return result;
}

// Common entry for a member name after "." and "->", and for members found through a scope, where
// object may be null. The current token is the name or its first qualifier. Class types go to
// member_cpp or member_c by language.
ExprNode *exp_identifier(ExprNode *object, TypeNode *type, int global_qualified)
{
    if (!type) {
        if (!object)
            return int_const(0);
        typenode_store(&object->type, basic(ty_int));
        return object;
    }
    if (!is_struct_type(type)) {
        // In C++ the one thing that can follow "." on a non-class value is a pseudo destructor
        // call, such as i.~T() with T a typedef of int.
        if (cplusplus())
            return exp_pseudo_destructor(object, type);
        err_error(MSG_not_struct);
        return object ? object : int_const(0);
    }
    return cplusplus() ? member_cpp(object, type, global_qualified) : member_c(object, type);
}

// Entered with "[" as the current token. The subscript becomes *(e + index), with the index scaled
// to the element size, unless a C++ operator[] takes the call first.
ExprNode *exp_subscript(ExprNode *e)
{
    if (!e || !e->type)
        exp2_assert(EXP2_IE_exp_subscript_no_type);
    e->eflags |= EF_subscript_array;
    e = exp_decay(e);
    advance();   // past "["
    ExprNode *index = exp_comma();
    expect_token(tok_rbracket, MSG_rbracket_expected);
    ExprNode *n;
    if (cplusplus()) {
        // The node is built as op_index so that the overload search sees a subscript. It turns
        // into a plain addition only when no operator[] applies.
        n = expr_make_binary(op_index, e->type, e, index);
        if (ExprNode *call = cpp_operator_overload(n))
            return call;
        n->right = exp_check_not_void(n->right);
        n->op = op_add;
    } else {
        n = expr_make_binary(op_add, e->type, e, exp_decay(index));
    }
    for (int round = 0;; round++) {
        if (is_pointer(n->left->type)) {
            retype(n, n->left->type);
            if (cplusplus() && is_struct_type(n->right->type))
                cpp_user_convert(&n->right, basic(ty_int), 1);
            break;
        }
        // Subscripting is symmetric, so in 2[p] the pointer is the right operand and gives the sum
        // its type.
        if (is_pointer(n->right->type)) {
            retype(n, n->right->type);
            break;
        }
        // A class operand paired with an integer gets one conversion and one more pass of the
        // pointer tests. The round check prevents a second try if the conversion gave no pointer.
        if (cplusplus() && round == 0) {
            if (is_struct_type(n->left->type) && is_integral(n->right->type)) {
                cpp_class_to_truth(&n->left);
                continue;
            }
            if (is_struct_type(n->right->type) && is_integral(n->left->type)) {
                cpp_class_to_truth(&n->right);
                continue;
            }
        }
        // Neither operand is a pointer: after the report the subscript is
        // an int 0, not a sum of operands that were never converted.
        err_type_mismatch(MSG_array_required, e->type, nullptr);
        expr_free_tree(n);
        return expr_make_int_const(basic(ty_int), 0);
    }
    // Must follow the retyping above, as the scaling relies on which operand is the pointer: for
    // 4-byte elements, p[3] adds 12 bytes.
    n = exp_scale_pointer_op(n);
    TypeNode *pt = n->type->next;
    if (!pt)
        exp2_assert(EXP2_IE_exp_subscript_no_pt);
    ExprNode *r = expr_make_unary(op_ind, pt, n);
    exp_fix_pointer_kind(r);
    return exp_deref_reference(r);
}

// Entered with the token after "->" as the current one. Any C++ operator-> is applied first, then
// the pointer is dereferenced, so p->m is handled as (*p).m.
ExprNode *exp_arrow(ExprNode *e)
{
    if (!e || !e->type)
        exp2_assert(EXP2_IE_exp_arrow);
    e = exp_decay(e);
    if (cplusplus()) {
        // When operator-> returns a class object, its own operator-> is applied in turn, until no
        // overload is found. The round limit stops a class whose operator returns its own type.
        for (int round = 0;; round++) {
            ExprNode *n = expr_make_unary(op_arrow, e->type, e);
            ExprNode *call = round < CALL_CHAIN_LIMIT ? cpp_operator_overload(n) : nullptr;
            if (!call) {
                // The op_arrow node was made just for the overload search; it is removed to get
                // the operand back.
                e = evalu8_strip_unary(n, n->type);
                break;
            }
            e = exp_decay(call);
        }
    }
    if (!is_pointer(e->type) || !e->type->next) {
        err_error(MSG_pointer_required);
        return e;
    }
    ExprNode *object = expr_make_unary(op_ind, e->type->next, e);
    exp_fix_pointer_kind(object);
    if (cplusplus() && token_cur.code == tok_istype)
        return istype_test(object);
    return exp_identifier(object, object->type, 0);
}

// Applies a member pointer to an object. Here pc is the class the pointer was declared for and oc
// is the object's class, which must be the same or derived from it. Failed checks free pm and
// return the object unchanged.
ExprNode *exp_member_pointer_apply(ExprNode *object, ExprNode *pm)
{
    if (!object || !object->type || !pm || !pm->type)
        exp2_assert(EXP2_IE_exp_member_pointer_apply_no_object);
    if (!is_memptr(pm->type)) {
        err_error(MSG_memptr_expected);
        expr_free_tree(pm);
        return object;
    }
    Symbol *pc = pm->type->tag;
    Symbol *oc = is_struct_type(object->type) ? object->type->tag : nullptr;
    if (!pc || !oc || (oc != pc && !exp_derived_from(oc, pc, nullptr))) {
        err_type_mismatch(MSG_type_mismatch, object->type, pm->type);
        expr_free_tree(pm);
        return object;
    }
    if (oc != pc && !exp_base_unique(pc, oc, nullptr))
        err_error(MSG_not_public_base, pc->name, oc->name);
    TypeNode *member = pm->type->next;
    if (!member)
        exp2_assert(EXP2_IE_exp_member_pointer_apply_no_member);
    uint32_t bits = object->type->ty & OBJECT_BITS;
    // The member pointer is converted to one of the object's own class, because ptr below
    // addresses the whole object and not its pc part.
    TypeNode *mp = typenode_new_member_ptr(oc, member);
    ExprNode *ptr = exp_address_of(object);
    if (is_function(member)) {
        pm = exp_cast_engine(mp, pm, ptr, 0);
        // A member function can only be called, and the form is (obj.*pm)(args), so the ")" that
        // closes the group comes before the argument list.
        expect_token(tok_rpar, MSG_rpar_expected);
        ListCell *args = nullptr;
        if (token_cur.code == tok_lpar) {
            advance();
            exp_arg_list(&args);
        } else {
            err_error(MSG_lpar_expected);
        }
        // The converted pm is treated as an ordinary function pointer from here on, so the call is
        // built like any other, with ptr as the object argument.
        retype(pm, pointer_of_code(plain_pointer_code(), member));
        ExprNode *fe = evalu8_fold(expr_make_unary(op_ind, member, pm));
        uint32_t cv = bits & (mTYconst | mTYvolatile);
        if (cv & ~(member->ty & (mTYconst | mTYvolatile)))
            err_error(MSG_const_object);
        ExprNode *call = exp_function_call(fe, ptr, nullptr, args);
        return call ? call : int_const(0);
    }
    pm = exp_implicit_cast(mp, pm);
    retype(pm, basic(ty_int));
    TypeNode *pt = pointer_of_code(code_of(ptr->type), member);
    ExprNode *addr = expr_make_binary(op_add, pt, ptr, pm);
    // A data member pointer holds the member's offset plus one, which leaves 0 free for the null
    // value. A member at offset 8 is held as 9, and the address is ptr + 9 - 1.
    addr = expr_make_binary(op_sub, pt, addr, expr_make_int_const(basic(ty_int), 1));
    ExprNode *r = expr_make_unary(op_ind, member, addr);
    exp_fix_pointer_kind(r);
    return exp_deref_reference(r);
}
