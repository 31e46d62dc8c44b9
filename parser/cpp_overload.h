// Overload resolution, user-defined conversions and operator overloading:
// the rating record of one argument conversion, the routines that rate and
// compare candidates, and the state the three share.
#pragma once
#include <cstdint>

#include "include/el.h"

struct Symbol;
struct TypeNode;
struct ExprNode;
struct ListCell;
struct Param;

// Match levels.
enum : uint8_t {
    MATCH_none = 0,
    MATCH_ellipsis = 1,        // matched by "..."
    MATCH_user = 9,            // user-defined conversion; sublevel rates it
    MATCH_pointer_bool = 14,   // pointer or member pointer to bool
    MATCH_standard = 250,
    MATCH_promotion = 252,
    MATCH_exact = 255,
};

// The rating of one argument conversion, copied by value. A cleared record
// has every field zero.
struct Match {
    uint8_t level;      // MATCH_ level, lowered by qualification adjustments
    uint8_t sublevel;   // level 9: the user conversion's own rating
    Symbol *conv_fn;    // the conversion function or converting constructor used
    int32_t is_ref;     // 1 when the parameter is a reference
    int32_t ref_cv;     // const/volatile bits of the parameter after its reference
};

// The module's overload state: the promotion matrix (built on first use),
// the count of user conversions being rated, the file-scope operator
// functions per operator code and the operator codes that some namespace
// declares an operator function for.
constexpr int CPP_PROMO_ROWS = 21;
struct CppOverloadState {
    bool promo_built;
    uint32_t promo[CPP_PROMO_ROWS];   // bit k: the row's type promotes to type code k
    int user_conv_depth;              // user conversions being rated
    int defer_retype;                 // resolutions rating overloaded function arguments
    Symbol *operator_chain[OP_COUNT]; // first file-scope operator function of each code
    uint8_t ns_operators[(OP_COUNT + 7) / 8];
    TypeNode *const_void_ptr;         // "const void *", made on first use
};
extern CppOverloadState cpp_overload;
void cpp_overload_reset();

// Rates the argument against the parameter type; the level, and the
// record in *m when m is given.
uint8_t cpp_match_arg(ExprNode *arg, TypeNode *param, Match *m);

// Positive when the first rating is the better, negative when the second
// is, 0 when they are equal or incomparable.
int cpp_match_compare(const Match *x, const Match *y);

// Compares records 0..count of two candidate arrays; the sign reads as for
// cpp_match_compare.
int cpp_match_compare_lists(const Match *x, const Match *y, int count);

// Rates a candidate against n arguments: fills array (n+2 records: overall,
// implicit object, one per argument) and returns the overall record, also
// stored in *overall. *defaults is set when default arguments were used.
Match cpp_match_candidate(Match *overall, TypeNode *object, ExprNode **args, int n, Symbol *cand,
                          Match *array, int *defaults);

// Resolution over one candidate set, for callers that rate a call against
// a single set: a chosen function-template instance is re-checked, and a
// single plain function that matched nothing is returned so that the call
// reports the mismatch itself.
Symbol *cpp_overload_select(Symbol *cand, TypeNode *object, ExprNode *args, uint8_t *level,
                            Symbol **ambiguous, Param *targ_context, int flags);

// The class's copy assignment operator: its operator= that accepts an
// argument of the class type with a match above promotion, or null.
Symbol *cpp_find_copy_assign(Symbol *cls);

// Rates the best user-defined conversion of the expression to the type
// without applying it.
void cpp_user_conv_match(Match *m, ExprNode *e, TypeNode *target);

// The highest rating of a conversion of the operand to one of the built-in
// types of class operands (255 for an operand that is no class).
uint8_t cpp_best_builtin_level(ExprNode *e);

// Rates the built-in candidate of an == or != node.
void cpp_builtin_operator_match(Match *m, ExprNode *node);

// Lists a newly declared non-member operator function: at file scope in the
// chain of its operator code, inside a namespace by marking the code.
void cpp_operator_register(Symbol *func);

// The call of the conversion function on the class object e (its result
// dereferenced); a const or volatile object with a function that is not is
// reported.
ExprNode *cpp_conversion_call(ExprNode *e, Symbol *f);
