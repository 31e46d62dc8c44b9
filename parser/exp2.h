// Operand checks, the usual arithmetic conversions, pointer arithmetic,
// casts and the conversion engine, type matching and class derivation.
#pragma once
#include <cstdint>

struct TypeNode;
struct ExprNode;
struct Param;
struct Symbol;

// Operand value forms and operand checks.
ExprNode *exp_check_not_void(ExprNode *e);
ExprNode *exp_decay(ExprNode *e);
ExprNode *exp_deref_reference(ExprNode *e);
ExprNode *exp_deref_reference_type(ExprNode *e, TypeNode *t);
void exp_fix_pointer_kind(ExprNode *ind);
ExprNode *exp_pointer_normalize(ExprNode *e);
void exp_check_arith(ExprNode *e);
void exp_check_integral(ExprNode *e);

// Conversion for initialization (parameter 0) and for argument `param`
// (1-based).
ExprNode *exp_convert(ExprNode *e, TypeNode *target);
ExprNode *exp_convert_param(ExprNode *e, TypeNode *target, int param);

// Usual arithmetic conversions and pointer arithmetic.
void exp_arith_conversions(ExprNode *e);
ExprNode *exp_scale_pointer_op(ExprNode *e);
ExprNode *exp_pointer_arith(ExprNode *e);

// The conversion engine.  Bit 1 of `flags`: no user-defined conversions.
ExprNode *exp_implicit_cast(TypeNode *target, ExprNode *e);
ExprNode *exp_cast_builtin(TypeNode *target, ExprNode *e);
ExprNode *exp_cast_engine(TypeNode *target, ExprNode *e, ExprNode *object,
                          unsigned flags);
void exp_composite_pointer(ExprNode *e);
int exp_pointer_conv_level(TypeNode *source, TypeNode *target);
void exp_incdec(ExprNode *e);

// Type matching and class derivation.

// Type-match flags of exp_type_match.
enum : unsigned {
    TM_exact = 0,              // no relaxation
    TM_inner = 0x01,           // an inner level: function types are not compared for prototype compatibility again
    TM_code_only = 0x02,       // only the basic type code at this level; dropped below a type without const or volatile
    TM_ignore_export = 0x04,   // also ignore the export and naked bits
    TM_c_function_next = 0x08, // in C, function types whose next types differ pass
    TM_add_volatile = 0x10,    // the second type may add volatile
    TM_ignore_far = 0x20,      // ignore the far modifier
    TM_exc_covers = 0x80,      // the first exception specification must cover the second, not equal it
};
int exp_type_match(TypeNode *a, TypeNode *b, unsigned flags);
int exp_param_lists_match(Param *a, Param *b);
int exp_template_args_match(TypeNode *a, TypeNode *b);
int exp_proto_compatible(TypeNode *a, TypeNode *b);
int exp_exc_specs_equal(TypeNode *a, TypeNode *b);
int exp_exc_spec_covers(TypeNode *a, TypeNode *b);
int exp_ptr_compatible(TypeNode *target, TypeNode *source);
int exp_param_types_compatible(Param *a, Param *b);
int exp_derived_from(Symbol *derived, Symbol *base, ExprNode **pointer);
int exp_class_derived(TypeNode *base, TypeNode *derived);
int exp_base_unique(Symbol *base, Symbol *derived, Symbol *via);
ExprNode *exp_vbase_adjust(Symbol *vbase, Symbol *cls, ExprNode *pointer);

// Conversion matrices, indexed [source code][target code] over the codes
// bool to void; the first for 4-byte int, the second for 2-byte int.
constexpr int EXP_CVT_CODES = 38;
extern const unsigned char exp_cvt_matrix32[EXP_CVT_CODES][EXP_CVT_CODES];
extern const unsigned char exp_cvt_matrix16[EXP_CVT_CODES][EXP_CVT_CODES];

// Cells of the conversion matrices that are not a conversion operator.
enum : unsigned char {
    CV_SAME = 186,        // no node: retype
    CV_RETYPE = 187,      // no node: retype
    CV_ILLEGAL = 188,     // "illegal cast", then retype
    CV_NEXT = 189,        // convert to the target's next type instead
    CV_ZERO_ONLY = 191,   // only the integer constant 0 converts
    CV_CHAR2SHORT = 192,  // op_uc2s or op_sc2s by the signedness of char
    CV_FLOAT_CALL = 193,  // a floating call result to void
    CV_VIA_INT = 194,     // two conversions through an intermediate type
    CV_VIA_UINT = 195,
    CV_VIA_LONG = 196,
    CV_VIA_ULONG = 197,
    CV_VIA_DOUBLE = 198,
    CV_VIA_IDOUBLE = 200,
    CV_VIA_CDOUBLE = 201,
    CV_VIA_CFLOAT = 202,
    CV_VIA_CLDOUBLE = 203,
    CV_NONE = 204,        // names no conversion
    CV_ADD_ZERO = 205,    // real or imaginary to complex by adding a zero part
    CV_COMMA_ZERO = 207,  // value dropped: comma with a zero of the target
    CV_FROM_ENUM = 208,   // retype to the underlying type, then convert
};

struct ListCell;

// Calls: the call at "(" after the function expression; the call node of a
// function expression with an object pointer, hidden and ordinary argument
// lists (null when it is not a function); intrinsic rewriting of a call.
ExprNode *exp_function_call_expr(ExprNode *fn);
ExprNode *exp_function_call(ExprNode *fn, ExprNode *object, ListCell *extra, ListCell *args);
ExprNode *exp_intrinsic(ExprNode *call);

// How a function of the type returns its value: 1 in registers, 2 through a
// hidden pointer to a caller-provided object, 4 through memory (16-bit).
int exp_return_method(TypeNode *ft);
// The type of the hidden return-object pointer of the function type.
TypeNode *exp_return_type_copy(TypeNode *ft);
// An argument passed where no parameter type applies.
ExprNode *exp_vararg_value(ExprNode *e);
// A struct-typed argument made ready for the argument area.
ExprNode *exp_struct_argument(ExprNode *a);
// Puts the object (its address, or nothing) and the offset into the
// result-object placeholder of a constructed call's tree.
void exp_patch_result_slot(ExprNode *tree, TypeNode *type, Symbol *object, uint32_t offset);
// The argument of a constructor call that receives the object address.
ExprNode *exp_init_target(ExprNode *call);

// Member access: the member name at the current token for the object (or
// none) of the type; "[" after e; the member after "->"; the member pointer
// pm applied to the object (reading the whole call for a member function).
ExprNode *exp_identifier(ExprNode *object, TypeNode *type, int global_qualified);
ExprNode *exp_subscript(ExprNode *e);
ExprNode *exp_arrow(ExprNode *e);
ExprNode *exp_member_pointer_apply(ExprNode *object, ExprNode *pm);
// The type a simple type keyword, symbol token, non-class typedef or enum
// at the current token names, or null.
TypeNode *exp_simple_type_of_token();
// ~T() after "." or "->" on an object of the non-class type.
ExprNode *exp_pseudo_destructor(ExprNode *object, TypeNode *type);

// Parses [::] [template] name { :: [template] name } and returns the symbol
// named, or null; *dependent is set for a dependent typedef or class.
// Flag 1 leaves function scopes out of the first lookup.
Symbol *exp_qualified_class_name(Symbol *start_class, int flags, int *dependent);
