// C++ names and helpers.
#pragma once
#include <cstddef>
#include <cstdint>

extern int &cpp_default_sclass;   // storage class of a file-scope declaration without one
void cpp_reset();

void cpp_startup();

// Numbers of the C++ module's internal errors, one set for all of its files:
// fixed, so that a report names its check whatever edits the files see.
enum : int {
    CPP_IE_cpp_this_type = 44,
    CPP_IE_operator_overload_shape = 76,
    CPP_IE_cpp_istype_test = 91,
    CPP_IE_cpp_ctor_call = 122,
    CPP_IE_cpp_dtor_call = 127,
    CPP_IE_cpp_dtor_body_finish = 138,
    CPP_IE_cpp_invariant_call = 139,
    CPP_IE_cpp_class_record = 140,
    CPP_IE_cpp_declare_this = 141,
    CPP_IE_cpp_vtbl_offset = 142,
    CPP_IE_cpp_vtbl_address = 143,
    CPP_IE_cpp_set_vptrs = 144,
    CPP_IE_cpp_ctor_prologue = 145,
    CPP_IE_cpp_ctor_body_finish = 146,
    CPP_IE_cpp_this_assigned = 148,
    CPP_IE_cpp_needs_ctor = 166,
    CPP_IE_cpp_member_call = 194,
    CPP_IE_cpp_class_assign = 205,
    CPP_IE_function_kind_text_kinds = 86,
    CPP_IE_function_kind_text_row = 97,
    CPP_IE_function_kind_text_no_joined = 123,
    CPP_IE_cpp_pretty_name = 150,
    CPP_IE_operator_candidates = 230,
    CPP_IE_match_arg_type = 6101,
    CPP_IE_candidate_not_function = 6102,
    CPP_IE_user_conversion_penalty = 6103,
    CPP_IE_template_no_instance = 6104,
    CPP_IE_match_param_type = 6105,
    CPP_IE_conversion_operand = 6201,
    CPP_IE_operator_reference_operand = 6302,
};

// The module's assertion routine: an internal error of module "cpp".
[[noreturn]] void cpp_assert(int line);

struct Symbol;
struct TypeNode;

// The printable name of a symbol for messages, built in one shared buffer
// that stays valid until the next name is built.
const char *cpp_pretty_name(Symbol *s);

// The shared name buffer: reserving n bytes when the capacity is below n
// raises the capacity by 2n.
void namebuf_set(const char *text);
void namebuf_append(const char *text);
void namebuf_reserve(size_t n);

// The symbols of the run-time support functions, looked up once (a lookup
// that found nothing is tried again), and the two function-pointer types
// of __vec_new's and __vec_delete's fourth parameters.
struct CppRtlSymbols {
    Symbol *mptr;
    Symbol *genthunk;
    Symbol *vec_new;
    Symbol *vec_delete;
    Symbol *vec_ctor;
    Symbol *vec_cpct;
    Symbol *vec_dtor;
    Symbol *vec_invariant;
    Symbol *fatexit;
    TypeNode *ctor_ptr_type;
    TypeNode *dtor_ptr_type;
};

// The state of the names part of the module.
struct CppNamesState {
    char *buf;             // the name buffer (front-end allocator)
    size_t capacity;
    CppRtlSymbols rtl;
};
extern CppNamesState cpp_names;
void cpp_names_reset();

// Fills the support-symbol cache.
void cpp_init_rtl_symbols();

struct ExprNode;
struct Match;
struct Param;
struct TypeNode;

// Overload resolution over one or two candidate sets; the chosen function
// or null. Flags: 1 function templates only, 2 candidates with an enum
// parameter only, 4 do not instantiate a chosen template, 8 instantiate in
// the explicit-argument mode, 0x10 drop a template whose match is exact.
Symbol *cpp_overload_resolve(Symbol *set1, TypeNode *object1, ExprNode *args, Match *match,
                             Symbol **ambiguous, int reserved, Param *targ_context, int flags,
                             Symbol *set2, TypeNode *object2, Symbol *befriending);

// The type of `this` in a member function of the class with the function
// type: a pointer (the class's pointer kind) to the class carrying the
// function type's const and volatile bits. A new node without references.
TypeNode *cpp_this_type(TypeNode *func_type, Symbol *cls);

// Class member lookup: a member of the class or of its bases, with the
// ambiguity (reported) and dominance rules. Flags: 1 report a missing
// member, 2 skip bases that depend on a template parameter under -Ad. The
// virtual base through which the member was reached goes to *vbase.
Symbol *cpp_find_member(Symbol *cls, const char *name, int flags);
Symbol *cpp_find_member_in_bases(Symbol *cls, const char *name, int flags, Symbol **vbase);

// The class a member belongs to, or null for a symbol that is no member.
Symbol *cpp_member_class(Symbol *member);

// The access of the member as seen through the class's bases: 0x20, 0x40,
// 0x60, or 0 when the class does not reach it.
int cpp_member_access(Symbol *member, Symbol *cls);

// Friendship: the function is a member or friend of the class; the other
// class is the class, one of its friend classes, or an instance of the same
// class template.
int cpp_is_friend_fn(Symbol *func, Symbol *cls);
int cpp_is_friend_class(Symbol *other, Symbol *cls);

// Whether the member may be used from the function (or null) when named
// through the class, which must be the member's class or derived from it.
int cpp_access_ok(Symbol *member, Symbol *func, Symbol *naming_class);

struct ListCell;

// Operator overloading: the call that replaces a unary or binary node whose
// operand is of class type (or of enum type under -Av), or null when the
// node keeps its built-in meaning.
ExprNode *cpp_operator_overload(ExprNode *e);

// Resolves a call over the candidate set and reports a failure: no match
// names the set's first function, an ambiguity names both candidates.
// Returns the chosen function or null.
Symbol *cpp_overload_call(Symbol *candidate, TypeNode *object, ListCell *args, Symbol *access_class,
                          Param *targ_context, int flags);

// The run-time test that the object's dynamic class is the class.
ExprNode *cpp_istype_test(ExprNode *object, TypeNode *class_type);

// Class operands converted through their conversion functions to a pointer
// or to a built-in type; other operands are returned unchanged.
ExprNode *cpp_class_to_pointer(ExprNode *e);
ExprNode *cpp_class_to_builtin(ExprNode *e, int mode);

// Calls of operator new and operator delete; flags 1 global form, 2 array
// form.
ExprNode *cpp_new_call(int flags, int reserved, ExprNode *size, ListCell *placement, TypeNode *pointer_type);
ExprNode *cpp_delete_call(int flags, Symbol *accessing, ExprNode *pointer, ExprNode *size);

// Construction and destruction of objects (null when nothing has to be
// done).
ExprNode *cpp_ctor_call(ExprNode *object, TypeNode *class_type, ListCell *args, ExprNode *count,
                        ListCell *extra, int flags);
ExprNode *cpp_dtor_call(TypeNode *class_type, ExprNode *object, ExprNode *count, int flags);

// The hidden this of a member function, declared while its parameters
// are; a local or parameter of a function by name.
void cpp_declare_this(Symbol *func, Symbol *cls);
Symbol *cpp_find_local(Symbol *func, const char *name);
Symbol *cpp_find_this(Symbol *func);

// The object address converted to a pointer to the class.
ExprNode *cpp_cast_to_member_class(ExprNode *object, TypeNode *class_type);

// Implicit members still pending are generated; then the constructor with
// an empty parameter list, or null.
void cpp_gen_pending_members(Symbol *cls);
Symbol *cpp_find_default_ctor(Symbol *cls);
// The extra argument for constructing the base: 0 (do not construct the
// virtual bases) when the base has virtual bases, else none.
ListCell *cpp_vbase_flag_args(int reserved, Symbol *base);

// Virtual tables: the size of an entry, the byte offset of the function's
// entry, the value of the class's "__vptr", and the stores of the table
// pointers (mode 1 in constructors, 0 in destructors) and of the
// virtual-base table pointers of the object at the pointer.
uint32_t cpp_mptr_size();
uint32_t cpp_vtbl_offset(Symbol *cls, Symbol *func);
ExprNode *cpp_vtbl_address(Symbol *cls);
ExprNode *cpp_set_vptrs(ExprNode *self, int mode);
ExprNode *cpp_set_vbptrs(ExprNode *self);

// A mem-initializer: the member or base and its arguments.
struct CppMemberInit {
    Symbol *target;
    ListCell *args;
};
// The arguments given for the member or base in the list (taken out of
// it); a scalar member named without arguments gets the constant 0.
ListCell *cpp_member_init_args(ListCell *inits, Symbol *member);

// Implicit member bodies: the constructor prologue from the list of
// CppMemberInit records, the finishing of constructor, destructor and
// invariant bodies, and the destruction of members and bases.
void cpp_ctor_prologue(Symbol *ctor, ListCell *inits);
void cpp_ctor_body_finish(Symbol *ctor);
void cpp_dtor_body_finish(Symbol *dtor);
ExprNode *cpp_dtor_members(Symbol *cls, ExprNode *self, ExprNode **registrations);
int cpp_this_assigned(ExprNode *tree, ExprNode *replacement, Symbol *self);
int cpp_needs_dtor(Symbol *cls);
int cpp_needs_invariant(Symbol *cls);
void cpp_invariant_body_finish(Symbol *func);
// The invariant call of the class on the object (flags as for
// cpp_dtor_call), or null when nothing has to be done.
ExprNode *cpp_invariant_call(TypeNode *class_type, ExprNode *object, ExprNode *count, int flags);
ExprNode *cpp_invariant_on_return(Symbol *func, uint32_t excluded);

// A new automatic temporary of the class constructed from the arguments.
ExprNode *cpp_construct_temporary(TypeNode *class_type, ListCell *args);

// Reports a member that may not be used from the function via the class.
void cpp_check_access(Symbol *member, Symbol *func, Symbol *naming_class);

// The entry of the function's chain of overloads whose signature equals the
// function type: mode 0 tests typedef names only, mode 1 every entry but
// typedef names and function templates, modes 2 and 3 function templates
// too (mode 2 may instantiate one). Null when none equals.
Symbol *cpp_find_overload_by_type(TypeNode *type, Param *template_args, Symbol *func, int mode);

// True when the function's signature equals the function type (with the
// template parameters of a function template).
int cpp_same_signature(TypeNode *type, Param *template_params, Symbol *func);

// Whether the class needs a generated constructor: 0 no, 1 or 2 yes.
int cpp_needs_ctor(Symbol *cls);

// Looks the name up in the class *scope and then in each enclosing class;
// on success *scope is the class where it was found. Flag 1 reports a
// missing name, flag 2 is passed on to the member lookup.
Symbol *cpp_lookup_member_scoped(Symbol **scope, const char *name, int flags);

// The level of the user-defined conversion of *e to the target (0 none);
// mode 1 also replaces *e by the converted expression.
int cpp_user_convert(ExprNode **e, TypeNode *target, int mode);

// The best conversion function of the class to the target, or null, and
// its rating.
Symbol *cpp_find_conversion_fn(TypeNode *class_type, TypeNode *target, Match *match);

// Converts a class operand *e to a pointer for a truth value.
void cpp_class_to_truth(ExprNode **e);

// The callee expression of a call of the member function through the
// object address *object (virtual dispatch when needed).
ExprNode *cpp_member_call(TypeNode *class_type, Symbol *func, ExprNode **object);

// Replaces the automatic variables of a default-argument expression that
// have no place in a symbol table by fresh temporaries.
void cpp_subst_unplaced_autos(ExprNode *tree);

// The assignment of class objects: the assignment node, turned into a
// structure assignment or the call of the class's assignment operator.
ExprNode *cpp_class_assign(ExprNode *e);
