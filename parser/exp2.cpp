// Operand checks, the usual arithmetic conversions, pointer arithmetic, the
// conversion engine and type matching.
//
// Conversions are explicit nodes of the expression tree, and only the engine
// (exp_cast_engine) makes them; every other routine converts through
// exp_implicit_cast or exp_convert.
#include "parser/exp2.h"

#include "parser/exp2_internal.h"

// Callers treat this as the end of the path: after a failed check the code below it uses the
// checked pointer without testing it again, so this must not return.
[[noreturn]] void exp2_assert(int line)
{
    fatal_internal_error("exp2", line);
}

// ---------------------------------------------------------------------------
// Operand value forms and operand checks.

ExprNode *exp_check_not_void(ExprNode *e)
{
    if (!e || !e->type)
        exp2_assert(EXP2_IE_exp_check_not_void);
    // Gives the form an operand takes in arithmetic. The result may be a new node, a retyped one
    // or a replacement constant, so the caller must store it back, as exp_arith_conversions does
    // for both sides.
    switch (code_of(e->type)) {
    case ty_bool: case ty_char: case ty_schar: case ty_uchar: case ty_short:
        return exp_implicit_cast(basic(ty_int), e);
    // An unsigned 16-bit value such as 65535 fits int only when int is wider than 2 bytes. With a
    // 2-byte int the promotion has to go to unsigned int instead.
    case ty_char16: case ty_wchar: case ty_ushort:
        return exp_implicit_cast(basic(ty_size_table[ty_int] > 2 ? ty_int : ty_uint), e);
    case ty_ss_ptr:
        // With WFL_w set the two pointer kinds stay apart here, and exp_pointer_conv_level refuses
        // to convert between them under the same flag. The two places have to agree.
        if (settings.winflags & WFL_w)
            return e;
        return exp_implicit_cast(pointer_of_code(ty_ptr, e->type->next), e);
    case ty_void:
        // After the message the operand stands as the int 0, so that no
        // later step (the constant folder above all) meets a void value.
        err_error(MSG_void_no_value);
        // The tree is freed, so the caller must not go on using the pointer it passed in.
        expr_free_tree(e);
        return expr_make_int_const(basic(ty_int), 0);
    default:
        if (code_of(e->type) == ty_array || is_function(e->type))
            return exp_decay(e);
        return e;
    }
}

// Turns an array into a pointer to its first element and a function into a pointer to itself.
// Anything else, including null or an untyped node, comes back unchanged. A C array may also stay
// an array, so callers that need a pointer must look at the resulting type.
ExprNode *exp_decay(ExprNode *e)
{
    if (!e || !e->type)
        return e;
    TypeNode *t = e->type;
    if (code_of(t) == ty_array) {
        if (!t->next)
            exp2_assert(EXP2_IE_exp_decay);
        // The variable's node is itself read as the pointer here, so it is retyped in place and
        // gets no op_addr above it.
        if ((t->tflags & TF_vla) && e->op == op_var) {
            retype(e, pointer_of_code(settings.ptr_type, t->next));
            return e;
        }
        // In C an array with this flag bit is kept as it is. exp_cast_engine recognises the case
        // by finding the type unchanged after the call, and would otherwise recurse on the same
        // array.
        if (!cplusplus() && (e->eflags & 1))
            return e;
        TypeNode *pt = msc_address_of_type(t->next, e);
        // A pointer made for this address records the array it came from.
        if (pt->refcount == 0 && !pt->aux_type && pt->next == t->next) {
            // Only a type node with no other users may be written to, because a shared one would
            // carry this array into unrelated expressions. The count on t goes up since aux_type
            // now refers to it.
            pt->aux_type = t;
            t->refcount++;
        }
        return expr_make_unary(op_addr, pt, e);
    }
    if (is_function(t))
        return expr_make_unary(op_addr, msc_address_of_type(t, e), e);
    return e;
}

// The value of a reference is an address, so the node is first retyped as a pointer and then
// indirected: a reference r to int becomes *(int *)r. The result names the referred object and has
// its type, not the reference type. Operands that are not references pass through.
ExprNode *exp_deref_reference_type(ExprNode *e, TypeNode *t)
{
    if (!e || !t || !is_reference(t))
        return e;
    TypeNode *referred = t->next;
    if (!referred)
        exp2_assert(EXP2_IE_exp_deref_reference_type);
    retype(e, pointer_of_code(settings.ptr_type, referred));
    return expr_make_unary(op_ind, referred, e);
}

ExprNode *exp_deref_reference(ExprNode *e)
{
    if (!e)
        return e;
    return exp_deref_reference_type(e, e->type);
}

// Call this on a freshly built op_ind. It replaces the address below by a pointer kind that can be
// indirected, ty_far16_ptr going to ty_ptr and ty_handle_ptr to ty_far_ptr, while the type of the
// object read stays the same.
void exp_fix_pointer_kind(ExprNode *ind)
{
    if (!ind || ind->op != op_ind || !ind->left || !ind->left->type)
        exp2_assert(EXP2_IE_exp_fix_pointer_kind);
    uint32_t c = code_of(ind->left->type);
    if (c == ty_far16_ptr)
        ind->left = exp_implicit_cast(pointer_of_code(ty_ptr, ind->type), ind->left);
    else if (c == ty_handle_ptr)
        ind->left = exp_implicit_cast(pointer_of_code(ty_far_ptr, ind->type), ind->left);
}

// Reduces the wider pointer kinds to an unsigned int through op_far2near, which lets
// exp_pointer_arith subtract two of them as integers. Other kinds are returned as they are, so the
// result need not be an integer.
ExprNode *exp_pointer_normalize(ExprNode *e)
{
    if (!e || !e->type)
        exp2_assert(EXP2_IE_exp_pointer_normalize);
    uint32_t c = code_of(e->type);
    if (c == ty_far_ptr || c == ty_huge_ptr || c == ty_handle_ptr)
        return expr_make_unary(op_far2near, basic(ty_uint), e);
    return e;
}

// Applies the given test to the left operand and, for a binary operator, to the right one. It only
// reports: the tree is not changed, and the caller goes on with the same operands.
static void check_operands(ExprNode *e, bool (*ok)(TypeNode *))
{
    if (!e || !e->left || !e->left->type)
        exp2_assert(EXP2_IE_check_operands_no_left);
    bool binary = op_is_binary(e->op);
    if (binary && (!e->right || !e->right->type))
        exp2_assert(EXP2_IE_check_operands_binary);
    if (!ok(e->left->type) || (binary && !ok(e->right->type)))
        err_type_mismatch(MSG_illegal_operands, e->left->type, binary ? e->right->type : nullptr);
}

void exp_check_arith(ExprNode *e) { check_operands(e, is_arith); }
void exp_check_integral(ExprNode *e) { check_operands(e, is_integral); }

// ---------------------------------------------------------------------------
// The conversion engine.

static TypeNode *via_type(unsigned cell)
{
    // Names the stopover type of a two-step matrix cell. The default stands for CV_VIA_CLDOUBLE,
    // the one remaining cell that cast_by_matrix passes in, so a new CV_VIA_ cell needs its own
    // case here.
    switch (cell) {
    case CV_VIA_INT: return basic(ty_int);
    case CV_VIA_UINT: return basic(ty_uint);
    case CV_VIA_LONG: return basic(ty_long);
    case CV_VIA_ULONG: return basic(ty_ulong);
    case CV_VIA_DOUBLE: return basic(ty_double);
    case CV_VIA_IDOUBLE: return basic(ty_idouble);
    case CV_VIA_CDOUBLE: return basic(ty_cdouble);
    case CV_VIA_CFLOAT: return basic(ty_cfloat);
    default: return basic(ty_cldouble);
    }
}

// The precision class of a floating code: 0 float, 1 double, 2 long double.
static int precision(uint32_t c)
{
    // Integer codes also fall into the default and count as 1, so callers that may meet integers
    // have to test for them separately, as exp_arith_conversions does.
    switch (c) {
    case ty_float: case ty_ifloat: case ty_cfloat: return 0;
    case ty_ldouble: case ty_ildouble: case ty_cldouble: return 2;
    default: return 1;   // double, code 19 (converts like double), the imaginary and complex doubles
    }
}

// The three tables are indexed by precision() and must keep the order float, double, long double.
// For ty_cdouble, precision() gives 1, which selects ty_double, ty_idouble and ty_cdouble.
static const uint32_t real_of_prec[3] = {ty_float, ty_double, ty_ldouble};
static const uint32_t imag_of_prec[3] = {ty_ifloat, ty_idouble, ty_ildouble};
static const uint32_t complex_of_prec[3] = {ty_cfloat, ty_cdouble, ty_cldouble};

static ExprNode *zero_of(uint32_t code)
{
    ExprNode *z = expr_make_typed_const(basic(code));
    return z;   // expr_make_typed_const leaves the value zero
}

// The value of a comma is its right end, so (f(), 0) counts as zero. Nothing is folded here: 1 - 1
// is recognised only after folding, which is why folds_to_zero folds first.
static bool is_int_zero(ExprNode *e)
{
    while (e && e->op == op_comma)
        e = e->right;
    return e && e->op == op_const && e->type && is_integral(e->type) && expr_const_int_value(e) == 0;
}

// Looks up the cell for the source and target codes in the table that fits the size of int. A cell
// is either a CV_ action, handled in the switch, or the code of a unary operator that is put over
// e. Conversions of several steps go back through exp_cast_engine.
static ExprNode *cast_by_matrix(TypeNode *t, ExprNode *e, unsigned flags)
{
    TypeNode *s = e->type;
    uint32_t sc = code_of(s), tc = code_of(t);
    const auto &matrix = ty_size_table[ty_int] == 2 ? exp_cvt_matrix16 : exp_cvt_matrix32;
    unsigned cell = matrix[sc][tc];
    switch (cell) {
    case CV_SAME:
    case CV_RETYPE:
        retype(e, t);
        return e;
    case CV_NONE:
    case CV_ILLEGAL:
        // The node takes the target type even after the message, so the surrounding expression
        // continues with the type it asked for.
        err_type_mismatch(MSG_illegal_cast, s, t);
        retype(e, t);
        return e;
    case CV_NEXT:
        if (!t->next)
            exp2_assert(EXP2_IE_cast_no_pointee);
        // The conversion goes to the type below the target, and the returned node therefore
        // carries t->next as its type, not t.
        return exp_cast_engine(t->next, e, nullptr, flags);
    case CV_ZERO_ONLY:
        // is_int_zero also accepts a comma ending in 0, but only a bare constant has a value that
        // can be rewritten, hence the second test.
        if (is_int_zero(e) && e->op == op_const) {
            // the segment word above the 16-bit offset is cleared
            expr_set_value_int(e, expr_value_int(e) & 0xFFFF);
        } else {
            err_type_mismatch(MSG_illegal_cast, s, t);
        }
        retype(e, t);
        return e;
    case CV_CHAR2SHORT:
        // The signedness of plain char is a setting, so a fixed matrix cell cannot name the
        // operator and the choice is made here.
        return expr_make_unary((settings.flags1 & CFG1_char_unsigned) ? op_uc2s : op_sc2s, t, e);
    case CV_FLOAT_CALL:
        // Only the floating result of a call on a flat 32-bit target needs an operator. Any other
        // operand is simply retyped.
        if ((settings.target_env & ENV_flat32) && (e->op == op_call || e->op == op_ucall) && is_floating(s))
            return expr_make_unary(op_unary24, t, e);
        retype(e, t);
        return e;
    case CV_VIA_INT: case CV_VIA_UINT: case CV_VIA_LONG: case CV_VIA_ULONG: case CV_VIA_DOUBLE:
    case CV_VIA_IDOUBLE: case CV_VIA_CDOUBLE: case CV_VIA_CFLOAT: case CV_VIA_CLDOUBLE: {
        TypeNode *mid = via_type(cell);
        // If the stopover had the source's own code, the first step would only retype and the
        // second would find this same cell again, recursing without end.
        if (code_of(mid) == sc)
            exp2_assert(EXP2_IE_cast_by_matrix_code_of);   // a matrix cell that loops
        if (code_of(mid) == tc) {
            // A cell that names its own target (only the unused code 4 has
            // one): nothing is left to convert through, so it is a retype.
            retype(e, t);
            return e;
        }
        e = exp_cast_engine(mid, e, nullptr, flags);
        return exp_cast_engine(t, e, nullptr, flags);
    }
    case CV_ADD_ZERO: {
        int p = precision(sc);
        bool imag = attr_of(s) & TYA_imaginary;
        // A real value gets an imaginary zero and an imaginary value a real zero, both of the
        // source's precision. A float, class 0, is added to a ty_ifloat zero to give ty_cfloat,
        // and that sum is then converted to t, which may have another precision.
        ExprNode *z = zero_of(imag ? real_of_prec[p] : imag_of_prec[p]);
        ExprNode *c = expr_make_binary(op_add, basic(complex_of_prec[p]), e, z);
        return exp_cast_engine(t, c, nullptr, flags);
    }
    case CV_COMMA_ZERO:
        // The operand is still evaluated for its side effects, but the value of the result is a
        // zero of the target type.
        return expr_make_binary(op_comma, t, e, expr_make_typed_const(t));
    case CV_FROM_ENUM:
        if (!s->next)
            exp2_assert(EXP2_IE_cast_enum_no_base);
        // The enum is first read as its underlying type. The rest is a conversion between built-in
        // types, so it goes through exp_cast_builtin, which looks for no class conversions.
        retype(e, s->next);
        return exp_cast_builtin(t, e);
    default:
        break;
    }
    // What is left must be a unary operator code. Any other value means that the matrix and the
    // operator numbering do not fit together.
    if (!op_is_unary(cell))
        exp2_assert(EXP2_IE_cast_by_matrix_no_op_is_unary);
    // This holds only for nodes that name memory, op_var and op_ind. A computed value has no place
    // to be read from again and needs the operator.
    if ((cell == op_l2s || cell == op_s2c || cell == op_ll2l || cell == op_far2near) && !settings.ansi &&
        (e->op == op_var || e->op == op_ind)) {
        // The low part of an object in memory is read in place.
        retype(e, t);
        return e;
    }
    if (cell == op_handle2far && t->next && (t->next->ty & mTYconst))
        cell = op_cvt123;
    // The conversion is moved into both branches of the conditional, and then the op_colon and
    // op_cond nodes are retyped, so that all of them agree on the type t.
    if (cell == op_near2far && e->op == op_cond && e->right && e->right->op == op_colon) {
        ExprNode *colon = e->right;
        colon->left = exp_cast_engine(t, colon->left, nullptr, flags);
        colon->right = exp_cast_engine(t, colon->right, nullptr, flags);
        retype(colon, t);
        retype(e, t);
        return e;
    }
    return expr_make_unary(cell, t, e);
}

static int derivation(Symbol *a, Symbol *b, BaseClass **first);

// Whether the shortest path from class a to its base b moves the pointer.
static bool path_adjusts(Symbol *a, Symbol *b)
{
    // Follows the path one base at a time by asking derivation for the next step. A path made only
    // of non-virtual bases at offset 0 leaves the pointer where it is, and the cast then needs no
    // adjustment code.
    while (a != b) {
        BaseClass *step = nullptr;
        if (!derivation(a, b, &step) || !step)
            return false;
        if (step->offset || (step->bflags & BC_virtual))
            return true;
        a = step->base_sym;
    }
    return false;
}

// Turns the offset additions of an adjustment into subtractions.
static void negate_adjustment(ExprNode *e)
{
    for (; e && e->op == op_add; e = e->left)
        e->op = op_sub;
}

// A pointer to one class converted to a pointer to another, related class:
// null when the classes are unrelated or the pointer needs no adjustment.
static ExprNode *class_pointer_cast(TypeNode *t, ExprNode *e)
{
    // The upward direction, derived to base, is tried first, and the downward one only when it
    // fails. When null is returned, exp_cast_engine goes on with the plain conversion of the
    // pointer.
    TypeNode *s = e->type;
    Symbol *sc = s->next->tag, *tc = t->next->tag;
    bool up = derivation(sc, tc, nullptr) != 0;
    int down = up ? 0 : derivation(tc, sc, nullptr);
    if (!up && !down)
        return nullptr;
    // Bit 8 of a derivation result marks a virtual base on the path. Its place depends on the
    // complete object, so there is no fixed offset to subtract when going from the base down to
    // the derived class.
    if (!up && (down & 8)) {
        err_error(MSG_virtual_base, sc ? sc->name : "", tc ? tc->name : "");
        return nullptr;
    }
    if (up ? !path_adjusts(sc, tc) : !path_adjusts(tc, sc))
        return nullptr;
    // The pointer is used twice, once as the condition and once as the value to adjust. The call
    // gets the address of e because it may have to replace e as well as return the copy.
    ExprNode *copy = expr_copy_tree_via_temp(&e);
    if (up) {
        exp_derived_from(sc, tc, &copy);
    } else {
        exp_derived_from(tc, sc, &copy);
        negate_adjustment(copy);
    }
    TypeNode *pt = pointer_of_code(code_of(s), t->next);
    retype(copy, pt);
    // Builds e ? adjusted : 0, so that a null pointer stays null. Without the test, a null pointer
    // cast to a base at offset 8 would become the address 8.
    ExprNode *null_ptr = expr_make_int_const(pt, 0);
    ExprNode *colon = expr_make_binary(op_colon, pt, copy, null_ptr);
    return expr_make_binary(op_cond, pt, e, colon);
}

// C++: a function template named where a pointer to function is wanted
// stands for its instance of that function type; the node is made to name
// the instance. A name for which no instance fits is left as it is.
static void name_template_instance(TypeNode *t, ExprNode *e)
{
    // Accepts both spellings, f and &f, and looks at the name below the op_addr. Every other
    // operand or target leaves the node untouched, so the engine can call this for each C++
    // conversion.
    ExprNode *v = e->op == op_addr ? e->left : e;
    if (!v || (v->op != op_var && v->op != op_relconst) || !v->sym || v->sym->sclass != sc_functempl ||
        !(is_pointer(t) || code_of(t) == ty_memptr) || !t->next || !is_function(t->next))
        return;
    // Template arguments are handed over only if they were written out at the name. Otherwise the
    // search has just the wanted function type to go by.
    Param *targs = (v->eflags & EF_explicit_targs) ? v->targs : nullptr;
    Symbol *inst = template_find_same_signature(v->sym, targs, t->next, nullptr, 0);
    if (!inst || !inst->type)
        return;
    v->sym = inst;
    retype(v, inst->type);
    // For &f the address node above the name must follow, or it would still have the type of a
    // pointer to the template.
    if (v != e)
        retype(e, pointer_of_code(code_of(e->type), inst->type));
}

// Returns the node that stands for e converted to t, and a null t asks for no conversion. The
// order of the cases matters: references, decay, class conversions, related class pointers, then
// the matrix, and last the types the matrix does not cover. Bit 1 in flags turns off the search
// for user conversions, and the recursive calls pass it on.
ExprNode *exp_cast_engine(TypeNode *t, ExprNode *e, ExprNode *object, unsigned flags)
{
    (void)object;   // member-pointer adjustments (C++ classes) are not made here yet
    if (!t)
        return e;
    if (!e || !e->type)
        exp2_assert(EXP2_IE_exp_cast_engine_no_type);
    if (cplusplus())
        name_template_instance(t, e);
    TypeNode *s = e->type;
    if (s == t)
        return e;
    if (is_reference(t)) {
        if (!t->next)
            exp2_assert(EXP2_IE_exp_cast_engine_no_next);
        // A bit-field or a constant has no address for a reference to hold. The conversion still
        // runs on after the message.
        if (e->op == op_bit || e->op == op_const)
            err_error(MSG_no_address);
        if (!(flags & 1) && cplusplus()) {
            // A class object that is not one of the referred class binds
            // through a conversion function of its class.
            TypeNode *sv = is_reference(s) && s->next ? s->next : s;
            if (is_struct_type(sv) &&
                !(is_struct_type(t->next) && (sv->tag == t->next->tag || exp_class_derived(t->next, sv)))) {
                ExprNode *converted = e;
                if (cpp_user_convert(&converted, t, 5))
                    return converted;
            }
        }
        // A reference conversion is made as *(T *)&v. Going through a pointer means that the class
        // adjustment for pointers also serves references. The result is an object of type t->next,
        // not a node of reference type.
        ExprNode *v = exp_deref_reference(e);
        TypeNode *pt = pointer_of_code(settings.ptr_type, t->next);
        ExprNode *a = expr_make_unary(op_addr, msc_address_of_type(v->type, v), v);
        a = exp_cast_engine(pt, a, nullptr, flags);
        return expr_make_unary(op_ind, t->next, a);
    }
    if (code_of(s) == ty_array || is_function(s)) {
        e = exp_decay(e);
        if (e->type == s)   // an array kept as it is
            return cast_by_matrix(t, e, flags);
        // After decay the operand has a pointer type, so the whole choice is made again from the
        // start with that type.
        return exp_cast_engine(t, e, object, flags);
    }
    // Casting to void only discards the value, so no conversion function is looked for in that
    // case. The attempt works on its own variable, and e is still there for the steps below when
    // no conversion is found.
    if (!(flags & 1) && cplusplus() && code_of(t) != ty_void && (is_struct_type(s) || is_struct_type(t))) {
        // A conversion function of the source's class or a converting
        // constructor of the target's.
        ExprNode *converted = e;
        if (cpp_user_convert(&converted, t, 1))
            return converted;
    }
    if (is_pointer(s) && is_pointer(t) && s->next && t->next && code_of(s->next) == ty_struct &&
        code_of(t->next) == ty_struct && s->next->tag != t->next->tag) {
        // The adjusted pointer already points to the target's class. The tags are then equal in
        // the second call, so the adjustment is not made twice; only the pointer kind may still
        // change.
        if (ExprNode *adjusted = class_pointer_cast(t, e))
            return exp_cast_engine(t, adjusted, nullptr, flags);
    }
    uint32_t sc = code_of(s), tc = code_of(t);
    if (sc == tc) {
        // Two structs or two enums share a code without being the same type, so their tags decide.
        // Different ones must skip the retype and take the rules below.
        if ((sc == ty_struct || sc == ty_enum) && s->tag != t->tag)
            goto aggregate;
        retype(e, t);
        return e;
    }
    // The matrix is used only when both codes lie below ty_struct. Every other pair needs the
    // rules that follow.
    if (sc < ty_struct && tc < ty_struct)
        return cast_by_matrix(t, e, flags);
aggregate:
    if (cplusplus() && sc == ty_struct && tc == ty_struct && e->op == op_ind && exp_class_derived(t, s)) {
        // A derived-class object cast to one of its base classes: the base
        // part, read in place (the copy that the cast makes is the reader's).
        ExprNode *p = exp_address_of(e);
        // Moves the address from the derived object to its base part, after which the base is read
        // through it with type t.
        exp_derived_from(s->tag, t->tag, &p);
        retype(p, pointer_of_code(code_of(p->type), t));
        return expr_make_unary(op_ind, t, p);
    }
    if (tc == ty_void) {
        retype(e, t);
        return e;
    }
    if (relaxed() && typenode_size(s) == typenode_size(t)) {
        retype(e, t);
        return e;
    }
    if (tc == ty_memptr && is_integral(s)) {
        // an integer of pointer size
        ExprNode *p = exp_check_not_void(e);
        // The operand has been promoted above, so narrow types are widened by their own sign
        // first. It then becomes an unsigned integer whose bits are taken over unchanged by the
        // retype.
        uint32_t wide = typenode_size(p->type) > (uint32_t)ty_size_table[settings.ptr_type] ? ty_ulong : ty_uint;
        p = exp_cast_engine(basic(wide), p, nullptr, flags);
        retype(p, t);
        return p;
    }
    err_type_mismatch(MSG_illegal_cast, s, t);
    retype(e, t);
    return e;
}

ExprNode *exp_implicit_cast(TypeNode *target, ExprNode *e)
{
    return exp_cast_engine(target, e, nullptr, 0);
}

ExprNode *exp_cast_builtin(TypeNode *target, ExprNode *e)
{
    return exp_cast_engine(target, e, nullptr, 1);
}

// ---------------------------------------------------------------------------
// Type matching and class derivation.

static bool relaxed_equivalent(uint32_t a, uint32_t b)
{
    // Everything outside the basic code, such as the qualifiers, must be equal; only the codes are
    // compared loosely through the table. The range tests come first because both codes index that
    // table.
    uint32_t ca = tybasic(a), cb = tybasic(b);
    return ca < TY_COUNT && cb < TY_COUNT && (a & ~TY_MASK_CODE) == (b & ~TY_MASK_CODE) &&
           ty_relaxed_table[ca] == ty_relaxed_table[cb];
}

// Walks both type chains in step, from the outermost type inwards. Two chains that end together
// are both null at that point and count as equal by the first test, while one that ends early does
// not match.
int exp_type_match(TypeNode *a, TypeNode *b, unsigned flags)
{
    for (;;) {
        if (a == b)
            return 1;
        if (!a || !b)
            return 0;
        uint32_t mask;
        if (flags & TM_code_only)
            mask = TY_MASK_CODE;
        else
            mask = ~(mTYimport | mTYnaked);
        if (flags & TM_ignore_export)
            mask &= ~(mTYexport | mTYnaked);
        if (flags & TM_ignore_far)
            mask &= ~mTYfar;
        uint32_t wa = a->ty & mask, wb = b->ty & mask;
        if (wa != wb) {
            bool ok = false;
            // This works in one direction: b may have a volatile that a lacks. A plain int as a
            // matches a volatile int as b, but not the other way round, so the order of the
            // arguments matters.
            if ((flags & TM_add_volatile) && wa == (wb & ~mTYvolatile))
                ok = true;
            else if (relaxed() && relaxed_equivalent(wa, wb))
                ok = true;
            if (!ok)
                return 0;
        }
        uint32_t c = tybasic(a->ty);
        // Different dimensions are accepted when either array is open or of variable length,
        // because its size is not a fixed number to compare.
        if (c == ty_array && tybasic(b->ty) == ty_array && a->dim != b->dim &&
            !((a->tflags | b->tflags) & (TF_size_open | TF_vla)))
            return 0;
        // Tags are compared as symbols, so two classes with the same members remain different
        // types.
        if ((c == ty_enum || c == ty_struct || c == ty_memptr) && a->tag != b->tag)
            return 0;
        if (c == ty_ident && (!a->ident || !b->ident || strcmp(a->ident, b->ident) != 0))
            return 0;
        if (c == ty_template && !exp_template_args_match(a, b))
            return 0;
        if (ty_attr_table[c] & TYA_function) {
            // At the outermost level parameters are always compared. Further in, they are compared
            // only when exp_proto_compatible returns 0, as it does for two prototypes. A function
            // without a prototype can thus match one that has it.
            bool check = !(flags & TM_inner) || (!relaxed() && !exp_proto_compatible(a, b));
            if (check) {
                if ((a->tflags & TF_fixed) != (b->tflags & TF_fixed) || !exp_param_lists_match(a->params, b->params))
                    return 0;
                if ((flags & TM_exc_covers) ? !exp_exc_spec_covers(a, b) : !exp_exc_specs_equal(a, b))
                    return 0;
            }
            // In C this flag ends the comparison at the function itself, and the return types are
            // not looked at.
            if (!cplusplus() && (flags & TM_c_function_next))
                return 1;
        }
        // TM_add_volatile and TM_ignore_far apply to one level only and are dropped here.
        // TM_code_only goes further down only while a is const or volatile. Two parameters const
        // int and int therefore match, but const int * and int * do not, because the pointee is
        // compared with its qualifiers.
        unsigned next_flags = (flags & (TM_code_only | TM_ignore_export)) | TM_inner;
        if ((flags & TM_code_only) && !(a->ty & (mTYconst | mTYvolatile)))
            next_flags &= ~(unsigned)TM_code_only;
        a = a->next;
        b = b->next;
        flags = next_flags | (flags & TM_exc_covers);
    }
}

int exp_param_lists_match(Param *a, Param *b)
{
    // Qualifiers on the parameter itself do not count, since they do not concern the caller. Both
    // lists must also end together.
    for (; a && b; a = a->next, b = b->next)
        if (!exp_type_match(a->type, b->type, TM_inner | TM_code_only))
            return 0;
    return !a && !b;
}

int exp_template_args_match(TypeNode *a, TypeNode *b)
{
    // Arguments of the same template are compared in pairs, types with types and expressions by
    // their trees. An argument that is a type on one side only fails, because exp_type_match
    // refuses a single null.
    if (!a || !b || a->template_sym != b->template_sym)
        return 0;
    Param *p = a->params, *q = b->params;
    for (; p && q; p = p->next, q = q->next) {
        if ((p->type || q->type) && !exp_type_match(p->type, q->type, TM_inner))
            return 0;
        if (p->default_expr && q->default_expr && !expr_trees_equal(p->default_expr, q->default_expr))
            return 0;
    }
    return !p && !q;
}

int exp_proto_compatible(TypeNode *a, TypeNode *b)
{
    // A result of 0 for two prototypes does not mean that they differ. It tells exp_type_match
    // that the parameter lists have to be compared, while 1 lets them pass without that.
    bool pa = a->tflags & TF_prototype, pb = b->tflags & TF_prototype;
    if (!pa && !pb)
        return 1;
    if (pa && pb)
        return 0;
    TypeNode *proto = pa ? a : b;
    // With one prototype only, the answer under the ansi setting depends on it having a fixed
    // parameter list. A variable one does not go with a function declared without a prototype.
    return settings.ansi && !(proto->tflags & TF_fixed) ? 0 : 1;
}

static bool list_has_match(ListCell *list, TypeNode *t)
{
    for (; list; list = list->next)
        if (exp_type_match((TypeNode *)list->data, t, TM_exact))
            return true;
    return false;
}

int exp_exc_specs_equal(TypeNode *a, TypeNode *b)
{
    if ((a->tflags & TF_nothrow) != (b->tflags & TF_nothrow))
        return 0;
    // The lists are compared as sets by searching in both directions, so order and repetition do
    // not matter: A, B equals B, A, A. A list against no list fails, because its first entry finds
    // no partner.
    for (ListCell *l = a->except_list; l; l = l->next)
        if (!list_has_match(b->except_list, (TypeNode *)l->data))
            return 0;
    for (ListCell *l = b->except_list; l; l = l->next)
        if (!list_has_match(a->except_list, (TypeNode *)l->data))
            return 0;
    return 1;
}

int exp_exc_spec_covers(TypeNode *a, TypeNode *b)
{
    // Asks whether everything b may throw is allowed by a. The order of the tests is needed: first
    // a that throws nothing, then a without any limit, and only then the lists of named types.
    if (a->tflags & TF_nothrow)
        return (b->tflags & TF_nothrow) ? 1 : 0;
    if (!a->except_list)
        return 1;
    if (b->tflags & TF_nothrow)
        return 1;
    if (!b->except_list)
        return 0;   // b may throw anything, a names a set
    for (ListCell *l = b->except_list; l; l = l->next) {
        TypeNode *bt = (TypeNode *)l->data;
        bool covered = false;
        // A base class listed in a also covers classes derived from it, so a that names Base
        // accepts b that names Derived.
        for (ListCell *m = a->except_list; m && !covered; m = m->next)
            covered = exp_type_match((TypeNode *)m->data, bt, TM_exact) || exp_class_derived((TypeNode *)m->data, bt);
        if (!covered)
            return 0;
    }
    return 1;
}

int exp_ptr_compatible(TypeNode *t, TypeNode *s)
{
    // t is the target and s the source, and the test is not symmetric: class derivation and void
    // are accepted in one direction. It is also called for whole parameter types and classes, not
    // just for pointers.
    if (t == s)
        return 1;
    if (!t || !s)
        return 0;
    uint32_t tc = code_of(t), sc = code_of(s);
    if (tc != sc) {
        uint32_t dflt = tybasic(settings.ptr_type);
        // A pair accepted here has only passed the outer code. The pointees still have to fit in
        // the tests below.
        bool ok = (tc == ty_array && sc == dflt) || (sc == ty_array && tc == dflt) ||
                  (tc == ty_far_ptr && sc == ty_handle_ptr) || (tc == ty_handle_ptr && sc == ty_far_ptr) ||
                  (relaxed() && relaxed_equivalent(t->ty, s->ty));
        if (!ok)
            return 0;
    }
    if (tc == ty_array && sc == ty_array && t->dim != s->dim && !((t->tflags | s->tflags) & (TF_size_open | TF_vla)))
        return 0;
    if ((tc == ty_struct || (cplusplus() && tc == ty_enum)) && tc == sc && t->tag != s->tag) {
        // In C++ a class also fits when it is derived from the target's class. In C different tags
        // end the comparison.
        if (!cplusplus())
            return 0;
        return exp_class_derived(t, s) ? 1 : 0;
    }
    TypeNode *tn = t->next, *sn = s->next;
    if (tn || sn) {
        bool same = relaxed() ? exp_ptr_compatible(tn, sn) : exp_type_match(tn, sn, TM_inner | TM_code_only | TM_ignore_export | TM_exc_covers);
        if (!same) {
            if (!(is_pointer(t) || tc == ty_array) || !(is_pointer(s) || sc == ty_array) || !tn || !sn)
                return 0;
            // Pointees that do not match are still accepted for a void target, for a derived class
            // in C++ and in relaxed mode. A void source is accepted only in C with CFG4_opt_Ai.
            bool ok = (!cplusplus() && code_of(sn) == ty_void && (settings.flags4 & CFG4_opt_Ai)) ||
                      code_of(tn) == ty_void ||
                      (cplusplus() && code_of(tn) == ty_struct && exp_class_derived(tn, sn)) || relaxed();
            if (!ok)
                return 0;
        }
    }
    if (is_function(t) && is_function(s) && (t->tflags & TF_prototype) && (s->tflags & TF_prototype) && !relaxed()) {
        // Two prototypes must agree on whether the list is fixed, and each pair of parameters must
        // be compatible by these same rules.
        if ((t->tflags & (TF_prototype | TF_fixed)) != (s->tflags & (TF_prototype | TF_fixed)) ||
            !exp_param_types_compatible(t->params, s->params))
            return 0;
    }
    return 1;
}

int exp_param_types_compatible(Param *a, Param *b)
{
    for (; a && b; a = a->next, b = b->next)
        if (!exp_ptr_compatible(a->type, b->type))
            return 0;
    return !a && !b;
}

// The shortest derivation path from `a` to `b`, as a derivation result; 0
// when there is none.  `first` receives the first base of the path.
static int derivation(Symbol *a, Symbol *b, BaseClass **first)
{
    // The result packs the path into one number: the steps in the bits from 256 up, 8 for a
    // virtual and 4 for a private base anywhere on the way, and 1 so that a class finds itself.
    // Two steps, the second private, give 1 + 256 + 4 + 256 = 517, and 517 >> 8 is 2.
    if (a == b)
        return 1;
    if (!a || a->sclass != sc_struct || !a->sinfo)
        return 0;
    int best = 0;
    for (BaseClass *bc = a->sinfo->bases; bc; bc = bc->next) {
        int r = derivation(bc->base_sym, b, nullptr);
        if (!r)
            continue;
        r += 256;
        if (bc->bflags & BC_virtual)
            r |= 8;
        if (bc->bflags & BC_private)
            r |= 4;
        // Only a strictly shorter path replaces the best one, so of two equally short paths the
        // base declared first wins. `first` is not written when no path exists, which is why
        // callers set it to null beforehand.
        if (!best || (r >> 8) < (best >> 8)) {
            best = r;
            if (first)
                *first = bc;
        }
    }
    return best;
}

// Whether b is reached from a only through a virtual base of b itself.
static bool b_is_virtual_in(Symbol *a, Symbol *b)
{
    if (!a || a->sclass != sc_struct || !a->sinfo)
        return false;
    for (BaseClass *bc = a->sinfo->bases; bc; bc = bc->next) {
        // For a direct base its own flag is the whole answer. Otherwise the question is passed to
        // the bases that lead to b.
        if (bc->base_sym == b)
            return bc->bflags & BC_virtual;
        if (derivation(bc->base_sym, b, nullptr) && b_is_virtual_in(bc->base_sym, b))
            return true;
    }
    return false;
}

// A pointer to `cls` adjusted to its direct or inherited base `step`:
// through the virtual-base table for a virtual base, else by the base's
// offset.
static ExprNode *adjust_to_base(ExprNode *p, Symbol *cls, BaseClass *step)
{
    if (step->bflags & BC_virtual)
        return exp_vbase_adjust(step->base_sym, cls, p);
    // A new struct type is made for the base, and the pointer keeps its kind. At offset 0 no
    // addition is built and the node is retyped in place, so the caller should use the returned
    // pointer in either case.
    TypeNode *bt = typenode_new(ty_struct);
    bt->tag = step->base_sym;
    TypeNode *pt = pointer_of_code(code_of(p->type), bt);
    if (step->offset)
        return expr_make_binary(op_add, pt, p, expr_make_int_const(basic(ty_int), step->offset));
    retype(p, pt);
    return p;
}

// a is the derived class and b the base. The result has the form given by derivation, and a null
// `pointer` makes this a pure question. With a pointer, *pointer is replaced by the adjusted
// expression; for a == b it stays as it is.
int exp_derived_from(Symbol *a, Symbol *b, ExprNode **pointer)
{
    if (a == b)
        return 1;
    BaseClass *first = nullptr;
    int r = derivation(a, b, &first);
    if (!r || !pointer || !*pointer)
        return r;
    ExprNode *p = *pointer;
    if (!p->type || !is_pointer(p->type))
        exp2_assert(EXP2_IE_exp_derived_from_no_type);
    // Two direct bases leading to b make the adjustment ambiguous unless both
    // paths share the same virtual base.
    BaseClass *seen = nullptr;
    for (BaseClass *bc = a->sinfo ? a->sinfo->bases : nullptr; bc; bc = bc->next) {
        if (!derivation(bc->base_sym, b, nullptr))
            continue;
        if (seen) {
            bool shared_virtual = (seen->base_sym == b ? (seen->bflags & BC_virtual) : b_is_virtual_in(seen->base_sym, b)) &&
                                  (bc->base_sym == b ? (bc->bflags & BC_virtual) : b_is_virtual_in(bc->base_sym, b));
            if (!shared_virtual) {
                // Only the message is given here. The adjustment below still follows the shortest
                // path, so the caller gets a pointer of the expected type.
                err_error(MSG_ambiguous_base, b->name);
                break;
            }
        }
        seen = bc;
    }
    // Adjust along the path, one base at a time.
    Symbol *cur = a;
    // Each turn asks again for the shortest path from the current class and takes its first base.
    // The rest of the path gets one step shorter each time, so the loop ends at b.
    while (cur != b) {
        BaseClass *step = nullptr;
        derivation(cur, b, &step);
        if (!step)
            exp2_assert(EXP2_IE_exp_derived_from_no_step);
        p = adjust_to_base(p, cur, step);
        cur = step->base_sym;
    }
    *pointer = p;
    return r;
}

// The base comes first and the derived class second, the reverse of exp_derived_from. The result
// is nonzero for one and the same class too, and its bits from 256 up hold the number of steps.
int exp_class_derived(TypeNode *b, TypeNode *a)
{
    if (!a || !b || code_of(a) != ty_struct || code_of(b) != ty_struct)
        return 0;
    return derivation(a->tag, b->tag, nullptr);
}

int exp_base_unique(Symbol *base, Symbol *derived, Symbol *via)
{
    (void)via;
    if (!derived || derived->sclass != sc_struct || !derived->sinfo)
        return 0;
    // Counts the ways from derived to base. A base class that already reaches it in more than one
    // way adds 2, so the total can no longer be 1. No path at all also gives 0.
    int paths = 0;
    for (BaseClass *bc = derived->sinfo->bases; bc; bc = bc->next) {
        if (bc->base_sym == base)
            paths++;
        else if (derivation(bc->base_sym, base, nullptr))
            paths += exp_base_unique(base, bc->base_sym, via) ? 1 : 2;
    }
    return paths == 1;
}

ExprNode *exp_vbase_adjust(Symbol *vbase, Symbol *cls, ExprNode *pointer)
{
    if (!cls || !cls->sinfo || !pointer || !pointer->type)
        exp2_assert(EXP2_IE_exp_vbase_adjust_no_cls);
    // The pointer is read twice (for the table and for the sum), so one
    // with side effects is first put into a temporary.
    ExprNode *assign = nullptr;
    if (expr_has_side_effect(pointer)) {
        Symbol *tmp = sym_new_auto_temp(pointer->type);
        assign = expr_make_binary(op_eq, pointer->type, expr_make_var(tmp), pointer);
        pointer = expr_make_var(tmp);
    }
    StructInfo *ci = cls->sinfo;
    ExprNode *result;
    // This branch needs both an entry for the virtual base in the class's own list and a table
    // pointer in the class. If either is missing, the work is handed to a base class below.
    BaseClass *entry = sym_find_base_class(ci->vbases, vbase);
    if (entry && ci->vbptr_sym) {
        // The sum built is p + *(*(p + vbptr_offset) + vbtbl_index). Both numbers are added as
        // they stand, without scaling by an element size. If the slot holds 20, the result is p +
        // 20, counted from p itself and not from the place of the table pointer.
        uint32_t kind = code_of(pointer->type);
        TypeNode *int_type = basic(ty_int);
        TypeNode *int_ptr = pointer_of_code(kind, int_type);
        TypeNode *table_ptr = pointer_of_code(kind, int_ptr);
        // The virtual-base table pointer of the object ...
        ExprNode *at = expr_make_binary(op_add, table_ptr, expr_copy_tree(pointer),
                                        expr_make_int_const(int_type, ci->vbptr_offset));
        ExprNode *table = expr_make_unary(op_ind, int_ptr, at);
        exp_fix_pointer_kind(table);
        // ... and the offset its slot for the virtual base holds.
        ExprNode *slot = expr_make_binary(op_add, int_ptr, table,
                                          expr_make_int_const(int_type, entry->vbtbl_index));
        ExprNode *offset = expr_make_unary(op_ind, int_type, slot);
        exp_fix_pointer_kind(offset);
        TypeNode *bt = typenode_new(ty_struct);
        bt->tag = vbase;
        result = expr_make_binary(op_add, pointer_of_code(kind, bt), pointer, offset);
    } else {
        // The class reaches the virtual base only through one of its bases
        // that lists it: adjust to that base first.
        BaseClass *via = nullptr;
        for (BaseClass *b = ci->bases; b && !via; b = b->next)
            if (b->base_sym->sinfo && sym_find_base_class(b->base_sym->sinfo->vbases, vbase))
                via = b;
        if (!via)
            exp2_assert(EXP2_IE_exp_vbase_adjust_no_via);
        // Once the pointer has been moved to that base, the search starts again with the base's
        // class, whose list is known to contain the virtual base.
        result = exp_vbase_adjust(vbase, via->base_sym, adjust_to_base(pointer, cls, via));
    }
    // The assignment to the temporary comes first in the comma, so the reads in the result find
    // the pointer already stored.
    return expr_join_comma(assign, result);
}

// ---------------------------------------------------------------------------
// Conversion to a type for initialization and argument passing.

static void explicit_cast_needed(TypeNode *s, TypeNode *t, int param)
{
    // A positive param is the number of the argument and goes into the message. 0 means that the
    // conversion is not for an argument, which is what exp_convert passes.
    if (param > 0)
        err_type_mismatch(MSG_explicit_cast_param, s, t, param);
    else
        err_type_mismatch(MSG_explicit_cast, s, t);
}

// The value of an expression after folding, looking through commas.
static bool folds_to_zero(ExprNode **slot)
{
    *slot = evalu8_fold(*slot);
    // The folded tree has replaced *slot whatever the answer is, so the caller must read the type
    // of the expression again afterwards.
    ExprNode *e = *slot;
    if (is_int_zero(e))
        return true;
    return e->op == op_cond && e->right && e->right->op == op_colon && is_int_zero(e->right->left) &&
           is_int_zero(e->right->right);
}

static bool is_string_literal(ExprNode *e)
{
    // A literal that has decayed stands below an op_addr, so both forms have to be recognised.
    return e && (e->op == op_string || (e->op == op_addr && e->left && e->left->op == op_string));
}

ExprNode *exp_convert(ExprNode *e, TypeNode *target)
{
    return exp_convert_param(e, target, 0);
}

static ExprNode *finish_convert(ExprNode *e, TypeNode *t)
{
    return exp_implicit_cast(t, e);
}

static bool is_lvalue(ExprNode *e)
{
    // What a comma yields is its right end, so that operand decides whether there is an object to
    // bind to.
    while (e && e->op == op_comma)
        e = e->right;
    return e && (e->op == op_var || e->op == op_ind || e->op == op_streq);
}

// Binds a reference of type t to e: an lvalue of the referred type directly,
// anything else through a temporary holding the converted value.  The
// result is the reference's pointer form: the address of the bound object.
static ExprNode *bind_reference(ExprNode *e, TypeNode *t, int param)
{
    TypeNode *r = t->next;
    if (!r)
        exp2_assert(EXP2_IE_bind_reference);
    // If the source is a reference itself, the new reference binds to the object behind it and not
    // to the reference.
    e = exp_deref_reference(e);
    TypeNode *s = e->type;
    uint32_t rq = r->ty & (mTYconst | mTYvolatile), sq = s->ty & (mTYconst | mTYvolatile);
    if (((rq & mTYvolatile) && (sq & mTYconst)) || ((rq & mTYconst) && (sq & mTYvolatile)) || (!rq && sq))
        err_error(MSG_bad_ref_init);
    TypeNode *pointer_form = pointer_of_code(settings.ptr_type, r);
    // A pointer to the element type already holds the address of the array, so it is converted as
    // a pointer, and no second address is taken.
    if (code_of(r) == ty_array && r->next && is_pointer(s) && exp_type_match(s->next, r->next, TM_exact))
        return exp_convert_param(e, pointer_of_code(settings.ptr_type, r->next), param);
    // A pointer to function is already the address that the reference needs, so changing its type
    // is enough.
    if (is_function(r) && is_pointer(s) && is_function(s->next)) {
        retype(e, pointer_form);
        return e;
    }
    // A class derived from the referred one counts as the same type here. No temporary is made for
    // it, and the pointer cast at the end moves the address to the base part.
    bool same = exp_type_match(s, r, TM_add_volatile | TM_ignore_far) || exp_class_derived(r, s);
    if (!same && cplusplus() && is_struct_type(s)) {
        // A conversion function's result is bound as it is: an lvalue
        // directly, a value through a temporary.
        ExprNode *converted = e;
        if (cpp_user_convert(&converted, t, 7)) {
            e = exp_deref_reference(converted);
            s = e->type;
            same = exp_type_match(s, r, TM_add_volatile | TM_ignore_far) || exp_class_derived(r, s);
        }
    }
    // A conditional of the referred type binds each of its results: the
    // reference is c ? &a : &b.
    ExprNode *tail = e;
    while (tail->op == op_comma)
        tail = tail->right;
    if (same && tail->op == op_cond && tail->right &&
        (tail->right->op == op_colon || tail->right->op == op_colon2)) {
        ExprNode *colon = tail->right;
        // Binding each branch by itself keeps a reference to the original object. The conditional
        // as a whole is not an lvalue for is_lvalue and would be copied into a temporary.
        colon->left = bind_reference(colon->left, t, param);
        colon->right = bind_reference(colon->right, t, param);
        retype(colon, pointer_form);
        // The branches now yield addresses, so each comma on the way down to the conditional has
        // to take the pointer type as well.
        for (ExprNode *n = e; n != tail; n = n->right)
            retype(n, pointer_form);
        retype(tail, pointer_form);
        return e;
    }
    if (!same || !is_lvalue(e)) {
        // Only a reference to const binds to a temporary silently.
        if (!(r->ty & mTYconst))
            err_type_mismatch(MSG_ref_same_type, s, t);
        // The value is converted before it is stored, so the temporary has the referred type and
        // needs no further conversion.
        if (!same)
            e = exp_convert_param(e, r, param);
        e = evalu8_fold(e);
        Symbol *tmp = sym_new_auto_temp(r);
        ExprNode *store = expr_make_binary(code_of(r) == ty_struct ? op_streq : op_eq, r, expr_make_var(tmp), e);
        // The comma stores first and then names the temporary, which gives the address taken below
        // an object that already has its value.
        e = expr_join_comma(store, expr_make_var(tmp));
    }
    // The reference is the address of the bound object, as a pointer to R.
    ExprNode *a = expr_make_unary(op_addr, msc_address_of_type(e->type, e), e);
    return exp_implicit_cast(pointer_form, a);
}

// Converts e for initialising an object or parameter of type t, and returns the node to use in its
// place. References come first, then pointer targets, classes, C++ enums and arithmetic types.
// Where the language asks for a cast, a message is given and the result still gets a type for t,
// so callers need no error path.
ExprNode *exp_convert_param(ExprNode *e, TypeNode *t, int param)
{
    if (!e || !e->type || !t)
        exp2_assert(EXP2_IE_exp_convert_param);
    TypeNode *s = e->type;
    if (s == t && !is_memptr(s))
        return e;
    if (is_reference(t))
        return bind_reference(e, t, param);
    if (is_pointer(t) || is_memptr(t)) {
        // An integer expression that folds to 0, such as 1 - 1, is a null pointer. Enum values are
        // left out, so an enumerator equal to 0 does not count as one.
        if ((is_integral(s) && code_of(s) != ty_enum) || (relaxed() && is_pointer(s))) {
            if (folds_to_zero(&e))
                return finish_convert(e, t);
            // Folding may have replaced the node, so the type taken before it can no longer be
            // used.
            s = e->type;
            if (relaxed() && is_integral(s) && typenode_size(s) == typenode_size(t))
                return finish_convert(e, t);
        }
        if (is_null_ptr_type(s))
            return finish_convert(e, t);
        if (is_pointer(s) || is_memptr(s)) {
            TypeNode *sn = s->next, *tn = t->next;
            // Losing the const of the pointee is an error except for the cases listed here. One of
            // them lets C++ code write char *p = "x", which goes straight to the conversion
            // because the qualifier test in exp_ptr_compatible would refuse it.
            if (sn && tn && (sn->ty & mTYconst) && !(tn->ty & mTYconst)) {
                bool allowed = (cplusplus() && is_function(tn)) || relaxed() ||
                               (cplusplus() && is_string_literal(e));
                if (!allowed) {
                    explicit_cast_needed(s, t, param);
                    return finish_convert(e, t);
                }
                if (cplusplus() && is_string_literal(e))
                    return finish_convert(e, t);
            }
            // The two tests take their arguments in opposite order: target first in
            // exp_ptr_compatible, source first in exp_pointer_conv_level. Either one is enough.
            if (exp_ptr_compatible(t, s) || exp_pointer_conv_level(s, t))
                return finish_convert(e, t);
            // exp_pointer_conv_level refuses ty_ptr to ty_cs_ptr in general, so string literals
            // are let through separately.
            if (is_string_literal(e) && code_of(s) == ty_ptr && code_of(t) == ty_cs_ptr)
                return finish_convert(e, t);
        }
        // User conversions are tried only after the built-in pointer rules have had their turn.
        if (cplusplus() && is_struct_type(s)) {
            ExprNode *converted = e;
            if (cpp_user_convert(&converted, t, 1))
                return converted;
        }
        explicit_cast_needed(s, t, param);
        return finish_convert(e, t);
    }
    uint32_t tc = code_of(t), sc = code_of(s);
    if (tc == ty_struct || sc == ty_struct) {
        if (sc == tc && s->tag == t->tag)
            return e;
        if (cplusplus()) {
            const uint32_t cv = mTYconst | mTYvolatile;
            // The mask keeps the qualifiers that the source has and the target lacks. A const
            // derived object is therefore not read in place as a plain base object, and goes on to
            // the other rules.
            if (e->op == op_ind && sc == ty_struct && tc == ty_struct && (s->ty & cv & ~t->ty) == 0 &&
                exp_class_derived(t, s)) {
                // A base-class object read in place out of the derived one.
                ExprNode *p = exp_address_of(e);
                exp_derived_from(s->tag, t->tag, &p);
                retype(p, pointer_of_code(code_of(p->type), t));
                return expr_make_unary(op_ind, t, p);
            }
            if (exp_type_match(s, t, 0))
                return e;
            if (tc == ty_bool) {
                e = cpp_class_to_builtin(e, 1);
                // The conversion starts over only if the class was really turned into something
                // else. Otherwise the same call would repeat itself for ever.
                if (code_of(e->type) != ty_struct)
                    return exp_convert_param(e, t, param);
            }
            ExprNode *converted = e;
            if (cpp_user_convert(&converted, t, 9))
                return converted;
        }
        if (exp_ptr_compatible(t, s))
            return e;
        explicit_cast_needed(s, t, param);
        // The node is just retyped here. Passing it to the engine could produce a second message
        // for the same operand.
        retype(e, t);
        return e;
    }
    if (cplusplus() && tc == ty_enum) {
        // A C++ enum takes values of the same enum only. In C this branch is skipped, and an
        // integer is converted like any arithmetic value.
        if (sc != ty_enum || s->tag != t->tag)
            explicit_cast_needed(s, t, param);
        return finish_convert(e, t);
    }
    // The target is an arithmetic or null pointer type by now. Sources that are not pointers
    // convert silently, while pointers are accepted only in the cases that follow.
    bool pointer_like = is_pointer(s) || is_memptr(s) || is_null_ptr_type(s);
    if ((is_null_ptr_type(t) && is_null_ptr_type(s)) || !pointer_like) {
        ExprNode *r = exp_implicit_cast(t, e);
        return r;
    }
    if (relaxed() && is_pointer(s) && is_integral(t) && typenode_size(t) <= typenode_size(s) && folds_to_zero(&e))
        return finish_convert(e, t);
    // Any pointer may become a bool in C++, where the conversion asks whether it is null.
    if (cplusplus() && tc == ty_bool)
        return finish_convert(e, t);
    explicit_cast_needed(s, t, param);
    return finish_convert(e, t);
}

// ---------------------------------------------------------------------------
// Usual arithmetic conversions and pointer arithmetic.

static bool arith_operand(TypeNode *t)
{
    return is_arith(t) || is_pointer(t) || is_memptr(t) || is_null_ptr_type(t);
}

void exp_arith_conversions(ExprNode *e)
{
    if (!e || !op_is_binary(e->op) || !e->left || !e->right)
        exp2_assert(EXP2_IE_exp_arith_conversions);
    // Both sides are promoted and decayed first, so the ranking below does not see char, short or
    // arrays. The types must be read after this step, since either operand may have been replaced.
    e->left = exp_check_not_void(e->left);
    e->right = exp_check_not_void(e->right);
    TypeNode *lt = e->left->type, *rt = e->right->type;
    if (!arith_operand(lt) || !arith_operand(rt)) {
        err_type_mismatch(MSG_illegal_operands, lt, rt);
        // Nothing is converted; the node is still typed (int) so that the
        // operators and sizeof around it go on.
        if (!e->type)
            expr_replace_type(e, basic(ty_int));
        return;
    }
    uint32_t L = code_of(lt), R = code_of(rt);
    // A target left null means that this operand keeps its type. The rules only choose targets,
    // and the casts are made together further down.
    TypeNode *ltarget = nullptr, *rtarget = nullptr;
    if (L == R) {
    } else if (is_null_ptr_type(lt) || is_null_ptr_type(rt)) {
        if (is_arith(is_null_ptr_type(lt) ? rt : lt))
            err_type_mismatch(MSG_illegal_operands, lt, rt);
    } else if (is_pointer(lt) || is_pointer(rt)) {
        // The two tests rely on the order of the pointer codes, with each group lying in one
        // unbroken range. When the groups are mixed, the near pointer is converted to a far one.
        auto near_kind = [](uint32_t c) { return c >= ty_ptr && c <= ty_far16_ptr; };
        auto far_kind = [](uint32_t c) { return c >= ty_far_ptr && c <= ty_handle_ptr; };
        if (near_kind(L) && far_kind(R))
            ltarget = pointer_of_code(ty_far_ptr, lt->next);
        else if (near_kind(R) && far_kind(L))
            rtarget = pointer_of_code(ty_far_ptr, rt->next);
    } else {
        // Name the operands by the higher and lower code.
        bool left_high = L > R;
        uint32_t H = left_high ? L : R, W = left_high ? R : L;
        // These point at the target variables of the proper side, so each rule is written once for
        // both orders. For int + double, with ty_double as the higher code, low_target is &ltarget
        // and the left operand becomes a double.
        TypeNode **high_target = left_high ? &ltarget : &rtarget;
        TypeNode **low_target = left_high ? &rtarget : &ltarget;
        TypeNode *high_type = left_high ? lt : rt;
        auto attr = [](uint32_t c) { return ty_attr_table[c]; };
        if (H == ty_memptr) {
            if (attr(W) & (TYA_real | TYA_complex | TYA_imaginary))
                err_type_mismatch(MSG_illegal_operands, lt, rt);
        } else if (H > ty_cldouble || W == ty_enum || H == ty_enum) {
            // take part without conversion
        } else if (H == ty_long && W == ty_uint && ty_size_table[ty_int] == 4) {
            // When long has the same 4 bytes as int, it cannot hold an unsigned value such as
            // 3000000000, so both operands have to become unsigned long.
            ltarget = rtarget = basic(ty_ulong);
        } else if (H == ty_dchar) {
        } else if (H == ty_ifloat) {
            // The imaginary operand is widened but stays imaginary, and a narrower partner becomes
            // a float. Keeping the two kinds apart avoids going through a complex value.
            if (W == ty_double)
                *high_target = basic(ty_idouble);
            else if (W == ty_ldouble)
                *high_target = basic(ty_ildouble);
            else
                *low_target = basic(ty_float);
        } else if (H == ty_idouble || H == ty_ildouble) {
            *low_target = basic((attr(W) & TYA_imaginary) ? H : real_of_prec[precision(H)]);
        } else if (attr(H) & TYA_complex) {
            // In general the less precise side is widened while staying real, imaginary or
            // complex. ty_cfloat with double has 0 against 1 and becomes ty_cdouble; ty_cdouble
            // with float turns the float into a double. Integers need w_int because precision()
            // would report 1 for them.
            int ph = precision(H), pw = precision(W);
            bool w_int = attr(W) & TYA_integral;
            if (W == ty_double_alias) {
                // converts like double
                pw = 1;
            }
            if (!left_high && H == ty_cfloat && w_int) {
                *low_target = basic(ty_cfloat);
            } else if (w_int || pw < ph) {
                if (w_int || (attr(W) & TYA_real))
                    *low_target = basic(real_of_prec[ph]);
                else if (attr(W) & TYA_imaginary)
                    *low_target = basic(imag_of_prec[ph]);
                else
                    *low_target = basic(H);
            } else if (pw > ph) {
                *high_target = basic(complex_of_prec[pw]);
            }
        } else {
            *low_target = high_type;
        }
    }
    if (ltarget)
        e->left = exp_implicit_cast(ltarget, e->left);
    if (rtarget)
        e->right = exp_implicit_cast(rtarget, e->right);
    // A type that is already set is kept. Otherwise the left operand gives it, unless the right
    // one is the higher imaginary or complex type: double * ty_cdouble converts neither side, and
    // the result is ty_cdouble.
    if (!e->type) {
        uint32_t rl = code_of(e->left->type), rr = code_of(e->right->type);
        bool right_wins = rr > rl && (rr == ty_idouble || rr == ty_ildouble || (ty_attr_table[rr] & TYA_complex));
        expr_replace_type(e, right_wins ? e->right->type : e->left->type);
    }
}

ExprNode *exp_scale_pointer_op(ExprNode *e)
{
    if (!e || !op_is_binary(e->op) || !e->left || !e->right || !e->left->type || !e->right->type)
        exp2_assert(EXP2_IE_exp_scale_pointer_op_no_op_is_binary);
    // Moves the pointer to the left, so n + p is treated like p + n. Swapping would be wrong for a
    // subtraction, but exp_pointer_arith comes here only when the left side is the pointer.
    if (!is_pointer(e->left->type)) {
        if (!is_pointer(e->right->type))
            return e;
        ExprNode *tmp = e->left;
        e->left = e->right;
        e->right = tmp;
    }
    TypeNode *pt = e->left->type;
    ExprNode *n = e->right;
    if (!is_integral(n->type)) {
        err_type_mismatch(MSG_pointer_arith, e->left->type, n->type);
        return e;
    }
    if (!pt->next)
        exp2_assert(EXP2_IE_exp_scale_pointer_op_no_pt);
    ExprNode *size = expr_sizeof_type(pt->next);
    // The index keeps its signedness through the multiplication, so a negative one still moves the
    // pointer back. Huge pointers count in long because their distances may not fit an int.
    bool unsig = ty_attr_table[code_of(n->type)] & TYA_unsigned;
    TypeNode *it;
    if (code_of(pt) == ty_huge_ptr) {
        size = exp_implicit_cast(basic(ty_long), size);
        it = basic(unsig ? ty_ulong : ty_long);
    } else {
        it = basic(unsig ? ty_uint : ty_int);
    }
    n = exp_implicit_cast(it, n);
    size = exp_implicit_cast(it, size);
    // With 4-byte elements p + 3 becomes p + 3 * 4. The node e is changed in place and is what
    // every path returns, so exp_incdec can ignore the result.
    e->right = expr_make_binary(op_mul, it, n, size);
    return e;
}

static int log2_exact(int64_t v)
{
    // A power of two has a single bit set, which v & (v - 1) clears to 0. So 8 gives 3, 1 gives 0,
    // and 12 gives -1, as do zero and negative values.
    if (v <= 0 || (v & (v - 1)))
        return -1;
    int n = 0;
    while (v > 1) {
        v >>= 1;
        n++;
    }
    return n;
}

ExprNode *exp_pointer_arith(ExprNode *e)
{
    if (!e || e->op != op_sub || !e->left || !e->right || !e->left->type || !e->right->type)
        exp2_assert(EXP2_IE_exp_pointer_arith_no_op);
    TypeNode *lt = e->left->type, *rt = e->right->type;
    // Only a difference of two pointers goes on below. An integer minus a pointer is reported,
    // pointer minus integer is scaled, and a subtraction without pointers comes back unchanged.
    if (!is_pointer(lt)) {
        if (is_pointer(rt))
            err_type_mismatch(MSG_pointer_arith, lt, rt);
        return e;
    }
    if (!is_pointer(rt))
        return exp_scale_pointer_op(e);
    TypeNode *result = code_of(lt) == ty_huge_ptr ? basic(ty_long) : typenode_ptrdiff_type;
    if (!lt->next || !rt->next)
        exp2_assert(EXP2_IE_exp_pointer_arith_no_lt);
    if (!exp_ptr_compatible(lt->next, rt->next)) {
        err_type_mismatch(MSG_type_mismatch, lt, rt);
        return e;
    }
    ExprNode *size = evalu8_fold(expr_sizeof_type(lt->next));
    if (code_of(lt) != code_of(rt)) {
        uint32_t isz = ty_size_table[ty_int];
        // Both pointers must be of one kind before they are subtracted. A right operand of int
        // size takes the left one's kind, as it does for a huge left operand. Otherwise the left
        // follows the right.
        if (typenode_size(rt) == isz || code_of(lt) == ty_huge_ptr)
            e->right = exp_convert(e->right, lt);
        else
            e->left = exp_convert(e->left, rt);
    }
    // Both sides are reduced together, so the subtraction does not mix an integer with a pointer.
    if (typenode_size(e->left->type) > (uint32_t)ty_size_table[ty_int]) {
        e->left = exp_pointer_normalize(e->left);
        e->right = exp_pointer_normalize(e->right);
    }
    retype(e, result);
    if (size->op == op_const) {
        int64_t v = expr_value_int(size);
        // An element size of 0 would end in a division by zero. After the message the size counts
        // as 1, and the shift below is then 0.
        if (v == 0) {
            err_error(MSG_zero_size_sub);
            expr_set_value_int(size, 1);
            v = 1;
        }
        int shift = log2_exact(v);
        // The subtraction yields bytes, and this turns them into elements. For 8-byte elements the
        // shift is 3, so a distance of 24 bytes gives 3. A size such as 12 is no power of two and
        // takes the op_div at the end.
        if (shift >= 0) {
            expr_free_tree(size);
            return expr_make_binary(op_shr, result, e, expr_make_int_const(basic(ty_int), shift));
        }
    }
    size = exp_implicit_cast(result, size);
    return expr_make_binary(op_div, result, e, size);
}

// ---------------------------------------------------------------------------
// Common pointer type, pointer conversion rank, increment and decrement.

int exp_pointer_conv_level(TypeNode *s, TypeNode *t)
{
    // Ranks the implicit conversion of s to t: 0 means none, and a smaller number is a closer
    // match. The same type gives 1 and each step to a base class adds 1. In C++ void comes far
    // behind with 234 or 235, so conversion to a nearby base wins over void *.
    if (!s || !t)
        return 0;
    if (is_memptr(s) && is_memptr(t)) {
        if (!exp_type_match(s->next, t->next, TM_exact))
            return 0;
        // Member pointers convert the other way round from object pointers: a member of a base
        // class is also a member of the derived one, so t's class must be derived from s's.
        int d = derivation(t->tag, s->tag, nullptr);
        return d ? (d >> 8) + 1 : 0;
    }
    if (!is_pointer(s) || !is_pointer(t))
        return 0;
    uint32_t sc = code_of(s), tc = code_of(t);
    auto in = [](uint32_t c, std::initializer_list<uint32_t> l) {
        for (uint32_t x : l)
            if (x == c)
                return true;
        return false;
    };
    // Collects the pairs of pointer kinds that do not convert implicitly, whatever they point to.
    // A kind without a case here is not restricted.
    bool never = false;
    switch (sc) {
    case ty_ptr: case ty_ss_ptr: never = tc == ty_cs_ptr; break;
    case ty_cs_ptr: never = in(tc, {ty_ptr, ty_ss_ptr}); break;
    case ty_far_ptr: never = in(tc, {ty_cs_ptr, ty_far16_ptr}) || (in(tc, {ty_ptr, ty_ss_ptr}) && !relaxed()); break;
    case ty_huge_ptr: never = in(tc, {ty_ptr, ty_ss_ptr, ty_cs_ptr, ty_far16_ptr, ty_handle_ptr}); break;
    case ty_handle_ptr: never = in(tc, {ty_ptr, ty_ss_ptr, ty_cs_ptr, ty_far16_ptr}); break;
    default: break;
    }
    if (((sc == ty_ptr && tc == ty_ss_ptr) || (sc == ty_ss_ptr && tc == ty_ptr)) && (settings.winflags & WFL_w))
        never = true;
    if (never)
        return 0;
    TypeNode *sn = s->next, *tn = t->next;
    if (!sn || !tn)
        return 0;
    if (code_of(tn) == ty_void || ((settings.flags4 & CFG4_opt_Ai) && code_of(sn) == ty_void)) {
        if (!cplusplus())
            return 2;
        return code_of(sn) == code_of(tn) ? 234 : 235;
    }
    if (cplusplus()) {
        int d = exp_class_derived(tn, sn);
        if (d)
            return (d >> 8) + 1;
    }
    if (relaxed())
        return 1;
    return exp_type_match(sn, tn, TM_inner | TM_code_only | TM_ignore_export) ? 1 : 0;
}

void exp_composite_pointer(ExprNode *e)
{
    // This may decay, promote or widen the operands, so their types are read only after it.
    exp_arith_conversions(e);
    TypeNode *lt = e->left->type, *rt = e->right->type;
    if (is_pointer(lt) && is_pointer(rt) && lt->next && rt->next) {
        TypeNode *common = nullptr;
        // The left type gives way to the right if it converts to it, unless the left points to
        // void. In that case the second test picks the left, so T * and void * give void * in
        // either order.
        if (exp_pointer_conv_level(lt, rt) && code_of(lt->next) != ty_void)
            common = rt;
        else if (exp_pointer_conv_level(rt, lt))
            common = lt;
        else if (ty_size_table[ty_int] == 2 && typenode_size(lt) == (uint32_t)ty_size_table[settings.ptr_type] &&
                 typenode_size(rt) == typenode_size(lt))
            common = pointer_of_code(ty_far_ptr, lt->next);
        if (common) {
            uint32_t add = (lt->next->ty | rt->next->ty) & 0x7b00;
            if (!is_function(common->next) && (common->next->ty & 0x7b00) != ((common->next->ty | add) & 0x7b00)) {
                // The qualifying bits of both pointees are joined in the common type. They are
                // added to a copy, because the original type node belongs to an operand and may be
                // used elsewhere. Function types are left as they are.
                TypeNode *n = typenode_copy(common->next);
                n->ty |= add;
                common = pointer_of_code(code_of(common), n);
            }
            e->left = exp_implicit_cast(common, e->left);
            e->right = exp_implicit_cast(common, e->right);
            return;
        }
    }
    // With one pointer the other operand is converted to its type by the initialisation rules. So
    // p and 0 make 0 a null pointer, while an integer that is not zero is reported unless relaxed
    // mode accepts it.
    if (is_pointer(lt) || is_memptr(lt))
        e->right = exp_convert(e->right, lt);
    else if (is_pointer(rt) || is_memptr(rt) || is_null_ptr_type(rt))
        e->left = exp_convert(e->left, rt);
}

void exp_incdec(ExprNode *e)
{
    if (!e || !e->left || !e->left->type)
        exp2_assert(EXP2_IE_exp_incdec);
    if (e->right)
        expr_free_tree(e->right);
    // The step is written as an ordinary right operand. For a pointer it is scaled, so with 4-byte
    // elements ++p adds 1 * 4.
    e->right = expr_make_int_const(basic(ty_int), 1);
    if (is_pointer(e->left->type)) {
        exp_scale_pointer_op(e);
        return;
    }
    // For any other operand the 1 takes the operand's own type, so a double is stepped by a
    // floating 1.
    e->right = exp_convert(e->right, e->left->type);
}
