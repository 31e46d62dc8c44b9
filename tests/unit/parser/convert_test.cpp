// The conversion engine, the usual arithmetic conversions, pointer
// arithmetic, conversion for initialization and type matching.
#include <gtest/gtest.h>

#include "include/symbol.h"
#include "parser/exp2.h"
#include "tests/unit/support/fold.h"

namespace {

using testsupport::FoldFixture;
using testsupport::fp;

// Each test builds a small expression tree by hand, passes it to one conversion routine and
// inspects the returned tree's operators, types and constants. The helpers supply the operands:
// type builders for pointers, qualified types and arrays, and a builder for variables of a given
// type. Trees are released as the test goes, while the types are used again in later trees.
class ConvertTest : public FoldFixture {
protected:
    // The default is the ordinary pointer kind; another code, such as ty_far_ptr or ty_cs_ptr,
    // gives a pointer of that kind to the same target.
    static TypeNode *ptr_to(TypeNode *t, uint32_t code = ty_ptr)
    {
        TypeNode *p = typenode_new_with_next(code, t);
        // The added count is the test's own reference, so releasing an expression that uses the
        // type leaves the node valid for the next one.
        p->refcount++;
        return p;
    }
    // Builds a fresh node, because the modifiers are bits of the type code itself. Setting them on
    // the node from basic() would change the type for everyone who shares it.
    static TypeNode *qualified(uint32_t code, uint32_t mods)
    {
        TypeNode *t = typenode_new(code | mods);
        t->refcount++;
        return t;
    }
    // Passing a dimension of 0 together with TF_size_open describes an array whose size is not
    // given, as in TypeMatchOfArrays.
    static TypeNode *array_of(TypeNode *t, uint32_t dim, uint16_t tflags = 0)
    {
        TypeNode *a = typenode_new_with_next(ty_array, t);
        a->dim = dim;
        a->tflags = tflags;
        a->refcount++;
        return a;
    }
    ExprNode *var(const char *name, TypeNode *t)
    {
        Symbol *s = symbols.make(name, sc_auto);
        s->table_index = -1;
        typenode_store(&s->type, t);
        return expr_make_var(s);
    }
    // A missing expression or type gives ~0u, so a comparison fails with a message instead of
    // reading through null. Modifiers are stripped, so const int compares as ty_int.
    static uint32_t code_of_type(ExprNode *e) { return e && e->type ? tybasic(e->type->ty) : ~0u; }
    // The operators from the root down the left operands, e.g. "d2f ld2d const".
    static std::vector<unsigned> chain(ExprNode *e)
    {
        std::vector<unsigned> ops;
        // The walk stops at a leaf, whose left field is not read as an operand. Right operands are
        // not listed: a real value plus an imaginary zero shows only as op_add, op_const.
        for (; e; e = op_is_leaf(e->op) ? nullptr : e->left)
            ops.push_back(e->op);
        return ops;
    }
};

TEST_F(ConvertTest, MatrixCells)
{
    // wide_int selects the matrix for 4-byte int, otherwise the one for 2-byte int. The cell is
    // either the operator that makes the conversion or a CV_ value that stands for a special way
    // of making it.
    struct Case { bool wide_int; uint32_t from, to; unsigned cell; };
    // The same pair can need different work in each matrix: ty_ptr to ty_long is a mere change of
    // type in the first, but takes op_near2far in the second.
    const Case cases[] = {
        {true, ty_bool, ty_char, CV_SAME},
        {true, ty_int, ty_char, op_s2c},
        {true, ty_char, ty_short, CV_CHAR2SHORT},
        {true, ty_float, ty_double, op_f2d},
        {true, ty_double, ty_float, op_d2f},
        {true, ty_ldouble, ty_float, CV_VIA_DOUBLE},
        {true, ty_float, ty_cfloat, CV_ADD_ZERO},
        {true, ty_idouble, ty_double, CV_COMMA_ZERO},
        {true, ty_long, ty_far_ptr, CV_ZERO_ONLY},
        {true, ty_enum, ty_int, CV_FROM_ENUM},
        {true, ty_ptr, ty_char, CV_VIA_LONG},
        {true, ty_ptr, ty_long, CV_RETYPE},
        {true, ty_float, ty_ptr, CV_ILLEGAL},
        {true, ty_int, ty_ref, CV_NEXT},
        {true, ty_double, ty_void, CV_FLOAT_CALL},
        {true, ty_cfloat, ty_double_alias, CV_ILLEGAL},
        {false, ty_int, ty_long, op_s2l},
        {false, ty_ifloat, ty_int, CV_ILLEGAL},
        {false, ty_int, ty_ifloat, CV_ILLEGAL},
        {false, ty_ptr, ty_long, op_near2far},
        {false, ty_void, ty_void, CV_SAME},
    };
    for (const Case &c : cases) {
        const auto &m = c.wide_int ? exp_cvt_matrix32 : exp_cvt_matrix16;
        // The source code is the row and the target the column. Swapping them would look up the
        // opposite conversion, such as ty_char to ty_int in place of op_s2c.
        EXPECT_EQ(m[c.from][c.to], c.cell) << c.wide_int << " " << c.from << " -> " << c.to;
    }
    // Every cell is either a unary operator or a special value.
    for (const auto *m : {&exp_cvt_matrix32, &exp_cvt_matrix16})
        for (int s = 0; s < EXP_CVT_CODES; s++)
            for (int t = 0; t < EXP_CVT_CODES; t++) {
                unsigned cell = (*m)[s][t];
                // CV_SAME is the lower bound of the special values, so a cell below it has to be
                // an operator that takes one operand.
                EXPECT_TRUE(cell >= CV_SAME || op_is_unary(cell)) << s << " -> " << t;
            }
}

// Every pair of scalar codes converts to the target type, through whatever
// chain of cells, without looping or an internal error.
TEST_F(ConvertTest, EveryScalarPairReachesTheTarget)
{
    std::vector<TypeNode *> types;
    for (uint32_t c = 0; c < (uint32_t)EXP_CVT_CODES; c++) {
        // A cast to a reference gives the referred lvalue with the referred type, as
        // ReferenceBinding shows, so the check that the result has the target type could not hold
        // for ty_ref.
        if (c == ty_enum || c == ty_ref)
            continue;
        // Codes without a shared basic node are represented by a pointer to char of that code.
        types.push_back(typenode_basic_types[c] ? typenode_basic_types[c] : ptr_to(basic(ty_char), c));
    }
    for (int int_size : {4, 2}) {
        // The size table is shared state that the engine reads, so it is set before the pairs are
        // run. Each pair is thus tried with an int of 4 bytes and again with one of 2.
        ty_size_table[ty_int] = ty_size_table[ty_uint] = (int8_t)int_size;
        // Some pairs are illegal, such as double to pointer, and are reported. The text is
        // captured and not examined, because the engine is expected to deliver the target type
        // even after a report.
        testsupport::output_of([&] {
            for (TypeNode *from : types)
                for (TypeNode *to : types) {
                    ExprNode *e = exp_implicit_cast(to, var("v", from));
                    // This compares type nodes, not codes: the result must carry the very node
                    // that was asked for.
                    EXPECT_EQ(e->type, to) << tybasic(from->ty) << " -> " << tybasic(to->ty);
                    release(e);
                }
        });
    }
}

TEST_F(ConvertTest, ArithmeticCasts)
{
    // The operators in ops run from the root inwards, so the conversion made first stands nearest
    // to the constant.
    struct Case { uint32_t from, to; std::vector<unsigned> ops; };
    // Long double to float goes through double: op_ld2d is applied to the constant and op_d2f to
    // its result. Int to long double likewise passes through double, by op_l2d and then op_d2ld.
    // Int to unsigned int adds no node and only changes the type. An imaginary value turned into a
    // real one stays as the left side of a comma, so it is still evaluated before the zero.
    const Case cases[] = {
        {ty_float, ty_double, {op_f2d, op_const}},
        {ty_ldouble, ty_float, {op_d2f, op_ld2d, op_const}},
        {ty_int, ty_ldouble, {op_d2ld, op_l2d, op_const}},
        {ty_int, ty_uint, {op_const}},
        {ty_float, ty_cfloat, {op_add, op_const}},
        {ty_idouble, ty_double, {op_comma, op_const}},
        {ty_double, ty_int, {op_d2l, op_const}},
    };
    for (const Case &c : cases) {
        ExprNode *e = exp_implicit_cast(basic(c.to), fp(c.from, 1.0));
        EXPECT_EQ(chain(e), c.ops) << c.from << " -> " << c.to;
        EXPECT_EQ(e->type, basic(c.to));
        release(e);
    }
    // The zero part added to a real value is imaginary, of its precision.
    ExprNode *e = exp_implicit_cast(basic(ty_cfloat), fp(ty_float, 1.0));
    EXPECT_EQ(e->right->type, basic(ty_ifloat));
    release(e);
    EXPECT_EQ(err_count, 0);
}

// By default the variable node itself is given the type char and no operator is built. With
// settings.ansi at 'Y' the same cast keeps an explicit op_s2c above the variable, so code that
// looks for narrowing must expect both shapes.
TEST_F(ConvertTest, NarrowingReadsVariablesInPlaceUnlessStrict)
{
    ExprNode *e = exp_implicit_cast(basic(ty_char), var("i", basic(ty_int)));
    EXPECT_EQ(e->op, op_var);
    EXPECT_EQ(e->type, basic(ty_char));
    release(e);
    settings.ansi = 'Y';
    e = exp_implicit_cast(basic(ty_char), var("i", basic(ty_int)));
    EXPECT_EQ(chain(e), (std::vector<unsigned>{op_s2c, op_var}));
    release(e);
}

TEST_F(ConvertTest, PointerCasts)
{
    TypeNode *pint = ptr_to(basic(ty_int));
    ExprNode *e = exp_implicit_cast(basic(ty_long), var("p", pint));
    EXPECT_EQ(chain(e), (std::vector<unsigned>{op_var}));
    release(e);
    // Without the strict setting the last narrowing step would also be folded into the variable,
    // and the steps below could not be seen.
    settings.ansi = 'Y';
    e = exp_implicit_cast(basic(ty_char), var("p", pint));
    EXPECT_EQ(chain(e), (std::vector<unsigned>{op_s2c, op_var}));
    EXPECT_EQ(e->left->type, basic(ty_int));   // via long, then int
    release(e);

    std::string out = testsupport::output_of([&] {
        // The cast is reported, yet the tree comes back with the pointer type, so callers can go
        // on after the error.
        ExprNode *f = exp_implicit_cast(pint, fp(ty_double, 1.5));
        EXPECT_EQ(f->type, pint);
        release(f);
    });
    EXPECT_NE(out.find("illegal cast"), std::string::npos) << out;
    // A count of one also shows that the two pointer casts above were made without an error.
    EXPECT_EQ(err_count, 1);
}

TEST_F(ConvertTest, ValueFormPromotes)
{
    struct Case { uint32_t from; int int_size; uint32_t to; };
    // An unsigned short becomes int when int has 4 bytes, since 65535 fits. With 2 bytes the
    // largest int is 32767, so it becomes unsigned int, and so does ty_wchar. Long and double are
    // left alone.
    const Case cases[] = {
        {ty_char, 4, ty_int}, {ty_bool, 4, ty_int}, {ty_short, 4, ty_int},
        {ty_ushort, 4, ty_int}, {ty_ushort, 2, ty_uint}, {ty_wchar, 2, ty_uint},
        {ty_long, 4, ty_long}, {ty_double, 4, ty_double},
    };
    for (const Case &c : cases) {
        // The size has to be in place before the call, because the promoted type depends on it.
        ty_size_table[ty_int] = ty_size_table[ty_uint] = (int8_t)c.int_size;
        ExprNode *e = exp_check_not_void(var("v", basic(c.from)));
        EXPECT_EQ(code_of_type(e), c.to) << c.from << " with int of " << c.int_size;
        release(e);
    }
}

TEST_F(ConvertTest, ArrayDecaysToElementAddress)
{
    TypeNode *arr = array_of(basic(ty_int), 4);
    ExprNode *e = exp_check_not_void(var("a", arr));
    EXPECT_EQ(e->op, op_addr);
    ASSERT_TRUE(e->type);
    // Any pointer kind is accepted here. What matters is that the target is the element type, int,
    // and no longer the array of 4.
    EXPECT_TRUE(ty_attr_table[tybasic(e->type->ty)] & TYA_pointer);
    EXPECT_EQ(e->type->next, basic(ty_int));
    release(e);
}

TEST_F(ConvertTest, VoidOperandHasNoValue)
{
    std::string out = testsupport::output_of([&] { release(exp_check_not_void(var("v", basic(ty_void)))); });
    EXPECT_NE(out.find("voids have no value"), std::string::npos) << out;
}

TEST_F(ConvertTest, OperandKindChecks)
{
    TypeNode *pint = ptr_to(basic(ty_int));
    // A null r makes a unary node, and integral chooses which of the two checks is run. The error
    // field says whether the operand types must be refused.
    struct Case { bool integral; unsigned op; uint32_t l; TypeNode *r; bool error; };
    // The arithmetic check accepts complex operands but refuses pointers. The integral check is
    // narrower and refuses floating types as well, even if only one operand has one.
    const Case cases[] = {
        {false, op_add, ty_int, basic(ty_double), false},
        {false, op_add, ty_int, pint, true},
        {false, op_neg, ty_cfloat, nullptr, false},
        {true, op_and, ty_int, basic(ty_double), true},
        {true, op_com, ty_long, nullptr, false},
        {true, op_com, ty_float, nullptr, true},
    };
    for (const Case &c : cases) {
        err_count = 0;
        ExprNode *e = c.r ? expr_make_binary(c.op, basic(ty_int), var("l", basic(c.l)), var("r", c.r))
                          : expr_make_unary(c.op, basic(c.l), var("l", basic(c.l)));
        std::string out = testsupport::output_of([&] { c.integral ? exp_check_integral(e) : exp_check_arith(e); });
        // Refusal is judged by the captured text, so an accepted case must leave this message out.
        EXPECT_EQ(out.find("illegal operand types") != std::string::npos, c.error) << c.op << " " << c.l << out;
        EXPECT_EQ(e->left->type, basic(c.l));   // no conversion is made
        release(e);
    }
}

TEST_F(ConvertTest, UsualArithmeticConversions)
{
    // l and r are the operand types before the call, lto and rto those after it, and node is the
    // type given to the operator.
    struct Case { uint32_t l, r, lto, rto, node; };
    // Unsigned int with long gives unsigned long on both sides. A real and an imaginary operand
    // keep their kinds and only agree in precision: float with ty_idouble becomes double with
    // ty_idouble. The table is not symmetric: beside ty_cfloat an int on the right becomes float,
    // but an int on the left becomes ty_cfloat. Swapping operands can therefore change the tree.
    const Case cases[] = {
        {ty_char, ty_short, ty_int, ty_int, ty_int},
        {ty_uint, ty_long, ty_ulong, ty_ulong, ty_ulong},
        {ty_int, ty_double, ty_double, ty_double, ty_double},
        {ty_float, ty_double, ty_double, ty_double, ty_double},
        {ty_float, ty_idouble, ty_double, ty_idouble, ty_idouble},
        {ty_cfloat, ty_int, ty_cfloat, ty_float, ty_cfloat},
        {ty_int, ty_cfloat, ty_cfloat, ty_cfloat, ty_cfloat},
        {ty_int, ty_cdouble, ty_double, ty_cdouble, ty_cdouble},
        {ty_cfloat, ty_double, ty_cdouble, ty_double, ty_cdouble},
        {ty_cdouble, ty_idouble, ty_cdouble, ty_idouble, ty_cdouble},
        {ty_ifloat, ty_double, ty_idouble, ty_double, ty_idouble},
        {ty_enum, ty_int, ty_enum, ty_int, ty_enum},
    };
    for (const Case &c : cases) {
        // The node starts without a type, so the type checked below can only come from the
        // conversion.
        ExprNode *e = expr_make_binary(op_add, nullptr, var("l", basic(c.l)), var("r", basic(c.r)));
        exp_arith_conversions(e);
        EXPECT_EQ(code_of_type(e->left), c.lto) << c.l << " + " << c.r;
        EXPECT_EQ(code_of_type(e->right), c.rto) << c.l << " + " << c.r;
        EXPECT_EQ(code_of_type(e), c.node) << c.l << " + " << c.r;
        release(e);
    }
    EXPECT_EQ(err_count, 0);
    std::string out = testsupport::output_of([&] {
        TypeNode *s = typenode_new(ty_struct);
        s->refcount++;
        ExprNode *e = expr_make_binary(op_add, basic(ty_int), var("l", s), var("r", basic(ty_int)));
        exp_arith_conversions(e);
        // After refusing the struct operand the routine leaves the int operand with its type.
        EXPECT_EQ(e->right->type, basic(ty_int));
        release(e);
    });
    EXPECT_NE(out.find("illegal operand types"), std::string::npos) << out;
}

TEST_F(ConvertTest, PointerPlusIntegerScalesByElementSize)
{
    TypeNode *pint = ptr_to(basic(ty_int));
    // Both p + 3 and 3 + p must end with the pointer on the left and the scaled integer on the
    // right. Later checks can then look at one shape only.
    for (bool pointer_left : {true, false}) {
        ExprNode *p = var("p", pint), *n = num(3);
        ExprNode *e = expr_make_binary(op_add, pint, pointer_left ? p : n, pointer_left ? n : p);
        e = exp_scale_pointer_op(e);
        EXPECT_EQ(e->left, p);
        ASSERT_EQ(e->right->op, op_mul);
        EXPECT_EQ(e->right->type, basic(ty_int));
        // The integer node is moved under the multiplication, not copied, so the old pointer n
        // still refers to the live tree.
        EXPECT_EQ(e->right->left, n);
        // The size is an expression, not necessarily a constant, until it is folded. The folded
        // node is stored back before the tree is released, since folding may return a different
        // node. With 4-byte int the whole sum is p + 3 * 4.
        ExprNode *size = evalu8_fold(e->right->right);
        e->right->right = size;
        ASSERT_EQ(size->op, op_const);
        EXPECT_EQ(expr_value_int(size), 4);
        release(e);
    }
    std::string out = testsupport::output_of([&] {
        // An error still returns a tree, which the caller must release as usual.
        release(exp_scale_pointer_op(expr_make_binary(op_add, pint, var("p", pint), fp(ty_double, 1))));
    });
    EXPECT_NE(out.find("illegal pointer arithmetic"), std::string::npos) << out;
}

TEST_F(ConvertTest, PointerDifferenceDividesByElementSize)
{
    TypeNode *pint = ptr_to(basic(ty_int));
    // The element size 4 is a power of two, so the byte difference is shifted right by 2 instead
    // of divided: pointers 12 bytes apart give 12 >> 2 = 3 elements.
    ExprNode *e = exp_pointer_arith(expr_make_binary(op_sub, pint, var("p", pint), var("q", pint)));
    ASSERT_EQ(e->op, op_shr);
    EXPECT_EQ(e->type, typenode_ptrdiff_type);
    EXPECT_EQ(expr_value_int(e->right), 2);
    EXPECT_EQ(e->left->op, op_sub);
    release(e);

    Symbol *tag = symbols.make("S", sc_struct);
    TypeNode *st = typenode_new(ty_struct);
    st->tag = tag;
    st->refcount++;
    typenode_store(&tag->type, st);
    // The tag only points to this local record, so the record must stay alive while the type's
    // size can be asked for.
    StructInfo info{};
    info.size = 12;
    tag->sinfo = &info;
    TypeNode *ps = ptr_to(st);
    e = exp_pointer_arith(expr_make_binary(op_sub, ps, var("p", ps), var("q", ps)));
    // A size of 12 is no power of two, so a shift cannot express it and a real division remains:
    // 36 bytes apart gives 3 elements.
    ASSERT_EQ(e->op, op_div);
    ExprNode *size = evalu8_fold(e->right);
    e->right = size;
    EXPECT_EQ(expr_value_int(size), 12);
    release(e);

    std::string out = testsupport::output_of([&] {
        // Unlike addition, subtraction cannot be reordered to bring the pointer to the left, so an
        // integer minus a pointer is refused.
        release(exp_pointer_arith(expr_make_binary(op_sub, pint, num(1), var("p", pint))));
    });
    EXPECT_NE(out.find("illegal pointer arithmetic"), std::string::npos) << out;
}

TEST_F(ConvertTest, InitializationOfPointers)
{
    TypeNode *pint = ptr_to(basic(ty_int));
    TypeNode *pchar = ptr_to(basic(ty_char));
    TypeNode *pcchar = ptr_to(qualified(ty_char, mTYconst));
    // The null pointer constant converts silently.
    ExprNode *e = exp_convert(num(0), pint);
    EXPECT_EQ(e->type, pint);
    release(e);
    EXPECT_EQ(err_count, 0);
    // Dropping const needs a cast; the conversion is made anyway.
    std::string out = testsupport::output_of([&] {
        ExprNode *f = exp_convert(var("cp", pcchar), pchar);
        EXPECT_EQ(f->type, pchar);
        release(f);
    });
    EXPECT_NE(out.find("need explicit cast to convert"), std::string::npos) << out;
    // An integer argument to a pointer parameter names the parameter.
    out = testsupport::output_of([&] { release(exp_convert_param(num(1), pint, 1)); });
    EXPECT_NE(out.find("need explicit cast for function parameter 1 to get"), std::string::npos) << out;
    // int * to void * is implicit, in C void * to int * as well only with -Ai.
    err_count = 0;
    TypeNode *pvoid = ptr_to(basic(ty_void));
    release(exp_convert(var("p", pint), pvoid));
    EXPECT_EQ(err_count, 0);
    EXPECT_EQ(exp_ptr_compatible(pint, pvoid), 0);
    settings.flags4 |= CFG4_opt_Ai;
    // The arguments are the same as before the flag was set, so the changed answer comes from the
    // flag alone.
    EXPECT_NE(exp_ptr_compatible(pint, pvoid), 0);
}

TEST_F(ConvertTest, ReferenceBinding)
{
    TypeNode *ref = typenode_new_with_next(ty_ref, basic(ty_int));
    ref->refcount++;
    TypeNode *cref = typenode_new_with_next(ty_ref, qualified(ty_int, mTYconst));
    cref->refcount++;
    // An lvalue of the referred type is bound directly: the result is &i.
    ExprNode *e = exp_convert(var("i", basic(ty_int)), ref);
    EXPECT_EQ(err_count, 0);
    ASSERT_EQ(e->op, op_addr);
    EXPECT_EQ(e->left->op, op_var);
    // The bound reference is represented by a pointer, not by a node of type ty_ref, so the result
    // can be passed on as an ordinary address.
    EXPECT_TRUE(ty_attr_table[tybasic(e->type->ty)] & TYA_pointer);
    EXPECT_EQ(e->type->next, basic(ty_int));
    release(e);
    // An rvalue goes into a temporary; silently only for a const reference.
    e = exp_convert(num(1), cref);
    EXPECT_EQ(err_count, 0);
    ASSERT_EQ(e->op, op_addr);
    // The address is taken of a comma expression, not of the constant, which has no address.
    EXPECT_EQ(e->left->op, op_comma);
    release(e);
    // The engine's cast to a reference is the referred lvalue itself: *&i.
    e = exp_implicit_cast(ref, var("i", basic(ty_int)));
    ASSERT_EQ(e->op, op_ind);
    EXPECT_EQ(e->type, basic(ty_int));
    EXPECT_EQ(e->left->op, op_addr);
    release(e);
    std::string out = testsupport::output_of([&] { release(exp_convert(num(1), ref)); });
    EXPECT_NE(out.find("reference must refer to same type or be const"), std::string::npos) << out;
    // A const variable is an lvalue, so this is not the temporary case above. It is refused
    // because the reference would give write access to a const object, and the message differs
    // accordingly.
    out = testsupport::output_of([&] { release(exp_convert(var("c", qualified(ty_int, mTYconst)), ref)); });
    EXPECT_NE(out.find("invalid reference initialization"), std::string::npos) << out;
}

TEST_F(ConvertTest, ClassPointerToBase)
{
    Symbol *d = symbols.make("D", sc_struct), *b0 = symbols.make("B0", sc_struct), *b8 = symbols.make("B8", sc_struct);
    StructInfo id{}, i0{}, i8{};
    d->sinfo = &id;
    b0->sinfo = &i0;
    b8->sinfo = &i8;
    // D has two bases in one list: B0 at offset 0, left by the zero initialization, and B8 at
    // offset 8. They give one conversion that moves the pointer and one that does not.
    BaseClass first{}, second{};
    first.base_sym = b0;
    first.bflags = BC_public;
    first.next = &second;
    second.base_sym = b8;
    second.bflags = BC_public;
    second.offset = 8;
    id.bases = &first;
    auto class_ptr = [&](Symbol *tag) {
        TypeNode *t = typenode_new(ty_struct);
        t->tag = tag;
        t->refcount++;
        return ptr_to(t);
    };
    TypeNode *pd = class_ptr(d), *pb0 = class_ptr(b0), *pb8 = class_ptr(b8);
    // With offset 0 the address is the same, null included, so the pointer only changes type and
    // no condition is built.
    ExprNode *e = exp_implicit_cast(pb0, var("p", pd));
    EXPECT_EQ(chain(e), (std::vector<unsigned>{op_var}));
    EXPECT_EQ(e->type, pb0);
    release(e);
    // A moved pointer keeps null as null: p ? p + 8 : 0.
    e = exp_implicit_cast(pb8, var("p", pd));
    ASSERT_EQ(e->op, op_cond);
    EXPECT_EQ(e->type, pb8);
    // The two results hang under op_colon: the moved pointer on its left, zero on its right. A
    // pointer of 100 becomes 108, while 0 stays 0.
    ASSERT_EQ(e->right->op, op_colon);
    ASSERT_EQ(e->right->left->op, op_add);
    EXPECT_EQ(expr_value_int(e->right->left->right), 8);
    EXPECT_TRUE(evalu8_is_zero_const(e->right->right));
    release(e);
    // Back down to the derived class the offset is subtracted.
    e = exp_implicit_cast(pd, var("q", pb8));
    ASSERT_EQ(e->op, op_cond);
    // This undoes the step above, 108 back to 100, and the condition is again needed so that null
    // does not become a negative offset.
    EXPECT_EQ(e->right->left->op, op_sub);
    release(e);
    EXPECT_EQ(err_count, 0);
}

TEST_F(ConvertTest, PointerConversionRank)
{
    TypeNode *pint = ptr_to(basic(ty_int)), *pvoid = ptr_to(basic(ty_void)), *plong = ptr_to(basic(ty_long));
    TypeNode *cs_int = ptr_to(basic(ty_int), ty_cs_ptr), *far_int = ptr_to(basic(ty_int), ty_far_ptr);
    TypeNode *pcvoid = ptr_to(qualified(ty_void, mTYconst));
    struct Case { TypeNode *from, *to; bool cpp, relax; int rank; };
    // A rank of 0 means that there is no implicit conversion. The rank for int * to void * depends
    // on the language, 2 in C and 235 in C++, and adding const to a void pointer ranks 234. Near
    // to far is accepted, but far to near needs the relaxed setting, as does a change between int
    // * and long *.
    const Case cases[] = {
        {pint, pint, false, false, 1},
        {pint, plong, false, false, 0},
        {pint, plong, false, true, 1},
        {pint, pvoid, false, false, 2},
        {pint, pvoid, true, false, 235},
        {pvoid, pcvoid, true, false, 234},
        {pvoid, pint, false, false, 0},
        {pint, cs_int, false, false, 0},
        {far_int, pint, false, false, 0},
        {far_int, pint, false, true, 1},
        {pint, far_int, false, false, 1},
    };
    for (const Case &c : cases) {
        testsupport::set_cplusplus(c.cpp);
        // The flag is cleared as well as set, since the setting lasts from one case to the next;
        // the other bits of flags3 are kept.
        settings.flags3 = c.relax ? settings.flags3 | CFG3_relaxed_types : settings.flags3 & ~CFG3_relaxed_types;
        EXPECT_EQ(exp_pointer_conv_level(c.from, c.to), c.rank)
            << tybasic(c.from->ty) << "/" << tybasic(c.from->next->ty) << " -> " << tybasic(c.to->ty) << "/"
            << tybasic(c.to->next->ty) << (c.cpp ? " C++" : " C") << (c.relax ? " relaxed" : "");
    }
}

TEST_F(ConvertTest, IncrementStepIsScaledForPointers)
{
    TypeNode *pdouble = ptr_to(basic(ty_double));
    ExprNode *e = expr_make_binary(op_addass, pdouble, var("p", pdouble), num(0));
    // The node is changed in place, so e stays the root. The step of a double * is multiplied by
    // the element size 8, while for a plain double below it is only converted to double.
    exp_incdec(e);
    ASSERT_EQ(e->right->op, op_mul);
    ExprNode *size = evalu8_fold(e->right->right);
    e->right->right = size;
    EXPECT_EQ(expr_value_int(size), 8);
    release(e);
    e = expr_make_binary(op_postinc, basic(ty_double), var("d", basic(ty_double)), num(0));
    exp_incdec(e);
    EXPECT_EQ(e->right->type, basic(ty_double));
    release(e);
}

TEST_F(ConvertTest, TypeMatchOfArrays)
{
    TypeNode *open = array_of(basic(ty_int), 0, TF_size_open);
    TypeNode *ten = array_of(basic(ty_int), 10);
    TypeNode *five = array_of(basic(ty_int), 5);
    // An array without a given size matches one of 10 elements, but two given sizes, 5 and 10,
    // must be equal. A const on the pointed-to type prevents a match with 0 as the last argument;
    // with 2, a const on the type itself is ignored.
    EXPECT_EQ(exp_type_match(open, ten, 0), 1);
    EXPECT_EQ(exp_type_match(five, ten, 0), 0);
    EXPECT_EQ(exp_type_match(ptr_to(qualified(ty_int, mTYconst)), ptr_to(basic(ty_int)), 0), 0);
    EXPECT_EQ(exp_type_match(qualified(ty_int, mTYconst), basic(ty_int), 2), 1);
}

TEST_F(ConvertTest, DerivationResult)
{
    Symbol *a = symbols.make("A", sc_struct), *b = symbols.make("B", sc_struct), *c = symbols.make("C", sc_struct);
    StructInfo ia{}, ib{}, ic{};
    a->sinfo = &ia;
    b->sinfo = &ib;
    c->sinfo = &ic;
    BaseClass b_of_a{}, c_of_b{};
    b_of_a.base_sym = b;
    b_of_a.bflags = BC_public;
    ia.bases = &b_of_a;
    c_of_b.base_sym = c;
    c_of_b.bflags = BC_public | BC_virtual;
    ib.bases = &c_of_b;
    EXPECT_EQ(exp_derived_from(a, a, nullptr), 1);
    EXPECT_EQ(exp_derived_from(a, b, nullptr), 257);
    EXPECT_EQ(exp_derived_from(b, c, nullptr), 265);
    // The result packs the distance and flags into one number: 256 for each step down the base
    // list, 1 for success and 8 if a virtual base lies on the way. From A through B to C this is
    // 512 + 1 + 8 = 521. A class compared with itself has distance 0 and gives 1, while 0 means
    // not derived.
    EXPECT_EQ(exp_derived_from(a, c, nullptr), 2 * 256 + 1 + 8);
    EXPECT_EQ(exp_derived_from(c, a, nullptr), 0);

    // D derives from A and from B: an adjustment of a D pointer to the
    // non-virtual base B is ambiguous, to the virtual base C it is not.
    Symbol *d = symbols.make("D", sc_struct);
    StructInfo id{};
    d->sinfo = &id;
    BaseClass a_of_d{}, b_of_d{};
    a_of_d.base_sym = a;
    a_of_d.next = &b_of_d;
    b_of_d.base_sym = b;
    id.bases = &a_of_d;
    TypeNode *dt = typenode_new(ty_struct);
    dt->tag = d;
    dt->refcount++;
    std::string out = testsupport::output_of([&] {
        ExprNode *p = var("p", ptr_to(dt));
        // The address of p is passed because the adjustment may replace the tree, so p is the one
        // to release afterwards. The result is still 257, the distance of the direct base, even
        // though the ambiguity is reported.
        EXPECT_EQ(exp_derived_from(d, b, &p), 257);
        release(p);
    });
    EXPECT_NE(out.find("ambiguous reference to base class 'B'"), std::string::npos) << out;
    EXPECT_EQ(err_count, 1);
}

// A pointer to D reaches its virtual base V through the virtual-base
// table: the table pointer at D's "__vbptr" offset, the int in V's slot,
// added to the pointer. A pointer with side effects is read once, through
// a temporary.
TEST_F(ConvertTest, VirtualBaseAdjustmentReadsTheTable)
{
    Symbol *v = symbols.make("V", sc_struct), *d = symbols.make("D", sc_struct);
    StructInfo iv{}, id{};
    v->sinfo = &iv;
    d->sinfo = &id;
    Symbol vbptr{};
    id.vbptr_sym = &vbptr;
    id.vbptr_offset = 4;
    BaseClass v_of_d{};
    v_of_d.base_sym = v;
    v_of_d.bflags = BC_public | BC_virtual;
    // The value 4 is used twice for different things: here for V's slot in the table, above for
    // the place of the table pointer in D. The checks below tell them apart by their depth in the
    // tree.
    v_of_d.vbtbl_index = 4;
    id.bases = &v_of_d;
    id.vbases = &v_of_d;
    TypeNode *dt = typenode_new(ty_struct);
    dt->tag = d;
    dt->refcount++;

    ExprNode *p = var("p", ptr_to(dt));
    // For a plain variable the result is p + *(*(p + 4) + 4). The variable appears twice, which is
    // harmless because reading it changes nothing.
    ExprNode *r = exp_vbase_adjust(v, d, p);
    ASSERT_EQ(r->op, op_add);
    ASSERT_EQ(tybasic(r->type->ty), (uint32_t)ty_ptr);
    EXPECT_EQ(r->type->next->tag, v);
    EXPECT_EQ(r->left->op, op_var);
    ExprNode *offset = r->right;
    ASSERT_EQ(offset->op, op_ind);
    EXPECT_EQ(tybasic(offset->type->ty), (uint32_t)ty_int);
    ExprNode *slot = offset->left;
    ASSERT_EQ(slot->op, op_add);
    // The slot value is added as it stands, without being multiplied by the size of an int.
    EXPECT_EQ(expr_const_int_value(slot->right), 4);
    ExprNode *table = slot->left;
    ASSERT_EQ(table->op, op_ind);
    ASSERT_EQ(table->left->op, op_add);
    EXPECT_EQ(table->left->left->op, op_var);
    EXPECT_EQ(expr_const_int_value(table->left->right), 4);
    release(r);

    // (q = p) has a side effect.
    ExprNode *assign = expr_make_binary(op_eq, ptr_to(dt), var("q", ptr_to(dt)), var("p2", ptr_to(dt)));
    r = exp_vbase_adjust(v, d, assign);
    ASSERT_EQ(r->op, op_comma);
    ASSERT_EQ(r->left->op, op_eq);
    // The original tree is moved into the assignment to the temporary, so its side effect happens
    // once, before the address is computed.
    EXPECT_EQ(r->left->right, assign);
    ASSERT_EQ(r->right->op, op_add);
    EXPECT_EQ(r->right->left->op, op_var);
    EXPECT_EQ(r->right->left->sym, r->left->left->sym) << "both reads use the temporary";
    release(r);
}

TEST_F(ConvertTest, FixPointerKindNeedsIndirection)
{
    // This style runs the death test in a freshly started process instead of continuing in a plain
    // fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testsupport::stdout_to_stderr();
            exp_fix_pointer_kind(num(1));
        },
        ::testing::ExitedWithCode(1), "exp2");
}

}  // namespace
